// The column search of connectivity against a direct test of all pairs, on lattices whose
// bonds lie at the bonding limit and cross the search's column edges and halves at every
// offset.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "chem/model/element_data.h"
#include "chem/model/graph_molecule.h"
#include "chem/structure/connectivity.h"
#include "structure_test_util.h"

namespace {

using QvStructureTest::AtomSpec;
using Bonds = std::set<std::pair<unsigned, unsigned>>;

// The pairs within bonding distance by the pair test's own arithmetic: squared distance in
// double from the stored float coordinates, against the float sum of the radii and tolerance.
Bonds AllPairs(const QvChem::QvGraphMolecule& mol) {
  const auto atoms = QvStructureTest::AtomList(mol);
  Bonds bonds;
  for (std::size_t i = 0; i < atoms.size(); ++i)
    for (std::size_t j = i + 1; j < atoms.size(); ++j) {
      float a[3], b[3];
      mol.GetCoords(atoms[i], a[0], a[1], a[2]);
      mol.GetCoords(atoms[j], b[0], b[1], b[2]);
      double d2 = 0.0;
      for (int k = 0; k < 3; ++k) d2 += (double(a[k]) - b[k]) * (double(a[k]) - b[k]);
      const float limit = float(QvChem::QvGetCovalentRadius(atoms[i]->GetAtomicNum())) +
                          float(QvChem::QvGetCovalentRadius(atoms[j]->GetAtomicNum())) + 0.45f;
      if (d2 >= 0.16 && d2 <= double(limit) * limit && d2 <= 19.63) bonds.insert({i, j});
    }
  return bonds;
}

TEST(ConnectivityColumnsTest, LatticeBondsAcrossColumnEdgesLikeAllPairs) {
  // One residue, so that no rule or pruning refuses a pair. Spacings about half the C-C
  // limit (1.81) put pairs two steps apart at the limit; stepping the spacing moves the
  // lattice across the columns, whose width follows the largest radius (sulfur, caesium).
  struct Case {
    double spacing;
    unsigned nx, ny, nz;
    unsigned every;   // every such atom is the second element
    unsigned second;  // 0: carbon only
    double jitter;
  };
  const Case cases[] = {
      {0.905, 7, 7, 4, 0, 0, 0.0},    {0.9051, 7, 7, 4, 0, 0, 0.0},
      {0.88, 9, 8, 2, 0, 0, 0.0},     {0.93, 8, 9, 2, 0, 0, 0.01},
      {1.21, 8, 8, 3, 0, 0, 0.0},     {1.809, 9, 9, 2, 0, 0, 0.0},
      {1.1, 8, 8, 3, 5, 16, 0.0},     {1.13, 8, 8, 3, 7, 16, 0.02},
      {1.6, 8, 8, 3, 11, 55, 0.0},    {0.7, 12, 12, 1, 0, 0, 0.05},
      // Fewer than one in a hundred: most columns hold none, and their windows reach only as
      // far as carbon bonds.
      {1.1, 12, 12, 3, 151, 16, 0.0}, {1.6, 12, 12, 3, 211, 55, 0.01},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spacing);
    std::mt19937 random(unsigned(c.spacing * 1e4));
    std::uniform_real_distribution<double> jitter(-c.jitter, c.jitter);
    std::vector<AtomSpec> atoms;
    for (unsigned i = 0; i < c.nx; ++i)
      for (unsigned j = 0; j < c.ny; ++j)
        for (unsigned k = 0; k < c.nz; ++k) {
          const bool second = c.second != 0 && atoms.size() % c.every == 0;
          atoms.push_back({second ? c.second : 6u, 3.0 + i * c.spacing + jitter(random),
                           -7.0 + j * c.spacing + jitter(random), k * c.spacing + jitter(random)});
        }
    ASSERT_GT(atoms.size(), 100u);  // the column search's size
    QvChem::QvGraphMolecule mol;
    QvStructureTest::Build(mol, atoms);
    const Bonds expected = AllPairs(mol);
    QvChem::QvDetermineConnectivity(mol, true);
    EXPECT_EQ(QvStructureTest::BondSet(mol), expected);
    EXPECT_FALSE(expected.empty());
  }
}

TEST(ConnectivityColumnsTest, SweptPairsAcrossColumnEdgesLikeAllPairs) {
  // Carbon pairs just within and just beyond the C-C limit, each along one direction, their
  // first atom stepped 0.01 through several column widths in x and y; the pairs lie 5 apart
  // in z, beyond each other's reach.
  struct Case {
    double dx, dy, dz;  // the direction, normalised below
    double fraction;    // of the limit
  };
  const Case cases[] = {
      {1, 0, 0, 0.9995}, {0, 1, 0, 0.9995}, {1, 1, 0, 0.9995}, {1, -1, 0, 0.9995},
      {1, 1, 1, 0.9995}, {1, 0, 0, 1.0005}, {1, 1, 0, 1.0005}, {-1, 1, 0.5, 0.999},
  };
  const double limit = 2 * QvChem::QvGetCovalentRadius(6) + 0.45;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dx << " " << c.dy << " " << c.dz << " " << c.fraction);
    const double norm = std::sqrt(c.dx * c.dx + c.dy * c.dy + c.dz * c.dz);
    const double d = c.fraction * limit / norm;
    std::vector<AtomSpec> atoms;
    for (unsigned m = 0; m < 900; ++m) {
      const double x = 2.0 + 0.01 * m, y = -3.0 + 0.01 * m, z = 5.0 * m;
      atoms.push_back({6, x, y, z});
      atoms.push_back({6, x + d * c.dx, y + d * c.dy, z + d * c.dz});
    }
    QvChem::QvGraphMolecule mol;
    QvStructureTest::Build(mol, atoms);
    const Bonds expected = AllPairs(mol);
    QvChem::QvDetermineConnectivity(mol, true);
    EXPECT_EQ(QvStructureTest::BondSet(mol), expected);
  }
}

}  // namespace

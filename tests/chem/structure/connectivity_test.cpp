#include "chem/structure/connectivity.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <random>

#include "chem/model/bond_base.h"
#include "chem/model/element_data.h"
#include "chem/model/geometry.h"
#include "structure_test_util.h"

namespace {

using QvStructureTest::AtomSpec;
using QvStructureTest::BondSet;
using QvStructureTest::Build;
using Bonds = std::set<std::pair<unsigned, unsigned>>;

Bonds Connect(const std::vector<AtomSpec>& atoms, bool altLocs = true) {
  QvChem::QvGraphMolecule mol;
  Build(mol, atoms);
  QvChem::QvDetermineConnectivity(mol, altLocs);
  return BondSet(mol);
}

TEST(ConnectivityTest, DistanceRules) {
  EXPECT_EQ(Connect({{6, 0, 0, 0}, {6, 1.54, 0, 0}}), (Bonds{{0, 1}}));
  EXPECT_TRUE(Connect({{6, 0, 0, 0}, {6, 1.9, 0, 0}}).empty());
  EXPECT_TRUE(Connect({{6, 0, 0, 0}, {6, 0.3, 0, 0}}).empty());
  // Not 3D: nothing, with a warning.
  QvChem::QvGraphMolecule flat;
  Build(flat, {{6, 0, 0, 0}, {6, 1.5, 0, 0}});
  flat.SetDimension(2);
  const std::string text =
      QvStructureTest::Messages([&] { QvChem::QvDetermineConnectivity(flat, true); });
  EXPECT_TRUE(QvStructureTest::Contains(text, "QvDetermineConnectivity() requires 3D coordinates!"));
  EXPECT_EQ(flat.NumBonds(), 0u);
}

TEST(ConnectivityTest, ResidueModelFragmentAndAltLocRules) {
  AtomSpec a{6, 0, 0, 0}, b{6, 1.5, 0, 0};
  b.model = 1;
  EXPECT_TRUE(Connect({a, b}).empty());  // models never bond
  b = {6, 1.5, 0, 0, "UNL", 2};
  b.fragment = 2;
  EXPECT_TRUE(Connect({a, b}).empty());  // nor fragments
  AtomSpec sg1{16, 0, 0, 0, "CYS", 1, "A", 1, 0, ' ', " SG "};
  AtomSpec sg2{16, 2.05, 0, 0, "CYS", 7, "B", 2, 0, ' ', " SG "};
  EXPECT_EQ(Connect({sg1, sg2}), (Bonds{{0, 1}}));  // except a disulfide
  sg2.model = 1;
  EXPECT_TRUE(Connect({sg1, sg2}).empty());

  AtomSpec altA{6, 0, 0, 0}, altB{6, 1.5, 0, 0}, blank{6, 0.75, 1.3, 0};
  altA.altLoc = 'A';
  altB.altLoc = 'B';
  EXPECT_EQ(Connect({altA, altB, blank}), (Bonds{{0, 2}, {1, 2}}));
  EXPECT_EQ(Connect({altA, altB, blank}, false), (Bonds{{0, 1}, {0, 2}, {1, 2}}));

  // A water oxygen 1.4 from a protein nitrogen, a metal and an excluded ligand stay apart.
  EXPECT_TRUE(Connect({{7, 0, 0, 0, "ALA", 1}, {8, 1.4, 0, 0, "HOH", 2}}).empty());
  EXPECT_TRUE(Connect({{7, 0, 0, 0, "HIS", 1}, {30, 2.0, 0, 0, " ZN", 2}}).empty());
  EXPECT_TRUE(Connect({{6, 0, 0, 0, "ALA", 1}, {8, 1.4, 0, 0, "ACY", 2}}).empty());
  EXPECT_EQ(Connect({{6, 0, 0, 0, "ALA", 1}, {7, 1.33, 0, 0, "GLY", 2}}), (Bonds{{0, 1}}));
}

TEST(ConnectivityTest, PruningOfTerminalAtomsAndDegrees) {
  // A hydrogen keeps the nearer carbon; bonded to an oxygen and a hydrogen it keeps the oxygen.
  EXPECT_EQ(Connect({{1, 0, 0, 0}, {6, 1.0, 0, 0}, {6, -1.1, 0, 0}}), (Bonds{{0, 1}}));
  EXPECT_EQ(Connect({{1, 0, 0, 0}, {1, 0.75, 0, 0}, {8, -0.97, 0, 0}}), (Bonds{{0, 2}}));
  // Chlorine at squared distances 3.0 and 4.3 loses the second bond (4.3 > 1.4 * 3.0).
  EXPECT_EQ(Connect({{17, 0, 0, 0}, {6, std::sqrt(3.0), 0, 0}, {6, 0, std::sqrt(4.3), 0}}),
            (Bonds{{0, 1}}));
  // An oxygen with three bonds: the one to another chain goes first, with a debug message.
  QvChem::QvGraphMolecule mol;
  Build(mol, {{8, 0, 0, 0, "SER", 5, "A", 1, 0, ' ', " OG "},
              {6, 1.4, 0, 0, "SER", 5, "A", 1, 0, ' ', " CB "},
              {6, -0.7, 1.2, 0, "SER", 5, "A", 1, 0, ' ', " CX "},
              {6, -0.7, -1.2, 0, "LIG", 9, "B", 1, 0, ' ', " C1 "}});
  const std::string text = QvStructureTest::Messages(
      [&] { QvChem::QvDetermineConnectivity(mol, true); }, QvSystem::QvErrorLevel::Debug);
  EXPECT_EQ(BondSet(mol), (Bonds{{0, 1}, {0, 2}}));
  EXPECT_TRUE(QvStructureTest::Contains(
      text, "Breaking the bond(s) between SER 5   A 1   and LIG 9   B 1  : maximum explicit "
            "degree exceeded for  OG "))
      << text;
}

TEST(ConnectivityTest, IronSulfurClusterBonds) {
  // S-S across a shared iron goes; so does Fe-Fe across a shared sulfur.
  EXPECT_EQ(Connect({{16, 0, 0, 0, "SF4"}, {26, 1.2, 1.8, 0, "SF4"}, {16, 2.4, 0, 0, "SF4"}}),
            (Bonds{{0, 1}, {1, 2}}));
  EXPECT_EQ(Connect({{26, 0, 0, 0, "SF4"}, {16, 1.35, 1.7, 0, "SF4"}, {26, 2.7, 0, 0, "SF4"}}),
            (Bonds{{0, 1}, {1, 2}}));
}

TEST(ConnectivityTest, SweepAndHashBondLikeAllPairs) {
  // Random clouds of 12 to 2000 atoms of one residue, where no pruning applies: carbon,
  // sulfur and caesium, so that radii (and the reach of each search) differ from atom to
  // atom. Every method must find exactly the pairs a direct test of all pairs finds.
  const unsigned elements[] = {6, 6, 6, 16, 16, 55};
  for (unsigned n : {12u, 100u, 101u, 400u, 401u, 402u, 2000u}) {
    SCOPED_TRACE(n);
    std::mt19937 random(n);
    const double side = n == 2000 ? 20.0 : 6.0;
    std::uniform_real_distribution<double> coordinate(-side, side);
    std::uniform_int_distribution<unsigned> element(0, 5);
    QvChem::QvGraphMolecule mol;
    std::vector<AtomSpec> atoms;
    for (unsigned i = 0; i < n; ++i) {
      // The 401 and 402 clouds are split in two far apart: too sparse a box for the dense
      // grid; the second so far that the cells along an axis outnumber the keys' fields.
      const double shift = n == 401 && i % 2 ? 1000.0 : n == 402 && i % 2 ? 1e7 : 0.0;
      AtomSpec atom{elements[element(random)], coordinate(random) + shift,
                    coordinate(random) + shift, coordinate(random) + shift};
      atoms.push_back(atom);
    }
    Build(mol, atoms);
    const auto list = QvStructureTest::AtomList(mol);
    Bonds expected;
    for (unsigned i = 0; i < n; ++i)
      for (unsigned j = i + 1; j < n; ++j) {
        float ax, ay, az, bx, by, bz;
        mol.GetCoords(list[i], ax, ay, az);
        mol.GetCoords(list[j], bx, by, bz);
        const double d2 = std::pow(double(ax) - bx, 2) + std::pow(double(ay) - by, 2) +
                          std::pow(double(az) - bz, 2);
        const float limit = float(QvChem::QvGetCovalentRadius(atoms[i].atomicNum)) +
                            float(QvChem::QvGetCovalentRadius(atoms[j].atomicNum)) + 0.45f;
        if (d2 >= 0.16 && d2 <= double(limit) * limit && d2 <= 19.63) expected.insert({i, j});
      }
    QvChem::QvDetermineConnectivity(mol, true);
    EXPECT_EQ(BondSet(mol), expected);
    EXPECT_FALSE(expected.empty());
  }
}

// The order in which bonds are made is what the molecule's bond list shows and what every
// later step walks: random clouds of hydrogen, carbon, nitrogen, oxygen and sulfur, dense
// (one grid over the box), in far copies (too sparse a box for a grid) and so far apart
// that the cells outnumber the keys' fields, must keep their bond sequences.
TEST(ConnectivityTest, BondSequencesStayAsTheyWere) {
  struct Case {
    unsigned atoms, copies;
    double spacing;
    uint64_t digest;
  };
  const Case cases[] = {
      {3000, 1, 0.0, 0xb1a049d3f90d51a9ull},
      {900, 4, 200.0, 0x0571b26ac81de9bdull},
      {600, 3, 1e7, 0xbf1fbc40ed48f60full},
      {150, 1, 0.0, 0x311ed2fc717d555cull},
      // Large enough for the arrays mapped apart, on the grid and over the keys' cells.
      {200000, 1, 0.0, 0x92ec72f1967a27fdull},
      {60000, 4, 200.0, 0xe7844cc6b3d33fe5ull},
  };
  const unsigned elements[] = {1, 1, 6, 6, 6, 6, 7, 8, 16};
  std::string table;
  for (const Case& c : cases) {
    std::mt19937 random(c.atoms + c.copies);
    const double side = std::cbrt(double(c.atoms) / 0.09);
    std::uniform_real_distribution<double> coordinate(0.0, side);
    std::uniform_int_distribution<unsigned> element(0, 8);
    std::vector<AtomSpec> atoms;
    for (unsigned copy = 0; copy < c.copies; ++copy)
      for (unsigned i = 0; i < c.atoms; ++i) {
        const double shift = c.spacing * copy;
        AtomSpec atom{elements[element(random)], coordinate(random) + shift,
                      coordinate(random) - shift, coordinate(random) + 0.5 * shift};
        atom.number = int(i / 12);  // residues of a dozen atoms
        atoms.push_back(atom);
      }
    QvChem::QvGraphMolecule mol;
    Build(mol, atoms);
    QvChem::QvDetermineConnectivity(mol, true);
    uint64_t digest = 14695981039346656037ull;
    std::unique_ptr<QvSystem::QvIterBase<QvChem::QvBondBase>> bonds(mol.GetBonds());
    unsigned count = 0;
    for (; bonds->IsValid(); bonds->Next(), ++count)
      for (unsigned idx :
           {bonds->Target()->GetBgn()->GetIdx(), bonds->Target()->GetEnd()->GetIdx()})
        for (int k = 0; k < 4; ++k)
          digest = (digest ^ ((idx >> (8 * k)) & 0xFF)) * 1099511628211ull;
    EXPECT_GT(count, c.atoms * c.copies / 3);
    EXPECT_EQ(digest, c.digest) << c.atoms << " atoms in " << c.copies << " copies";
    char line[120];
    std::snprintf(line, sizeof line, "      {%u, %u, %g, 0x%016llxull},\n", c.atoms, c.copies,
                  c.spacing, static_cast<unsigned long long>(digest));
    table += line;
  }
  if (HasFailure()) std::printf("digests now:\n%s", table.c_str());
}

TEST(ConnectivityTest, NonFiniteAndFarAtomsTakeNoHarm) {
  std::vector<AtomSpec> atoms;
  for (unsigned i = 0; i < 120; ++i) atoms.push_back({6, 1.5 * i, 0, 0});
  atoms.push_back({6, std::nan(""), 0, 0});
  atoms.push_back({6, 3e30, 0, 0});
  atoms.push_back({6, 3e30, 1.5, 0});
  const Bonds bonds = Connect(atoms);
  EXPECT_EQ(bonds.size(), 120u);  // the chain of 119 and the far pair
  EXPECT_TRUE(bonds.count({121, 122}));
}

TEST(ConnectivityTest, LinkBonds) {
  QvChem::QvGraphMolecule mol;
  Build(mol, {{26, 0, 0, 0, "HEM", 1, "A", 1, 0, ' ', "FE  "},
              {7, 2.0, 0, 0, "HIS", 2, "A", 1, 0, ' ', " NE2"},
              {16, 10, 0, 0, "CYS", 3, "A", 1, 0, ' ', " SG "},
              {16, 12.05, 0, 0, "CYS", 4, "A", 1, 0, ' ', " SG "},
              {8, 20, 0, 0, "SER", 5, "A", 1, 0, ' ', " OG "},
              {6, 21.4, 0, 0, "ALA", 6, "A", 1, 0, ' ', " CB "},
              {16, 30, 0, 0, "CYS", 7, "A", 1, 0, ' ', " SG "},
              {16, 36, 0, 0, "CYS", 8, "A", 1, 0, ' ', " SG "}});
  const auto atoms = QvStructureTest::AtomList(mol);
  std::string text = QvStructureTest::Messages(
      [&] {
        EXPECT_TRUE(QvChem::QvFormLinkBond(atoms[0], atoms[1], mol));
        EXPECT_TRUE(QvChem::QvFormLinkBond(atoms[2], atoms[3], mol));
        EXPECT_TRUE(QvChem::QvFormLinkBond(atoms[4], atoms[5], mol));
        EXPECT_FALSE(QvChem::QvFormLinkBond(atoms[6], atoms[7], mol));
        EXPECT_TRUE(QvChem::QvFormLinkBond(atoms[2], atoms[3], mol));
        EXPECT_TRUE(QvChem::QvFormLinkBond(nullptr, atoms[3], mol));
      },
      QvSystem::QvErrorLevel::Debug);
  EXPECT_TRUE(QvStructureTest::Contains(text, "Skipping metal atom LINK record bond between FE   in HEM 1   A 1   and  NE2 in HIS 2   A 1  "));
  EXPECT_TRUE(QvStructureTest::Contains(text, "Forming LINK record bond between  SG  in CYS 3"));
  EXPECT_TRUE(QvStructureTest::Contains(text, "Incorrect LINK record bond between two standard amino acids"));
  EXPECT_TRUE(QvStructureTest::Contains(text, "The distance is 6.000000, should be between 1.020000 and 3.060000"));
  EXPECT_TRUE(QvStructureTest::Contains(text, "already exists, skipping"));
  EXPECT_EQ(BondSet(mol), (Bonds{{2, 3}}));
  const unsigned linkTag = QvSystem::QvGetTag(QvChem::QvLinkBondFlagName);
  EXPECT_TRUE(atoms[2]->GetData<bool>(linkTag));

  // LINK-marked bonds survive a residue break; others between the residues go.
  mol.NewBond(atoms[1], atoms[2], 1);
  QvChem::QvBreakResidueBonds(mol, QvChem::QvAtomGetResidue(*atoms[2]), QvChem::QvAtomGetResidue(*atoms[3]));
  QvChem::QvBreakResidueBonds(mol, QvChem::QvAtomGetResidue(*atoms[2]), QvChem::QvAtomGetResidue(*atoms[1]));
  EXPECT_EQ(BondSet(mol), (Bonds{{2, 3}}));
}

TEST(ConnectivityTest, ComponentBondsHoldHydrogensAndFlagsClear) {
  QvChem::QvGraphMolecule mol;
  Build(mol, {{1, 0, 0, 0}, {6, 1.0, 0, 0}, {6, -1.0, 0, 0}});
  const auto atoms = QvStructureTest::AtomList(mol);
  QvChem::QvBondBase* spec = mol.NewBond(atoms[0], atoms[1], 1);
  spec->SetData<bool>(QvChem::QvMMCIFSpecBondFlagName, true);
  QvChem::QvDetermineConnectivity(mol, true);
  EXPECT_EQ(BondSet(mol), (Bonds{{0, 1}}));
  QvChem::QvClearMMCIFBondFlags(mol);
  EXPECT_FALSE(spec->HasData(QvChem::QvMMCIFSpecBondFlagName));
}

}  // namespace

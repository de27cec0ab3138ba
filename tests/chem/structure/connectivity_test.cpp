#include "chem/structure/connectivity.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>

#include "chem/formats/mol_stream.h"
#include "chem/model/bond_base.h"
#include "chem/model/element_data.h"
#include "chem/model/geometry.h"
#include "chem/structure/pdb_reader.h"
#include "structure_test_util.h"
#include "tests/support/rdkit_data.h"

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

TEST(ConnectivityTest, DegreeLimitTakesAtomsInAtomOrder) {
  // Carbons A (chain A) and B (chain B), each with three partners of its own residue, bonded
  // to each other and each to one atom of chain C: five bonds each. A comes first in the atoms
  // and breaks its bonds to B's and C's residues; B then has four and keeps its bond to C. B
  // lies lower along z, which orders the sweep of 13 to 100 atoms, and must not go first.
  std::vector<AtomSpec> atoms = {
      {6, 0, 0, 0.8, "UNL", 1, "A"},        {6, -1.5, 0, 0.8, "UNL", 1, "A"},
      {6, -0.75, 1.3, 0.8, "UNL", 1, "A"},  {6, -0.75, -1.3, 0.8, "UNL", 1, "A"},
      {6, 0, 0, 2.3, "UNL", 3, "C"},        {6, 1.5, 0, 0, "UNL", 2, "B"},
      {6, 3, 0, 0, "UNL", 2, "B"},          {6, 1.5, 1.5, 0, "UNL", 2, "B"},
      {6, 1.5, -1.5, 0, "UNL", 2, "B"},     {6, 1.5, 0, -1.5, "UNL", 3, "C"}};
  for (int i = 0; i < 4; ++i) atoms.push_back({6, 50.0 + 3 * i, 50, 50, "UNL", 9, "D"});
  const Bonds bonds = Connect(atoms);
  EXPECT_FALSE(bonds.count({0, 5}));
  EXPECT_FALSE(bonds.count({0, 4}));
  EXPECT_TRUE(bonds.count({5, 9}));
  EXPECT_EQ(bonds.size(), 9u);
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

// The order in which connectivity makes its bonds, written out step by step as the rule states
// it: all pairs up to 12 entries; up to 100 a stable sort by z and a sweep; above that a table
// of 1024 buckets whose chains hold the entries stored so far, newest first. Pairs pass here by
// distance alone (the residue rules and the pruning are the caller's), each as the (begin, end)
// atom indices of the bond it would make.
struct ReferenceEntry {
  unsigned idx;
  float x, y, z, radius;
};

using Sequence = std::vector<std::pair<unsigned, unsigned>>;

bool WithinBondingDistance(const ReferenceEntry& a, const ReferenceEntry& b) {
  const double dx = double(a.x) - b.x, dy = double(a.y) - b.y, dz = double(a.z) - b.z;
  const double d2 = dx * dx + dy * dy + dz * dz;
  const float sum = a.radius + b.radius + 0.45f;
  return d2 <= 19.63 && d2 >= 0.16 && d2 <= double(sum) * double(sum);
}

// v / 4.43 truncated toward zero. Bounded, as the far atoms of a test would overflow a key:
// such atoms bond only along axes on which they agree, where any bound gives equal cells.
int64_t HashCell(float v) {
  return int64_t(std::clamp(double(v) * 0.22573363431151244, -1e15, 1e15));
}

struct ReferenceResult {
  Sequence pairs;
  std::size_t farTests = 0;  // pairs tested more than 100 apart: keys shared by far cells
};

ReferenceResult ReferenceOrder(const QvChem::QvMolBase& mol) {
  std::vector<ReferenceEntry> entries;
  for (QvChem::QvAtomBase* atom : QvStructureTest::AtomList(mol)) {
    const float radius = float(QvChem::QvGetCovalentRadius(atom->GetAtomicNum()));
    float x, y, z;
    mol.GetCoords(atom, x, y, z);
    if (radius > 0.0f && std::isfinite(x) && std::isfinite(y) && std::isfinite(z))
      entries.push_back({atom->GetIdx(), x, y, z, radius});
  }
  ReferenceResult result;
  const std::size_t n = entries.size();
  const auto test = [&](const ReferenceEntry& a, const ReferenceEntry& b) {
    if (WithinBondingDistance(a, b)) result.pairs.push_back({a.idx, b.idx});
  };
  if (n <= 12) {
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t j = i + 1; j < n; ++j) test(entries[i], entries[j]);
  } else if (n <= 100) {
    std::stable_sort(entries.begin(), entries.end(),
                     [](const ReferenceEntry& a, const ReferenceEntry& b) { return a.z < b.z; });
    for (std::size_t i = 0; i < n; ++i) {
      const float limit = entries[i].z + entries[i].radius + 2.44f;
      for (std::size_t j = i + 1; j < n && entries[j].z <= limit; ++j) test(entries[i], entries[j]);
    }
  } else {
    std::vector<int64_t> head(1024, -1), next(n, -1), key(n);
    for (std::size_t i = 0; i < n; ++i) {
      const ReferenceEntry& e = entries[i];
      key[i] = 239 * HashCell(e.x) + 137 * HashCell(e.y) + 13 * HashCell(e.z);
      for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy)
          for (int dz = -1; dz <= 1; ++dz) {
            const int64_t nbrKey = key[i] + 239 * dx + 137 * dy + 13 * dz;
            for (int64_t j = head[nbrKey & 0x3FF]; j != -1; j = next[j]) {
              if (key[j] != nbrKey) continue;
              if (std::fabs(double(e.x) - entries[j].x) > 100.0) ++result.farTests;
              test(entries[j], e);  // the stored entry begins the bond
            }
          }
      next[i] = head[key[i] & 0x3FF];
      head[key[i] & 0x3FF] = int64_t(i);
    }
  }
  return result;
}

Sequence BondSequence(const QvChem::QvMolBase& mol) {
  Sequence bonds;
  std::unique_ptr<QvSystem::QvIterBase<QvChem::QvBondBase>> it(mol.GetBonds());
  for (; it->IsValid(); it->Next())
    bonds.push_back({it->Target()->GetBgn()->GetIdx(), it->Target()->GetEnd()->GetIdx()});
  return bonds;
}

std::pair<unsigned, unsigned> Unordered(std::pair<unsigned, unsigned> bond) {
  return {std::min(bond.first, bond.second), std::max(bond.first, bond.second)};
}

struct OrderCheck {
  std::size_t made = 0, pruned = 0, farTests = 0;
};

// Connects mol and expects its bond list to be the bonds it had, then the reference's pairs not
// bonded before, in the reference's order, less the bonds that the rules or the pruning refused.
OrderCheck ExpectReferenceOrder(QvChem::QvMolBase& mol) {
  const Sequence before = BondSequence(mol);
  std::set<std::pair<unsigned, unsigned>> had;
  for (const auto& bond : before) had.insert(Unordered(bond));
  const ReferenceResult reference = ReferenceOrder(mol);
  Sequence expected = before;
  for (const auto& pair : reference.pairs)
    if (!had.count(Unordered(pair))) expected.push_back(pair);
  QvChem::QvDetermineConnectivity(mol, true);
  const Sequence after = BondSequence(mol);
  std::set<std::pair<unsigned, unsigned>> kept;
  for (const auto& bond : after) kept.insert(Unordered(bond));
  Sequence survivors;
  for (const auto& pair : expected)
    if (kept.count(Unordered(pair))) survivors.push_back(pair);
  EXPECT_EQ(survivors.size(), after.size());
  const auto differ = std::mismatch(survivors.begin(), survivors.end(), after.begin(), after.end());
  if (differ.first != survivors.end() || differ.second != after.end()) {
    const auto text = [](Sequence::const_iterator at, const Sequence& list) {
      return at == list.end() ? std::string("end")
                              : std::to_string(at->first) + "-" + std::to_string(at->second);
    };
    ADD_FAILURE() << "bond " << (differ.second - after.begin()) << " is "
                  << text(differ.second, after) << ", the reference's "
                  << text(differ.first, survivors);
  }
  return {after.size() - before.size(), expected.size() - after.size(), reference.farTests};
}

// The order in which bonds are made is what the molecule's bond list shows and what every
// later step walks: random clouds of hydrogen, carbon, nitrogen, oxygen and sulfur, dense
// (one grid over the box), in far copies (too sparse a box for a grid) and so far apart
// that the cells outnumber the keys' fields, bond in the reference's order and keep their
// bond sequences.
TEST(ConnectivityTest, BondSequencesStayAsTheyWere) {
  struct Case {
    unsigned atoms, copies;
    double spacing;
    uint64_t digest;
  };
  const Case cases[] = {
      {3000, 1, 0.0, 0x659071692b9b8171ull},
      {900, 4, 200.0, 0x961c6b4e2e404ae5ull},
      {600, 3, 1e7, 0xdd367d699b10894bull},
      {150, 1, 0.0, 0x46464db30af2949cull},
      // Large enough for the arrays mapped apart, on the grid and over the keys' cells.
      {200000, 1, 0.0, 0xdf2c3f545d650e79ull},
      {60000, 4, 200.0, 0x5a8640c3a892da39ull},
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
    // The reference's hash grows quadratic with the atoms: the large cases only keep theirs.
    if (c.atoms * c.copies <= 10000)
      ExpectReferenceOrder(mol);
    else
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

// Random clouds of one residue, where no pruning applies: carbon, sulfur and caesium, so that
// radii (and the reach of each search) differ from atom to atom; each copy shifted by one
// step more than the one before, the first starting at baseY along y.
struct CloudCase {
  const char* why;
  unsigned atoms, copies;
  double side, shiftX, shiftY, shiftZ, baseY;
  std::size_t farTests;  // at least
  bool farAtoms;         // and two atoms beyond the range of any cells, with one of no place
  // Carbon but for one sulfur atom in 150 and one caesium atom in 400: the columns fit the
  // caesium bonds, and most columns' windows in z only their carbon's.
  bool rare = false;
};

TEST(ConnectivityTest, BondsComeInTheReferenceOrder) {
  // 239 cells along y weigh as much as 137 along x: the second copy of the colliding case
  // shares the keys of the first, 600 and 1000 apart, both above zero (cells are truncated).
  const double cell = 1.0 / 0.22573363431151244;
  const CloudCase cases[] = {
      {"all pairs", 12, 1, 2.0, 0, 0, 0, 0, 0, false},
      {"sweep", 60, 1, 4.0, 0, 0, 0, 0, 0, false},
      {"sweep, largest", 100, 1, 5.0, 0, 0, 0, 0, 0, false},
      {"hash, smallest", 101, 1, 5.0, 0, 0, 0, 0, 0, false},
      {"dense grid", 400, 1, 6.0, 0, 0, 0, 0, 0, false},
      {"dense grid, larger box", 6000, 1, 36.0, 0, 0, 0, 0, 0, false},
      {"around the origin", 3000, 2, 12.0, -12.0, -12.0, -12.0, 0, 0, false},
      {"far copies: sparse box", 500, 4, 8.0, 200.0, -150.0, 90.0, 0, 0, false},
      {"copies too far for the sparse cells' fields", 400, 3, 8.0, 1e7, 0, -1e7, 0, 0, false},
      {"copies whose keys collide", 800, 2, 10.0, 137 * cell, -239 * cell, 0, 239 * cell, 1000, false},
      {"atoms beyond every cell", 300, 1, 7.0, 0, 0, 0, 0, 0, true},
      {"a few sulfur and caesium atoms among carbon", 3000, 1, 13.0, 0, 0, 0, 0, 0, false, true},
      {"rare heavy atoms in far copies", 1500, 2, 10.0, 300.0, 0, -40.0, 0, 0, false, true},
  };
  const unsigned elements[] = {6, 6, 6, 16, 16, 55};
  for (const CloudCase& c : cases) {
    SCOPED_TRACE(c.why);
    std::mt19937 random(c.atoms * 7 + c.copies);
    std::uniform_real_distribution<double> coordinate(0.0, c.side);
    std::uniform_int_distribution<unsigned> element(0, 5);
    std::vector<AtomSpec> atoms;
    // Positions first, then elements, copies interleaved atom by atom so that the entries of
    // one cell are far apart in the array.
    for (unsigned i = 0; i < c.atoms * c.copies; ++i) {
      const double step = double(i % c.copies);
      const double x = coordinate(random), y = coordinate(random), z = coordinate(random);
      const unsigned atomicNum = !c.rare ? elements[element(random)]
                                 : i % 400 == 7 ? 55u
                                 : i % 150 == 3 ? 16u
                                                : 6u;
      atoms.push_back({atomicNum, x + step * c.shiftX, c.baseY + y + step * c.shiftY,
                       z + step * c.shiftZ});
    }
    if (c.farAtoms) {
      atoms.insert(atoms.begin() + 40, {6, 3e30, 0, 0});
      atoms.insert(atoms.begin() + 20, {6, std::nan(""), 0, 0});
      atoms.push_back({6, 3e30, 1.5, 0});
    }
    QvChem::QvGraphMolecule mol;
    Build(mol, atoms);
    const OrderCheck check = ExpectReferenceOrder(mol);
    EXPECT_EQ(check.pruned, 0u);
    EXPECT_GT(check.made, std::size_t(c.atoms) * c.copies / 2);
    EXPECT_GE(check.farTests, c.farTests);
  }
}

// The files of rdkit-data as the PDB reader leaves them, with their CONECT and LINK bonds, and
// the largest of them again in far copies. The rules and the pruning act here.
TEST(ConnectivityTest, FileBondsComeInTheReferenceOrder) {
  const std::vector<std::string> files = QvTest::ComplexPdbFiles();
  if (files.empty()) GTEST_SKIP() << QvTest::RdkitDataAbsent(QvTest::kComplexFolder);
  const QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Error);
  std::size_t made = 0, pruned = 0;
  for (const std::string& path : files) {
    SCOPED_TRACE(path);
    QvChem::qvmolistream in;
    ASSERT_TRUE(in.open(path));
    for (unsigned read = 0;; ++read) {
      QvChem::QvGraphMolecule mol;
      if (!QvChem::QvReadPDBFile(in, mol, QvChem::QvPDBReadFlavor::Default)) {
        EXPECT_GT(read, 0u);
        break;
      }
      const OrderCheck check = ExpectReferenceOrder(mol);
      made += check.made;
      pruned += check.pruned;
      if (std::filesystem::path(path).filename() != "aurka_protein_2c6e.pdb" || read > 0) continue;
      // Copies of the protein 300 apart along each axis: a box too sparse for a grid.
      QvChem::QvGraphMolecule copies;
      copies.SetDimension(3);
      const auto atoms = QvStructureTest::AtomList(mol);
      for (int copy = 0; copy < 3; ++copy)
        for (QvChem::QvAtomBase* atom : atoms) {
          float x, y, z;
          mol.GetCoords(atom, x, y, z);
          QvChem::QvAtomBase* added = copies.NewAtom(atom->GetAtomicNum());
          copies.SetCoords(added, x + 300.0f * copy, y - 300.0f * copy, z + 300.0f * copy);
          added->SetName(atom->GetName());
          QvChem::QvResidue residue = QvChem::QvAtomGetResidue(*atom);
          residue.SetModelNumber(copy);
          QvChem::QvAtomSetResidue(*added, residue);
        }
      const OrderCheck copied = ExpectReferenceOrder(copies);
      EXPECT_GT(copied.made, 2 * check.made);
    }
  }
  EXPECT_GT(made, 10000u);
  EXPECT_GT(pruned, 0u);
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

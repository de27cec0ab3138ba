/*
 * Checks the neighbour-pair search by running it over small hand-placed atoms and seeded random
 * clouds. Most checks turn an iterator into a set of index pairs, so results of methods 1, 2 and 3
 * can be compared whatever order they list pairs in. Method 1 usually gives the expected set, and
 * stored squared distances are recomputed from the coordinates. The last test builds the hash
 * object directly and queries it by atom, by point and by a second molecule.
 */
#include "chem/structure/nearest_nbrs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <set>
#include <utility>

#include "structure_test_util.h"

namespace {

using QvChem::QvNbrs;
using PairSet = std::set<std::pair<unsigned, unsigned>>;

// Takes ownership of raw. Each pair is stored lower index first, so (7, 3) and (3, 7) count as the
// same pair and listing both fails the test. A null iterator also fails but returns an empty set,
// so the caller can go on.
PairSet Pairs(QvSystem::QvIterBase<QvNbrs>* raw) {
  std::unique_ptr<QvSystem::QvIterBase<QvNbrs>> it(raw);
  PairSet pairs;
  EXPECT_NE(it, nullptr);
  if (!it) return pairs;
  for (; it->IsValid(); it->Next()) {
    const unsigned a = it->Target()->first->GetIdx();
    const unsigned b = it->Target()->second->GetIdx();
    EXPECT_TRUE(pairs.insert({std::min(a, b), std::max(a, b)}).second) << "pair listed twice";
  }
  return pairs;
}

// Adds to the atoms already in mol, and the fixed seed repeats the same cloud on each run.
void RandomCloud(QvChem::QvMolBase& mol, unsigned n, double side, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> coordinate(-side, side);
  for (unsigned i = 0; i < n; ++i) {
    QvChem::QvAtomBase* atom = mol.NewAtom(6u);
    mol.SetCoords(atom, coordinate(random), coordinate(random), coordinate(random));
  }
}

TEST(NearestNbrsTest, NothingForOneAtomOrNoCutoff) {
  QvChem::QvGraphMolecule mol;
  RandomCloud(mol, 1, 1.0, 1);
  EXPECT_TRUE(Pairs(QvChem::QvGetNearestNbrs(mol, 5.0)).empty());
  RandomCloud(mol, 5, 1.0, 2);
  EXPECT_TRUE(Pairs(QvChem::QvGetNearestNbrs(mol, 0.0)).empty());
  EXPECT_TRUE(Pairs(QvChem::QvGetNearestNbrs(mol, -1.0)).empty());
  // One atom plus five makes six, and 6 * 5 / 2 = 15 pairs, all well inside a cut-off of 100.
  EXPECT_EQ(Pairs(QvChem::QvGetNearestNbrs(mol, 100.0)).size(), 15u);
}

TEST(NearestNbrsTest, PairAtTheCutoffIsLeftOut) {
  for (unsigned method : {1u, 2u, 3u}) {
    QvChem::QvGraphMolecule mol;
    mol.SetCoords(mol.NewAtom(6u), 0.0, 0.0, 0.0);
    // 1.5 and its square 2.25 are exact in binary, so rounding cannot decide the case. The second
    // and third atoms are about 2.12 apart, which leaves two pairs at 1.5001.
    mol.SetCoords(mol.NewAtom(6u), 0.0, 0.0, 1.5);
    mol.SetCoords(mol.NewAtom(6u), 1.5, 0.0, 0.0);
    EXPECT_TRUE(Pairs(QvChem::QvGetNearestNbrs(mol, 1.5, method)).empty()) << method;
    EXPECT_EQ(Pairs(QvChem::QvGetNearestNbrs(mol, 1.5001, method)).size(), 2u) << method;
  }
}

TEST(NearestNbrsTest, MethodsAgreeWithDistancesAndFirstAtoms) {
  // Around the origin too, where truncation would make a double-width cell.
  QvChem::QvGraphMolecule mol;
  RandomCloud(mol, 400, 6.0, 7);
  for (double cutoff : {0.7, 2.0, 4.5}) {
    SCOPED_TRACE(cutoff);
    const PairSet all = Pairs(QvChem::QvGetNearestNbrs(mol, cutoff, 1));
    EXPECT_EQ(Pairs(QvChem::QvGetNearestNbrs(mol, cutoff, 2)), all);
    EXPECT_EQ(Pairs(QvChem::QvGetNearestNbrs(mol, cutoff, 3)), all);
    // Without a method argument the result must be the same, whichever way the search is done.
    EXPECT_EQ(Pairs(QvChem::QvGetNearestNbrs(mol, cutoff)), all);
    EXPECT_FALSE(all.empty());
    std::unique_ptr<QvSystem::QvIterBase<QvNbrs>> hash(QvChem::QvGetNearestNbrs(mol, cutoff, 3));
    for (; hash->IsValid(); hash->Next()) {
      const QvNbrs& pair = *hash->Target();
      // Read from the iterator itself, since Pairs would hide a wrong order of the two atoms.
      EXPECT_LT(pair.first->GetIdx(), pair.second->GetIdx());
      float ax, ay, az, bx, by, bz;
      mol.GetCoords(pair.first, ax, ay, az);
      mol.GetCoords(pair.second, bx, by, bz);
      const double d2 = std::pow(double(ax) - bx, 2) + std::pow(double(ay) - by, 2) +
                        std::pow(double(az) - bz, 2);
      EXPECT_NEAR(pair.distance2, d2, 1e-9);
    }
  }
}

TEST(NearestNbrsTest, NonFiniteAndHugeCoordinates) {
  QvChem::QvGraphMolecule mol;
  RandomCloud(mol, 150, 5.0, 3);
  const PairSet before = Pairs(QvChem::QvGetNearestNbrs(mol, 2.0, 1));
  const float nan = std::numeric_limits<float>::quiet_NaN();
  mol.SetCoords(mol.NewAtom(6u), nan, 0.0f, 0.0f);
  mol.SetCoords(mol.NewAtom(6u), 0.0f, std::numeric_limits<float>::infinity(), 0.0f);
  // An atom with a NaN or infinite coordinate has no finite distance to others, so the pairs stay
  // as they were.
  for (unsigned method : {1u, 2u, 3u}) EXPECT_EQ(Pairs(QvChem::QvGetNearestNbrs(mol, 2.0, method)), before);
  // Far beyond the range of 32-bit cells, and a cut-off that makes every cell tiny.
  QvChem::QvAtomBase* far1 = mol.NewAtom(6u);
  QvChem::QvAtomBase* far2 = mol.NewAtom(6u);
  mol.SetCoords(far1, 3e30f, 3e30f, 3e30f);
  mol.SetCoords(far2, 3e30f, 3e30f, 3e30f);
  PairSet expected = before;
  // Both atoms share one position, so their distance is 0. The pair is inserted unsorted and
  // relies on far1 having the lower index.
  expected.insert({far1->GetIdx(), far2->GetIdx()});
  for (unsigned method : {1u, 2u, 3u}) EXPECT_EQ(Pairs(QvChem::QvGetNearestNbrs(mol, 2.0, method)), expected);
  const PairSet tiny = Pairs(QvChem::QvGetNearestNbrs(mol, 1e-30, 1));
  EXPECT_EQ(Pairs(QvChem::QvGetNearestNbrs(mol, 1e-30, 3)), tiny);
}

TEST(NearestNbrsTest, HashLooksUpPointsAtomsAndOtherMolecules) {
  QvChem::QvGraphMolecule mol;
  RandomCloud(mol, 200, 5.0, 11);
  // Three floats for each index below the maximum, so the buffer is addressed by atom index.
  std::vector<float> coords(3 * mol.GetMaxAtomIdx());
  mol.GetCoords(coords.data());
  QvChem::QvLocalHashImpl<QvChem::DoSelfLookup> hash(mol, coords.data(), 1.5);
  const std::vector<QvChem::QvAtomBase*> atoms = QvStructureTest::AtomList(mol);
  const PairSet self = Pairs(QvChem::QvGetNearestNbrs(mol, 1.5, 1));
  for (QvChem::QvAtomBase* atom : atoms) {
    std::set<unsigned> expected;
    for (const auto& [a, b] : self) {
      if (a == atom->GetIdx()) expected.insert(b);
      if (b == atom->GetIdx()) expected.insert(a);
    }
    std::set<unsigned> found;
    std::unique_ptr<QvSystem::QvIterBase<QvNbrs>> it(hash.GetNbrs(*atom));
    for (; it->IsValid(); it->Next()) {
      // In a lookup by atom, second is the atom asked about and first the neighbour found.
      EXPECT_EQ(it->Target()->second, atom);
      found.insert(it->Target()->first->GetIdx());
    }
    EXPECT_EQ(found, expected);
    float x, y, z;
    mol.GetCoords(atom, x, y, z);
    std::unique_ptr<QvSystem::QvIterBase<QvNbrs>> point(hash.GetNbrs(x, y, z));
    unsigned count = 0;
    for (; point->IsValid(); point->Next()) ++count;
    EXPECT_EQ(count, expected.size() + 1);  // the atom itself at distance 0
  }
  QvChem::QvGraphMolecule other;
  other.SetCoords(other.NewAtom(8u), 0.0, 0.0, 0.0);
  std::unique_ptr<QvSystem::QvIterBase<QvNbrs>> it(hash.GetNbrs(other));
  unsigned near = 0;
  // Counts by brute force the points nearer than 1.5 to the origin, where the other molecule's
  // only atom lies; 2.25 is 1.5 squared.
  for (const float* p = coords.data(); p < coords.data() + coords.size(); p += 3)
    near += double(p[0]) * p[0] + double(p[1]) * p[1] + double(p[2]) * p[2] < 2.25;
  unsigned found = 0;
  for (; it->IsValid(); it->Next()) ++found;
  EXPECT_EQ(found, near);
}

}  // namespace

// Ortho, meta and para pairs of substituted ring atoms and their element features.

#include "chem/screens/ring_pairs.h"

#include <gtest/gtest.h>

#include <array>

#include "chem/screens/ring_groups.h"
#include "tests/chem/screens/setter_test_support.h"

namespace {

using namespace QvChem;
using QvTest::ParseScreenQuery;
using QvTest::ScreenMol;

// Tests the counts of substituted ring atoms one, two and three bonds apart, and the features that
// ask for certain elements in such pairs. Every test first partitions the rings of one size and
// passes the group count and both arrays on, so a partition must come from the same molecule and
// ring size as the pair call. Small molecules are held against fixed counts. Fused, bridged and
// spiro systems are held against a direct search over each pair of substituted atoms.
struct Groups {
  unsigned count;
  QvRingParts atoms, bonds;
};

Groups Partition(const QvMolBase& mol, unsigned size) {
  Groups groups;
  groups.count = QvPartitionRingsOfSize(mol, size, groups.atoms, groups.bonds);
  return groups;
}

std::array<unsigned, 3> Pairs(const QvMolBase& mol, unsigned size) {
  const Groups g = Partition(mol, size);
  std::array<unsigned, 3> counts{};
  // Distances 1, 2 and 3 go to slots 0, 1 and 2, so an expected {0, 3, 0} means three meta pairs.
  for (unsigned d = 1; d <= 3; ++d)
    counts[d - 1] = QvCountRingSubstituentPairs(mol, d, size, g.count, g.atoms, g.bonds);
  return counts;
}

TEST(RingPairs, OrthoMetaPara) {
  struct Case {
    const char* smiles;
    unsigned size;
    std::array<unsigned, 3> pairs;
  };
  // Naphthalene has one ortho pair without any side chain: its two fusion atoms are neighbours,
  // and each has a third heavy neighbour in the other ring. In the first 7-ring the methyl-bearing
  // atoms are three bonds apart one way and four the other, and the shorter way counts.
  const Case cases[] = {
      {"Cc1ccccc1C", 6, {1, 0, 0}},    {"Cc1cccc(C)c1", 6, {0, 1, 0}},
      {"Cc1ccc(C)cc1", 6, {0, 0, 1}},  {"Cc1cc(C)cc(C)c1", 6, {0, 3, 0}},
      {"Cc1ccccc1", 6, {0, 0, 0}},     {"c1ccc2ccccc2c1", 6, {1, 0, 0}},
      {"CC1CCC(C)CCC1", 7, {0, 0, 1}},  // a 7-ring: 1 and 4 at three bonds
      {"CC1CC(C)CCCC1", 7, {0, 1, 0}},  // 1 and 3: not para, though the long way has 5 bonds
      {"CC1=CC=CC1C", 5, {1, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smiles);
    const auto mol = ScreenMol(c.smiles);
    EXPECT_EQ(Pairs(*mol, c.size), c.pairs);
  }
}

TEST(RingPairs, ElementFeatures) {
  const auto picoline2 = ScreenMol("Cc1ccccn1");
  const auto picoline4 = ScreenMol("Cc1ccncc1");
  const Groups g2 = Partition(*picoline2, 6), g4 = Partition(*picoline4, 6);
  // The numbers are the distance, the ring size, the ring hetero element and the substituent
  // element. In 2-picoline the nitrogen is next to the methyl-bearing carbon, which gives distance
  // 1; in 4-picoline it lies opposite, at distance 3.
  EXPECT_TRUE(QvHasRingHeteroSubstituentPair(*picoline2, 1, 6, 7, 6, g2.count, g2.atoms, g2.bonds));
  EXPECT_FALSE(
      QvHasRingHeteroSubstituentPair(*picoline2, 3, 6, 7, 6, g2.count, g2.atoms, g2.bonds));
  EXPECT_FALSE(
      QvHasRingHeteroSubstituentPair(*picoline4, 1, 6, 7, 6, g4.count, g4.atoms, g4.bonds));
  EXPECT_TRUE(QvHasRingHeteroSubstituentPair(*picoline4, 3, 6, 7, 6, g4.count, g4.atoms, g4.bonds));

  const auto quinoline = ScreenMol("c1ccc2ncccc2c1");
  const Groups gq = Partition(*quinoline, 6);
  // The pair sits on the two fusion atoms: one bears the nitrogen, the other a carbon of either
  // ring.
  EXPECT_TRUE(QvHasRingSubstituentElementPair(*quinoline, 1, 6, 6, 7, gq.count, gq.atoms, gq.bonds))
      << "in a fused group the ring nitrogen next to a fusion atom is a substituent";
  const auto aminophenol = ScreenMol("Nc1ccccc1O");
  const Groups ga = Partition(*aminophenol, 6);
  EXPECT_TRUE(QvHasHeteroRingSubstituentPair(*aminophenol, 1, 6, ga.count, ga.atoms, ga.bonds));
  EXPECT_TRUE(
      QvHasRingSubstituentElementPair(*aminophenol, 1, 6, 8, 7, ga.count, ga.atoms, ga.bonds));
  // The substituents are nitrogen and oxygen, so asking for a carbon partner has to fail.
  EXPECT_FALSE(
      QvHasRingSubstituentElementPair(*aminophenol, 1, 6, 6, 7, ga.count, ga.atoms, ga.bonds));

  // A query feature may be set only if every match has it. This query also matches a ring with two
  // oxygens, so nitrogen cannot be promised, yet both list members are hetero atoms.
  const auto query = ParseScreenQuery("[N,O]c1ccccc1O");
  const Groups gy = Partition(*query, 6);
  EXPECT_TRUE(QvQueryHasHeteroRingSubstituentPair(*query, 1, 6, gy.count, gy.atoms, gy.bonds))
      << "an element list of hetero atoms is hetero";
  EXPECT_FALSE(
      QvQueryHasRingSubstituentElementPair(*query, 1, 6, 7, 8, gy.count, gy.atoms, gy.bonds))
      << "but fixes no element";
  const auto named = ParseScreenQuery("Nc1ccccc1O");
  const Groups gn = Partition(*named, 6);
  EXPECT_TRUE(
      QvQueryHasRingSubstituentElementPair(*named, 1, 6, 7, 8, gn.count, gn.atoms, gn.bonds));
  const auto pyridine = ParseScreenQuery("Cc1ccccn1");
  const Groups gp = Partition(*pyridine, 6);
  EXPECT_TRUE(
      QvQueryHasRingHeteroSubstituentPair(*pyridine, 1, 6, 7, 6, gp.count, gp.atoms, gp.bonds));
}

// The pair count by its definition: every two substituted atoms of a group, the earlier in
// atom order first, through the fewest-bond path search over the group's bonds.
class OutsideGroup : public QvBondPred {
 public:
  OutsideGroup(const QvRingParts& bonds, std::uint32_t group) : bonds_(bonds), group_(group) {}
  // True means the path search must not use the bond. The bounds check comes first, so an index
  // past the end of the array counts as outside the group instead of being read.
  bool operator()(const QvBondBase& bond) const override {
    return bond.GetIdx() >= bonds_.size() || bonds_[bond.GetIdx()] != group_;
  }
  // The copy refers to the same bond array as its source.
  OutsideGroup* CreateCopy() const override { return new OutsideGroup(*this); }

 private:
  // Held by reference, so the Groups object must outlive the predicate and its copies.
  const QvRingParts& bonds_;
  std::uint32_t group_;
};

// Each pair that passes adds 1 to the count. The path search takes the distance plus one, so an
// ortho pair passes 2 where QvCountRingSubstituentPairs takes 1.
unsigned PairsByPathSearch(const QvMolBase& mol, const Groups& g, unsigned size,
                           unsigned distance) {
  unsigned count = 0;
  for (std::uint32_t group = 1; group <= g.count; ++group) {
    std::vector<const QvAtomBase*> substituted;
    // A ring atom has two neighbours within its ring, so a heavy degree other than 2 points to a
    // substituent or a fusion. In toluene only the carbon that bears the methyl qualifies.
    for (QvSystem::QvOwnedIter<QvAtomBase> atom(mol.GetAtoms()); atom->IsValid(); atom->Next())
      if (g.atoms[atom->Target()->GetIdx()] == group && atom->Target()->GetHvyDegree() != 2)
        substituted.push_back(atom->Target());
    const OutsideGroup avoid(g.bonds, group);
    for (std::size_t p = 0; p < substituted.size(); ++p)
      for (std::size_t q = p + 1; q < substituted.size(); ++q)
        count += QvIsRingPairAtDistance(*substituted[p], *substituted[q], avoid, size,
                                        distance + 1);
  }
  return count;
}

TEST(RingPairs, FusedAndBridgedSystemsCountAsThePathSearch) {
  // Fused, bridged and spiro systems where fewest-bond paths tie and the way round the
  // other side decides para.
  const char* const smiles[] = {
      "c1ccc2cc3ccccc3cc2c1",                  // anthracene
      "c1ccc2c(c1)ccc1ccccc12",                // phenanthrene
      "c1cc2ccc3cccc4ccc(c1)c2c34",            // pyrene
      "C1C2CC3CC1CC(C2)C3",                    // adamantane
      "C12C3C4C1C5C2C3C45",                    // cubane
      "CC12CCC3C(CCC4CC(O)CCC34C)C1CCC2O",     // a steroid skeleton
      "C1CCC2(CC1)CCCCC2",                     // spiro
      "Cc1cc(C)c2ccc3c(C)cc(C)c4ccc1c2c34",   // tetramethylpyrene
      "C1CC2CCC1CC2",                          // bicyclo[2.2.2]octane
      "c1ccc2ccccc2c1-c1ccc(-c2cccc3ccccc23)cc1",
  };
  for (const char* text : smiles) {
    SCOPED_TRACE(text);
    const auto mol = ScreenMol(text);
    // Sizes that a molecule lacks are worth running too: with no groups, both counts must be 0.
    for (unsigned size : {5u, 6u, 7u}) {
      const Groups g = Partition(*mol, size);
      for (unsigned d = 1; d <= 3; ++d)
        EXPECT_EQ(QvCountRingSubstituentPairs(*mol, d, size, g.count, g.atoms, g.bonds),
                  PairsByPathSearch(*mol, g, size, d))
            << "size " << size << " distance " << d;
    }
  }
}

}  // namespace

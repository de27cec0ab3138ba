// Element sets and the recursive alternatives and parts of one-atom queries.

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <vector>

#include "chem/model/mol_factory.h"
#include "chem/screens/element_sets.h"
#include "chem/smiles/smarts_parser.h"

namespace {

using namespace QvChem;

// Lists the set positions in ascending order, so a failed comparison shows the elements
// themselves.
std::vector<unsigned> SetBits(const QvSystem::QvBitVector& set) {
  std::vector<unsigned> bits;
  for (unsigned z = 0; z < set.GetSize(); ++z)
    if (set.IsBitOn(z)) bits.push_back(z);
  return bits;
}

TEST(ElementSets, HoldExactlyTheirElements) {
  // The size is one more than the highest atomic number the set can hold: 118 positions run from 0
  // to 117. The sizes differ between sets, so code that tests an element must allow for the end of
  // the set.
  EXPECT_EQ(QvMakeElementSetNO().GetSize(), 118u);
  EXPECT_EQ(SetBits(QvMakeElementSetNO()), (std::vector<unsigned>{7, 8}));
  EXPECT_EQ(SetBits(QvMakeElementSetNOS()), (std::vector<unsigned>{7, 8, 16}));
  EXPECT_EQ(SetBits(QvMakeElementSetNOPS()), (std::vector<unsigned>{7, 8, 15, 16}));
  EXPECT_EQ(SetBits(QvMakeElementSetOS()), (std::vector<unsigned>{8, 16}));
  EXPECT_EQ(SetBits(QvMakeElementSetNaMgFeZn()), (std::vector<unsigned>{11, 12, 26, 30}));

  const QvSystem::QvBitVector uncommon = QvMakeUncommonElementSet();
  EXPECT_EQ(uncommon.GetSize(), 120u);
  // Eleven of the 120 positions are off, leaving 109. Position 0, the unknown element, and 119,
  // the last one, are both on.
  EXPECT_EQ(uncommon.CountBits(), 120u - 11u);
  EXPECT_TRUE(uncommon.IsBitOn(0));
  EXPECT_TRUE(uncommon.IsBitOn(2));
  EXPECT_TRUE(uncommon.IsBitOn(119));
  EXPECT_FALSE(uncommon.IsBitOn(6));

  struct Sized {
    QvSystem::QvBitVector set;
    unsigned count;
    bool holdsUnknown;
  };
  // With 119 positions, the counts of the first three sets mean that two, four and five elements
  // are left out. The last two sets differ by four, and of the elements tested below, 11 and 30
  // are outside the smaller one.
  const Sized sized[] = {
      {QvMakeHeteroElementSet(), 117, true},
      {QvMakeElementSetExceptHCNO(), 115, true},
      {QvMakeElementSetExceptHCNOS(), 114, true},
      {QvMakeMetalElementSet(), 96, false},
      {QvMakeOtherMetalElementSet(), 92, false},
  };
  for (const Sized& s : sized) {
    EXPECT_EQ(s.set.GetSize(), 119u);
    EXPECT_EQ(s.set.CountBits(), s.count);
    EXPECT_EQ(s.set.IsBitOn(0), s.holdsUnknown);
  }
  const QvSystem::QvBitVector other = QvMakeOtherMetalElementSet();
  for (unsigned z : {3u, 29u}) EXPECT_TRUE(other.IsBitOn(z)) << z;
  for (unsigned z : {11u, 30u, 14u, 1u}) EXPECT_FALSE(other.IsBitOn(z)) << z;
}

TEST(RecursiveQueryParts, OrAlternativesAndAndParts) {
  struct Case {
    const char* smarts;
    unsigned alternatives;
    unsigned parts;
  };
  // One plain alternative such as N spoils the whole list, because a match need not use a
  // recursive pattern at all. Among the parts, the negated $(CS) is left out, giving 2 rather than
  // 3. A lone pattern counts as one alternative and no part.
  const Case cases[] = {
      {"[$(CO),$(CN),$(CS)]", 3, 0},
      {"[$(CO),N]", 0, 0},
      {"[$(CO)]C", 0, 0},  // two atoms
      {"[$(CO);$(CN);!$(CS)]", 0, 2},
      {"[$(CO)]", 1, 0},
      {"C", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smarts);
    std::unique_ptr<QvQMolBase> query = QvNewQMolBasePtr();
    ASSERT_TRUE(QvParseSmarts(*query, c.smarts, 3));
    // Starts with a stale entry so that the size check proves the call empties the vector, even
    // when it finds nothing. The second call likewise starts with what the first one left.
    std::vector<const QvQMolBase*> out = {nullptr};
    EXPECT_EQ(QvGetRecursiveOrAlternatives(out, *query), c.alternatives);
    EXPECT_EQ(out.size(), c.alternatives);
    EXPECT_EQ(QvGetRecursiveAndParts(out, *query), c.parts);
    EXPECT_EQ(out.size(), c.parts);
  }
  // Breadth first: the alternatives in the order of the OR tree.
  std::unique_ptr<QvQMolBase> query = QvNewQMolBasePtr();
  ASSERT_TRUE(QvParseSmarts(*query, "[$(O),$(NN),$(SSS)]", 3));
  std::vector<const QvQMolBase*> out;
  ASSERT_EQ(QvGetRecursiveOrAlternatives(out, *query), 3u);
  std::vector<unsigned> sizes;
  // The three patterns have one, two and three atoms, so the sizes tell them apart. Sorting makes
  // the check one of content, independent of the order returned.
  for (const QvQMolBase* pattern : out) sizes.push_back(pattern->NumAtoms());
  std::sort(sizes.begin(), sizes.end());
  EXPECT_EQ(sizes, (std::vector<unsigned>{1, 2, 3}));
}

}  // namespace

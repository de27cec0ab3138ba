// Named bits 17 to 39: the largest single-bond fragment and the radius-2 neighbourhoods.

#include <gtest/gtest.h>

#include <numeric>

#include "chem/screens/saturated_neighbor_bits.h"
#include "tests/chem/screens/setter_test_support.h"

namespace {

using namespace QvChem;

std::vector<unsigned> Entries(const QvSystem::QvBitVector& bits) {
  std::vector<unsigned> on;
  for (unsigned k = 0; k < bits.GetSize(); ++k)
    if (bits.IsBitOn(k)) on.push_back(k);
  return on;
}

TEST(SaturatedNeighborBits, FragmentSizesAndHistogram) {
  std::vector<unsigned> named(40);
  std::iota(named.begin(), named.end(), 0u);
  QvSystem::QvBitVector bits(40);
  QvSetSaturatedAndNeighborBits(named, bits, *QvTest::ScreenMol("CCCCCCCCCCC"));
  EXPECT_EQ(Entries(bits), (std::vector<unsigned>{17, 18, 19}));

  // Two centres with 7 atoms within two bonds, six methyls with 4.
  QvSystem::QvBitVector branched(40);
  QvSetSaturatedAndNeighborBits(named, branched, *QvTest::ScreenMol("CC(C)(C)C(C)(C)C"));
  EXPECT_EQ(Entries(branched), (std::vector<unsigned>{17, 18, 28, 29}));

  QvSystem::QvBitVector query(40);
  QvSetQuerySaturatedAndNeighborBits(named, query, *QvTest::ParseScreenQuery("CC(C)(C)C(C)(C)C"));
  EXPECT_EQ(Entries(query), (std::vector<unsigned>{17, 18, 28, 29}));
}

TEST(SaturatedNeighborBits, EntriesTwentyFourAndFiveStayClear) {
  std::vector<unsigned> named(40);
  std::iota(named.begin(), named.end(), 0u);
  QvSystem::QvBitVector bits(40);
  // Every atom of cubane has three atoms within one bond and six within two.
  QvSetSaturatedAndNeighborBits(named, bits, *QvTest::ScreenMol("C12C3C4C1C5C2C3C45"));
  EXPECT_FALSE(bits.IsBitOn(24));
  EXPECT_FALSE(bits.IsBitOn(25));
  EXPECT_TRUE(bits.IsBitOn(27));  // 8 atoms with 6 within two bonds
  EXPECT_FALSE(bits.IsBitOn(28));
}

}  // namespace

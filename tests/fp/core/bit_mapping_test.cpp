/*
 * Pins down the lookup rules of QvFPMappingSet, which keeps atom lists and atom-radius
 * environments under a row and a bit, and of QvFPAnnotationSet, which keeps one label per bit.
 * Atom lookups prefer an explicit atom entry and otherwise fall back on the atoms of the
 * environments, while listing a row's bits merges both kinds. Each test fills its own objects and
 * reads them back, so the tests share no state.
 */
#include "fp/core/bit_mapping.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <vector>

#include "tests/fp/core/throws.h"

namespace QvFP {
namespace {

using U32s = std::vector<std::uint32_t>;
using U64s = std::vector<std::uint64_t>;

TEST(BitMappingTest, EnvironmentsKeepTheirOrderAndRepeats) {
  QvFPMappingSet mapping;
  mapping.AddEnvironmentMapping(0, 42, 7, 1);
  mapping.AddEnvironmentMapping(0, 42, 3, 2);
  mapping.AddEnvironmentMapping(0, 42, 3, 2);
  // No atom entry exists for this bit, so the atoms come from its environments, in insertion order
  // and not sorted.
  EXPECT_EQ(mapping.AtomsForBit(0, 42), (U32s{7, 3, 3}));
  EXPECT_EQ(mapping.EnvironmentAtomIdsForBit(0, 42), (U32s{7, 3, 3}));
  EXPECT_EQ(mapping.EnvironmentRadiiForBit(0, 42), (U32s{1, 2, 2}));
  EXPECT_EQ(mapping.EnvironmentsForBit(0, 42),
            (std::vector<QvFPBitEnvironment>{{7, 1}, {3, 2}, {3, 2}}));
  // Unknown keys, including the same bit of another row, are empty and not an error.
  EXPECT_TRUE(mapping.AtomsForBit(1, 42).empty());
  EXPECT_TRUE(mapping.EnvironmentRadiiForBit(0, 43).empty());
  EXPECT_TRUE(mapping.EnvironmentsForBit(1, 42).empty());
}

TEST(BitMappingTest, AtomEntriesWinOverEnvironmentsEvenWhenEmpty) {
  QvFPMappingSet mapping;
  mapping.AddEnvironmentMapping(0, 5, 7, 1);
  mapping.AddAtomMapping(0, 5, {});
  // An empty atom entry still blocks the fallback; without it the answer would be {7}.
  EXPECT_TRUE(mapping.AtomsForBit(0, 5).empty());
  EXPECT_EQ(mapping.EnvironmentAtomIdsForBit(0, 5), U32s{7});
  EXPECT_EQ(mapping.BitIds(0), U64s{5});  // listed for its environment

  mapping.AddAtomMapping(0, 6, {4, 2});
  mapping.AddAtomMapping(0, 6, {9});  // replaces
  EXPECT_EQ(mapping.AtomsForBit(0, 6), U32s{9});
  // The fallback runs one way only: atom entries never show up as environments.
  EXPECT_TRUE(mapping.EnvironmentAtomIdsForBit(0, 6).empty());
}

TEST(BitMappingTest, BitIdsOfOneRowAscendWithoutRepeats) {
  QvFPMappingSet mapping;
  // For the largest row, row + 1 wraps to 0, so a search bounded by the start of the next row
  // would miss its bits.
  const std::size_t lastRow = std::numeric_limits<std::size_t>::max();
  mapping.AddEnvironmentMapping(1, 90, 0, 0);
  mapping.AddEnvironmentMapping(1, 10, 0, 0);
  mapping.AddAtomMapping(1, 10, {1});  // in both maps: reported once
  mapping.AddAtomMapping(1, 50, {2});
  mapping.AddAtomMapping(1, 70, {});   // empty atom list, no environment: not a bit
  mapping.AddAtomMapping(0, 20, {3});  // other rows never leak in
  mapping.AddEnvironmentMapping(2, 30, 0, 0);
  mapping.AddEnvironmentMapping(lastRow, 99, 0, 0);
  EXPECT_EQ(mapping.BitIds(1), (U64s{10, 50, 90}));
  EXPECT_EQ(mapping.BitIds(0), U64s{20});
  EXPECT_EQ(mapping.BitIds(lastRow), U64s{99});
  EXPECT_TRUE(mapping.BitIds(3).empty());
  EXPECT_EQ(mapping.BitIds32(1), (U32s{10, 50, 90}));
}

TEST(BitMappingTest, BitIds32RefusesWideIds) {
  QvFPMappingSet mapping;
  // 4294967295 is the largest 32-bit value and must pass; the id added next is one more.
  mapping.AddEnvironmentMapping(0, 4294967295u, 0, 0);
  EXPECT_EQ(mapping.BitIds32(0), U32s{4294967295u});
  mapping.AddAtomMapping(0, 4294967296u, {1});
  // One wide id makes the call throw for the whole row, rather than being cut down to 0 or left
  // out; BitIds still returns both.
  EXPECT_TRUE(QvFPTest::Throws<std::overflow_error>([&] { mapping.BitIds32(0); },
                                                    "Mapped bit id exceeds uint32 storage."));
  EXPECT_EQ(mapping.BitIds(0), (U64s{4294967295u, 4294967296u}));
}

TEST(BitMappingTest, EnvironmentsAndLabels) {
  EXPECT_EQ(QvFPBitEnvironment(), QvFPBitEnvironment(0, 0));
  EXPECT_NE(QvFPBitEnvironment(3, 1), QvFPBitEnvironment(3, 2));
  EXPECT_EQ(QvFPBitEnvironment(3, 1).AtomId(), 3u);
  EXPECT_EQ(QvFPBitEnvironment(3, 1).Radius(), 1u);

  QvFPAnnotationSet labels;
  EXPECT_EQ(labels.BitLabel(12), "");
  labels.SetBitLabel(12, "c1ccccc1");
  labels.SetBitLabel(12, "[OH]");
  // Uses the largest 64-bit id, so a label store that narrowed its keys to 32 bits and looked them
  // up at full width would fail.
  labels.SetBitLabel(~std::uint64_t{0}, "top");
  EXPECT_EQ(labels.BitLabel(12), "[OH]");
  EXPECT_EQ(labels.BitLabel(~std::uint64_t{0}), "top");
}

}  // namespace
}  // namespace QvFP

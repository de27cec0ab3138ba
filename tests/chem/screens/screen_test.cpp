// Screens and their types, the bit registry, the bit setters and the three bit-order tables.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "chem/screens/bit_order_tables.h"
#include "chem/screens/screen.h"
#include "chem/screens/screen_bit_registry.h"

namespace {

using namespace QvChem;

// Pins the lowest layer of the screens with fixed numbers: how a screen takes its size from a
// type, when one screen may contain another, how the registry turns descriptions into bits, and
// what the setters switch on. The registry reads a bit-order table by registration index, so the
// last test also pins entries of the three tables. Screens keep a pointer to their type, so the
// types built by the helper here live as locals beside the screens that use them.
QvSubSearchScreenType MakeType(int id, int bits) {
  return QvSubSearchScreenType({id, bits, "Molecule SubSearch Screen", 144});
}

TEST(SubSearchScreen, SetTypeSizesAndClears) {
  const QvSubSearchScreenType type = MakeType(1, 768);
  QvSubSearchScreen screen;
  EXPECT_FALSE(screen.IsValid());
  EXPECT_EQ(screen.GetSize(), 32u);
  EXPECT_FALSE(screen.AnyBitOn());

  // Fills the whole untyped screen so that the check after SetType shows the old bits are dropped.
  for (unsigned bit = 0; bit < 32; ++bit) screen.SetBitOn(bit);
  screen.SetType(&type);
  EXPECT_TRUE(screen.IsValid());
  EXPECT_EQ(screen.GetSize(), 768u);
  EXPECT_FALSE(screen.AnyBitOn());

  screen.SetBitOn(700);
  const QvSubSearchScreen copy(screen);
  EXPECT_EQ(copy.GetScreenType(), &type);
  EXPECT_TRUE(copy.IsBitOn(700));
  EXPECT_EQ(copy.GetSize(), 768u);

  // Taking the type away clears the bits and the validity, but the size stays at 768 and does not
  // fall back to 32.
  screen.SetType(nullptr);
  EXPECT_FALSE(screen.IsValid());
  EXPECT_EQ(screen.GetSize(), 768u);
  EXPECT_FALSE(screen.AnyBitOn());
}

TEST(SubSearchScreen, MayContainNeedsSameTypeAndSubset) {
  const QvSubSearchScreenType molType = MakeType(1, 768);
  const QvSubSearchScreenType mdlType = MakeType(2, 896);
  QvSubSearchScreen molecule, query, other, untyped;
  molecule.SetType(&molType);
  query.SetType(&molType);
  other.SetType(&mdlType);
  molecule.SetBitOn(3);
  molecule.SetBitOn(700);
  query.SetBitOn(700);
  EXPECT_TRUE(QvScreenMayContain(molecule, query));
  EXPECT_FALSE(QvScreenMayContain(query, molecule));
  EXPECT_TRUE(QvScreenMayContain(molecule, molecule));
  // The bits cannot be the reason for this refusal, since other has none set; the differing types
  // alone decide. Two untyped screens are refused as well, though both are empty.
  EXPECT_FALSE(QvScreenMayContain(molecule, other));
  EXPECT_FALSE(QvScreenMayContain(other, untyped));
  EXPECT_FALSE(QvScreenMayContain(untyped, untyped));
}

TEST(ScreenBitRegistry, GivesTableEntriesInRegistrationOrder) {
  QvScreenBitRegistry registry(768, 0, 0, kMoleculeScreenBitOrder);
  // A, B and C take entries 0, 1 and 2 of the table. Asking for A again returns its bit without
  // using up an index, so the next index is 3, not 4.
  EXPECT_EQ(registry.GetBit("A"), 300u);
  EXPECT_EQ(registry.GetBit("B"), 233u);
  EXPECT_EQ(registry.GetBit("A"), 300u);
  EXPECT_EQ(registry.GetBit("C"), 118u);
  EXPECT_EQ(registry.GetNextIndex(), 3u);

  // Without a table the registration index itself is the bit.
  QvScreenBitRegistry plain(0, 0, 0, nullptr);
  EXPECT_EQ(plain.GetBit("x"), 0u);
  EXPECT_EQ(plain.GetBit("y"), 1u);
  EXPECT_EQ(plain.GetBit("z"), 2u);
}

TEST(ScreenBitRegistry, RegistersHashRangesFirst) {
  QvScreenBitRegistry registry(768, 2, 10, kMoleculeScreenBitOrder);
  // The two ranges of ten hash bits take indices 0 and 1, so the first ordinary feature gets entry
  // 2 of the table, 118.
  EXPECT_EQ(registry.GetNextIndex(), 2u);
  EXPECT_EQ(registry.GetBit("hash bit 2-11"), 300u);
  EXPECT_EQ(registry.GetBit("hash bit 12-21"), 233u);
  EXPECT_EQ(registry.GetBit("first feature"), 118u);
}

TEST(ScreenBitRegistry, RefusesMoreDescriptionsThanBits) {
  const std::int32_t order[3] = {2, 0, 1};
  QvScreenBitRegistry registry(3, 0, 0, order);
  EXPECT_EQ(registry.GetBit("a"), 2u);
  EXPECT_EQ(registry.GetBit("b"), 0u);
  EXPECT_EQ(registry.GetBit("c"), 1u);
  EXPECT_EQ(registry.GetBit("a"), 2u);  // known descriptions still answer
  // All three bits are handed out, so a fourth description throws instead of sharing a bit.
  EXPECT_THROW(registry.GetBit("d"), std::logic_error);
}

TEST(ScreenBitSetters, SetByFlagCountAndHistogram) {
  QvSystem::QvBitVector bits;
  QvSetScreenBitIf(bits, 40, true);
  EXPECT_EQ(bits.GetSize(), 41u);
  EXPECT_TRUE(bits.IsBitOn(40));
  QvSetScreenBitIf(bits, 1, false);
  EXPECT_FALSE(bits.IsBitOn(1));

  QvSetScreenBitIfAtLeast(bits, 2, 3, 3);
  QvSetScreenBitIfAtLeast(bits, 3, 2, 3);
  EXPECT_TRUE(bits.IsBitOn(2));
  EXPECT_FALSE(bits.IsBitOn(3));

  const std::map<int, int> histogram = {{1, 5}, {4, 2}, {6, 1}};
  // Keys from 4 upward add up to 2 + 1 = 3; the five under key 1 do not count. A minimum of 3
  // therefore sets the bit and 4 does not.
  QvSetScreenBitIfHistogramAtLeast(bits, 5, histogram, 4, 3);
  QvSetScreenBitIfHistogramAtLeast(bits, 6, histogram, 4, 4);
  EXPECT_TRUE(bits.IsBitOn(5));
  EXPECT_FALSE(bits.IsBitOn(6));

  QvSystem::QvBitVector listed;
  QvSetScreenBitsFirstN(listed, {7, 8, 9}, 0);
  EXPECT_FALSE(listed.AnyBitOn());
  QvSetScreenBitsFirstN(listed, {7, 8, 9}, 2);
  EXPECT_EQ(listed.CountBits(), 2u);
  // A count beyond the length of the list sets all three bits and stops there.
  QvSetScreenBitsFirstN(listed, {7, 8, 9}, 5);
  EXPECT_EQ(listed.CountBits(), 3u);
  QvSetScreenBits(listed, {100});
  EXPECT_EQ(listed.GetSize(), 101u);
  EXPECT_EQ(listed.CountBits(), 4u);
}

// The tables fix the meaning of stored screens: each is a permutation holding every
// published entry.
TEST(BitOrderTables, ArePermutationsHoldingTheirAnchors) {
  struct Table {
    const char* name;
    const std::int32_t* entries;
    int size;
    std::map<int, int> anchors;
  };
  std::map<int, int> molecule = {{764, 716}, {765, 720}, {766, 726}, {767, 727}};
  const int moleculeHead[] = {300, 233, 118, 245, 372, 318, 19, 265, 549, 679};
  for (int n = 0; n < 10; ++n) molecule[n] = moleculeHead[n];
  std::map<int, int> mdl = {{68, 833}, {890, 719}, {891, 406}, {892, 730},
                            {893, 889}, {894, 888}, {895, 890}};
  const int mdlHead[] = {289, 28, 221, 378, 513, 352, 100, 397, 694, 827};
  for (int n = 0; n < 10; ++n) mdl[n] = mdlHead[n];
  std::map<int, int> smarts = {{24, 895}, {25, 885}, {314, 361}};
  const int smartsHead[] = {441, 19, 194, 345, 482, 575, 78, 362};
  for (int n = 0; n < 8; ++n) smarts[n] = smartsHead[n];
  const int smartsTail[] = {893, 892, 891, 890, 889, 888, 887, 886, 873, 884,
                            883, 882, 881, 880, 879, 878, 877, 876, 875, 874};
  for (int n = 0; n < 20; ++n) smarts[876 + n] = smartsTail[n];

  const Table tables[] = {
      {"molecule", kMoleculeScreenBitOrder, 768, molecule},
      {"MDL", kMDLScreenBitOrder, 896, mdl},
      {"SMARTS", kSMARTSScreenBitOrder, 896, smarts},
  };
  for (const Table& table : tables) {
    SCOPED_TRACE(table.name);
    // Sorted entries equal to 0, 1, 2 and so on prove that no bit is repeated, missing or out of
    // range.
    std::vector<std::int32_t> sorted(table.entries, table.entries + table.size);
    std::sort(sorted.begin(), sorted.end());
    for (int n = 0; n < table.size; ++n) ASSERT_EQ(sorted[n], n);
    for (const auto& [position, bit] : table.anchors)
      EXPECT_EQ(table.entries[position], bit) << "entry " << position;
  }
}

}  // namespace

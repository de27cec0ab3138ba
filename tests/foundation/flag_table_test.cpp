/*
 * Checks a table that turns int values into names and names back into values, in two modes. A
 * table of flags joins names with "|" and ignores unknown bits as long as a known one is set; a
 * table of constants accepts exact matches only. Where nothing fits, the caller's fallback comes
 * back and a warning is printed, which the tests collect by running the call inside Warnings.
 */
#include "foundation/flag_table.h"

#include <gtest/gtest.h>

#include <string>
#include "tests/support/warnings.h"

using QvTest::Warnings;

namespace {

using QvSystem::QvFlagNameTable;

const QvFlagNameTable& AtomTypes() {
  // Built on the first call and shared by the tests after that, which only read it.
  static const QvFlagNameTable table("QvFPAtomType", QvFlagNameTable::Flags,
                                     {{"AtmNum", 1, "atomic numbers are equal"},
                                      {"Arom", 2, "aromatic atoms are equal"},
                                      {"Chiral", 4, "chirality is equal"}});
  return table;
}

const QvFlagNameTable& Shapes() {
  static const QvFlagNameTable table("QvShape", QvFlagNameTable::Constants,
                                     {{"Sphere", 0, ""}, {"Cube", 1, ""}, {"Cone", 2, ""}});
  return table;
}

TEST(FlagNameTable, NamesOfFlagCombinations) {
  struct Case { int value; const char* name; const char* warning; };
  // 11 is 8 + 2 + 1: the two known bits give the name and 8 is passed over without a warning. With
  // 8 alone, or 0, no name is left and the fallback is used.
  const Case cases[] = {
      {1, "AtmNum", ""},
      {2, "Arom", ""},
      {3, "AtmNum|Arom", ""},
      {7, "AtmNum|Arom|Chiral", ""},
      {6, "Arom|Chiral", ""},             // entry order, not bit order of the text
      {11, "AtmNum|Arom", ""},            // the bit 8 is ignored
      {8, "invalid", "Warning: 8 is not a valid QvFPAtomType value!\n"},
      {0, "invalid", "Warning: 0 is not a valid QvFPAtomType value!\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    std::string name;
    EXPECT_EQ(Warnings([&] { name = AtomTypes().GetName(c.value, "invalid"); }), c.warning);
    EXPECT_EQ(name, c.name);
  }
}

TEST(FlagNameTable, ExactNameWinsOverCombination) {
  const QvFlagNameTable table("QvFPBondType", QvFlagNameTable::Flags,
                              {{"Order", 1, ""}, {"Chiral", 2, ""}, {"Default", 3, ""}});
  // 3 could also be read as Order and Chiral together, but an entry with exactly that value goes
  // first.
  EXPECT_EQ(table.GetName(3, "invalid"), "Default");
  EXPECT_EQ(table.Parse("Default", 0), 3);
}

TEST(FlagNameTable, ParseFlagExpressions) {
  struct Case { const char* text; int value; const char* warning; };
  // Empty pieces between bars add nothing, so "|" and the empty text give 0 without a warning.
  // Names must match exactly: "Arom " with its space, "arom" and the number 5 all fail. One bad
  // piece spoils the whole expression, and its text is printed as it is, even "%s%n".
  const Case cases[] = {
      {"Arom", 2, ""},
      {"Arom|AtmNum", 3, ""},
      {"Arom||AtmNum", 3, ""},
      {"|Chiral|", 4, ""},
      {"|", 0, ""},
      {"", 0, ""},
      {"Arom | AtmNum", -1,
       "Warning: Arom  is not a valid QvFPAtomType expression primitive!\n"},
      {"arom", -1, "Warning: arom is not a valid QvFPAtomType expression primitive!\n"},
      {"Arom|5", -1, "Warning: 5 is not a valid QvFPAtomType expression primitive!\n"},
      {"Arom|%s%n", -1, "Warning: %s%n is not a valid QvFPAtomType expression primitive!\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    int value = 0;
    EXPECT_EQ(Warnings([&] { value = AtomTypes().Parse(c.text, -1); }), c.warning);
    EXPECT_EQ(value, c.value);
    bool valid = false;
    EXPECT_EQ(Warnings([&] { valid = AtomTypes().IsValid(c.text); }), c.warning);
    // No valid case here has the value -1, so the fallback alone marks the texts that IsValid must
    // refuse.
    EXPECT_EQ(valid, c.value != -1);
  }
}

TEST(FlagNameTable, Enumerations) {
  // 0 is an ordinary constant here, while in a table of flags it means that no bit is set.
  EXPECT_EQ(Shapes().GetName(0, "none"), "Sphere");
  EXPECT_EQ(Shapes().GetName(2, "none"), "Cone");
  EXPECT_EQ(Shapes().Parse("Cube", -1), 1);
  EXPECT_TRUE(Shapes().IsValid("Cone"));

  std::string name;
  EXPECT_EQ(Warnings([&] { name = Shapes().GetName(3, "none"); }),
            "Warning: 3 is not a valid QvShape constant!\n");
  EXPECT_EQ(name, "none");

  // No "|" combinations and no empty text in an enumeration.
  struct Case { const char* text; const char* warning; };
  // The bar has no meaning for constants, so the warning quotes the whole text. For the empty text
  // nothing stands between the two spaces.
  const Case cases[] = {
      {"Cube|Cone", "Warning: Cube|Cone is not a valid QvShape expression primitive!\n"},
      {"", "Warning:  is not a valid QvShape expression primitive!\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    int value = 0;
    EXPECT_EQ(Warnings([&] { value = Shapes().Parse(c.text, -1); }), c.warning);
    EXPECT_EQ(value, -1);
    // Starts as true, so the check below fails unless IsValid really returned false.
    bool valid = true;
    EXPECT_EQ(Warnings([&] { valid = Shapes().IsValid(c.text); }), c.warning);
    EXPECT_FALSE(valid);
  }
}

TEST(FlagNameTable, EntriesKeepTheirOrderAndContent) {
  QvFlagNameTable table("QvTest", QvFlagNameTable::Flags);
  table.Add("B", 2, "second bit");
  table.Add("A", 1, "first bit");
  ASSERT_EQ(table.GetEntries().size(), 2u);
  EXPECT_EQ(table.GetEntries()[0].description, "second bit");
  // Names come in the order of the Add calls: B with bit 2 was added before A with bit 1.
  EXPECT_EQ(table.GetName(3, ""), "B|A");
  EXPECT_EQ(table.GetTableName(), "QvTest");
}

}  // namespace

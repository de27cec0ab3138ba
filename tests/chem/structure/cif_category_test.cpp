/*
 * Exercises a CIF category, a table of named attributes whose values are kept row by row, together
 * with the free functions that quote, unquote and split CIF text. A category starts as one row of
 * name and value pairs and becomes a loop once it has more rows. Values are held in their CIF
 * form, quotes included; GetColumn returns clean text unless its second argument asks for the
 * stored form. Refused edits return false or are ignored, and several tests also check the message
 * that goes with them.
 */
#include "chem/structure/cif_category.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "structure_test_util.h"

namespace {

using QvChem::QvCIFCategory;
using QvStructureTest::Contains;
using QvStructureTest::Messages;
using Strings = std::vector<std::string>;

// The constructor and AddItem fill the first row, 1 and polymer; AddRow then adds 2 and water,
// which makes the category a loop.
QvCIFCategory EntityLoop() {
  QvCIFCategory category("_entity.", "_entity.id", "1");
  category.AddItem("type", "polymer");
  category.AddRow(Strings{"2", "water"});
  return category;
}

TEST(CIFCategoryTest, FormatValue) {
  struct Case {
    std::string in;
    std::string out;
    const char* why;
  };
  const std::string word100(100, 'x');
  const std::string word160(160, 'y');
  // Words over the width are folded every 80 characters: 100 letters give lines of 80 and 20, and
  // 160 give two full lines with no empty third. The quoted token of 92 characters also becomes a
  // text field, but keeps its quotes and stays on one line.
  const Case cases[] = {
      {"", "?", "nothing"},
      {" ", "?", "one blank"},
      {"abc", "abc", "plain word"},
      {"a b", "'a b'", "blank quoted"},
      {"it's here", "\"it's here\"", "single quote inside: double quotes"},
      {"_x", "'_x'", "leading underscore"},
      {"  ", ".", "two blanks"},
      {"   ", ".", "three blanks"},
      {"'a b'", "'a b'", "already a quoted token"},
      {"two\nlines", ";two\nlines\n;", "line feed: text field"},
      {"\nlead", "lead", "leading line feed stripped"},
      {";field\n;", ";field\n;", "already a text field"},
      {word100, ";" + word100.substr(0, 80) + "\n" + word100.substr(80) + "\n;", "long word"},
      {word160, ";" + word160.substr(0, 80) + "\n" + word160.substr(80) + "\n;",
       "exact multiple of the width"},
      {"a\tb", "'a\tb'", "a tab separates as a blank does"},
      {"#note", ";#note\n;", "would start a comment: text field"},
      {"$x", ";$x\n;", "would be a frame reference"},
      {"loop_", ";loop_\n;", "reserved word"},
      {"a' b", "\"a' b\"", "single quote inside, double quotes hold it"},
      {"a\" b's", ";a\" b's\n;", "both quotes end a quoting: text field"},
      {"'" + std::string(90, 'q') + "'", ";'" + std::string(90, 'q') + "'\n;",
       "long quoted token"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::string value = c.in;
    QvChem::QvFormatCIFValue(value);
    EXPECT_EQ(value, c.out);
  }
}

TEST(CIFCategoryTest, PlainValues) {
  // The null marks and a lone semicolon become empty. A text field loses its semicolons and its
  // line feeds, with nothing put in their place, so its lines run together. A closing quote goes
  // even when it differs from the opening one.
  Strings values = {"?", ".", ";", "'a b'", ";line one\nline two\n;", "'", "\"x'", "  pad  "};
  QvChem::QvPlainCIFValues(values);
  EXPECT_EQ(values, (Strings{"", "", "", "a b", "line oneline two", "", "x", "pad"}));
}

TEST(CIFCategoryTest, TagsAndNames) {
  // The preset words show that a tag without a period leaves both outputs untouched.
  std::string category = "keep", attribute = "keep";
  EXPECT_TRUE(Contains(Messages([&] { QvChem::QvSplitCIFTag("noperiod", category, attribute); },
                                QvSystem::QvErrorLevel::Debug),
                       "Data item is in incorrect format: noperiod. Category name may be missing."));
  EXPECT_EQ(category, "keep");
  // The category keeps its closing period, and what follows a second period is dropped.
  QvChem::QvSplitCIFTag("_entity_poly.pdbx_seq.extra", category, attribute);
  EXPECT_EQ(category, "_entity_poly.");
  EXPECT_EQ(attribute, "pdbx_seq");
  QvChem::QvSplitCIFTag("entity.id", category, attribute);
  EXPECT_EQ(category, "") << "a category must start with an underscore";
  EXPECT_TRUE(QvChem::QvIsCIFAttributeName("id"));
  EXPECT_TRUE(QvChem::QvIsCIFAttributeName(""));
  EXPECT_FALSE(QvChem::QvIsCIFAttributeName("a.b"));
  EXPECT_TRUE(Contains(Messages([] { QvChem::QvIsCIFCategoryName("_entry"); },
                                QvSystem::QvErrorLevel::Debug),
                       "Must start with underscore and end with a peroid."));
}

TEST(CIFCategoryTest, RowsColumnsAndConsistency) {
  QvCIFCategory category = EntityLoop();
  EXPECT_EQ(category.NumRows(), 2u);
  EXPECT_TRUE(category.IsLoop());
  // Three values for two rows are accepted and the surplus c is dropped, whereas the single value
  // given for the column "other" below is refused.
  EXPECT_TRUE(category.AddColumn("details", {"a", "b", "c"}));
  EXPECT_EQ(category.GetColumn("details"), (Strings{"a", "b"}));
  EXPECT_EQ(category.GetValues(), (Strings{"1", "polymer", "a", "2", "water", "b"}));
  std::string text;
  EXPECT_TRUE(Contains(text = Messages([&] { EXPECT_FALSE(category.AddColumn("other", {"x"})); }),
                       "When adding data item other, number of input values does not match the "
                       "size of the existing data."));
  EXPECT_TRUE(Contains(Messages([&] { EXPECT_FALSE(category.AddRow(Strings{"3"})); }),
                       "Number of row values do not match number of attributes (3)."));
  // On a loop, AddItem repeats its one value in each row.
  EXPECT_TRUE(category.AddItem("src", "man"));
  EXPECT_EQ(category.GetColumn("src"), (Strings{"man", "man"}));
  EXPECT_TRUE(category.RemoveAttribute("type"));
  EXPECT_EQ(category.GetTags(), (Strings{"_entity.id", "_entity.details", "_entity.src"}));
  EXPECT_FALSE(category.RemoveAttribute("type"));

  QvCIFCategory empty;
  EXPECT_FALSE(empty.AddColumn("id", {"1"})) << "no attributes";
  QvCIFCategory single("_entry.", "_entry.id", "X");
  // Removing the last attribute takes the rows with it, so the category stays consistent with zero
  // rows.
  EXPECT_TRUE(single.RemoveAttribute("id"));
  EXPECT_TRUE(single.IsConsistent());
  EXPECT_EQ(single.NumRows(), 0u);
}

TEST(CIFCategoryTest, PairEditsAndLoopCells) {
  QvCIFCategory entry("_entry.", "_entry.id", "X");
  EXPECT_TRUE(entry.HasAttribute("id")) << "full tag stripped";
  EXPECT_FALSE(entry.AddItem("_entry.id", "Y")) << "already present";
  // SetItem overwrites an attribute that is present and adds one that is not; AddItem only adds.
  EXPECT_TRUE(entry.SetItem("id", "Y"));
  EXPECT_EQ(entry.GetColumn("id"), (Strings{"Y"}));
  EXPECT_TRUE(entry.SetItem("details", "new one"));
  EXPECT_EQ(entry.GetColumn("details", true), (Strings{"'new one'"}));

  QvCIFCategory loop = EntityLoop();
  loop = QvCIFCategory::FromColumns("_entry.", {"id", "type"}, {"1", "a", "2", "b"});
  // With two rows a plain SetItem cannot tell which cell is meant, so it refuses and both ids
  // stay.
  EXPECT_TRUE(Contains(Messages([&] { EXPECT_FALSE(loop.SetItem("id", "Z")); }),
                       "Edit to Loop data for _entry.id without row value."));
  EXPECT_EQ(loop.GetColumn("id"), (Strings{"1", "2"}));

  QvCIFCategory cells = EntityLoop();
  // Row index 4 in a two-row loop makes the table grow to five rows. The new column holds ? above
  // the cell that was set, and the older columns get ? in the three added rows.
  EXPECT_TRUE(cells.SetLoopCell("entry_id", 4, "E", "?"));
  EXPECT_EQ(cells.NumRows(), 5u);
  EXPECT_EQ(cells.GetColumn("entry_id", true), (Strings{"?", "?", "?", "?", "E"}));
  EXPECT_EQ(cells.GetColumn("type", true), (Strings{"polymer", "water", "?", "?", "?"}));
  // Unlike SetLoopCell, SetCell does not grow the table: a row past the end or an unknown
  // attribute changes nothing.
  cells.SetCell("type", 9, "ignored");
  cells.SetCell("absent", 0, "ignored");
  EXPECT_EQ(cells.GetColumn("type", true).size(), 5u);
  EXPECT_TRUE(Contains(Messages([&] { EXPECT_TRUE(cells.GetColumn("a.b").empty()); },
                                QvSystem::QvErrorLevel::Debug),
                       "Attribute a.b formatted incorrectly or does not exist."));

  EXPECT_TRUE(Contains(Messages([] { QvCIFCategory bad("_entry.", "_entry.a.b", "1"); }),
                       "Invalid content for CIF metadata for _entry., skipping"));
  // After the refusal the object still exists, but with an empty name and no attributes.
  Messages([] {
    QvCIFCategory bad("_entry.", "a.b", "1");
    EXPECT_EQ(bad.GetName(), "");
    EXPECT_TRUE(bad.GetAttributes().empty());
  });
}

TEST(CIFCategoryTest, SortRowsByNumber) {
  QvCIFCategory sorted =
      QvCIFCategory::FromColumns("_entity.", {"id", "type"}, {"3", "c", "1", "a", "2", "'b b'"});
  // Whole rows move with their key, and the quotes around 'b b' survive.
  sorted.SortRowsByNumber("id");
  EXPECT_EQ(sorted.GetValues(), (Strings{"1", "a", "2", "'b b'", "3", "c"}));

  // X has no number: it takes key rows + 1 = 4 and sorts after 2.
  QvCIFCategory mixed = QvCIFCategory::FromColumns("_entity.", {"id"}, {"2", "X", "1"});
  mixed.SortRowsByNumber("id");
  EXPECT_EQ(mixed.GetValues(), (Strings{"1", "2", "X"}));

  QvCIFCategory words = QvCIFCategory::FromColumns("_entity.", {"id"}, {"b", ".", "a"});
  // With no number in the column nothing is rewritten, so the stored period stays a period.
  words.SortRowsByNumber("id");
  EXPECT_EQ(words.GetValues(), (Strings{"b", ".", "a"})) << "no number: unchanged";

  QvCIFCategory nulls = QvCIFCategory::FromColumns("_entity.", {"id", "x"}, {"2", ".", "1", "y"});
  // Here the rows do move: the period is cleaned to empty text, and empty text is formatted as a
  // question mark.
  nulls.SortRowsByNumber("id");
  EXPECT_EQ(nulls.GetValues(), (Strings{"1", "y", "2", "?"})) << "cells rewritten from clean text";
}

}  // namespace

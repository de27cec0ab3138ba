// SD data items and record ends: values over several lines, the molfile and SD rules for
// blank lines, items lost at the end of the input, headers without a tag, resuming after a
// failed table, and the "$" lines of RD files.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "chem/formats/mol_reader.h"
#include "chem/formats/sd_data.h"
#include "chem/model/graph_molecule.h"
#include "chem/model/tag_data.h"
#include "format_test_util.h"
#include "molfile_builder.h"

namespace {

using namespace QvChem;
using QvFormatTest::Contains;
using QvFormatTest::Warnings;

// Pairs are kept in list order with repeated tags included, which a map would lose. The iterator
// pointer is tested first, so a null list gives an empty result.
std::vector<std::pair<std::string, std::string>> Items(const QvMolBase& mol) {
  std::vector<std::pair<std::string, std::string>> items;
  std::unique_ptr<QvSystem::QvIterBase<QvSDDataPair>> it(QvGetSDDataPairList(mol));
  for (; it && it->IsValid(); it->Next()) items.emplace_back(it->Target()->tag, it->Target()->value);
  return items;
}

const std::string kMethane = QvFormatTest::Molfile("methane", {{0, 0, 0, "C"}}, {});

TEST(SdDataTest, ItemsAfterTheTable) {
  struct Case {
    const char* why;
    unsigned format;
    std::string tail;  // what follows "M  END"
    std::vector<std::pair<std::string, std::string>> items;
    // True where the $$$$ line was reached. The molfile case and the item cut by the end of the
    // input give false.
    bool recordEnd;
    // Null means that the read must give no warning at all, not merely that the text is unchecked.
    const char* message;
  };
  // Under the SD rules a blank line does not end a value: a, blank, b is joined to "a\nb" with the
  // blank dropped, until a header or $$$$ follows. Under the molfile rules the blank ends the item
  // and b is lost. Only four dollar signs terminate, so the lines $12 and $$$ stay in the value.
  const Case cases[] = {
      {"one item", QvFormat::SDF, "> <MW>\n16.04\n\n$$$$\n", {{"MW", "16.04"}}, true, nullptr},
      {"two value lines", QvFormat::SDF, "> 1 <name> (x)\nmeth\nane\n\n$$$$\n",
       {{"name", "meth\nane"}}, true, nullptr},
      {"a blank line inside an SD value", QvFormat::SDF, "> <note>\na\n\nb\n\n> <n>\n1\n\n$$$$\n",
       {{"note", "a\nb"}, {"n", "1"}}, true, nullptr},
      {"a molfile item ends at a blank line", QvFormat::MDL, "> <note>\na\n\nb\n",
       {{"note", "a"}}, false, nullptr},
      {"an item cut by the end of the input", QvFormat::SDF, "> <MW>\n16.04", {}, false,
       "ended with the input and was dropped"},
      {"a header without a tag", QvFormat::SDF, "> MW\n16\n\n> <ok>\n1\n\n$$$$\n", {{"ok", "1"}},
       true, "SD data header without a <tag> ignored"},
      {"repeated tags are all kept", QvFormat::SDF, "> <a>\n1\n\n> <a>\n2\n\n$$$$\n",
       {{"a", "1"}, {"a", "2"}}, true, nullptr},
      {"a value run straight into the terminator", QvFormat::SDF, "> <MW>\n16.04\n$$$$\nnext\n",
       {{"MW", "16.04"}}, true, nullptr},
      {"a header run straight into the terminator", QvFormat::SDF, "> <MW>\n$$$$\nnext\n",
       {{"MW", ""}}, true, nullptr},
      {"a terminator with no line end after it", QvFormat::SDF, "> <MW>\n16\n17\n$$$$",
       {{"MW", "16\n17"}}, true, nullptr},
      {"a value line beginning with another \"$\"", QvFormat::SDF,
       "> <price>\n$12\n$$$\n\n$$$$\n", {{"price", "$12\n$$$"}}, true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    qvmolistream in;
    in.SetFormat(c.format);
    const std::string text = kMethane + c.tail;
    // "M  END" is six characters and its line end the seventh, so the stream starts at the first
    // line after the table, where the record-end reader takes over.
    ASSERT_TRUE(in.openstring(text.substr(text.find("M  END") + 7)));
    QvGraphMolecule mol;
    bool ended = false;
    const std::string message =
        Warnings([&] { ended = QvReadMDLRecordEnd(in, mol, c.format == QvFormat::SDF); });
    EXPECT_EQ(ended, c.recordEnd);
    EXPECT_EQ(Items(mol), c.items);
    if (c.message) {
      EXPECT_TRUE(Contains(message, c.message)) << message;
    } else {
      EXPECT_EQ(message, "");
    }
  }
}

TEST(SdDataTest, ReadingResumesAfterAFailedRecordAndEndsWithTheInput) {
  // The counts line promises two atoms and one bond, but the bond line names atom 5, so the table
  // fails while the record still has its $$$$ line to resume from.
  const std::string bad = "bad\n  QvTest\n\n  2  1  0  0  0  0  0  0  0  0999 V2000\n"
                          "    0.0000    0.0000    0.0000 C   0  0\n"
                          "    1.0000    0.0000    0.0000 O   0  0\n  1  5  1  0\nM  END\n$$$$\n";
  qvmolistream in;
  in.SetFormat(QvFormat::SDF);
  // Three records follow one another: the failing one, a complete methane, and a methane whose
  // data item and record both lack an ending.
  ASSERT_TRUE(in.openstring(bad + kMethane + "$$$$\n" + kMethane + "> <MW>\n16\n"));
  QvGraphMolecule mol;
  bool ok = false;
  std::string message = Warnings([&] { ok = QvReadMolecule(in, mol); });
  // One call passes over the failed record and returns the next good one. The failure shows only
  // in the warning and in the error count.
  EXPECT_TRUE(ok);
  EXPECT_STREQ(mol.GetTitle(), "methane");
  EXPECT_TRUE(Contains(message, "Illegal bond specification for \"bad\": \"  1  5  1  0\""));
  EXPECT_EQ(in.GetErrorCount(), 1u);
  // The last record lost its unterminated item but is still read.
  message = Warnings([&] { ok = QvReadMolecule(in, mol); });
  EXPECT_TRUE(ok);
  EXPECT_TRUE(Items(mol).empty());
  EXPECT_FALSE(QvReadMolecule(in, mol));
}

// A value written against the "$$$$" line, with no blank line between, must not take the
// next record into it: every record comes out of the stream's default read.
TEST(SdDataTest, AValueAgainstTheTerminatorKeepsTheNextRecord) {
  // Ethane differs from its neighbours in title and atom count, so a record swallowed by the value
  // before it would be noticed.
  const std::string ethane = QvFormatTest::Molfile(
      "ethane", {{0, 0, 0, "C"}, {1.5, 0, 0, "C"}}, {{1, 2, 1}});
  const std::string text = kMethane + "> <MW>\n16.04\n$$$$\n" + ethane + "> <MW>\n30.07\n$$$$\n" +
                           kMethane + "$$$$\n";
  const QvFormatTest::ReadAll read =
      QvFormatTest::ReadEveryRecord<qvmolistream, QvGraphMolecule>(text, QvFormat::SDF);
  EXPECT_EQ(read.titles, (std::vector<std::string>{"methane", "ethane", "methane"}));
  EXPECT_EQ(read.failures, 0u);
  EXPECT_EQ(read.warnings, "");

  qvmolistream in;
  in.SetFormat(QvFormat::SDF);
  ASSERT_TRUE(in.openstring(text));
  QvGraphMolecule mol;
  ASSERT_TRUE(QvReadMolecule(in, mol));
  EXPECT_EQ(Items(mol), (std::vector<std::pair<std::string, std::string>>{{"MW", "16.04"}}));
  // The molecule is used again without being cleared. Finding the single item 30.07 shows that the
  // read replaces the earlier 16.04 instead of adding to it.
  ASSERT_TRUE(QvReadMolecule(in, mol));
  EXPECT_EQ(mol.NumAtoms(), 2u);
  EXPECT_EQ(Items(mol), (std::vector<std::pair<std::string, std::string>>{{"MW", "30.07"}}));
}

TEST(SdDataTest, DollarLinesOfRdFiles) {
  qvmolistream in;
  ASSERT_TRUE(in.openstring("$DATM 2024\n$RGP\n  1\n$END RGP\n$MFMT\ntitle\n"));
  // Skipping succeeds once the $MFMT line is consumed. The group definition from $RGP to $END RGP
  // is passed over with a warning, and the next line read is the molecule's title.
  std::string message = Warnings([&] { EXPECT_TRUE(QvSkipMDLDollarLines(in.GetStream())); });
  EXPECT_TRUE(Contains(message, "Unsupported Rgroup definitions ignored"));
  std::string line;
  in.GetStream().getline(line);
  EXPECT_EQ(line, "title");

  // Records of an RD file with data lines between them.
  const std::string rd = "$RDFILE 1\n$DATM 2024\n$MFMT\n" + kMethane +
                         "$DTYPE MW\n$DATUM 16\n$MFMT\n" + kMethane;
  qvmolistream file;
  file.SetFormat(QvFormat::RDF);
  ASSERT_TRUE(file.openstring(rd));
  QvGraphMolecule mol;
  int count = 0;
  message = Warnings([&] {
    while (QvReadMolecule(file, mol)) {
      ++count;
      EXPECT_STREQ(mol.GetTitle(), "methane");
    }
  });
  EXPECT_EQ(count, 2);
  EXPECT_EQ(file.GetErrorCount(), 0u) << message;
}

}  // namespace

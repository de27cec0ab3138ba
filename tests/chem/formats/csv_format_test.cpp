// CSV molecule files: title lines and made-up titles, SMILES fields with titles, quoted and
// multi-line values, the writer's title line, columns from SD data, and a round trip of the
// NCI sample with its data items, checked against Python's csv module.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "chem/formats/csv_format.h"
#include "chem/formats/mol_reader.h"
#include "chem/formats/mol_writer.h"
#include "chem/model/graph_molecule.h"
#include "chem/model/tag_data.h"
#include "chem/smiles/smiles_to_mol.h"
#include "chem/smiles/smiles_writer.h"
#include "format_test_util.h"
#include "tests/support/temp_paths.h"

namespace {

namespace fs = std::filesystem;
using namespace QvChem;
using QvFormatTest::Contains;
using QvFormatTest::Warnings;

using Items = std::vector<std::pair<std::string, std::string>>;

// Repeated tags stay as separate entries in iterator order, so comparing two Items checks order
// and duplicates as well as values. The unique_ptr owns the iterator, and a null one gives an
// empty list.
Items ItemsOf(const QvMolBase& mol) {
  Items items;
  std::unique_ptr<QvSystem::QvIterBase<QvSDDataPair>> it(QvGetSDDataPairList(mol));
  for (; it && it->IsValid(); it->Next()) items.push_back({it->Target()->tag, it->Target()->value});
  return items;
}

// One molecule as read back. The smiles member is generated from the molecule, not copied from the
// field, so expected values must be in the form the SMILES writer produces.
struct Record {
  std::string smiles, title;
  Items items;
};

// Every record of the text, with the stream's titles after the first read; errors counted.
std::vector<Record> ReadCsv(const std::string& text, unsigned flavour, std::vector<std::string>* titles,
                            unsigned* errors = nullptr, std::string* messages = nullptr) {
  qvmolistream in;
  in.SetFormat(QvFormat::CSV);
  in.SetFlavor(QvFormat::CSV, flavour);
  std::vector<Record> records;
  // A failed open returns before titles, errors or messages are set, so the caller's variables
  // keep their earlier contents.
  if (!in.openstring(text)) return records;
  const std::string printed = Warnings([&] {
    QvGraphMolecule mol;
    while (QvReadMolecule(in, mol)) {
      records.push_back({QvCreateSmiles(mol), mol.GetTitle(), ItemsOf(mol)});
      // The titles are copied only once a record has been read. If none reads, a vector reused
      // between calls still holds the titles of the previous text.
      if (titles && records.size() == 1) *titles = in.GetCSVHeader();
    }
  });
  // Taken after the loop has ended, so failures behind the last good record are counted too.
  if (errors) *errors = in.GetErrorCount();
  if (messages) *messages = printed;
  return records;
}

TEST(CsvFormatTest, TitleLinesAndMadeUpTitles) {
  std::vector<std::string> titles;
  // The flavour has the title-line bit set, yet the first line is a readable molecule and so
  // counts as data. Its four fields give SMILES, TITLE and two made-up names, numbered from 1 at
  // the third field.
  std::vector<Record> records = ReadCsv("CCO,ethanol,1,2\nCCN,ethylamine,3\n", 0x4001, &titles);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(titles, (std::vector<std::string>{"SMILES", "TITLE", "QV_CSV_COLUMN_1", "QV_CSV_COLUMN_2"}));
  EXPECT_EQ(records[0].title, "ethanol");
  EXPECT_EQ(records[0].items, (Items{{"QV_CSV_COLUMN_1", "1"}, {"QV_CSV_COLUMN_2", "2"}}));
  // The second line has three fields, so it gets one item. A column missing from the end of a line
  // gives no item, unlike a field that is present but empty.
  EXPECT_EQ(records[1].items, (Items{{"QV_CSV_COLUMN_1", "3"}}));

  records = ReadCsv("smiles,name,weight\nCCO,ethanol,46\nC,methane,16\n", 0x4001, &titles);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(titles, (std::vector<std::string>{"smiles", "name", "weight"}));
  EXPECT_EQ(records[1].items, (Items{{"weight", "16"}}));
  // Without the title-line bit the first line is data, whatever it holds.
  unsigned errors = 0;
  // With 0x4000 the word "smiles" is tried as a molecule and fails: one error, then ethanol as the
  // only record.
  records = ReadCsv("smiles,name\nCCO,ethanol\n", 0x4000, &titles, &errors);
  EXPECT_EQ(records.size(), 1u);
  EXPECT_EQ(errors, 1u);

  // A data line that does not parse is a failed record, not a second title line.
  records = ReadCsv("smiles,name\nnot a smiles,x\nCCO,ethanol\n", 0x4001, &titles, &errors);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].title, "ethanol");
  EXPECT_EQ(errors, 1u);

  // A line with only a SMILES: no title, no items.
  records = ReadCsv("CCO\n", 0x4001, &titles);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].title, "");
  EXPECT_TRUE(records[0].items.empty());
}

TEST(CsvFormatTest, SmilesFieldWithATitle) {
  // The reader is called directly here, with the flavour as an argument, because the point is its
  // return value: it reports false although the molecule is filled.
  qvmolistream in;
  in.SetFormat(QvFormat::CSV);
  ASSERT_TRUE(in.openstring(std::string("CCO ethanol,name\n")));
  QvGraphMolecule mol;
  // Starts as true so that the false checked below can only come from the call.
  bool ok = true;
  const std::string messages = Warnings([&] { ok = QvReadCSVFile(in, mol, 0x4001); });
  EXPECT_FALSE(ok);
  EXPECT_TRUE(Contains(messages, "SMILES field in CSV file format contains a title that will be lost:"));
  EXPECT_TRUE(Contains(messages, "'CCO ethanol'"));
  EXPECT_EQ(mol.NumAtoms(), 3u);
  // The title comes from the second field; "ethanol" inside the SMILES field is dropped, which is
  // what the warning announces.
  EXPECT_STREQ(mol.GetTitle(), "name");
}

TEST(CsvFormatTest, FieldsSplitAndQuotesComeOff) {
  struct Case {
    const char* line;
    std::vector<std::string> fields;
  };
  // An unquoted bar becomes a newline, a bar inside apostrophes stays, and doubled quotes shrink
  // to one. In the block case even the later field x|y keeps its bar, while two|lines in the first
  // case is split. "C,," shows that a trailing empty field still counts, giving three fields.
  const Case cases[] = {
      {"C,two|lines", {"C", "two\nlines"}},
      {"C,'one|line'", {"C", "one|line"}},
      {"C,'word'", {"C", "word"}},
      {"C,\"a, b\"", {"C", "a, b"}},
      {"C,\"say \"\"hi\"\"\"", {"C", "say \"hi\""}},
      {"C,|$a| b,x|y", {"C", "|$a| b", "x|y"}},  // a CXSMILES-style block: nothing converted
      {"C,,", {"C", "", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::vector<std::string> fields;
    ASSERT_TRUE(QvSplitCSVLine(c.line, fields, true));
    EXPECT_EQ(fields, c.fields);
  }
  // An empty line is refused rather than split into one empty field.
  std::vector<std::string> none;
  EXPECT_FALSE(QvSplitCSVLine("", none, true));
}

// All molecules go through one stream, because the columns are settled by the first one written.
// EXPECT is used since a fatal assertion cannot stand in a function that returns a value.
std::string WriteCsv(const std::vector<QvGraphMolecule>& mols, unsigned flavour = 0x4001) {
  qvmolostream out;
  out.SetFormat(QvFormat::CSV);
  out.SetFlavor(QvFormat::CSV, flavour);
  out.openstring();
  for (const QvGraphMolecule& mol : mols) EXPECT_EQ(QvWriteConstMolecule(out, mol), 0u);
  return out.GetString();
}

TEST(CsvFormatTest, ValuesAndTitlesReadBackAsWritten) {
  std::vector<QvGraphMolecule> mols(2);
  ASSERT_TRUE(QvSmilesToMol(mols[0], "CCO"));
  ASSERT_TRUE(QvSmilesToMol(mols[1], "c1ccccc1"));
  mols[0].SetTitle("ethanol, absolute");
  mols[1].SetTitle("'benzene'");
  // One row is one tag with its value for each of the two molecules; the order of the rows becomes
  // the order of the columns.
  struct Item {
    const char* tag;
    const char* first;
    const char* second;
  };
  const Item items[] = {
      {"lines", "two\nlines", "a\n\nb"},  // empty lines inside a value are lost
      {"bar", "x|y", "'quoted'"},         // a bar or a leading apostrophe is quoted
      {"quote", "\"q\" at start", "inner \"q\""},
      {"lines", "second column", ""},     // a repeated tag is a second column
  };
  for (const Item& item : items) {
    QvAddSDData(mols[0], item.tag, item.first);
    QvAddSDData(mols[1], item.tag, item.second);
  }
  QvAddSDData(mols[1], "later", "not written");  // only the first molecule's tags are columns
  const std::string text = WriteCsv(mols);
  EXPECT_TRUE(Contains(text, "SMILES,TITLE,lines,bar,quote,lines\n")) << text;
  // Each value needs its own treatment: the comma forces double quotes, the newline turns into a
  // bar, a real bar is wrapped in apostrophes, and inner double quotes are doubled.
  EXPECT_TRUE(Contains(text, ",\"ethanol, absolute\",two|lines,'x|y',\"\"\"q\"\" at start\",second column\n"))
      << text;
  std::vector<std::string> titles;
  const std::vector<Record> records = ReadCsv(text, 0x4001, &titles);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(titles, (std::vector<std::string>{"SMILES", "TITLE", "lines", "bar", "quote", "lines"}));
  EXPECT_EQ(records[0].title, "ethanol, absolute");
  // These apostrophes belong to the title and must survive, although the reader strips apostrophes
  // that wrap a field.
  EXPECT_EQ(records[1].title, "'benzene'");
  EXPECT_EQ(records[0].items, (Items{{"lines", "two\nlines"}, {"bar", "x|y"}, {"quote", "\"q\" at start"},
                                     {"lines", "second column"}}));
  // "a\n\nb" returns as "a\nb", and the empty value in the repeated column still yields an item.
  EXPECT_EQ(records[1].items, (Items{{"lines", "a\nb"}, {"bar", "'quoted'"}, {"quote", "inner \"q\""},
                                     {"lines", ""}}));
  EXPECT_EQ(records[0].smiles, "CCO");
  EXPECT_EQ(records[1].smiles, "c1ccccc1");
}

TEST(CsvFormatTest, NciSampleRoundTripsAndPythonReadsIt) {
  const char kSdf[] = "/usr/share/RDKit/Data/NCI/first_200.props.sdf";
  if (!fs::exists(kSdf)) GTEST_SKIP() << kSdf << " is absent (package rdkit-data)";
  QvSystem::QvErrorHandler::SetErrorsFatal(false);
  QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Silent);
  std::vector<QvGraphMolecule> mols;
  {
    qvmolistream in(kSdf);
    QvGraphMolecule mol;
    while (QvReadMolecule(in, mol)) mols.emplace_back(mol);
  }
  ASSERT_EQ(mols.size(), 200u);
  const std::string text = WriteCsv(mols);
  std::vector<std::string> titles;
  const std::vector<Record> records = ReadCsv(text, 0x4001, &titles);
  // Records are matched to molecules by index below, so one lost record would shift all later
  // comparisons; hence the fatal check.
  ASSERT_EQ(records.size(), mols.size());
  for (size_t i = 0; i < mols.size(); ++i) {
    SCOPED_TRACE(i + 1);
    QvGraphMolecule fromSd;
    // The CSV holds the SMILES of the molecule read from the SD record.
    ASSERT_TRUE(QvSmilesToMol(fromSd, QvCreateSmiles(mols[i])));
    EXPECT_EQ(records[i].smiles, QvCreateSmiles(fromSd));
    EXPECT_EQ(records[i].title, mols[i].GetTitle());
    // The first record's tags are the columns; a record without one of them reads back an
    // empty value under it, the format having no way to say "absent".
    Items expected;
    // Columns 0 and 1 are the SMILES and the title, so data starts at 2. The inner loop does not
    // stop at a match, so the last value of a repeated tag would win.
    for (size_t column = 2; column < titles.size(); ++column) {
      std::string value;
      for (const auto& [tag, v] : ItemsOf(mols[i]))
        if (tag == titles[column]) value = v;
      expected.push_back({titles[column], value});
    }
    EXPECT_EQ(records[i].items, expected);
  }

  // Python's csv module sees the same fields; "|" joins and apostrophes decoded by hand.
  const std::string probe = "/usr/bin/python3 -c 'import csv' >/dev/null 2>&1";
  // Without Python the test ends here and passes on the round trip already checked.
  if (std::system(probe.c_str()) != 0) return;
  const QvTest::TempFolder scratch("csv");
  const fs::path csvPath = scratch.Path() / "nci.csv";
  const fs::path tsvPath = csvPath.string() + ".tsv";
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before Python opens it.
  std::ofstream(csvPath) << text;
  // The script drops the title line and the SMILES field, then writes one tab-separated line per
  // record. dec splits at bars outside apostrophes and joins the pieces with a backslash and an n,
  // two characters, so a multi-line value stays on one output line.
  const std::string script =
      "import csv,sys\n"
      "def dec(f):\n"
      "  if '|' not in f and not f.startswith(\"'\"): return f\n"
      "  return '\\\\n'.join(r for r in next(csv.reader([f], delimiter='|', quotechar=\"'\")))\n"
      "rows=list(csv.reader(open(sys.argv[1], newline='')))\n"
      "with open(sys.argv[2],'w') as out:\n"
      "  for r in rows[1:]: out.write('\\t'.join(dec(f) for f in r[1:]) + '\\n')\n";
  const fs::path scriptPath = csvPath.string() + ".py";
  std::ofstream(scriptPath) << script;
  ASSERT_EQ(std::system(("/usr/bin/python3 '" + scriptPath.string() + "' '" + csvPath.string() +
                         "' '" + tsvPath.string() + "'").c_str()),
            0);
  std::ifstream in(tsvPath);
  std::string line;
  size_t row = 0;
  while (std::getline(in, line)) {
    // Checked before mols is indexed, in case the output has more lines than there are molecules.
    ASSERT_LT(row, mols.size());
    std::string expected = mols[row].GetTitle();
    for (size_t column = 2; column < titles.size(); ++column) {
      std::string value;
      for (const auto& [tag, v] : ItemsOf(mols[row]))
        if (tag == titles[column]) value = v;
      std::string escaped = value;
      // Gives newlines the same two-character form as the script. The search resumes at + 2, just
      // past the replacement: in "a\nb" the newline at 1 is replaced and the search goes on at 3.
      for (size_t at = escaped.find('\n'); at != std::string::npos; at = escaped.find('\n', at + 2))
        escaped.replace(at, 1, "\\n");
      expected += "\t" + escaped;
    }
    EXPECT_EQ(line, expected) << "row " << row + 1;
    ++row;
  }
  // The loop alone would accept output that stops early; the count catches missing rows.
  EXPECT_EQ(row, mols.size());
}

}  // namespace

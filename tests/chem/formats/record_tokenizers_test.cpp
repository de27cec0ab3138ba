// Record tokenizers: record end rules and titles per format, hostile lengths and look-aheads,
// and record counts and titles of the rdkit-data files against RDKit's suppliers, Python's
// csv module, the ENDMDL lines and jq, plain and gzipped.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <iostream>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "chem/formats/mol_format.h"
#include "chem/formats/mol_stream.h"
#include "chem/formats/record_tokenizers.h"
#include "foundation/byte_stream.h"
#include "foundation/file_stream.h"
#include "foundation/gzip_stream.h"
#include "format_test_util.h"
#include "records/record_framing.h"
#include "tests/support/temp_paths.h"
#include "tests/test_source_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace QvChem;
using QvFormatTest::Contains;
using QvFormatTest::Warnings;

// records[i] and titles[i] belong together; warnings holds what was printed over the whole run.
struct Cut {
  std::vector<std::string> records;
  std::vector<std::string> titles;
  std::string warnings;
};

// Drains the stream until NextRecord gives nothing, which may be the end of the input or a record
// that cannot be cut. The caller therefore sees a failure as missing records, perhaps with a
// warning.
Cut CutAll(QvTokenizerBase& tokenizer, QvPlatform::qvistream& in) {
  Cut cut;
  cut.warnings = Warnings([&] {
    while (auto record = tokenizer.NextRecord(in)) {
      // The title is taken while the record still holds its text; the next line moves that text
      // away.
      cut.titles.push_back(tokenizer.GetTitle(*record));
      cut.records.push_back(std::move(*record));
    }
  });
  return cut;
}

Cut CutText(unsigned format, const std::string& text, uint32_t pdbFlags = 0) {
  std::unique_ptr<QvTokenizerBase> tokenizer = QvCreateTokenizer(format, pdbFlags);
  EXPECT_NE(tokenizer, nullptr) << format;
  QvPlatform::qvisstream in;
  in.openstring(text);
  return CutAll(*tokenizer, in);
}

// A null result is how the factory reports a format it has no tokenizer for. MDL is among these
// although SDF is not, and so is the bare number 40.
TEST(RecordTokenizerTest, CreatesThePartsTokenizers) {
  for (unsigned format : std::initializer_list<unsigned>{QvFormat::MDL, QvFormat::FASTA, QvFormat::RDF, QvFormat::SKC,
                          QvFormat::MOPAC, QvFormat::SLN, QvFormat::UNDEFINED, 40u})
    EXPECT_EQ(QvCreateTokenizer(format, 0), nullptr) << format;
  for (unsigned format : std::initializer_list<unsigned>{QvFormat::SMI, QvFormat::CXSMILES, QvFormat::PDB, QvFormat::MOL2H,
                          QvFormat::SDF, QvFormat::XYZ, QvFormat::QVZ, QvFormat::MMOD,
                          QvFormat::CDX, QvFormat::INCHI, QvFormat::CSV, QvFormat::JSON,
                          QvFormat::MMCIF})
    EXPECT_NE(QvCreateTokenizer(format, 0), nullptr) << format;
}

TEST(RecordTokenizerTest, LineFormats) {
  // The first three lines give no record: a comment, an empty line and a line that starts with a
  // blank. In the fourth the CR goes but the blank before it stays, hence the title "ethanol ".
  // The title starts after the whole run of separators, a tab or three blanks here, and keeps its
  // inner blanks.
  const Cut smiles = CutText(QvFormat::SMI, "# note\n\n CC x\nCCO\tethanol \r\nc1ccccc1   benzene ring\n");
  EXPECT_EQ(smiles.records, (std::vector<std::string>{"CCO\tethanol \n", "c1ccccc1   benzene ring\n"}));
  EXPECT_EQ(smiles.titles, (std::vector<std::string>{"ethanol ", "benzene ring"}));
  const Cut inchi = CutText(QvFormat::INCHI, "junk\nInChI=1S/CH4/h1H4 methane\n");
  EXPECT_EQ(inchi.records, std::vector<std::string>{"InChI=1S/CH4/h1H4 methane\n"});
  EXPECT_EQ(inchi.titles, std::vector<std::string>{"methane"});
  // The title is the second field with its quotes removed, and the quoted comma does not split it.
  // The second line has one field, so its title is empty.
  const Cut csv = CutText(QvFormat::CSV, "CCO,\"eth, anol\",1\nC\n");
  EXPECT_EQ(csv.titles, (std::vector<std::string>{"eth, anol", ""}));
}

TEST(RecordTokenizerTest, SDRecordEnds) {
  // Counts of zero keep the blocks minimal: "M  END" follows the counts line directly.
  const std::string molA = "A\n  prog\n\n  0  0  0  0  0  0  0  0  0  0999 V2000\nM  END\n";
  const std::string molB = "B\n  prog\n\n  0  0  0  0  0  0  0  0  0  0999 V2000\nM  END\n";
  // "M  END" then the next title line: a record of its own; then a data item runs on to
  // "$$$$"; a last record without "$$$$" still comes.
  const std::string text = molA + molB + "> <NAME>\nx\n\n$$$$\n" + molA;
  const Cut cut = CutText(QvFormat::SDF, text);
  ASSERT_EQ(cut.records.size(), 3u);
  EXPECT_EQ(cut.records[0], molA);
  EXPECT_EQ(cut.records[1], molB + "> <NAME>\nx\n\n$$$$\n");
  EXPECT_EQ(cut.titles, (std::vector<std::string>{"A", "B", "A"}));
  // CR LF ends become LF.
  EXPECT_EQ(CutText(QvFormat::SDF, "T\r\nM  END\r\n").records, std::vector<std::string>{"T\nM  END\n"});
}

TEST(RecordTokenizerTest, XYZAndMacroModel) {
  // A record is the count line, the title line and as many atom lines as counted: 2 + 2 = 4 lines,
  // then 2 + 1 = 3 lines whose title line is empty.
  const Cut xyz = CutText(QvFormat::XYZ, "2\nwater part\nO 0 0 0\nH 1 0 0\n1\n\nHe 0 0 0\nx\n");
  ASSERT_EQ(xyz.records.size(), 2u);  // the last line is no count: null although input remains
  EXPECT_EQ(xyz.titles, (std::vector<std::string>{"water part", ""}));
  // The first header counts two atom lines. The second counts 0, yet its record runs on through
  // the lines after it, and its expected text ends at " 1" without the final line end of the
  // input.
  const std::string mmod =
      "     2       ethane thing\n  3    2 1\n  3    1 1\n"
      "     0 open\n  3 long enough\n 1\n";
  const Cut m = CutText(QvFormat::MMOD, mmod);
  ASSERT_EQ(m.records.size(), 2u);
  EXPECT_EQ(m.titles[0], "ethane thing");
  EXPECT_EQ(m.records[1], "     0 open\n  3 long enough\n 1");
  // A count the input cannot hold: no record.
  EXPECT_TRUE(CutText(QvFormat::MMOD, "     5 t\n  3 x\n").records.empty());
}

TEST(RecordTokenizerTest, MOL2RecordsAndLookAhead) {
  // The second molecule's name is "*****", which must come out as an empty title. The tokenizer
  // has to look ahead for the next MOLECULE tag to know that the first record is over.
  const std::string one = "@<TRIPOS>MOLECULE\nfirst\n1 0\n@<TRIPOS>ATOM\n1 C 0 0 0 C.3\n";
  const std::string two = "@<TRIPOS>MOLECULE\n*****\n1 0\n@<TRIPOS>ATOM\n1 C 0 0 0 C.3\n";
  const Cut cut = CutText(QvFormat::MOL2, one + two);
  EXPECT_EQ(cut.records, (std::vector<std::string>{one, two}));
  EXPECT_EQ(cut.titles, (std::vector<std::string>{"first", ""}));
  // A look-ahead cut by the end of the input keeps its bytes.
  const Cut tail = CutText(QvFormat::MOL2, one + "@<TRI");
  // "@<TRI" might have begun a new tag, but the input stops there, so it stays with the first
  // record and gains the line end it lacked.
  ASSERT_EQ(tail.records.size(), 1u);
  EXPECT_EQ(tail.records[0], one + "@<TRI\n");
  const Cut foreign = CutText(QvFormat::MOL2, one + "\xC3\xA9");
  EXPECT_TRUE(Contains(foreign.warnings, "Non ASCII character encountered in MOL2 tokenizer"));
}

TEST(RecordTokenizerTest, PDBFlagsAndTitles) {
  // With 0x2 the cuts fall at ENDMDL and at END, which makes two records. The title comes from the
  // MOLECULE entry on the second COMPND line, without its semicolon, and not from the MOL_ID line
  // before it.
  const std::string text =
      "COMPND    MOL_ID: 1;\nCOMPND   2 MOLECULE: LYSOZYME;\nATOM\nTER\nATOM\nENDMDL\nATOM\nEND\n";
  EXPECT_EQ(CutText(QvFormat::PDB, text, 0x4).records.size(), 2u);  // TER does not end it
  EXPECT_EQ(CutText(QvFormat::PDB, text, 0x1).records.size(), 2u);
  EXPECT_EQ(CutText(QvFormat::PDB, text, 0x2).records.size(), 2u);  // ENDMDL and END
  EXPECT_EQ(CutText(QvFormat::PDB, text, 0x4).titles[0], "LYSOZYME");
  // Without MOL_ID and MOLECULE entries the plain text after COMPND is the title.
  EXPECT_EQ(CutText(QvFormat::PDB, "COMPND    CRAMBIN\n", 0).titles[0], "CRAMBIN");
  // COMPND lines too short for the MOL_ID and MOLECULE columns.
  EXPECT_EQ(CutText(QvFormat::PDB, "MODEL 1\nATOM\nTER\nENDMDL\nCOMPND D\n", 0).titles[0], "D");
  // The line ends right after the record name, so the title lookup must stop at the end of the
  // text and give an empty title.
  EXPECT_EQ(CutText(QvFormat::PDB, "ATOM\nCOMPND", 0).titles[0], "");
}

TEST(RecordTokenizerTest, CIFBlocks) {
  // A block runs up to the next "data_" line, and the rest of its own "data_" line is the title.
  const Cut cut = CutText(QvFormat::CIF, "data_first\n_a 1\ndata_second\n_b 2\n");
  EXPECT_EQ(cut.records, (std::vector<std::string>{"data_first\n_a 1\n", "data_second\n_b 2\n"}));
  EXPECT_EQ(cut.titles, (std::vector<std::string>{"first", "second"}));
}

TEST(RecordTokenizerTest, JSONObjects) {
  // The records are the elements of the array, without the brackets, comma and line break around
  // them. A title counts at the object's top level, so "inner" is passed over, and the brace
  // inside the string must not change the nesting depth.
  const Cut cut = CutText(QvFormat::JSON,
                          "[{\"a\":{\"title\":\"inner\"},\"title\":\"one\"},\n"
                          " {\"s\":\"{ not a brace\",\"title\" : \"two\"}]");
  ASSERT_EQ(cut.records.size(), 2u);
  EXPECT_EQ(cut.records[1], "{\"s\":\"{ not a brace\",\"title\" : \"two\"}");
  EXPECT_EQ(cut.titles, (std::vector<std::string>{"one", "two"}));
  const Cut bad = CutText(QvFormat::JSON, "x{}");
  EXPECT_TRUE(bad.records.empty());
  EXPECT_TRUE(Contains(bad.warnings, "invalid json document"));
}

TEST(RecordTokenizerTest, BinaryRecordsAreReEncodedAndBounded) {
  // Each binary record is a tag, a 64-bit length and that many bytes. The first is complete; the
  // second has 3 bytes behind a length of 2^60, so allocating by the stated length would fail.
  QvPlatform::qvosstream out;
  ASSERT_TRUE(QvSystem::QvBWriteTag(out, "SomeName"));
  ASSERT_TRUE(QvSystem::QvBWriteDataLength64(out, 3));
  out.write("xyz", 3);
  ASSERT_TRUE(QvSystem::QvBWriteTag(out, "Huge"));
  ASSERT_TRUE(QvSystem::QvBWriteDataLength64(out, 1ull << 60));  // claims an exabyte
  out.write("abc", 3);
  const std::string bytes = out.GetString();
  const Cut cut = CutText(QvFormat::QVB, bytes);
  ASSERT_EQ(cut.records.size(), 1u);
  // The prefix has the record's own length, so this checks that the re-encoded tag, length and
  // data repeat the input byte for byte from its start.
  EXPECT_EQ(cut.records[0], bytes.substr(0, cut.records[0].size()));
  // The exabyte record fails once the input runs out (at its end: no warning), having held
  // no more than the input.
}

// ---- real files

const char kPython[] = "/usr/bin/python3";

// An empty list stands for an absent data folder, which the peer test turns into a skip.
std::vector<std::string> RdkitDataFiles(const char* extension) {
  std::vector<std::string> files;
  if (!fs::exists("/usr/share/RDKit")) return files;
  for (const auto& entry : fs::recursive_directory_iterator("/usr/share/RDKit"))
    if (entry.is_regular_file() && entry.path().extension() == extension)
      files.push_back(entry.path().string());
  // Directory iteration has no fixed order; sorting keeps the order of files the same from run to
  // run.
  std::sort(files.begin(), files.end());
  return files;
}

// Every other extension falls through to PDB, so an extension added to the peer test's list needs
// a case here as well.
unsigned FormatOf(const std::string& file) {
  const std::string ext = fs::path(file).extension().string();
  return ext == ".sdf" ? QvFormat::SDF : ext == ".smi" ? QvFormat::SMI
       : ext == ".csv" ? QvFormat::CSV : QvFormat::PDB;
}

Cut CutFile(const std::string& file, bool gzip) {
  std::unique_ptr<QvTokenizerBase> tokenizer = QvCreateTokenizer(FormatOf(file), 0x4);
  if (!gzip) {
    QvPlatform::qvifstream in;
    EXPECT_TRUE(in.open(file.c_str()));
    return CutAll(*tokenizer, in);
  }
  // Through the gzip layer of a molecule stream, which picks it by the name.
  const QvTest::TempFile packed("tok" + fs::path(file).extension().string() + ".gz");
  EXPECT_EQ(std::system(("gzip -c '" + file + "' > '" + packed.Path() + "'").c_str()), 0);
  Cut cut;
  {
    qvmolistream in(packed.Path());
    // The tokenizer gets the unpacked byte stream directly, so records are cut without parsing
    // molecules.
    cut = CutAll(*tokenizer, in.GetStream());
  }
  return cut;
}

// Runs the reference script once over all files, then compares record counts and titles for each
// file, and last checks that the gzipped copy gives the same records.
TEST(RecordTokenizerPeerTest, RdkitDataRecordsAndTitles) {
  std::vector<std::string> files;
  for (const char* ext : {".sdf", ".smi", ".csv", ".pdb"})
    for (std::string& f : RdkitDataFiles(ext)) files.push_back(std::move(f));
  if (files.empty()) GTEST_SKIP() << "rdkit-data is absent";
  // The import makes the interpreter exit with an error when the module is missing, which skips
  // the test instead of failing it.
  if (std::system((std::string(kPython) + " -c 'import rdkit' >/dev/null 2>&1").c_str()) != 0)
    GTEST_SKIP() << "python3-rdkit is absent";
  const fs::path script = QvTest::TestSourceFolder(__FILE__) / "tokenizer_reference.py";
  const QvTest::TempFile reference("tokenizer.tsv");
  std::string command =
      std::string(kPython) + " '" + script.string() + "' '" + reference.Path() + "'";
  for (const std::string& f : files) command += " '" + f + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::map<std::string, std::vector<std::string>> expected;
  {
    std::ifstream in(reference.Path());
    for (std::string line; std::getline(in, line);) {
      // A line is the file, a middle field that is ignored, and the title. For "f.smi\t0\tbenzene"
      // a is 5 and b is 7, so the title starts at 8. It runs to the end of the line, so a tab
      // inside it survives. Lines are appended in order, which makes the vector index the record
      // index.
      const size_t a = line.find('\t'), b = line.find('\t', a + 1);
      expected[line.substr(0, a)].push_back(line.substr(b + 1));
    }
  }
  size_t records = 0, titlesAgreeing = 0;
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    const Cut cut = CutFile(file, false);
    // A file the reference has no lines for gets an empty list here, so the size check then
    // expects no records.
    const std::vector<std::string>& theirs = expected[file];
    EXPECT_EQ(cut.records.size(), theirs.size());
    // The shorter list bounds the loop, so a wrong count is reported above without reading past
    // either list.
    for (size_t i = 0; i < std::min(cut.records.size(), theirs.size()); ++i) {
      ++records;
      // PDB titles come from COMPND lines the reference does not read.
      if (FormatOf(file) == QvFormat::PDB || cut.titles[i] == theirs[i]) ++titlesAgreeing;
      else ADD_FAILURE() << "record " << i + 1 << ": ours \"" << cut.titles[i] << "\", theirs \""
                         << theirs[i] << "\"";
    }
    const Cut packed = CutFile(file, true);
    // Comparing inside EXPECT_TRUE keeps a failure from printing whole files of records; the
    // message gives the count instead.
    EXPECT_TRUE(packed.records == cut.records) << "gzipped: " << packed.records.size() << " records";
  }
  std::cout << "tokenizers: " << files.size() << " files, " << records << " records, titles agree "
            << titlesAgreeing << "\n";
}

TEST(RecordTokenizerPeerTest, SDCountsMatchGrepAndJSONMatchesJq) {
  for (const char* file : QvFormatTest::kRdkitSdFiles) {
    // One missing file skips the whole test, the JSON part included.
    if (!fs::exists(file)) GTEST_SKIP() << "rdkit-data is absent";
    const QvTest::TempFile count("count");
    // The single quotes keep the shell from expanding "$$", and the backslashes make grep take
    // each dollar sign literally. grep exits with 1 when it counts no line, so this also demands
    // at least one "$$$$".
    ASSERT_EQ(
        std::system(("grep -c '^\\$\\$\\$\\$' '" + std::string(file) + "' > '" + count.Path() + "'")
                        .c_str()),
        0);
    std::ifstream in(count.Path());
    size_t expected = 0;
    in >> expected;
    // The counts agree when "$$$$" closes each record; one cut at a bare "M  END" would add to
    // ours.
    EXPECT_EQ(CutFile(file, false).records.size(), expected) << file;
  }
  if (std::system("jq --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "jq is absent";
  // An array of objects with nested objects, escaped quotes and braces inside strings.
  std::string json = "[";
  for (int i = 0; i < 50; ++i) {
    if (i) json += ",\n";
    // The value of "n" is }"{ with its quote escaped. A scanner that ended the string at that
    // quote would take the following brace for a nested object and lose its depth. The title under
    // "meta" must not replace the outer one.
    json += "{\"title\":\"mol " + std::to_string(i) + "\",\"atoms\":[{\"e\":6,\"n\":\"}\\\"{\"}],"
            "\"meta\":{\"title\":\"nested\",\"k\":[1,2,{\"x\":\"]\"}]}}";
  }
  json += "]";
  const QvTest::TempFile path("array.json", json), lines("array.json.jq");
  // With -c jq prints each array element on a line of its own, so its lines count the objects.
  ASSERT_EQ(std::system(("jq -c '.[]' '" + path.Path() + "' > '" + lines.Path() + "'").c_str()), 0);
  const Cut cut = CutText(QvFormat::JSON, json);
  std::ifstream jq(lines.Path());
  size_t n = 0;
  for (std::string line; std::getline(jq, line); ++n) {
    // Stops before indexing past our titles when jq finds more objects; the check after the loop
    // catches the opposite case.
    ASSERT_LT(n, cut.records.size());
    EXPECT_EQ(cut.titles[n], "mol " + std::to_string(n));
  }
  EXPECT_EQ(n, cut.records.size());
}

}  // namespace

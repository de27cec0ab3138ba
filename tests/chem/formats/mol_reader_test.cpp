// Reading molecules through streams: SMILES lines with comments and blanks, the reader
// dispatch (formats whose readers are not built refuse), binary records split into
// single-conformer molecules, conformer gathering, string conversion, and the NCI file of
// rdkit-data read plainly and gzipped against QvSmilesToMol line by line.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "chem/formats/mol_reader.h"
#include "chem/model/graph_molecule.h"
#include "chem/model/mc_molecule.h"
#include "chem/model/mol_factory.h"
#include "chem/model/mol_handles.h"
#include "chem/perception/aromaticity.h"
#include "chem/smiles/smiles_parser.h"
#include "chem/smiles/smiles_to_mol.h"
#include "format_test_util.h"
#include "tests/support/temp_paths.h"

namespace {

using namespace QvChem;
using QvFormatTest::Contains;
using QvFormatTest::Warnings;

// Atoms, bonds and title in a form that two readings of one molecule must share.
std::string Describe(const QvMolBase& mol) {
  // Two readings match only if they list atoms and bonds in the same order and give each bond the
  // same begin atom. The aromatic flag follows the bond order without a separator: a plain single
  // bond from atom 0 to atom 1 gives "0-1:10;", order 1 and flag 0. Aromatic and ring flags are
  // part of the text, so both sides must have been through the same perception.
  std::ostringstream text;
  text << mol.GetTitle() << '|';
  for (const QvAtomBase* atom : QvFormatTest::Atoms(mol))
    text << atom->GetAtomicNum() << ',' << atom->GetFormalCharge() << ',' << atom->GetIsotope()
         << ',' << atom->GetImplicitHCount() << ',' << atom->IsAromatic() << atom->IsInRing()
         << ';';
  text << '|';
  for (const QvBondBase* bond : QvFormatTest::Bonds(mol))
    text << bond->GetBgnIdx() << '-' << bond->GetEndIdx() << ':' << bond->GetOrder()
         << bond->IsAromatic() << ';';
  return text.str();
}

// One call may pass over several records. The first counts the comment line as a failure and goes
// on to ethanol, the second counts the blank line and goes on to benzene, and the third finds only
// a blank line before the end, so it returns false and the count stays at 2.
TEST(MolReaderTest, CommentAndBlankLinesAreFailedRecordsExceptAtTheEnd) {
  qvmolistream in;
  ASSERT_TRUE(in.openstring("# made by hand\nCCO ethanol\n\nc1ccccc1 benzene\n\n"));
  QvGraphMolecule mol;
  bool ok = false;
  std::string message = Warnings([&] { ok = QvReadMolecule(in, mol); });
  EXPECT_TRUE(ok);
  EXPECT_STREQ(mol.GetTitle(), "ethanol");
  EXPECT_TRUE(Contains(message, "Error reading molecule \"\" in Canonical stereo SMILES format."));
  EXPECT_EQ(in.GetErrorCount(), 1u);
  message = Warnings([&] { ok = QvReadMolecule(in, mol); });
  EXPECT_TRUE(ok);
  EXPECT_STREQ(mol.GetTitle(), "benzene");
  EXPECT_TRUE(mol.GetAtoms()->Target()->IsAromatic());  // rings and model 2 after reading
  EXPECT_EQ(in.GetErrorCount(), 2u);
  message = Warnings([&] { ok = QvReadMolecule(in, mol); });
  EXPECT_FALSE(ok);
  EXPECT_EQ(message, "");  // a blank last line ends the input quietly
  // A read that finds nothing leaves the molecule empty, not with the benzene of the call before.
  EXPECT_EQ(mol.NumAtoms(), 0u);
  EXPECT_EQ(in.GetErrorCount(), 2u);
}

// At the end of the input a failed record is counted like any other; what ends the input
// quietly is white space, comment lines of the line formats and a CSV file's title line.
TEST(MolReaderTest, AFailedLastRecordIsCountedAndTrailingLinesAreNot) {
  const std::string ethane = "     2  one\n" + std::string(" 3") + std::string(51, ' ') +
                             "   0.000000    0.000000    0.000000\n" + " 3" + std::string(51, ' ') +
                             "   1.500000    0.000000    0.000000\n";
  struct Case {
    unsigned format;
    std::string text;
    std::vector<std::string> titles;
    unsigned failures;
  };
  // A comment line costs a failure only when a record follows it: "# end" in last place counts 0,
  // "# two" before "C three" counts 1. The failing last records are a SMILES that cannot be
  // parsed, an XYZ block that announces two atoms and holds one, an MMOD header without atom
  // lines, and an SD record cut short. The title {""} for InChI means one molecule without a
  // title, unlike the empty list of the lone CSV title line.
  const Case cases[] = {
      {QvFormat::SMI, "CCO one\n)C two\n", {"one"}, 1},
      {QvFormat::SMI, "CCO one\n# end\n", {"one"}, 0},
      {QvFormat::SMI, "CCO one\n# two\nC three\n\n\n", {"one", "three"}, 1},
      {QvFormat::INCHI, "InChI=1S/CH4/h1H4\n# end\n", {""}, 0},
      {QvFormat::XYZ, "1\none\nC 0 0 0\n2\ntwo\nC 0 0 0\n", {"one"}, 1},
      {QvFormat::XYZ, "1\none\nC 0 0 0\n\n \n", {"one"}, 0},
      {QvFormat::MMOD, ethane + "     2  two\n", {"one"}, 1},
      {QvFormat::SDF,
       "one\n\n\n  1  0  0  0  0  0  0  0  0  0999 V2000\n"
       "    0.0000    0.0000    0.0000 C   0  0\nM  END\n$$$$\ntwo\n  cut\n",
       {"one"},
       1},
      {QvFormat::CSV, "SMILES,TITLE\n", {}, 0},
      {QvFormat::CSV, "SMILES,TITLE\nCCO,one\n)C,two\n", {"one"}, 1},
  };
  for (const Case& c : cases) {
    // The kind of molecule being filled must not change which records come back or how many
    // failures are counted.
    for (bool multi : {false, true}) {
      SCOPED_TRACE(c.text + (multi ? " multi-conformer" : " single-conformer"));
      const QvFormatTest::ReadAll read =
          multi ? QvFormatTest::ReadEveryRecord<qvmolistream, QvMCMol<float>>(c.text, c.format)
                : QvFormatTest::ReadEveryRecord<qvmolistream, QvGraphMolecule>(c.text, c.format);
      EXPECT_EQ(read.titles, c.titles);
      EXPECT_EQ(read.failures, c.failures) << read.warnings;
    }
  }
}

TEST(MolReaderTest, SmilesFormatsAndFlavours) {
  struct Case {
    unsigned format;
    unsigned flavour;
    const char* text;
    const char* title;
    unsigned aromaticityModel;
  };
  const Case cases[] = {
      {QvFormat::ISM, 0x4000, "C[C@H](F)Cl chiral\n", "chiral", 2},
      {QvFormat::CAN, 0x4000, "CCO can\n", "can", 2},
      {QvFormat::USM, 0x4000, "CCN usm\n", "usm", 2},
      {QvFormat::SMI, 0xC000, "c1ccncc1 pyridine\n", "pyridine", 5},
      {QvFormat::CXSMILES, 0x4000, "C[C@H](F)Cl |o1:1| grouped\n", "grouped", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    qvmolistream in;
    // Flavours are kept per format, so the flavour is set for the same format that was just
    // chosen. Both are in place before the text is opened and the first record read.
    ASSERT_TRUE(in.SetFormat(c.format));
    ASSERT_TRUE(in.SetFlavor(c.format, c.flavour));
    ASSERT_TRUE(in.openstring(c.text));
    QvGraphMolecule mol;
    ASSERT_TRUE(QvReadMolecule(in, mol));
    EXPECT_STREQ(mol.GetTitle(), c.title);
    EXPECT_EQ(QvGetAromaticityModel(mol), c.aromaticityModel);
  }
  // The CXSMILES block became a stereo group instead of title text.
  qvmolistream in;
  in.SetFormat(QvFormat::CXSMILES);
  ASSERT_TRUE(in.openstring("C[C@H](F)Cl |o1:1| grouped\n"));
  QvGraphMolecule mol;
  ASSERT_TRUE(QvReadMolecule(in, mol));
  EXPECT_EQ(mol.NumGroups(), 1u);
}

TEST(MolReaderTest, FormatsWithoutReadersRefuse) {
  // Libraries above this one install some of these readers; without them the formats refuse.
  QvFormatHooks hooks = QvGetFormatHooks();
  hooks.readJSONMolecule = nullptr;
  hooks.readPDB = nullptr;
  hooks.readCIF = nullptr;
  // The call returns the hooks it replaces. They are put back at the end, since the setting
  // outlives this test and later tests would find three readers gone.
  const QvFormatHooks installed = QvSetFormatHooks(hooks);
  for (unsigned format : {QvFormat::PDB, QvFormat::JSON, QvFormat::CIF}) {
    SCOPED_TRACE(format);
    qvmolistream in;
    ASSERT_TRUE(in.SetFormat(format));
    // One InChI line serves all three formats, because the refusal depends on the absent reader
    // and not on the text.
    ASSERT_TRUE(in.openstring("InChI=1S/CH4/h1H4\n"));
    QvGraphMolecule mol;
    // Starts as true so that the check for false cannot pass on a value the call never set.
    bool ok = true;
    const std::string message = Warnings([&] { ok = QvReadMolecule(in, mol); });
    EXPECT_FALSE(ok);
    EXPECT_TRUE(Contains(message, std::string("Reading the ") + QvGetFormatDescription(format) +
                                      " format is not available in this build."));
  }
  QvSetFormatHooks(installed);
}

TEST(MolReaderTest, JsonResultsGetPerceptionThenTheFlavoursModel) {
  QvFormatHooks hooks = QvGetFormatHooks();
  // This reader takes one line and parses it as SMILES, which exercises the JSON path without any
  // JSON text. At the end of the input getline fails and the parser is not called.
  hooks.readJSONMolecule = [](qvmolistream& in, QvMolBase& mol) {
    std::string line;
    return in.GetStream().getline(line) && QvParseSmiles(mol, line);
  };
  const QvFormatHooks previous = QvSetFormatHooks(hooks);
  qvmolistream in;
  in.SetFormat(QvFormat::JSON);
  in.SetFlavor(QvFormat::JSON, 0xC000);
  ASSERT_TRUE(in.openstring("F[C@H](Cl)Br\n"));
  QvGraphMolecule mol;
  const bool ok = QvReadMolecule(in, mol);
  // The hooks go back before the result is asserted: ASSERT_TRUE leaves the test when it fails,
  // and the SMILES reader would then stay installed for JSON.
  QvSetFormatHooks(previous);
  ASSERT_TRUE(ok);
  // Atom 1 is the bracketed carbon, with F, H, Cl and Br around it.
  EXPECT_TRUE(QvFormatTest::Atoms(mol)[1]->IsChiral());
  EXPECT_EQ(QvGetAromaticityModel(mol), 5u);
}

TEST(MolReaderTest, MoleculesFromStrings) {
  QvMol mol;
  ASSERT_TRUE(QvReadMolFromString(mol.Get(), QvFormat::SMI, 0x4000, false, "CC(=O)O acid"));
  EXPECT_EQ(mol->NumAtoms(), 4u);
  EXPECT_STREQ(mol->GetTitle(), "acid");
  // Empty text is a failed read, and it also clears the acid left in the molecule by the read
  // before.
  EXPECT_FALSE(QvReadMolFromString(mol.Get(), QvFormat::SMI, 0x4000, false, ""));
  EXPECT_EQ(mol->NumAtoms(), 0u);
  bool ok = true;
  // CDX requires the lowest flavour bit, so 0x4000, printed as 16384, is refused before the text
  // "x" matters.
  const std::string message =
      Warnings([&] { ok = QvReadMolFromString(mol.Get(), QvFormat::CDX, 0x4000, false, "x"); });
  EXPECT_FALSE(ok);
  EXPECT_TRUE(Contains(message, "Unknown flavor (16384) for format (18)"));
}

// The NCI molecules of rdkit-data through the stream, plain, gzipped and as ".ism", give what
// QvSmilesToMol gives for each line.
TEST(MolReaderTest, NciFileReadsAsQvSmilesToMolLineByLine) {
  const std::string nci = "/usr/share/RDKit/Data/NCI/first_5K.smi";
  // The data comes from a system package, so a machine without it skips the test and does not
  // fail.
  if (!std::filesystem::exists(nci)) GTEST_SKIP() << nci << " is absent (package rdkit-data)";
  std::vector<std::string> expected;
  {
    std::ifstream lines(nci);
    std::string line;
    QvGraphMolecule mol;
    while (std::getline(lines, line)) {
      // An empty line gives no expected entry, which keeps the list in step with the molecules the
      // stream returns.
      if (line.empty()) continue;
      QvSmilesToMol(mol, line);
      expected.push_back(Describe(mol));
    }
  }
  // Guards against a short or empty data file, with which the comparisons below would pass after
  // checking little or nothing.
  ASSERT_GT(expected.size(), 4900u);

  const QvTest::TempFolder scratch("nci_copies");
  const std::string base = (scratch.Path() / "nci").string();
  std::filesystem::copy_file(nci, base + ".ism", std::filesystem::copy_options::overwrite_existing);
  // The gzip program packs the copy, so the stream is tested on data that this library did not
  // compress itself. The single quotes keep a path with blanks in one piece for the shell.
  ASSERT_EQ(std::system(("gzip -c '" + nci + "' > '" + base + ".smi.gz'").c_str()), 0);
  for (const std::string& name : {nci, base + ".smi.gz", base + ".ism"}) {
    SCOPED_TRACE(name);
    // Opened by name alone: the extension must select both the format and the unpacking.
    qvmolistream in(name);
    QvGraphMolecule mol;
    size_t count = 0;
    // Messages are silenced for this pass only. Failures still show, because the error count is
    // checked after the loop.
    QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Silent);
    while (QvReadMolecule(in, mol)) {
      // Stops the test before the index below can run past the end of the list, should the stream
      // return more records than there were lines.
      ASSERT_LT(count, expected.size());
      EXPECT_EQ(Describe(mol), expected[count]) << "record " << count + 1;
      ++count;
    }
    // The loop ends at the first false result, so an early stop would go unnoticed without this
    // comparison.
    EXPECT_EQ(count, expected.size());
    EXPECT_EQ(in.GetErrorCount(), 0u);
  }
}

}  // namespace

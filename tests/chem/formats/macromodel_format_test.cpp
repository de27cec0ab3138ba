// MacroModel reading and writing: connections from either side kept once, dangling ones
// dropped, short lines, the type table both ways and the fixed-column limits.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "chem/formats/macromodel_format.h"
#include "chem/formats/mol_reader.h"
#include "chem/formats/mol_writer.h"
#include "chem/model/graph_molecule.h"
#include "chem/model/mc_molecule.h"
#include "chem/model/residue.h"
#include "chem/smiles/smiles_to_mol.h"
#include "format_test_util.h"

namespace {

using namespace QvChem;
using QvFormatTest::Atoms;
using QvFormatTest::Bonds;

std::string AtomLine(int type, const std::vector<std::pair<int, int>>& connections, double x = 0) {
  char buffer[256];
  std::string line;
  std::snprintf(buffer, sizeof buffer, " %3d", type);
  line += buffer;
  for (size_t j = 0; j < 6; ++j) {
    if (j < connections.size()) std::snprintf(buffer, sizeof buffer, " %5d %d", connections[j].first, connections[j].second);
    else std::snprintf(buffer, sizeof buffer, "     0 0");
    line += buffer;
  }
  std::snprintf(buffer, sizeof buffer, " %11.6f %11.6f %11.6f", x, 1.0, 2.0);
  return line + buffer + "\n";
}

bool Read(const std::string& text, QvGraphMolecule& mol, std::string* messages = nullptr) {
  qvmolistream in;
  in.SetFormat(QvFormat::MMOD);
  in.openstring(text);
  bool ok = false;
  const std::string printed = QvFormatTest::Warnings([&] { ok = QvReadMacroModelFile(in, mol); });
  if (messages) *messages = printed;
  return ok;
}

TEST(MacroModelReaderTest, ConnectionsTypesAndShortLines) {
  // Atom 1 lists 2; atom 3 lists 2 only on its own line; atom 2 lists 1 again and 12.
  const std::string text = "     3  three atoms \n" + AtomLine(3, {{2, 1}}) +
                           AtomLine(35, {{1, 1}, {12, 1}}) + AtomLine(16, {{2, 2}});
  QvGraphMolecule mol;
  ASSERT_TRUE(Read(text, mol));
  EXPECT_STREQ(mol.GetTitle(), "three atoms");
  ASSERT_EQ(mol.NumBonds(), 2u);  // 1-2 once, 2-3 from the higher side, 2-12 dropped
  EXPECT_EQ(Bonds(mol)[1]->GetOrder(), 2u);
  const QvAtomBase* ammonium = Atoms(mol)[1];
  EXPECT_EQ(ammonium->GetAtomicNum(), 7u);
  EXPECT_EQ(ammonium->GetImplicitHCount(), 3u);
  EXPECT_EQ(ammonium->GetFormalCharge(), 1);
  EXPECT_EQ(ammonium->GetIntType(), 35);
  double x, y, z;
  mol.GetCoords(Atoms(mol)[0], x, y, z);
  EXPECT_DOUBLE_EQ(z, 2.0);

  std::string messages;
  QvGraphMolecule unknown;
  ASSERT_TRUE(Read("     1 u\n" + AtomLine(22, {}), unknown, &messages));
  EXPECT_EQ(Atoms(unknown)[0]->GetAtomicNum(), 0u);
  EXPECT_TRUE(QvFormatTest::Contains(messages, "unknown macromodel atomtype #22"));
  // Count 0: atoms until a line of at most three characters.
  QvGraphMolecule open;
  ASSERT_TRUE(Read("     0 x\n" + AtomLine(3, {}) + AtomLine(3, {}) + " 1\n" + AtomLine(3, {}), open));
  EXPECT_EQ(open.NumAtoms(), 2u);
  // A counted line missing fails; an 80-character line has z 0.
  QvGraphMolecule cut;
  EXPECT_FALSE(Read("     2 x\n" + AtomLine(3, {}), cut));
  QvGraphMolecule short80;
  ASSERT_TRUE(Read("     1 x\n" + AtomLine(3, {}, 1.5).substr(0, 80) + "\n", short80));
  mol.GetCoords(Atoms(short80)[0], x, y, z);
  short80.GetCoords(Atoms(short80)[0], x, y, z);
  EXPECT_DOUBLE_EQ(x, 1.5);
  EXPECT_DOUBLE_EQ(z, 0.0);
}

TEST(MacroModelReaderTest, NumberFieldsAreWholeFiniteNumbers) {
  // The x field (columns 54-64): spellings a plain decimal reader would take differently are
  // read as strtof reads them; a field that holds no finite number refuses the record.
  struct Case {
    const char* field;
    bool read;
    const char* warning;
  };
  const char* const noNumber =
      "The coordinate column of atom 1 in MacroModel record \"x\" holds no number";
  const char* const nonFinite = "Non-finite coordinate of atom 1 in MacroModel record \"x\"";
  const Case cases[] = {
      {"   1.250000", true, ""},         {"  -0.000001", true, ""},
      {"+2.5       ", true, ""},         {"  1.5e2    ", true, ""},
      {"  0x1p3    ", true, ""},         {"  .5       ", true, ""},
      {"  1e-50    ", true, ""},         {"1.5x       ", false, noNumber},
      {"  1e       ", false, noNumber},  {"           ", false, noNumber},
      {"  1.5  7   ", false, noNumber},  {"  1e50     ", false, nonFinite},
      {"  inf      ", false, nonFinite}, {"  nan      ", false, nonFinite},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    std::string line = AtomLine(3, {});
    line.replace(53, 11, c.field);
    QvGraphMolecule mol;
    std::string messages;
    ASSERT_EQ(Read("     1  x\n" + line, mol, &messages), c.read);
    EXPECT_TRUE(QvFormatTest::Contains(messages, c.warning)) << messages;
    if (!c.read) continue;
    double x, y, z;
    mol.GetCoords(Atoms(mol)[0], x, y, z);
    EXPECT_EQ(static_cast<float>(x), std::strtof(c.field, nullptr));
    EXPECT_DOUBLE_EQ(y, 1.0);
  }
  // The partial charge column likewise.
  for (const char* charge : {" -0.2500x", "      nan", "         "}) {
    SCOPED_TRACE(charge);
    std::string line = AtomLine(3, {});
    line.pop_back();
    line.resize(100, ' ');
    line += charge;
    QvGraphMolecule mol;
    std::string messages;
    EXPECT_FALSE(Read("     1 x\n" + line + "\n", mol, &messages));
    EXPECT_TRUE(QvFormatTest::Contains(messages, "charge")) << messages;
  }
}

// Through the stream: a refused record is counted and the records after it are read from
// their headers, single- and multi-conformer.
TEST(MacroModelReaderTest, ARefusedRecordIsCountedAndTheOthersRead) {
  const auto record = [](const char* title, const std::string& middle) {
    std::string line = AtomLine(6, {{1, 1}});
    if (!middle.empty()) line.replace(53, 11, middle);
    return std::string("     3  ") + title + "\n" + AtomLine(3, {{2, 1}}) + line +
           AtomLine(16, {{2, 1}});
  };
  for (const char* field : {"  garbage  ", "  1e999    ", "  nan      "}) {
    const std::string text =
        record("one", "") + record("two", field) + record("three", "") + record("four", "");
    for (bool multi : {false, true}) {
      SCOPED_TRACE(std::string(field) + (multi ? " multi-conformer" : " single-conformer"));
      const QvFormatTest::ReadAll read =
          multi
              ? QvFormatTest::ReadEveryRecord<qvmolistream, QvMCMol<float>>(text, QvFormat::MMOD)
              : QvFormatTest::ReadEveryRecord<qvmolistream, QvGraphMolecule>(text, QvFormat::MMOD);
      EXPECT_EQ(read.titles, (std::vector<std::string>{"one", "three", "four"}));
      EXPECT_EQ(read.failures, 1u) << read.warnings;
      EXPECT_TRUE(QvFormatTest::Contains(read.warnings, "of atom 2 in MacroModel record \"two\""))
          << read.warnings;
    }
  }
}

TEST(MacroModelReaderTest, LineLongerThanItsBufferIsReadWhole) {
  // A first atom line the line buffer only just holds, so that padding it moves its bytes.
  for (size_t length : {110, 118, 119, 120, 126}) {
    SCOPED_TRACE(length);
    std::string line = AtomLine(3, {}, 1.5);
    line.pop_back();
    line.resize(100, ' ');
    line += " -0.25000";
    line.resize(length, ' ');
    QvGraphMolecule mol;
    ASSERT_TRUE(Read("     1 x\n" + line + "\n", mol));
    double x, y, z;
    mol.GetCoords(Atoms(mol)[0], x, y, z);
    EXPECT_DOUBLE_EQ(x, 1.5);
    EXPECT_FLOAT_EQ(Atoms(mol)[0]->GetPartialCharge(), -0.25f);
  }
}

TEST(MacroModelReaderTest, IntegerFieldsTakeEveryDigit) {
  struct Case { const char* text; unsigned width; int value; };
  const Case cases[] = {
      {"    6 2", 5, 6},   {"12345", 5, 12345}, {"  -12", 5, -12},  {"1 2  ", 5, 12},
      {"  1a2", 5, 12},    {"  7", 5, 7},       {"", 5, 0},         {"     ", 5, 0},
      {"  12-", 5, -12},   {"00042", 5, 42},    {"123456789", 9, 123456789}, {"9999999999", 10, 999999999},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(QvParseMacroModelInt(c.text, c.width), c.value);
  }
}

TEST(MacroModelWriterTest, TypesColumnsAndLimits) {
  struct Case { const char* smiles; unsigned atom; unsigned type; };
  const Case cases[] = {
      {"O", 0, 19}, {"[H]O[H]", 1, 16}, {"[H]O[H]", 0, 42}, {"N", 0, 29}, {"C[NH3+]", 1, 35}, {"[NH4+]", 0, 40},
      {"CC#N", 2, 24}, {"c1ccccc1", 0, 7}, {"[Cl-]", 0, 102}, {"CS", 1, 50}, {"[Na+]", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smiles);
    QvGraphMolecule mol;
    ASSERT_TRUE(QvSmilesToMol(mol, c.smiles));
    EXPECT_EQ(QvGetMacroModelAtomType(*Atoms(mol)[c.atom]), c.type);
  }
  QvGraphMolecule mol;
  ASSERT_TRUE(QvSmilesToMol(mol, "CCl"));
  mol.SetTitle("methyl chloride");
  mol.SetCoords(Atoms(mol)[0], 123456.0f, -123456.0f, 0.5f);
  qvmolostream out;
  out.SetFormat(QvFormat::MMOD);
  out.openstring();
  ASSERT_EQ(QvWriteMolecule(out, mol), QvWriteStatus::Written);
  const std::string text = out.GetString();
  EXPECT_EQ(text.substr(0, text.find('\n')), "     2  methyl chloride");
  EXPECT_NE(text.find(" 9999.999999 -999.999999    0.500000"), std::string::npos) << text;
  // Without residue records (the dispatch perceives some first): MOL, chain A, element labels.
  qvmolostream direct;
  direct.SetFormat(QvFormat::MMOD);
  direct.openstring();
  QvGraphMolecule plain;
  ASSERT_TRUE(QvSmilesToMol(plain, "CCl"));
  ASSERT_TRUE(QvWriteMacroModelFile(direct, plain));
  EXPECT_NE(direct.GetString().find("1XA   0  0.00000  0.00000 MOL  CL  \n"), std::string::npos)
      << direct.GetString();
  // Charges too wide for their nine columns are written at the column's limit, so the names
  // stay in their columns and the record reads back.
  Atoms(plain)[0]->SetPartialCharge(12345.0f);
  Atoms(plain)[1]->SetPartialCharge(-123.0f);
  qvmolostream wide;
  wide.SetFormat(QvFormat::MMOD);
  wide.openstring();
  ASSERT_TRUE(QvWriteMacroModelFile(wide, plain));
  EXPECT_NE(wide.GetString().find("1XA   0999.99999999.99999 MOL   C  \n"), std::string::npos)
      << wide.GetString();
  EXPECT_NE(wide.GetString().find("1XA   0-99.99999-99.99999 MOL  CL  \n"), std::string::npos)
      << wide.GetString();
  QvGraphMolecule wideBack;
  ASSERT_TRUE(Read(wide.GetString(), wideBack));
  EXPECT_FLOAT_EQ(Atoms(wideBack)[1]->GetPartialCharge(), -99.99999f);
  // Ion residue names have a code but no canonical name: the residue's own name is used.
  QvGraphMolecule ion;
  ASSERT_TRUE(QvSmilesToMol(ion, "[Fe+2]"));
  QvResidue residue = QvAtomGetResidue(*Atoms(ion)[0]);
  residue.SetName("FE2");
  ASSERT_TRUE(QvAtomSetResidue(*Atoms(ion)[0], residue));
  qvmolostream ionOut;
  ionOut.SetFormat(QvFormat::MMOD);
  ionOut.openstring();
  ASSERT_TRUE(QvWriteMacroModelFile(ionOut, ion));
  EXPECT_NE(ionOut.GetString().find("FE2"), std::string::npos) << ionOut.GetString();
  // Read back: types, bonds, coordinates.
  QvGraphMolecule back;
  ASSERT_TRUE(Read(text, back));
  ASSERT_EQ(back.NumAtoms(), 2u);
  EXPECT_EQ(Atoms(back)[1]->GetAtomicNum(), 17u);
  EXPECT_EQ(back.NumBonds(), 1u);
}

}  // namespace

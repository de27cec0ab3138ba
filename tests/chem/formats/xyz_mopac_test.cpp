// XYZ reading and writing and MOPAC writing: count and element fields, failures part way,
// charge columns, labels, the MOPAC keyword line, net charge rounding and the Z-matrix head.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "chem/formats/mol_reader.h"
#include "chem/formats/mol_writer.h"
#include "chem/formats/mopac_writer.h"
#include "chem/formats/xyz_format.h"
#include "chem/model/graph_molecule.h"
#include "chem/model/mc_molecule.h"
#include "chem/smiles/smiles_to_mol.h"
#include "format_test_util.h"

namespace {

using namespace QvChem;
using QvFormatTest::Atoms;

// Calls the XYZ reader directly, so the caller gets its bare verdict and, after a failure,
// whatever atoms were already built in mol. The result leaves the lambda through the captured ok.
// Flavour 0x4000 keeps the atoms as written, with no bonds made from geometry.
bool ReadXYZ(const std::string& text, QvGraphMolecule& mol) {
  qvmolistream in;
  in.SetFormat(QvFormat::XYZ);
  in.SetFlavor(QvFormat::XYZ, 0x4000);
  in.openstring(text);
  bool ok = false;
  QvFormatTest::Warnings([&] { ok = QvReadXYZFile(in, mol); });
  return ok;
}

// Uses a new stream for each call, so no flavour carries over between outputs. The molecule is
// taken non-const because QvWriteMolecule is the write under test; a caller holding a const
// molecule has to pass a copy.
std::string Write(QvMolBase& mol, unsigned format, unsigned flavour) {
  qvmolostream out;
  out.SetFormat(format);
  EXPECT_TRUE(out.SetFlavor(format, flavour));
  out.openstring();
  EXPECT_EQ(QvWriteMolecule(out, mol), QvWriteStatus::Written);
  return out.GetString();
}

TEST(XYZReaderTest, CountsElementsAndFailures) {
  struct Case { const char* text; bool ok; unsigned atoms; unsigned element; const char* name; };
  // atoms is the number left in the molecule, also when the read fails: a count of 2 with one atom
  // line gives ok false but atoms 1.
  const Case cases[] = {
      {"3 word\nt\n", false, 0, 0, ""},
      {" 1 \nt\n8 0 0 0\n", true, 1, 8, ""},
      {"1\nt\ncl 0 0 0\n", true, 1, 17, ""},
      {"1\nt\nXx1 0 0 0\n", true, 1, 0, "Xx1"},
      {"1\nt\n0 0 0 0\n", true, 1, 0, "0"},
      {"1\nt\nC 0 0\n", false, 1, 6, ""},  // three fields: the atom is made, then fails
      {"1\nt\nC 0 0 zero\n", false, 1, 6, ""},
      {"1\nt\nC 0 0 0 charge extra\n", true, 1, 6, ""},  // a non-number fifth field is ignored
      {"0\nempty\n", true, 0, 0, ""},
      {"2\nt\nC 0 0 0\n", false, 1, 6, ""},  // a missing atom line
      // Coordinates and charges that are no finite numbers refuse the record.
      {"1\nt\nC 0 nan 0\n", false, 1, 6, ""},
      {"1\nt\nC 0 0 1e999\n", false, 1, 6, ""},
      {"1\nt\nC -inf 0 0\n", false, 1, 6, ""},
      {"1\nt\nC 0 0 0 NaN\n", false, 1, 6, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    QvGraphMolecule mol;
    EXPECT_EQ(ReadXYZ(c.text, mol), c.ok);
    ASSERT_EQ(mol.NumAtoms(), c.atoms);
    // Without this, Atoms(mol)[0] below would index an empty list.
    if (c.atoms == 0) continue;
    EXPECT_EQ(Atoms(mol)[0]->GetAtomicNum(), c.element);
    // An empty name in the table means the name is not checked; it is given just for the two cases
    // whose element reads as 0.
    if (*c.name) {
      EXPECT_STREQ(Atoms(mol)[0]->GetName(), c.name);
    }
  }
  // Blanks and the tab around the title are trimmed, the inner space is kept, 3e1 is read as 30,
  // and the fifth field becomes the partial charge.
  QvGraphMolecule charged;
  ASSERT_TRUE(ReadXYZ("1\n  water bit \t\nO 1.5 -2 3e1 -0.25\n", charged));
  EXPECT_STREQ(charged.GetTitle(), "water bit");
  EXPECT_DOUBLE_EQ(Atoms(charged)[0]->GetPartialCharge(), -0.25);
  double x, y, z;
  charged.GetCoords(Atoms(charged)[0], x, y, z);
  EXPECT_DOUBLE_EQ(z, 30.0);
}

// Through the stream: a refused record is counted, naming the atom, and the records after it
// are read from their count lines, single- and multi-conformer.
TEST(XYZReaderTest, ARefusedRecordIsCountedAndTheOthersRead) {
  // The varied line is atom 2 of three, so a good atom line still follows it. The reader has to
  // get past that line to find the next record's count line.
  const auto record = [](const char* title, const char* second) {
    return std::string("3\n") + title + "\nO 0 0 0\n" + second + "\nH 0 1 0\n";
  };
  struct Case {
    const char* line;
    const char* warning;
  };
  const Case cases[] = {
      {"H 1 0 nan", "Non-finite coordinate of atom 2 in XYZ record \"two\"; record refused"},
      {"H 1e999 0 0", "Non-finite coordinate of atom 2 in XYZ record \"two\"; record refused"},
      {"H 1 0 0 inf", "Non-finite partial charge of atom 2 in XYZ record \"two\"; record refused"},
      {"H 1 0 zero", "Error reading molecule \"two\" in"},
  };
  for (const Case& c : cases) {
    // Two good records follow the bad one, which shows that reading stays in step beyond the first
    // record after the refusal.
    const std::string text = record("one", "H 1 0 0") + record("two", c.line) +
                             record("three", "H 1 0 0") + record("four", "H 1 0 0");
    for (bool multi : {false, true}) {
      SCOPED_TRACE(std::string(c.line) + (multi ? " multi-conformer" : " single-conformer"));
      const QvFormatTest::ReadAll read =
          multi ? QvFormatTest::ReadEveryRecord<qvmolistream, QvMCMol<float>>(text, QvFormat::XYZ)
                : QvFormatTest::ReadEveryRecord<qvmolistream, QvGraphMolecule>(text, QvFormat::XYZ);
      EXPECT_EQ(read.titles, (std::vector<std::string>{"one", "three", "four"}));
      EXPECT_EQ(read.failures, 1u) << read.warnings;
      EXPECT_TRUE(QvFormatTest::Contains(read.warnings, c.warning)) << read.warnings;
    }
  }
}

TEST(XYZWriterTest, ChargesLabelsAndPrecision) {
  QvGraphMolecule mol;
  ASSERT_TRUE(QvSmilesToMol(mol, "*O"));
  mol.SetTitle("t");
  // Bit 0x0002 writes symbols instead of atomic numbers, with X for element 0. Bit 0x0001 asks for
  // charges, yet no column appears while every partial charge is zero.
  EXPECT_EQ(Write(mol, QvFormat::XYZ, 0x4003), "2\nt\nX      0.00000    0.00000    0.00000\n"
                                               "O      0.00000    0.00000    0.00000\n");
  // The offset 4 skips "2\nt\n", the count and title lines.
  EXPECT_EQ(Write(mol, QvFormat::XYZ, 0x4000).substr(4, 4), "0   ");
  Atoms(mol)[1]->SetPartialCharge(-0.5);
  const std::string charged = Write(mol, QvFormat::XYZ, 0x4001);
  // Once one atom carries a charge the column is written for both, so the uncharged atom shows
  // 0.000.
  EXPECT_NE(charged.find("0.00000  0.000\n"), std::string::npos) << charged;
  EXPECT_NE(charged.find("0.00000 -0.500\n"), std::string::npos) << charged;
  mol.SetCoords(Atoms(mol)[0], 0.1, 0, 0);
  const std::string precise = Write(mol, QvFormat::XYZ, 0x4008);
  EXPECT_NE(precise.find("0      0.100000001490116119    0.000000000000000000"), std::string::npos)
      << precise;  // the single-precision coordinate in full
  QvGraphMolecule empty;
  EXPECT_EQ(Write(empty, QvFormat::XYZ, 0x4000), "0\n\n");
}

TEST(XYZWriterTest, DoubleConformersWrittenInDoublePrecision) {
  QvGraphMolecule source;
  ASSERT_TRUE(QvSmilesToMol(source, "O"));
  QvMCMol<double> precise(source);
  QvMCMol<float> single(source);
  precise.SetCoords(Atoms(precise)[0], 0.1, 0, 0);
  single.SetCoords(Atoms(single)[0], 0.1, 0, 0);
  // This is the double nearest 0.1 to 18 decimals. Had the value passed through a float, it would
  // read 0.100000001490116119 instead.
  const std::string full = "8      0.100000000000000006";
  EXPECT_NE(Write(precise, QvFormat::XYZ, 0x4000).find(full), std::string::npos)
      << Write(precise, QvFormat::XYZ, 0x4000);
  // Flavour bit 0x0004 brings a double conformer back to the five decimals that a float one gets
  // by default.
  EXPECT_NE(Write(precise, QvFormat::XYZ, 0x4004).find("8      0.10000 "), std::string::npos);
  EXPECT_NE(Write(single, QvFormat::XYZ, 0x4000).find("8      0.10000 "), std::string::npos);
  // The stream's flavour is its own again after the call.
  qvmolostream out;
  out.SetFormat(QvFormat::XYZ);
  out.SetFlavor(QvFormat::XYZ, 0x4000);
  out.openstring();
  ASSERT_EQ(QvWriteMolecule(out, precise), QvWriteStatus::Written);
  EXPECT_EQ(out.GetFlavor(QvFormat::XYZ), 0x4000u);
}

// The const write puts each conformer out as it stands: the same text as QvWriteMolecule,
// in double precision for double conformers, with each conformer's own title, and the
// stream's flavour given back.
TEST(XYZWriterTest, ConstWriteGivesTheTextOfTheWrite) {
  QvGraphMolecule source;
  ASSERT_TRUE(QvSmilesToMol(source, "OC"));
  source.SetTitle("methanol");
  QvMCMol<double> precise(source);
  // Three coordinates for each of the two atoms, oxygen first. The value 2.5e-7 vanishes at five
  // decimals and shows at eighteen, so the expected lines tell the two precisions apart.
  const double second[] = {0.123456789012345678, -1.0 / 3, 2.5e-7, 1e4 / 7, 0, -0.1};
  QvConfBase* other = precise.NewConf(second);
  ASSERT_NE(other, nullptr);
  other->SetTitle("second");
  // This moves the first conformer; the second keeps the values above, as the expected lines
  // require. It comes before the float copy so that both molecules hold the same geometry.
  precise.SetCoords(Atoms(precise)[0], 0.1, -2.0 / 3, 1e-9);
  const QvMCMol<float> single(precise);

  struct Case {
    const QvMCMolBase* mol;
    unsigned flavour;
    const char* expected;  // a line of the second conformer
  };
  const Case cases[] = {
      {&precise, 0x4000,
       "8      0.123456789012345677   -0.333333333333333315    0.000000250000000000"},
      {&precise, 0x4002, "O      0.123456789012345677"},
      {&precise, 0x4004, "8      0.12346   -0.33333    0.00000"},
      {&single, 0x4000, "8      0.12346   -0.33333    0.00000"},
      {&single, 0x4008, "8      0.123456791043281555"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.flavour) + " " + c.expected);
    qvmolostream out;
    out.SetFormat(QvFormat::XYZ);
    ASSERT_TRUE(out.SetFlavor(QvFormat::XYZ, c.flavour));
    out.openstring();
    ASSERT_EQ(QvWriteConstMolecule(out, *c.mol), QvWriteStatus::Written);
    EXPECT_EQ(out.GetFlavor(QvFormat::XYZ), c.flavour);
    const std::string text = out.GetString();
    // QvWriteMolecule needs a non-const molecule, so it gets a copy, owned here, and the shared
    // molecule stays unchanged for the later cases.
    std::unique_ptr<QvMCMolBase> copy(c.mol->CreateCopy());
    EXPECT_EQ(text, Write(*copy, QvFormat::XYZ, c.flavour));
    EXPECT_NE(text.find("2\nmethanol\n"), std::string::npos) << text;
    EXPECT_NE(text.find("2\nsecond\n"), std::string::npos) << text;
    EXPECT_NE(text.find(c.expected), std::string::npos) << text;
  }
}

TEST(MOPACWriterTest, KeywordsNetChargeAndZMatrix) {
  struct Case { const char* smiles; double charges[2]; const char* keywords; };
  // The net charge is the rounded sum of the partial charges, halves going away from zero: -0.25
  // twice gives -0.5 and CHARGE=-1, 1.0 and 0.5 give 1.5 and CHARGE=2. A sum of 0.4 rounds to 0,
  // and then the keyword is left out.
  const Case cases[] = {
      {"CC", {0, 0}, "AM1\n"},
      {"[NH4+].[Cl-]", {0, 0}, "AM1\n"},
      {"CC", {-0.25, -0.25}, "CHARGE=-1 AM1\n"},
      {"CC", {0.2, 0.2}, "AM1\n"},
      {"CC", {1.0, 0.5}, "CHARGE=2 AM1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smiles);
    QvGraphMolecule mol;
    ASSERT_TRUE(QvSmilesToMol(mol, c.smiles));
    for (int i = 0; i < 2; ++i) Atoms(mol)[i]->SetPartialCharge(c.charges[i]);
    const std::string text = Write(mol, QvFormat::MOPAC, 0x4000);
    EXPECT_EQ(text.substr(0, text.find('\n') + 1), c.keywords);
  }
  // Four atoms of a planar zig-zag: zeros where nothing is defined yet, dihedral 180.
  QvGraphMolecule chain;
  ASSERT_TRUE(QvSmilesToMol(chain, "*CCC"));
  // Atoms 1 and 4 lie on opposite sides of the bond between atoms 2 and 3, which makes the
  // dihedral 180. The first and last bonds are both 1.5 long.
  const double p[4][3] = {{0, 0, 0}, {1.5, 0, 0}, {2, 1.4, 0}, {3.5, 1.4, 0}};
  for (int i = 0; i < 4; ++i) chain.SetCoords(Atoms(chain)[i], p[i][0], p[i][1], p[i][2]);
  chain.SetTitle("chain");
  const std::string zmat = Write(chain, QvFormat::MOPAC, 0x4000);
  // The first atom has nothing to refer to, so its values and its three reference indices are
  // zero. Element 0 is written Xx here, not X as in XYZ.
  EXPECT_NE(zmat.find("\nchain\n  Xx    0.00000 1    0.00000 1    0.00000 1    0    0    0\n"),
            std::string::npos) << zmat;
  // The second atom has just a distance, 1.5 to atom 1; its angle, dihedral and other references
  // stay zero.
  EXPECT_NE(zmat.find("   C    1.50000 1    0.00000 1    0.00000 1    1    0    0\n"),
            std::string::npos) << zmat;
  EXPECT_NE(zmat.find(" 180.0000"), std::string::npos) << zmat;
  // The leading 1 is the flag after the dihedral. The fourth atom then takes its distance from
  // atom 3, its angle through atom 2 and its dihedral through atom 1.
  EXPECT_NE(zmat.find(" 1    3    2    1\n"), std::string::npos) << zmat;
  // The deck ends with a blank line after the last atom.
  EXPECT_EQ(zmat.substr(zmat.size() - 2), "\n\n");
  const std::string cartesian = Write(chain, QvFormat::MOPAC, 0x4003);
  EXPECT_EQ(cartesian.substr(0, 8), "XYZ AM1\n");
  // Cartesian lines carry a flag after each coordinate and no reference indices.
  EXPECT_NE(cartesian.find("   C    3.50000 1    1.40000 1    0.00000 1\n"), std::string::npos);
}

}  // namespace

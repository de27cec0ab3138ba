// V2000 molfile reading: counts-line flags, coordinate fields, atom symbols, isotopes,
// charges and radicals, hydrogen counts, R-group labels, bond marks, header forms, missing
// "M  END", truncated and hostile input, and gzipped SD files.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "chem/formats/mdl_reader.h"
#include "chem/formats/mdl_stereo.h"
#include "chem/formats/mol_reader.h"
#include "chem/model/graph_molecule.h"
#include "chem/model/group.h"
#include "chem/model/tag_data.h"
#include "format_test_util.h"
#include "foundation/tag_registry.h"
#include "molfile_builder.h"
#include "tests/support/temp_paths.h"

namespace {

using namespace QvChem;
using QvFormatTest::Atoms;
using QvFormatTest::Bonds;
using QvFormatTest::Contains;
using QvFormatTest::MolAtom;
using QvFormatTest::MolBond;
using QvFormatTest::Molfile;
using QvFormatTest::Warnings;

// Reads the first record of text as an MDL molfile (or another format of the family).
bool Read(const std::string& text, QvGraphMolecule& mol, std::string* messages = nullptr,
          unsigned format = QvFormat::MDL, unsigned flavour = 0x4000) {
  qvmolistream in;
  in.SetFormat(format);
  in.SetFlavor(format, flavour);
  // A text that cannot be opened also comes back as false, and messages then stays as the caller
  // left it.
  if (!in.openstring(text)) return false;
  bool ok = false;
  // Warnings returns the printed text, so the reader's own result leaves the lambda through ok.
  // The stream is local to this call, so records after the first in text are not reached.
  const std::string printed = Warnings([&] { ok = QvReadMolecule(in, mol); });
  if (messages) *messages = printed;
  return ok;
}

TEST(MdlReaderTest, CountsLineAndCoordinateFields) {
  const std::string atomLine = "    0.0000    0.0000    0.0000 C   0  0  0  0  0  0\n";
  struct Case {
    const char* counts;
    bool chiral;
  };
  // The counts line is cut into three-character fields and the chiral flag is the fifth, columns
  // 13 to 15. " 1 " there still counts as 1, while a 1 in columns 16 to 18 belongs to the sixth
  // field and must leave the flag false.
  const Case cases[] = {
      {"  1  0  0  0  1  0  0  0  0  0999 V2000", true},
      {"  1  0  0  0 1   0  0  0  0  0999 V2000", true},   // left-justified
      {"  1  0  0  0  0  1  0  0  0  0999 V2000", false},  // the next field
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.counts);
    QvGraphMolecule mol;
    ASSERT_TRUE(Read(std::string("t\n  QvTest\n\n") + c.counts + "\n" + atomLine + "M  END\n", mol));
    EXPECT_EQ(mol.GetData<bool>(QvMDLParityTag()), c.chiral);
  }

  struct Coordinate {
    const char* field;
    float value;
  };
  // Each field is ten characters wide and the number has to run up to the last column. "   -1.250
  // " ends in a blank and "    1.2x00" has a letter inside, so both give 0 rather than the part
  // that could be read. "12345.6789" fills all ten columns with no blank before it.
  const Coordinate coordinates[] = {
      {"   -1.2500", -1.25f}, {"1.25      ", 0.0f}, {"   -1.250 ", 0.0f},
      {"12345.6789", 12345.6789f}, {"  -12.0000", -12.0f}, {"    1.2x00", 0.0f},
  };
  for (const Coordinate& c : coordinates) EXPECT_FLOAT_EQ(QvParseV2000Coordinate(c.field), c.value) << c.field;
}

TEST(MdlReaderTest, V3000IsRecognisedOnlyInItsColumns) {
  QvGraphMolecule mol;
  std::string messages;
  // Here V3000 starts in column 35. A false result alone would not tell which reader had refused
  // the text, so the message is checked as well.
  EXPECT_FALSE(Read("t\n  QvTest\n\n  0  0  0     0  0            999 V3000\nM  V30 BEGIN CTAB\n", mol,
                    &messages));
  // The V3000 reader takes the table, which is cut short after its first line.
  EXPECT_TRUE(Contains(messages, "Invalid V3000 connection table count line!"));
  // "V3000" in another column is a V2000 counts line.
  EXPECT_TRUE(Read("t\n  QvTest\n\n  1  0  0  0  0  0  0  0  0  0999  V3000\n"
                   "    0.0000    0.0000    0.0000 N   0  0\nM  END\n", mol));
  // The V starts in column 36 here. One atom in the molecule shows that the atom line was read in
  // V2000 form.
  EXPECT_EQ(mol.NumAtoms(), 1u);
}

TEST(MdlReaderTest, AtomSymbolsIsotopesChargesAndHydrogens) {
  struct Case {
    const char* why;
    std::string line;  // atom line
    // These lines go between the atom line and "M  END".
    std::vector<std::string> properties;
    // Element 0 stands for an atom that is no element, and isotope 0 for an unspecified mass. The
    // hydrogens are implicit ones, which follow from valence, charge and radical.
    unsigned element, isotope, hydrogens, map;
    int charge;
    // An unknown symbol such as "Xyz" is kept as the name. "R1" keeps its name and also gives map
    // index 1, while a bare "R#" leaves both empty.
    const char* name;
  };
  // Three ten-column coordinates and a blank make 31 characters, so the symbol appended to this
  // starts in column 32. The rows that write their coordinates out do so to place the symbol
  // elsewhere.
  const std::string xyz = "    0.0000    0.0000    0.0000 ";
  // The charge is 4 minus the code: 3 gives +1, and the out-of-range -1 gives +5. Code 4 is a
  // doublet radical instead, which costs carbon one of its four hydrogens; a triplet costs two.
  // The M  ISO and M  CHG rows name atom 2 in a one-atom record, yet they still reset atom 1,
  // because such a line replaces the values from the atom lines of the whole table. In the valence
  // field 2 leaves two hydrogens, and 15 means a valence of zero.
  const Case cases[] = {
      {"chlorine", xyz + "Cl  0  0", {}, 17, 0, 1, 0, 0, ""},
      {"chlorine a column late", "    0.0000    0.0000    0.0000  Cl 0  0", {}, 17, 0, 1, 0, 0, ""},
      {"three letters", xyz + "Xyz 0  0", {}, 0, 0, 0, 0, 0, "Xyz"},
      {"R#", xyz + "R#  0  0", {}, 0, 0, 0, 0, 0, ""},
      {"R1", xyz + "R1  0  0", {}, 0, 0, 0, 1, 0, "R1"},
      {"deuterium", xyz + "D   0  0", {}, 1, 2, 1, 0, 0, ""},
      {"deuterium with mass difference 1", xyz + "D   1  0", {}, 1, 2, 1, 0, 0, ""},
      {"M  ISO resets", xyz + "D   0  0", {"M  ISO  1  2  5"}, 1, 0, 1, 0, 0, ""},
      {"carbon 13", xyz + "C   1  0", {}, 6, 13, 4, 0, 0, ""},
      {"charge code 3", xyz + "N   0  3", {}, 7, 0, 4, 0, 1, ""},
      {"charge code -1", xyz + "S   0 -1", {}, 16, 0, 1, 0, 5, ""},
      {"doublet radical", xyz + "C   0  4", {}, 6, 0, 3, 0, 0, ""},
      {"M  CHG clears the radical", xyz + "C   0  4", {"M  CHG  1  2 -1"}, 6, 0, 4, 0, 0, ""},
      {"M  RAD triplet", xyz + "C   0  0", {"M  RAD  1   1   3"}, 6, 0, 2, 0, 0, ""},
      {"hydrogen count code on an isolated atom", xyz + "C   0  0  0  5", {}, 6, 0, 4, 0, 0, ""},
      {"valence field", xyz + "C   0  0  0  0  0  2", {}, 6, 0, 2, 0, 0, ""},
      {"zero valence", xyz + "C   0  0  0  0  0 15", {}, 6, 0, 0, 0, 0, ""},
      {"atom map", xyz + "C   0  0  0  0  0  0  0  0  0  7", {}, 6, 0, 4, 7, 0, ""},
      {"tab expanded to column 33", "    0.0000    0.0000    0.0000\tN   0  0", {}, 7, 0, 3, 0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // The counts line declares one atom and no bonds, so the property lines may follow the atom
    // line at once.
    std::string text = "t\n  QvTest\n\n  1  0  0  0  0  0  0  0  0  0999 V2000\n" + c.line + "\n";
    for (const std::string& p : c.properties) text += p + "\n";
    QvGraphMolecule mol;
    ASSERT_TRUE(Read(text + "M  END\n", mol));
    const QvAtomBase& atom = *Atoms(mol)[0];
    EXPECT_EQ(atom.GetAtomicNum(), c.element);
    EXPECT_EQ(atom.GetIsotope(), c.isotope);
    EXPECT_EQ(atom.GetImplicitHCount(), c.hydrogens);
    EXPECT_EQ(atom.GetMapIdx(), c.map);
    EXPECT_EQ(atom.GetFormalCharge(), c.charge);
    EXPECT_STREQ(atom.GetName(), c.name);
  }
}

TEST(MdlReaderTest, HydrogenCountCodesGiveTheCountTheyName) {
  // H2 on the carbon of C-O: the field, not the default valence, gives its hydrogens.
  QvGraphMolecule mol;
  // The code is one more than the hydrogen count, so that 0 can mean "not given": code 3 asks for
  // two. The last carbon leaves the field at 0 and gets the default, 4 minus its one bond.
  ASSERT_TRUE(Read(Molfile("t", {{0, 0, 0, "C", 0, 0, 0, 3}, {1, 0, 0, "O"}, {2, 0, 0, "C"}},
                           {{1, 2}, {2, 3}}), mol));
  EXPECT_EQ(Atoms(mol)[0]->GetImplicitHCount(), 2u);
  EXPECT_EQ(Atoms(mol)[2]->GetImplicitHCount(), 3u);
}

TEST(MdlReaderTest, RGroupLabels) {
  QvGraphMolecule mol;
  std::string messages;
  // The first M  RGP line holds two atom and label pairs, (1, 1) and (1, 2), both for atom 1; the
  // second gives atom 3 the label 300. The labels are stored as map indices.
  ASSERT_TRUE(Read(Molfile("t", {{0, 0, 0, "R#"}, {1, 0, 0, "C"}, {2, 0, 0, "R#"}}, {{1, 2}, {2, 3}},
                           {"M  RGP  2   1   1   1   2", "M  RGP  1   3 300"}),
                   mol, &messages));
  EXPECT_TRUE(Contains(messages, "Ignored unsupported multiple Rgroup labels at line: M  RGP  2   1   1   1   2"));
  EXPECT_EQ(Atoms(mol)[0]->GetMapIdx(), 1u);  // the first label is kept
  EXPECT_EQ(Atoms(mol)[2]->GetMapIdx(), 300u);  // labels above 255 are kept whole
  EXPECT_EQ(Atoms(mol)[2]->GetAtomicNum(), 0u);
}

TEST(MdlReaderTest, BondTypesAndMarks) {
  // Ethylene with stereo 3 on its double bond, then with stereo 0, both drawn trans.
  for (int stereo : {3, 0}) {
    SCOPED_TRACE(stereo);
    QvGraphMolecule mol;
    ASSERT_TRUE(Read(Molfile("t", {{0, 0, 0, "F"}, {1, 0, 0, "C"}, {1.5, 0.87, 0, "C"}, {2.5, 0.87, 0, "F"}},
                             {{1, 2}, {2, 3, 2, stereo}, {3, 4}}), mol));
    const QvBondBase& bond = *Bonds(mol)[1];
    EXPECT_EQ(bond.GetOrder(), 2u);
    // Stereo 3 is stored as mark 6, and stereo 0 leaves no mark.
    EXPECT_EQ(QvGetMDLBondMark(bond), stereo == 3 ? 6u : 0u);
    // The drawing is the same in both rounds, so the difference comes from the field alone: with
    // stereo 0 the coordinates decide the geometry, with stereo 3 it stays unspecified.
    EXPECT_EQ(bond.HasStereoSpecified(64), stereo == 0);
  }
  struct Case {
    int type, stereo;
    unsigned order, mark;
    const char* message;
  };
  // Stored marks are numbered differently from the file: wedge 1 becomes 2, hash 6 becomes 1 and
  // either 4 becomes 5. On a double bond 4 is treated as the 3 that was meant and gives mark 6. A
  // wedge on a double or triple bond is dropped with a message, and the bond keeps its order.
  const Case cases[] = {
      {1, 1, 1, 2, nullptr}, {1, 6, 1, 1, nullptr}, {1, 4, 1, 5, nullptr},
      {2, 4, 2, 6, "Invalid double either stereomark corrected on bond number 1 of t"},
      {2, 1, 2, 0, "Invalid double bond stereomark ignored on bond number 1 of t"},
      {3, 1, 3, 0, "Invalid bond stereomark ignored on bond number 1 of t"},
      {4, 0, 2, 0, nullptr},  // aromatic, kekulized
      {8, 0, 1, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << " " << c.stereo);
    QvGraphMolecule mol;
    std::string messages;
    ASSERT_TRUE(Read(Molfile("t", {{0, 0, 0, "C"}, {1, 0, 0, "C"}}, {{1, 2, c.type, c.stereo}}), mol,
                     &messages));
    EXPECT_EQ(Bonds(mol)[0]->GetOrder(), c.order);
    EXPECT_EQ(QvGetMDLBondMark(*Bonds(mol)[0]), c.mark);
    // A null message checks nothing, so those rows do not prove that the reader was silent.
    if (c.message) {
      EXPECT_TRUE(Contains(messages, c.message)) << messages;
    }
  }
  // Benzene written with aromatic bonds gets alternating orders and model-2 aromaticity.
  std::vector<MolAtom> ring;
  std::vector<MolBond> bonds;
  for (int i = 0; i < 6; ++i) {
    // 1.0472 is 60 degrees in radians, which puts the atoms on a regular hexagon.
    ring.push_back({std::cos(i * 1.0472), std::sin(i * 1.0472), 0, "C"});
    // Atom numbers in a molfile start at 1. For i = 5 the second number is 6 % 6 + 1 = 1, which
    // closes the ring.
    bonds.push_back({i + 1, (i + 1) % 6 + 1, 4});
  }
  QvGraphMolecule benzene;
  ASSERT_TRUE(Read(Molfile("benzene", ring, bonds), benzene));
  unsigned doubles = 0;
  for (const QvBondBase* bond : Bonds(benzene)) doubles += bond->GetOrder() == 2;
  EXPECT_EQ(doubles, 3u);
  EXPECT_TRUE(Atoms(benzene)[0]->IsAromatic());
  // One double and one single ring bond use three of carbon's four valences.
  EXPECT_EQ(Atoms(benzene)[0]->GetImplicitHCount(), 1u);
}

TEST(MdlReaderTest, IllegalBondsFailTheRecord) {
  // In turn: a bond from an atom to itself, an atom number above the two declared, atom number 0,
  // and the same bond given twice with its ends swapped.
  for (const char* line : {"  1  1  1  0", "  1  3  1  0", "  0  2  1  0", "  1  2  1  0\n  2  1  1  0"}) {
    SCOPED_TRACE(line);
    // A single bond line is 12 characters long, so a longer string holds two lines and the counts
    // line must declare 2 bonds. With 1 declared, the duplicate would not be read as a bond.
    const std::string text = "t\n  QvTest\n\n  2  " + std::string(std::string(line).size() > 12 ? "2" : "1") +
                             "  0  0  0  0  0  0  0  0999 V2000\n"
                             "    0.0000    0.0000    0.0000 C   0  0\n"
                             "    1.0000    0.0000    0.0000 C   0  0\n" + line + "\nM  END\n";
    QvGraphMolecule mol;
    std::string messages;
    EXPECT_FALSE(Read(text, mol, &messages));
    EXPECT_TRUE(Contains(messages, "Illegal bond specification for \"t\""));
  }
}

TEST(MdlReaderTest, HeaderForms) {
  const std::string body = "  1  0  0  0  0  0  0  0  0  0999 V2000\n"
                           "    1.0000    0.0000    0.0000 O   0  0\nM  END\n";
  // The reads below share this molecule, so each one also has to replace the title, comment and
  // dimension left by the one before.
  QvGraphMolecule mol;
  // A title-only record is passed over in SD files.
  qvmolistream in;
  in.SetFormat(QvFormat::SDF);
  // The dimension code stands in columns 21 and 22 of the program line. All z values are 0, so the
  // 3 expected below can come only from that code.
  ASSERT_TRUE(in.openstring("lonely\n$$$$\nwater\n  QvTest            3D\ncomment\n" + body + "$$$$\n"));
  ASSERT_TRUE(QvReadMolecule(in, mol));
  EXPECT_STREQ(mol.GetTitle(), "water");
  EXPECT_STREQ(QvGetMolComment(mol), "comment");
  EXPECT_EQ(mol.GetDimension(), 3u);
  EXPECT_EQ(Atoms(mol)[0]->GetImplicitHCount(), 2u);

  // The program line first: dimension from it, comment from the second line.
  ASSERT_TRUE(Read("  QvTest  01012500002D\nmade by hand\n" + body, mol));
  EXPECT_EQ(mol.GetDimension(), 2u);
  EXPECT_STREQ(QvGetMolComment(mol), "made by hand");
  // The program line doubles as the title, without its leading blanks.
  EXPECT_STREQ(mol.GetTitle(), "QvTest  01012500002D");

  // $MDL wrapper.
  ASSERT_TRUE(Read("$MDL  REV  1\n$MOL\n$HDR\nwrapped\n  QvTest\n\n$END HDR\n$CTAB\n" + body, mol));
  EXPECT_STREQ(mol.GetTitle(), "wrapped");

  // Long titles are kept whole with a warning.
  std::string messages;
  const std::string title(90, 'x');
  ASSERT_TRUE(Read(title + "\n  QvTest\n\n" + body, mol, &messages));
  // The 90 characters exceed the limit of 80, which leads to a warning and not to a cut.
  EXPECT_EQ(mol.GetTitle(), title);
  EXPECT_TRUE(Contains(messages, "title line exceeds 80 characters"));
}

TEST(MdlReaderTest, PropertyBlockWithoutEndRunsToTheEndOfTheInput) {
  qvmolistream in;
  in.SetFormat(QvFormat::SDF);
  const std::string first = "a\n  QvTest\n\n  1  0  0  0  0  0  0  0  0  0999 V2000\n"
                            "    0.0000    0.0000    0.0000 C   0  0\n";
  // The first record lacks its "M  END", while the second is complete.
  ASSERT_TRUE(in.openstring(first + "$$$$\n" + Molfile("b", {{0, 0, 0, "N"}}, {}) + "$$$$\n"));
  QvGraphMolecule mol;
  ASSERT_TRUE(QvReadMolecule(in, mol));
  EXPECT_STREQ(mol.GetTitle(), "a");
  // The "$$$$" line did not stop the first read, so record "b" was used up as part of its property
  // block and nothing is left.
  EXPECT_FALSE(QvReadMolecule(in, mol));
}

TEST(MdlReaderTest, ChiralFlagAndFlavourMakeAStereoGroup) {
  // The closing true sets the chiral flag on the counts line. The wedge from the carbon to F gives
  // the table a stereocentre to put in a group.
  const std::string wedged = Molfile(
      "t", {{0, 0, 0, "C"}, {0, 1, 0, "F"}, {0.87, -0.5, 0, "Cl"}, {-0.87, -0.5, 0, "Br"}},
      {{1, 2, 1, 1}, {1, 3}, {1, 4}}, {}, true);
  QvGraphMolecule mol;
  // Bit 0x8 of the flavour asks for the group; the second read uses the same text without it.
  ASSERT_TRUE(Read(wedged, mol, nullptr, QvFormat::MDL, 0x4008));
  // The check has to stop the test here, because Target() below needs a group to point at.
  ASSERT_EQ(mol.NumGroups(), 1u);
  std::unique_ptr<QvSystem::QvIterBase<QvGroupBase>> groups(mol.GetGroups());
  EXPECT_EQ(groups->Target()->GetGroupType(), 1u);
  ASSERT_TRUE(Read(wedged, mol, nullptr, QvFormat::MDL, 0x4000));
  // This also shows that the group from the first read does not survive in the reused molecule.
  EXPECT_EQ(mol.NumGroups(), 0u);
}

TEST(MdlReaderTest, TruncatedAndHostileInput) {
  const std::string whole = Molfile("first", {{0, 0, 0, "C"}, {1, 0, 0, "O"}}, {{1, 2}}) + "$$$$\n";
  const std::string second = Molfile("second", {{0, 0, 0, "N"}, {1, 0, 0, "C"}}, {{1, 2}});
  // Every cut inside the second record keeps the first and reports the cut.
  for (size_t cut : {size_t(3), size_t(30), second.find("V2000") + 7, second.find("  1  2") + 2}) {
    SCOPED_TRACE(cut);
    qvmolistream in;
    in.SetFormat(QvFormat::SDF);
    ASSERT_TRUE(in.openstring(whole + second.substr(0, cut)));
    QvGraphMolecule mol;
    ASSERT_TRUE(QvReadMolecule(in, mol));
    EXPECT_STREQ(mol.GetTitle(), "first");
    bool ok = true;
    const std::string messages = Warnings([&] { ok = QvReadMolecule(in, mol); });
    EXPECT_FALSE(ok);
    EXPECT_TRUE(Contains(messages, "is cut short by the end of the input")) << messages;
  }
  // Counts far beyond the lines that follow allocate nothing ahead and fail cleanly.
  QvGraphMolecule mol;
  // In three-column fields "999999" declares 999 atoms and 999 bonds, but a single atom line
  // follows.
  EXPECT_FALSE(Read("t\n  QvTest\n\n999999  0  0  0  0  0999 V2000\n"
                    "    0.0000    0.0000    0.0000 C   0  0\n", mol));
  // Binary noise and overlong lines.
  std::string noise(5000, '\xff');
  noise[100] = '\n';
  noise[4000] = '\n';
  EXPECT_FALSE(Read(noise + "\n" + std::string(200, '9') + "\n", mol));
}

// A damaged record between two good ones: both good ones come back, the damaged one is a
// failed record with a warning naming it and one naming the fault.
TEST(MdlReaderTest, DamagedRecordsFailBetweenGoodOnes) {
  const std::string before = Molfile("before", {{0, 0, 0, "C"}, {1, 0, 0, "O"}}, {{1, 2}}) + "$$$$\n";
  const std::string after = Molfile("after", {{0, 0, 0, "N"}}, {}) + "$$$$\n";
  const std::string atoms = "    0.0000    0.0000    0.0000 C   0  0\n"
                            "    1.0000    0.0000    0.0000 C   0  0\n";
  const std::string bond = "  1  2  1  0\n";
  struct Case {
    const char* why;
    std::string record;
    // Part of the warning that must name the fault, besides the general one naming the record.
    const char* fault;
  };
  // In the shifted row three extra blanks move the second atom line to the right, so the symbol
  // columns 32 to 34 hold "00 ", the end of the z coordinate. In the V3000 row the V stands in
  // column 37, so the line counts as V2000 with no atoms, and the lines after it are taken for
  // atom lines. The nan and -inf rows show that text which parses as a number must still be
  // finite.
  const Case cases[] = {
      {"negative atom count", " -2  1  0  0  0  0  0  0  0  0999 V2000\n" + atoms + bond,
       "Invalid V2000 counts line"},
      {"letters in the atom count", " x2  1  0  0  0  0  0  0  0  0999 V2000\n" + atoms + bond,
       "Invalid V2000 counts line"},
      {"zero atoms, then atom lines", "  0  0  0  0  0  0  0  0  0  0999 V2000\n" + atoms,
       "declares no atoms but holds atom lines"},
      {"V3000 pushed out of its columns",
       "  0  0  0     0  0            999   V3000\nM  V30 BEGIN CTAB\nM  V30 COUNTS 1 0 0 0 0\n"
       "M  V30 BEGIN ATOM\nM  V30 1 C 0 0 0 0\nM  V30 END ATOM\nM  V30 END CTAB\n",
       "declares no atoms but holds atom lines"},
      {"columns shifted into the symbol",
       "  2  1  0  0  0  0  0  0  0  0999 V2000\n    0.0000    0.0000    0.0000 C   0  0\n"
       "       1.0000    0.0000    0.0000 C   0  0\n" + bond,
       "Unknown atom symbol \"00 \" of atom 2 in \"bad\""},
      {"NaN coordinate",
       "  2  1  0  0  0  0  0  0  0  0999 V2000\n       nan    0.0000    0.0000 C   0  0\n"
       "    1.0000    0.0000    0.0000 C   0  0\n" + bond,
       "Non-finite coordinate of atom 1 in V2000 record \"bad\""},
      {"infinite coordinate",
       "  2  1  0  0  0  0  0  0  0  0999 V2000\n    0.0000      -inf    0.0000 C   0  0\n"
       "    1.0000    0.0000    0.0000 C   0  0\n" + bond,
       "Non-finite coordinate of atom 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // The closing "$$$$" is where the reader must pick up again after the failure, or "after"
    // would be lost.
    const std::string bad = "bad\n  QvTest            2D\n\n" + c.record + "M  END\n$$$$\n";
    const auto read = QvFormatTest::ReadEveryRecord<qvmolistream, QvGraphMolecule>(
        before + bad + after, QvFormat::SDF);
    // Titles are collected from good records and failures are counted apart, so both are needed to
    // show that just the middle record was refused.
    EXPECT_EQ(read.titles, (std::vector<std::string>{"before", "after"}));
    EXPECT_EQ(read.failures, 1u);
    EXPECT_TRUE(Contains(read.warnings, "Error reading molecule \"bad\"")) << read.warnings;
    EXPECT_TRUE(Contains(read.warnings, c.fault)) << read.warnings;
  }

  // A record that declares no atoms and has none is no damage; an unknown but letter-only
  // symbol keeps its record with a warning.
  const std::string empty = "empty\n  QvTest\n\n  0  0  0  0  0  0  0  0  0  0999 V2000\nM  END\n$$$$\n";
  // "Xx" is no known symbol but consists of letters, so it draws a warning and stays. "A" is
  // accepted without one, which the last check confirms.
  const std::string odd = Molfile("odd", {{0, 0, 0, "Xx"}, {1, 0, 0, "A"}}, {{1, 2}}) + "$$$$\n";
  const auto read = QvFormatTest::ReadEveryRecord<qvmolistream, QvGraphMolecule>(
      before + empty + odd + after, QvFormat::SDF);
  // "empty" appears neither among the titles nor as a failure: a record without atoms is passed
  // over.
  EXPECT_EQ(read.titles, (std::vector<std::string>{"before", "odd", "after"}));
  EXPECT_EQ(read.failures, 0u);
  EXPECT_TRUE(Contains(read.warnings, "Unknown atom symbol \"Xx \" of atom 1 in \"odd\"")) << read.warnings;
  EXPECT_FALSE(Contains(read.warnings, "atom 2 in \"odd\"")) << read.warnings;
}

TEST(MdlReaderTest, GzippedSdFileReadsLikeThePlainOne) {
  const std::string sdf = "/usr/share/RDKit/Projects/DbCLI/testData/bzr.sdf";
  if (!std::filesystem::exists(sdf)) GTEST_SKIP() << sdf << " is absent (package rdkit-data)";
  const QvTest::TempFile packed("bzr.sdf.gz");
  // The shell writes the packed copy, and a status other than 0 ends the test before the copy is
  // read.
  ASSERT_EQ(std::system(("gzip -c '" + sdf + "' > '" + packed.Path() + "'").c_str()), 0);
  qvmolistream plain(sdf), gz(packed.Path());
  QvGraphMolecule a, b;
  size_t count = 0;
  // The plain file sets the pace and the packed one must deliver a record for each of its records.
  // The assertion ends the test at the first one missing, before b could be compared with stale
  // contents.
  while (QvReadMolecule(plain, a)) {
    ASSERT_TRUE(QvReadMolecule(gz, b));
    EXPECT_STREQ(a.GetTitle(), b.GetTitle());
    EXPECT_EQ(a.NumAtoms(), b.NumAtoms());
    EXPECT_EQ(a.NumBonds(), b.NumBonds());
    ++count;
  }
  // The loop ends with the plain file, so surplus records in the packed one would show up only
  // here.
  EXPECT_FALSE(QvReadMolecule(gz, b));
  // The fixed count guards against a loop that ran too few times: had both streams ended early or
  // failed to open, the comparisons above would have passed.
  EXPECT_EQ(count, 163u);
}

}  // namespace

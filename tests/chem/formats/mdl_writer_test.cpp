// MDL connection-table writing: header lines, V2000 counts, atom and bond lines, property
// lines, the choice of V3000 and its blocks, long collection lines, and what the reader makes
// of the result.

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "chem/formats/mdl_stereo.h"
#include "chem/formats/mdl_valence.h"
#include "chem/formats/mdl_writer.h"
#include "chem/formats/mol_reader.h"
#include "chem/model/graph_molecule.h"
#include "chem/model/group.h"
#include "chem/model/tag_data.h"
#include "chem/smiles/smiles_to_mol.h"
#include "format_test_util.h"
#include "foundation/tag_registry.h"

namespace {

using namespace QvChem;
using QvFormatTest::Atoms;
using QvFormatTest::Bonds;
using QvFormatTest::Contains;
using QvFormatTest::Warnings;

// Builds small molecules in memory, writes them with QvAppendMDLMolecule and compares the text
// with expected MDL records, by line index, by whole line or by substring. Record produces the
// text and Lines splits it, so in V2000 output indexes 0 to 3 are title, program line, comment and
// counts, and atom lines start at index 4. Flavour bits choose what is written, and kNoTime keeps
// the clock out of the program line. Two tests also pass the text back through QvReadMolecule to
// see that it survives a round trip. Each test makes its own molecules, so order does not matter.
constexpr unsigned kNoTime = QvOFlavor::MDL::NoTimeStamp;
constexpr unsigned kBondStereoTag = QvSystem::QvFixedTag::BondStereo;

// Blank lines stay as empty strings, which keeps the indexes used by the tests fixed. The newline
// that ends the text adds no extra element, so the size is the number of lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// A flavour given by the caller replaces the whole default, so kNoTime has to be repeated unless
// the test wants the time stamp.
std::string Record(const QvMolBase& mol, unsigned flavour = 0x7 | kNoTime) {
  std::string text;
  QvAppendMDLMolecule(text, mol, flavour);
  return text;
}

// Compares whole lines, so a missing column or a trailing blank fails here where a substring
// search would pass.
bool HasLine(const std::string& text, const std::string& line) {
  for (const std::string& l : Lines(text))
    if (l == line) return true;
  return false;
}

// A chain of n carbons along x.
void Chain(QvGraphMolecule& mol, unsigned n) {
  QvAtomBase* previous = nullptr;
  for (unsigned i = 0; i < n; ++i) {
    QvAtomBase* atom = mol.NewAtom(6u);
    // Atom i sits at x = 1.5 * i, which is why atom 2 is later expected at 1.500000. Hydrogen
    // counts are left alone; tests whose result depends on them set them afterwards.
    mol.SetCoords(atom, 1.5 * i, 0.0, 0.0);
    if (previous) mol.NewBond(previous, atom, 1);
    previous = atom;
  }
}

TEST(MdlWriterTest, HeaderAndEmptyMolecules) {
  QvGraphMolecule empty;
  // With no atoms the record is still complete: three header lines, a counts line of zeros and the
  // end line.
  EXPECT_EQ(Lines(Record(empty)),
            (std::vector<std::string>{"", "  -QvChem-          2D", "",
                                      "  0  0  0     0  0  0  0  0  0999 V2000", "M  END"}));
  // Bit 0x8 asks for V3000. For an empty molecule only the counts line changes, and no V30 block
  // follows it.
  EXPECT_EQ(Lines(Record(empty, 0x8 | kNoTime)),
            (std::vector<std::string>{"", "  -QvChem-          2D", "",
                                      "  0  0  0     0  0            999 V3000", "M  END"}));
  QvGraphMolecule mol;
  mol.NewAtom(6u);
  mol.SetDimension(3);
  mol.SetTitle("x");
  EXPECT_EQ(Lines(Record(mol))[1], "  -QvChem-          3D");
  // With the clock: month, day, year, hour and minute in ten digits.
  const std::string stamped = Lines(Record(mol, 0x7))[1];
  // Two blanks and eight characters of program name, ten digits of time and two characters of
  // dimension make 22.
  ASSERT_EQ(stamped.size(), 22u);
  EXPECT_EQ(stamped.substr(0, 10), "  -QvChem-");
  // The digits depend on when the test runs, so only their kind is checked.
  EXPECT_EQ(stamped.substr(10, 10).find_first_not_of("0123456789"), std::string::npos);
  EXPECT_EQ(stamped.substr(20), "3D");

  mol.SetTitle(std::string(81, 't'));
  QvSetMolComment(mol, std::string(85, 'c'));
  std::string text;
  // Warnings runs the lambda and returns what was reported meanwhile, so text is filled by the
  // time the next lines look at it.
  const std::string messages = Warnings([&] { text = Record(mol); });
  EXPECT_EQ(Lines(text)[0], std::string(80, 't'));
  EXPECT_EQ(Lines(text)[2], std::string(80, 'c'));
  // The message quotes the title in full, all 81 characters, although the record holds 80.
  EXPECT_TRUE(Contains(messages, "Truncating title to 80 characters for " + std::string(81, 't')));
  EXPECT_TRUE(Contains(messages, "Truncating comment to 80 characters for"));
  // Line breaks in a title would shift every later line.
  mol.SetTitle("two\nlines");
  EXPECT_TRUE(Contains(Warnings([&] { text = Record(mol); }), "Line breaks in the title"));
  EXPECT_EQ(Lines(text)[0], "two lines");
  // Title, program line, comment, counts, one atom and the end line make six; a break let through
  // would make seven.
  EXPECT_EQ(Lines(text).size(), 6u);
}

TEST(MdlWriterTest, AtomLineFields) {
  struct Case {
    const char* why;
    unsigned element;
    int charge;
    unsigned isotope;
    double x;
    const char* line;  // expected atom line
  };
  // Coordinates have ten columns, so the limits are 99999.9999 and, with a column spent on the
  // sign, -9999.9999. The two fields after the symbol are the mass difference (13 - 12 = 1 for
  // 13C, and 0 for 12C, the same as no isotope) and the charge code (4 - 1 = 3 for +1). A charge
  // of +4 has no code and leaves 0.
  const Case cases[] = {
      {"plain", 6, 0, 0, 1.25, "    1.2500    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0"},
      {"clamped high", 6, 0, 0, 123456.7, "99999.9999    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0"},
      {"clamped low", 6, 0, 0, -12345.6, "-9999.9999    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0"},
      {"fits", 6, 0, 0, 99999.9999, "99999.9999    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0"},
      {"13C", 6, 0, 13, 0, "    0.0000    0.0000    0.0000 C   1  0  0  0  0  0  0  0  0  0  0  0"},
      {"12C", 6, 0, 12, 0, "    0.0000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0"},
      {"cation", 7, 1, 0, 0, "    0.0000    0.0000    0.0000 N   0  3  0  0  0  0  0  0  0  0  0  0"},
      {"charge +4", 6, 4, 0, 0, "    0.0000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    QvGraphMolecule mol;
    QvAtomBase* atom = mol.NewAtom(c.element);
    atom->SetFormalCharge(c.charge);
    atom->SetIsotope(c.isotope);
    // Gives the atom the hydrogens the MDL rule implies, so the valence field stays 0. A carbon
    // left without hydrogens would get 15 there.
    atom->SetImplicitHCount(QvGetMDLImplicitHCount(*atom));
    mol.SetCoords(atom, c.x, 0.0, 0.0);
    const std::string text = Record(mol, kNoTime);
    EXPECT_EQ(Lines(text)[4], c.line);
  }
}

TEST(MdlWriterTest, CoordinatesAreFormattedAsPrintfFormatsThem) {
  // Exact ties (1/32 is 312.5 ten-thousandths), negative zero, small negatives, the field's
  // edges and a spread of ordinary values.
  std::vector<float> values = {0.03125f, 0.09375f, -0.03125f, 0.015625f, -0.0f, -0.00001f,
                               -0.00005f, 9999.99995f, -9999.99995f, 99999.99f, 0.5f, -1.5f};
  // The fixed seed repeats the same values on each run, and the unsigned arithmetic wraps modulo
  // 2^32 as the generator needs.
  uint32_t seed = 12345;
  for (int i = 0; i < 20000; ++i) {
    seed = seed * 1664525u + 1013904223u;
    // Dropping 8 bits leaves 24, which a float holds exactly, so unit lies in [0, 1). The next
    // line spreads it over about ±100000, ±10 or ±0.01 in turn, covering clamped, ordinary and
    // nearly zero values.
    const float unit = static_cast<float>(seed >> 8) / 16777216.0f;
    values.push_back((unit - 0.5f) * (i % 3 == 0 ? 200000.0f : i % 3 == 1 ? 20.0f : 0.02f));
  }
  for (float value : values) {
    QvGraphMolecule mol;
    mol.SetCoords(mol.NewAtom(6u), value, 0.0f, 0.0f);
    char expected[64];
    const int n = std::snprintf(expected, sizeof expected, "%10.4f", value);
    std::string want(expected, n);
    // A length above 10 means the number does not fit its columns, and the nearest limit is
    // expected. As a float, -9999.99995 is -10000, which prints as 11 characters and becomes
    // -9999.9999; +10000.0000 has 10 and stays.
    if (n > 10) want = value > 0 ? "99999.9999" : "-9999.9999";
    ASSERT_EQ(Lines(Record(mol))[4].substr(0, 10), want) << value;
  }
}

TEST(MdlWriterTest, PropertyLinesListEveryEntry) {
  QvGraphMolecule mol;
  Chain(mol, 10);
  const std::vector<QvAtomBase*> atoms = Atoms(mol);
  // Nine charged atoms are one more than the eight entries a property line holds, so a second line
  // with a count of 1 must follow.
  for (int i = 0; i < 9; ++i) atoms[i]->SetFormalCharge(i % 2 ? 1 : -1);
  atoms[9]->SetIsotope(13);
  atoms[0]->SetIsotope(12);
  for (QvAtomBase* atom : atoms) atom->SetImplicitHCount(QvGetMDLImplicitHCount(*atom));
  std::string text = Record(mol, 0x1 | kNoTime);
  EXPECT_TRUE(HasLine(text, "M  CHG  8   1  -1   2   1   3  -1   4   1   5  -1   6   1   7  -1   8   1"));
  EXPECT_TRUE(HasLine(text, "M  CHG  1   9  -1"));
  // 12C cannot be a mass difference, so it is listed even without the isotope bit; 13C is a
  // difference of 1 in its atom line.
  EXPECT_TRUE(HasLine(text, "M  ISO  2   1  12  10  13"));
  // Index 13 is the tenth atom line. The symbol takes columns 31 to 33 and the mass difference the
  // two after it.
  EXPECT_EQ(Lines(text)[13].substr(31, 5), "C   1");

  // A charge outside -3..+3 lists every charged atom, with or without the charge bit.
  QvGraphMolecule big;
  Chain(big, 2);
  Atoms(big)[0]->SetFormalCharge(4);
  Atoms(big)[1]->SetFormalCharge(-1);
  text = Record(big, kNoTime);
  // The charge list overrides the charges in the atom lines, so once +4 forces the list, the -1
  // has to be in it too. The atom line of the +4 itself shows 0.
  EXPECT_TRUE(HasLine(text, "M  CHG  2   1   4   2  -1"));
  EXPECT_EQ(Lines(text)[4].substr(36, 3), "  0");
}

TEST(MdlWriterTest, RadicalsValencesAndRGroups) {
  // A neutral carbon with three bonds and no hydrogens is a doublet radical.
  QvGraphMolecule mol;
  // The centre is atom 2: one chain bond and two added ones give it three. Its neighbours get
  // three hydrogens each so that they are not radicals as well.
  Chain(mol, 2);
  QvAtomBase* centre = Atoms(mol)[1];
  for (int i = 0; i < 2; ++i) mol.NewBond(centre, mol.NewAtom(6u), 1);
  for (QvAtomBase* atom : Atoms(mol))
    if (atom != centre) atom->SetImplicitHCount(3);
  std::string text = Record(mol, 0x1 | kNoTime);
  // Code 4 in the charge field stands for a doublet radical; the RAD line says the same with the
  // value 2 for atom 2.
  EXPECT_EQ(Lines(text)[5].substr(31), "C   0  4  0  0  0  0  0  0  0  0  0  0");
  EXPECT_TRUE(HasLine(text, "M  RAD  1   2   2"));
  text = Record(mol, 0x8 | kNoTime);
  EXPECT_TRUE(Contains(text, "M  V30 2 C 1.500000 0.000000 0.000000 0 RAD=2 VAL=3\n")) << text;

  // Hydrogens the valence rule would not give: the total valence.
  QvGraphMolecule carbene;
  carbene.NewAtom(6u)->SetImplicitHCount(2);
  EXPECT_EQ(Lines(Record(carbene))[4].substr(48, 3), "  2");
  QvGraphMolecule bare;
  bare.NewAtom(6u);
  // A zero in the valence field means that nothing is stated, so a true valence of zero is written
  // as 15 in V2000 and as -1 in V3000.
  EXPECT_EQ(Lines(Record(bare))[4].substr(48, 3), " 15");
  EXPECT_TRUE(Contains(Record(bare, 0x8 | kNoTime), "0.000000 0 VAL=-1\n"));

  QvGraphMolecule rgroup;
  // On an atom with atomic number 0 the map index is the R-group number. It goes to the RGP line
  // when bit 0x4 is set, and the map column stays 0.
  rgroup.NewAtom(0u)->SetMapIdx(2);
  text = Record(rgroup, 0x4 | kNoTime);
  EXPECT_EQ(Lines(text)[4].substr(31, 3), "R# ");
  EXPECT_EQ(Lines(text)[4].substr(60, 3), "  0");
  EXPECT_TRUE(HasLine(text, "M  RGP  1   1   2"));
  EXPECT_FALSE(Contains(Record(rgroup, kNoTime), "M  RGP"));
}

TEST(MdlWriterTest, BondLinesAndMarks) {
  QvGraphMolecule mol;
  Chain(mol, 5);
  const std::vector<QvAtomBase*> atoms = Atoms(mol);
  // The bond is made from atom 5 to atom 3 and must be written in that order, since the narrow end
  // of a wedge is its first atom. Stored stereo 2 becomes mark 1, and stored 1 becomes 6 in V2000
  // or CFG=3 in V3000.
  QvBondBase* wedge = mol.NewBond(atoms[4], atoms[2], 1);
  wedge->SetData<unsigned>(kBondStereoTag, 2u);
  mol.NewBond(atoms[4], atoms[1], 2);
  QvBondBase* hash = mol.NewBond(atoms[0], atoms[4], 1);
  // Deleting a bond must leave no hole in the output: the replacement is written as bond 7, after
  // four chain bonds, the wedge and the double bond.
  mol.DeleteBond(hash);
  hash = mol.NewBond(atoms[3], atoms[0], 1);
  hash->SetData<unsigned>(kBondStereoTag, 1u);
  const std::string text = Record(mol, kNoTime);
  EXPECT_TRUE(HasLine(text, "  5  3  1  1  0  0  0"));  // a wedge begins at its centre
  EXPECT_TRUE(HasLine(text, "  2  5  2  0  0  0  0"));  // unmarked: lower number first
  EXPECT_TRUE(HasLine(text, "  4  1  1  6  0  0  0"));
  const std::string v3000 = Record(mol, 0x8 | kNoTime);
  EXPECT_TRUE(Contains(v3000, "M  V30 5 1 5 3 CFG=1\n"));
  EXPECT_TRUE(Contains(v3000, "M  V30 7 1 4 1 CFG=3\n"));
  EXPECT_TRUE(Contains(v3000, "M  V30 6 2 2 5\n"));

  // Parities beyond 3 are written as 3 ("either"), never as a wider field.
  QvGraphMolecule odd;
  odd.NewAtom(6u)->SetData<unsigned>(QvMDLAtomParityTag(), 17u);
  EXPECT_EQ(Lines(Record(odd))[4].substr(39, 3), "  3");
}

TEST(MdlWriterTest, V3000WhenV2000ColumnsCannotHoldTheMolecule) {
  struct Case {
    const char* why;
    unsigned atoms;
    unsigned extraBonds;  // ring closures beyond the chain
    unsigned map;
    bool v3000;
  };
  // Counts and map numbers have three columns, so 999 is the last value that fits. A chain of 999
  // atoms has 998 bonds, and two closures bring it to 1,000.
  const Case cases[] = {
      {"999 atoms", 999, 0, 0, false},
      {"1,000 atoms", 1000, 0, 0, true},
      {"1,000 bonds among 999 atoms", 999, 2, 0, true},
      {"map number 1,000", 3, 0, 1000, true},
      {"map number 999", 3, 0, 999, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    QvGraphMolecule mol;
    Chain(mol, c.atoms);
    const std::vector<QvAtomBase*> atoms = Atoms(mol);
    for (unsigned i = 0; i < c.extraBonds; ++i) mol.NewBond(atoms[i], atoms[i + 10], 1);
    atoms[0]->SetMapIdx(c.map);
    EXPECT_EQ(QvMDLNeedsV3000(mol), c.v3000);
    // The flavour does not ask for V3000, so finding it in the text shows the writer's own choice,
    // which has to agree with QvMDLNeedsV3000.
    const std::string text = Record(mol, kNoTime);
    EXPECT_EQ(Contains(text, "V3000"), c.v3000);
    // Either form reads back whole.
    qvmolistream in;
    in.SetFormat(QvFormat::MDL);
    ASSERT_TRUE(in.openstring(text));
    QvGraphMolecule back;
    ASSERT_TRUE(QvReadMolecule(in, back));
    EXPECT_EQ(back.NumAtoms(), mol.NumAtoms());
    EXPECT_EQ(back.NumBonds(), mol.NumBonds());
    EXPECT_EQ(Atoms(back)[0]->GetMapIdx(), c.map);
  }
}

TEST(MdlWriterTest, StereoGroupsSelectV3000AndItsCollections) {
  QvGraphMolecule mol;
  // Bracket hydrogens are explicit atoms: the centres are atoms 2, 5 and 8.
  ASSERT_TRUE(QvSmilesToMol(mol, "C[C@H](F)[C@@H](Cl)[C@H](Br)C"));
  const std::vector<QvAtomBase*> atoms = Atoms(mol);
  // No groups: the chiral flag says what V2000 needs.
  EXPECT_FALSE(QvMDLNeedsV3000(mol));
  // Group type 2 is written as a STEREL collection and type 3 as STERAC. Indexes in code start at
  // 0, so atoms[1] is atom 2 in the file.
  mol.NewGroup(2, std::vector<QvAtomBase*>{atoms[1]});
  EXPECT_TRUE(QvMDLNeedsV3000(mol));
  mol.NewGroup(3, std::vector<QvAtomBase*>{atoms[4]});
  // Without a chiral flag the centres outside the groups form a racemic collection.
  QvSetMDLParity(mol, false);
  // Atom 8 is in neither group, so it gets a collection of its own, numbered STERAC2 because the
  // group already present took STERAC1.
  const std::string text = Record(mol, kNoTime);
  EXPECT_TRUE(Contains(text, "M  V30 BEGIN COLLECTION\nM  V30 MDLV30/STEREL1 ATOMS=(1 2)\n"
                             "M  V30 MDLV30/STERAC1 ATOMS=(1 5)\nM  V30 MDLV30/STERAC2 ATOMS=(1 8)\n"
                             "M  V30 END COLLECTION\n"))
      << text;
  // Without the remaining atoms' collection.
  EXPECT_FALSE(Contains(Record(mol, 0x400 | kNoTime), "STERAC2"));

  // The groups read back as they were written.
  qvmolistream in;
  in.SetFormat(QvFormat::MDL);
  ASSERT_TRUE(in.openstring(text));
  QvGraphMolecule back;
  ASSERT_TRUE(QvReadMolecule(in, back));
  std::vector<std::pair<unsigned, unsigned>> groups;
  std::unique_ptr<QvSystem::QvIterBase<QvGroupBase>> it(back.GetGroups(QvIsMDLStereoGroup()));
  for (; it->IsValid(); it->Next()) {
    std::unique_ptr<QvSystem::QvIterBase<QvAtomBase>> members(it->Target()->GetAtoms());
    // The first member is enough because each collection here has one atom. GetIdx counts from 0,
    // so the file's 2, 5 and 8 come back as 1, 4 and 7, and the collection for the remaining atom
    // returns as a real third group.
    groups.push_back({it->Target()->GetGroupType(), members->Target()->GetIdx()});
  }
  EXPECT_EQ(groups, (std::vector<std::pair<unsigned, unsigned>>{{2, 1}, {3, 4}, {3, 7}}));
}

TEST(MdlWriterTest, LongCollectionLinesAreCutAfterBlanks) {
  std::string body = "MDLV30/STEABS ATOMS=(40";
  for (int i = 1; i <= 40; ++i) body += " " + std::to_string(100 + i);
  body += ")";
  std::string text;
  ASSERT_TRUE(QvWriteMDLV3000Line(text, "M  V30 ", body));
  const std::vector<std::string> lines = Lines(text);
  // The body has 23 + 40 * 4 + 1 = 184 characters and a line has room for at most 73 after its
  // prefix, so at least three lines are needed.
  ASSERT_GT(lines.size(), 2u);
  std::string joined;
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_LE(lines[i].size(), 80u);
    EXPECT_EQ(lines[i].substr(0, 7), "M  V30 ");
    if (i + 1 < lines.size()) {
      EXPECT_EQ(lines[i].substr(lines[i].size() - 2), " -");
      // Takes off the seven-character prefix and the final dash but keeps the blank before the
      // dash, which belongs to the body. Without it two atom numbers would run together.
      joined += lines[i].substr(7, lines[i].size() - 8);
    } else {
      joined += lines[i].substr(7);
    }
  }
  EXPECT_EQ(joined, body);
  // An empty body is refused by the return value.
  EXPECT_FALSE(QvWriteMDLV3000Line(text, "M  V30 ", ""));
}

}  // namespace

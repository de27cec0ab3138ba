// V3000 connection tables: logical lines, atom fields and properties, the id maps, bond
// stereo marks, skipped blocks, failures of the frame, and stereo collections.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "chem/formats/mdl_stereo.h"
#include "chem/formats/mdl_v3000_reader.h"
#include "chem/formats/mol_reader.h"
#include "chem/model/graph_molecule.h"
#include "chem/model/group.h"
#include "format_test_util.h"
#include "foundation/byte_stream.h"
#include "foundation/tag_registry.h"

namespace {

using namespace QvChem;
using QvFormatTest::Atoms;
using QvFormatTest::Bonds;
using QvFormatTest::Contains;
using QvFormatTest::Warnings;

// Builds small V3000 records as text, reads them through a molecule stream and compares the
// molecule and the captured warnings with tables of expected values. V3000() frames atom and bond
// lines into a whole record, and Read() parses such text and gives back both the result and the
// messages. Two tests call the line, number and property helpers directly, without a molecule. The
// expected outcomes are of three kinds: a silent read, a read that keeps the record but warns, and
// a refused record.
constexpr unsigned kBondStereoTag = QvSystem::QvFixedTag::BondStereo;

// A V3000 record: atom lines and bond lines (without "M  V30 ") and the lines after the
// bond block, each written as given.
std::string V3000(const std::vector<std::string>& atoms, const std::vector<std::string>& bonds,
                  const std::vector<std::string>& after = {}, const char* dimension = "2D") {
  // The program line is padded to 20 characters (two blanks, six letters, twelve blanks), so the
  // dimension code lands in columns 21 and 22, where the molfile header keeps it. The third header
  // line stays blank.
  std::string text = std::string("title\n  QvTest            ") + dimension + "\n\n" +
                     "  0  0  0     0  0            999 V3000\nM  V30 BEGIN CTAB\n";
  // The counts follow the vector sizes, so a test that needs a broken counts line has to write its
  // record by hand.
  text += "M  V30 COUNTS " + std::to_string(atoms.size()) + " " + std::to_string(bonds.size()) +
          " 0 0 0\n";
  // An empty list leaves out its whole block: a record of atoms alone has a bond count of 0 and no
  // BEGIN BOND line.
  if (!atoms.empty()) {
    text += "M  V30 BEGIN ATOM\n";
    // An entry that already begins with the prefix goes in as it stands. That lets one entry span
    // two physical lines with a continuation hyphen and still count as one atom in COUNTS.
    for (const std::string& a : atoms) text += (a.rfind("M  V30", 0) == 0 ? a : "M  V30 " + a) + "\n";
    text += "M  V30 END ATOM\n";
  }
  if (!bonds.empty()) {
    text += "M  V30 BEGIN BOND\n";
    for (const std::string& b : bonds) text += "M  V30 " + b + "\n";
    text += "M  V30 END BOND\n";
  }
  // These lines get no prefix, so a caller can also add a line of another kind, such as the M  CHG
  // line that must make a record fail.
  for (const std::string& line : after) text += line + "\n";
  // The text ends with a line break after M  END, so data items and the $$$$ line can be appended
  // directly.
  return text + "M  V30 END CTAB\nM  END\n";
}

bool Read(const std::string& text, QvGraphMolecule& mol, std::string* messages = nullptr,
          unsigned flavour = 0x4000) {
  qvmolistream in;
  in.SetFormat(QvFormat::MDL);
  in.SetFlavor(QvFormat::MDL, flavour);
  // On this early return messages is not written, so a caller's string keeps its old content.
  if (!in.openstring(text)) return false;
  bool ok = false;
  const std::string printed = Warnings([&] { ok = QvReadMolecule(in, mol); });
  // Assignment drops the text of an earlier read, so a test can reuse one string and sees the
  // messages of the last read alone.
  if (messages) *messages = printed;
  return ok;
}

TEST(MdlV3000ReaderTest, LogicalLinesJoinContinuations) {
  QvPlatform::qvisstream in;
  in.openstring(std::string("M  V30 1 C 0 0 0 0 -\nM  V30 CHG=1\nM  V30 END\nM  END\n"));
  std::string line;
  // With true the result keeps the M  V30 prefix, with false it is stripped. Joining removes the
  // hyphen and the second line's prefix, while the blank before the hyphen stays and separates the
  // last 0 from CHG=1.
  ASSERT_TRUE(QvReadV3000Line(in, line, true));
  EXPECT_EQ(line, "M  V30 1 C 0 0 0 0 CHG=1");
  ASSERT_TRUE(QvReadV3000Line(in, line, false));
  EXPECT_EQ(line, "END");
  EXPECT_FALSE(QvReadV3000Line(in, line, false));
  EXPECT_EQ(line, "M  END");  // a line of another kind is handed back
}

TEST(MdlV3000ReaderTest, NumbersAndPropertyTokens) {
  struct Number {
    const char* text;
    bool ok;
    float value;
  };
  // Seven decimal places pass and eight are refused, as are an exponent, a second point and a
  // field of blanks. A leading blank is skipped.
  const Number numbers[] = {
      {" 1.5", true, 1.5f}, {"-2", true, -2.0f}, {"0.1234567", true, 0.1234567f},
      {"0.12345678", false, 0}, {"1.5e1", false, 0}, {"1..2", false, 0}, {"  ", false, 0},
  };
  for (const Number& n : numbers) {
    SCOPED_TRACE(n.text);
    // The position is passed in and out. A refused number must leave it at 0, so that a caller can
    // still read the same field in another way.
    size_t pos = 0;
    float value = 0;
    EXPECT_EQ(QvParseV3000Number(n.text, pos, value), n.ok);
    if (n.ok) EXPECT_FLOAT_EQ(value, n.value);
    else EXPECT_EQ(pos, 0u);
  }

  struct Split {
    const char* text;
    std::vector<std::string> properties;
  };
  // Blanks separate properties except inside parentheses or quotes. Lists also come back in one
  // form: the blanks inside ( 3 1 2 3 ) and the one after KEY= disappear.
  const Split splits[] = {
      {"CHG=1 MASS=13", {"CHG=1", "MASS=13"}},
      {"RGROUPS=(1 4)", {"RGROUPS=(1 4)"}},
      {"RGROUPS=(2 4 5) CFG=2", {"RGROUPS=(2 4 5)", "CFG=2"}},
      {"ATOMS=( 3 1 2 3 )", {"ATOMS=(3 1 2 3)"}},
      {"KEY= (1 2)", {"KEY=(1 2)"}},
      {"NAME=\"a b\" CHG=1", {"NAME=\"a b\"", "CHG=1"}},
  };
  for (const Split& s : splits) {
    SCOPED_TRACE(s.text);
    const std::vector<std::string> tokens = QvSplitV3000Properties(s.text, 0);
    std::vector<std::string> properties;
    std::string property;
    for (size_t at = 0; at < tokens.size(); ++at) {
      // The return value counts the tokens used beyond the first, and the loop's own ++at passes
      // the first. CHG=1 adds 0, so the next round starts at MASS=13; a list spread over several
      // tokens adds the rest of them.
      at += QvGetV3000Property(at, tokens, property);
      properties.push_back(property);
    }
    EXPECT_EQ(properties, s.properties);
  }
}

TEST(MdlV3000ReaderTest, AtomFieldsSymbolsAndProperties) {
  struct Case {
    const char* line;
    unsigned element;
    int charge;
    unsigned isotope;
    // This index carries both the atom map and the R group number: a map field of 7 gives 7, the
    // symbol R3 gives 3 and RGROUPS=(1 4) gives 4.
    unsigned map;
    const char* name;
    const char* warning;
  };
  // The faulty entries lose a value but not the record. CHG=1=2 leaves the charge at 0, a map of
  // -2 leaves 0, and RGROUPS=(2 4 5) keeps its first group, 4. A single or multiple RGROUPS list
  // also turns the carbon into element 0.
  const Case cases[] = {
      {"1 C 1.5 2 0 0 CHG=-1", 6, -1, 0, 0, "", nullptr},
      {"M  V30 1 C 1.5 2 0 0 -\nM  V30 CHG=-1", 6, -1, 0, 0, "", nullptr},
      {"1 C 1.5e1 2 0 0", 6, 0, 0, 0, "", nullptr},
      {"1 [C,N,O] 0 0 0 0", 0, 0, 0, 0, "L", nullptr},
      {"1 NOT[C,N] 0 0 0 0", 0, 0, 0, 0, "L", nullptr},
      // The CTfile format quotes a field that holds blanks.
      {"1 \"NOT [N,O]\" 0 0 0 0", 0, 0, 0, 0, "L", nullptr},
      {"1 \"[N,O]\" 1.5 2 0 0 CHG=1", 0, 1, 0, 0, "L", nullptr},
      {"1 \"Lp\" 0 0 0 0", 0, 0, 0, 0, "Lp", nullptr},
      {"1 \"Cl\" 0 0 0 3", 17, 0, 0, 3, "", nullptr},
      {"1 Lp 0 0 0 0", 0, 0, 0, 0, "Lp", nullptr},
      {"1 R3 0 0 0 0", 0, 0, 0, 3, "", nullptr},
      {"1 * 0 0 0 0", 0, 0, 0, 0, "", nullptr},
      {"1 X 0 0 0 0", 0, 0, 0, 0, "", nullptr},
      {"1 D 0 0 0 0", 1, 0, 2, 0, "", nullptr},
      {"1 C 0 0 0 7 MASS=13", 6, 0, 13, 7, "", nullptr},
      {"1 [C,N] 0 0 0 0 MASS=13", 0, 0, 0, 0, "L", "Unrecognized atom property in line"},
      {"1 C 0 0 0 0 HCOUNT=2", 6, 0, 0, 0, "", "Unrecognized atom property in line"},
      {"1 C 0 0 0 0 CHG=1=2", 6, 0, 0, 0, "", "Problem parsing atom properties at line"},
      {"1 C 0 0 0 0 RGROUPS=(1 4)", 0, 0, 0, 4, "", nullptr},
      {"1 C 0 0 0 0 RGROUPS=(2 4 5)", 0, 0, 0, 4, "", "Ignored unsupported multiple Rgroup"},
      {"1 C 0 0 0 -2", 6, 0, 0, 0, "", "Problem parsing atom-atom mapping in line"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    QvGraphMolecule mol;
    std::string messages;
    ASSERT_TRUE(Read(V3000({c.line}, {}), mol, &messages)) << messages;
    const QvAtomBase& atom = *Atoms(mol)[0];
    EXPECT_EQ(atom.GetAtomicNum(), c.element);
    EXPECT_EQ(atom.GetFormalCharge(), c.charge);
    EXPECT_EQ(atom.GetIsotope(), c.isotope);
    EXPECT_EQ(atom.GetMapIdx(), c.map);
    EXPECT_STREQ(atom.GetName(), c.name);
    // A case without a warning demands complete silence, so a new message on an accepted atom line
    // fails here.
    if (c.warning) EXPECT_TRUE(Contains(messages, c.warning)) << messages;
    else EXPECT_EQ(messages, "");
  }
  QvGraphMolecule mol;
  // QvParseV3000Number refuses 1.5e1, yet the atom line must still give x = 15. The reader
  // therefore has to accept more number forms than that function does.
  ASSERT_TRUE(Read(V3000({"1 C 1.5e1 2 0 0"}, {}), mol));
  float x, y, z;
  mol.GetCoords(Atoms(mol)[0], x, y, z);
  EXPECT_FLOAT_EQ(x, 15.0f);
}

TEST(MdlV3000ReaderTest, ValenceAndRadicalProperties) {
  struct Case {
    std::vector<std::string> atoms;
    unsigned hydrogens;  // of the first atom
  };
  // VAL=-1 means no hydrogens at all. With two single bonds, VAL=4 leaves 4 - 2 = 2; RAD=2 takes
  // one more away and leaves 1; a plain carbon gets 2 again from its default valence.
  const Case cases[] = {
      {{"1 C 0 0 0 0 VAL=-1"}, 0},
      {{"1 C 0 0 0 0 VAL=4", "2 C 1 0 0 0", "3 C 0 1 0 0"}, 2},
      {{"1 C 0 0 0 0 RAD=2", "2 C 1 0 0 0", "3 C 0 1 0 0"}, 1},
      {{"1 C 0 0 0 0", "2 C 1 0 0 0", "3 C 0 1 0 0"}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.atoms[0]);
    std::vector<std::string> bonds;
    // Joins the first atom to the others by single bonds. Three atoms give "1 1 1 2" and "2 1 1
    // 3", in the order bond id, bond type, first atom id, second atom id.
    for (size_t i = 1; i < c.atoms.size(); ++i) bonds.push_back(std::to_string(i) + " 1 1 " + std::to_string(i + 1));
    QvGraphMolecule mol;
    ASSERT_TRUE(Read(V3000(c.atoms, bonds), mol));
    EXPECT_EQ(Atoms(mol)[0]->GetImplicitHCount(), c.hydrogens);
  }
}

TEST(MdlV3000ReaderTest, SparseIdsAndBondMarks) {
  QvGraphMolecule mol;
  std::string messages;
  // The ids have gaps, so endpoints must be looked up by id and not used as positions: bond 5
  // names atoms 10 and 20, which are the first and second atoms of the molecule.
  ASSERT_TRUE(Read(V3000({"10 C 0 0 0 0", "20 C 1.3 0 0 0", "30 O 2 1 0 0", "40 C -1 1 0 0"},
                         {"5 2 10 20 CFG=2", "6 1 20 30 CFG=2", "7 1 40 10 CFG=1"}),
                   mol, &messages));
  const std::vector<QvBondBase*> bonds = Bonds(mol);
  ASSERT_EQ(bonds.size(), 3u);
  EXPECT_EQ(bonds[0]->GetBgn(), Atoms(mol)[0]);
  EXPECT_EQ(bonds[0]->GetEnd(), Atoms(mol)[1]);
  EXPECT_EQ(bonds[0]->GetData<unsigned>(kBondStereoTag), 6u);  // either double bond
  EXPECT_FALSE(bonds[0]->HasStereoSpecified(QvBondStereo::Any));
  // The same CFG=2 is stored by bond order: 5 on this single bond, 6 on the double bond before it.
  EXPECT_EQ(bonds[1]->GetData<unsigned>(kBondStereoTag), 5u);
  // CFG=1 on a single bond is stored as 2, the wedge that starts at the bond's first atom.
  EXPECT_EQ(bonds[2]->GetData<unsigned>(kBondStereoTag), 2u);

  // Reading into a used molecule replaces its content, so the first bond below is the new one. A
  // wedge on a double bond is dropped with a warning and the record is kept.
  ASSERT_TRUE(Read(V3000({"1 C 0 0 0 0", "2 C 1 0 0 0"}, {"1 2 1 2 CFG=1"}), mol, &messages));
  EXPECT_TRUE(Contains(messages, "Invalid double bond stereomark ignored on bond number 1 of title"));
  EXPECT_FALSE(Bonds(mol)[0]->HasData(kBondStereoTag));
  // A triple bond takes no mark either, and its warning has different words from the one for
  // double bonds.
  ASSERT_TRUE(Read(V3000({"1 C 0 0 0 0", "2 C 1 0 0 0"}, {"1 3 1 2 CFG=3"}), mol, &messages));
  EXPECT_TRUE(Contains(messages, "Invalid bond stereomark ignored on bond number 1 of title"));
}

TEST(MdlV3000ReaderTest, WedgesAndCollectionsGiveStereoAndGroups) {
  // (R)- or (S)-2-butanol drawn with a wedge: the mark sets the stereo, the default
  // flavour puts the centre into a stereo group, flavour bit 0x2 does not.
  const std::string text =
      V3000({"1 C 0 0 0 0", "2 C 0.866 0.5 0 0", "3 O 0 -1 0 0", "4 C -0.866 0.5 0 0",
             "5 C -1.732 0 0 0"},
            {"1 1 1 2 CFG=1", "2 1 1 3", "3 1 1 4", "4 1 4 5"});
  QvGraphMolecule mol;
  ASSERT_TRUE(Read(text, mol));
  EXPECT_TRUE(Atoms(mol)[0]->HasStereoSpecified(QvAtomStereo::Tetra));
  EXPECT_EQ(mol.NumGroups(), 1u);
  // The molecule still holds a group from the first read, so the count of 0 below also shows that
  // the old groups are cleared.
  ASSERT_TRUE(Read(text, mol, nullptr, 0x4002));
  EXPECT_TRUE(Atoms(mol)[0]->HasStereoSpecified(QvAtomStereo::Tetra));
  EXPECT_EQ(mol.NumGroups(), 0u);
}

// Atom indices (1-based) of each MDL stereo group, in the molecule's group order, with type.
std::vector<std::pair<unsigned, std::vector<unsigned>>> Groups(const QvMolBase& mol) {
  std::vector<std::pair<unsigned, std::vector<unsigned>>> out;
  // The iterator is handed over to the caller, so the unique_ptr has to own it. The predicate
  // leaves out groups that are not MDL stereo groups.
  std::unique_ptr<QvSystem::QvIterBase<QvGroupBase>> groups(mol.GetGroups(QvIsMDLStereoGroup()));
  for (; groups->IsValid(); groups->Next()) {
    std::vector<unsigned> atoms;
    std::unique_ptr<QvSystem::QvIterBase<QvAtomBase>> it(groups->Target()->GetAtoms());
    // Indices start at 0 while the records number their atoms from 1; the added 1 lets the
    // expected lists use the ids of the file.
    for (; it->IsValid(); it->Next()) atoms.push_back(it->Target()->GetIdx() + 1);
    // Sorting makes the comparison independent of the member order within a group; the order of
    // the groups themselves still counts.
    std::sort(atoms.begin(), atoms.end());
    out.push_back({groups->Target()->GetGroupType(), atoms});
  }
  return out;
}

TEST(MdlV3000ReaderTest, StereoCollections) {
  std::vector<std::string> atoms;
  // Eight unbonded carbons with ids 1 to 8, so 9 is the first id a collection cannot name.
  for (int i = 1; i <= 8; ++i) atoms.push_back(std::to_string(i) + " C " + std::to_string(i) + " 0 0 0");
  using GroupList = std::vector<std::pair<unsigned, std::vector<unsigned>>>;
  struct Case {
    std::vector<std::string> lines;
    bool ok;
    GroupList groups;
    const char* warning;
  };
  // Group types are 1 for STEABS, 2 for STEREL and 3 for STERAC. A list whose count is wrong, as
  // in (3 1 2), an unknown atom, an empty list or an overlap drops that collection and keeps the
  // record. An unknown type, a BONDS basis or a missing parenthesis fails the record. A repeated
  // atom is stored once: (2 3 3) gives {3}.
  const Case cases[] = {
      {{"MDLV30/STEABS ATOMS=(2 3 5)", "MDLV30/STERAC1 ATOMS=(1 7)"}, true, {{1, {3, 5}}, {3, {7}}}, nullptr},
      {{"MDLV30/STEABS ATOMS=(2 3 5)", "MDLV30/STERAC1 ATOMS=(1 7)", "MDLV30/STEREL1 ATOMS=(1 3)"},
       true, {{1, {3, 5}}, {3, {7}}}, "Illegal overlapping stereo collection basis"},
      {{"MDLV30/STERAC1 ATOMS=(1 2)", "MDLV30/STERAC1 ATOMS=(1 4)"}, true, {{3, {2, 4}}}, nullptr},
      // Repeated relative numbers extend their group even when the numbers are sparse.
      {{"MDLV30/STEREL3 ATOMS=(1 2)", "MDLV30/STEREL3 ATOMS=(1 4)"}, true, {{2, {2, 4}}}, nullptr},
      {{"MDLV30/STEABS ATOMS=(2 3 3)"}, true, {{1, {3}}}, nullptr},
      {{"MDLV30/HILITE ATOMS=(1 1)"}, true, {}, nullptr},
      {{"MDLV30/STEABS ATOMS=(3 1 2)"}, true, {}, "Ignoring invalid stereo collection list"},
      {{"MDLV30/STEABS ATOMS=(1 9)"}, true, {}, "Illegal atom index in stereo collection, 9"},
      {{"MDLV30/STEABS ATOMS=(0)"}, true, {}, "Cannot initialize an empty stereo collection"},
      {{"MDLV30/STEFOO ATOMS=(1 1)"}, false, {}, "Unknown stereo collection type"},
      {{"MDLV30/STEABS BONDS=(1 1)"}, false, {}, "Unknown stereo collection basis type"},
      {{"MDLV30/STEABS ATOMS=(2 1 2"}, false, {}, "Unable to find collection terminator"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines.back());
    std::vector<std::string> after = {"M  V30 BEGIN COLLECTION"};
    for (const std::string& line : c.lines) after.push_back("M  V30 " + line);
    after.push_back("M  V30 END COLLECTION");
    QvGraphMolecule mol;
    std::string messages;
    // Flavour bit 0x2: only the collections make groups.
    EXPECT_EQ(Read(V3000(atoms, {}, after), mol, &messages, 0x4002), c.ok) << messages;
    // After a failed read the content of the molecule is left unchecked.
    if (c.ok) {
      EXPECT_EQ(Groups(mol), c.groups);
    }
    if (c.warning) {
      EXPECT_TRUE(Contains(messages, c.warning)) << messages;
    } else {
      EXPECT_EQ(messages, "");
    }
  }
}

TEST(MdlV3000ReaderTest, BadTablesFailWithTheirMessages) {
  const std::string twoAtoms[] = {"1 C 0 0 0 0", "2 C 1 0 0 0"};
  struct Case {
    std::string text;
    const char* warning;  // null: no message
  };
  // Atom ids must be positive and unique, even with gaps: the second 3 after 1 and 3 is refused.
  // Bonds need two different known atoms, and 2-1 repeats 1-2 because direction does not count.
  // The two handwritten tables have a counts line with a single number and a missing BEGIN CTAB.
  const Case cases[] = {
      {V3000({"1 C 0 0 0"}, {}), "Problem parsing atom mapping field"},
      {V3000({"x C 0 0 0 0"}, {}), "Problem parsing atom index field"},
      {V3000({"0 C 0 0 0 0"}, {}), "Invalid V3000 atom index, 0!"},
      {V3000({"1 C 0 0 0 0", "1 C 0 0 0 0"}, {}), "Invalid V3000 duplicate atom index, 1!"},
      {V3000({"1 C 0 0 0 0", "3 C 0 0 0 0", "3 C 0 0 0 0"}, {}), "Invalid V3000 duplicate atom index, 3!"},
      {V3000({twoAtoms[0], twoAtoms[1]}, {"1 1 1 3"}), "Invalid V3000 bond block format or unable to create bond!"},
      {V3000({twoAtoms[0], twoAtoms[1]}, {"1 1 1 1"}), "Illegal bond specification"},
      {V3000({twoAtoms[0], twoAtoms[1]}, {"1 1 1 2", "2 1 2 1"}), "duplicate bond endpoints 2-1"},
      {V3000({twoAtoms[0], twoAtoms[1]}, {"1 1 -1 2"}), "Invalid V3000 atom endpoint(s)"},
      {V3000({twoAtoms[0], twoAtoms[1]}, {"1 1 1"}), "Problem parsing atom2 endpoint field"},
      {V3000({twoAtoms[0]}, {}, {"M  CHG  1   1   1"}), nullptr},
      {"t\n  QvTest\n\n  0  0  0     0  0            999 V3000\nM  V30 BEGIN CTAB\nM  V30 COUNTS 1\n",
       "Invalid V3000 connection table count line!"},
      {"t\n  QvTest\n\n  0  0  0     0  0            999 V3000\nM  V30 COUNTS 1 0 0 0 0\n",
       "Invalid V3000 connection table format!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    QvGraphMolecule mol;
    std::string messages;
    EXPECT_FALSE(Read(c.text, mol, &messages));
    if (c.warning) {
      EXPECT_TRUE(Contains(messages, c.warning)) << messages;
    }
  }
}

TEST(MdlV3000ReaderTest, SkippedBlocksAndSdItems) {
  // The Sgroup entry uses a continuation, so skipping its block must cope with lines that are
  // joined.
  const std::string text =
      V3000({"1 C 0 0 0 0", "2 O 1 0 0 0"}, {"1 2 1 2"},
            {"M  V30 BEGIN SGROUP", "M  V30 1 SUP 0 ATOMS=(1 2) -", "M  V30 LABEL=CO",
             "M  V30 END SGROUP", "M  V30 BEGIN OBJ3D", "M  V30 END OBJ3D"}) +
      "> <name>\nvalue\n\n$$$$\n";
  qvmolistream in;
  in.SetFormat(QvFormat::SDF);
  // The doubled text makes two records, so the second read starts in the right place only if the
  // first has passed the skipped blocks, the data item and $$$$. The third read meets the end of
  // the data.
  ASSERT_TRUE(in.openstring(text + text));
  QvGraphMolecule mol;
  const std::string messages = Warnings([&] {
    ASSERT_TRUE(QvReadMolecule(in, mol));
    EXPECT_EQ(mol.NumBonds(), 1u);
    // The double bond uses two of carbon's four valences, which leaves 2 hydrogens.
    EXPECT_EQ(Atoms(mol)[0]->GetImplicitHCount(), 2u);
    ASSERT_TRUE(QvReadMolecule(in, mol));
    EXPECT_FALSE(QvReadMolecule(in, mol));
  });
  EXPECT_TRUE(Contains(messages, "Unsupported Sgroup information ignored"));
  // Neither the ignored blocks nor the failed read at the end of the data may count as an error.
  EXPECT_EQ(in.GetErrorCount(), 0u);
}

}  // namespace

namespace {

// A damaged V3000 record between two good ones fails alone, named in the warnings.
TEST(MdlV3000ReaderTest, DamagedRecordsFailBetweenGoodOnes) {
  // Replaces the first line, up to the first line break, with the given title and closes the
  // record with $$$$, so the records can be joined into one SD text.
  auto titled = [](const std::string& title, const std::string& record) {
    return title + record.substr(record.find('\n')) + "$$$$\n";
  };
  const std::string before = titled("before", V3000({"1 C 0 0 0 0"}, {}));
  const std::string after = titled("after", V3000({"1 N 0 0 0 0"}, {}));
  struct Case {
    const char* why;
    std::vector<std::string> atoms;
    const char* fault;
  };
  // Digits in a symbol fail the record, unlike an unknown symbol made of letters, which is tested
  // at the end.
  const Case cases[] = {
      {"NaN coordinate", {"1 C nan 0 0 0"}, "Non-finite coordinate of atom 1 in V3000 record \"bad\""},
      {"infinite coordinate", {"1 C 0 0 0 0", "2 C 0 -inf 0 0"}, "Non-finite coordinate of atom 2"},
      {"digits in the symbol", {"1 C1 0 0 0 0"}, "Unrecognized atom symbol in line: M  V30 1 C1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const auto read = QvFormatTest::ReadEveryRecord<qvmolistream, QvGraphMolecule>(
        before + titled("bad", V3000(c.atoms, {})) + after, QvFormat::SDF);
    // The title after the bad record proves that reading resumes at the next $$$$ and loses
    // nothing more.
    EXPECT_EQ(read.titles, (std::vector<std::string>{"before", "after"}));
    EXPECT_EQ(read.failures, 1u);
    EXPECT_TRUE(Contains(read.warnings, "Error reading molecule \"bad\"")) << read.warnings;
    EXPECT_TRUE(Contains(read.warnings, c.fault)) << read.warnings;
  }
  // A quoted atom list is one field: its record reads between the others.
  const auto read = QvFormatTest::ReadEveryRecord<qvmolistream, QvGraphMolecule>(
      before +
          titled("list", V3000({"1 \"NOT [N,O]\" 0 0 0 0", "2 C 1.299 0.75 0 0", "3 [N,O] 2.5981 0 0 0"},
                               {"1 1 1 2", "2 1 2 3"})) +
          after,
      QvFormat::SDF);
  EXPECT_EQ(read.titles, (std::vector<std::string>{"before", "list", "after"}));
  EXPECT_EQ(read.failures, 0u);
  EXPECT_EQ(read.warnings, "");

  // An unknown symbol of letters keeps its record, with a warning.
  QvGraphMolecule mol;
  std::string messages;
  ASSERT_TRUE(Read(V3000({"1 Xx 0 0 0 0", "2 Q 0 0 0 0"}, {}), mol, &messages));
  EXPECT_TRUE(Contains(messages, "Unrecognized atom symbol in line: M  V30 1 Xx")) << messages;
  // Q is a known query symbol, so the warning has to name the Xx line alone.
  EXPECT_FALSE(Contains(messages, "2 Q")) << messages;
}

}  // namespace

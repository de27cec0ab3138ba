/*
 * Checks the parser on whole texts: which ones it accepts, the atoms and bonds they give, how a
 * failure is reported and what the molecule holds after one. The table tests parse each text into
 * a fresh molecule and compare counts, properties, titles or messages, the printed output being
 * caught as a string around the call. Strict and lenient reading are chosen through the options,
 * and several texts appear in both the accepting and the refusing table with a different mode. The
 * last tests use one parser repeatedly, parse very long texts and run broken ones.
 */
#include "chem/smiles/smiles_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "chem/model/graph_molecule.h"
#include "smiles_test_util.h"

namespace {

using QvChem::QvGraphMolecule;
using QvChem::QvParseSmiles;
using QvChem::QvSmilesParser;
using QvChem::QvSmilesParserOptions;
using QvSmilesTest::Atoms;
using QvSmilesTest::Bonds;
using QvSmilesTest::Options;
using QvSmilesTest::Warnings;

class SmilesParserTest : public testing::Test {};

TEST_F(SmilesParserTest, AcceptedTextGivesItsAtomsAndBonds) {
  struct Case {
    const char* smiles;
    bool strict;
    unsigned atoms;
    unsigned bonds;
  };
  // The counts show what becomes an atom or a bond. F[C@@H](Cl)Br has four written atoms plus the
  // hydrogen, so 5 atoms and 4 bonds. CC>>CC has 4 atoms but only 2 bonds, since nothing joins the
  // two sides of the arrow, while C&1.O&1 has a bond across the dot because the two attachments
  // pair up.
  const Case cases[] = {
      {"CC", true, 2, 1},
      {"c1ccccc1", true, 6, 6},
      {"C1CC1", true, 3, 3},
      {"C%10CC%10", true, 3, 3},
      {"C=1CCC1", true, 4, 4},
      {"CC(C)(C)C", true, 5, 4},
      {"BrCCl", true, 3, 2},
      {"C.C", true, 2, 0},
      {"CC>>CC", true, 4, 2},
      {"F[C@@H](Cl)Br", true, 5, 4},  // the stereo hydrogen becomes an atom
      {"[CH4]", true, 1, 0},
      {"[Na+].[Cl-]", true, 2, 0},
      {" C", false, 1, 0},      // leading space skipped
      {"C-=C", false, 2, 1},    // the later bond symbol wins
      {"(C)C", false, 2, 1},    // branch opened before any atom
      {"BRCCL", false, 3, 2},
      {"bC", false, 2, 1},
      {"HCH", false, 3, 2},
      {"C{A}C", false, 2, 1},
      {"C\\\\C=C/C", false, 4, 3},  // doubled backslash read once
      {"C&1.O&1", false, 2, 1},
      {"C&1", false, 2, 1},     // open attachment capped by a dummy atom
      {"CC title words ", true, 2, 1},
      // The strict grammar allows an empty branch and a chirality value above 2: "@@@" is
      // read and dropped, the atom still gets its hydrogen as an atom.
      {"C()C", true, 2, 1},
      {"F[C@@@H](Cl)Br", true, 5, 4},
      {"[CH255]", true, 1, 0},
      {"[C+32767]", true, 1, 0},
      {"[999C]", true, 1, 0},
      {"[#118]", true, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smiles);
    QvGraphMolecule mol;
    EXPECT_TRUE(QvParseSmiles(mol, c.smiles, Options(c.strict)));
    EXPECT_EQ(mol.NumAtoms(), c.atoms);
    EXPECT_EQ(mol.NumBonds(), c.bonds);
  }
}

TEST_F(SmilesParserTest, BondSymbolsAndRingClosuresGiveIntegerBondTypes) {
  struct Case {
    const char* smiles;
    std::vector<int> types;  // in bond order
  };
  // Types 1 to 4 are the written orders and 5 is aromatic. Without a symbol a bond is aromatic
  // only if both atoms are, so cC gives 1 and c:C gives 5. In C1CCC=1 the ring bond keeps place 0
  // from its opening digit although its order 2 is known only at the end.
  const Case cases[] = {
      {"C-C=C#C$C", {1, 2, 3, 4}},
      {"C=1CCC1", {2, 1, 1, 1}},       // ring bond made at the opening digit
      {"C1CCC=1", {2, 1, 1, 1}},       // order written at the closing digit
      {"c1ccccc1", {5, 5, 5, 5, 5, 5}},
      {"c1ccccc1-c1ccccc1", {5, 5, 5, 5, 5, 5, 1, 5, 5, 5, 5, 5, 5}},
      {"c1ccccc1c1ccccc1", {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}},
      {"cC", {1}},
      {"c:C", {5}},
      {"C&=1.C&1", {2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smiles);
    QvGraphMolecule mol;
    ASSERT_TRUE(QvParseSmiles(mol, c.smiles, Options(false, true, true)));
    std::vector<int> types;
    for (const QvChem::QvBondBase* bond : Bonds(mol)) types.push_back(bond->GetIntType());
    EXPECT_EQ(types, c.types);
  }
}

TEST_F(SmilesParserTest, BracketAtomProperties) {
  struct Case {
    const char* smiles;
    unsigned atomicNum;
    unsigned isotope;
    int charge;
    unsigned implicitH;
    unsigned mapIdx;
    bool aromatic;
  };
  // Pairs such as [D] and [Dy] or [R12] and [Rh] check that a two-letter element is preferred to
  // the meaning of its first letter. Bracket atoms get just the hydrogens written in them, so [#6]
  // has 0 and [CH3:7] has 3, with 7 going to the map index.
  const Case cases[] = {
      {"[13CH3+]", 6, 13, 1, 3, 0, false},
      {"[Fe++]", 26, 0, 2, 0, 0, false},
      {"[O-2]", 8, 0, -2, 0, 0, false},
      {"[O---]", 8, 0, -3, 0, 0, false},
      {"[CH3:7]", 6, 0, 0, 3, 7, false},
      {"[fe]", 26, 0, 0, 0, 0, false},  // no aromatic iron
      {"[se]", 34, 0, 0, 0, 0, true},
      {"[nH]", 7, 0, 0, 1, 0, true},
      {"[#6]", 6, 0, 0, 0, 0, false},
      {"[#0]", 0, 0, 0, 0, 0, false},
      {"[*]", 0, 0, 0, 0, 0, false},
      {"[2H]", 1, 2, 0, 0, 0, false},
      {"[D]", 1, 2, 0, 0, 0, false},
      {"[13T]", 1, 3, 0, 0, 0, false},  // the isotope letter wins over the mass number
      {"[Dy]", 66, 0, 0, 0, 0, false},
      {"[Th]", 90, 0, 0, 0, 0, false},
      {"[R12]", 0, 0, 0, 0, 12, false},
      {"[Rh]", 45, 0, 0, 0, 0, false},
      {"[Cs]", 55, 0, 0, 0, 0, false},
      {"[H+]", 1, 0, 1, 0, 0, false},
      {"[CH0]", 6, 0, 0, 0, 0, false},
      {"[C+0]", 6, 0, 0, 0, 0, false},
      {"[C-H2]", 6, 0, -1, 2, 0, false},  // properties in any order
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smiles);
    QvGraphMolecule mol;
    ASSERT_TRUE(QvParseSmiles(mol, c.smiles, Options(false, true, true)));
    ASSERT_EQ(mol.NumAtoms(), 1u);
    const QvChem::QvAtomBase* atom = Atoms(mol)[0];
    EXPECT_EQ(atom->GetAtomicNum(), c.atomicNum);
    EXPECT_EQ(atom->GetIsotope(), c.isotope);
    EXPECT_EQ(atom->GetFormalCharge(), c.charge);
    EXPECT_EQ(atom->GetImplicitHCount(), c.implicitH);
    EXPECT_EQ(atom->GetMapIdx(), c.mapIdx);
    EXPECT_EQ(atom->IsAromatic(), c.aromatic);
  }
}

TEST_F(SmilesParserTest, UnknownLongSymbolBecomesNamedDummyAtom) {
  QvGraphMolecule mol;
  // The length of the symbol matters: [J] is refused as an error in the failure table below, while
  // this one is kept as element 0 with its text as the name.
  ASSERT_TRUE(QvParseSmiles(mol, "[Xyz]C", Options()));
  const QvChem::QvAtomBase* atom = Atoms(mol)[0];
  EXPECT_EQ(atom->GetAtomicNum(), 0u);
  EXPECT_STREQ(atom->GetName(), "Xyz");
}

TEST_F(SmilesParserTest, LenientOrganicFormsOfHydrogenAndIsotopes) {
  QvGraphMolecule mol;
  ASSERT_TRUE(QvParseSmiles(mol, "DCT", Options()));
  const auto atoms = Atoms(mol);
  EXPECT_EQ(atoms[0]->GetAtomicNum(), 1u);
  EXPECT_EQ(atoms[0]->GetIsotope(), 2u);
  EXPECT_EQ(atoms[2]->GetIsotope(), 3u);
  // D and T are atoms of their own and use two of the four valences of the carbon.
  EXPECT_EQ(atoms[1]->GetImplicitHCount(), 2u);
}

// Each failure: the message line (empty for none) and the column of the caret.
TEST_F(SmilesParserTest, FailuresReportMessageTextAndCaret) {
  struct Case {
    const char* smiles;
    bool strict;
    const char* message;
    // Counted from 0, so it equals the number of spaces printed before the caret.
    int caret;  // -1 when no text and caret line are printed
  };
  // The caret marks where reading stopped, which depends on the kind of number. For [CH300] it is
  // 6, the bracket after the digits, but for [C-40000] it is 7, the last digit itself. Errors
  // found only at the end of the text, such as the open ring in C1CC, point to the last character,
  // here 3.
  const Case cases[] = {
      {"C11", false, "Unclosed ring.", 2},  // ring to itself; the end checks still run
      {"C12C12", false, "Unclosed ring.", 4},  // second bond between the same atoms
      {"C=1CCC-1", false, "Unclosed ring.", 7},  // ring bond orders disagree
      {"C1CC", false, "Unclosed ring.", 3},
      {"C(C", false, "Unclosed branch.", 2},
      {"C=", false, "Bond without end atom.", 1},
      {"CC>", false, "Incorrect reaction role.", 2},
      {"C>C>C>C", false, "", 5},
      {"", true, "Empty string is not allowed in strict mode", -1},
      {" C", true, "Leading space is not allowed in strict mode", 0},
      {"C.", true, "Strict mode without previous atom.", 1},
      {"C-=C", true, "Bond without end atom.", 2},
      {"C(=)C", false, "Bond without end atom.", 3},
      {"=C", false, "", 0},
      {")C", false, "", 0},
      {"C>1C", false, "Incorrect reaction role.", 2},
      {"C1>C1", false, "Unclosed ring.", 2},
      {"C(>>O)C", false, "Unclosed branch.", 2},  // would bond a product to a reactant
      {"C&1>>O&1", false, "", 3},
      {"CC\n", false, "", 2},              // a newline does not end the SMILES
      {"C|C", false, "", 1},
      {"C\xc3\xa9", false, "", 1},
      {"C[J]", false, "", 2},
      {"C[C", false, "", 2},
      {"[C+-]", false, "", 3},
      {"[CH2H]", false, "", 4},
      {"[C:7H]", false, "", 4},
      {"[C:]", false, "", 3},
      {"[#300]", false, "", 4},
      {"[#]", false, "", 2},
      {"[C@TH3]", false, "", 5},
      {"[C@31]", false, "", 4},
      {"[C@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@]", false, "", 32},  // more than 30 marks
      {"[C@@H@]", false, "", 5},
      {"[CH01]", true, "", 3},
      {"[D]", true, "Strict mode without previous atom.", 1},
      {"[R1]", true, "Strict mode without previous atom.", 1},
      {"C%1", false, "", 2},
      {"C%", false, "", 1},
      {"C{B}", false, "", 2},
      {"C{A", false, "", 2},
      {"bC", true, "Strict mode without previous atom.", 0},
      {"C&1", true, "", 1},
      {"[1234567890C]", false, "", 10},  // numbers that cannot be stored
      // Values the atom cannot hold are refused, in both modes, not stored wrapped.
      {"[CH300]", false, "", 6},
      {"[CH256]", true, "", 6},
      {"[C+999999999]", false, "", 11},
      {"[C-40000]", true, "", 7},
      {"[#119]", false, "", 4},
      {"[#255]", false, "", 4},
      {"[1000C]", false, "", 4},
      {"[65536C]", false, "", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smiles);
    QvGraphMolecule mol;
    bool parsed = true;
    const std::string out = Warnings([&] { parsed = QvParseSmiles(mol, c.smiles, Options(c.strict)); });
    EXPECT_FALSE(parsed);
    std::string expected = "Warning: Problem parsing SMILES:\n";
    // An empty message means that the line is left out altogether, not printed blank.
    if (*c.message) expected += std::string("Warning: ") + c.message + "\n";
    if (c.caret >= 0)
      expected += std::string("Warning: ") + c.smiles + "\nWarning: " +
                  std::string(size_t(c.caret), ' ') + "^\n\n";
    EXPECT_EQ(out, expected);
  }
}

TEST_F(SmilesParserTest, QuietFailurePrintsOnlyTheStereoHydrogenLimit) {
  QvGraphMolecule mol;
  EXPECT_EQ(Warnings([&] { EXPECT_FALSE(QvParseSmiles(mol, "C1CC", Options(false, false, true))); }),
            "");
  // This warning comes out in spite of quiet: 9 hydrogens are one more than the limit of 8.
  EXPECT_EQ(Warnings([&] { EXPECT_FALSE(QvParseSmiles(mol, "[C@H9]", Options(false, false, true))); }),
            "Warning: Maximum of 8 explicit stereo hydrogens exceeded in SMILES input\n");
}

TEST_F(SmilesParserTest, NullTextFailsSilently) {
  QvGraphMolecule mol;
  EXPECT_EQ(Warnings([&] {
              // The cast selects the character pointer form, as the function is also called with a
              // std::string. Unlike empty text in strict mode, null prints nothing even though
              // quiet is not asked for.
              EXPECT_FALSE(QvParseSmiles(mol, static_cast<const char*>(nullptr), Options()));
            }),
            "");
  EXPECT_EQ(mol.NumAtoms(), 0u);
}

TEST_F(SmilesParserTest, UnclosedRingIsCappedWithNumberedDummy) {
  QvGraphMolecule mol;
  Warnings([&] { EXPECT_FALSE(QvParseSmiles(mol, "C1CC", Options())); });
  const auto atoms = Atoms(mol);
  ASSERT_EQ(atoms.size(), 4u);
  EXPECT_EQ(atoms[3]->GetAtomicNum(), 0u);
  // The cap keeps the ring number as its isotope, and it comes after the three carbons because the
  // ring is found open only at the end. The parse still counts as failed.
  EXPECT_EQ(atoms[3]->GetIsotope(), 1u);
  EXPECT_TRUE(atoms[3]->IsConnected(atoms[0]));
}

TEST_F(SmilesParserTest, OpenAttachmentIsCappedWithMappedDummy) {
  QvGraphMolecule mol;
  ASSERT_TRUE(QvParseSmiles(mol, "C&1", Options()));
  const auto atoms = Atoms(mol);
  EXPECT_EQ(atoms[1]->GetAtomicNum(), 0u);
  // Here the number goes to the map index, not the isotope, and the parse succeeds, unlike the
  // open ring above.
  EXPECT_EQ(atoms[1]->GetMapIdx(), 1u);
}

TEST_F(SmilesParserTest, StereoHydrogensFollowTheirAtomInNeighbourOrder) {
  struct Case {
    const char* smiles;
    std::vector<unsigned> elements;  // neighbours of the chiral carbon
  };
  // The hydrogen stands directly after the atom written before the centre, or first if there is
  // none, because the chirality mark refers to that order. In F[C@H]1CCC1Br the neighbours are F,
  // H, the ring partner and then the next carbon: 9, 1, 6, 6.
  const Case cases[] = {
      {"F[C@@H](Cl)Br", {9, 1, 17, 35}},
      {"[C@@H](F)(Cl)Br", {1, 9, 17, 35}},
      {"F[C@H]1CCC1Br", {9, 1, 6, 6}},
      {"F[C@@H2]Cl", {9, 1, 1, 17}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smiles);
    QvGraphMolecule mol;
    ASSERT_TRUE(QvParseSmiles(mol, c.smiles, Options()));
    const QvChem::QvAtomBase* chiral = nullptr;
    // In each of these texts the chiral centre is the first carbon.
    for (const QvChem::QvAtomBase* atom : Atoms(mol))
      if (atom->GetAtomicNum() == 6 && !chiral) chiral = atom;
    std::vector<unsigned> elements;
    for (const QvChem::QvAtomBase* nbr : QvSmilesTest::Neighbours(*chiral))
      elements.push_back(nbr->GetAtomicNum());
    EXPECT_EQ(elements, c.elements);
    // The hydrogens are now atoms, so leaving them in the count as well would count them twice.
    EXPECT_EQ(chiral->GetImplicitHCount(), 0u);
  }
}

TEST_F(SmilesParserTest, TitleFollowsWhitespace) {
  struct Case {
    const char* smiles;
    const char* title;
  };
  // Spaces around the title are dropped, so blanks alone give an empty title. Text between bars is
  // kept as an ordinary title.
  const Case cases[] = {
      {"CC title words ", "title words"},
      {"CC\tname", "name"},
      {"CC   ", ""},
      {"CC", ""},
      {"CC |(0,0,0)|", "|(0,0,0)|"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smiles);
    QvGraphMolecule mol;
    ASSERT_TRUE(QvParseSmiles(mol, c.smiles, Options()));
    EXPECT_STREQ(mol.GetTitle(), c.title);
  }
}

TEST_F(SmilesParserTest, TitleIsKeptWhenTheEndChecksFail) {
  QvGraphMolecule mol;
  Warnings([&] { EXPECT_FALSE(QvParseSmiles(mol, "C1CC name", Options())); });
  EXPECT_STREQ(mol.GetTitle(), "name");
}

TEST_F(SmilesParserTest, ReactionRolesBySection) {
  QvGraphMolecule mol;
  ASSERT_TRUE(QvParseSmiles(mol, "CC>O>C[C@H](F)Cl", Options()));
  EXPECT_TRUE(mol.IsRxn());
  std::vector<unsigned> roles;
  for (const QvChem::QvAtomBase* atom : Atoms(mol)) roles.push_back(atom->GetRxnRole());
  // The sections give roles 1, 2 and 3. The last one has five atoms, not four, since the stereo
  // hydrogen is an atom as well and must carry the role of its centre.
  EXPECT_EQ(roles, (std::vector<unsigned>{1, 1, 2, 3, 3, 3, 3, 3}));

  QvGraphMolecule plain;
  ASSERT_TRUE(QvParseSmiles(plain, "CC>>CC", Options()));
  roles.clear();
  for (const QvChem::QvAtomBase* atom : Atoms(plain)) roles.push_back(atom->GetRxnRole());
  // The empty middle section still counts, so the right side has role 3 and not 2.
  EXPECT_EQ(roles, (std::vector<unsigned>{1, 1, 3, 3}));
}

TEST_F(SmilesParserTest, KekulizedBenzeneHasOneDoubleBondPerAtom) {
  QvGraphMolecule mol;
  ASSERT_TRUE(QvParseSmiles(mol, "c1ccccc1", Options()));
  // Counts double bonds per atom index, adding one at both ends. Three doubles in the ring give
  // every atom exactly 1, whichever of the two alternating patterns was chosen.
  unsigned doubles[6] = {};
  for (const QvChem::QvBondBase* bond : Bonds(mol)) {
    EXPECT_TRUE(bond->IsAromatic());
    if (bond->GetOrder() == 2) {
      ++doubles[bond->GetBgnIdx()];
      ++doubles[bond->GetEndIdx()];
    } else {
      EXPECT_EQ(bond->GetOrder(), 1u);
    }
  }
  for (unsigned count : doubles) EXPECT_EQ(count, 1u);
  EXPECT_TRUE(mol.HasPerceived(QvChem::QvPerceived::AtomStereo));
  EXPECT_TRUE(mol.HasPerceived(QvChem::QvPerceived::BondStereo));
}

TEST_F(SmilesParserTest, NoKekulizeKeepsAromaticTypesAsOrders) {
  QvGraphMolecule mol;
  const std::string out = Warnings([&] { EXPECT_TRUE(QvParseSmiles(mol, "c1ccccc1", true, false)); });
  for (const QvChem::QvBondBase* bond : Bonds(mol)) EXPECT_EQ(bond->GetOrder(), 5u);
  EXPECT_EQ(out,
            "Warning: QvParseSmiles() : molecule has bond(s) with incorrect bond order due to "
            "skipping kekulization!\n");
  // The flag is absent here, whereas the kekulized benzene in the test above has it.
  EXPECT_FALSE(mol.HasPerceived(QvChem::QvPerceived::BondStereo));
}

TEST_F(SmilesParserTest, UnkekulizableTextIsReported) {
  QvGraphMolecule mol;
  // Each of the five carbons would need one double bond inside the ring, and an odd number of
  // atoms cannot be paired off.
  const std::string out = Warnings([&] { EXPECT_FALSE(QvParseSmiles(mol, "c1cccc1", Options())); });
  EXPECT_EQ(out, "Warning: QvParseSmiles() : unable to Kekulize SMILES:\nWarning: c1cccc1\n");
}

TEST_F(SmilesParserTest, ParserIsReusableAndAppends) {
  const QvSmilesParserOptions options = Options(false, false, true);
  QvSmilesParser parser(&options);
  QvGraphMolecule first;
  // Stops with one ring and two branches open; none of them may leak into the next parse by the
  // same parser.
  EXPECT_FALSE(parser.Parse(first, "C1CC(("));
  QvGraphMolecule second;
  ASSERT_TRUE(parser.Parse(second, "CC"));
  EXPECT_EQ(second.NumAtoms(), 2u);
  // A second text goes on after the atoms already there, which keep their hydrogens.
  Atoms(second)[0]->SetImplicitHCount(0);
  // The oxygen gets 2 hydrogens, while the 0 set by hand on atom 0 must survive, which shows that
  // finishing touches only the newly added atoms.
  ASSERT_TRUE(parser.Parse(second, "O"));
  const auto atoms = Atoms(second);
  ASSERT_EQ(atoms.size(), 3u);
  EXPECT_EQ(atoms[0]->GetImplicitHCount(), 0u);
  EXPECT_EQ(atoms[2]->GetImplicitHCount(), 2u);
}

// Shapes whose work once grew with the square of their length: a hub atom closing many rings or
// carrying many directed double bonds.
TEST_F(SmilesParserTest, HubAtomsStayLinear) {
  // The number is the count of atoms one repeat adds. The first three patterns add one carbon
  // bonded to the hub through a ring digit or an attachment, and (=C/F) adds a carbon and a
  // fluorine, giving 100001 atoms with the first one.
  const std::pair<const char*, unsigned> patterns[] = {
      {"(1.C1)", 1}, {"(.C1)1", 1}, {"(&1.C&1)", 1}, {"(=C/F)", 2}};
  for (const auto& [pattern, atomsAdded] : patterns) {
    SCOPED_TRACE(pattern);
    std::string smiles = "C";
    // At this length, work that looked at all earlier repeats for each new one would take on the
    // order of 2.5 billion steps, so it would show as a very long run.
    for (int i = 0; i < 50000; ++i) smiles += pattern;
    QvGraphMolecule mol;
    ASSERT_TRUE(QvParseSmiles(mol, smiles, Options(false, false, true)));
    EXPECT_EQ(mol.NumAtoms(), 1u + 50000u * atomsAdded);
  }
}

// Truncated, unbalanced and contradictory texts; inputs the fuzzer (bench/fuzz/fuzz_smiles.sh)
// finds to crash belong here as well.
TEST_F(SmilesParserTest, HostileInputNeverCrashes) {
  const char* const cases[] = {
      "((((((((((((((((((((", "))))", "[", "[[", "[C@", "[C@@", "[C@T", "[C@TH", "[13",
      "[C+", "[C+++", "[CH", "[C:", "C%9", "C&%", "C&%1", "C&", "C{", "C\\", "C/1=C/1",
      "C1.C1", "C(/C)=C/C1.C1", "&1", "F/C=C&/1.C&1", "C>>C>", "[C@H9]", ">>", ".",
      "[C@@H]1CC1[C@H]1CC1", "C1CC2CC3CC4CC5CC6CC7CC8CC9CC%10CC%11CC",
  };
  for (const char* smiles : cases) {
    SCOPED_TRACE(smiles);
    // Results are ignored because only survival matters. Both modes share this molecule, so the
    // strict parse also has to cope with whatever the lenient one left behind, including a
    // half-built structure.
    QvGraphMolecule mol;
    Warnings([&] { QvParseSmiles(mol, smiles, Options()); });
    Warnings([&] { QvParseSmiles(mol, smiles, Options(true)); });
  }
}

}  // namespace

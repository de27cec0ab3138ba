// Screen patterns: compilation, counting on molecules and on queries, remainder bits and
// the readable descriptions.

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "chem/model/graph_molecule.h"
#include "chem/model/mol_factory.h"
#include "chem/screens/screen_pattern.h"
#include "chem/smiles/expr_deduction.h"
#include "chem/smiles/query_walkers.h"
#include "chem/smiles/smarts_parser.h"
#include "chem/smiles/smiles_parser.h"
#include "foundation/error_handler.h"

namespace {

using namespace QvChem;

QvGraphMolecule Mol(const char* smiles) {
  QvGraphMolecule mol;
  EXPECT_TRUE(QvParseSmiles(mol, smiles, QvSmilesParserOptions{})) << smiles;
  return mol;
}

// Each pattern's count and match inside a target scope, whose shortcuts answer for small
// targets, are those of the search outside one.
template <class Texts, class Patterns>
void ExpectScopedAnswersAsOutside(const Texts& smiles, const Patterns& patterns) {
  for (const auto& entry : smiles) {
    const std::string text(entry);
    const QvGraphMolecule mol = Mol(text.c_str());
    for (const QvScreenPattern& pattern : patterns) {
      const unsigned count = pattern.CountMatches(mol);
      const bool matches = pattern.Matches(mol);
      const QvScreenTargetScope scope(mol);
      EXPECT_EQ(pattern.CountMatches(mol), count) << pattern.GetSmarts() << " in " << text;
      EXPECT_EQ(pattern.Matches(mol), matches) << pattern.GetSmarts() << " in " << text;
    }
  }
}

// A query as the screen creators prepare it for use as a target: the elements its
// expressions fix written onto its atoms.
std::unique_ptr<QvQMolBase> Query(const char* smarts) {
  std::unique_ptr<QvQMolBase> query = QvNewQMolBasePtr();
  EXPECT_TRUE(QvParseSmarts(*query, smarts, 3)) << smarts;
  std::unique_ptr<QvSystem::QvIterBase<QvQAtomBase>> atom(query->GetQAtoms());
  for (; atom->IsValid(); atom->Next()) {
    int atomicNum = 0;
    if (QvGetExprAtomicNum(QvGetQueryExpr(*atom->Target()), atomicNum) == QvExprTrue)
      atom->Target()->SetAtomicNum(atomicNum);
  }
  return query;
}

TEST(ScreenPatternDescription, WritesElementNumbersAsSymbols) {
  struct Case {
    const char* smarts;
    const char* description;
  };
  const Case cases[] = {
      {"[#6]-[#7]", "C-N"},
      {"[#9,#17]", "[F,Cl]"},  // halogens also inside larger brackets
      {"[!#35]", "[!Br]"},
      {"[#6;R]", "[#6;R]"},  // C, N, O, P, S only as whole bracket atoms
      {"[#16X2]", "[#16X2]"},
      {"[!#6;!#7;!#8;!#9;!#16;!#17;!#35;!#53]", "[!#6;!#7;!#8;!F;!#16;!Cl;!Br;!I]"},
      {"[#8][#15](=[#8])[#53]", "OP(=O)I"},
      {"*1~*~*~*~*~1", "*1~*~*~*~*~1"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(QvMakeScreenPatternDescription(c.smarts), c.description) << c.smarts;
}

TEST(ScreenPattern, RecursiveOrSmarts) {
  EXPECT_EQ(QvMakeRecursiveOrSmarts({"CO", "CN"}), "[$(CO),$(CN)]");
  EXPECT_EQ(QvMakeRecursiveOrSmarts({"C"}), "[$(C)]");
  EXPECT_EQ(QvMakeRecursiveOrSmarts({}), "");
}

// A one-atom pattern of recursive alternatives answers inside a target scope by asking the
// alternatives in turn; the answer must be the search's own, the count after it too, and on
// a target of more than 64 atoms as well.
TEST(ScreenPattern, RecursiveAlternativesMatchAsTheSearch) {
  std::string chain = "OC";
  for (int k = 0; k < 70; ++k) chain += "C";
  const std::string smiles[] = {"C",        "CCOC",       "CCCO", "OCCN", "c1ccccc1O",
                                "CC(=O)NC", "C1CCOC1",    "CCCC", "O",    "NCC(=O)O",
                                "CS(=O)C",  "C1CC1C(O)C", chain};
  const char* const alternatives[] = {
      "[$([#6]~[#6]~[#8]~[#6]),$([#6]~[#6]~[#6]~[#8])]",
      "[$([#7]~[#6]~[#6]~[#8]),$([#6]~[#7]~[#6]=[#8]),$([#16]~[#6])]",
      "[$([#8]),$([#7]~[#6])]",
      "[$([#6]1~[#6]~[#6]~1),$([#6]~[#6](~[#6])~[#6])]",
  };
  for (const std::string& text : smiles) {
    const QvGraphMolecule mol = Mol(text.c_str());
    for (const char* smarts : alternatives) {
      const QvScreenPattern pattern(smarts);
      const bool matches = pattern.GetSearch().SingleMatch(mol);
      const unsigned count = pattern.CountMatches(mol);
      const QvScreenTargetScope scope(mol);
      EXPECT_EQ(pattern.Matches(mol), matches) << smarts << " in " << text;
      // The count reads what the answer left of the alternatives' answers.
      EXPECT_EQ(pattern.CountMatches(mol), count) << smarts << " in " << text;
    }
  }
}

TEST(ScreenPattern, TextThatDoesNotParseIsAConstructionError) {
  QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Silent);
  EXPECT_THROW(QvScreenPattern("C(("), std::invalid_argument);
  EXPECT_THROW(QvScreenPattern("[#6", 3), std::invalid_argument);
  EXPECT_THROW(QvScreenPattern(""), std::invalid_argument);
  EXPECT_NO_THROW(QvScreenPattern("[#6]~[#7]", 3));
}

TEST(ScreenPattern, MatchesAndCountsUniqueMatches) {
  const QvScreenPattern pattern("[#6]~[#8]", 5);
  const QvGraphMolecule ester = Mol("CC(=O)OC");
  EXPECT_TRUE(pattern.Matches(ester));
  EXPECT_EQ(pattern.CountMatches(ester), 3u);
  QvSystem::QvBitVector bits;
  EXPECT_TRUE(pattern.SetBits(bits, ester));
  EXPECT_TRUE(pattern.SetBits(bits, ester));
  EXPECT_TRUE(bits.IsBitOn(5));
  QvSystem::QvBitVector none;
  EXPECT_FALSE(pattern.SetBits(none, Mol("CCCC")));
  EXPECT_FALSE(none.AnyBitOn());
}

// The branching patterns (a centre and leaves of one test across bonds of one test) are
// counted from degrees or neighbour words inside a target scope; the counts must be the
// search's own, triangles (where atom sets repeat), leaves unlike the centre, a centre that
// passes the leaves' test too, and targets beyond one word included.
TEST(ScreenPattern, BranchingCountsAgreeWithTheSearch) {
  std::string chain = "C1CC1";  // a triangle on a target of more than 64 atoms
  for (int k = 0; k < 35; ++k) chain += "C(C)";
  const std::string smiles[] = {"C",
                                "CC",
                                "CC.CCC",
                                "CC(C)(C)C",
                                "C1CC1",
                                "C1C2CC12",
                                "C12C3C1C23",
                                "CC1(C)CC1C(C)(C)C",
                                "c1ccccc1C(C)C",
                                "OC(=O)NC(N)=N",
                                "NC(N)(N)C(N)N",
                                "C1CO1",
                                "C1OC1C(O)(O)O",
                                "CC(C)(O)C=O",
                                "c1ccccc1OC(F)(F)F",
                                chain};
  const QvScreenPattern patterns[] = {QvScreenPattern("*~*"),
                                      QvScreenPattern("*~*~*"),
                                      QvScreenPattern("*(~*)(~*)~*"),
                                      QvScreenPattern("*(~*)(~*)(~*)~*"),
                                      QvScreenPattern("[#6]~[#6]"),
                                      QvScreenPattern("[#6]~[#6]~[#6]"),
                                      QvScreenPattern("[#6]-[#6]-[#6]"),
                                      QvScreenPattern("[#6]~[#6](~[#6])~[#6]"),
                                      QvScreenPattern("[#7]~[#6]~[#7]"),
                                      QvScreenPattern("[#8]~[#6](~[#8])~[#8]"),
                                      QvScreenPattern("[#6]~[#8]"),
                                      QvScreenPattern("*~[#6](~*)~*"),
                                      QvScreenPattern("[#6]~*~[#6]"),
                                      QvScreenPattern("[#9]~[#6](~[#9])(~[#9])~[#8]")};
  ExpectScopedAnswersAsOutside(smiles, patterns);
}

// One-cycle patterns (one atom test, one bond test) are answered inside a target scope from
// the target's cycles of their size; the answers must be the search's own on cages and
// bridged systems (cycles beyond the smallest rings, atom sets holding several cycles),
// spiro and fused rings, Kekule rings against aromatic bond tests, and rings a test fails on
// one atom or bond.
TEST(ScreenPattern, CycleCountsAgreeWithTheSearch) {
  const char* const smiles[] = {
      "C1CCCCC1",
      "c1ccccc1-c1ccccc1",
      "C1=CC=CC=C1",
      "c1ccc2ccccc2c1",
      "c1cc2ccc3cccc4ccc(c1)c2c34",  // pyrene: six-cycles beyond the smallest rings
      "C1CC2CCC1C2",                 // norbornane: a six-cycle around two five-rings
      "C1CC2CCC1CC2",                // bicyclo[2.2.2]octane: three six-cycles
      "C12C3C4C1C5C2C3C45",          // cubane: six four-rings, six-cycles of one atom set
      "C12C3C1C23",                  // tetrahedrane: three four-cycles on four atoms
      "C1CC11CCCCC1",                // spiro
      "C1CCC2(CC1)CCCCC2",
      "C1CC2CC3CC1CC(C2)C3",  // adamantane
      "c1ccncc1",
      "C1CCOCC1",
      "O=C1CCC(=O)C=C1",
      "C1CC1C1CC1",
      "c1ccc2c(c1)oc1ccccc12",
  };
  const QvScreenPattern patterns[] = {
      QvScreenPattern("*1~*~*~*~*~*~1"),
      QvScreenPattern("[#6]1~[#6]~[#6]~[#6]~[#6]~[#6]~1"),
      QvScreenPattern("a1:a:a:a:a:a:1"),
      QvScreenPattern("c1:c:c:c:c:c:1"),
      QvScreenPattern("*1-*-*-*-*-*-1"),
      QvScreenPattern("*1~*~*~*~*~1"),
      QvScreenPattern("*1~*~*~*~1"),
      QvScreenPattern("*1~*~*1"),
      QvScreenPattern("C1CCCCC1"),
      QvScreenPattern("*1~*~*~*~*~*~*~*~1"),
      QvScreenPattern("[#6]1~[#6]~[#6]~[#6]~[#6]~[#7]~1"),
  };
  ExpectScopedAnswersAsOutside(smiles, patterns);
}

// Ring atoms of a named element take a fused element-and-ring term: atoms written alike
// share one test, so such patterns find their symmetries and count through symmetry
// breaking (and single cycles through the target's cycle list) inside a target scope.
TEST(ScreenPattern, RingPatternsOfElementAtomsCountAsTheSearch) {
  const char* const smiles[] = {
      "Oc1ccc(O)cc1",
      "Cc1ccccc1C",
      "Cc1cccc(C)c1",
      "Cc1c(C)c(C)c(C)c(C)c1C",  // every ring atom substituted: the most matches
      "CC(=O)Oc1ccccc1C(=O)O",
      "OC1CCCCC1O",
      "C1CNCCN1",
      "c1ccncc1",
      "c1ccc2ccccc2c1",
      "c1ccc2c(c1)ccc1ccccc12",
      "c1ccc(cc1)-c1ccccc1",
      "C1CC2CCC1C2",
      "C12C3C4C1C5C2C3C45",
  };
  const QvScreenPattern patterns[] = {
      QvScreenPattern("[#6]1~[#6]~[#6](~[#8])~[#6]~[#6]~[#6]~1"),
      QvScreenPattern("[#6]1~[#6]~[#6](~[#6])~[#6](~[#6])~[#6]~[#6]~1"),
      QvScreenPattern("[#6]1~[#6]~[#6](~[#6])~[#6]~[#6](~[#6])~[#6]~1"),
      QvScreenPattern("[#6]1~[#6]~[#6](~[#6])~[#6]~[#6]~[#6]~1~[#6]"),
      QvScreenPattern("[#7]1~[#6]~[#6]~[#7]~[#6]~[#6]~1"),
      QvScreenPattern("[#6]1~[#6]~[#6]~[#6]2~[#6]~[#6]~[#6]~[#6]~[#6]~2~[#6]~1"),
      QvScreenPattern("[#8]~[#6]1~[#6]~[#6]~[#6]~[#6]~[#6]~1~[#8]"),
      QvScreenPattern("[#6]1~[#6]~[#6]~[#6]~1"),
  };
  ExpectScopedAnswersAsOutside(smiles, patterns);
}

// Patterns of cycles sharing atoms rule out, inside a target scope, targets whose cycles of
// those sizes join into no group as large: separate rings of the sizes, rings joined by a
// chain or a bond, must not match; fused, bridged and spiro systems as the search says.
TEST(ScreenPattern, FusedCyclePatternsAgreeWithTheSearch) {
  const char* const smiles[] = {
      "C1CCCC1CCC1CCCC1",  // two five-rings apart
      "C1CCC(C1)C1CCCC1",  // joined by a bond
      "C1CCC2CCCC2C1",     // fused six and five
      "C1CC2CCCC2C1",      // fused five and five
      "C1CC2(C1)CCCC2",    // spiro
      "C1CC2CCC1C2",       // norbornane
      "C12CC(C1)CCC2",     // bicyclo[3.1.1]heptane
      "c1ccc2ccccc2c1",    // naphthalene
      "c1ccccc1CCCCc1ccccc1", "C1CCCCC1CCCCC1CCCCC1", "c1ccc2c(c1)[nH]c1ccccc12",
      "C1CC2CC3CC1CC(C2)C3",  // adamantane
  };
  const QvScreenPattern patterns[] = {
      QvScreenPattern("*1~*~*~*2~*~1~*~*~*~2"),
      QvScreenPattern("*1~*2~*~*(~*~2)~*~*1"),
      QvScreenPattern("*1~*~*~2~*~*~*~1~*~*~2"),
      QvScreenPattern("*1~*~*~*~*2~*~1~*~*~*~*~2"),
      QvScreenPattern("*1~*~*~*~*~*~1~*~*~*~*2~*~*~*~*~*~2"),
      QvScreenPattern("*1~*~*~*2(~*~1)~*~*~*~2"),
      QvScreenPattern("c1ccc2ccccc2c1"),
  };
  ExpectScopedAnswersAsOutside(smiles, patterns);
}

TEST(ScreenPattern, RingSizeTermsAreRelaxed) {
  // Norbornane's smallest rings are five-rings; r6 still finds the six atoms of its
  // six-ring once the smallest-ring demand is cleared.
  const QvScreenPattern pattern("[r6]");
  EXPECT_EQ(pattern.CountMatches(Mol("C1CC2CCC1C2")), 6u);
}

TEST(MultiScreenPattern, SetsTheBitsWhoseMinimumTheCountReaches) {
  const QvMultiScreenPattern pattern("[#8]", {{10, 1}, {11, 3}});
  QvSystem::QvBitVector bits;
  EXPECT_TRUE(pattern.SetBits(bits, Mol("OCCO")));  // two unique matches
  EXPECT_TRUE(bits.IsBitOn(10));
  EXPECT_FALSE(bits.IsBitOn(11));
  QvSystem::QvBitVector none;
  EXPECT_FALSE(pattern.SetBits(none, Mol("CCC")));
  EXPECT_FALSE(none.AnyBitOn());
}

TEST(ScreenPattern, QueryCountsSkipAtomsOfUndefinedElement) {
  const std::unique_ptr<QvQMolBase> query = Query("CN*");
  EXPECT_TRUE(QvQueryHasUndefinedElement(*query));
  EXPECT_FALSE(QvQueryHasUndefinedElement(*Query("[#6]N[O,O]")));
  EXPECT_FALSE(QvQueryHasUndefinedElement(*Query("")));

  const QvScreenPattern pair("[#6]~[#7]");
  EXPECT_EQ(pair.CountQueryMatches(*query), 1u);
  EXPECT_TRUE(pair.MatchesQuery(*query));
  const QvScreenPattern triple("[#6]~[#7]~*");
  EXPECT_EQ(triple.CountMatches(*query), 1u);       // matches the wildcard atom...
  EXPECT_EQ(triple.CountQueryMatches(*query), 0u);  // ...which the query cannot promise
  EXPECT_FALSE(triple.MatchesQuery(*query));
}

TEST(ScreenPattern, RemainderBits) {
  QvScreenPatternList list;
  QvAddScreenPatterns(list, {"[#8]", "[#7]"});
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(dynamic_cast<const QvScreenPattern&>(*list[0]).GetBit(), -1);
  const QvGraphMolecule mol = Mol("OCCN");  // 1 + 1 listed occurrences
  QvSystem::QvBitVector bits;
  QvSetRemainderBit(bits, mol, 1, 2, list);
  QvSetRemainderBit(bits, mol, 2, 3, list);
  EXPECT_FALSE(bits.IsBitOn(1));
  EXPECT_TRUE(bits.IsBitOn(2));

  QvSystem::QvBitVector queryBits;
  QvSetQueryRemainderBit(queryBits, *Query("OCCN"), 3, 3, list);
  EXPECT_TRUE(queryBits.IsBitOn(3));
  QvSetQueryRemainderBit(queryBits, *Query("OCC*"), 4, 3, list);  // undefined element
  EXPECT_FALSE(queryBits.IsBitOn(4));
}

TEST(ScreenPattern, PatternRemainderBits) {
  // General count 5 (carbons); list A explains 2 + 1, list B 1 or 2 more.
  const QvGraphMolecule mol = Mol("C(C)(C)CC.[Na+].[Cl-]");
  const QvScreenPattern general("[#6]");
  ASSERT_EQ(general.CountMatches(mol), 5u);
  QvScreenPatternList listA;
  QvAddScreenPatterns(listA, {"[CH3][CH1]", "[CH2]"});
  ASSERT_EQ(listA[0]->CountMatches(mol) + listA[1]->CountMatches(mol), 3u);
  QvScreenPatternList listB1;
  QvAddScreenPatterns(listB1, {"[Na]"});
  QvScreenPatternList listB2;
  QvAddScreenPatterns(listB2, {"[Na]", "[Cl]"});

  QvSystem::QvBitVector both;
  QvSetPatternRemainderBits(both, mol, general, 1, listA, 2, listB1);
  EXPECT_TRUE(both.IsBitOn(1));
  EXPECT_TRUE(both.IsBitOn(2));
  QvSystem::QvBitVector onlyA;
  QvScreenPatternList listB3;
  QvAddScreenPatterns(listB3, {"[CH3][CH1]"});  // 2 more: 3 + 2 = 5
  QvSetPatternRemainderBits(onlyA, mol, general, 1, listA, 2, listB3);
  EXPECT_TRUE(onlyA.IsBitOn(1));
  EXPECT_FALSE(onlyA.IsBitOn(2));
  QvSystem::QvBitVector none;
  QvSetPatternRemainderBits(none, Mol("O"), general, 1, listA, 2, listB2);
  EXPECT_FALSE(none.AnyBitOn());
}

}  // namespace

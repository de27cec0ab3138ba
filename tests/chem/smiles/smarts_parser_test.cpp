/*
 * Tests the SMARTS parser by comparing the expression trees it builds, written as compact text,
 * with expected strings. Tables cover bracket primitives, bonds and failures, while separate tests
 * look at ring closures, titles, component groups, reactions, chirality and recursive patterns.
 * Failures are judged both by the returned flag and by the number of warnings issued, and very
 * deep nesting has to end in a refusal.
 */
#include "chem/smiles/smarts_parser.h"

#include <gtest/gtest.h>

#include <string>

#include "chem/smiles/expr_deduction.h"
#include "foundation/tag_registry.h"
#include "smarts_test_util.h"

namespace {

using namespace QvSmartsTest;

class SmartsParserTest : public ::testing::Test {};

// Returns the SMARTS text stored on the atom, such as "[NH2]" with its brackets. An index past the
// last atom throws from at() instead of reading out of bounds.
std::string AtomText(const QvQMolBase& query, std::size_t i) {
  return Members(query.GetAtoms()).at(i)->GetData<std::string>(QvGetSmartsExprTag());
}

TEST_F(SmartsParserTest, BracketPrimitivesBuildTheirTerms) {
  struct Case {
    const char* smarts;
    const char* expr;
  };
  // Neighbouring primitives join into ANDs nested to the left, so [2H+] gives
  // AND(AND(mass2,#1),chg1). Precedence shows in [C,N;!O&a]: "!" binds tightest, then "&", then
  // ",", and ";" splits last, giving (C or N) and (not O and a). A bound of -1 in H{low,high} is
  // one the pattern did not give.
  const Case cases[] = {
      {"[#6]", "#6"},
      {"[C]", "aliph6"},
      {"[c]", "arom6"},
      {"[Cl]", "#17"},
      {"[Sc]", "#21"},            // upper-case symbols take their second letter
      {"[Cn]", "AND(aliph6,arom7)"},  // Cn is no symbol here: carbon and aromatic nitrogen
      {"[Si]", "#14"},
      {"[si]", "arom14"},
      {"[as]", "arom33"},
      {"[As]", "aliph33"},
      {"[Xe]", "#54"},
      {"[X3]", "X3"},
      {"[D2]", "D2"},
      {"[Dy]", "#66"},
      {"[R]", "R"},
      {"[R2]", "x2"},             // counts ring bonds, exactly like x2
      {"[x2]", "x2"},
      {"[Rb]", "#37"},
      {"[r0]", "!R"},
      {"[r5]", "r5s"},
      {"[v4]", "v4"},
      {"[^2]", "^2"},
      {"[h]", "h1"},
      {"[h2]", "h2"},
      {"[+]", "chg1"},
      {"[++]", "chg2"},
      {"[-3]", "chg-3"},
      {"[13C]", "AND(mass13,aliph6)"},
      {"[13?C]", "AND(mass-13,aliph6)"},
      {"[CH2]", "AND(aliph6,H{2,2})"},
      {"[CH]", "AND(aliph6,H{-1,-1})"},
      {"[CH{1,3}]", "AND(aliph6,H{1,3})"},
      {"[CH{,3}]", "AND(aliph6,H{-1,3})"},
      {"[CH{2,}]", "AND(aliph6,H{2,-1})"},
      {"[CH{2}]", "AND(aliph6,H{2,2})"},
      {"[H]", "#1"},              // bare H is hydrogen
      {"[2H]", "AND(mass2,#1)"},
      {"[H+]", "AND(#1,chg1)"},
      {"[2H+]", "AND(AND(mass2,#1),chg1)"},
      {"[2+H]", "AND(AND(mass2,chg1),#1)"},
      {"[H1]", "H{1,1}"},
      {"[H2]", "H{2,2}"},
      {"[C,N;!O&a]", "AND(OR(aliph6,aliph7),AND(NOT(aliph8),a))"},
      {"[!!C]", "NOT(NOT(aliph6))"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smarts);
    bool ok = false;
    auto query = ParseQuery(c.smarts, 0, &ok);
    // Stops at the first pattern that fails to parse, because the lookup of atom 0 below needs an
    // atom to exist.
    ASSERT_TRUE(ok);
    EXPECT_EQ(Describe(AtomExpr(*query, 0)), c.expr);
  }
}

TEST_F(SmartsParserTest, OrganicAtomsAndBonds) {
  struct Case {
    const char* smarts;
    const char* atom1;
    const char* bond0;
  };
  // An unwritten bond becomes its own default term and is not the same as "-", which asks for
  // order 1 and not aromatic. The "#" and "$" bonds carry their order alone, without the
  // aromaticity term that "-" and "=" bring.
  const Case cases[] = {
      {"CBr", "#35", "dflt"},
      {"C-C", "aliph6", "AND(o1,A)"},
      {"C=C", "aliph6", "AND(o2,A)"},
      {"C#N", "aliph7", "o3"},
      {"C$C", "aliph6", "o4"},
      {"c:c", "arom6", "a"},
      {"C~*", "*", "*"},
      {"C@C", "aliph6", "R"},
      {"C!@C", "aliph6", "NOT(R)"},
      {"C-,=C", "aliph6", "OR(AND(o1,A),AND(o2,A))"},
      {"C-;@C", "aliph6", "AND(AND(o1,A),R)"},
      {"CA", "A", "dflt"},
      {"Ca", "a", "dflt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smarts);
    bool ok = false;
    auto query = ParseQuery(c.smarts, 0, &ok);
    ASSERT_TRUE(ok);
    // Each pattern has two atoms and one bond, so atom 1 is the one after the bond symbol and bond
    // 0 is the bond itself.
    EXPECT_EQ(Describe(AtomExpr(*query, 1)), c.atom1);
    EXPECT_EQ(Describe(BondExpr(*query, 0)), c.bond0);
  }
}

TEST_F(SmartsParserTest, RingClosuresTakeTheirBondExpressions) {
  bool ok = false;
  auto ring = ParseQuery("C1CC1", 0, &ok);
  ASSERT_TRUE(ok);
  // Three atoms in a chain give two bonds, and the closure adds the third.
  EXPECT_EQ(ring->NumBonds(), 3u);
  EXPECT_EQ(Describe(BondExpr(*ring, 0)), "dflt");

  auto opening = ParseQuery("C=1CC1", 0, &ok);
  ASSERT_TRUE(ok);
  // Bond 0 is the ring bond: it takes its place where the ring number opens. The closing case
  // below finds its "=" at index 0 too, although the symbol is written at the far end.
  EXPECT_EQ(Describe(BondExpr(*opening, 0)), "AND(o2,A)");

  auto closing = ParseQuery("C1CC=1", 0, &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(Describe(BondExpr(*closing, 0)), "AND(o2,A)");

  // The percent sign introduces a two-digit ring number, so this is ring 12 and not ring 1
  // followed by a 2.
  auto percent = ParseQuery("C%12CC%12", 0, &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(percent->NumBonds(), 3u);
}

TEST_F(SmartsParserTest, TitlesAndTexts) {
  bool ok = false;
  auto named = ParseQuery("CCO ethanol", 0, &ok);
  ASSERT_TRUE(ok);
  EXPECT_STREQ(named->GetTitle(), "ethanol");
  EXPECT_EQ(named->NumAtoms(), 3u);

  auto plain = ParseQuery("CCO", 0, &ok);
  // With no title after the pattern, the pattern text itself serves as the title.
  EXPECT_STREQ(plain->GetTitle(), "CCO");

  auto tabbed = ParseQuery("C[NH2]\tamine", 0, &ok);
  ASSERT_TRUE(ok);
  EXPECT_STREQ(tabbed->GetTitle(), "amine");
  EXPECT_EQ(AtomText(*tabbed, 0), "C");
  EXPECT_EQ(AtomText(*tabbed, 1), "[NH2]");

  // A leading blank ends the pattern before it begins. The parse succeeds with no atoms, and what
  // follows the blank becomes the title.
  auto blank = ParseQuery(" C", 0, &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(blank->NumAtoms(), 0u);
  EXPECT_STREQ(blank->GetTitle(), "C");

  auto bondText = ParseQuery("C-,=C", 0, &ok);
  EXPECT_EQ(Members(bondText->GetBonds()).at(0)->GetData<std::string>(QvGetSmartsExprTag()),
            "-,=");
  // Parsed SMARTS carries a source marker of 3, which tells it apart from a query built from a
  // molecule, where the marker is 1.
  EXPECT_EQ(bondText->GetData<unsigned>(QvGetQuerySourceTag()), 3u);
}

TEST_F(SmartsParserTest, EmptyAndNullTouchNothing) {
  auto query = QvNewQMolBasePtr();
  // Both calls report success, yet the missing source tag shows that the query was left as it was,
  // not marked as an empty pattern.
  EXPECT_TRUE(QvParseSmarts(*query, "", 3));
  EXPECT_TRUE(QvParseSmarts(*query, nullptr, 3));
  EXPECT_EQ(query->NumAtoms(), 0u);
  EXPECT_FALSE(query->HasData(QvGetQuerySourceTag()));
}

TEST_F(SmartsParserTest, ComponentGroupsReactionsMapsAndMarks) {
  bool ok = false;
  auto groups = ParseQuery("(C.C).C", 0, &ok);
  ASSERT_TRUE(ok);
  const auto atoms = Members(groups->GetAtoms());
  // Atoms in the first parenthesized group get number 1. The atom outside has no tag at all, so
  // code reading groups must test HasData first.
  EXPECT_EQ(atoms[0]->GetData<unsigned>(QvSmartsComponentGroupTag), 1u);
  EXPECT_EQ(atoms[1]->GetData<unsigned>(QvSmartsComponentGroupTag), 1u);
  EXPECT_FALSE(atoms[2]->HasData(QvSmartsComponentGroupTag));

  // An unclosed component group is accepted, whereas the unclosed branch C(C is in the error
  // table.
  auto open = ParseQuery("(C", 0, &ok);
  EXPECT_TRUE(ok);

  struct Roles {
    const char* smarts;
    std::vector<unsigned> roles;
  };
  // Roles follow the position between the ">" signs: 1 before the first, 2 between them and 3
  // after the second. In C>>O the middle is empty, so no atom has role 2.
  const Roles reactions[] = {{"C>>O", {1, 3}}, {"C>N>O", {1, 2, 3}}, {"CC>>O", {1, 1, 3}}};
  for (const Roles& r : reactions) {
    SCOPED_TRACE(r.smarts);
    auto rxn = ParseQuery(r.smarts, 0, &ok);
    ASSERT_TRUE(ok);
    EXPECT_TRUE(rxn->IsRxn());
    std::vector<unsigned> got;
    for (QvAtomBase* atom : Members(rxn->GetAtoms())) got.push_back(atom->GetRxnRole());
    EXPECT_EQ(got, r.roles);
  }

  auto leaving = ParseQuery("[C{LG}]C", 0, &ok);
  ASSERT_TRUE(ok);
  // The leaving-group tag is looked up by name at run time, so the test depends on the shared tag
  // name and not on a fixed number.
  const unsigned lgTag = QvSystem::QvGetTag(QvGetLeavingGroupTagName());
  EXPECT_TRUE(Members(leaving->GetAtoms())[0]->HasData(lgTag));
  EXPECT_FALSE(Members(leaving->GetAtoms())[1]->HasData(lgTag));

  auto mapped = ParseQuery("[C:7]", 0, &ok);
  EXPECT_EQ(Members(mapped->GetAtoms())[0]->GetMapIdx(), 7u);

  // Has to be created before the parse, since it counts from its own construction. Map number 0 is
  // accepted with one warning and leaves the atom unmapped.
  WarningCounter warnings;
  auto zero = ParseQuery("[C:0]", 0, &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(Members(zero->GetAtoms())[0]->GetMapIdx(), 0u);
  EXPECT_EQ(warnings.Issued(), 1u);

  auto change = ParseQuery("[C:1]>>[C{+1H-1@@}:1]", 0, &ok);
  ASSERT_TRUE(ok);
  // Atom 1 is the product atom. The marks in braces become change terms in written order: charge
  // +1, hydrogen count -1, then parity 2 from "@@".
  EXPECT_EQ(Describe(AtomExpr(*change, 1)), "AND(AND(AND(aliph6,dChg1),dH-1),dPar2)");
}

TEST_F(SmartsParserTest, LeadingAtomChirality) {
  bool ok = false;
  auto leading = ParseQuery("[C@H](F)(Cl)Br", 0, &ok);
  ASSERT_TRUE(ok);
  // An atom that starts a piece and has its hydrogen in the bracket gets the opposite sense: "@"
  // is stored as 2 here but as 3 after a preceding F. The dot also starts a new piece, so "@@"
  // there turns into 3.
  EXPECT_EQ(Describe(AtomExpr(*leading, 0)), "AND(AND(aliph6,st2),H{-1,-1})");
  auto inner = ParseQuery("F[C@H](Cl)Br", 0, &ok);
  EXPECT_EQ(Describe(AtomExpr(*inner, 1)), "AND(AND(aliph6,st3),H{-1,-1})");
  // Without a hydrogen beside it the written sense stays.
  auto noH = ParseQuery("[C@](F)(Cl)Br", 0, &ok);
  EXPECT_EQ(Describe(AtomExpr(*noH, 0)), "AND(aliph6,st3)");
  auto afterDot = ParseQuery("F.[C@@H](Cl)Br", 0, &ok);
  EXPECT_EQ(Describe(AtomExpr(*afterDot, 1)), "AND(AND(aliph6,st3),H{-1,-1})");
}

TEST_F(SmartsParserTest, RecursivePatternsOwnTheirSearch) {
  bool ok = false;
  auto query = ParseQuery("[$(CO),$(CN)]", 0, &ok);
  ASSERT_TRUE(ok);
  // A dynamic_cast yields null for a node of another type, so a wrong tree fails the assertion
  // instead of being read as an OR.
  const auto* alternatives = dynamic_cast<const QvOrExpr*>(AtomExpr(*query, 0));
  ASSERT_NE(alternatives, nullptr);
  const auto* first = dynamic_cast<const QvRecursExpr*>(alternatives->GetLeft());
  const auto* second = dynamic_cast<const QvRecursExpr*>(alternatives->GetRight());
  ASSERT_TRUE(first && second);
  ASSERT_TRUE(first->GetSearch()->IsValid());
  // Each recursive term holds its own search, even when both stand in one bracket.
  EXPECT_NE(first->GetSearch(), second->GetSearch());
  EXPECT_EQ(first->GetSearch()->GetPattern().NumAtoms(), 2u);
  EXPECT_EQ(Describe(AtomExpr(second->GetSearch()->GetPattern(), 1)), "aliph7");

  auto nested = ParseQuery("[$([$(C=O)]N)]", 0, &ok);
  EXPECT_TRUE(ok);
}

// Every failure reports the reason, the pattern and a caret line; a few fail silently.
TEST_F(SmartsParserTest, ErrorsAndTheirReports) {
  struct Case {
    const char* smarts;
    unsigned warnings;
  };
  // The last two rows hold the silent failures, apart from [$(Q)]. That one gives 3 warnings and
  // not 6, so an error inside a recursive pattern is reported once and not again by the enclosing
  // pattern.
  const Case cases[] = {
      {"C%1", 3},      {"((C))", 3},   {"C>O", 3},      {"[C:]", 3},   {"[C;]", 3},
      {"[$C]", 3},     {"[$()]", 3},   {"[$(CC]", 3},   {"=C", 3},     {"C=.C", 3}, 
      {"1CC", 3},      {"C(C", 3},     {"C1CC", 3},     {")", 3},      {"C(.C)", 3},
      {"[Q]", 3},      {"Q", 3},       {"[#]", 3},      {"[D]", 3},    {"[X]", 3},
      {"(C>>C)", 3},   {"C(>>C)", 3},  {"[C", 3},       {"C-&C", 3},   {"C11", 3},
      {"C>>>O", 0},    {"[Cv]", 0},    {"[CH{}]", 0},   {"[CH{3,1}]", 0},
      {"[CH{2]", 0},   {"[$(Q)]", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smarts);
    // Created anew for each case, so earlier failures do not add to the count.
    WarningCounter warnings;
    // Starts as true so that the check below passes only if the parse reported failure.
    bool ok = true;
    ParseQuery(c.smarts, 3, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(warnings.Issued(), c.warnings);
  }
}

TEST_F(SmartsParserTest, DanglingAndStillYieldsTheAtom) {
  WarningCounter warnings;
  bool ok = false;
  auto query = ParseQuery("[C&]", 0, &ok);
  EXPECT_TRUE(ok);
  // The dangling operator gives the full three warnings even though the parse succeeds, so a
  // warning count alone does not prove failure.
  EXPECT_EQ(warnings.Issued(), 3u);
  EXPECT_EQ(Describe(AtomExpr(*query, 0)), "aliph6");
}

// Hostile nesting is refused with a parse error instead of exhausting the stack.
TEST_F(SmartsParserTest, DeepNestingIsAParseError) {
  // Must stay in scope for the whole test, as each refused pattern would otherwise print its
  // report.
  QuietWarnings quiet;
  const std::string nots = "[" + std::string(200000, '!') + "C]";
  std::string recursive;
  for (int i = 0; i < 5000; ++i) recursive += "[$(";
  recursive += "C";
  for (int i = 0; i < 5000; ++i) recursive += ")]";
  std::string chain = "[C";
  // No bracket nests here, but ANDs nest to the left, so each added "&C" would make the expression
  // tree one level deeper.
  for (int i = 0; i < 100000; ++i) chain += "&C";
  chain += "]";
  const std::string branches = "C" + std::string(100000, '(') + "C" + std::string(100000, ')');
  for (const std::string* text : std::vector<const std::string*>{&nots, &recursive, &chain}) {
    bool ok = true;
    ParseQuery(text->c_str(), 3, &ok);
    EXPECT_FALSE(ok);
  }
  bool ok = false;
  // Overwrites ok, so the check that follows concerns this parse alone.
  ParseQuery(branches.c_str(), 3, &ok);
  EXPECT_TRUE(ok);  // branches are a list, not recursion
  // A moderately nested pattern still parses.
  ParseQuery("[$([$([$([$(C)])])])]", 3, &ok);
  // Four recursive levels pass while the 5000 above are refused, so the limit lies somewhere
  // between them.
  EXPECT_TRUE(ok);
}

}  // namespace

/*
 * Exercises substructure search from the outside: how many matches are found, in what order their
 * atoms are listed, and how limits, stereo marks, oversized targets and shared use behave. The
 * usual path is to parse a target with Smiles, build a QvSubSearch from SMARTS, call
 * QvPrepareSearch on the pair and then query through Match, SingleMatch or AtomMatch. Preparation
 * comes before the query because it brings the target into the state that the pattern needs.
 * Warnings are read from a running total, so the tests compare it before and after a step.
 */
#include "chem/smiles/matcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "chem/model/graph_molecule.h"
#include "chem/model/query_molecule.h"
#include "chem/perception/rings.h"
#include "chem/smiles/smiles_parser.h"
#include "chem/smiles/subsearch.h"
#include "foundation/error_handler.h"

namespace {

using QvChem::QvGraphMolecule;
using QvChem::QvSubSearch;

unsigned Warnings() {
  return QvSystem::QvErrorHandler::GetMessageCount(QvSystem::QvErrorLevel::Warning);
}

// Uses EXPECT because the ASSERT macros need a function returning void. After a failed parse the
// test goes on with whatever the molecule holds, and the failure is on record.
std::unique_ptr<QvGraphMolecule> Smiles(const char* text) {
  auto mol = std::make_unique<QvGraphMolecule>();
  EXPECT_TRUE(QvChem::QvParseSmiles(*mol, text, QvChem::QvSmilesParserOptions{})) << text;
  return mol;
}

// With unique set, matches that cover the same target atoms count once; otherwise each ordered
// placement counts.
unsigned CountMatches(const QvSubSearch& search, const QvChem::QvMolBase& target, bool unique) {
  std::unique_ptr<QvSystem::QvIterBase<QvChem::QvMatchBase>> matches(search.Match(target, unique));
  unsigned count = 0;
  for (; matches->IsValid(); matches->Next()) ++count;
  return count;
}

// Gives one list of target atom indices per match, with position k holding the atom on which
// pattern atom k was placed.
std::vector<std::vector<unsigned>> TargetIndices(const QvSubSearch& search,
                                                 const QvChem::QvMolBase& target, bool unique) {
  std::vector<std::vector<unsigned>> all;
  std::unique_ptr<QvSystem::QvIterBase<QvChem::QvMatchBase>> matches(search.Match(target, unique));
  for (; matches->IsValid(); matches->Next()) {
    std::vector<unsigned> indices;
    std::unique_ptr<QvSystem::QvIterBase<QvChem::QvAtomBase>> atoms(matches->Target()->GetTargetAtoms());
    for (; atoms->IsValid(); atoms->Next()) indices.push_back(atoms->Target()->GetIdx());
    all.push_back(indices);
  }
  return all;
}

// A square sheet of side x side carbons bonded to their grid neighbours.
std::unique_ptr<QvGraphMolecule> CarbonGrid(unsigned side) {
  auto mol = std::make_unique<QvGraphMolecule>();
  std::vector<QvChem::QvAtomBase*> atoms;
  for (unsigned k = 0; k < side * side; ++k) atoms.push_back(mol->NewAtom(6));
  for (unsigned row = 0; row < side; ++row) {
    for (unsigned col = 0; col < side; ++col) {
      // Bonds go only to the right and downwards, so each neighbouring pair is joined once. Side 3
      // gives 6 + 6 = 12 bonds.
      if (col + 1 < side) mol->NewBond(atoms[row * side + col], atoms[row * side + col + 1], 1);
      if (row + 1 < side) mol->NewBond(atoms[row * side + col], atoms[(row + 1) * side + col], 1);
    }
  }
  // The sheet is built by hand and the grid test does not call QvPrepareSearch, so the rings must
  // be perceived here.
  QvChem::QvPerceiveRings(*mol);
  return mol;
}

class MatcherTest : public testing::Test {};

TEST_F(MatcherTest, MatchCountsAllUniqueAndSingle) {
  struct Case { const char* smarts; const char* smiles; unsigned all; unsigned unique; };
  // Some of the counts worked out: C1CC1 fits its ring in 3 rotations times 2 directions, 6 in
  // all. CC.CC in CCCC can only use the two outer bonds, with 2 directions each and 2 ways to
  // assign the pieces, so 2 * 2 * 2 = 8 placements cover one atom set. CC.O in CCO.CC has 2 carbon
  // pairs in 2 directions, so 4 placements and 2 sets.
  const Case cases[] = {
      {"c1ccccc1", "c1ccccc1", 12, 1},   // six rotations times two directions
      {"CC", "CC", 2, 1},
      {"C=O", "CC(=O)O", 1, 1},
      {"[OX2H]", "OCCO", 2, 2},
      {"C(=O)[OH]", "OC(=O)CC(=O)O", 2, 2},
      {"[$(C=O)]", "CC(=O)CC=O", 2, 2},   // recursive terms
      {"[!$(C=O)&C]", "CC(=O)CC=O", 2, 2},
      {"C1CC1", "C1CC1C", 6, 1},          // ring closure step
      {"N", "CCO", 0, 0},
      {"(C).(C)", "CC", 0, 0},             // two component groups need two components
      {"(C).(C)", "C.C", 2, 1},
      {"(C.C)", "C.C", 0, 0},              // one group needs one component
      {"(C.C)", "CC", 2, 1},
      // Repeated pieces: unique matches are the atom sets, found without trying every order.
      {"C.C", "CCC", 6, 3},
      {"C.C.C.C.C.C.C.C.C.C", "CCCCCCCCCCCC", 1024, 66},  // 12 choose 10; all stops at 1024
      {"CC.CC", "CCCC", 8, 1},
      {"CC.O", "CCO.CC", 4, 2},
      {"C.C.C.C.C.C.C.C.C.C.C.C.C", "CCCCCCCCCCCC", 0, 0},  // more pieces than atoms
      {"C.C.C.C.C.C.C.C.C.C.C.C", "CCCCCCCCCCC", 0, 0},
      // As many atoms as pieces, but one carbon short: decided by counting, not by trying
      // the 11! orders of the other pieces.
      {"C.C.C.C.C.C.C.C.C.C.C.C", "CCCCCCCCCCCO", 0, 0},
      {"C.C.C.C.C.C.C.C.C.C.C.O", "CCCCCCCCCCCO", 1024, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.smarts) + " in " + c.smiles);
    QvSubSearch search(c.smarts);
    ASSERT_TRUE(search.IsValid());
    auto mol = Smiles(c.smiles);
    QvChem::QvPrepareSearch(*mol, search);
    EXPECT_EQ(CountMatches(search, *mol, false), c.all);
    EXPECT_EQ(CountMatches(search, *mol, true), c.unique);
    // SingleMatch only says whether a match exists, so it has to agree with a count above zero.
    EXPECT_EQ(search.SingleMatch(*mol), c.all > 0);
  }
}

TEST_F(MatcherTest, MatchesListTargetAtomsInPatternOrder) {
  QvSubSearch search("OC");
  auto mol = Smiles("CCO");
  QvChem::QvPrepareSearch(*mol, search);
  // The target atoms are C 0, C 1 and O 2. The pattern names the oxygen first, so the match reads
  // 2, 1 and not 1, 2.
  EXPECT_EQ(TargetIndices(search, *mol, false), (std::vector<std::vector<unsigned>>{{2, 1}}));
  QvSubSearch ring("c1ccccc1");
  auto benzene = Smiles("c1ccccc1");
  QvChem::QvPrepareSearch(*benzene, ring);
  const auto first = TargetIndices(ring, *benzene, true);
  ASSERT_EQ(first.size(), 1u);
  // Any of the twelve placements may stand for the ring, so only the number of atoms is checked
  // and not their order.
  EXPECT_EQ(first[0].size(), 6u);
}

TEST_F(MatcherTest, MatchLimitAndItsWarning) {
  std::string smiles = "C";
  for (int k = 0; k < 49; ++k) smiles += "(C)";
  smiles += "C";  // one centre with 50 neighbours: 50 * 49 = 2450 ordered C-C-C paths
  QvSubSearch search("CCC");
  auto mol = Smiles(smiles.c_str());
  QvChem::QvPrepareSearch(*mol, search);
  unsigned before = Warnings();
  // Without a limit of its own the search stops at 1024 of the 2450 paths and warns once that it
  // did.
  EXPECT_EQ(CountMatches(search, *mol, false), 1024u);
  EXPECT_EQ(Warnings(), before + 1);
  // 0 means no limit: all 2450 paths are returned and there is nothing to warn about.
  search.SetMaxMatches(0);
  before = Warnings();
  EXPECT_EQ(CountMatches(search, *mol, false), 2450u);
  EXPECT_EQ(Warnings(), before);
  // A limit chosen by the caller cuts the list without a warning, unlike the default one.
  EXPECT_TRUE(search.SetMaxMatches(5));
  EXPECT_EQ(CountMatches(search, *mol, false), 5u);
  EXPECT_EQ(Warnings(), before);
  // The limit travels with a copy of the search.
  QvSubSearch copy(search);
  EXPECT_EQ(copy.GetMaxMatches(), 5);
  EXPECT_EQ(CountMatches(copy, *mol, false), 5u);
}

TEST_F(MatcherTest, EmptyTargetAndInvalidSearch) {
  QvSubSearch search("C");
  QvGraphMolecule empty;
  const unsigned before = Warnings();
  // A molecule without atoms is an ordinary target with no matches, so it needs no preparation and
  // raises no warning.
  EXPECT_EQ(CountMatches(search, empty, false), 0u);
  EXPECT_FALSE(search.SingleMatch(empty));
  EXPECT_EQ(Warnings(), before);

  // An empty pattern makes an invalid search. The three queries then answer with no match, and
  // QvPrepareSearch is the call expected to warn.
  QvSubSearch invalid("");
  EXPECT_FALSE(invalid.IsValid());
  auto mol = Smiles("CC");
  EXPECT_EQ(CountMatches(invalid, *mol, false), 0u);
  EXPECT_FALSE(invalid.SingleMatch(*mol));
  EXPECT_FALSE(invalid.AtomMatch(*mol->GetAtom(QvSystem::QvUnaryTrue<QvChem::QvAtomBase>())));
  const unsigned warned = Warnings();
  QvChem::QvPrepareSearch(*mol, invalid);
  EXPECT_EQ(Warnings(), warned + 1);
}

// AtomMatch asks whether a match exists with the first pattern atom on the given atom. In CC(=O)N,
// CN therefore holds for the carbonyl carbon 1 and not for the nitrogen 3, although both belong to
// the same match; NC=O, which starts at the nitrogen, holds for atom 3 alone.
TEST_F(MatcherTest, AtomMatchAnchorsTheFirstAtom) {
  auto mol = Smiles("CC(=O)N");
  std::vector<QvChem::QvAtomBase*> atoms;
  std::unique_ptr<QvSystem::QvIterBase<QvChem::QvAtomBase>> walk(mol->GetAtoms());
  for (; walk->IsValid(); walk->Next()) atoms.push_back(walk->Target());
  struct Case { const char* smarts; std::vector<bool> expected; };
  const Case cases[] = {
      {"C", {true, true, false, false}},        // one atom: the expression alone
      {"C=O", {false, true, false, false}},
      {"CN", {false, true, false, false}},
      {"NC=O", {false, false, false, true}},
      {"C.N", {true, true, false, false}},      // a second piece anywhere
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smarts);
    QvSubSearch search(c.smarts);
    QvChem::QvPrepareSearch(*mol, search);
    for (std::size_t k = 0; k < atoms.size(); ++k)
      EXPECT_EQ(search.AtomMatch(*atoms[k]), c.expected[k]) << "atom " << k;
  }
}

TEST_F(MatcherTest, GridShapedTargetsAreSkippedForRingPatterns) {
  auto grid = CarbonGrid(15);
  // The 15 x 15 sheet has 14 * 14 = 196 squares that would fit this pattern. The false result
  // therefore means that the target was refused, and the warning is the only sign of it.
  QvSubSearch ring("C1CCC1");
  unsigned before = Warnings();
  EXPECT_FALSE(ring.SingleMatch(*grid));
  EXPECT_EQ(Warnings(), before + 1);
  QvSubSearch chain("CCC");
  // A pattern without a ring is still searched on the same large sheet.
  EXPECT_TRUE(chain.SingleMatch(*grid));
  auto small = CarbonGrid(10);
  before = Warnings();
  // At 10 x 10 atoms the ring pattern is searched as usual and finds one of the 81 squares.
  EXPECT_TRUE(ring.SingleMatch(*small));
  EXPECT_EQ(Warnings(), before);
}

TEST_F(MatcherTest, AtomStereo) {
  struct Case { const char* smarts; const char* smiles; bool matches; };
  // In the third row the texts list Cl and Br in opposite order. One exchange of neighbours turns
  // @@ into @, so both describe the same centre. The last two rows show that stereo is demanded
  // only by the pattern: a plain pattern accepts a marked target, but not the reverse.
  const Case cases[] = {
      {"F[C@](Cl)(Br)I", "F[C@](Cl)(Br)I", true},
      {"F[C@](Cl)(Br)I", "F[C@@](Cl)(Br)I", false},
      {"F[C@@](Cl)(Br)I", "F[C@](Br)(Cl)I", true},
      {"F[C@H](Cl)Br", "F[C@H](Cl)Br", true},
      {"F[C@H](Cl)Br", "F[C@@H](Cl)Br", false},
      {"F[C@](Cl)(Br)I", "FC(Cl)(Br)I", false},  // no stereo in the target
      {"FC(Cl)(Br)I", "F[C@@](Cl)(Br)I", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.smarts) + " in " + c.smiles);
    QvSubSearch search(c.smarts);
    auto mol = Smiles(c.smiles);
    QvChem::QvPrepareSearch(*mol, search);
    EXPECT_EQ(search.SingleMatch(*mol), c.matches);
  }
}

TEST_F(MatcherTest, BondStereo) {
  struct Case { const char* smarts; const char* smiles; bool matches; };
  // Equal marks on both sides of the double bond put the fluorines on opposite sides, and opposite
  // marks put them on the same side. As with atoms, an unmarked pattern accepts a marked target,
  // while a marked pattern rejects a target without marks.
  const Case cases[] = {
      {"F/C=C/F", "F/C=C/F", true},
      {"F/C=C/F", "F/C=C\\F", false},
      {"F/C=C\\F", "F/C=C\\F", true},
      {"F/C=C/F", "FC=CF", false},
      {"FC=CF", "F/C=C/F", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.smarts) + " in " + c.smiles);
    QvSubSearch search(c.smarts);
    auto mol = Smiles(c.smiles);
    QvChem::QvPrepareSearch(*mol, search);
    EXPECT_EQ(search.SingleMatch(*mol), c.matches);
  }
}

TEST_F(MatcherTest, BondStereoMarkedAtRingClosures) {
  // A mark at a ring-closure digit reads as in SMILES: at the opening digit from the opening
  // atom, at the closing digit from the closing atom. Each pattern matches the molecule read
  // from its own text and the isomer the peer (RDKit) reads from it, never the other isomer.
  struct Case { const char* smarts; const char* isomer; const char* other; };
  // In C/1.C/C=C1 the mark is read from the first carbon towards the double bond. Seen from the
  // double-bond atom it turns round, so the pattern describes C/C=C\C; the same mark at the
  // closing digit of C1.C/C=C/1 already starts at the double-bond atom and stays as written.
  const Case cases[] = {
      {"C1.C/C=C/1", "C/C=C/C", "C/C=C\\C"},         // closing digit, both marks
      {"C1.C/C=C\\1", "C/C=C\\C", "C/C=C/C"},
      {"C/1.C/C=C1", "C/C=C\\C", "C/C=C/C"},         // opening digit, both marks
      {"C\\1.C/C=C1", "C/C=C/C", "C/C=C\\C"},
      {"C/C=C/1.C1", "C/C=C/C", "C/C=C\\C"},         // opened at the double-bond atom
      {"C/C=C\\1.C1", "C/C=C\\C", "C/C=C/C"},
      {"C/C=C1.C/1", "C/C=C\\C", "C/C=C/C"},         // closed at the far atom
      {"C/C=C1.C\\1", "C/C=C/C", "C/C=C\\C"},
      {"C%10.C/C=C/%10", "C/C=C/C", "C/C=C\\C"},     // two-digit numbers
      {"C/%10.C/C=C%10", "C/C=C\\C", "C/C=C/C"},
      {"C1CCCCCC/C=C/1", "C1CCCCCC/C=C/1", "C1CCCCCC/C=C\\1"},
      {"C1CCCCCC/C=C\\1", "C1CCCCCC/C=C\\1", "C1CCCCCC/C=C/1"},
      {"C/1CCCCCC/C=C1", "C1CCCCCC/C=C\\1", "C1CCCCCC/C=C/1"},
      {"C\\1CCCCCC/C=C1", "C1CCCCCC/C=C/1", "C1CCCCCC/C=C\\1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smarts);
    QvSubSearch search(c.smarts);
    ASSERT_TRUE(search.IsValid());
    for (const char* smiles : {c.smarts, c.isomer, c.other}) {
      auto mol = Smiles(smiles);
      QvChem::QvPrepareSearch(*mol, search);
      // This compares pointers, not text: smiles is one of the row's three pointers, and only the
      // third stands for the isomer that must not match.
      EXPECT_EQ(search.SingleMatch(*mol), smiles != c.other) << smiles;
    }
  }
}

TEST_F(MatcherTest, LargeTargetsDoNotExhaustTheStack) {
  // A 10,000-atom chain searched with a pattern made from a 2,000-atom chain: the plan is
  // 2,000 steps deep, which a recursive matcher would carry on the call stack.
  std::string chain(10000, 'C');
  auto target = Smiles(chain.c_str());
  std::string longPattern(2000, 'C');
  QvSubSearch search(longPattern.c_str());
  ASSERT_TRUE(search.IsValid());
  QvChem::QvPrepareSearch(*target, search);
  // The default limit of 1024 would cut the count below short.
  search.SetMaxMatches(0);
  EXPECT_TRUE(search.SingleMatch(*target));
  // A run of 2,000 atoms can start at 10,000 - 2,000 + 1 = 8,001 places; its two directions cover
  // the same atoms and count once.
  EXPECT_EQ(CountMatches(search, *target, true), 8001u);
}

TEST_F(MatcherTest, OneSearchServesEightThreads) {
  QvSubSearch search("[$(C=O)]~[#7,#8]");
  std::vector<std::unique_ptr<QvGraphMolecule>> targets;
  const char* smiles[] = {"CC(=O)NC", "OC(=O)CC(=O)N", "CCO", "NC(=O)C(=O)O"};
  for (const char* text : smiles) {
    targets.push_back(Smiles(text));
    // Preparation may change the molecule, so it is finished for all targets before the threads
    // start; from then on they share the search and the targets for matching only.
    QvChem::QvPrepareSearch(*targets.back(), search);
  }
  std::vector<unsigned> expected;
  for (const auto& target : targets) expected.push_back(CountMatches(search, *target, false));
  // Atomic because all eight threads may add to it at the same time.
  std::atomic<unsigned> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int round = 0; round < 200; ++round)
        for (std::size_t k = 0; k < targets.size(); ++k)
          if (CountMatches(search, *targets[k], false) != expected[k]) ++failures;
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0u);
  // Comparing threads with the earlier counts cannot reveal an error common to both, so the counts
  // are fixed here. Each carbonyl carbon gives one match per neighbouring N or O: 2 for the first
  // target, 2 + 2 for the second and fourth, none for CCO.
  EXPECT_EQ(expected, (std::vector<unsigned>{2, 4, 0, 4}));
}

}  // namespace

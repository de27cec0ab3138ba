// The compiled screen searches answer as QvSubSearch does, match for match: every pattern the
// three screen creators run (with the general, bridged-ring and ring patterns of their feature
// functions) on rdkit-data's NCI molecules prepared for screening, and on the rdkit-data SMARTS
// list queries as each creator prepares a query for its patterns.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "chem/model/mol_factory.h"
#include "chem/screens/mdl_screen_creator.h"
#include "chem/screens/molecule_screen_creator.h"
#include "chem/screens/ring_patterns.h"
#include "chem/screens/screen_pattern.h"
#include "chem/screens/screen_search.h"
#include "chem/screens/screen_sides.h"
#include "chem/screens/smarts_screen_creator.h"
#include "chem/smiles/subsearch.h"
#include "foundation/error_handler.h"
#include "tests/chem/screens/screen_subset_harness.h"

namespace {

using namespace QvChem;
template <class T>
using OwnedIter = std::unique_ptr<QvSystem::QvIterBase<T>>;

// Every pattern text the creators and their feature functions run, each once, in first-seen
// order.
std::vector<std::string> ScreenPatternTexts() {
  std::vector<std::string> texts;
  std::set<std::string> seen;
  const auto add = [&](const std::string& text) {
    if (seen.insert(text).second) texts.push_back(text);
  };
  const QvMoleculeSubSearchScreenCreator molecule;
  for (unsigned k = 0; k < static_cast<unsigned>(QvMoleculeScreenList::Count); ++k)
    for (const auto& pattern : molecule.GetPatternList(static_cast<QvMoleculeScreenList>(k)))
      add(pattern->GetSmarts());
  const QvMDLSubSearchScreenCreator mdl;
  for (unsigned k = 0; k < static_cast<unsigned>(QvMDLScreenList::Count); ++k)
    for (const auto& pattern : mdl.GetPatternList(static_cast<QvMDLScreenList>(k)))
      add(pattern->GetSmarts());
  for (const std::string& text : QvSMARTSSubSearchScreenCreator().GetPatternSmarts()) add(text);
  const QvScreenGeneralPatterns& general = QvScreenMoleculeSide::Patterns();
  for (const QvScreenPattern* pattern :
       {&general.ethane, &general.propane, &general.tertiary, &general.quaternary})
    add(pattern->GetSmarts());
  // The bridged-ring skeletons the ring-pattern features keep to themselves.
  for (const char* text : {"*1~*~*~2~*~*~*~1~*~2", "*1~*2~*~*(~*~2)~*~*1", "*1~*~*~2*~*~1~*~2",
                           "*1~*~*~2~*~*~*~1~*~*~2", "*1~*~*~2~*~*~*(~*~1)~*~2",
                           "*1~*~*~*~~2*~*~*~*(~*~1)~*~2"})
    add(text);
  return texts;
}

// What one matcher answers for a search on a molecule: whether it matches, the unique
// matches' target atoms (pattern atom order, match after match) and the same as sorted atom
// sets in sorted order.
struct Answers {
  bool matches = false;
  unsigned count = 0;
  std::vector<unsigned> ordered;
  std::vector<std::vector<unsigned>> sets;

  bool operator==(const Answers& other) const {
    return matches == other.matches && count == other.count && ordered == other.ordered &&
           sets == other.sets;
  }
};

void AddSet(Answers& answers, const unsigned* atoms, std::size_t size) {
  std::vector<unsigned> set(atoms, atoms + size);
  std::sort(set.begin(), set.end());
  answers.sets.push_back(std::move(set));
}

Answers SubSearchAnswers(const QvSubSearch& search, const QvMolBase& mol) {
  Answers answers;
  answers.matches = search.SingleMatch(mol);
  OwnedIter<QvMatchBase> match(search.Match(mol, true));
  std::vector<unsigned> atoms;
  for (; match->IsValid(); match->Next()) {
    atoms.clear();
    OwnedIter<QvAtomBase> atom(match->Target()->GetTargetAtoms());
    for (; atom->IsValid(); atom->Next()) atoms.push_back(atom->Target()->GetIdx());
    answers.ordered.insert(answers.ordered.end(), atoms.begin(), atoms.end());
    AddSet(answers, atoms.data(), atoms.size());
    ++answers.count;
  }
  std::sort(answers.sets.begin(), answers.sets.end());
  return answers;
}

// A search compiled four times, so that each answer is worked out by its own copy and none is
// read back from what another one kept on the target.
struct CompiledCopies {
  explicit CompiledCopies(const QvSubSearch& search)
      : exists(search, false), count(search, false), ordered(search, false), sets(search, false),
        atoms(search.GetImpl().plans.atoms.size()) {}
  QvScreenSearch exists, count, ordered, sets;
  std::size_t atoms;
};

Answers CompiledAnswers(const CompiledCopies& compiled, QvScreenTarget& target) {
  Answers answers;
  answers.matches = compiled.exists.Exists(target);
  answers.count = compiled.count.CountUnique(target);
  compiled.ordered.ForEachUnique(target, [&](const unsigned* match) {
    answers.ordered.insert(answers.ordered.end(), match, match + compiled.atoms);
    return true;
  });
  compiled.sets.ForEachAtomSet(target, [&](const unsigned* match) {
    AddSet(answers, match, compiled.atoms);
    return true;
  });
  std::sort(answers.sets.begin(), answers.sets.end());
  return answers;
}

std::string Describe(const Answers& answers) {
  std::ostringstream out;
  out << (answers.matches ? "matches" : "no match") << ", " << answers.count << " unique, "
      << answers.sets.size() << " atom sets";
  return out.str();
}

struct Comparison {
  unsigned long pairs = 0;     // (search, target) pairs asked
  unsigned long compiled = 0;  // answered by the compiled search
  std::vector<std::string> differences;  // the first few

  void Record(const std::string& what) {
    if (differences.size() < 20) differences.push_back(what);
  }
};

struct NamedSearch {
  std::string name;
  const QvSubSearch* search;
};

// The searches against every target through both matchers: the compiled searches on one
// screen target per molecule, asked in turn as a screen asks them, QvSubSearch on the molecule.
Comparison CompareSearches(const std::vector<NamedSearch>& searches,
                           const std::vector<QvTest::ScreenTarget>& targets) {
  Comparison comparison;
  std::vector<std::unique_ptr<CompiledCopies>> compiled;
  for (const NamedSearch& entry : searches)
    compiled.push_back(std::make_unique<CompiledCopies>(*entry.search));
  for (const QvTest::ScreenTarget& target : targets) {
    QvScreenTargetScope scope(*target.mol);
    QvScreenTarget& bound = scope.GetTarget();
    for (std::size_t k = 0; k < searches.size(); ++k) {
      ++comparison.pairs;
      const CompiledCopies& copies = *compiled[k];
      if (!copies.exists.IsCompiled() || copies.exists.NeedsSearch(bound)) continue;
      ++comparison.compiled;
      const Answers expected = SubSearchAnswers(*searches[k].search, *target.mol);
      const std::string where = searches[k].name + " on NCI line " + std::to_string(target.line);
      if (QvScreenSearch::RulesOut(copies.exists.GetGate(), bound) && expected.matches)
        comparison.Record(where + ": ruled out by the gate, yet " + Describe(expected));
      const Answers answered = CompiledAnswers(copies, bound);
      if (!(answered == expected))
        comparison.Record(where + ": compiled " + Describe(answered) + ", QvSubSearch " +
                          Describe(expected) +
                          (answered.ordered != expected.ordered ? " (match order differs)" : ""));
    }
  }
  return comparison;
}

std::string Report(const Comparison& comparison) {
  std::string text;
  for (const std::string& difference : comparison.differences) text += "\n  " + difference;
  return text;
}

class ScreenSearchAgreement : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!std::filesystem::exists(QvTest::kScreenNciFile)) return;
    QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Silent);
    targets_ = new std::vector<QvTest::ScreenTarget>(
        QvTest::ScreenNciTargets(QvMDLSubSearchScreenCreator()));
  }
  static void TearDownTestSuite() {
    delete targets_;
    targets_ = nullptr;
  }
  void SetUp() override {
    if (!targets_ || targets_->size() < 4900) GTEST_SKIP() << "rdkit-data is not installed";
  }
  static std::vector<QvTest::ScreenTarget>* targets_;
};

std::vector<QvTest::ScreenTarget>* ScreenSearchAgreement::targets_ = nullptr;

TEST_F(ScreenSearchAgreement, EveryScreenPatternOnTheNciMolecules) {
  const std::vector<std::string> texts = ScreenPatternTexts();
  ASSERT_GT(texts.size(), 700u);
  std::vector<std::unique_ptr<QvScreenPattern>> patterns;
  std::vector<NamedSearch> searches;
  for (const std::string& text : texts) {
    patterns.push_back(std::make_unique<QvScreenPattern>(text));
    searches.push_back({text, &patterns.back()->GetSearch()});
  }
  QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Silent);
  const Comparison comparison = CompareSearches(searches, *targets_);
  EXPECT_TRUE(comparison.differences.empty()) << Report(comparison);
  // The compiled searches are what the screens run: nearly every pair is theirs to answer.
  EXPECT_GT(comparison.compiled, comparison.pairs * 99 / 100)
      << comparison.compiled << " of " << comparison.pairs;
}

// The ring patterns of 3 to 30 atoms, whose matches in the search's order are the rings the
// ring features list.
TEST_F(ScreenSearchAgreement, RingPatternsOnTheNciMolecules) {
  std::vector<NamedSearch> searches;
  for (int size = 3; size <= 30; ++size)
    searches.push_back({"ring of " + std::to_string(size), QvGetRingPattern(size)});
  QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Silent);
  const Comparison comparison = CompareSearches(searches, *targets_);
  EXPECT_TRUE(comparison.differences.empty()) << Report(comparison);
  EXPECT_GT(comparison.compiled, comparison.pairs * 99 / 100)
      << comparison.compiled << " of " << comparison.pairs;
}

// On a query as a target (the query screens), matches that touch a query atom of undefined
// element do not count: the patterns' answers inside a target scope against QvSubSearch's.
TEST(ScreenSearchQueryAgreement, EveryScreenPatternOnTheSmartsListQueries) {
  std::vector<QvTest::ScreenQuery> queries =
      QvTest::QueriesFromSmarts(QvTest::ScreenListQueries());
  if (queries.empty()) GTEST_SKIP() << "RDKit or rdkit-data is not installed";
  std::vector<std::unique_ptr<QvScreenPattern>> patterns;
  for (const std::string& text : ScreenPatternTexts())
    patterns.push_back(std::make_unique<QvScreenPattern>(text));
  const QvMoleculeSubSearchScreenCreator molecule;
  const QvMDLSubSearchScreenCreator mdl;
  const QvSMARTSSubSearchScreenCreator smarts;
  QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Silent);
  Comparison comparison;
  for (const QvTest::ScreenQuery& entry : queries) {
    if (!entry.query) continue;
    for (const QvSubSearchScreenCreatorBase* creator :
         {static_cast<const QvSubSearchScreenCreatorBase*>(&molecule),
          static_cast<const QvSubSearchScreenCreatorBase*>(&mdl),
          static_cast<const QvSubSearchScreenCreatorBase*>(&smarts)}) {
      if (!creator->IsValidQuery(*entry.query, nullptr)) continue;
      std::unique_ptr<QvQMolBase> query = QvNewQMolBasePtr(QvQMolKind::Graph);
      if (!query->Assign(*entry.query) || !creator->PrepareQuery(*query)) continue;
      for (const auto& pattern : patterns) {
        ++comparison.pairs;
        const bool matches = pattern->MatchesQuery(*query);
        const unsigned count = pattern->CountQueryMatches(*query);
        const QvScreenTargetScope scope(*query);
        const bool scopedMatches = pattern->MatchesQuery(*query);
        const unsigned scopedCount = pattern->CountQueryMatches(*query);
        if (scopedMatches != matches || scopedCount != count)
          comparison.Record(pattern->GetSmarts() + " on " + creator->GetScreenType().GetName() +
                            " query " + entry.text + ": compiled " +
                            std::to_string(scopedMatches) + "/" + std::to_string(scopedCount) +
                            ", QvSubSearch " + std::to_string(matches) + "/" +
                            std::to_string(count));
      }
    }
  }
  EXPECT_GT(comparison.pairs, 500000u);
  EXPECT_TRUE(comparison.differences.empty()) << Report(comparison);
}

}  // namespace

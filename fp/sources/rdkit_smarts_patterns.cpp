/*
 * Compiles lists of SMARTS patterns, hands each thread its own copies of the compiled searches,
 * and reduces the matches of one search to atom sets or counts. A caller takes a search from
 * ForThisThread and passes it with a molecule to one of the free functions. Those accept the null
 * entry of a pattern that did not compile and report no matches for it.
 */
#include "fp/sources/rdkit_smarts_patterns.h"

#include <algorithm>
#include <deque>
#include <set>
#include <utility>

#include "chem/model/match_base.h"

namespace QvFP {

namespace {

using SearchList = std::vector<std::unique_ptr<QvChem::QvSubSearch>>;
using OwnedMatches = QvSystem::QvOwnedIter<QvChem::QvMatchBase>;
using OwnedPairs =
    std::unique_ptr<QvSystem::QvIterBase<QvChem::QvMatchPair<QvChem::QvAtomBase>>>;

}  // namespace

// A pattern that fails to compile still takes a slot, as null, so that position i in the list goes
// on meaning the i-th SMARTS string.
CompiledPatternList::CompiledPatternList(const std::vector<std::string>& smarts) {
  prototypes_.reserve(smarts.size());
  for (const std::string& text : smarts) {
    auto search = std::make_unique<QvChem::QvSubSearch>(text.c_str());
    if (!search->IsValid()) {
      prototypes_.push_back(nullptr);
      continue;
    }
    // Zero lifts the match limit. The copies made for each thread start from this prototype, so it
    // is set once here.
    search->SetMaxMatches(0);
    // The groups search hydrogen-suppressed copies on purpose.
    search->SetWarnHydrogens(false);
    prototypes_.push_back(std::move(search));
  }
}

const SearchList& CompiledPatternList::ForThisThread() const {
  // A handful of lists exist per process, so a short list of (owner, copies) suffices; a deque
  // keeps the copies handed out earlier in place when another list's are added.
  thread_local std::deque<std::pair<const CompiledPatternList*, SearchList>> copies;
  // Lists are told apart by address, and a thread that has its copies returns here without
  // touching the prototypes.
  for (const auto& [owner, searches] : copies)
    if (owner == this) return searches;
  SearchList searches;
  searches.reserve(prototypes_.size());
  for (const auto& prototype : prototypes_)
    searches.push_back(prototype ? std::make_unique<QvChem::QvSubSearch>(*prototype) : nullptr);
  copies.emplace_back(this, std::move(searches));
  return copies.back().second;
}

std::vector<std::vector<unsigned>> sorted_match_atom_sets(const QvChem::QvMolBase& mol,
                                                          const QvChem::QvSubSearch* search) {
  std::vector<std::vector<unsigned>> sets;
  if (search == nullptr) return sets;
  OwnedMatches matches(search->Match(mol, true));
  for (; matches && matches->IsValid(); matches->Next()) {
    std::vector<unsigned>& atoms = sets.emplace_back();
    OwnedPairs pairs(matches->Target()->GetAtoms());
    for (; pairs && pairs->IsValid(); pairs->Next())
      if (pairs->Target()->target != nullptr) atoms.push_back(pairs->Target()->target->GetIdx());
    // Sorting drops the order in which the pattern met the atoms, so that matches over the same
    // atoms compare equal.
    std::sort(atoms.begin(), atoms.end());
  }
  return sets;
}

std::size_t count_distinct_pattern_matches(const QvChem::QvMolBase& mol,
                                           const QvChem::QvSubSearch* search) {
  std::vector<std::vector<unsigned>> sets = sorted_match_atom_sets(mol, search);
  // std::unique removes only neighbouring duplicates, so the sets are sorted first. The sets
  // {1,2}, {3,4}, {1,2} count as 2.
  std::sort(sets.begin(), sets.end());
  return static_cast<std::size_t>(std::unique(sets.begin(), sets.end()) - sets.begin());
}

// Several matches that start from one atom count once: if pattern atom 0 lands on atoms 3, 3 and 7
// the result is 2, even though the rest of each match differs.
std::size_t count_pattern_first_atoms(const QvChem::QvMolBase& mol,
                                      const QvChem::QvSubSearch* search) {
  if (search == nullptr) return 0;
  std::vector<unsigned> targets;
  OwnedMatches matches(search->Match(mol, true));
  for (; matches && matches->IsValid(); matches->Next()) {
    OwnedPairs pairs(matches->Target()->GetAtoms());
    for (; pairs && pairs->IsValid(); pairs->Next())
      if (pairs->Target()->pattern != nullptr && pairs->Target()->pattern->GetIdx() == 0 &&
          pairs->Target()->target != nullptr)
        targets.push_back(pairs->Target()->target->GetIdx());
  }
  std::sort(targets.begin(), targets.end());
  return static_cast<std::size_t>(std::unique(targets.begin(), targets.end()) - targets.begin());
}

}  // namespace QvFP

/*
 * Counts substructure matches for the requested fragment columns and writes them as integers.
 * Plain patterns count unique matches, while special fragments first filter their matches by ring
 * membership and then count distinct sets of atoms. Both kinds take their searches from a compiled
 * list that is built once and fetched for the current thread. Those lists are tied to their tables
 * by position alone, so both must keep the same order. The two kinds share one prepared molecule,
 * and ring counts are worked out only if a special fragment is requested.
 */
#include "fp/sources/rdkit_fragments.h"

#include <algorithm>
#include <memory>
#include <set>
#include <unordered_map>

#include "fp/descriptors/graph_cycles.h"
#include "fp/descriptors/prepared_molecule.h"
#include "fp/sources/rdkit_fragment_table.h"
#include "fp/sources/rdkit_smarts_patterns.h"

namespace QvFP {

namespace {

using OwnedMatches = QvSystem::QvOwnedIter<QvChem::QvMatchBase>;
using OwnedPairs = QvSystem::QvOwnedIter<QvChem::QvMatchPair<QvChem::QvAtomBase>>;

// Search i belongs to row i of simple_fragment_table(); the compute function relies on this to
// pair counts with columns.
const CompiledPatternList& SimplePatterns() {
  static const CompiledPatternList patterns([] {
    std::vector<std::string> smarts;
    for (const SimpleFragment& fragment : simple_fragment_table())
      smarts.push_back(fragment.smarts);
    return smarts;
  }());
  return patterns;
}

// Every pattern of the special table in order, entry after entry.
const CompiledPatternList& SpecialPatterns() {
  // Flattening loses the borders between entries: five fragments give six patterns, since fr_HOCCN
  // has two, at positions 4 and 5. The compute function finds the borders again by adding up the
  // pattern counts.
  static const CompiledPatternList patterns([] {
    std::vector<std::string> smarts;
    for (const SpecialFragment& fragment : special_fragment_table())
      for (const FragmentPattern& pattern : fragment.patterns) smarts.push_back(pattern.smarts);
    return smarts;
  }());
  return patterns;
}

// A null search or a null match iterator yields 0, so the column is still written.
std::size_t CountUniqueMatches(const QvChem::QvMolBase& mol, const QvChem::QvSubSearch* search) {
  if (search == nullptr) return 0;
  std::size_t count = 0;
  OwnedMatches matches(search->Match(mol, true));
  for (; matches && matches->IsValid(); matches->Next()) ++count;
  return count;
}

// The searches array must hold at least one pointer for each pattern of the fragment, in the same
// order. A null pointer skips that pattern and leaves the others in play.
std::size_t CountSpecialFragment(const SpecialFragment& fragment,
                                 const QvChem::QvSubSearch* const* searches,
                                 const QvChem::QvMolBase& mol,
                                 const std::unordered_map<unsigned, int>& ringCounts) {
  // Shared by the patterns of the fragment, so an atom set found by more than one of them counts
  // once. Both fr_HOCCN patterns are keyed on atom 0, so an oxygen matched by both adds 1, not 2.
  std::set<std::vector<unsigned>> keys;
  std::unordered_map<int, unsigned> mapped;
  for (std::size_t p = 0; p < fragment.patterns.size(); ++p) {
    const FragmentPattern& pattern = fragment.patterns[p];
    if (searches[p] == nullptr) continue;
    OwnedMatches matches(searches[p]->Match(mol, true));
    for (; matches && matches->IsValid(); matches->Next()) {
      // The map from pattern atom to molecule atom is reused between matches; an entry left from
      // the last one could satisfy a constraint wrongly.
      mapped.clear();
      OwnedPairs pairs(matches->Target()->GetAtoms());
      for (; pairs && pairs->IsValid(); pairs->Next())
        if (pairs->Target()->pattern != nullptr && pairs->Target()->target != nullptr)
          mapped[static_cast<int>(pairs->Target()->pattern->GetIdx())] =
              pairs->Target()->target->GetIdx();
      bool accepted = true;
      // The ring count must be equal, not merely reached, and a constrained atom without a mapping
      // rejects the match. For fr_bicyclic both atoms need exactly 2 rings: in naphthalene only
      // the two fusion carbons qualify, so the count is 1.
      for (const auto& [atom, rings] : pattern.ring_constraints) {
        const auto found = mapped.find(atom);
        if (found == mapped.end()) {
          accepted = false;
          break;
        }
        // Atoms outside the rings have no entry in ringCounts and count as 0.
        const auto count = ringCounts.find(found->second);
        if ((count == ringCounts.end() ? 0 : count->second) != rings) {
          accepted = false;
          break;
        }
      }
      if (!accepted) continue;
      std::vector<unsigned> key;
      if (pattern.key_atoms.empty()) {
        for (const auto& [atom, target] : mapped) key.push_back(target);
      } else {
        for (const int atom : pattern.key_atoms) {
          const auto found = mapped.find(atom);
          if (found != mapped.end()) key.push_back(found->second);
        }
      }
      // The map iterates in no fixed order, and symmetric matches list the same atoms differently.
      // Sorting makes equal atom sets equal keys, so the set keeps one of them.
      std::sort(key.begin(), key.end());
      keys.insert(std::move(key));
    }
  }
  return keys.size();
}

}  // namespace

// Constraint and key numbers are atom positions in the SMARTS, starting at 0. In fr_lactone atom 1
// has no constraint because it is the carbonyl oxygen, which hangs outside the ring.
const std::vector<SpecialFragment>& special_fragment_table() {
  static const std::vector<SpecialFragment> table = {
      {"fr_bicyclic", {{"[*][*]", {{0, 2}, {1, 2}}, {}}}},
      {"fr_lactone", {{"[C](=O)[O][C]", {{0, 1}, {2, 1}, {3, 1}}, {}}}},
      {"fr_benzodiazepine",
       {{"[c]12[c][c][c][c][c]1[N][C][C][N]=[C]2",
         {{0, 2}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 2}, {6, 1}, {7, 1}, {8, 1}, {9, 1}, {10, 1}},
         {}}}},
      {"fr_Ndealkylation2",
       {{"[$([N]1(-C)CCC1),$([N]1(-C)CCCC1),$([N]1(-C)CCCCC1),$([N]1(-C)CCCCCC1),$([N]1(-C)"
         "CCCCCCC1)]",
         {{0, 1}},
         {0}}}},
      {"fr_HOCCN",
       {{"[OX2H1][CX4][CX4H2][NX3]", {{3, 1}}, {0}},
        {"[OH1][CX4][CX4H2][NX3][CX4](C)(C)C", {}, {0}}}},
  };
  return table;
}

void compute_rdkit_fragments_group(const QvChem::QvMolBase&, ComputeContext& context,
                                   RDKitGroupArtifacts&, const ColumnRequest&,
                                   RequestGatedBuilder& builder) {
  const std::vector<SimpleFragment>& simple = simple_fragment_table();
  const std::vector<SpecialFragment>& special = special_fragment_table();
  bool anySimple = false, anySpecial = false;
  for (const SimpleFragment& fragment : simple) anySimple |= builder.Requested(fragment.column);
  for (const SpecialFragment& fragment : special) anySpecial |= builder.Requested(fragment.column);
  // Leaves before the molecule is prepared, so a request without fragments does no matching work.
  if (!anySimple && !anySpecial) return;

  const PreparedMolecule prepared(context.PerceivedMolecule(), true, true, true);
  const QvChem::QvMolBase& mol = prepared.Get();
  if (anySimple) {
    const auto& searches = SimplePatterns().ForThisThread();
    for (std::size_t i = 0; i < simple.size(); ++i)
      if (builder.Requested(simple[i].column))
        builder.SetInt(simple[i].column,
                       static_cast<std::int64_t>(CountUniqueMatches(mol, searches[i].get())));
  }
  if (!anySpecial) return;
  const auto rings = heavy_atom_rings(mol);
  // The special columns then stay unset, while the simple counts above have already been written.
  if (!rings) return;  // the ring set is beyond its search budget
  std::unordered_map<unsigned, int> ringCounts;
  // An atom shared by two rings is visited twice and ends at 2.
  for (const auto& ring : *rings)
    for (const QvChem::QvAtomBase* atom : ring) ++ringCounts[atom->GetIdx()];
  const auto& searches = SpecialPatterns().ForThisThread();
  std::size_t first = 0;
  std::vector<const QvChem::QvSubSearch*> entrySearches;
  for (const SpecialFragment& fragment : special) {
    entrySearches.clear();
    for (std::size_t p = 0; p < fragment.patterns.size(); ++p)
      entrySearches.push_back(searches[first + p].get());
    // Must advance for fragments that were not requested too, since the flat list holds their
    // patterns as well; otherwise later fragments would run the wrong searches.
    first += fragment.patterns.size();
    if (builder.Requested(fragment.column))
      builder.SetInt(fragment.column, static_cast<std::int64_t>(CountSpecialFragment(
                                          fragment, entrySearches.data(), mol, ringCounts)));
  }
}

}  // namespace QvFP

/*
 * Assigns heavy atoms to the pattern-defined types and summarizes their electrotopological state
 * indices per type. The pattern table drives everything: compiled searches, column names and
 * statistics all use its position as their index. For a molecule, a hydrogen-suppressed copy is
 * made, its indices are computed once, and each search then yields a mask of the atoms it types.
 * The searches and names are built on first use and shared by later calls.
 */
#include "fp/mordred/estate_atom_types.h"

#include <memory>
#include <string>
#include <vector>

#include "chem/model/mol_handles.h"
#include "chem/model/match_base.h"
#include "fp/descriptors/estate_indices.h"
#include "fp/descriptors/heavy_atom_graph.h"
#include "fp/mordred/mordred_groups.h"
#include "fp/mordred/shared_searches.h"

namespace QvFP {

namespace {

// The typed atom must come first in each pattern, since only pattern atom 0 is recorded; the
// others describe its surroundings. D counts explicit connections, so the degrees mean heavy
// neighbours only on a hydrogen-suppressed molecule. An entry's position also sets its column
// order.
constexpr EStateAtomType kTypes[kEStateAtomTypeCount] = {
    {"NsLi", "[LiD1]-*"},
    {"NssBe", "[BeD2](-*)-*"},
    {"NssssBe", "[BeD4](-*)(-*)(-*)-*"},
    {"NssBH", "[BD2H](-*)-*"},
    {"NsssB", "[BD3](-*)(-*)-*"},
    {"NssssB", "[BD4](-*)(-*)(-*)-*"},
    {"NsCH3", "[CD1H3]-*"},
    {"NdCH2", "[CD1H2]=*"},
    {"NssCH2", "[CD2H2](-*)-*"},
    {"NtCH", "[CD1H]#*"},
    {"NdsCH", "[CD2H](=*)-*"},
    {"NaaCH", "[C,c;D2H](:*):*"},
    {"NsssCH", "[CD3H](-*)(-*)-*"},
    {"NddC", "[CD2H0](=*)=*"},
    {"NtsC", "[CD2H0](#*)-*"},
    {"NdssC", "[CD3H0](=*)(-*)-*"},
    {"NaasC", "[C,c;D3H0](:*)(:*)-*"},
    {"NaaaC", "[C,c;D3H0](:*)(:*):*"},
    {"NssssC", "[CD4H0](-*)(-*)(-*)-*"},
    {"NsNH3", "[ND1H3]-*"},
    {"NsNH2", "[ND1H2]-*"},
    {"NssNH2", "[ND2H2](-*)-*"},
    {"NdNH", "[ND1H]=*"},
    {"NssNH", "[ND2H](-*)-*"},
    {"NaaNH", "[N,nD2H](:*):*"},
    {"NtN", "[ND1H0]#*"},
    {"NsssNH", "[ND3H](-*)(-*)-*"},
    {"NdsN", "[ND2H0](=*)-*"},
    {"NaaN", "[N,nD2H0](:*):*"},
    {"NsssN", "[ND3H0](-*)(-*)-*"},
    {"NddsN", "[ND3H0](~[OD1H0])(~[OD1H0])-,:*"},
    {"NaasN", "[N,nD3H0](:*)(:*)-,:*"},
    {"NssssN", "[ND4H0](-*)(-*)(-*)-*"},
    {"NsOH", "[OD1H]-*"},
    {"NdO", "[OD1H0]=*"},
    {"NssO", "[OD2H0](-*)-*"},
    {"NaaO", "[O,oD2H0](:*):*"},
    {"NsF", "[FD1]-*"},
    {"NsSiH3", "[SiD1H3]-*"},
    {"NssSiH2", "[SiD2H2](-*)-*"},
    {"NsssSiH", "[SiD3H1](-*)(-*)-*"},
    {"NssssSi", "[SiD4H0](-*)(-*)(-*)-*"},
    {"NsPH2", "[PD1H2]-*"},
    {"NssPH", "[PD2H1](-*)-*"},
    {"NsssP", "[PD3H0](-*)(-*)-*"},
    {"NdsssP", "[PD4H0](=*)(-*)(-*)-*"},
    {"NsssssP", "[PD5H0](-*)(-*)(-*)(-*)-*"},
    {"NsSH", "[SD1H1]-*"},
    {"NdS", "[SD1H0]=*"},
    {"NssS", "[SD2H0](-*)-*"},
    {"NaaS", "[S,sD2H0](:*):*"},
    {"NdssS", "[SD3H0](=*)(-*)-*"},
    {"NddssS", "[SD4H0](~[OD1H0])(~[OD1H0])(-*)-*"},
    {"NsCl", "[ClD1]-*"},
    {"NsGeH3", "[GeD1H3](-*)"},
    {"NssGeH2", "[GeD2H2](-*)-*"},
    {"NsssGeH", "[GeD3H1](-*)(-*)-*"},
    {"NssssGe", "[GeD4H0](-*)(-*)(-*)-*"},
    {"NsAsH2", "[AsD1H2]-*"},
    {"NssAsH", "[AsD2H1](-*)-*"},
    {"NsssAs", "[AsD3H0](-*)(-*)-*"},
    {"NsssdAs", "[AsD4H0](=*)(-*)(-*)-*"},
    {"NsssssAs", "[AsD5H0](-*)(-*)(-*)(-*)-*"},
    {"NsSeH", "[SeD1H1]-*"},
    {"NdSe", "[SeD1H0]=*"},
    {"NssSe", "[SeD2H0](-*)-*"},
    {"NaaSe", "[SeD2H0](:*):*"},
    {"NdssSe", "[SeD3H0](=*)(-*)-*"},
    {"NddssSe", "[SeD4H0](=*)(=*)(-*)-*"},
    {"NsBr", "[BrD1]-*"},
    {"NsSnH3", "[SnD1H3]-*"},
    {"NssSnH2", "[SnD2H2](-*)-*"},
    {"NsssSnH", "[SnD3H1](-*)(-*)-*"},
    {"NssssSn", "[SnD4H0](-*)(-*)(-*)-*"},
    {"NsI", "[ID1]-*"},
    {"NsPbH3", "[PbD1H3]-*"},
    {"NssPbH2", "[PbD2H2](-*)-*"},
    {"NsssPbH", "[PbD3H1](-*)(-*)-*"},
    {"NssssPb", "[PbD4H0](-*)(-*)(-*)-*"},
};

std::vector<std::string> PatternTexts() {
  std::vector<std::string> smarts;
  for (const EStateAtomType& type : kTypes) smarts.emplace_back(type.smarts);
  return smarts;
}

// A function-local static is initialized once, even with concurrent first calls, so the patterns
// are not recompiled for each molecule. Entry t belongs to kTypes[t].
const SharedSearchList& Searches() {
  static const SharedSearchList searches = compile_shared_searches(PatternTexts());
  return searches;
}

// "N" + code, "S" + code, "MAX" + code and "MIN" + code for every type, made once.
struct ColumnNames {
  std::vector<std::string> count, sum, maximum, minimum;
};

const ColumnNames& Names() {
  static const ColumnNames names = [] {
    ColumnNames n;
    for (const EStateAtomType& type : kTypes) {
      // Skips the leading "N" of the count column: "NsCH3" leaves "sCH3", from which "SsCH3",
      // "MAXsCH3" and "MINsCH3" are made.
      const std::string code = type.name + 1;
      n.count.push_back(type.name);
      n.sum.push_back("S" + code);
      n.maximum.push_back("MAX" + code);
      n.minimum.push_back("MIN" + code);
    }
    return n;
  }();
  return names;
}

using OwnedMatches = std::unique_ptr<QvSystem::QvIterBase<QvChem::QvMatchBase>>;
using OwnedPairs =
    std::unique_ptr<QvSystem::QvIterBase<QvChem::QvMatchPair<QvChem::QvAtomBase>>>;

}  // namespace

// Returning a reference to the array, not a pointer, keeps its length in the type.
const EStateAtomType (&estate_atom_types())[kEStateAtomTypeCount] { return kTypes; }

// The mask counts an atom once however many matches start at it: a carbon with four heavy
// neighbours fits its pattern in 24 neighbour orders but sets one entry. Every match is still
// needed. In ethane "[CD1H3]-*" matches the same two atoms in both directions, and keeping one
// match per atom set would lose one of the carbons.
std::vector<char> match_first_pattern_atoms(QvChem::QvMolBase& target,
                                            const QvChem::QvSubSearch& search) {
  // The mask is indexed by atom index, not by position, so it needs one slot more than the largest
  // index.
  std::vector<char> matched(target.GetMaxAtomIdx() + 1, 0);
  // An unusable pattern or an empty molecule gives a mask of zeros, which reads as no atom of the
  // type.
  if (!search.IsValid() || target.NumAtoms() == 0) return matched;
  QvChem::QvPrepareSearch(target, search);
  OwnedMatches matches(search.Match(target, false));
  for (; matches && matches->IsValid(); matches->Next()) {
    OwnedPairs pairs(matches->Target()->GetAtoms());
    for (; pairs && pairs->IsValid(); pairs->Next()) {
      const QvChem::QvMatchPair<QvChem::QvAtomBase>& pair = *pairs->Target();
      // Drops the neighbours of the typed atom, which are part of the match but do not have the
      // type because of it.
      if (pair.pattern == nullptr || pair.target == nullptr || pair.pattern->GetIdx() != 0)
        continue;
      const unsigned index = pair.target->GetIdx();
      if (index >= matched.size()) matched.resize(index + 1, 0);
      matched[index] = 1;
    }
  }
  return matched;
}

// Graph, indices and searches all work on the same copy. Position p in the graph is position p in
// the index list, while the atom's own index leads into the mask; mixing the two would assign
// values to the wrong atoms.
EStateTypeStatistics compute_estate_type_statistics(const QvChem::QvMolBase& mol) {
  QvChem::QvGraphMol copy = make_aromatic_hydrogen_suppressed_copy(mol);
  const HeavyAtomGraph graph = build_heavy_atom_graph(copy.Get());
  const std::vector<double> estate = compute_estate_indices(graph);
  const SharedSearchList& searches = Searches();

  EStateTypeStatistics stats;
  stats.counts.reserve(kEStateAtomTypeCount);
  stats.sums.reserve(kEStateAtomTypeCount);
  stats.maxima.reserve(kEStateAtomTypeCount);
  stats.minima.reserve(kEStateAtomTypeCount);
  for (std::size_t t = 0; t < kEStateAtomTypeCount; ++t) {
    std::int32_t count = 0;
    double sum = 0.0;
    std::optional<double> maximum, minimum;
    // A pattern without a compiled search still gets its entries, with count 0, sum 0.0 and no
    // extremes, so the four lists stay aligned with the table.
    if (searches[t]) {
      const std::vector<char> matched = match_first_pattern_atoms(copy.Get(), *searches[t]);
      for (const char m : matched) count += m;
      for (std::size_t p = 0; p < graph.atoms.size(); ++p) {
        const unsigned index = graph.atoms[p]->GetIdx();
        if (index >= matched.size() || !matched[index]) continue;
        const double e = estate[p];
        sum += e;
        // The first matching atom sets both extremes, so negative indices need no special starting
        // value.
        if (!maximum || e > *maximum) maximum = e;
        if (!minimum || e < *minimum) minimum = e;
      }
    }
    stats.counts.push_back(count);
    stats.sums.push_back(sum);
    stats.maxima.push_back(maximum);
    stats.minima.push_back(minimum);
  }
  return stats;
}

// Four separate loops write all counts, then all sums, maxima and minima, in column order. Counts
// and sums are written even when zero; an extreme is left out when no atom supplied one.
void compute_estate_group(const QvChem::QvMolBase& mol, ComputeContext&, MordredGroupArtifacts&,
                          const ColumnRequest&, RequestGatedBuilder& builder) {
  const EStateTypeStatistics stats = compute_estate_type_statistics(mol);
  const ColumnNames& names = Names();
  for (std::size_t t = 0; t < kEStateAtomTypeCount; ++t)
    builder.SetInt(names.count[t], stats.counts[t]);
  for (std::size_t t = 0; t < kEStateAtomTypeCount; ++t)
    builder.SetFloat(names.sum[t], stats.sums[t]);
  for (std::size_t t = 0; t < kEStateAtomTypeCount; ++t)
    if (stats.maxima[t]) builder.SetFloat(names.maximum[t], *stats.maxima[t]);
  for (std::size_t t = 0; t < kEStateAtomTypeCount; ++t)
    if (stats.minima[t]) builder.SetFloat(names.minimum[t], *stats.minima[t]);
}

}  // namespace QvFP

/*
 * Ties each computation group to the columns it fills, the groups it depends on and the function
 * that runs it. GroupColumnLists() states this with plain names, build_rdkit_group_registry()
 * resolves the names against the schema and numbers the groups by position, and
 * rdkit_group_registry() keeps one shared result. A group's position is its id, and dependencies
 * refer to that id, so reordering the list means updating them.
 */
#include "fp/sources/rdkit_group_registry.h"

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "fp/sources/rdkit_connectivity.h"
#include "fp/sources/rdkit_counts_weights.h"
#include "fp/sources/rdkit_descriptor_schema.h"
#include "fp/sources/rdkit_descriptor_table.h"
#include "fp/sources/rdkit_fragments.h"
#include "fp/sources/rdkit_qed.h"
#include "fp/sources/rdkit_ring_counts.h"
#include "fp/sources/rdkit_summary_groups.h"
#include "fp/sources/rdkit_vsa.h"

namespace QvFP {

namespace {

// The literals passed in are joined before the split, so each continued piece needs its trailing
// space to keep neighbouring names apart.
std::vector<std::string> Words(const char* text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// Prefix plus first to last in ascending number, leaving out one number.
std::vector<std::string> Numbered(const char* prefix, int first, int last, int skipped = 0) {
  std::vector<std::string> names;
  // The full range is made first and the unwanted name dropped by comparison, so
  // Numbered("SMR_VSA", 1, 10, 8) yields nine names without SMR_VSA8. With skipped at 0 the
  // comparison is bypassed.
  for (const std::string& name : numbered_column_names(prefix, first, last))
    if (skipped == 0 || name != prefix + std::to_string(skipped)) names.push_back(name);
  return names;
}

// One group before its names are resolved. The dependencies are positions in the list that
// GroupColumnLists() returns.
struct GroupColumns {
  std::vector<std::string> names;
  std::vector<int> dependencies;
  RDKitGroup::Compute compute;
};

std::vector<GroupColumns> GroupColumnLists() {
  // Joins five families into 11 + 9 + 14 + 10 + 10 = 54 names. They run in numeric order here but
  // in byte order in the descriptor table; that is no conflict, because columns are found by name.
  std::vector<std::string> vsa;
  for (std::vector<std::string> family :
       {Numbered("SlogP_VSA", 1, 12, 9), Numbered("SMR_VSA", 1, 10, 8),
        Numbered("PEOE_VSA", 1, 14), Numbered("EState_VSA", 1, 10), Numbered("VSA_EState", 1, 10)})
    vsa.insert(vsa.end(), family.begin(), family.end());
  // The trailing numbers are the ids and must match the positions. VSA is the one entry with a
  // dependency, 6, so EState has to run before it; if EState moves, that number must move too. The
  // list has eleven entries, the value of kRDKitGroupCount.
  return {
      {Words("MolWt HeavyAtomMolWt ExactMolWt NumValenceElectrons NumRadicalElectrons "
             "FpDensityMorgan1 FpDensityMorgan2 FpDensityMorgan3 FractionCSP3 HeavyAtomCount "
             "NHOHCount NOCount NumAmideBonds NumAtomStereoCenters NumBridgeheadAtoms "
             "NumHAcceptors NumHDonors NumHeteroatoms NumRotatableBonds NumSpiroAtoms "
             "NumUnspecifiedAtomStereoCenters"),
       {},
       compute_rdkit_counts_weights_group},  // 0 CountsWeights
      {Words("RingCount NumAromaticRings NumAliphaticRings NumSaturatedRings "
             "NumAromaticCarbocycles NumAromaticHeterocycles NumAliphaticCarbocycles "
             "NumAliphaticHeterocycles NumSaturatedCarbocycles NumSaturatedHeterocycles "
             "NumHeterocycles"),
       {},
       compute_rdkit_ring_counts_group},  // 1 RingCounts
      // Phi is a CountsWeights column but comes from the kappa values computed here.
      {Words("Chi0 Chi1 Chi0n Chi1n Chi2n Chi3n Chi4n Chi0v Chi1v Chi2v Chi3v Chi4v "
             "HallKierAlpha Kappa1 Kappa2 Kappa3 BertzCT BalabanJ Ipc AvgIpc Phi"),
       {},
       compute_rdkit_connectivity_group},                                      // 2 Connectivity
      {Words("MolLogP MolMR"), {}, compute_rdkit_crippen_group},                 // 3 Crippen
      {Words("LabuteASA TPSA"), {}, compute_rdkit_surface_polarity_group},  // 4 SurfacePolarity
      {Words("MaxPartialCharge MinPartialCharge MaxAbsPartialCharge MinAbsPartialCharge"),
       {},
       compute_rdkit_partial_charge_group},  // 5 PartialCharge
      {Words("MaxEStateIndex MinEStateIndex MaxAbsEStateIndex MinAbsEStateIndex"),
       {},
       compute_rdkit_estate_group},                 // 6 EState
      {vsa, {6}, compute_rdkit_vsa_group},          // 7 VSA
      {rdkit_fragment_column_names(), {}, compute_rdkit_fragments_group},  // 8 Fragments
      {Words("BCUT2D_MWHI BCUT2D_MWLOW BCUT2D_CHGHI BCUT2D_CHGLO BCUT2D_LOGPHI "
             "BCUT2D_LOGPLOW BCUT2D_MRHI BCUT2D_MRLOW"),
       {},
       compute_rdkit_bcut2d_group},                                      // 9 BCUT2D
      {Words("qed"), {}, compute_rdkit_qed_group},  // 10 Composite
  };
}

}  // namespace

// Makes a fresh registry on each call. A misspelt column name surfaces here, while the names are
// resolved, and not later when a group is computed.
RDKitGroupRegistry build_rdkit_group_registry() {
  DescriptorSchemaPtr schema = RDKitDescriptorSchema();
  std::vector<RDKitGroup> groups;
  std::vector<GroupColumns> lists = GroupColumnLists();
  for (std::size_t position = 0; position < lists.size(); ++position) {
    RDKitGroup group;
    group.id = static_cast<int>(position);
    group.columns = schema_indices_for_names(*schema, lists[position].names);
    // The lists are local and each entry is visited once, so its parts can be moved out.
    group.dependencies = std::move(lists[position].dependencies);
    group.compute = std::move(lists[position].compute);
    groups.push_back(std::move(group));
  }
  // The schema pointer is given away only now because the loop above dereferences it for each
  // group.
  return RDKitGroupRegistry(std::move(schema), std::move(groups));
}

// If building throws, the static stays uninitialised, the exception reaches the caller and the
// next call tries again.
const RDKitGroupRegistry& rdkit_group_registry() {
  static const RDKitGroupRegistry registry = build_rdkit_group_registry();
  return registry;
}

}  // namespace QvFP

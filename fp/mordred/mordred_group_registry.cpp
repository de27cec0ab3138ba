/*
 * Builds the table that tells the group driver which columns a computation group fills, which
 * groups it waits for and which function computes it. GroupColumnLists gives the columns and
 * dependencies by position, BuiltGroup gives the function for the same position, and
 * build_mordred_group_registry joins the two and turns names into schema indices. The position is
 * the group id, so the list, the switch and the dependency numbers have to be changed together.
 * mordred_group_registry keeps one built registry for the whole process.
 */
#include "fp/mordred/mordred_group_registry.h"

#include <string>
#include <utility>
#include <vector>

#include "fp/mordred/mordred_descriptor_schema.h"
#include "fp/mordred/mordred_groups.h"

namespace QvFP {

namespace {

// The function of a position outside the table: it stores nothing.
void StoreNothing(const QvChem::QvMolBase&, ComputeContext&, MordredGroupArtifacts&,
                  const ColumnRequest&, RequestGatedBuilder&) {}

// Concatenates the lists in argument order and keeps duplicates. The strings are copied, because
// the elements of an initializer_list are const and cannot be moved from.
std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> names;
  for (const std::vector<std::string>& part : parts)
    names.insert(names.end(), part.begin(), part.end());
  return names;
}

// Turns short module names into schema group ids, so "Weight" becomes "mordred:Weight". The result
// goes to group_column_indices, which looks the ids up in the schema.
std::vector<std::string> Modules(std::initializer_list<const char*> modules) {
  std::vector<std::string> groups;
  for (const char* module : modules) groups.push_back(std::string("mordred:") + module);
  return groups;
}

// Chi names: prefix, order and property code, for the orders first to last of each code.
std::vector<std::string> ChiNames(const std::string& prefix, int first, int last) {
  // The whole d range comes before the dv range: ChiNames("Xc", 3, 6) gives Xc-3d to Xc-6d, then
  // Xc-3dv to Xc-6dv, eight names. The prefix is passed without its dash, which is added here.
  return Join({numbered_column_names(prefix + "-", first, last, "d"),
               numbered_column_names(prefix + "-", first, last, "dv")});
}

// The computation of the group at position.
MordredGroup::Compute BuiltGroup(std::size_t position) {
  // The case numbers are the positions in GroupColumnLists; the order in which the cases are
  // written has no effect. Moving an entry in that list without renumbering here would pair its
  // columns with another group's function.
  switch (position) {
    case 0: return compute_constitutional_group;
    case 1: return compute_weight_group;
    case 2: return compute_path_count_group;
    case 3: return compute_kappa_shape_index_group;
    case 4: return compute_chi_path_group;
    case 5: return compute_chi_subgraph_group;
    case 6: return compute_zagreb_index_group;
    case 7: return compute_vertex_adjacency_information_group;
    case 8: return compute_balaban_j_group;
    case 12: return compute_adjacency_matrix_group;
    case 13: return compute_distance_matrix_group;
    case 14: return compute_detour_matrix_group;
    case 15: return compute_barysz_matrix_group;
    case 16: return compute_bcut_group;
    case 18: return compute_abc_index_group;
    case 22: return compute_wiener_index_group;
    case 23: return compute_topological_index_group;
    case 24: return compute_eccentric_connectivity_group;
    case 20: return compute_autocorrelation_group;
    case 21: return compute_information_content_group;
    case 25: return compute_ring_count_group;
    case 26: return compute_eta_group;
    case 27: return compute_estate_group;
    case 9: return compute_bertz_ct_group;
    case 10: return compute_topological_charge_group;
    case 11: return compute_molecular_id_group;
    case 17: return compute_molecular_distance_edge_group;
    case 19: return compute_relative_charge_group;
    case 28: return compute_logs_group;
    case 29: return compute_framework_group;
    case 30: return compute_walk_count_group;
    case 31: return compute_constitutional_volume_group;
    case 32: return compute_labute_asa_group;
    case 33: return compute_peoe_vsa_group;
    case 34: return compute_smr_vsa_group;
    case 35: return compute_slogp_vsa_group;
    case 36: return compute_vsa_estate_group;
    case 37: return compute_estate_vsa_group;
    case 38: return compute_geometry_group;
    case 39: return compute_shape_3d_group;
    case 40: return compute_morse_group;
    case 41: return compute_cpsa_group;
    // Positions 0 to 41 each have a case above, so this is reached only by an entry added to the
    // list without one. Such a group would run without an error and leave its columns unset.
    default: return StoreNothing;
  }
}

// The column selection and dependencies of one group before names are resolved. An entry fills
// either tableGroups or names; if both were filled, names would be ignored, since the builder
// looks at tableGroups first.
struct GroupColumns {
  std::vector<std::string> tableGroups;  // whole schema groups, in this order
  std::vector<std::string> names;        // or single columns by name
  // Positions in the same list, which are also the ids of the groups that must have run.
  std::vector<int> dependencies;
};

// Returns the entries in id order, so the index of an entry becomes its group id. The listed
// dependencies all point to lower positions. Inserting an entry in the middle shifts the ids after
// it and makes the dependency numbers, the switch in BuiltGroup and the trailing position notes
// wrong; adding at the end avoids that, but kMordredGroupCount still has to follow.
std::vector<GroupColumns> GroupColumnLists() {
  // For groups that own complete schema groups; the dependencies default to none.
  const auto whole = [](std::initializer_list<const char*> modules, std::vector<int> deps = {}) {
    return GroupColumns{Modules(modules), {}, std::move(deps)};
  };
  // For groups that own only some columns of a schema group, or whose columns are listed one by
  // one.
  const auto named = [](std::vector<std::string> names, std::vector<int> deps = {}) {
    return GroupColumns{{}, std::move(names), std::move(deps)};
  };
  // The path chi columns go d before dv, each plain before averaged.
  std::vector<std::string> pathChi;
  // Two codes, two prefixes and orders 0 to 7 give 32 names: Xp-0d to Xp-7d, AXp-0d to AXp-7d,
  // then the same for dv. compute_chi_path_group writes these same names.
  for (const char* code : {"d", "dv"})
    for (const char* prefix : {"Xp-", "AXp-"}) {
      const std::vector<std::string> names = numbered_column_names(prefix, 0, 7, code);
      pathChi.insert(pathChi.end(), names.begin(), names.end());
    }
  std::vector<std::string> surfaces;
  // Seven prefixes with the numbers 1 to 5 give 35 names, and the six unnumbered ones below bring
  // the list to 41.
  for (const char* prefix : {"PNSA", "PPSA", "DPSA", "FNSA", "FPSA", "WNSA", "WPSA"}) {
    const std::vector<std::string> names = numbered_column_names(prefix, 1, 5);
    surfaces.insert(surfaces.end(), names.begin(), names.end());
  }
  for (const char* name : {"RNCS", "RPCS", "TASA", "TPSA", "RASA", "RPSA"})
    surfaces.push_back(name);

  // Position 38 has no columns of its own; it is there for the geometry that groups 39 to 41
  // depend on. Group 33 has no dependency, while the other four VSA bin groups, 34 to 37, wait for
  // group 32 and its surface contributions.
  return {
      whole({"AcidBase", "Aromatic", "AtomCount", "BondCount", "CarbonTypes",
             "FragmentComplexity", "HydrogenBond", "RotatableBond", "SLogP", "TopoPSA",
             "Lipinski"}),                                                    // 0
      whole({"Weight"}),                                                      // 1
      whole({"PathCount"}),                                                   // 2
      whole({"KappaShapeIndex"}, {0, 2}),                                     // 3
      named(pathChi),                                                         // 4
      named(Join({ChiNames("Xch", 3, 7), ChiNames("Xc", 3, 6), ChiNames("Xpc", 4, 6)})),  // 5
      whole({"ZagrebIndex"}),                                                 // 6
      whole({"VertexAdjacencyInformation"}),                                  // 7
      whole({"BalabanJ"}),                                                    // 8
      whole({"BertzCT"}),                                                     // 9
      whole({"TopologicalCharge"}),                                           // 10
      whole({"MolecularId"}),                                                 // 11
      whole({"AdjacencyMatrix"}),                                             // 12
      whole({"DistanceMatrix"}),                                              // 13
      whole({"DetourMatrix"}),                                                // 14
      whole({"BaryszMatrix"}),                                                // 15
      whole({"BCUT"}),                                                        // 16
      whole({"MolecularDistanceEdge"}),                                       // 17
      whole({"ABCIndex"}),                                                    // 18
      named({"RNCG", "RPCG"}),                                                // 19
      whole({"Autocorrelation"}),                                             // 20
      whole({"InformationContent"}),                                          // 21
      whole({"WienerIndex"}),                                                 // 22
      whole({"TopologicalIndex"}),                                            // 23
      whole({"EccentricConnectivityIndex"}),                                  // 24
      whole({"RingCount"}),                                                   // 25
      whole({"ExtendedTopochemicalAtom"}, {25}),                              // 26
      whole({"EState"}),                                                      // 27
      whole({"LogS"}),                                                        // 28
      whole({"Framework"}),                                                   // 29
      whole({"WalkCount"}),                                                   // 30
      whole({"Constitutional", "McGowanVolume", "Polarizability", "VdwVolumeABC"}),  // 31
      named({"LabuteASA"}),                                                   // 32
      named(numbered_column_names("PEOE_VSA", 1, 13)),                        // 33
      named(numbered_column_names("SMR_VSA", 1, 9), {32}),                    // 34
      named(numbered_column_names("SlogP_VSA", 1, 11), {32}),                 // 35
      named(numbered_column_names("VSA_EState", 1, 9), {32}),                 // 36
      named(numbered_column_names("EState_VSA", 1, 10), {32}),                // 37
      named({}),                                                              // 38: 3D geometry
      whole({"GeometricalIndex", "GravitationalIndex", "MomentOfInertia", "PBF"}, {38}),  // 39
      whole({"MoRSE"}, {38}),                                                 // 40
      named(surfaces, {38}),                                                  // 41
  };
}

}  // namespace

// Resolves the lists against the schema and hands both to the registry. Nothing is kept between
// calls, so a second call builds a separate registry.
MordredGroupRegistry build_mordred_group_registry() {
  DescriptorSchemaPtr schema = MordredDescriptorSchema();
  std::vector<MordredGroup> groups;
  std::vector<GroupColumns> lists = GroupColumnLists();
  for (std::size_t position = 0; position < lists.size(); ++position) {
    GroupColumns& list = lists[position];
    MordredGroup group;
    group.id = static_cast<int>(position);
    // An empty tableGroups selects the lookup by name. Group 38 has both lists empty, so it takes
    // that branch with no names to look up.
    group.columns = list.tableGroups.empty() ? schema_indices_for_names(*schema, list.names)
                                             : group_column_indices(*schema, list.tableGroups);
    group.dependencies = std::move(list.dependencies);
    group.compute = BuiltGroup(position);
    groups.push_back(std::move(group));
  }
  // The schema pointer is moved only here, after the loop has finished reading through it.
  return MordredGroupRegistry(std::move(schema), std::move(groups));
}

const MordredGroupRegistry& mordred_group_registry() {
  // A function-local static is initialized once even when several threads make the first call
  // together. If building throws, nothing is stored and the next call tries again.
  static const MordredGroupRegistry registry = build_mordred_group_registry();
  return registry;
}

}  // namespace QvFP

// The compute functions of the Mordred-compatible groups, as the registry calls them: each
// stores the columns it can compute through the gated builder and leaves the others absent.

#ifndef QV_FP_MORDRED_MORDRED_GROUPS_H
#define QV_FP_MORDRED_MORDRED_GROUPS_H

#include "chem/model/mol_base.h"
#include "fp/descriptors/compute_context.h"
#include "fp/mordred/mordred_group_artifacts.h"

namespace QvFP {

// Gives each group the same signature. A definition has to repeat these five parameter types
// exactly, or it becomes a separate overload and the declared function stays undefined at link
// time. A definition may leave a parameter unnamed when it does not use it, as the ring count,
// relative charge and MoRSE groups do with the context. The macro is undefined after the last
// declaration, so its name does not reach the including files.
#define QV_MORDRED_GROUP(name)                                                             \
  void name(const QvChem::QvMolBase& mol, ComputeContext& context,                         \
            MordredGroupArtifacts& artifacts, const ColumnRequest& request,                \
            RequestGatedBuilder& builder)

QV_MORDRED_GROUP(compute_constitutional_group);
QV_MORDRED_GROUP(compute_weight_group);
QV_MORDRED_GROUP(compute_path_count_group);
QV_MORDRED_GROUP(compute_kappa_shape_index_group);
QV_MORDRED_GROUP(compute_zagreb_index_group);
QV_MORDRED_GROUP(compute_vertex_adjacency_information_group);
QV_MORDRED_GROUP(compute_balaban_j_group);
QV_MORDRED_GROUP(compute_abc_index_group);
QV_MORDRED_GROUP(compute_wiener_index_group);
QV_MORDRED_GROUP(compute_topological_index_group);
QV_MORDRED_GROUP(compute_eccentric_connectivity_group);
QV_MORDRED_GROUP(compute_chi_path_group);
QV_MORDRED_GROUP(compute_chi_subgraph_group);
QV_MORDRED_GROUP(compute_adjacency_matrix_group);
QV_MORDRED_GROUP(compute_distance_matrix_group);
QV_MORDRED_GROUP(compute_detour_matrix_group);
QV_MORDRED_GROUP(compute_barysz_matrix_group);
QV_MORDRED_GROUP(compute_bcut_group);
QV_MORDRED_GROUP(compute_autocorrelation_group);
QV_MORDRED_GROUP(compute_information_content_group);
// Stores its tables in the artifacts as well as the columns, but only after a complete ring
// search; when the search gives up, neither is written.
QV_MORDRED_GROUP(compute_ring_count_group);
QV_MORDRED_GROUP(compute_eta_group);
QV_MORDRED_GROUP(compute_estate_group);
QV_MORDRED_GROUP(compute_bertz_ct_group);
QV_MORDRED_GROUP(compute_topological_charge_group);
QV_MORDRED_GROUP(compute_molecular_id_group);
QV_MORDRED_GROUP(compute_molecular_distance_edge_group);
// Sets both of its columns or neither, since one unusable charge voids the pair.
QV_MORDRED_GROUP(compute_relative_charge_group);
QV_MORDRED_GROUP(compute_logs_group);
QV_MORDRED_GROUP(compute_framework_group);
QV_MORDRED_GROUP(compute_walk_count_group);
QV_MORDRED_GROUP(compute_constitutional_volume_group);
QV_MORDRED_GROUP(compute_labute_asa_group);
QV_MORDRED_GROUP(compute_peoe_vsa_group);
QV_MORDRED_GROUP(compute_smr_vsa_group);
QV_MORDRED_GROUP(compute_slogp_vsa_group);
QV_MORDRED_GROUP(compute_vsa_estate_group);
QV_MORDRED_GROUP(compute_estate_vsa_group);
QV_MORDRED_GROUP(compute_geometry_group);
QV_MORDRED_GROUP(compute_shape_3d_group);
// Reads the geometry from the artifacts, so that has to be filled in before the call; without it
// no column is set.
QV_MORDRED_GROUP(compute_morse_group);
QV_MORDRED_GROUP(compute_cpsa_group);

#undef QV_MORDRED_GROUP

}  // namespace QvFP

#endif

// The connectivity group of the RDKit-compatible source: chi indices, the Hall-Kier alpha,
// kappa shape indices and the flexibility index, with their own hybridisation rules, on the
// hydrogen-free heavy-atom graph; and the graph complexity indices beside them.

#ifndef QV_FP_SOURCES_RDKIT_CONNECTIVITY_H
#define QV_FP_SOURCES_RDKIT_CONNECTIVITY_H

#include <cstdint>
#include <vector>

#include "chem/model/mol_base.h"
#include "fp/descriptors/compute_context.h"
#include "fp/descriptors/heavy_atom_graph.h"
#include "fp/sources/rdkit_group_registry.h"

namespace QvFP {

// Past this many heavy atoms the cubic and quartic whole-graph indices (BertzCT, BalabanJ,
// Ipc, AvgIpc, BCUT2D) are not computed.
inline constexpr std::size_t kRDKitMatrixHeavyAtomLimit = 500;

struct ConnectivityAtomRecord {
  std::int32_t atomic_number = 0;
  std::int32_t degree = 0;  // bonds plus implicit hydrogens
  std::int32_t heavy_degree = 0;
  std::int32_t total_h = 0;
  std::int32_t valence = 0;
  std::int32_t formal_charge = 0;
  std::int32_t radical_electrons = 0;
};

std::vector<ConnectivityAtomRecord> build_connectivity_atom_records(const HeavyAtomGraph& graph);
// Hybridisation codes (0 none, 1 sp, 2 sp2, 3 sp3, 4 sp3d, 5 sp3d2, 6 other) from the graph
// alone, ignoring what the atoms store.
std::vector<int> assign_rdkit_hybridization(const HeavyAtomGraph& graph,
                                            const std::vector<ConnectivityAtomRecord>& records);
double rdkit_hall_kier_alpha(const HeavyAtomGraph& graph);

// The chi sums of per-atom values x over the distinct paths of order bonds (0 to 4); a path
// that closes a ring counts its first atom once.
double chi_path_sum(const HeavyAtomGraph& graph, const std::vector<double>& x, unsigned order);
// The number of distinct paths of length bonds (ring closures on the last bond included).
std::uint64_t count_bond_paths(const HeavyAtomGraph& graph, unsigned length);

void compute_rdkit_connectivity_group(const QvChem::QvMolBase& mol, ComputeContext& context,
                                      RDKitGroupArtifacts& artifacts,
                                      const ColumnRequest& request, RequestGatedBuilder& builder);

}  // namespace QvFP

#endif

#include "fp/mordred/bertz_complexity.h"

#include <algorithm>

#include "fp/mordred/matrix_spectra.h"        // kMaxMatrixAtoms
#include "fp/mordred/mordred_groups.h"
#include "fp/sources/rdkit_graph_complexity.h"  // the index over a given distance matrix

namespace QvFP {

std::vector<double> bond_order_distance_matrix(const HeavyAtomGraph& graph) {
  const std::size_t n = graph.adjacency.size();
  std::vector<double> d(n * n, kBertzUnreachable);
  for (std::size_t i = 0; i < n; ++i) {
    d[i * n + i] = 0.0;
    for (const auto& [j, w] : graph.adjacency[i]) d[i * n + j] = std::min(d[i * n + j], 1.0 / w);
  }
  for (std::size_t k = 0; k < n; ++k) {
    const double* rowK = &d[k * n];
    for (std::size_t i = 0; i < n; ++i) {
      const double dik = d[i * n + k];
      // No entry exceeds the sentinel, so a path through an unreachable k never shortens one.
      if (dik >= kBertzUnreachable) continue;
      double* rowI = &d[i * n];
      for (std::size_t j = 0; j < n; ++j)
        if (dik + rowK[j] < rowI[j]) rowI[j] = dik + rowK[j];
    }
  }
  return d;
}

std::optional<double> bertz_ct(const HeavyAtomGraph& graph) {
  const std::size_t n = graph.adjacency.size();
  if (n < 2) return 0.0;
  if (n > kMaxMatrixAtoms) return std::nullopt;
  // The RDKit-compatible index differs only in its distance between fragments (+inf there),
  // which the class keys carry as one more value.
  return rdkit_bertz_ct(graph, bond_order_distance_matrix(graph));
}

void compute_bertz_ct_group(const QvChem::QvMolBase&, ComputeContext& context,
                            MordredGroupArtifacts&, const ColumnRequest&,
                            RequestGatedBuilder& builder) {
  if (const auto value = bertz_ct(context.HeavyAtomGraph())) builder.SetFloat("BertzCT", *value);
}

}  // namespace QvFP

// The ring counts group of the RDKit-compatible source: the rings of the heavy-atom graph,
// split by aromaticity, saturation and the presence of atoms other than carbon.

#ifndef QV_FP_SOURCES_RDKIT_RING_COUNTS_H
#define QV_FP_SOURCES_RDKIT_RING_COUNTS_H

#include <cstdint>
#include <optional>

#include "chem/model/mol_base.h"
#include "fp/descriptors/compute_context.h"
#include "fp/sources/rdkit_group_registry.h"

namespace QvFP {

struct RingCountSummary {
  std::int64_t rings = 0;
  std::int64_t aromatic = 0;
  std::int64_t aliphatic = 0;
  std::int64_t saturated = 0;
  std::int64_t aromatic_carbocycles = 0;
  std::int64_t aromatic_heterocycles = 0;
  std::int64_t aliphatic_carbocycles = 0;
  std::int64_t aliphatic_heterocycles = 0;
  std::int64_t saturated_carbocycles = 0;
  std::int64_t saturated_heterocycles = 0;
  std::int64_t heterocycles = 0;
};

// Reads the aromatic flags mol carries. Empty when the ring set exceeds its search budget.
std::optional<RingCountSummary> rdkit_ring_count_summary(const QvChem::QvMolBase& mol);

void compute_rdkit_ring_counts_group(const QvChem::QvMolBase& mol, ComputeContext& context,
                                     RDKitGroupArtifacts& artifacts, const ColumnRequest& request,
                                     RequestGatedBuilder& builder);

}  // namespace QvFP

#endif

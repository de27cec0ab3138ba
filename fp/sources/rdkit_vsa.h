// The VSA group of the RDKit-compatible source: Labute surface area summed in bins of the
// Crippen logP and MR contributions, Gasteiger charges and E-state values, and E-state values
// summed in bins of surface area. Reads only the compute context's caches.

#ifndef QV_FP_SOURCES_RDKIT_VSA_H
#define QV_FP_SOURCES_RDKIT_VSA_H

#include <optional>
#include <string>
#include <vector>

#include "chem/model/mol_base.h"
#include "fp/descriptors/compute_context.h"
#include "fp/sources/rdkit_group_registry.h"

namespace QvFP {

void compute_rdkit_vsa_group(const QvChem::QvMolBase& mol, ComputeContext& context,
                             RDKitGroupArtifacts& artifacts, const ColumnRequest& request,
                             RequestGatedBuilder& builder);

// Sums of values by the bin of their key: bin b (0-based) holds keys from edge b-1 up to but
// not including edge b, so the result has one more bin than edges and a NaN key lands in the
// last. Nothing when the vectors differ in length.
std::optional<std::vector<double>> bin_by_edges(const std::vector<double>& keys,
                                                const std::vector<double>& values,
                                                const std::vector<double>& edges);

// Bin i (1-based) stored as prefix + i, except the skipped one (0 skips none).
void set_vsa_bin_columns(RequestGatedBuilder& builder, const std::string& prefix,
                         const std::vector<double>& sums, int skipped);

}  // namespace QvFP

#endif

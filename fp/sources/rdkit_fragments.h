// The fragment counts group of the RDKit-compatible source: 80 plain SMARTS patterns counted
// by unique matches, and five ring-constrained fragments whose matched atoms must lie in an
// exact number of rings. Only requested fragments are searched.

#ifndef QV_FP_SOURCES_RDKIT_FRAGMENTS_H
#define QV_FP_SOURCES_RDKIT_FRAGMENTS_H

#include <string>
#include <utility>
#include <vector>

#include "chem/model/mol_base.h"
#include "fp/descriptors/compute_context.h"
#include "fp/sources/rdkit_group_registry.h"

namespace QvFP {

struct FragmentPattern {
  std::string smarts;
  std::vector<std::pair<int, int>> ring_constraints;  // (pattern atom, exact ring count)
  std::vector<int> key_atoms;                         // empty: every matched atom
};

struct SpecialFragment {
  std::string column;
  std::vector<FragmentPattern> patterns;
};

const std::vector<SpecialFragment>& special_fragment_table();

void compute_rdkit_fragments_group(const QvChem::QvMolBase& mol, ComputeContext& context,
                                   RDKitGroupArtifacts& artifacts, const ColumnRequest& request,
                                   RequestGatedBuilder& builder);

}  // namespace QvFP

#endif

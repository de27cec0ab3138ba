// The composite group of the RDKit-compatible source: the quantitative estimate of
// drug-likeness, the weighted geometric mean of eight property desirabilities.

#ifndef QV_FP_SOURCES_RDKIT_QED_H
#define QV_FP_SOURCES_RDKIT_QED_H

#include <optional>

#include "chem/model/mol_base.h"
#include "fp/descriptors/compute_context.h"
#include "fp/sources/rdkit_group_registry.h"

namespace QvFP {

struct QedDesirability {
  double a, b, c, d, e, f, dmax, weight;
};
// MW, ALOGP, HBA, HBD, PSA, ROTB, AROM, ALERTS: the published parameters and mean weights.
const QedDesirability* qed_ads_parameters();
inline constexpr int kQedPropertyCount = 8;

struct QedProperties {
  double mw = 0, alogp = 0, hba = 0, hbd = 0, psa = 0, rotb = 0, arom = 0, alerts = 0;
};

// mol gives the Crippen logP; work, hydrogen-suppressed and perceived, everything else.
// Empty when the ring set of the aromatic ring count exceeds its search budget.
std::optional<QedProperties> qed_properties(const QvChem::QvMolBase& mol,
                                            const QvChem::QvMolBase& work);
double qed_from_properties(const QedProperties& properties);
// Rings left once the aliphatic ring atoms with a non-aromatic neighbour are deleted.
std::optional<std::size_t> qed_aromatic_ring_count(const QvChem::QvMolBase& mol);

void compute_rdkit_qed_group(const QvChem::QvMolBase& mol, ComputeContext& context,
                             RDKitGroupArtifacts& artifacts, const ColumnRequest& request,
                             RequestGatedBuilder& builder);

}  // namespace QvFP

#endif

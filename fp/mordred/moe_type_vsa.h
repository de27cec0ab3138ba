// The MOE-type VSA families: Labute surface-area contributions summed in bins of Gasteiger
// charge, Crippen MR and logP, and E-state index, and E-state indices summed in bins of
// surface area. Of K ascending edges, the K bins below the last edge are columns; keys at or
// above it, and NaN keys, land in the unreported top bin.

#ifndef QV_FP_MORDRED_MOE_TYPE_VSA_H
#define QV_FP_MORDRED_MOE_TYPE_VSA_H

#include <cstddef>
#include <optional>
#include <vector>

#include "chem/model/mol_base.h"
#include "fp/descriptors/compute_context.h"
#include "fp/descriptors/crippen_contributions.h"
#include "fp/descriptors/labute_asa.h"

namespace QvFP {

struct VsaEdges {
  const double* edges;
  std::size_t count;
};
extern const VsaEdges kPeoeVsaEdges, kSmrVsaEdges, kSlogPVsaEdges, kVsaEStateEdges,
    kEStateVsaEdges;

// The number of edges at or below key (an upper-bound search); K for NaN.
std::size_t vsa_bin(const VsaEdges& edges, double key);

bool labute_matches_crippen_atoms(const LabuteASAResult& labute,
                                  const CrippenAtomContributions& crippen);

// The 9 VSA_EState and the 10 EState_VSA sums; absent when the heavy atoms of the
// hydrogen-suppressed copy are not the Labute atoms or a value is not finite. A context whose
// molecule is mol lends its cached E-state indices.
std::optional<std::vector<double>> vsa_estate_bins(const QvChem::QvMolBase& mol,
                                                   const LabuteASAResult& labute,
                                                   ComputeContext* context = nullptr);
std::optional<std::vector<double>> estate_vsa_bins(const QvChem::QvMolBase& mol,
                                                   const LabuteASAResult& labute,
                                                   ComputeContext* context = nullptr);

}  // namespace QvFP

#endif

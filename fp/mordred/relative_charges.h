// Relative negative and positive charge: the most negative (positive) Gasteiger charge over
// the sum of the negative (positive) ones, on the explicit-hydrogen copy of a molecule.

#ifndef QV_FP_MORDRED_RELATIVE_CHARGES_H
#define QV_FP_MORDRED_RELATIVE_CHARGES_H

#include <optional>
#include <utility>
#include <vector>

#include "chem/model/mol_base.h"

namespace QvFP {

// (RNCG, RPCG) from the charges in atom order: a sign without charges gives 0.0; both absent
// when a sign's charges sum to exactly 0.
std::optional<std::pair<double, double>> relative_charges_of(const std::vector<double>& charges);

// Both absent when an element has no charge parameters at all ("X") or a charge is not finite.
std::optional<std::pair<double, double>> relative_charge_values(const QvChem::QvMolBase& mol);

}  // namespace QvFP

#endif

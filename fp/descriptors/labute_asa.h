// Labute's approximate surface area, per atom and in total, on a perceived
// hydrogen-suppressed copy (hydrogens enter through one fixed term per atom).

#ifndef QV_FP_DESCRIPTORS_LABUTE_ASA_H
#define QV_FP_DESCRIPTORS_LABUTE_ASA_H

#include <cstdint>
#include <optional>
#include <vector>

#include "chem/model/mol_base.h"

namespace QvFP {

struct LabuteASAResult {
  double total = 0.0;
  std::vector<double> contributions;  // per atom of the copy, in its atom order
  std::vector<std::uint32_t> atom_indices;
};

// Radii by atomic number (0 above 118) and bond-order offsets (orders 0 to 3).
double labute_atomic_radius(unsigned atomic_num);
double labute_bond_offset(unsigned order);

// Absent when two bonded atoms both have radius 0 or a value is not finite.
std::optional<LabuteASAResult> compute_labute_asa_contributions(const QvChem::QvMolBase& mol);
// The same, but never absent: the atoms of a bond of non-positive or non-finite length get NaN
// contributions (and the total is then NaN).
LabuteASAResult compute_labute_asa_contributions_permissive(const QvChem::QvMolBase& mol);
std::optional<LabuteASAResult> compute_labute_asa_wrapper(const QvChem::QvMolBase& mol);

}  // namespace QvFP

#endif

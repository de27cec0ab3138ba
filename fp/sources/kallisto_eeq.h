// Electronegativity-equilibration (EEQ) partial charges of a Kallisto working form, and the
// small dense Gaussian-elimination solver they need.

#ifndef QV_FP_SOURCES_KALLISTO_EEQ_H
#define QV_FP_SOURCES_KALLISTO_EEQ_H

#include <cstddef>
#include <optional>
#include <vector>

namespace QvFP {

struct KallistoMolecule;

// Above this many atoms the charge model is not run: its dense system costs n^2 memory and
// n^3 time. The charges, and every column computed from them (polarizabilities, radii,
// Sterimol values), are then missing.
inline constexpr std::size_t kKallistoMaxChargeAtoms = 5000;

// Solution of a * x = b for the row-major n x n matrix a, by elimination with partial
// pivoting; empty when a pivot's magnitude is below 1e-12. Throws std::invalid_argument when
// the sizes do not match n.
std::optional<std::vector<double>> solve_dense_linear_system(std::vector<double> a,
                                                             std::vector<double> b,
                                                             std::size_t n);

// One charge per atom, summing to the form's total charge; empty when the form is not usable,
// has more than kKallistoMaxChargeAtoms atoms, the system is singular or a charge is not
// finite.
std::vector<double> kallisto_eeq_charges(KallistoMolecule& form);

}  // namespace QvFP

#endif

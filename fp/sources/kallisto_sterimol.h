// Sterimol parameters L, B1 and B5 along the axis from atom a to atom b: how far the van der
// Waals envelope reaches along the axis, and its smallest and largest reach perpendicular to
// it over a full turn. Lengths in Bohr.

#ifndef QV_FP_SOURCES_KALLISTO_STERIMOL_H
#define QV_FP_SOURCES_KALLISTO_STERIMOL_H

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

#include "chem/model/mol_base.h"

namespace QvFP {

// a and b distinct and in range (not checked); coinciding a and b give NaN values.
std::array<double, 3> sterimol_parameters(const std::vector<std::array<double, 3>>& coordinates,
                                          const std::vector<double>& radii, std::size_t a,
                                          std::size_t b);

// a and b are positions in the molecule's atom iteration. Empty for a molecule that cannot be
// used, positions out of range or equal, or missing radii.
std::optional<std::array<double, 3>> KallistoSterimol(const QvChem::QvMolBase& mol, std::size_t a,
                                                      std::size_t b);

}  // namespace QvFP

#endif

// 3D-MoRSE: the molecule's electron-diffraction signal at 32 scattering values, unweighted
// and weighted by mass, van der Waals volume, Sanderson electronegativity and polarizability
// (each relative to carbon), over all atoms with hydrogens.

#ifndef QV_FP_MORDRED_MORSE_H
#define QV_FP_MORDRED_MORSE_H

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "fp/descriptors/compute_context.h"
#include "fp/mordred/geometry_3d.h"

namespace QvFP {

inline constexpr int kMorseScatteringValues = 32;

struct MorseWeighting {
  const char* suffix;
  double scale;                                   // the property value of carbon
  std::optional<double> (*element_value)(unsigned);  // none for the unweighted entry
};
// "", "m", "v", "se", "p", in column order.
const std::array<MorseWeighting, 5>& morse_weightings();

struct MorseResult {
  std::string suffix;
  std::array<std::optional<double>, kMorseScatteringValues> values;  // index i - 1
};

// One weight per atom in geometry order; absent when an atom's element has no value.
std::optional<std::vector<double>> morse_atom_weights(const Geometry3D& geometry,
                                                      const MorseWeighting& weighting);
// The weightings that could be computed, in table order; empty without a geometry or with
// fewer than 2 atoms.
std::vector<MorseResult> morse_values(const Geometry3D* geometry);
void set_morse_columns(RequestGatedBuilder& builder, const std::vector<MorseResult>& results);

}  // namespace QvFP

#endif

// Topological autocorrelations of twelve atomic properties over every atom of the explicit-
// hydrogen copy: Moreau-Broto sums plain and centred, their averages, and the Moran and Geary
// coefficients, for atom pairs 0 to 8 bonds apart.

#ifndef QV_FP_MORDRED_AUTOCORRELATION_H
#define QV_FP_MORDRED_AUTOCORRELATION_H

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "chem/model/mol_base.h"
#include "fp/mordred/atomic_properties.h"

namespace QvFP {

inline constexpr unsigned kMaxAutocorrelationLag = 8;

struct AtomicProperty {
  const char* name;
  ElementAccessor element_accessor;  // or null
  std::optional<double> (*atom_accessor)(const AtomPropertyRecord&);  // or null
  bool is_charge;
};
// "Z", "m", "v", "se", "pe", "are", "p", "i", "dv", "d", "s", "c".
const std::vector<AtomicProperty>& mordred_atomic_properties();

// One pair of atoms 1 to 8 bonds apart, first < second.
struct AutocorrelationPair {
  std::uint32_t first;
  std::uint32_t second;
  std::uint32_t distance;
};

struct AutocorrelationAtoms {
  std::vector<AtomPropertyRecord> records;
  std::vector<std::int32_t> atomic_numbers;
  std::vector<std::int32_t> atom_indices;
  // Every pair within the largest lag, ordered by first and then second position: the sums
  // run in the order of the upper triangle of the distance matrix without holding it.
  std::vector<AutocorrelationPair> pairs;
  std::optional<std::vector<double>> charges;
};

struct AutocorrelationResult {
  std::string name;
  using Lags = std::array<std::optional<double>, kMaxAutocorrelationLag + 1>;
  Lags ats, aats, atsc, aatsc, mats, gats;
};

AutocorrelationAtoms build_autocorrelation_atoms(const QvChem::QvMolBase& mol);
AutocorrelationResult autocorrelation_values(const AutocorrelationAtoms& atoms,
                                             const std::string& name,
                                             const std::vector<double>& values,
                                             bool withPlainSums);
AutocorrelationResult autocorrelation_for_property(const AutocorrelationAtoms& atoms,
                                                   const AtomicProperty& property);
// In the order of mordred_atomic_properties.
std::vector<AutocorrelationResult> compute_autocorrelations(const QvChem::QvMolBase& mol);

}  // namespace QvFP

#endif

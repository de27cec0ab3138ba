// The working form every Kallisto-compatible computation reads: atomic numbers, coordinates in
// Bohr and atom indices of a 3D molecule, its total charge, and per-form caches of the
// covalent coordination numbers and EEQ charges. Also the distance-based per-atom quantities
// computed straight from it: coordination numbers and the proximity-shell difference.

#ifndef QV_FP_SOURCES_KALLISTO_MOLECULE_H
#define QV_FP_SOURCES_KALLISTO_MOLECULE_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "chem/model/mol_base.h"

namespace QvFP {

inline constexpr double kKallistoBohrInAngstrom = 0.5291772105437147;
inline constexpr int kKallistoMaxAtomicNumber = 86;

// Covalent radius in Bohr for Z = 1..118 (0 for Z outside that range).
double kallisto_covalent_radius(int atomicNumber);
// Pauling electronegativity for Z = 1..86 (0 outside).
double kallisto_pauling_electronegativity(int atomicNumber);

struct KallistoMolecule {
  bool usable = false;
  std::size_t atom_count = 0;
  std::vector<std::int32_t> atomic_numbers;
  std::vector<std::array<double, 3>> coordinates;  // Bohr
  std::vector<std::uint32_t> atom_indices;
  int total_charge = 0;
  std::optional<std::vector<double>> covalent_cn;
  std::optional<std::vector<double>> eeq_charges;

  // Computed on first call and kept (also when empty). A form belongs to one thread.
  const std::vector<double>& CovalentCoordinationNumbers();
  const std::vector<double>& EEQCharges();
};

// Never throws for chemical reasons: a molecule without atoms, not 3D, with an element outside
// 1..86 or with a missing or non-finite coordinate gives a form that is not usable.
KallistoMolecule build_kallisto_molecule(const QvChem::QvMolBase& mol,
                                         std::optional<int> total_charge);

// cntype "erf", "cov" or "exp"; any other text throws std::invalid_argument. Empty for a form
// that is not usable.
std::vector<double> kallisto_coordination_numbers(const KallistoMolecule& form,
                                                  const std::string& cntype);

// Outer minus inner covalent-weighted neighbour count at scales (inner, outer) of the bond
// length; empty for a form that is not usable.
std::vector<double> kallisto_proximity_shells(const KallistoMolecule& form,
                                              std::array<int, 2> scales);

}  // namespace QvFP

#endif

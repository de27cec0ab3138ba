// Sums of element properties relative to carbon and their means, McGowan and ABC van der
// Waals volumes, and atomic and bond polarizabilities, over the explicit-hydrogen copy of a
// molecule. A value an element lacks leaves the columns that need it absent.

#ifndef QV_FP_MORDRED_CONSTITUTIONAL_VOLUMES_H
#define QV_FP_MORDRED_CONSTITUTIONAL_VOLUMES_H

#include <array>
#include <optional>

#include "chem/model/mol_base.h"
#include "fp/mordred/atomic_properties.h"

namespace QvFP {

// McGowan atomic volume, defined for atomic numbers 1 to 103.
std::optional<double> element_mcgowan_volume(unsigned atomicNumber);
// (4/3) pi r^3 of the ABC radius, defined for 13 elements only (not iodine).
std::optional<double> element_abc_vdw_volume(unsigned atomicNumber);

struct ConstitutionalVolumeValues {
  // Z, m, v, se, pe, are, p, i: the sums relative to carbon and the same over the atom count.
  std::array<std::optional<double>, 8> sums;
  std::array<std::optional<double>, 8> means;
  std::optional<double> mcgowan_volume;
  std::optional<double> apol;
  std::optional<double> bpol;
  std::optional<double> abc_volume;
};
ConstitutionalVolumeValues constitutional_volume_values(const QvChem::QvMolBase& mol);

std::optional<double> sum_carbon_relative_property(const QvChem::QvMolBase& mol,
                                                   ElementAccessor property);
std::optional<double> sum_element_property(const QvChem::QvMolBase& mol, ElementAccessor property);
std::optional<double> bond_polarizability_difference_sum(const QvChem::QvMolBase& mol);
unsigned count_molecule_bonds(const QvChem::QvMolBase& mol);
// Independent cycles (E - V + 1 per component) of the ring-flagged atoms and bonds, only
// the aromatic ones when aromaticOnly.
unsigned count_ring_cycles(const QvChem::QvMolBase& mol, bool aromaticOnly);

}  // namespace QvFP

#endif

// Charged partial surface areas: the atoms' solvent-accessible areas combined with their
// Gasteiger charges, in the five versions of the partial areas and their fractional,
// weighted, relative and hydrophobic/polar forms.

#ifndef QV_FP_MORDRED_CPSA_H
#define QV_FP_MORDRED_CPSA_H

#include <array>
#include <optional>
#include <vector>

#include "chem/model/mol_base.h"
#include "fp/descriptors/compute_context.h"
#include "fp/mordred/geometry_3d.h"

namespace QvFP {

enum class ChargeSign { Negative, Positive };

struct CPSAValues {
  // Index k - 1 for version k.
  std::array<std::optional<double>, 5> PNSA, PPSA, DPSA, FNSA, FPSA, WNSA, WPSA;
  std::optional<double> RNCS, RPCS, TASA, TPSA, RASA, RPSA;
};

// Version k (1 to 5) over the atoms of the sign (charge exactly 0 in neither): A, A Q, the sum
// of area times charge, A Q / all atoms, A Q / selected atoms. Versions 1 to 4 are 0.0 without
// a selected atom; version 5 is then absent, as is any other k.
std::optional<double> partial_surface_area(const std::vector<double>& areas,
                                           const std::vector<double>& charges, int version,
                                           ChargeSign sign);
// The area of the atom with the largest |charge| of the sign over its relative charge; 0.0
// without such atoms, absent for a zero charge sum or a zero relative charge.
std::optional<double> relative_charge_surface_area(const std::vector<double>& areas,
                                                   const std::vector<double>& charges,
                                                   ChargeSign sign);
// Absent without a geometry, areas or charges for every atom of it.
std::optional<CPSAValues> cpsa_values(const QvChem::QvMolBase& mol, const Geometry3D* all);
// The values from the areas and charges of the same atoms.
CPSAValues cpsa_values_of(const std::vector<double>& areas, const std::vector<double>& charges);
void set_cpsa_columns(RequestGatedBuilder& builder, const CPSAValues& values);

}  // namespace QvFP

#endif

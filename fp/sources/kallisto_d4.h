// Charge- and coordination-dependent atomic polarizabilities after the D4 model, and the
// van der Waals radii derived from them ("rahm" and "truhlar" element factors).

#ifndef QV_FP_SOURCES_KALLISTO_D4_H
#define QV_FP_SOURCES_KALLISTO_D4_H

#include <cstdint>
#include <string>
#include <vector>

namespace QvFP {

struct KallistoMolecule;

// One static polarizability per atom in Bohr^3, from the form's covalent coordination numbers
// and EEQ charges; empty when the form is not usable, the charges are missing or a value is
// not finite.
std::vector<double> kallisto_d4_polarizabilities(KallistoMolecule& form);

// Radii in Bohr. Empty polarizabilities give an empty result without looking at vdwtype;
// otherwise vdwtype must be "rahm" or "truhlar" (std::invalid_argument). Empty when a radius is
// not finite.
std::vector<double> van_der_waals_radii_from_polarizabilities(
    const std::vector<std::int32_t>& atomic_numbers, const std::vector<double>& polarizabilities,
    const std::string& vdwtype);
std::vector<double> van_der_waals_radii_from_polarizabilities(KallistoMolecule& form,
                                                               const std::string& vdwtype);

}  // namespace QvFP

#endif

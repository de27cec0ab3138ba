// The molecular formula in Hill order with the net charge appended, and the molecular weight
// from average atomic weights or, for atoms with a mass number, exact isotope masses. Both
// count implicit hydrogens; nothing is perceived.

#ifndef QV_CHEM_PERCEPTION_MOLECULAR_FORMULA_H
#define QV_CHEM_PERCEPTION_MOLECULAR_FORMULA_H

#include <string>

#include "chem/model/mol_base.h"

namespace QvChem {

// out is cleared first. Hill order: with carbon present "C", "H", then the other symbols in
// ascending character order; without carbon every symbol so, "H" included. Atomic number 0
// and numbers above 118 are written "X", in X's place. The charge follows as "+", "+2", "-",
// "-2". With hydrogenIsotopes, hydrogen atoms of mass 2 and 3 are written "D" and "T" after
// the remaining "H".
void QvMolecularFormula(std::string& out, const QvMolBase& mol, bool hydrogenIsotopes = false);

// The sum of average atomic weights, implicit hydrogens included. With isotopes, an atom
// whose mass number is in the isotope table counts with that isotope's exact mass.
double QvGetMolecularWeight(const QvMolBase& mol, bool isotopes = false);

}  // namespace QvChem

#endif

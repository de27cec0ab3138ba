// Molecular masses and atom counts behind the weight and count columns.

#ifndef QV_FP_DESCRIPTORS_MOLECULAR_MASS_H
#define QV_FP_DESCRIPTORS_MOLECULAR_MASS_H

#include "chem/model/atom_base.h"
#include "chem/model/mol_base.h"

namespace QvFP {

// Total hydrogens minus hydrogen neighbours, never negative.
unsigned implicit_hydrogen_count(const QvChem::QvAtomBase& atom);
unsigned count_heavy_atoms(const QvChem::QvMolBase& mol);
unsigned count_atoms_with_hydrogens(const QvChem::QvMolBase& mol);
// Monoisotopic: each atom's isotope (or its most common one), implicit hydrogens as 1H.
double exact_molecular_mass(const QvChem::QvMolBase& mol);
double average_atomic_mass(const QvChem::QvMolBase& mol);
// Average weights, except atoms with an isotope set.
double molecular_weight(const QvChem::QvMolBase& mol);
double heavy_atom_molecular_weight(const QvChem::QvMolBase& mol);
// Halves go away from zero: 0.125 gives 0.13, -0.125 gives -0.13.
double round_to_hundredths(double value);

}  // namespace QvFP

#endif

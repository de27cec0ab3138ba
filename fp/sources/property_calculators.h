// Whole-molecule counts of the property row: aromatic rings, the fraction of sp3 carbons and
// rotatable bonds. They read the aromatic and ring flags as they stand on the molecule and
// perceive nothing.

#ifndef QV_FP_SOURCES_PROPERTY_CALCULATORS_H
#define QV_FP_SOURCES_PROPERTY_CALCULATORS_H

#include "chem/model/atom_base.h"
#include "chem/model/bond_base.h"
#include "chem/model/mol_base.h"

namespace QvFP {

// The independent rings (bonds - atoms + 1) of each aromatic ring system, summed.
unsigned QvCountAromaticRings(const QvChem::QvMolBase& mol);
// Carbons with four connections (implicit hydrogens included) over all carbons, in single
// precision; NaN for a molecule without carbon.
float QvComputeFractionCsp3(const QvChem::QvMolBase& mol);
// Rotors and rotatable triple bonds that are not amide-like, amidine or sulfonamide bonds;
// include_ring_flexibility adds an estimate for large non-aromatic rings.
unsigned QvCountRotatableBonds(const QvChem::QvMolBase& mol, bool include_ring_flexibility);

bool is_rotor_end_atom(const QvChem::QvAtomBase& atom);
bool is_rotatable_triple_bond(const QvChem::QvBondBase& bond);
bool is_excluded_rotor(const QvChem::QvBondBase& bond);

}  // namespace QvFP

#endif

// PDB atom names and serial numbers for atoms that residue perception or a caller leaves
// without them: element-and-number names, hydrogen names after the heavy atom they sit on
// (current and old style), names for atoms still unnamed, and serial numbers with gaps
// between fragments.

#ifndef QV_CHEM_PERCEPTION_RESIDUE_NAMING_H
#define QV_CHEM_PERCEPTION_RESIDUE_NAMING_H

#include "chem/model/atom_base.h"
#include "chem/model/mol_base.h"

namespace QvChem {

// Hydrogen name styles: 1 old (" HB1" written "1HB "), 2 current.
namespace QvHydrogenNameStyle {
enum : unsigned { Old = 1, Current = 2 };
}

// Writes the four-character name of the element and number n into out (five bytes, the
// last a terminator): " C5 ", " C12", "C123", "FE1 ", "FE12"; digits that do not fit are
// dropped. n 0 means the atom's index plus 1; an element without a symbol gives " UNK".
void QvElementCounterName(const QvAtomBase& atom, char out[5], unsigned n);

// Names every explicit hydrogen after its heavy atom and gives it the heavy atom's residue
// record. keepNames leaves the names of hydrogens that already have one.
void QvNameHydrogens(QvMolBase& mol, unsigned style, bool keepNames = false);
// The same for the hydrogens of one atom, numbered against its total hydrogen count.
void QvNameAtomHydrogens(QvAtomBase& atom, unsigned style);
// The two styles for a heavy atom whose hydrogens are counted as hydrogenCount. More than
// nine numbered hydrogens cannot be named: a warning, and the rest keep their names.
void QvSetHydrogenNames(QvAtomBase& heavyAtom, unsigned hydrogenCount);
void QvSetHydrogenNamesOld(QvAtomBase& heavyAtom, unsigned hydrogenCount);

// Names atoms that have no name: element, then a counter of the residue's bonded atoms
// (their hydrogens follow the same counter), or the element alone for an isolated atom.
void QvNameUnnamedAtoms(QvMolBase& mol);

// Serial numbers from 1 in atom order, skipping one number between fragments and after an
// atom without a record (where a PDB writer puts TER).
void QvRenumberSerialNumbers(QvMolBase& mol);
// Keeps existing serial numbers and numbers the atoms that have none after the largest.
void QvCompleteSerialNumbers(QvMolBase& mol);

}  // namespace QvChem

#endif

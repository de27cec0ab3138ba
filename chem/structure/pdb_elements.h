// The element of a PDB atom from its four-character name, its residue name and, when present,
// the element columns, following the ways PDB files have spelled element names over the years.

#ifndef QV_CHEM_STRUCTURE_PDB_ELEMENTS_H
#define QV_CHEM_STRUCTURE_PDB_ELEMENTS_H

#include "chem/model/atom_base.h"

namespace QvChem {

// line is an expanded ATOM/HETATM line of at most 80 characters, NUL-terminated. Sets the
// atom's atomic number (0 when nothing fits) and, for deuterium and tritium names, its isotope.
void QvPDBElementFromName(const char* line, QvAtomBase& atom);

// The same decision without an atom: the atomic number, and the isotope (0, 2 or 3).
unsigned QvPerceivePDBElement(const char* line, unsigned& isotope);

}  // namespace QvChem

#endif

// PDB conventions shared by the PDB and mmCIF code: the layout of an atom name in the four
// atom-name columns, and the 32-bit key of a residue (chain, number, insertion code).

#ifndef QV_CHEM_STRUCTURE_PDB_NAMES_H
#define QV_CHEM_STRUCTURE_PDB_NAMES_H

#include <cstdint>
#include <string>

#include "chem/model/atom_base.h"
#include "chem/model/mol_base.h"

namespace QvChem {

// One-letter elements get a leading blank unless the name already has four characters;
// every name is then padded with blanks to four characters. Carbon "CA" gives " CA ", iron
// "FE" gives "FE  ".
std::string QvPDBAtomName(const QvAtomBase& atom, const std::string& name);
void QvSetPDBAtomName(QvAtomBase& atom, const std::string& name);
// The atom's stored name equals QvPDBAtomName(atom, name) exactly.
bool QvHasPDBAtomName(const QvAtomBase& atom, const std::string& name);

// Adds the PDB header records gemmi makes from the molecule's stored CIF metadata as PDB
// data pairs (six-character tag, rest of the line). False, after a warning, when the metadata
// cannot be parsed or gemmi cannot write the records; pairs added before stay.
bool QvExtractPDBHeaderFromCIF(QvMolBase& mol);

// Bits 0-7 the chain character, 8-23 the low 16 bits of the number, 24-31 the insertion code.
constexpr uint32_t QvResidueKey(unsigned chain, int number, unsigned insertCode) {
  return (chain & 0xFFu) | ((static_cast<uint32_t>(number) & 0xFFFFu) << 8) |
         ((insertCode & 0xFFu) << 24);
}

}  // namespace QvChem

#endif

// Writing one molecule as Protein Data Bank records: header, ATOM/HETATM with ANISOU, TER,
// MODEL/ENDMDL, CONECT, MASTER and END. Residue names and chain identifiers too long for their
// columns fail the write or, with flavour bit 0x200, are replaced by short ones.

#ifndef QV_CHEM_STRUCTURE_PDB_WRITER_H
#define QV_CHEM_STRUCTURE_PDB_WRITER_H

#include <string>

#include "chem/formats/mol_stream.h"
#include "chem/model/mol_base.h"

namespace QvChem {

// Writer flavour bits 0x001-0x200 (CONECT choice, bond orders, both ends, partial charges,
// radii, a closing TER, element and charge columns, hetero CONECT, name replacement).
// False, with nothing written, when the names cannot be made to fit. Numbers that do not fit
// their columns are written as the widest value that does, with a warning; lines never widen.
// The molecule is not changed: renaming and header making work on copies.
bool QvWritePDBFile(qvmolostream& out, const QvMolBase& mol, unsigned flavour);
// The same records as text, one line feed after each.
bool QvPDBText(const QvMolBase& mol, unsigned flavour, std::string& text);

}  // namespace QvChem

#endif

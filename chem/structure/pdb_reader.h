// Reading one molecule from Protein Data Bank text: atoms with residues and elements, CONECT
// bonds, alternate locations and models, ANISOU records, HELIX and SHEET ranges, LINK bonds,
// the COMPND title and the other header records as PDB data. Installs itself as the molecule
// streams' PDB reader and connectivity step at start-up.

#ifndef QV_CHEM_STRUCTURE_PDB_READER_H
#define QV_CHEM_STRUCTURE_PDB_READER_H

#include "chem/formats/mol_stream.h"
#include "chem/model/mol_base.h"
#include "foundation/byte_stream.h"

namespace QvChem {

// Input flavour bits the reader tests (the streams pass the low eight bits of theirs).
namespace QvPDBReadFlavor {
enum : unsigned {
  TerEnds = 0x01,
  EndEnds = 0x02,
  EndmdlEnds = 0x04,
  AllAtoms = 0x08,
  Headers = 0x10,
  BFactorToCharge = 0x20,
  OccupancyToRadius = 0x40,
  FormalCharges = 0x80,
  Default = 0x16,
};
}

// Reads up to the record that ends a molecule (or the end of the input); true when an ATOM or
// HETATM line was met. Repeated calls return the successive molecules of a file.
bool QvReadPDBFile(qvmolistream& in, QvMolBase& mol, unsigned flavour);
bool QvReadPDBFile(QvPlatform::qvistream& in, QvMolBase& mol, unsigned flavour);

}  // namespace QvChem

#endif

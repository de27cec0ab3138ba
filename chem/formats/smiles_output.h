// SMILES text for the writers of this library (SMILES lines, CSV, the SMILES of a copy),
// from the SMILES writer of chem/smiles.

#ifndef QV_CHEM_FORMATS_SMILES_OUTPUT_H
#define QV_CHEM_FORMATS_SMILES_OUTPUT_H

#include <string>

#include "chem/model/mol_base.h"

namespace QvChem {

// out = the SMILES of mol under the writer's flag word (its low 13 bits); empty, with the
// writer's warning, when it cannot be written. False only when no SMILES writer is built in.
bool QvFormatSmiles(std::string& out, const QvMolBase& mol, unsigned flags);

}  // namespace QvChem

#endif

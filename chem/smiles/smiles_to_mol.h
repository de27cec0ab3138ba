// SMILES text to a molecule ready for fingerprints and CIP labels: parsed, with ring,
// aromaticity (model 2) and chirality perception done, whatever form the text was in.

#ifndef QV_CHEM_SMILES_SMILES_TO_MOL_H
#define QV_CHEM_SMILES_SMILES_TO_MOL_H

#include <string>

#include "chem/model/mol_base.h"

namespace QvChem {

// Clears the molecule first; the result is the parser's. Perception runs even after a
// failed parse, so the molecule is always in a consistent perceived state.
bool QvSmilesToMol(QvMolBase& mol, const std::string& text);

}  // namespace QvChem

#endif

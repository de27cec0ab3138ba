/*
 * Parses SMILES text into a cleared molecule and perceives rings first, then aromaticity and
 * chirality; small-ring bond stereo is dropped right after a successful parse, before perception
 * starts.
 */
#include "chem/smiles/smiles_to_mol.h"

#include "chem/perception/aromaticity.h"
#include "chem/perception/chirality.h"
#include "chem/perception/ring_stereo.h"
#include "chem/perception/rings.h"
#include "chem/smiles/smiles_parser.h"

namespace QvChem {

bool QvSmilesToMol(QvMolBase& mol, const std::string& text) {
  mol.Clear();
  const bool parsed = QvParseSmiles(mol, text, QvSmilesParserOptions());
  if (parsed) QvClearSmallRingBondStereo(mol);
  QvPerceiveRings(mol);
  QvAssignAromaticFlags(mol, 2, true, 0, false);
  QvPerceiveChirality(mol, false);
  return parsed;
}

}  // namespace QvChem

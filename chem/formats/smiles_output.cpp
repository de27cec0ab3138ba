/*
 * Wraps the SMILES writer, masking the flag word and always returning true.
 */
#include "chem/formats/smiles_output.h"

#include "chem/smiles/smiles_writer.h"

namespace QvChem {

bool QvFormatSmiles(std::string& out, const QvMolBase& mol, unsigned flags) {
  QvCreateSmiles(out, mol, flags & 0x1FFF);
  return true;
}

}  // namespace QvChem

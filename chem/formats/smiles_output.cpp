#include "chem/formats/smiles_output.h"

namespace QvChem {

bool QvFormatSmiles(std::string& out, const QvMolBase& /*mol*/, unsigned /*flags*/) {
  // The SMILES writer has not landed in chem/smiles yet.
  out.clear();
  return false;
}

}  // namespace QvChem

#include "chem/formats/coordinate_checks.h"

#include <cctype>
#include <memory>
#include <string>

#include "foundation/error_handler.h"
#include "foundation/non_finite.h"

namespace QvChem {

using QvSystem::QvErrorHandler;

bool QvIsNonFiniteText(const char* text, size_t length) {
  std::string lowered;
  for (size_t i = 0; i < length && text[i] != '\0'; ++i)
    lowered += static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
  return lowered.find("nan") != std::string::npos || lowered.find("inf") != std::string::npos;
}

bool QvRefuseNonFiniteCoordinate(const QvMolBase& mol, unsigned atomNumber, const char* format) {
  QvErrorHandler::Warning("Non-finite coordinate of atom %u in %s record \"%s\"; record refused",
                          atomNumber, format, mol.GetTitle());
  return false;
}

bool QvRefuseNonFiniteCharge(const QvMolBase& mol, unsigned atomNumber, const char* format) {
  QvErrorHandler::Warning(
      "Non-finite partial charge of atom %u in %s record \"%s\"; record refused", atomNumber,
      format, mol.GetTitle());
  return false;
}

bool QvCheckCoordinatesForWriting(const QvMolBase& mol, const char* format) {
  std::unique_ptr<QvSystem::QvIterBase<QvAtomBase>> atoms(mol.GetAtoms());
  unsigned number = 0;
  for (; atoms->IsValid(); atoms->Next()) {
    ++number;
    double x = 0, y = 0, z = 0;
    mol.GetCoords(atoms->Target(), x, y, z);
    for (double value : {x, y, z}) {
      if (!QvSystem::QvIsNonFinite(value)) continue;
      QvErrorHandler::Warning("Cannot write \"%s\" in %s format: atom %u has a non-finite coordinate",
                              mol.GetTitle(), format, number);
      return false;
    }
  }
  return true;
}

}  // namespace QvChem

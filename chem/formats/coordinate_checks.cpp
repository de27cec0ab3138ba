#include "chem/formats/coordinate_checks.h"

#include <cctype>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "chem/model/conformer.h"
#include "chem/model/mc_mol_base.h"
#include "foundation/error_handler.h"
#include "foundation/half_float.h"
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

namespace {

// By the bit patterns, as QvSystem::QvIsNonFinite, inline for the scans below.
bool NonFinite(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return (bits & 0x7F800000u) == 0x7F800000u;
}
bool NonFinite(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return (bits & 0x7FF0000000000000ull) == 0x7FF0000000000000ull;
}
bool NonFinite(long double value) { return QvSystem::QvIsNonFinite(static_cast<double>(value)); }
bool NonFinite(QvPlatform::QvHalfFloat value) {
  return (value.GetBits() & 0x7C00u) == 0x7C00u;
}

// The index + 1 of the first atom slot of count whose coordinates are not all finite.
template <class T>
unsigned FirstNonFiniteSlot(const void* coords, size_t count) {
  const T* values = static_cast<const T*>(coords);
  for (size_t i = 0; i < 3 * count; ++i)
    if (NonFinite(values[i])) return static_cast<unsigned>(i / 3 + 1);
  return 0;
}

unsigned FirstNonFiniteAtom(const QvMolBase& mol) {
  std::unique_ptr<QvSystem::QvIterBase<QvAtomBase>> atoms(mol.GetAtoms());
  for (; atoms->IsValid(); atoms->Next()) {
    double x = 0, y = 0, z = 0;
    mol.GetCoords(atoms->Target(), x, y, z);
    if (NonFinite(x) || NonFinite(y) || NonFinite(z)) return atoms->Target()->GetIdx() + 1;
  }
  return 0;
}

unsigned FirstNonFiniteAtom(const QvConfBase& conf, bool dense) {
  const void* coords = nullptr;
  const unsigned type = conf.GetCoordsPtr(coords);
  // With every atom slot in use, the conformer's own array is scanned as it is stored.
  if (!dense || coords == nullptr) return FirstNonFiniteAtom(static_cast<const QvMolBase&>(conf));
  const size_t count = conf.GetMaxAtomIdx();
  switch (type) {
    case QvCoordsType::Float:
      return FirstNonFiniteSlot<float>(coords, count);
    case QvCoordsType::Double:
      return FirstNonFiniteSlot<double>(coords, count);
    case QvCoordsType::LongDouble:
      return FirstNonFiniteSlot<long double>(coords, count);
    case QvCoordsType::HalfFloat:
      return FirstNonFiniteSlot<QvPlatform::QvHalfFloat>(coords, count);
    default:
      return FirstNonFiniteAtom(static_cast<const QvMolBase&>(conf));
  }
}

}  // namespace

unsigned QvFindNonFiniteCoordinate(const QvMolBase& mol) {
  const auto* mcmol = dynamic_cast<const QvMCMolBase*>(&mol);
  if (mcmol == nullptr) return FirstNonFiniteAtom(mol);
  const bool dense = mol.GetMaxAtomIdx() == mol.NumAtoms();
  std::unique_ptr<QvSystem::QvIterBase<QvConfBase>> confs(mcmol->GetConfs());
  for (; confs->IsValid(); confs->Next())
    if (const unsigned number = FirstNonFiniteAtom(*confs->Target(), dense)) return number;
  return 0;
}

bool QvCheckConformersForWriting(const QvMolBase& mol, const char* format) {
  const unsigned number = QvFindNonFiniteCoordinate(mol);
  if (number == 0) return true;
  QvErrorHandler::Warning("Cannot write \"%s\" in %s format: atom %u has a non-finite coordinate",
                          mol.GetTitle(), format, number);
  return false;
}

}  // namespace QvChem

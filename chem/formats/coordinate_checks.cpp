/*
 * Finds coordinates that are NaN or infinite and words the warnings that go with a refusal. One
 * writer check walks the atoms of a single molecule through GetCoords. The conformer check goes
 * through QvFindNonFiniteCoordinate, which scans each conformer's stored array by bit pattern when
 * it can and otherwise falls back to reading atom by atom. Atom numbers start at 1, which leaves 0
 * free to mean that all values are finite.
 */
#include "chem/formats/coordinate_checks.h"

#include <algorithm>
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

// Searches for "nan" or "inf" anywhere in the text, so signs and longer spellings need no cases of
// their own. A zero byte ends the text before length is reached.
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
    // Counts atoms in iteration order, starting at 1.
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

// The coordinate scans read the bit patterns: a value is NaN or infinite when its exponent
// bits are all set, that is when its magnitude bits are at least those of infinity. Every
// record read and written passes here, so the common answer (none) comes from one pass that
// keeps the largest magnitude in four independent maxima, without a branch per value.
template <class Bits, class T>
bool AnyNonFinite(const T* values, size_t n, Bits magnitudeMask, Bits infinity) {
  Bits m0 = 0, m1 = 0, m2 = 0, m3 = 0;
  size_t i = 0;
  // Takes whole groups of four; the loop below adds the rest to m0. With six values, the first
  // four go here and the last two there.
  for (; i + 4 <= n; i += 4) {
    Bits b[4];
    // memcpy reads the bits without breaking the aliasing rules and without asking for alignment.
    std::memcpy(b, values + i, sizeof b);
    // The mask drops the sign, so negative infinity compares like positive infinity. Bits is
    // spelled out because a 16-bit value turns into int under &, and std::max could not then
    // deduce one type.
    m0 = std::max<Bits>(m0, b[0] & magnitudeMask);
    m1 = std::max<Bits>(m1, b[1] & magnitudeMask);
    m2 = std::max<Bits>(m2, b[2] & magnitudeMask);
    m3 = std::max<Bits>(m3, b[3] & magnitudeMask);
  }
  for (; i < n; ++i) {
    Bits b;
    std::memcpy(&b, values + i, sizeof b);
    m0 = std::max<Bits>(m0, b & magnitudeMask);
  }
  // As floats, 1.0 is 0x3F800000 and stays below 0x7F800000; infinity equals that limit and a NaN
  // lies above it.
  return std::max(std::max(m0, m1), std::max(m2, m3)) >= infinity;
}

bool AnyNonFinite(const float* v, size_t n) {
  return AnyNonFinite<uint32_t>(v, n, 0x7FFFFFFFu, 0x7F800000u);
}
bool AnyNonFinite(const double* v, size_t n) {
  return AnyNonFinite<uint64_t>(v, n, 0x7FFFFFFFFFFFFFFFull, 0x7FF0000000000000ull);
}
bool AnyNonFinite(const QvPlatform::QvHalfFloat* v, size_t n) {
  // The scan copies 16 bits per element while the pointer steps by the size of the type, so the
  // two sizes must agree.
  static_assert(sizeof(QvPlatform::QvHalfFloat) == sizeof(uint16_t));
  return AnyNonFinite<uint16_t>(v, n, uint16_t{0x7FFF}, uint16_t{0x7C00});
}
// The layout of long double differs between platforms, so there is no single mask for it and each
// value is tested as a double.
bool AnyNonFinite(const long double* v, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (QvSystem::QvIsNonFinite(static_cast<double>(v[i]))) return true;
  return false;
}

// The index + 1 of the first atom slot of count whose coordinates are not all finite.
template <class T>
unsigned FirstNonFiniteSlot(const void* coords, size_t count) {
  const T* values = static_cast<const T*>(coords);
  // The fast pass over all values settles the usual case. Only when it finds something are the
  // slots searched: a bad value at index 7 lies in slot 2, which is reported as atom 3.
  if (!AnyNonFinite(values, 3 * count)) return 0;
  for (size_t slot = 0; slot < count; ++slot)
    if (AnyNonFinite(values + 3 * slot, 3)) return static_cast<unsigned>(slot + 1);
  return 0;
}

unsigned FirstNonFiniteAtom(const QvMolBase& mol) {
  std::unique_ptr<QvSystem::QvIterBase<QvAtomBase>> atoms(mol.GetAtoms());
  for (; atoms->IsValid(); atoms->Next()) {
    double xyz[3] = {0, 0, 0};
    mol.GetCoords(atoms->Target(), xyz[0], xyz[1], xyz[2]);
    if (AnyNonFinite(xyz, 3)) return atoms->Target()->GetIdx() + 1;
  }
  return 0;
}

unsigned FirstNonFiniteAtom(const QvConfBase& conf, bool dense) {
  const void* coords = nullptr;
  // Fills in the array pointer and returns the element type, which selects the scan below.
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
    // An element type without a scan of its own is read atom by atom through GetCoords.
    default:
      return FirstNonFiniteAtom(static_cast<const QvMolBase&>(conf));
  }
}

}  // namespace

unsigned QvFindNonFiniteCoordinate(const QvMCMolBase& mol) {
  // Equal counts mean that no atom index is unused. With gaps, a raw scan could report a slot that
  // belongs to no atom. All conformers share the atoms, so one test serves them all.
  const bool dense = mol.GetMaxAtomIdx() == mol.NumAtoms();
  std::unique_ptr<QvSystem::QvIterBase<QvConfBase>> confs(mol.GetConfs());
  for (; confs->IsValid(); confs->Next())
    if (const unsigned number = FirstNonFiniteAtom(*confs->Target(), dense)) return number;
  return 0;
}

unsigned QvFindNonFiniteCoordinate(const QvMolBase& mol) {
  // Makes a call through the base type cover all conformers as well, not just one set of
  // coordinates.
  if (const auto* mcmol = dynamic_cast<const QvMCMolBase*>(&mol))
    return QvFindNonFiniteCoordinate(*mcmol);
  return FirstNonFiniteAtom(mol);
}

bool QvCheckConformersForWriting(const QvMCMolBase& mol, const char* format) {
  const unsigned number = QvFindNonFiniteCoordinate(mol);
  if (number == 0) return true;
  QvErrorHandler::Warning("Cannot write \"%s\" in %s format: atom %u has a non-finite coordinate",
                          mol.GetTitle(), format, number);
  return false;
}

}  // namespace QvChem

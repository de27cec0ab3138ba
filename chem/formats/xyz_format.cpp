#include "chem/formats/xyz_format.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "chem/formats/coordinate_checks.h"
#include "chem/formats/mol2_writer.h"  // QvHasPartialCharges
#include "chem/formats/xyz_numbers.h"
#include "chem/model/element_data.h"
#include "foundation/kept_scratch.h"
#include "foundation/non_finite.h"
#include "foundation/string_utils.h"

namespace QvChem {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

const char* FieldEnd(const char* p, const char* last) {
  while (p != last && !IsBlank(*p)) ++p;
  return p;
}

// The field at pos as a number through from_chars, which reads the forms it knows with
// strtod's rounding, and then strtod itself, which decides every other spelling it accepts (a
// leading "+" with an exponent, hexadecimal); pos moves to the field's end.
[[gnu::noinline]] bool ReadGeneralNumber(const char*& pos, const char* last, double& value) {
  const char* first = pos;
  pos = FieldEnd(pos, last);
  const std::from_chars_result fast = std::from_chars(first, pos, value);
  if (fast.ec == std::errc() && fast.ptr == pos) return true;
  // The padded line's zero bytes stop strtod at the line's end.
  char* stop = nullptr;
  value = std::strtod(first, &stop);
  return stop == pos && pos > first;
}

// A number filling the field at pos, which ends at last or a blank; pos moves past it.
bool ReadNumber(const char*& pos, const char* last, double& value) {
  const char* plain = QvScanPlainDecimal(pos, last, value);
  if (plain == nullptr || (plain != last && !IsBlank(*plain)))
    return ReadGeneralNumber(pos, last, value);
  pos = plain;
  return true;
}

unsigned FieldElement(const char* first, const char* last) {
  char symbol[8];
  const size_t length = static_cast<size_t>(last - first);
  if (length >= sizeof symbol) return 0;
  std::memcpy(symbol, first, length);
  symbol[length] = '\0';
  const unsigned z = QvGetAtomicNumFromSymbol(symbol);
  if (z != 0 || symbol[0] < '0' || symbol[0] > '9') return z;
  unsigned number = 0;
  return QvSystem::QvStringToUInt(symbol, number) ? number : 0;
}

// A failed atom line fails the record; the record's other atom lines are passed over, so
// that the next record is read from its count line and not from an atom line.
bool FailRecord(QvPlatform::qvistream& in, std::string& line, unsigned linesLeft) {
  for (unsigned i = 0; i < linesLeft && in.getline(line); ++i) {
  }
  return false;
}

}  // namespace

bool QvReadXYZFile(qvmolistream& in, QvMolBase& mol) {
  QvPlatform::qvistream& s = in.GetStream();
  static thread_local std::string scratch;
  const QvSystem::QvScratchScope trim(scratch);
  std::string& line = scratch;
  mol.SetDimension(3);
  if (!s.getline(line)) return false;
  unsigned count = 0;
  if (!QvSystem::QvStringToUInt(line, count)) return false;
  if (!s.getline(line)) return false;
  mol.SetTitle(QvSystem::QvTrimString(line));
  // The count comes from the file: atoms are made as their lines arrive.
  for (unsigned i = 0; i < count; ++i) {
    if (!s.getline(line)) return false;
    const unsigned linesLeft = count - i - 1;
    const char* const last = QvPadLine(line);
    const char* begin = QvSkipBlanks(line.data(), last);
    if (begin == last) return FailRecord(s, line, linesLeft);
    const char* pos = FieldEnd(begin, last);
    const unsigned z = FieldElement(begin, pos);
    QvAtomBase* atom = mol.NewAtom(z);
    if (z == 0) atom->SetName(std::string(begin, pos));
    double xyz[3];
    for (double& v : xyz) {
      pos = QvSkipBlanks(pos, last);
      if (pos == last || !ReadNumber(pos, last, v)) return FailRecord(s, line, linesLeft);
    }
    // NaN, or a number too large for a double (1e999), is no place for an atom.
    if (QvSystem::QvIsNonFinite(xyz[0]) || QvSystem::QvIsNonFinite(xyz[1]) ||
        QvSystem::QvIsNonFinite(xyz[2])) {
      QvRefuseNonFiniteCoordinate(mol, i + 1, "XYZ");
      return FailRecord(s, line, linesLeft);
    }
    mol.SetCoords(atom, xyz[0], xyz[1], xyz[2]);
    double charge;
    pos = QvSkipBlanks(pos, last);
    if (pos != last && ReadNumber(pos, last, charge)) {
      if (QvSystem::QvIsNonFinite(charge)) {
        QvRefuseNonFiniteCharge(mol, i + 1, "XYZ");
        return FailRecord(s, line, linesLeft);
      }
      atom->SetPartialCharge(charge);
    }
  }
  return true;
}

bool QvWriteXYZFile(qvmolostream& out, const QvMolBase& mol, bool charges, bool symbols,
                    bool doublePrecision) {
  if (!QvCheckCoordinatesForWriting(mol, "XYZ")) return false;
  const bool withCharges = charges && QvHasPartialCharges(mol);
  const char* format = doublePrecision ? "%-3s %23.18f %23.18f %23.18f" : "%-3s %10.5f %10.5f %10.5f";
  static thread_local std::string text;
  const QvSystem::QvScratchScope trim(text);
  text.clear();
  text += std::to_string(mol.NumAtoms());
  text += '\n';
  const char* title = mol.GetTitle();
  if (title != nullptr) text += title;
  text += '\n';
  char line[1200];  // room for three coordinates of 1e308 in full
  QvSystem::QvOwnedIter<QvAtomBase> it(mol.GetAtoms());
  for (; it->IsValid(); it->Next()) {
    const QvAtomBase* atom = it->Target();
    const unsigned z = atom->GetAtomicNum();
    char number[16];
    std::snprintf(number, sizeof number, "%u", z);
    const char* label = number;
    if (symbols) {
      const char* symbol = QvGetAtomicSymbol(z);
      label = *symbol ? symbol : z == 0 ? "X" : number;
    }
    double x = 0, y = 0, zc = 0;
    mol.GetCoords(atom, x, y, zc);
    int n = std::snprintf(line, sizeof line, format, label, x, y, zc);
    if (n < 0) n = 0;
    text.append(line, std::min<size_t>(static_cast<size_t>(n), sizeof line - 1));
    if (withCharges) {
      n = std::snprintf(line, sizeof line, " %6.3f", atom->GetPartialCharge());
      text.append(line, std::min<size_t>(static_cast<size_t>(n < 0 ? 0 : n), sizeof line - 1));
    }
    text += '\n';
  }
  out.GetStream().write(text);
  return out.IsValid();
}

}  // namespace QvChem

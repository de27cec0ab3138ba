#include "chem/formats/xyz_format.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "chem/formats/mol2_writer.h"  // QvHasPartialCharges
#include "chem/model/element_data.h"
#include "foundation/string_utils.h"

namespace QvChem {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The next blank-separated field of line from pos: [begin, end); false when none is left.
bool NextField(const std::string& line, size_t& pos, size_t& begin, size_t& end) {
  while (pos < line.size() && IsBlank(line[pos])) ++pos;
  if (pos >= line.size()) return false;
  begin = pos;
  while (pos < line.size() && !IsBlank(line[pos])) ++pos;
  end = pos;
  return true;
}

// A number filling the whole field (the line's bytes are zero-terminated by std::string).
// from_chars reads plain decimal text several times faster than strtod and rounds the same;
// strtod still decides every other spelling it accepts (a leading "+", hexadecimal).
bool FieldNumber(const std::string& line, size_t begin, size_t end, double& value) {
  const char* first = line.data() + begin;
  const char* last = line.data() + end;
  const std::from_chars_result fast = std::from_chars(first, last, value);
  if (fast.ec == std::errc() && fast.ptr == last) return true;
  char* stop = nullptr;
  value = std::strtod(line.c_str() + begin, &stop);
  return stop == line.c_str() + end && end > begin;
}

unsigned FieldElement(const std::string& line, size_t begin, size_t end) {
  char symbol[8];
  const size_t length = end - begin;
  if (length >= sizeof symbol) return 0;
  std::memcpy(symbol, line.data() + begin, length);
  symbol[length] = '\0';
  const unsigned z = QvGetAtomicNumFromSymbol(symbol);
  if (z != 0 || symbol[0] < '0' || symbol[0] > '9') return z;
  unsigned number = 0;
  return QvSystem::QvStringToUInt(symbol, number) ? number : 0;
}

}  // namespace

bool QvReadXYZFile(qvmolistream& in, QvMolBase& mol) {
  QvPlatform::qvistream& s = in.GetStream();
  static thread_local std::string line;
  mol.SetDimension(3);
  if (!s.getline(line)) return false;
  unsigned count = 0;
  if (!QvSystem::QvStringToUInt(line, count)) return false;
  if (!s.getline(line)) return false;
  mol.SetTitle(QvSystem::QvTrimString(line));
  // The count comes from the file: atoms are made as their lines arrive.
  for (unsigned i = 0; i < count; ++i) {
    if (!s.getline(line)) return false;
    size_t pos = 0, begin = 0, end = 0;
    if (!NextField(line, pos, begin, end)) return false;
    QvAtomBase* atom = mol.NewAtom(0u);
    const unsigned z = FieldElement(line, begin, end);
    if (z != 0) atom->SetAtomicNum(z);
    else atom->SetName(line.substr(begin, end - begin));
    double xyz[3];
    for (double& v : xyz)
      if (!NextField(line, pos, begin, end) || !FieldNumber(line, begin, end, v)) return false;
    mol.SetCoords(atom, xyz[0], xyz[1], xyz[2]);
    double charge;
    if (NextField(line, pos, begin, end) && FieldNumber(line, begin, end, charge))
      atom->SetPartialCharge(charge);
  }
  return true;
}

bool QvWriteXYZFile(qvmolostream& out, const QvMolBase& mol, bool charges, bool symbols,
                    bool doublePrecision) {
  const bool withCharges = charges && QvHasPartialCharges(mol);
  const char* format = doublePrecision ? "%-3s %23.18f %23.18f %23.18f" : "%-3s %10.5f %10.5f %10.5f";
  static thread_local std::string text;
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

/*
 * Builds the crystallographic header entry of a structure, tests its cell and stores the result on
 * a molecule. The parsers turn CIF text into numbers, and QvMakeCifFileEntry combines values that
 * are already parsed, setting valid only when the cell passes its test and at least one symmetry
 * operator is given. AttachToMol and GetCellMatrix both refuse an entry without that flag, so an
 * entry has to be made before either is of use. Cell angles are in radians here, and one above pi
 * is taken as a sign of degrees.
 */
#include "chem/structure/cif_file_entry.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <string_view>
#include <system_error>

#include "foundation/base.h"
#include "foundation/error_handler.h"

namespace QvChem {

namespace {

using QvSystem::QvErrorHandler;

constexpr double kPi = 3.141592653589793;

// The spelling is part of the stored keys, so a change here must be matched wherever the data is
// looked up by name.
const char* const kSymopPrefix = "VecOfSymmopStrings::";
const char* const kExtraPrefix = "ExtraCifFields::";

bool IsTrailingBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// Stores a counted vector of strings and drops element keys a longer vector left behind.
bool StoreVector(QvMolBase& mol, const std::string& prefix, const std::vector<std::string>& items) {
  const unsigned count = static_cast<unsigned>(items.size());
  // The old count has to be read before the new one overwrites it, or the leftover elements could
  // not be found.
  const unsigned old = mol.HasData(prefix + "VecSize")
                           ? mol.GetData<unsigned>(QvSystem::QvGetTag(prefix + "VecSize"))
                           : 0;
  if (!mol.SetData<unsigned>((prefix + "VecSize").c_str(), count)) return false;
  for (unsigned i = 0; i < count; ++i)
    if (!mol.SetData<std::string>((prefix + "VecElement " + std::to_string(i)).c_str(), items[i]))
      return false;
  // With 5 elements stored before and 3 now, this deletes "VecElement 3" and "VecElement 4".
  for (unsigned i = count; i < old; ++i) mol.DeleteData(prefix + "VecElement " + std::to_string(i));
  return true;
}

}  // namespace

bool QvParseCifNumber(const std::string& text, double& out) {
  out = 0;
  std::string_view number(text);
  const std::size_t paren = number.find('(');
  // "1.234(5)" is read as 1.234, while "(5)" leaves nothing to read and fails.
  if (paren != std::string_view::npos) number = number.substr(0, paren);
  std::size_t start = 0;
  while (start < number.size() && std::isspace(static_cast<unsigned char>(number[start]))) ++start;
  if (start < number.size() && number[start] == '+') ++start;
  // from_chars takes neither a plus sign nor the locale's decimal mark, and reads no hex
  // without being asked.
  if (start >= number.size()) return false;
  double value = 0;
  const char* first = number.data() + start;
  const char* last = number.data() + number.size();
  const auto result = std::from_chars(first, last, value, std::chars_format::general);
  // from_chars itself accepts "inf" and "nan", so the finite test is what refuses them; "1e999"
  // already fails through ec.
  if (result.ec != std::errc() || !std::isfinite(value)) return false;
  const char* rest = result.ptr;
  if (rest != last) {
    if (*rest != ' ' && *rest != '\t') return false;
    for (; rest != last; ++rest)
      if (!IsTrailingBlank(*rest)) return false;
  }
  out = value;
  return true;
}

// Drops quotes inside the text as well as those around it; double quotes stay.
std::string QvRemoveSingleQuotes(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (c != '\'') out += c;
  return out;
}

int QvParseCifInteger(const std::string& text) {
  const char* p = text.c_str();
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  long long value = 0;
  for (; std::isdigit(static_cast<unsigned char>(*p)); ++p) {
    value = value * 10 + (*p - '0');
    // Holding the value one above INT_MAX keeps long digit runs from overflowing, and still lets a
    // negated value reach INT_MIN exactly.
    if (value > INT_MAX) value = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) value = -value;
  return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

const char* QvGetCrystalSystemFromSpaceGroupNumber(int number) {
  if (number >= 1 && number <= 2) return "Triclinic";
  if (number >= 3 && number <= 15) return "Monoclinic";
  if (number >= 16 && number <= 74) return "Orthorhombic";
  if (number >= 75 && number <= 142) return "Tetragonal";
  if (number >= 143 && number <= 167) return "Trigonal";
  if (number >= 168 && number <= 194) return "Hexagonal";
  if (number >= 195 && number <= 230) return "Cubic";
  return "?";
}

// A whole-word match in any letter case wins over the number, so "monoclinic" gives "Monoclinic"
// whatever the number is. "Rhombohedral" can come only from the text, since the number ranges give
// "Trigonal" for 143 to 167. The result is a string literal that the caller must not free.
const char* QvGetCrystalSystem(const std::string& cellSetting, int number) {
  static const char* const kSystems[] = {"Triclinic", "Monoclinic", "Orthorhombic",
                                         "Tetragonal", "Trigonal",  "Hexagonal",
                                         "Rhombohedral", "Cubic"};
  std::string lower = cellSetting;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const char* system : kSystems) {
    std::string word = system;
    for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == word) return system;
  }
  return QvGetCrystalSystemFromSpaceGroupNumber(number);
}

bool QvIsValidCifCell(const std::vector<double>& cell) {
  if (cell.size() != 6) return false;
  for (double v : cell)
    if (!(v > 0)) return false;
  for (int i = 3; i < 6; ++i)
    if (cell[static_cast<std::size_t>(i)] > kPi) {
      QvErrorHandler::Warning("unit cell angles must be in radians!");
      return false;
    }
  const double ca = std::cos(cell[3]), cb = std::cos(cell[4]), cg = std::cos(cell[5]);
  // This is the squared volume of a cell with unit edges, negative when the angles cannot close.
  // Angles of 30, 30 and 90 degrees give 1 - 0.75 - 0.75 = -0.5.
  return 1 - ca * ca - cb * cb - cg * cg + 2 * ca * cb * cg >= 0;
}

QvCifFileEntry QvMakeCifFileEntry(const std::string& title, const std::string& cellSetting,
                                  const std::string& nameHM, const std::string& nameHall,
                                  int number, const std::vector<double>& cell,
                                  const std::vector<std::string>& symops,
                                  const QvCifExtraFields& extraFields) {
  QvCifFileEntry entry;
  entry.title = title;
  entry.cellSetting = QvGetCrystalSystem(cellSetting, number);
  entry.spaceGroupNameHM = nameHM;
  entry.spaceGroupNameHall = nameHall;
  entry.spaceGroupNumber = number >= 1 && number <= 230 ? number : 0;
  entry.extraFields = extraFields;
  // A refused entry keeps its title, names and fields, but its cell and symops stay empty.
  if (QvIsValidCifCell(cell) && !symops.empty()) {
    entry.cell = cell;
    entry.symops = symops;
    entry.valid = true;
  }
  return entry;
}

bool QvCifFileEntry::GetCellMatrix(std::vector<double>& out) const {
  out.clear();
  if (!valid || cell.size() != 6) return false;
  const double a = cell[0], b = cell[1], c = cell[2];
  const double ca = std::cos(cell[3]), cb = std::cos(cell[4]), cg = std::cos(cell[5]);
  const double d = 1 - ca * ca - cb * cb - cg * cg + 2 * ca * cb * cg;
  // A flat cell with a factor of exactly 0 passes QvIsValidCifCell, so it has to be stopped here.
  if (!(d > 0)) return false;
  const double sg = std::sin(cell[5]);
  if (std::fabs(sg) < 0.01) return false;
  // The columns are the cell vectors. With a = b = 10, c = 20 and angles of 90, 90 and 120
  // degrees, b becomes about (-5, 8.66, 0) and c about (0, 0, 20).
  out = {a, b * cg, c * cb, 0, b * sg, c * (ca - cb * cg) / sg, 0, 0, c * std::sqrt(d) / sg};
  return true;
}

bool QvCifFileEntry::AttachToMol(QvMolBase& mol) const {
  if (!valid) return false;
  mol.SetTitle(title);
  if (!mol.SetData<std::string>("SymmetryCellSetting", cellSetting) ||
      !mol.SetData<std::string>("SpaceGroupNameHM", spaceGroupNameHM) ||
      !mol.SetData<std::string>("SpaceGroupNameHall", spaceGroupNameHall) ||
      !mol.SetData<unsigned>("SpaceGroupNumber", static_cast<unsigned>(spaceGroupNumber)) ||
      !mol.SetData<std::vector<double>>("ABCAlphaBetaGamma", cell))
    return false;
  if (!StoreVector(mol, kSymopPrefix, symops)) return false;
  std::vector<std::string> fields;
  fields.reserve(extraFields.size());
  // Each field becomes one string, such as "_cell_volume::1234.5".
  for (const auto& [tag, value] : extraFields) fields.push_back(tag + "::" + value);
  return StoreVector(mol, kExtraPrefix, fields);
}

}  // namespace QvChem

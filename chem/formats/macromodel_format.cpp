/*
 * Reads and writes MacroModel records: a header with atom count and title, then one fixed-column
 * line per atom holding its type, up to six bonds, coordinates, charges and residue data. The
 * reader turns type numbers into element, hydrogens and charge through a table, gathers bonds
 * while it reads lines and makes them once the atoms exist. The type functions go the other way
 * and store a number in the atom's integer type. The writer prints that integer as it stands, so
 * QvSetMacroModelAtomTypes has to run first for a molecule whose types are not yet set.
 */
#include "chem/formats/macromodel_format.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cstdarg>
#include <string_view>
#include <utility>
#include <vector>

#include "chem/formats/coordinate_checks.h"
#include "chem/formats/xyz_numbers.h"
#include "chem/model/element_data.h"
#include "chem/model/mol_handles.h"
#include "chem/model/residue.h"
#include "chem/model/residue_tables.h"
#include "chem/perception/atom_queries.h"
#include "chem/perception/residue_order.h"
#include "foundation/error_handler.h"
#include "foundation/kept_scratch.h"
#include "foundation/non_finite.h"
#include "foundation/string_utils.h"

namespace QvChem {

using QvSystem::QvErrorHandler;

namespace {

// What a type number says about its atom. A value that is not set leaves the new atom's own
// setting untouched.
struct TypeRow {
  unsigned char element;
  signed char hydrogens;  // -1: not set
  signed char charge;     // 127: not set
};

constexpr signed char kNoH = -1;
// -1 cannot mark a missing charge as it does missing hydrogens, because it is a real charge here,
// for instance of type 18.
constexpr signed char kNoQ = 127;

// Types 0..102 read; element 0 marks a type outside the table.
constexpr TypeRow kReadTypes[] = {
    {0, kNoH, kNoQ},  {6, kNoH, kNoQ},  {6, kNoH, kNoQ},  {6, kNoH, kNoQ},  {6, 1, kNoQ},   // 0-4
    {6, 2, kNoQ},     {6, 3, kNoQ},     {6, 1, kNoQ},     {6, 2, kNoQ},     {6, 1, kNoQ},   // 5-9
    {6, kNoH, -1},    {6, kNoH, 1},     {6, kNoH, kNoQ},  {0, kNoH, kNoQ},  {6, kNoH, kNoQ},// 10-14
    {8, kNoH, kNoQ},  {8, kNoH, kNoQ},  {8, 1, kNoQ},     {8, kNoH, -1},    {8, 2, kNoQ},   // 15-19
    {8, kNoH, 1},     {8, kNoH, 1},     {0, kNoH, kNoQ},  {8, kNoH, kNoQ},  {7, kNoH, kNoQ},// 20-24
    {7, kNoH, kNoQ},  {7, kNoH, kNoQ},  {7, 1, kNoQ},     {7, 2, kNoQ},     {7, 1, kNoQ},   // 25-29
    {7, 2, kNoQ},     {7, kNoH, 1},     {7, kNoH, 1},     {7, 1, 1},        {7, 2, 1},      // 30-34
    {7, 3, 1},        {7, 1, 1},        {7, 2, 1},        {7, kNoH, -1},    {7, kNoH, -1},  // 35-39
    {7, kNoH, kNoQ},  {1, kNoH, kNoQ},  {1, kNoH, kNoQ},  {1, kNoH, kNoQ},  {1, kNoH, kNoQ},// 40-44
    {1, kNoH, kNoQ},  {0, kNoH, kNoQ},  {0, kNoH, kNoQ},  {1, kNoH, kNoQ},  {16, kNoH, kNoQ},// 45-49
    {16, 1, kNoQ},    {16, kNoH, -1},   {0, kNoH, kNoQ},  {15, kNoH, kNoQ}, {5, kNoH, kNoQ},// 50-54
    {5, kNoH, kNoQ},  {9, kNoH, kNoQ},  {17, kNoH, kNoQ}, {35, kNoH, kNoQ}, {53, kNoH, kNoQ},// 55-59
    {14, kNoH, kNoQ}, {0, kNoH, kNoQ},  {0, kNoH, kNoQ},  {0, kNoH, kNoQ},  {0, kNoH, kNoQ},// 60-64
    {3, kNoH, 1},     {11, kNoH, 1},    {19, kNoH, 1},    {37, kNoH, 1},    {55, kNoH, 1},  // 65-69
    {20, kNoH, 2},    {56, kNoH, 2},    {12, kNoH, 2},    {25, kNoH, 2},    {25, kNoH, 3},  // 70-74
    {25, kNoH, 4},    {25, kNoH, 5},    {25, kNoH, 6},    {25, kNoH, 7},    {26, kNoH, 2},  // 75-79
    {26, kNoH, 3},    {27, kNoH, 2},    {27, kNoH, 3},    {28, kNoH, 2},    {28, kNoH, 3},  // 80-84
    {29, kNoH, 1},    {29, kNoH, 2},    {30, kNoH, 2},    {42, kNoH, 3},    {42, kNoH, 4},  // 85-89
    {42, kNoH, 5},    {42, kNoH, 6},    {0, kNoH, kNoQ},  {0, kNoH, kNoQ},  {0, kNoH, kNoQ},// 90-94
    {0, kNoH, kNoQ},  {0, kNoH, kNoQ},  {0, kNoH, kNoQ},  {0, kNoH, kNoQ},  {0, kNoH, kNoQ},// 95-99
    {16, kNoH, 1},    {16, kNoH, kNoQ}, {17, kNoH, -1},                                     // 100-102
};

// An empty string counts as blank too.
bool IsBlankField(const std::string& text) { return text.find_first_not_of(' ') == std::string::npos; }

// The names are compared with their two leading blanks, as they stand in the three residue
// columns.
bool IsNucleotide(const std::string& name) {
  return name == "  A" || name == "  C" || name == "  G" || name == "  T" || name == "  U";
}

// Column c (from 1) to c + width - 1 of line, when the line holds them.
std::string Columns(std::string_view line, size_t column, size_t width) {
  // Keeps substr from throwing on a short line. A line that ends inside the field gives the part
  // it has.
  if (line.size() < column) return "";
  return std::string(line.substr(column - 1, width));
}

// The number that fills the field's columns of a padded line, blanks around it allowed, with
// strtof's rounding; false for a field that holds anything else (blanks alone, a word, a
// number with more after it), which strtof would read as 0 or as the number it starts with.
// The usual text goes to the plain decimal scanner, then from_chars, neither of which copies;
// any other spelling (hexadecimal, a leading "+") still goes to strtof on a copy.
bool FloatColumns(std::string_view line, size_t column, size_t width, float& value) {
  // The line must reach the given column, or this pointer would lie beyond its end; the callers
  // test the length first.
  const char* first = line.data() + column - 1;
  const char* last = line.data() + std::min(line.size(), column - 1 + width);
  first = QvSkipBlanks(first, last);
  if (first == last) return false;
  // A reading counts when nothing but blanks follows it inside the field. "1.5 2" therefore fails
  // in all three attempts.
  const char* plain = QvScanPlainDecimal(first, last, value);
  if (plain != nullptr && QvSkipBlanks(plain, last) == last) return true;
  const std::from_chars_result fast = std::from_chars(first, last, value);
  if (fast.ec == std::errc() && QvSkipBlanks(fast.ptr, last) == last) return true;
  // The copy ends the text at the field's last column, where strtof would otherwise read on into
  // the next one. A number too large for a float becomes infinite here and is refused by the
  // caller.
  const std::string field(first, last);
  char* end = nullptr;
  value = std::strtof(field.c_str(), &end);
  if (end == field.c_str()) return false;
  while (*end == ' ' || *end == '\t') ++end;
  return *end == '\0';
}

// A counted record that fails on an atom line is passed over to its last atom line, so that
// the next record is read from its header and not from an atom line.
bool FailRecord(QvPlatform::qvistream& in, std::string& line, unsigned linesLeft) {
  // With atom 3 of 10 at fault, 7 lines are passed over. The caller's line buffer is overwritten,
  // so views into it are no longer valid afterwards.
  for (unsigned i = 0; i < linesLeft && in.getline(line); ++i) {
  }
  return false;
}

// A coordinate or charge column that holds no finite number refuses the record, naming the
// atom; false for the caller to pass on.
bool RefuseColumn(const QvMolBase& mol, unsigned atomNumber, bool charge, bool finite) {
  // A field such as "nan" parses but is not finite, and gets another message than a field without
  // a number.
  if (!finite) {
    return charge ? QvRefuseNonFiniteCharge(mol, atomNumber, "MacroModel")
                  : QvRefuseNonFiniteCoordinate(mol, atomNumber, "MacroModel");
  }
  QvErrorHandler::Warning(
      "The %s column of atom %u in MacroModel record \"%s\" holds no number; "
      "record refused",
      charge ? "partial charge" : "coordinate", atomNumber, mol.GetTitle());
  return false;
}

// One bond as collected from the atom lines: atom numbers counted from 1, with from less than to.
struct Connection {
  unsigned from, to, order;
};

// Reads count atom lines or, for a count of 0, lines until a short one or the end of the stream.
// On failure the atoms read so far stay in mol, without bonds.
bool ReadAtoms(qvmolistream& in, QvMolBase& mol, unsigned count) {
  QvPlatform::qvistream& s = in.GetStream();
  std::string buffer;
  std::vector<QvAtomBase*> atoms;
  std::vector<Connection> connections;
  bool residues = false;
  for (unsigned i = 1; count == 0 || i <= count; ++i) {
    // With a known count a missing line is an error; without one it is the normal end of the
    // record. Longer lines have at least four characters, enough for the type field below.
    if (!s.getline(buffer) || buffer.size() <= 3) {
      if (count == 0) break;
      return false;
    }
    if (buffer.size() > 132) buffer.resize(132);
    // Padded for the number scanner; the zero bytes also end the integer fields.
    const char* const lineEnd = QvPadLine(buffer);  // may move the bytes: taken first
    const std::string_view line(buffer.data(), lineEnd - buffer.data());
    const int type = QvParseMacroModelInt(line.data() + 1, 3);
    TypeRow row{0, kNoH, kNoQ};
    // A number outside the table keeps the default row. The atom is still made, with atomic number
    // 0, so that the atom numbers in later bond fields keep their meaning.
    if (type >= 0 && type < static_cast<int>(std::size(kReadTypes))) row = kReadTypes[type];
    if (row.element == 0)
      QvErrorHandler::Warning("unknown macromodel atomtype #%d\n", type);
    QvAtomBase* atom = mol.NewAtom(static_cast<unsigned>(row.element));
    if (row.hydrogens != kNoH) atom->SetImplicitHCount(static_cast<unsigned>(row.hydrogens));
    if (row.charge != kNoQ) atom->SetFormalCharge(row.charge);
    atom->SetIntType(type);
    atoms.push_back(atom);
    // Bond slots are 8 columns wide. Slot 0 has the neighbour at offsets 5 to 9 and the order at
    // 11, so the line needs 12 characters; slot 5 ends at offset 51 and needs 52.
    for (unsigned j = 0; j < 6 && line.size() >= 8 * j + 12; ++j) {
      const int k = QvParseMacroModelInt(line.data() + 8 * j + 5, 5);
      const char order = line[8 * j + 11];
      // An unused slot holds "0 0" and is passed over, as is an atom that names itself.
      if (order == '0' || k <= 0 || static_cast<unsigned>(k) == i) continue;
      // Each side may list the bond; both are collected and the pair kept once.
      const unsigned a = std::min<unsigned>(i, static_cast<unsigned>(k));
      const unsigned b = std::max<unsigned>(i, static_cast<unsigned>(k));
      connections.push_back({a, b, static_cast<unsigned>(order - '0')});
    }
    // A line too short for a column leaves it 0; a column it holds must be a finite number.
    float xyz[3] = {0.0f, 0.0f, 0.0f};
    for (unsigned k = 0; k < 3; ++k) {
      // The fields start at columns 54, 66 and 78 and are 11 wide, so x needs a line of 64
      // characters, y 76 and z 88.
      const size_t column = 54 + 12 * k;
      if (line.size() < column + 10) break;
      if (!FloatColumns(line, column, 11, xyz[k]) || QvSystem::QvIsNonFinite(xyz[k])) {
        RefuseColumn(mol, i, false, !QvSystem::QvIsNonFinite(xyz[k]));
        // Without a count there is no telling where the record ends, so no lines are passed over.
        return count == 0 ? false : FailRecord(s, buffer, count - i);
      }
    }
    mol.SetCoords(atom, xyz[0], xyz[1], xyz[2]);
    if (line.size() >= 109) {
      float charge = 0.0f;
      if (!FloatColumns(line, 101, 9, charge) || QvSystem::QvIsNonFinite(charge)) {
        RefuseColumn(mol, i, true, !QvSystem::QvIsNonFinite(charge));
        return count == 0 ? false : FailRecord(s, buffer, count - i);
      }
      atom->SetPartialCharge(charge);
    }
    if (line.size() >= 123) {
      std::string name = Columns(line, 120, 4);
      // Three-letter names lose the blank of the fourth column, while "  A " keeps its leading
      // blanks and becomes "  A", the form IsNucleotide expects.
      if (name.size() == 4 && name[3] == ' ') name.resize(3);
      if (!IsBlankField(name.substr(0, 3))) {
        QvResidue residue;
        residue.SetName(name);
        residue.SetChainID(std::string(1, line[95]));
        residue.SetResidueNumber(QvParseMacroModelInt(line.data() + 89, 5));
        const unsigned code = QvGetResidueIndexByName(name.c_str());
        // A residue that is neither an amino acid nor one of the five nucleotides is marked as a
        // hetero group.
        residue.SetHetAtom(QvGetAminoAcidCode(code) == 0 && !IsNucleotide(name));
        QvAtomSetResidue(*atom, residue);
        residues = true;
      }
    }
    if (line.size() >= 128) atom->SetName(Columns(line, 125, 4));
  }
  // Sorting brings the two mentions of a bond together, so comparing with the previous entry is
  // enough to drop the second. Atom 2 naming 5 and atom 5 naming 2 both gave the pair 2, 5.
  std::sort(connections.begin(), connections.end(), [](const Connection& l, const Connection& r) {
    return l.from != r.from ? l.from < r.from : l.to < r.to;
  });
  const unsigned read = static_cast<unsigned>(atoms.size());
  for (size_t c = 0; c < connections.size(); ++c) {
    const Connection& bond = connections[c];
    if (c > 0 && connections[c - 1].from == bond.from && connections[c - 1].to == bond.to) continue;
    // Atom numbers beyond the lines read are dropped. Testing to is enough, as from is smaller.
    if (bond.to > read) continue;
    QvBondBase* made = mol.NewBond(atoms[bond.from - 1], atoms[bond.to - 1], bond.order);
    if (made != nullptr) made->SetIntType(static_cast<int>(bond.order));
  }
  if (residues) {
    // Serial numbers: positions in residue order, the molecule's own order kept.
    QvGraphMol copy(mol);
    std::vector<QvAtomBase*> copied;
    {
      // The serial first serves as a tag: it records the atom's place in atoms before the copy is
      // reordered. This relies on mol having been empty before the read, so that serial 1 belongs
      // to atoms[0].
      QvSystem::QvOwnedIter<QvAtomBase> it(copy->GetAtoms());
      int serial = 0;
      for (; it->IsValid(); it->Next()) {
        QvResidue residue = QvAtomGetResidue(*it->Target());
        residue.SetSerialNumber(++serial);
        QvAtomSetResidue(*it->Target(), residue);
      }
    }
    QvOrderAtomsByResidue(copy.Get(), false);
    QvSystem::QvOwnedIter<QvAtomBase> it(copy->GetAtoms());
    int position = 0;
    for (; it->IsValid(); it->Next()) {
      ++position;
      // Leads from the reordered copy back to the original atom. If the order becomes 1, 3, 2, the
      // atom tagged 3 gets serial number 2 and the atom tagged 2 gets 3. Atoms without a residue
      // take up a position but are not changed.
      const int serial = QvAtomGetResidue(*it->Target()).GetSerialNumber();
      if (serial < 1 || serial > static_cast<int>(atoms.size())) continue;
      QvAtomBase& atom = *atoms[serial - 1];
      if (!QvHasResidue(atom)) continue;
      QvResidue residue = QvAtomGetResidue(atom);
      residue.SetSerialNumber(position);
      QvAtomSetResidue(atom, residue);
    }
  }
  return true;
}

}  // namespace

// Reads a fixed-width integer that need not be terminated within its columns; a zero byte ends it
// early. Blank fields give 0.
int QvParseMacroModelInt(const char* text, unsigned width) {
  // The usual field: blanks, then digits up to the field's or the text's end. Only fields of
  // at most 8 digits, which cannot overflow; wider ones take the capped reading below.
  if (width <= 8) {
    unsigned at = 0;
    while (at < width && text[at] == ' ') ++at;
    int plain = 0;
    // The cast makes characters below '0' large, so one comparison tests both ends of the digit
    // range.
    for (; at < width && static_cast<unsigned char>(text[at] - '0') < 10; ++at)
      plain = plain * 10 + (text[at] - '0');
    if (at == width || text[at] == '\0') return plain;
  }
  int value = 0;
  bool negative = false;
  // Characters other than digits and '-' are passed over, and a minus counts wherever it stands:
  // "1 2" gives 12 and "12-" gives -12.
  for (unsigned i = 0; i < width && text[i] != '\0'; ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      // Stops after nine significant digits. The largest value let through is 99999999, which
      // grows to at most 999999999 and fits an int; further digits are dropped.
      if (value < 100000000) value = value * 10 + (c - '0');
    } else if (c == '-') {
      negative = true;
    }
  }
  return negative ? -value : value;
}

// The count stands in columns 2 to 6 and the title from column 9. A count of 0 or less makes
// ReadAtoms go on to a short line. False is also the plain answer at the end of the stream.
bool QvReadMacroModelFile(qvmolistream& in, QvMolBase& mol) {
  mol.SetDimension(3);
  std::string header;
  if (!in.GetStream().getline(header)) return false;
  if (header.size() > 80) header.resize(80);
  if (header.size() < 6) return false;
  const int count = QvParseMacroModelInt(header.c_str() + 1, 5);
  if (header.size() > 8) {
    const std::string title = QvSystem::QvTrimString(header.substr(8));
    if (!title.empty()) mol.SetTitle(title);
  }
  return ReadAtoms(in, mol, count > 0 ? static_cast<unsigned>(count) : 0);
}

namespace {

// Decided by the first neighbour alone. Its charge is tested before its element, so a hydrogen on
// a positive nitrogen is 44 and not 43.
unsigned HydrogenType(const QvAtomBase& atom) {
  QvSystem::QvOwnedIter<QvAtomBase> nbrs(atom.GetAtoms());
  if (!nbrs->IsValid()) return 48;
  const QvAtomBase& nbr = *nbrs->Target();
  if (nbr.GetFormalCharge() > 0) return 44;
  if (nbr.GetFormalCharge() < 0) return 45;
  if (nbr.IsNitrogen()) return 43;
  if (nbr.IsOxygen()) return 42;
  return 41;
}

// Here degree includes the implicit hydrogens. A methyl carbon with one explicit neighbour and h =
// 3 has degree 4 and gets type 6, which kReadTypes turns back into three hydrogens. With its
// hydrogens explicit h is 0 and the type is 3. Combinations without a type of their own get 14.
unsigned CarbonType(int charge, unsigned degree, unsigned h) {
  if (charge > 0) return 11;
  if (charge < 0) return 10;
  switch (degree) {
    case 2: return h == 0 ? 1 : h == 1 ? 9 : 14;
    case 3: return h == 0 ? 2 : h == 1 ? 7 : h == 2 ? 8 : 14;
    case 0: case 1: return 14;
    default: return h == 0 ? 3 : h == 1 ? 4 : h == 2 ? 5 : h == 3 ? 6 : 14;
  }
}

// Looks at the neighbours' bonds and not at the atom's own, which lets NitrogenType treat an amide
// nitrogen, singly bonded to a C=O carbon, like a doubly bonded one. Triple bonds do not count.
bool NeighbourIsUnsaturated(const QvAtomBase& atom) {
  QvSystem::QvOwnedIter<QvAtomBase> nbrs(atom.GetAtoms());
  for (; nbrs->IsValid(); nbrs->Next())
    if (nbrs->Target()->IsAromatic() || QvHasDoubleBond(*nbrs->Target())) return true;
  return false;
}

// The tests go from the strongest bond down: a triple bond or two double bonds settle the type
// whatever the charge, and charge and hydrogens are looked at after that.
unsigned NitrogenType(const QvAtomBase& atom, int charge, unsigned h) {
  if (QvHasTripleBond(atom)) return 24;
  const unsigned doubles = QvCountDoubleBonds(atom);
  if (doubles == 2) return 26;
  if (doubles >= 3) return 40;
  if (doubles == 1 || atom.IsAromatic() || NeighbourIsUnsaturated(atom)) {
    if (charge == -1) return 39;
    if (charge == 0) return h == 0 ? 25 : h == 1 ? 29 : h == 2 ? 30 : 40;
    if (charge == 1) return h == 0 ? 31 : h == 1 ? 36 : h == 2 ? 37 : 40;
    return 40;
  }
  if (charge == 0) return h <= 3 ? 26 + h : 40;
  // Types 32 to 35 follow the hydrogen count: three hydrogens give 35, which reads back as
  // nitrogen with three hydrogens and charge 1.
  if (charge == 1) return h <= 3 ? 32 + h : 40;
  return 40;
}

// Charge comes first, then degree with implicit hydrogens included. A hydroxyl oxygen has one
// neighbour and h = 1, so degree 2 and type 17; a carbonyl oxygen has degree 1 and type 15.
unsigned OxygenType(int charge, unsigned degree, unsigned h) {
  if (charge == -1) return 18;
  if (charge == 0) {
    if (degree == 1) return 15;
    if (degree == 2) return h == 0 ? 16 : h == 1 ? 17 : h == 2 ? 19 : 23;
    return 23;
  }
  if (charge == 1) return degree == 2 ? 20 : degree == 3 ? 21 : 23;
  return 23;
}

// The charge decides first, and degree matters just for a neutral sulfur without implicit
// hydrogens: one neighbour gives 101, otherwise 49.
unsigned SulfurType(int charge, unsigned degree, unsigned h) {
  if (charge == -1) return 51;
  if (charge == 1) return 100;
  if (charge != 0) return 52;
  if (h == 0) return degree == 1 ? 101 : 49;
  return h == 1 ? 50 : 52;
}

}  // namespace

// Returns 0 for an element without a case here and for chlorine with a charge other than 0 or -1.
unsigned QvGetMacroModelAtomType(const QvAtomBase& atom) {
  const int charge = atom.GetFormalCharge();
  const unsigned h = atom.GetImplicitHCount();
  const unsigned degree = atom.GetExplicitDegree() + h;
  switch (atom.GetAtomicNum()) {
    case 1: return HydrogenType(atom);
    case 5: return degree == 4 ? 55 : 54;
    case 6: return CarbonType(charge, degree, h);
    case 7: return NitrogenType(atom, charge, h);
    case 8: return OxygenType(charge, degree, h);
    case 9: return 56;
    case 14: return 60;
    case 15: return 53;
    case 16: return SulfurType(charge, degree, h);
    case 17: return charge == -1 ? 102 : charge == 0 ? 57 : 0;
    case 35: return 58;
    case 53: return 59;
    default: return 0;
  }
}

// Replaces the integer type of each atom, and goes on after one without a type, so that false
// still leaves the other atoms typed. An empty molecule gives true.
bool QvSetMacroModelAtomTypes(QvMolBase& mol) {
  bool all = true;
  QvSystem::QvOwnedIter<QvAtomBase> it(mol.GetAtoms());
  for (; it->IsValid(); it->Next()) {
    const unsigned type = QvGetMacroModelAtomType(*it->Target());
    it->Target()->SetIntType(static_cast<int>(type));
    all = all && type != 0;
  }
  return all;
}

namespace {

struct CodeRow {
  const char* name;
  char code;
};

// Several names may share a letter, as CYS, CYX and CYH do with 'C'. Names are matched exactly,
// leading blanks included.
constexpr CodeRow kResidueCodes[] = {
    {"ALA", 'A'}, {"ARG", 'R'}, {"ASN", 'N'}, {"ASP", 'D'}, {"CYS", 'C'}, {"GLN", 'Q'},
    {"GLU", 'E'}, {"GLY", 'G'}, {"HIS", 'H'}, {"ILE", 'I'}, {"LEU", 'L'}, {"LYS", 'K'},
    {"MET", 'M'}, {"PHE", 'F'}, {"PRO", 'P'}, {"SER", 'S'}, {"THR", 'T'}, {"TRP", 'W'},
    {"TYR", 'Y'}, {"VAL", 'V'}, {"ASX", 'B'}, {"GLX", 'Z'}, {"CYX", 'C'}, {"CYH", 'C'},
    {"HID", 'H'}, {"HIE", 'H'}, {"HIP", 'H'}, {"  A", 'a'}, {"  C", 'b'}, {"  G", 'c'},
    {"  T", 'p'}, {"  U", 'd'}, {"1MA", 'e'}, {"2MG", 'h'}, {"5MC", 'f'}, {"5MU", 'l'},
    {"7MG", 'j'}, {"H2U", 'm'}, {"M2G", 'i'}, {"OMC", 'g'}, {"OMG", 'k'}, {"PSU", 'n'},
    {"YG", 'o'},  {"ACE", '8'}, {"FOR", '9'}, {"HSE", 'J'}, {"HYP", 'O'}, {"HYL", 'U'},
    {"ORN", '1'}, {"PCA", '7'}, {"SAR", '2'}, {"TAU", '3'}, {"HOH", '0'},
};

// Prefers the table's name for the residue over its own, so that a known residue is looked up
// under one spelling. Names without a row give 'X'.
char ResidueCode(const QvResidue& residue) {
  const unsigned index = QvGetResidueIndex(residue);
  // An index the name table does not hold falls back to the residue's own name.
  const char* named = index != 0 ? QvGetResidueName(index) : nullptr;
  const char* canonical = named != nullptr ? named : residue.GetName().c_str();
  if (index == QvResidueIndex::HOH) return '0';
  for (const CodeRow& row : kResidueCodes)
    if (std::strcmp(row.name, canonical) == 0) return row.code;
  return 'X';
}

void Append(std::string& text, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Append(std::string& text, const char* format, ...) {
  char line[512];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  // vsnprintf returns the length the full text would have had, which may exceed the buffer; the
  // limit keeps the append to the 511 characters really there.
  if (n > 0) text.append(line, std::min<size_t>(static_cast<size_t>(n), sizeof line - 1));
}

// The field is a blank and 11 characters. 12345 would print as 12345.000000, one too many, and
// shift the columns after it, so 9999.999999 is written instead; on the negative side the limit is
// -999.999999.
void AppendCoordinate(std::string& text, float value) {
  char field[64];
  const int n = std::snprintf(field, sizeof field, " %11.6f", value);
  if (n > 12 || n < 0) text += value > 0 ? " 9999.999999" : " -999.999999";
  else text.append(field, static_cast<size_t>(n));
}

// Labels are four characters wide, with a one-letter symbol in the second: " C  " but "CL  ".
std::string ElementLabel(unsigned z) {
  const char* symbol = QvGetAtomicSymbol(z);
  if (*symbol == '\0') return " UNK";
  if (symbol[1] == '\0') return std::string(" ") + symbol[0] + "  ";
  return std::string(1, symbol[0]) + static_cast<char>(std::toupper(symbol[1])) + "  ";
}

}  // namespace

bool QvWriteMacroModelFile(qvmolostream& out, const QvMolBase& mol) {
  // Tested before any text is built, so a refused molecule leaves nothing in the stream.
  if (!QvCheckCoordinatesForWriting(mol, "MacroModel")) return false;
  // The buffer is kept per thread and reused between calls, so it must be cleared before use.
  static thread_local std::string text;
  const QvSystem::QvScratchScope trim(text);
  text.clear();
  const char* title = mol.GetTitle();
  // Eight characters come before the title, which matches the offset QvReadMacroModelFile takes it
  // from.
  Append(text, " %5u  %.70s\n", mol.NumAtoms(), title != nullptr ? title : "");
  // Numbers from 1 in the order the lines are written. They are needed in full before the first
  // line, since a bond may name a later atom.
  std::vector<unsigned> number(mol.GetMaxAtomIdx() + 1, 0);
  {
    QvSystem::QvOwnedIter<QvAtomBase> it(mol.GetAtoms());
    unsigned n = 0;
    for (; it->IsValid(); it->Next()) number[it->Target()->GetIdx()] = ++n;
  }
  QvSystem::QvOwnedIter<QvAtomBase> it(mol.GetAtoms());
  for (; it->IsValid(); it->Next()) {
    const QvAtomBase& atom = *it->Target();
    const size_t lineStart = text.size();
    Append(text, " %3d", atom.GetIntType());
    unsigned written = 0;
    QvSystem::QvOwnedIter<QvBondBase> bonds(atom.GetBonds());
    // A line has room for six bonds. A further one is left out here but may still stand on its
    // other atom's line, which is enough for ReadAtoms.
    for (; bonds->IsValid() && written < 6; bonds->Next(), ++written) {
      const QvBondBase& bond = *bonds->Target();
      Append(text, " %5u %c", number[bond.GetNbr(&atom)->GetIdx()],
             static_cast<char>('0' + std::min(bond.GetOrder(), 9u)));
    }
    // Unused slots are filled to the same 8 columns, keeping the coordinates at column 54.
    for (; written < 6; ++written) text += "     0 0";
    float x = 0, y = 0, z = 0;
    mol.GetCoords(&atom, x, y, z);
    AppendCoordinate(text, x);
    AppendCoordinate(text, y);
    AppendCoordinate(text, z);
    // Stand for an atom without a residue.
    int residueNumber = 1;
    char code = 'X', chain = 'A';
    std::string residueName = "MOL", atomName;
    if (QvHasResidue(atom)) {
      const QvResidue& residue = QvAtomGetResidue(atom);
      residueNumber = residue.GetResidueNumber();
      code = ResidueCode(residue);
      // A missing chain is written as a blank, because dropping the character would shift the
      // charge and the names.
      chain = residue.GetChainID().empty() ? ' ' : residue.GetChainID()[0];
      residueName = residue.GetName().substr(0, 4);
      const char* name = atom.GetName();
      atomName = name != nullptr && *name ? std::string(name).substr(0, 4) : "    ";
    } else {
      atomName = ElementLabel(atom.GetAtomicNum());
    }
    // Offset of the '0' just before the charge: the coordinates end at offset 88, so it is 99. The
    // charge takes offsets 100 to 108 and its repeat 109 to 117.
    const size_t chargeAt = text.size() + 5 + 1 + 1 + 4;
    // A charge wider than its nine columns would push the names out of theirs: it is written
    // at the column's limit, as coordinates are.
    double charge = atom.GetPartialCharge();
    // The bounds are where rounding to five decimals would need a tenth character: 999.999995
    // would print as 1000.00000.
    if (charge >= 999.999995) charge = 999.99999;
    if (charge <= -99.999995) charge = -99.99999;
    Append(text, " %5d%c%c   0%9.5f          %-4s %-4s", residueNumber, code, chain, charge,
           residueName.c_str(), atomName.c_str());
    // The second charge field repeats the first.
    if (text.size() >= chargeAt + 19) text.replace(chargeAt + 10, 9, text, chargeAt + 1, 9);
    (void)lineStart;
    text += '\n';
  }
  // The whole record goes out in one write, after which the stream's state tells whether it
  // succeeded.
  out.GetStream().write(text);
  return out.IsValid();
}

}  // namespace QvChem

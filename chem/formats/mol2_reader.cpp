/*
 * Reads one Tripos MOL2 record from a stream and turns its bond types into bond orders, hydrogen
 * counts and formal charges. The record loop finds section headers and hands the table sections to
 * readers that share one state object: the molecule section sets the counts, the atom section
 * fills the atom list, and the bond section indexes that list. A record ends when the first 11
 * bytes of the next molecule header have been taken, so the stream position carries over between
 * calls. The chemistry steps that follow depend on their order, as each uses the bond types,
 * charges or orders left by the one before.
 */
#include "chem/formats/mol2_reader.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "chem/formats/coordinate_checks.h"
#include "chem/formats/tripos_types.h"
#include "chem/perception/formal_charges.h"
#include "chem/model/element_data.h"
#include "chem/model/tag_data.h"
#include "chem/perception/kekulize.h"
#include "chem/model/residue.h"
#include "foundation/error_handler.h"
#include "foundation/non_finite.h"

namespace QvChem {

using QvSystem::QvErrorHandler;

namespace {

using QvSystem::QvOwnedIter;

constexpr uint64_t kLineSize = 512;
constexpr size_t kMaxToken = 79;  // longer name, type and bond tokens are cut

// Fields of an atom or bond line in turn, each one blank-separated token, the way the
// record's scan pattern reads them; a field that does not parse ends the scan. Numbers are
// read in place; only text fields are copied.
class FieldScanner {
 public:
  explicit FieldScanner(const char* line) : p_(line) {}

  bool Skip() { return Next() != nullptr; }
  bool Int(int& value) {
    const char* token = Next();
    if (!token) return false;
    char* end = nullptr;
    errno = 0;
    const long parsed = std::strtol(token, &end, 10);
    // Parsing stops at a blank, so end can pass p_ only when the token starts with other white
    // space, such as a lone carriage return that strtol skips to reach the next field. Digits
    // followed by other characters are accepted: "12abc" gives 12.
    if (end == token || end > p_) return Stop();
    // A number outside the range becomes 0 and still counts as parsed, so the fields after it are
    // read. A counts line claiming 3000000000 atoms therefore declares none.
    value = errno == ERANGE || parsed > 2147483647L || parsed < -2147483647L ? 0 : int(parsed);
    return true;
  }
  bool SkipInt() {
    int ignored;
    return Int(ignored);
  }
  bool Float(float& value) {
    const char* token = Next();
    if (!token) return false;
    char* end = nullptr;
    const float parsed = std::strtof(token, &end);
    if (end == token || end > p_) return Stop();
    value = parsed;
    return true;
  }
  bool Text(std::string& value) {
    const char* token = Next();
    if (!token) return false;
    // Next() has already moved p_ past the whole token, so the part beyond 79 characters is lost
    // and does not spill into the next field.
    value.assign(token, std::min(static_cast<size_t>(p_ - token), kMaxToken));
    return true;
  }

 private:
  // The start of the next token; p_ is left at its end.
  const char* Next() {
    if (stopped_) return nullptr;
    while (*p_ == ' ' || *p_ == '\t') ++p_;
    if (*p_ == '\0') {
      stopped_ = true;
      return nullptr;
    }
    const char* start = p_;
    while (*p_ && *p_ != ' ' && *p_ != '\t') ++p_;
    return start;
  }
  bool Stop() {
    stopped_ = true;
    return false;
  }

  const char* p_;
  bool stopped_ = false;
};

bool BeginsWith(const char* text, const char* prefix) {
  return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// The integer type that the later steps work with: 1 to 4 for bond orders, 5 for aromatic and 0
// for a dummy bond. Digits are judged by the first character alone, "ar" and "du" by two in either
// case, and anything else, such as "am", "un" or an empty type, counts as single.
int IntegerBondType(const std::string& type) {
  const char first = type.empty() ? '\0' : type[0];
  const char second = type.size() > 1 ? static_cast<char>(std::tolower(static_cast<unsigned char>(type[1]))) : '\0';
  switch (first) {
    case '2': return 2;
    case '3': return 3;
    case '4': return 4;
    case 'a': case 'A': return second == 'r' ? 5 : 1;
    case 'd': case 'D': return second == 'u' ? 0 : 1;
    default: return 1;
  }
}

void CutShort(const QvMolBase& mol) {
  QvErrorHandler::Warning("MOL2 record \"%s\" is cut short by the end of the input",
                          mol.GetTitle());
}

// The record reader's state for one call.
struct RecordState {
  // Both counts stay at -1 until a molecule section has been read, which tells a table without
  // such a section from one declared empty.
  int atomCount = -1;
  int bondCount = -1;
  // In the order of the atom lines, so atom number n of a bond line is atoms[n - 1]. The number
  // written on the atom line itself is skipped.
  std::vector<QvAtomBase*> atoms;
  bool started = false;
  bool firstLine = true;
  bool atomsRead = false;
  bool bondsRead = false;
  std::string firstDropped;  // the name line of a record whose header was damaged
};

// The record type names of the Tripos format; a header naming anything else is damaged.
bool IsKnownSection(const std::string& header) {
  static const char* const kSections[] = {
      "MOLECULE", "ATOM", "BOND", "SUBSTRUCTURE", "SET", "COMMENT", "CRYSIN", "DICT",
      "ALT_TYPE", "ANCHOR_ATOM", "ASSOCIATED_ANNOTATION", "CENTER_OF_MASS", "CENTROID",
      "DATA_FILE", "EXTENSION_POINT", "FF_PBC", "FFCON_ANGLE", "FFCON_DIST", "FFCON_MULTI",
      "FFCON_RANGE", "FFCON_TORSION", "LINE", "LSPLANE", "NORMAL", "QSAR_ALIGN_RULE",
      "RING_CLOSURE", "ROTATABLE_BOND", "SEARCH_DIST", "SEARCH_OPTIONS", "U_FEAT",
      "UNITY_ATOM_ATTR", "UNITY_BOND_ATTR"};
  if (header.compare(0, 9, "@<TRIPOS>") != 0) return false;
  // Text after a blank is ignored, but the name must match exactly: "@<TRIPOS>ATOM x" is known and
  // "@<TRIPOS>ATOMS" is not.
  const size_t end = header.find_first_of(" \t", 9);
  const std::string name = header.substr(9, end == std::string::npos ? std::string::npos : end - 9);
  for (const char* known : kSections)
    if (name == known) return true;
  return false;
}

// After a damaged record: drop lines up to the next valid MOLECULE header and take its first
// 11 bytes, as a record that ends at the next one does, so the next call starts there.
bool SkipToNextMolecule(QvPlatform::qvistream& in, char* line) {
  static const char kHeader[] = "@<TRIPOS>MOLECULE";
  for (;;) {
    const int c = in.peek();
    if (c < 0) return false;
    if (c != '@') {
      in.getline(line, kLineSize);
      continue;
    }
    // Bytes are taken only while they match, so a mismatch leaves the rest of the line for getline
    // to drop. "@<TRIPOS>ATOM" stops after nine bytes, at 'A'. On a match the stream stands just
    // before "LECULE", where the record loop expects to start.
    std::string taken;
    while (taken.size() < 11 && in.peek() >= 0 && in.peek() == kHeader[taken.size()])
      taken.push_back(static_cast<char>(in.get()));
    if (taken.size() == 11) return true;
    in.getline(line, kLineSize);
  }
}

// The rest of a MOLECULE header damaged after its 11th byte ("LECULE" within two edits).
bool IsDamagedHeaderRest(const char* line) {
  static const char kRest[] = "LECULE";
  const size_t n = std::strlen(line), m = sizeof kRest - 1;
  // More than two extra characters already cost more than two edits, so long lines are refused
  // before the table is filled. The loops below keep two rows of the edit distance: "LECLE" is one
  // insertion away and passes, as does "LECUEL" with two substitutions.
  if (n > m + 2) return false;
  size_t previous[m + 1], current[m + 1];
  for (size_t j = 0; j <= m; ++j) previous[j] = j;
  for (size_t i = 1; i <= n; ++i) {
    current[0] = i;
    for (size_t j = 1; j <= m; ++j)
      current[j] = std::min({previous[j] + 1, current[j - 1] + 1,
                             previous[j - 1] + (line[i - 1] == kRest[j - 1] ? 0 : 1)});
    std::copy(current, current + m + 1, previous);
  }
  return previous[m] <= 2;
}

// A damaged record: the warning that says how, then the skip to the next record.
bool Damaged(QvPlatform::qvistream& in, char* line, const std::string& message) {
  // The message is a string of its own, so it still holds any quoted line after the skip
  // overwrites the line buffer. The result is false in every case, which lets callers return this
  // call directly.
  QvErrorHandler::Warning("%s", message.c_str());
  SkipToNextMolecule(in, line);
  return false;
}

// Fewer table lines than the counts line declares: damaged, and cut short when no record
// follows.
bool ShortTable(QvPlatform::qvistream& in, const QvMolBase& mol, char* line,
                const std::string& message) {
  QvErrorHandler::Warning("%s", message.c_str());
  if (!SkipToNextMolecule(in, line)) CutShort(mol);
  return false;
}

// Reads the name line, the counts line and up to four further lines. Both counts become 0 before
// parsing, so a counts line with only an atom count declares no bonds. A blank name or the
// placeholder "*****" leaves the title as it was.
bool ReadMoleculeSection(QvPlatform::qvistream& in, QvMolBase& mol, char* line,
                         RecordState& state) {
  if (!in.getline(line, kLineSize)) return false;
  state.started = true;
  std::string name(line);
  const size_t first = name.find_first_not_of(' ');
  name = first == std::string::npos ? "" : name.substr(first, name.find_last_not_of(' ') - first + 1);
  if (!name.empty() && name != "*****") mol.SetTitle(name);
  if (!in.getline(line, kLineSize)) {
    CutShort(mol);
    return false;
  }
  state.atomCount = state.bondCount = 0;
  FieldScanner counts(line);
  if (!counts.Int(state.atomCount)) {
    QvErrorHandler::Warning("Malformed atom and bond count block in MOL2 format = (%s)", line);
    return false;
  }
  counts.Int(state.bondCount);
  // A section header may come early, so the next byte is checked before each line. The comment is
  // the fourth line after the counts; when a header cuts these lines short, no comment is set.
  for (int i = 0; i < 4 && in.peek() != '@'; ++i) {
    if (!in.getline(line, kLineSize)) {
      CutShort(mol);
      return false;
    }
    if (i == 3) QvSetMolComment(mol, line);
  }
  return true;
}

// Reads exactly as many atom lines as the counts line declared. Each line adds one atom to both
// the molecule and state.atoms, which the bond section relies on for its numbering. A header or
// the end of the input before the last declared line fails the record.
bool ReadAtomSection(qvmolistream& in, QvMolBase& mol, char* line, const std::string& header,
                     RecordState& state) {
  QvPlatform::qvistream& stream = in.GetStream();
  if (state.atomCount < 0) {
    if (!state.firstDropped.empty()) mol.SetTitle(state.firstDropped);
    return Damaged(stream, line, "Invalid number of atoms in MOL2 format = (" + header + ")");
  }
  // With this flavour the atom type is kept as written, the substructure becomes a residue and the
  // element comes from the atom name alone. Without it the type decides the element first and is
  // checked against the known Tripos types.
  const bool keepNames = (in.GetFlavor(QvFormat::MOL2) & QvIFlavor::MOL2::KeepNames) != 0;
  // The table grows with the lines read, whatever the counts line claimed.
  state.atoms.clear();
  std::string name, type, substName;
  if (state.atomsRead)
    return Damaged(stream, line, "MOL2 record \"" + std::string(mol.GetTitle()) +
                                     "\" has a second ATOM section (a damaged header before it?)");
  state.atomsRead = true;
  for (int i = 0; i < state.atomCount; ++i) {
    if (stream.peek() == '@')
      return ShortTable(stream, mol, line, "MOL2 record \"" + std::string(mol.GetTitle()) + "\" has " +
                                       std::to_string(i) + " atom lines where it declares " +
                                       std::to_string(state.atomCount));
    if (!stream.getline(line, kLineSize)) {
      CutShort(mol);
      return false;
    }
    name.clear();
    type.clear();
    substName.clear();
    float x = 0, y = 0, z = 0, charge = 0;
    int substId = 0;
    FieldScanner fields(line);
    const bool parsed = fields.SkipInt() && fields.Text(name) && fields.Float(x) &&
                        fields.Float(y) && fields.Float(z) && fields.Text(type) &&
                        (keepNames ? fields.Int(substId) : fields.Skip()) &&
                        fields.Text(substName) && fields.Float(charge);
    (void)parsed;  // fields the line lacks keep their defaults
    // strtof accepts words such as "nan" and "inf", so a coordinate can parse and still be
    // unusable. The check comes before NewAtom, so the refused line adds no atom.
    if (QvSystem::QvIsNonFinite(x) || QvSystem::QvIsNonFinite(y) || QvSystem::QvIsNonFinite(z)) {
      QvRefuseNonFiniteCoordinate(mol, static_cast<unsigned>(i + 1), "MOL2");
      SkipToNextMolecule(stream, line);
      return false;
    }
    unsigned element = 0;
    if (!keepNames && !type.empty()) {
      // The symbol is the type up to its dot, at most two characters: "C.ar" gives "C" and "Cl"
      // gives "Cl". A type that names no element leaves 0, and the atom name is tried next.
      const char symbol[3] = {type[0], type.size() > 1 && type[1] != '.' ? type[1] : '\0', '\0'};
      element = QvGetAtomicNumFromSymbol(symbol);
    }
    if (element == 0) element = QvGetAtomicNumFromAtomName(name.c_str());
    QvAtomBase* atom = mol.NewAtom(element);
    state.atoms.push_back(atom);
    atom->SetName(name);
    if (keepNames) {
      atom->SetType(type);
      if (!substName.empty() && substName != "<0>") {
        QvResidue residue;
        residue.SetName(substName);
        residue.SetResidueNumber(substId);
        QvAtomSetResidue(*atom, residue);
      }
    } else {
      atom->SetType(QvGetTriposTypeFromName(type.c_str()) != 0 ? type.c_str() : "Du");
      if (element == 1 && !type.empty()) {
        if (type[0] == 'D' || type[0] == 'd') atom->SetIsotope(2);
        else if (type[0] == 'T' || type[0] == 't') atom->SetIsotope(3);
      }
    }
    atom->SetPartialCharge(charge);
    mol.SetCoords(atom, x, y, z);
  }
  return true;
}

// Reads the declared number of bond lines and creates each bond with order 0, keeping the type
// from the file as the integer type that the later steps resolve. It needs the atom section to
// have come first.
bool ReadBondSection(QvPlatform::qvistream& in, QvMolBase& mol, char* line,
                     const std::string& header, RecordState& state) {
  if (state.bondCount < 0) {
    if (!state.firstDropped.empty()) mol.SetTitle(state.firstDropped);
    return Damaged(in, line, "Invalid number of bonds in MOL2 format = (" + header + ")");
  }
  // With no atoms to join, the lines are left in the stream, and the record loop drops them one by
  // one up to the next header.
  if (state.atoms.empty()) return true;
  const std::string title = mol.GetTitle();
  if (state.bondsRead)
    return Damaged(in, line, "MOL2 record \"" + title + "\" has a second BOND section");
  state.bondsRead = true;
  const int atomCount = static_cast<int>(state.atoms.size());
  std::string type;
  for (int i = 0; i < state.bondCount; ++i) {
    if (in.peek() == '@')
      return ShortTable(in, mol, line, "MOL2 record \"" + title + "\" has " + std::to_string(i) +
                                   " bond lines where it declares " + std::to_string(state.bondCount));
    if (!in.getline(line, kLineSize)) {
      CutShort(mol);
      return false;
    }
    int origin = 0, target = 0;
    type.clear();
    FieldScanner fields(line);
    if (!(fields.SkipInt() && fields.Int(origin) && fields.Int(target) && fields.Text(type)))
      return Damaged(in, line, "Malformed bond line in MOL2 record \"" + title + "\": " + line);
    // A line with an unusable atom number is passed over but still counts towards the declared
    // total. The same holds for a second bond between one pair of atoms, where the first line
    // wins, and for the type "nc".
    if (origin < 1 || target < 1 || origin > atomCount || target > atomCount || origin == target)
      continue;
    QvAtomBase* a = state.atoms[origin - 1];
    QvAtomBase* b = state.atoms[target - 1];
    if (mol.GetBond(a, b) != nullptr) continue;
    if (type.size() >= 2 && (type[0] == 'n' || type[0] == 'N') && (type[1] == 'c' || type[1] == 'C'))
      continue;
    QvBondBase* bond = mol.NewBond(a, b, 0);
    const int intType = IntegerBondType(type);
    bond->SetIntType(intType);
    bond->SetType(type);
    // Type 0 comes from "du", so a dummy bond leaves the two atoms unconnected.
    if (intType == 0) mol.DeleteBond(bond);
  }
  // Lines after the declared bonds and before the next header are dropped, with a word.
  unsigned extra = 0;
  while (in.peek() >= 0 && in.peek() != '@') {
    if (!in.getline(line, kLineSize)) break;
    if (line[strspn(line, " \t")] != '\0') ++extra;
  }
  if (extra != 0)
    QvErrorHandler::Warning("MOL2 record \"%s\" has %u bond lines beyond its count of %d; ignored",
                            title.c_str(), extra, state.bondCount);
  return true;
}

// Adds up the integer types of the atom's bonds, where an aromatic bond counts as 5. Degree 3 with
// sum 3 thus means three single bonds, and degree 3 with sum 4 means one double and two single. An
// atom without bonds gets sum 0 and allAromatic true, so callers must look at the degree too.
unsigned BondTypeSum(const QvAtomBase& atom, unsigned& degree, bool& allAromatic) {
  unsigned sum = 0;
  degree = 0;
  allAromatic = true;
  QvOwnedIter<QvBondBase> bonds(atom.GetBonds());
  for (; bonds->IsValid(); bonds->Next()) {
    const int type = bonds->Target()->GetIntType();
    sum += static_cast<unsigned>(type);
    allAromatic &= type == 5;
    ++degree;
  }
  return sum;
}

// Some writers type every aromatic nitrogen N.ar, the three-bonded ones of pyrroles, indoles
// and pyridones included, which the charge rules read as pyridinium nitrogens. Those
// nitrogens are tried neutral first; only when the molecule cannot be kekulized so do they
// keep the charge, and then only where the Kekule form gives them a double bond.
void KekulizeWithPyrroleNitrogens(QvMolBase& mol, const std::vector<QvAtomBase*>& atoms) {
  std::vector<QvAtomBase*> charged;
  for (QvAtomBase* atom : atoms)
    if (atom->GetFormalCharge() == 1 && atom->GetExplicitDegree() >= 3 &&
        QvGetTriposTypeFromName(atom->GetType()) == QvTriposType::NAr)
      charged.push_back(atom);
  if (!charged.empty()) {
    for (QvAtomBase* atom : charged) atom->SetFormalCharge(0);
    QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Silent);
    if (QvKekulize(mol)) return;
    // The charges go back before the second attempt. The silent error level ends with this block,
    // so a failure of that attempt is reported at the usual level.
    for (QvAtomBase* atom : charged) atom->SetFormalCharge(1);
  }
  QvKekulize(mol);
  for (QvAtomBase* atom : charged)
    if (atom->GetExplicitValence() == atom->GetExplicitDegree()) atom->SetFormalCharge(0);
}

}  // namespace

// Guesses the element from an atom name such as "CA" or "HG1", returning 0 for a null or empty
// name. The second character is used unless it is a digit or a dot, or the table rules it out for
// that first letter. The table is case-sensitive: "CA" is cut to "C", an alpha carbon, while "Ca"
// stays whole, and "HG1" is cut to "H".
unsigned QvGetAtomicNumFromAtomName(const char* name) {
  if (name == nullptr || name[0] == '\0') return 0;
  char candidate[3] = {name[0], '\0', '\0'};
  const char second = name[1];
  if (second != '\0' && second != '.' && !std::isdigit(static_cast<unsigned char>(second))) {
    static const struct {
      char first;
      const char* allowed;
    } kAllowed[] = {{'B', "Raehikr"}, {'C', "Ladeflmorsu"}, {'F', "Eefm"}, {'H', "efgos"},
                    {'h', "efgos"},   {'I', "nr"},          {'K', "r"},    {'N', "abdeiop"},
                    {'O', "s"},       {'P', "abdmortu"},    {'S', "bcegimnr"}, {'U', "u"},
                    {'Y', "b"}};
    candidate[1] = second;
    // First letters that have no row here keep their second character.
    for (const auto& row : kAllowed)
      if (row.first == name[0] && std::strchr(row.allowed, second) == nullptr) candidate[1] = '\0';
  }
  return QvGetAtomicNumFromSymbol(candidate);
}

namespace {

// MOL2 files are ASCII text: a byte above 127 at the start of a line (or in a section header)
// means the input is not one.
void ReportNonTextByte(int byte) {
  QvErrorHandler::Warning(
      "Unable to read MOL2 file: a line begins with the byte 0x%02X, which is not ASCII text; "
      "the input is not a MOL2 file.",
      static_cast<unsigned>(byte));
}

}  // namespace

// Reads up to the next molecule header or the end of the input. True means a record was read;
// false means a failed record or no record at all, and plain exhaustion of the input gives false
// without a warning.
bool QvReadMOL2Record(qvmolistream& in, QvMolBase& mol) {
  QvPlatform::qvistream& stream = in.GetStream();
  RecordState state;
  char line[kLineSize];
  std::string header;
  bool otherText = false;  // lines skipped that are neither blank nor comments
  for (;;) {
    const int c = stream.peek();
    if (c < 0) {
      if (!state.started && otherText)
        QvErrorHandler::Warning(
            "Unable to read MOL2 file: no line of the input begins a @<TRIPOS>MOLECULE record; "
            "the input is not a MOL2 file.");
      return state.started;
    }
    if (c >= 128) {
      stream.get();
      ReportNonTextByte(c);
      return false;
    }
    // A line that begins with '@' stays in the stream because its first 11 bytes are examined
    // separately. The buffer is then not filled, and may not have been written at all yet, so the
    // conditions below test c before they look at line.
    if (c != '@') stream.getline(line, kLineSize);
    if (state.firstLine && c != '@' && BeginsWith(line, "LECULE")) {
      // The rest of a MOLECULE header whose first 11 bytes the previous call took.
      header = "@<TRIPOS>MOLECULE";
      state.firstLine = false;
    } else if (state.firstLine && c != '@' && IsDamagedHeaderRest(line)) {
      // The rest of a damaged MOLECULE header: the record it begins is skipped, under the
      // name on its next line.
      const std::string rest = line;
      if (stream.peek() != '@' && stream.getline(line, kLineSize)) mol.SetTitle(line);
      return Damaged(stream, line, "MOL2 header line \"@<TRIPOS>MO" + rest + "\" is damaged");
    } else {
      if (c != '@') {
        // When the previous call used up a damaged header, the first line seen here is the name of
        // the record behind it. The table readers make it the title if they find no counts.
        if (state.firstLine) state.firstDropped = line;
        state.firstLine = false;
        otherText = otherText || (line[std::strspn(line, " \t\r")] != '\0' && line[0] != '#');
        continue;
      }
      state.firstLine = false;
      header.clear();
      // Known section names have at least three letters after the nine bytes of "@<TRIPOS>", so 11
      // bytes do not run past the end of such a header line. A missing byte at the end of the
      // input is stored as 255, which matches no header.
      for (int i = 0; i < 11; ++i) {
        const int byte = stream.get();
        if (byte >= 128) {
          ReportNonTextByte(byte);
          return false;
        }
        header.push_back(static_cast<char>(byte < 0 ? 255 : byte));
      }
      // "LECULE" is left unread, and the next call recognises it as its first line.
      if (state.started && header == "@<TRIPOS>MO") return true;
      if (!stream.getline(line, kLineSize - 11)) {
        if (state.started) CutShort(mol);
        return false;
      }
      header += line;
    }
    if (state.started && !IsKnownSection(header)) {
      // A damaged header: after a whole record it ends that record (the next call reports the
      // damaged one); inside a record it damages this one.
      if (state.atomsRead && (state.bondsRead || state.bondCount == 0)) {
        QvErrorHandler::Warning("MOL2 header line \"%s\" is damaged", header.c_str());
        return true;
      }
      return Damaged(stream, line, "MOL2 record \"" + std::string(mol.GetTitle()) +
                                       "\" has a damaged header line \"" + header + "\"");
    }
    const char* section = header.c_str() + (header.compare(1, 8, "<TRIPOS>") == 0 ? 9 : 1);
    // A section with no reader here, such as SUBSTRUCTURE, leaves ok true, and its lines are
    // dropped by the loop above until the next header.
    bool ok = true;
    if (BeginsWith(section, "MOLECULE")) ok = ReadMoleculeSection(stream, mol, line, state);
    else if (BeginsWith(section, "ATOM")) ok = ReadAtomSection(in, mol, line, header, state);
    else if (BeginsWith(section, "BOND")) ok = ReadBondSection(stream, mol, line, header, state);
    if (!ok) return false;
  }
}

// Replaces the aromatic bonds around the centre of a group such as carboxylate, nitro or sulfonate
// by fixed double and single bonds. The first ones met become double until the quota for the
// element is used up, the rest single: a carboxylate carbon gets one of each, a sulfur with three
// aromatic oxygens two double and one single. A C.cat carbon gets only single bonds, and the
// charge step then makes it a cation. Centres of other elements keep type 5.
void QvResolveMOL2GroupBonds(QvAtomBase& centre) {
  unsigned doubles;
  switch (centre.GetAtomicNum()) {
    case 6:
      doubles = QvGetTriposTypeFromName(centre.GetType()) == QvTriposType::CCat ? 0 : 1;
      break;
    case 7: doubles = 2; break;
    case 15: doubles = 1; break;
    case 16: doubles = 2; break;
    case 17: doubles = 3; break;
    default: return;
  }
  QvOwnedIter<QvBondBase> bonds(centre.GetBonds());
  for (; bonds->IsValid(); bonds->Next()) {
    QvBondBase& bond = *bonds->Target();
    if (bond.GetIntType() != 5) continue;
    if (doubles > 0) {
      bond.SetIntType(2);
      --doubles;
    } else {
      bond.SetIntType(1);
    }
  }
}

// Sets the charges that kekulization has to know, from the Tripos type, degree and sum of bond
// types. The terminal groups must be resolved first: a nitro nitrogen then has 2 + 2 + 1 = 5 and
// stays neutral, whereas unresolved aromatic bonds would give 5 + 5 + 1 = 11.
void QvAssignMOL2Charges(QvMolBase& mol, bool explicitHydrogens) {
  using namespace QvTriposType;
  QvOwnedIter<QvAtomBase> atoms(mol.GetAtoms());
  for (; atoms->IsValid(); atoms->Next()) {
    QvAtomBase& atom = *atoms->Target();
    unsigned degree = 0;
    bool allAromatic = true;
    const unsigned sum = BondTypeSum(atom, degree, allAromatic);
    switch (QvGetTriposTypeFromName(atom.GetType())) {
      case C1: case C2: case C3: case CAr:
        // Three single bonds make a carbanion only if hydrogens are listed; otherwise the fourth
        // bond may be to a hydrogen the file leaves out.
        if (explicitHydrogens && degree == 3 && sum == 3) atom.SetFormalCharge(-1);
        break;
      case CCat:
        // A double bond written in the file (2 + 1 + 1 = 4) already completes the carbon, so it
        // gets no charge.
        if (!(degree == 3 && sum == 4)) atom.SetFormalCharge(1);
        break;
      case NAr:
        // Provisional: the kekulization step tries these nitrogens neutral before it accepts the
        // charge.
        if (degree >= 3) atom.SetFormalCharge(1);
        break;
      case NPl3:
        if (degree == 2) {
          if (explicitHydrogens && allAromatic) atom.SetFormalCharge(-1);
        } else if ((degree == 3 && sum != 5) || degree >= 4) {
          if (atom.GetPartialCharge() >= 1.0) atom.SetFormalCharge(1);
        }
        break;
      default:
        break;
    }
  }
}

// Runs after kekulization and repairs carbons left with three bonds, by making one bond double and
// charging the neighbour. It looks for bonds that now have order 1 but still carry type 5 from the
// file. When hydrogens are listed, the nitrogens of a guanidinium are not terminal, so the group
// step has left their bonds at that type.
void QvMoveMOL2CationCharges(QvMolBase& mol) {
  std::vector<QvAtomBase*> carbons;
  {
    QvOwnedIter<QvAtomBase> atoms(mol.GetAtoms());
    for (; atoms->IsValid(); atoms->Next())
      if (atoms->Target()->IsCarbon()) carbons.push_back(atoms->Target());
  }
  // A cationic carbon of an amidinium or guanidinium gives its charge to an NH2.
  for (QvAtomBase* carbon : carbons) {
    if (carbon->GetValence() != 3 || carbon->GetFormalCharge() != 1 || carbon->GetDegree() == 1)
      continue;
    QvOwnedIter<QvBondBase> bonds(carbon->GetBonds());
    for (; bonds->IsValid(); bonds->Next()) {
      QvBondBase& bond = *bonds->Target();
      QvAtomBase* n = bond.GetNbr(carbon);
      if (bond.GetOrder() != 1 || bond.GetIntType() != 5 || !n->IsNitrogen() ||
          n->GetValence() != 3 || n->GetFormalCharge() != 0 || n->GetTotalHCount() != 2)
        continue;
      carbon->SetFormalCharge(0);
      n->SetFormalCharge(1);
      // The nitrogen goes from three bonds to four, which matches its +1, and the carbon from
      // three to four with no charge. The break limits this to one nitrogen per carbon.
      bond.SetOrder(2);
      break;
    }
  }
  // A carbon short of one bond takes a double bond to an oxygen or sulfur, which gets +1.
  for (QvAtomBase* carbon : carbons) {
    if (carbon->GetValence() != 3 || carbon->GetFormalCharge() != 0 || carbon->GetDegree() == 1)
      continue;
    QvOwnedIter<QvBondBase> bonds(carbon->GetBonds());
    for (; bonds->IsValid(); bonds->Next()) {
      QvBondBase& bond = *bonds->Target();
      QvAtomBase* x = bond.GetNbr(carbon);
      if (bond.GetOrder() != 1 || bond.GetIntType() != 5 || !(x->IsOxygen() || x->IsSulfur()) ||
          x->GetValence() != 2 || x->GetFormalCharge() != 0)
        continue;
      x->SetFormalCharge(1);
      bond.SetOrder(2);
      break;
    }
  }
}

// Reads a record and completes its chemistry. A failed read leaves the molecule empty apart from
// its title. The outcome of kekulization does not affect the result, so true means that the record
// was read.
bool QvReadMOL2File(qvmolistream& in, QvMolBase& mol, bool explicitHydrogens) {
  if (!QvReadMOL2Record(in, mol)) {
    // The title stays, so that the failed record can be named.
    const std::string title = mol.GetTitle();
    mol.Clear();
    mol.SetTitle(title);
    return false;
  }
  std::vector<QvAtomBase*> atoms;
  {
    QvOwnedIter<QvAtomBase> it(mol.GetAtoms());
    for (; it->IsValid(); it->Next()) atoms.push_back(it->Target());
  }
  // One hydrogen atom anywhere in the molecule is taken to mean that hydrogens are listed, even if
  // the caller passed false.
  if (!explicitHydrogens)
    for (const QvAtomBase* atom : atoms) explicitHydrogens |= atom->IsHydrogen();
  {
    std::vector<QvBondBase*> aromatic;
    QvOwnedIter<QvBondBase> bonds(mol.GetBonds());
    for (; bonds->IsValid(); bonds->Next())
      if (bonds->Target()->GetIntType() == 5) aromatic.push_back(bonds->Target());
    // Resolving a centre changes its other aromatic bonds as well, which is why the bonds are
    // collected first and checked again here. For a carboxylate, the first C-O bond settles both
    // and the second is skipped.
    for (QvBondBase* bond : aromatic) {
      if (bond->GetIntType() != 5) continue;  // resolved with an earlier group
      if (bond->GetBgn()->GetDegree() == 1) QvResolveMOL2GroupBonds(*bond->GetEnd());
      else if (bond->GetEnd()->GetDegree() == 1) QvResolveMOL2GroupBonds(*bond->GetBgn());
    }
  }
  // Charges come before kekulization, which depends on them, and after the group bonds, whose
  // types they are derived from.
  QvAssignMOL2Charges(mol, explicitHydrogens);
  KekulizeWithPyrroleNitrogens(mol, atoms);
  if (explicitHydrogens) {
    QvMoveMOL2CationCharges(mol);
  } else {
    for (QvAtomBase* atom : atoms) {
      // A count of zero or below leaves the atom's hydrogen count untouched.
      const int count = QvGetTriposImplicitHCount(*atom);
      if (count > 0) atom->SetImplicitHCount(static_cast<unsigned>(count));
    }
  }
  QvAssignFormalCharges(mol);
  mol.SetDimension(3);
  return true;
}

}  // namespace QvChem

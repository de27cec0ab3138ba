/*
 * Turns a molecule into the text of an MDL record: three header lines, a V2000 or V3000 connection
 * table, and "M  END". The stream entry point checks the coordinates, builds the whole record in a
 * per-thread buffer and writes it in one go. Each table writer collects the atoms and bonds first.
 * Its atom block must come before everything else, because it assigns the 1-based file numbers,
 * kept by atom index, that bonds, property lines and collections refer to. V3000 is used on
 * request or when the molecule holds something V2000 can't express.
 */
#include "chem/formats/mdl_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

#include "chem/formats/coordinate_checks.h"
#include "chem/formats/mdl_stereo.h"
#include "chem/formats/mdl_stereo_groups.h"
#include "chem/formats/mdl_valence.h"
#include "chem/model/element_data.h"
#include "chem/model/group.h"
#include "chem/model/tag_data.h"
#include "foundation/error_handler.h"
#include "foundation/file_stream.h"
#include "foundation/kept_scratch.h"

namespace QvChem {

using QvSystem::QvErrorHandler;
namespace MDLFlavor = QvOFlavor::MDL;

namespace {

constexpr unsigned kAnyStereo = 65;
constexpr unsigned kV2000Limit = 999;  // the largest number a three-column field holds

using QvSystem::QvOwnedIter;

// The per-record working tables, kept per thread so that writing allocates nothing once warm.
struct WriterTables {
  std::vector<QvAtomBase*> atoms;
  std::vector<QvBondBase*> bonds;
  std::vector<QvMDLAtomRecord> records;  // by atom index
  std::vector<unsigned> numbers;         // V3000 file numbers by atom index
  std::string text;
};

WriterTables& Tables() {
  // Both table writers reuse the same members, so one must not run inside the other on a thread.
  // The record text is a separate member and can stay in use while a table is built.
  static thread_local WriterTables tables;
  return tables;
}

void CollectAtomsAndBonds(const QvMolBase& mol, std::vector<QvAtomBase*>& atoms,
                          std::vector<QvBondBase*>& bonds) {
  atoms.clear();
  bonds.clear();
  QvOwnedIter<QvAtomBase> a(mol.GetAtoms());
  for (; a->IsValid(); a->Next()) atoms.push_back(a->Target());
  QvOwnedIter<QvBondBase> b(mol.GetBonds());
  for (; b->IsValid(); b->Next()) bonds.push_back(b->Target());
}

template <class... Args>
void Append(std::string& text, const char* format, Args... args) {
  char buffer[160];
  const int written = std::snprintf(buffer, sizeof buffer, format, args...);
  // snprintf returns the length it wanted, not what it stored, so longer output is cut at 159
  // characters and an error adds nothing.
  if (written > 0) text.append(buffer, std::min<size_t>(written, sizeof buffer - 1));
}

void EndLine(std::string& text) { text += '\n'; }

// Header and comment text on one line: line breaks would shift every later line.
std::string OneLine(const char* text, const char* what, const char* title) {
  // A null text becomes an empty line. Characters are replaced one for one, so "\r\n" leaves two
  // blanks and the length stays the same.
  std::string line = text ? text : "";
  bool changed = false;
  for (char& c : line) {
    if (c == '\n' || c == '\r') {
      c = ' ';
      changed = true;
    }
  }
  if (changed) QvErrorHandler::Warning("Line breaks in the %s written as blanks for %s", what, title);
  return line;
}

// Capped at 3 so that the parity fits the single digit written for it.
unsigned MDLParityOf(const QvAtomBase& atom) { return std::min(QvGetMDLAtomParity(atom), 3u); }

// The V2000 symbol; R-group atoms report their label.
std::string SymbolOf(const QvAtomBase& atom, int& rgroup) {
  // Set on every path, so a caller that passes a record field gets 0 for atoms that are not
  // R-groups.
  rgroup = 0;
  const unsigned z = atom.GetAtomicNum();
  if (z > 0) {
    const char* symbol = QvGetAtomicSymbol(z);
    return *symbol ? symbol : "*";
  }
  // For an atom without an element the map index serves as the R-group number; 0 means it has
  // none, and its name or "*" is used.
  if (atom.GetMapIdx() > 0) {
    rgroup = static_cast<int>(atom.GetMapIdx());
    return "R#";
  }
  const char* name = atom.GetName();
  return name && *name ? name : "*";
}

// Implicit hydrogens the MDL valence rule would not give: a doublet radical, or a valence.
struct HydrogenState {
  unsigned expected = 0;  // hydrogens the valence rule gives
  unsigned hydrogens = 0;
  bool matches = false;
};

HydrogenState HydrogensOf(const QvAtomBase& atom) {
  HydrogenState state;
  const unsigned explicitValence = atom.GetExplicitValence();
  const unsigned valence =
      QvGetMDLDefaultValence(atom.GetAtomicNum(), atom.GetFormalCharge(), explicitValence);
  // A three-bonded neutral carbon without hydrogens has valence 4 against 3 explicit, so 1 is
  // expected and 0 found: no match, and the writers must record the difference.
  state.expected = valence > explicitValence ? valence - explicitValence : 0;
  state.hydrogens = atom.GetImplicitHCount();
  state.matches = state.hydrogens == state.expected;
  return state;
}

// value right-justified in width columns (wider when it needs more).
void AppendInt(std::string& text, long long value, int width) {
  char digits[24];
  int n = 0;
  const bool negative = value < 0;
  // Negating in unsigned arithmetic also works for the smallest long long, whose positive
  // counterpart doesn't exist.
  unsigned long long magnitude = negative ? 0ull - static_cast<unsigned long long>(value) : value;
  do {
    // Digits are produced from the lowest up and the sign last, so the buffer is emptied
    // backwards.
    digits[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (negative) digits[n++] = '-';
  if (n < width) text.append(static_cast<size_t>(width - n), ' ');
  while (n > 0) text += digits[--n];
}

// "%10.4f" of a float, clamped to the field. The float times 10000 is exact in double, and
// rounding it to the nearest integer, ties to even, is what printf does with the exact value.
void AppendCoordinate(std::string& text, float value) {
  // Infinities and NaN print within ten columns and are kept as text. Finite values of this size
  // need at least eleven, so they become the nearest limit of the field.
  if (!std::isfinite(value) || std::fabs(value) >= 100000.0f) {
    char buffer[48];
    const int written = std::snprintf(buffer, sizeof buffer, "%10.4f", value);
    if (written > 10 || written < 0) text += value > 0 ? "99999.9999" : "-9999.9999";
    else text.append(buffer, static_cast<size_t>(written));
    return;
  }
  const long long scaled = std::llrint(std::fabs(static_cast<double>(value)) * 10000.0);
  const long long whole = scaled / 10000;
  const int fraction = static_cast<int>(scaled % 10000);
  // The sign is taken from the float and not from the rounded number, so -0.00001 prints as
  // "-0.0000", as printf would have it.
  const bool negative = std::signbit(value);
  if (negative && whole >= 10000) {  // "-10000.0000" does not fit
    text += "-9999.9999";
    return;
  }
  if (whole >= 100000) {
    text += "99999.9999";
    return;
  }
  char field[11];
  int at = 10;
  // The field is filled from the right: 1.5 gives scaled 15000, whole 1 and fraction 5000, and
  // ends as "    1.5000". Five whole digits, or a minus sign and four, use all ten places, which
  // is why larger values must be caught above.
  for (int i = 0, f = fraction; i < 4; ++i, f /= 10) field[--at] = static_cast<char>('0' + f % 10);
  field[--at] = '.';
  long long w = whole;
  do {
    field[--at] = static_cast<char>('0' + w % 10);
    w /= 10;
  } while (w != 0);
  if (negative) field[--at] = '-';
  while (at > 0) field[--at] = ' ';
  text.append(field, 10);
}

// A double bond whose unspecified cis/trans configuration the file should say is unknown.
bool IsUnknownStereoDouble(const QvBondBase& bond) {
  // An end with no further neighbour, as in a terminal =CH2 drawn without hydrogens, has no cis or
  // trans side to be unknown, so both ends need at least two.
  return bond.GetOrder() == 2 && bond.IsChiral() && !bond.HasStereoSpecified(kAnyStereo) &&
         bond.GetBgn()->GetExplicitDegree() >= 2 && bond.GetEnd()->GetExplicitDegree() >= 2;
}

bool IsBegunMark(unsigned mark) {
  // For these marks the order of the two atoms in the file carries meaning, so the bond writers
  // must not sort them.
  return mark == QvMDLBondMark::Hash || mark == QvMDLBondMark::Wedge ||
         mark == QvMDLBondMark::Either || mark == QvMDLBondMark::EitherDouble;
}

char BondTypeChar(const QvBondBase& bond) {
  const unsigned order = bond.GetOrder();
  // Any order other than 2 or 3 is written as a single bond.
  return order == 2 ? '2' : order == 3 ? '3' : '1';
}

// "M  CHG", "M  RAD", "M  ISO" or "M  RGP" lines of eight entries at most.
void AppendPropertyLines(std::string& text, const char* name,
                         const std::vector<QvMDLAtomRecord>& records,
                         int QvMDLAtomRecord::*field) {
  // The count stands at the head of each line, so the nonzero entries are counted beforehand. Ten
  // entries give a line headed 8 and then one headed 2.
  size_t remaining = 0;
  for (const QvMDLAtomRecord& r : records) remaining += r.*field != 0 ? 1 : 0;
  unsigned onLine = 0;
  // Records lie by atom index, so the entries follow that order even where the file numbers don't.
  for (const QvMDLAtomRecord& r : records) {
    if (r.*field == 0) continue;
    if (onLine == 0) {
      if (remaining < 8) {
        Append(text, "M  %s  %c", name, static_cast<char>('0' + remaining));
      } else {
        Append(text, "M  %s  8", name);
        remaining -= 8;
      }
    }
    Append(text, " %3d %3d", r.file_number, r.*field);
    // A full line is closed at once. With exactly eight entries nothing is left open, and no empty
    // line follows.
    if (++onLine == 8) {
      EndLine(text);
      onLine = 0;
    }
  }
  if (onLine != 0) EndLine(text);
}

}  // namespace

void QvWriteMDLChargeRadicalLines(std::string& text, const std::vector<QvMDLAtomRecord>& records) {
  // In V2000 a CHG or RAD line replaces all charges and radicals of the atom block, so both lists
  // are written together and complete.
  AppendPropertyLines(text, "CHG", records, &QvMDLAtomRecord::charge);
  AppendPropertyLines(text, "RAD", records, &QvMDLAtomRecord::radical);
}

void QvWriteMDLIsotopeLines(std::string& text, const std::vector<QvMDLAtomRecord>& records) {
  AppendPropertyLines(text, "ISO", records, &QvMDLAtomRecord::isotope);
}

void QvWriteMDLRGroupLines(std::string& text, const std::vector<QvMDLAtomRecord>& records) {
  // The group number is the atom's map index as SymbolOf stored it; atoms written as "R#" are the
  // ones that have it.
  AppendPropertyLines(text, "RGP", records, &QvMDLAtomRecord::rgroup);
}

// Returns the flag bits: 0x1 a charge outside -3..+3, 0x2 an isotope not written as a mass
// difference.
unsigned QvWriteMDLV2000Atoms(std::string& text, const QvMolBase& mol,
                          const std::vector<QvAtomBase*>& atoms,
                          std::vector<QvMDLAtomRecord>& records) {
  unsigned flags = 0;
  int fileNumber = 0;
  for (const QvAtomBase* atom : atoms) {
    // Records are addressed by atom index, which may have gaps, while the file numbers run on
    // without any.
    QvMDLAtomRecord& record = records[atom->GetIdx()];
    record.file_number = ++fileNumber;
    const std::string symbol = SymbolOf(*atom, record.rgroup);
    const unsigned z = atom->GetAtomicNum();
    int massDifference = 0;
    const unsigned isotope = atom->GetIsotope();
    if (isotope != 0) {
      const int d = static_cast<int>(isotope) - static_cast<int>(QvGetDefaultMass(z));
      // The column holds -3 to +4, and 0 there means no isotope given. An atom labelled with
      // exactly its default mass therefore needs an ISO line just as one too far away does.
      if (d == 0 || d < -3 || d > 4) flags |= 0x2;
      else massDifference = d;
    }
    const int charge = atom->GetFormalCharge();
    char chargeCode = '0';
    if (charge >= -3 && charge <= 3) {
      // Indexed from charge -3 upwards: +1 reads entry 4, code 3, and -1 reads entry 2, code 5.
      // Code 4 is left out because it stands for a doublet radical.
      static const char kCodes[] = {'7', '6', '5', '0', '3', '2', '1'};
      chargeCode = kCodes[charge + 3];
    } else {
      flags |= 0x1;
    }
    int valenceField = 0;
    const HydrogenState h = HydrogensOf(*atom);
    if (!h.matches) {
      // The charge column holds one code, so a radical can be put there only on a neutral atom. A
      // neutral carbon with three bonds and no hydrogen gets code 4; other mismatches go through
      // the valence field.
      if (charge == 0 && h.hydrogens + 1 == h.expected) {
        chargeCode = '4';
        record.radical = 2;
      } else {
        const unsigned valence = atom->GetValence();
        // The format reads 0 in this field as "not given", so a true valence of zero is written as
        // 15.
        valenceField = valence == 0 ? 15 : static_cast<int>(std::min(valence, 999u));
      }
    }
    float x = 0, y = 0, z3 = 0;
    mol.GetCoords(atom, x, y, z3);
    AppendCoordinate(text, x);
    AppendCoordinate(text, y);
    AppendCoordinate(text, z3);
    // For an atom without an element the map index was already used as its R-group number, so it
    // isn't repeated as a reaction map number.
    const unsigned map = z > 0 ? atom->GetMapIdx() : 0;
    // " %-3.3s%2d  %c  %1u  0  0%3d  0  0  0%3u  0  0"
    text += ' ';
    const size_t symbolLength = std::min<size_t>(symbol.size(), 3);
    text.append(symbol, 0, symbolLength);
    text.append(3 - symbolLength, ' ');
    AppendInt(text, massDifference, 2);
    text += "  ";
    text += chargeCode;
    text += "  ";
    text += static_cast<char>('0' + MDLParityOf(*atom));
    text += "  0  0";
    AppendInt(text, valenceField, 3);
    text += "  0  0  0";
    // The cap keeps the number in three columns; a wider one would shift the rest of the line.
    AppendInt(text, std::min(map, kV2000Limit), 3);
    text += "  0  0";
    EndLine(text);
    // Charge and absolute mass are stored for every atom, including those the atom line could
    // express, because the property lines replace the atom block's values and must be complete.
    record.charge = charge;
    record.isotope = static_cast<int>(isotope);
  }
  return flags;
}

void QvWriteMDLV2000Bonds(std::string& text, const std::vector<QvBondBase*>& bonds,
                      const std::vector<QvMDLAtomRecord>& records) {
  for (const QvBondBase* bond : bonds) {
    int a = records[bond->GetBgnIdx()].file_number;
    int b = records[bond->GetEndIdx()].file_number;
    const unsigned mark = QvGetMDLBondMark(*bond);
    char stereo = '0';
    switch (mark) {
      case QvMDLBondMark::Hash: stereo = '6'; break;
      case QvMDLBondMark::Wedge: stereo = '1'; break;
      case QvMDLBondMark::Either: stereo = '4'; break;
      case QvMDLBondMark::EitherDouble: stereo = '3'; break;
      // A double bond without a mark still gets 3, "cis or trans", when its configuration is left
      // open.
      default: stereo = IsUnknownStereoDouble(*bond) ? '3' : '0'; break;
    }
    // Unmarked bonds list the smaller number first. A hash or wedge keeps its begin atom first,
    // because a swap would hand it to the atom at the other end.
    if (!IsBegunMark(mark) && a > b) std::swap(a, b);
    AppendInt(text, a, 3);
    AppendInt(text, b, 3);
    text += "  ";
    text += BondTypeChar(*bond);
    text += "  ";
    text += stereo;
    text += "  0  0  0\n";
  }
}

namespace {

void AppendHeader(std::string& text, const QvMolBase& mol, unsigned flavour) {
  const char* title = mol.GetTitle();
  std::string line = OneLine(title, "title", title);
  if (line.size() > 80) {
    // The warning shows the full title, while the line is cut to the 80 characters the format
    // allows.
    QvErrorHandler::Warning("Truncating title to 80 characters for %s", title);
    line.resize(80);
  }
  text += line;
  EndLine(text);
  // A dimension of 0 or 1 is also reported as 2D.
  const char dimension = mol.GetDimension() <= 2 ? '2' : '3';
  std::tm now{};
  if ((flavour & MDLFlavor::NoTimeStamp) == 0 && QvPlatform::QvCurrentTime(now)) {
    // Two blanks for the initials, eight characters of program name, then month, day, year, hour
    // and minute with two digits each. The blank form below has the same width, so the dimension
    // code stays in columns 21 and 22.
    Append(text, "  -QvChem-%02d%02d%02d%02d%02d%cD", now.tm_mon + 1, now.tm_mday,
           now.tm_year % 100, now.tm_hour, now.tm_min, dimension);
  } else {
    // Without a clock the date columns stay blank, as asked for by the time-stamp bit.
    Append(text, "  -QvChem-          %cD", dimension);
  }
  EndLine(text);
  std::string comment = OneLine(QvGetMolComment(mol), "comment", title);
  if (comment.size() > 80) {
    QvErrorHandler::Warning("Truncating comment to 80 characters for %s", title);
    comment.resize(80);
  }
  text += comment;
  EndLine(text);
}

}  // namespace

void QvWriteMDLV3000Atoms(std::string& text, const QvMolBase& mol,
                          const std::vector<QvAtomBase*>& atoms, std::vector<unsigned>& numbers) {
  text += "M  V30 BEGIN ATOM";
  EndLine(text);
  unsigned n = 0;
  for (const QvAtomBase* atom : atoms) {
    // Filled here for the bond and collection blocks, which look their atoms up by index.
    numbers[atom->GetIdx()] = ++n;
    int rgroup = 0;
    const std::string symbol = SymbolOf(*atom, rgroup);
    float x = 0, y = 0, z = 0;
    mol.GetCoords(atom, x, y, z);
    Append(text, "M  V30 %u %.3s %f %f %f %u", n, symbol.c_str(), x, y, z, atom->GetMapIdx());
    if (atom->GetFormalCharge() != 0) Append(text, " CHG=%d", atom->GetFormalCharge());
    const HydrogenState h = HydrogensOf(*atom);
    int valence = 0;
    if (!h.matches) {
      // Unlike the V2000 line this doesn't depend on the charge, since radical and charge are
      // separate keywords. One missing hydrogen is a doublet, two a singlet; any other difference
      // shows in VAL alone.
      if (h.expected == h.hydrogens + 1) text += " RAD=2";
      else if (h.expected == h.hydrogens + 2) text += " RAD=1";
      const unsigned total = atom->GetExplicitValence() + h.hydrogens;
      // VAL=0 would mean "no value", so a real valence of zero is written as -1. A lone carbon
      // with two hydrogens, where 4 are expected, gets RAD=1 and VAL=2.
      valence = total == 0 ? -1 : static_cast<int>(total);
    }
    if (const unsigned parity = MDLParityOf(*atom)) Append(text, " CFG=%u", parity);
    if (atom->GetIsotope() != 0) Append(text, " MASS=%u", atom->GetIsotope());
    if (valence != 0) Append(text, " VAL=%d", valence);
    EndLine(text);
  }
  text += "M  V30 END ATOM";
  EndLine(text);
}

void QvWriteMDLV3000Bonds(std::string& text, const std::vector<QvBondBase*>& bonds,
                          const std::vector<unsigned>& numbers) {
  // Without bonds the whole block is left out, not written empty.
  if (!bonds.empty()) {
    text += "M  V30 BEGIN BOND";
    EndLine(text);
    unsigned number = 0;
    for (const QvBondBase* bond : bonds) {
      unsigned a = numbers[bond->GetBgnIdx()];
      unsigned b = numbers[bond->GetEndIdx()];
      const unsigned mark = QvGetMDLBondMark(*bond);
      if (!IsBegunMark(mark) && a > b) std::swap(a, b);
      Append(text, "M  V30 %u %c %u %u", ++number, BondTypeChar(*bond), a, b);
      // V3000 codes differ from V2000: 1 is up, 3 down and 2 undetermined. Single and double bonds
      // can share 2 because the bond type tells them apart.
      if (mark == QvMDLBondMark::Hash) text += " CFG=3";
      else if (mark == QvMDLBondMark::Wedge) text += " CFG=1";
      else if (mark == QvMDLBondMark::Either || mark == QvMDLBondMark::EitherDouble) text += " CFG=2";
      else if (IsUnknownStereoDouble(*bond)) text += " CFG=2";
      EndLine(text);
    }
    text += "M  V30 END BOND";
    EndLine(text);
  }
}

namespace {

size_t CountStereoGroups(const QvMolBase& mol, unsigned type) {
  size_t count = 0;
  QvOwnedIter<QvGroupBase> it(mol.GetGroups(QvIsMDLStereoGroup()));
  // Type 0 counts the groups of every type.
  for (; it->IsValid(); it->Next()) count += type == 0 || it->Target()->GetGroupType() == type;
  return count;
}

}  // namespace

void QvWriteMDLV3000Collections(std::string& text, const QvMolBase& mol,
                            const std::vector<QvAtomBase*>& atoms,
                            const std::vector<unsigned>& numbers, bool writeRemaining) {
  std::vector<QvAtomBase*> grouped, remaining;
  QvGetMDLStereoGroupBasis(mol, grouped, remaining, false);
  const size_t groups = CountStereoGroups(mol, 0);
  if (groups == 0 && writeRemaining && remaining.empty()) return;
  text += "M  V30 BEGIN COLLECTION";
  EndLine(text);
  unsigned relative = 0, racemic = 0;
  std::string body;
  auto appendAtoms = [&](const std::vector<unsigned>& fileNumbers) {
    // The list begins with its own length: atoms 1, 4 and 7 give " ATOMS=(3 1 4 7)".
    body += " ATOMS=(" + std::to_string(fileNumbers.size());
    for (unsigned n : fileNumbers) body += " " + std::to_string(n);
    body += ")";
  };
  std::vector<unsigned> fileNumbers;
  QvOwnedIter<QvGroupBase> it(mol.GetGroups(QvIsMDLStereoGroup()));
  for (; it->IsValid(); it->Next()) {
    const unsigned type = it->Target()->GetGroupType();
    body = "MDLV30/";
    // Relative and racemic groups are numbered separately from 1 in the order they are met; the
    // absolute collection carries no number.
    if (type == 1) body += "STEABS";
    else if (type == 2) body += "STEREL" + std::to_string(++relative);
    else body += "STERAC" + std::to_string(++racemic);
    fileNumbers.clear();
    QvOwnedIter<QvAtomBase> members(it->Target()->GetAtoms());
    for (; members->IsValid(); members->Next())
      fileNumbers.push_back(numbers[members->Target()->GetIdx()]);
    appendAtoms(fileNumbers);
    QvWriteMDLV3000Line(text, "M  V30 ", body);
  }
  if (writeRemaining && !remaining.empty()) {
    // The remaining atoms in the molecule's atom order.
    std::vector<bool> isRemaining(mol.GetMaxAtomIdx(), false);
    // The flags allow a walk over the atoms in file order, so the numbers come out ascending.
    for (const QvAtomBase* atom : remaining) isRemaining[atom->GetIdx()] = true;
    fileNumbers.clear();
    for (const QvAtomBase* atom : atoms)
      if (isRemaining[atom->GetIdx()]) fileNumbers.push_back(numbers[atom->GetIdx()]);
    // Stereocentres outside any group follow the molecule's chiral flag: absolute when set,
    // otherwise one more racemic group. After two racemic groups it becomes STERAC3, so it can't
    // merge with either.
    body = QvGetMDLParity(mol) ? "MDLV30/STEABS" : "MDLV30/STERAC" + std::to_string(racemic + 1);
    appendAtoms(fileNumbers);
    QvWriteMDLV3000Line(text, "M  V30 ", body);
  }
  text += "M  V30 END COLLECTION";
  EndLine(text);
}


bool QvMDLNeedsV3000(const QvMolBase& mol) {
  // Counts and atom numbers have three columns in V2000, so 1000 atoms or bonds no longer fit.
  if (mol.NumAtoms() > kV2000Limit || mol.NumBonds() > kV2000Limit) return true;
  {
    QvOwnedIter<QvAtomBase> it(mol.GetAtoms());
    for (; it->IsValid(); it->Next())
      if (it->Target()->GetMapIdx() > kV2000Limit) return true;
  }
  const size_t groups = CountStereoGroups(mol, 0);
  if (groups == 0) return false;
  // V2000 has a single chiral flag for the whole molecule. It can't separate two groups, nor
  // express a relative one.
  if (groups >= 2 || CountStereoGroups(mol, 2) != 0) return true;
  const bool chiral = QvGetMDLParity(mol);
  // One group is left here. It fits V2000 only if it agrees with the flag: racemic with the flag
  // off, or absolute with it on.
  if (chiral && CountStereoGroups(mol, 3) != 0) return true;
  if (!chiral && CountStereoGroups(mol, 1) != 0) return true;
  std::vector<QvAtomBase*> grouped, remaining;
  QvGetMDLStereoGroupBasis(mol, grouped, remaining, false);
  // Even a group that agrees with the flag can't be told apart in V2000 from centres outside it,
  // so any such centre calls for V3000.
  return !remaining.empty();
}

bool QvWriteMDLV3000Line(std::string& text, const std::string& prefix, const std::string& body) {
  if (body.empty()) return false;
  const long p = static_cast<long>(prefix.size());
  const long t = static_cast<long>(body.size());
  if (p + t <= 80) {
    text += prefix;
    text += body;
    EndLine(text);
    return true;
  }
  long s = 0;
  // Each continued piece ends at a blank and is followed by "-", with at most 80 characters in
  // all. With a prefix of 7 the first piece may reach body[71]: 72 characters, 7 of prefix and the
  // dash.
  while (t - s + p >= 80) {
    const long m = std::min(t - 1, s - p + 78);
    long c = m;
    while (c >= 0 && body[c] != ' ') --c;
    // No blank lies beyond the start of this piece, so it can't be divided; the rest goes out as
    // one line, even if it is longer than 80.
    if (c < 0 || c <= s) break;
    text += prefix;
    // The blank stays in front of the dash, so a reader that joins the pieces still finds the
    // tokens apart.
    text.append(body, s, c - s + 1);
    text += '-';
    EndLine(text);
    s = c + 1;
  }
  text += prefix;
  text.append(body, s, std::string::npos);
  EndLine(text);
  return true;
}

void QvWriteMDLV2000CTab(std::string& text, const QvMolBase& mol, unsigned flavour) {
  WriterTables& tables = Tables();
  const QvSystem::QvScratchScope trim(tables.atoms, tables.bonds, tables.records);
  CollectAtomsAndBonds(mol, tables.atoms, tables.bonds);
  // Sized by the largest atom index and not by the number of atoms, because records are addressed
  // by index. Assigning also clears the previous molecule's values.
  tables.records.assign(mol.GetMaxAtomIdx(), QvMDLAtomRecord());
  Append(text, "%3d%3d  0   %3d  0  0  0  0  0999 V2000", static_cast<int>(tables.atoms.size()),
         static_cast<int>(tables.bonds.size()), QvGetMDLParity(mol) ? 1 : 0);
  EndLine(text);
  const unsigned flags = QvWriteMDLV2000Atoms(text, mol, tables.atoms, tables.records);
  QvWriteMDLV2000Bonds(text, tables.bonds, tables.records);
  int counter = 0;
  for (const QvAtomBase* atom : tables.atoms) {
    // Counts in the same order as the atom block, so it equals the atom's file number, also for
    // atoms without an alias.
    ++counter;
    const char* alias = QvGetAtomComment(atom);
    if (alias == nullptr || *alias == '\0') continue;
    Append(text, "A  %3d", counter);
    EndLine(text);
    // The alias takes exactly the one line after its "A" line, so a line break inside it would be
    // read as the next property.
    text += OneLine(alias, "atom alias", mol.GetTitle());
    EndLine(text);
  }
  // The atom writer's bits are laid straight over the flavour, so 0x1 and 0x2 must stay the values
  // of ChargeLines and IsotopeLines. One charge of +4 is then enough to write the charge lines
  // unasked.
  const unsigned f = flavour | flags;
  if (f & MDLFlavor::ChargeLines) QvWriteMDLChargeRadicalLines(text, tables.records);
  if (f & MDLFlavor::IsotopeLines) QvWriteMDLIsotopeLines(text, tables.records);
  if (f & MDLFlavor::RGroupLines) QvWriteMDLRGroupLines(text, tables.records);
}

void QvWriteMDLV3000CTab(std::string& text, const QvMolBase& mol, unsigned flavour) {
  WriterTables& tables = Tables();
  const QvSystem::QvScratchScope trim(tables.atoms, tables.bonds, tables.numbers);
  CollectAtomsAndBonds(mol, tables.atoms, tables.bonds);
  // A molecule without atoms gets no CTAB frame at all, just the header, the counts line and the
  // end line.
  if (tables.atoms.empty()) return;
  tables.numbers.assign(mol.GetMaxAtomIdx(), 0);
  text += "M  V30 BEGIN CTAB";
  EndLine(text);
  // Atoms, bonds, then two zeros for Sgroups and 3D constraints, and the chiral flag.
  Append(text, "M  V30 COUNTS %u %u 0 0 %c", static_cast<unsigned>(tables.atoms.size()),
         static_cast<unsigned>(tables.bonds.size()), QvGetMDLParity(mol) ? '1' : '0');
  EndLine(text);
  QvWriteMDLV3000Atoms(text, mol, tables.atoms, tables.numbers);
  QvWriteMDLV3000Bonds(text, tables.bonds, tables.numbers);
  QvWriteMDLV3000Collections(text, mol, tables.atoms, tables.numbers,
                         (flavour & MDLFlavor::NoRemainingCollection) == 0);
  text += "M  V30 END CTAB";
  EndLine(text);
}

void QvAppendMDLMolecule(std::string& text, const QvMolBase& mol, unsigned flavour) {
  AppendHeader(text, mol, flavour);
  if ((flavour & MDLFlavor::V3000) || QvMDLNeedsV3000(mol)) {
    // The zeros only keep the V2000 layout of this line; the real numbers stand in the COUNTS line
    // of the CTAB frame.
    text += "  0  0  0     0  0            999 V3000";
    EndLine(text);
    QvWriteMDLV3000CTab(text, mol, flavour);
  } else {
    QvWriteMDLV2000CTab(text, mol, flavour);
  }
  text += "M  END";
  EndLine(text);
}

bool QvWriteMDLMolecule(qvmolostream& out, const QvMolBase& mol, unsigned flavour) {
  // The layout bits come from the stream's word for its format as well.
  flavour |= out.GetFlavor(out.GetFormat()) & (MDLFlavor::NoRemainingCollection | MDLFlavor::NoTimeStamp);
  // Comes before any output, so a refused molecule leaves nothing in the stream.
  if (!QvCheckCoordinatesForWriting(mol, "MDL")) return false;
  std::string& text = Tables().text;
  const QvSystem::QvScratchScope trim(text);
  text.clear();
  QvAppendMDLMolecule(text, mol, flavour);
  out.GetStream().write(text);
  out.GetStream().flush();
  // The result is the stream's state after the flush, so a failed write is reported as false.
  return out.IsValid();
}

}  // namespace QvChem

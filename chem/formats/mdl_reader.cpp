/*
 * Turns one MDL molfile or SD record into a molecule. QvReadMDLFile reads the header, picks the
 * V2000 or V3000 table reader by the version mark in the counts line, then moves the stream to the
 * end of the record whether or not the table was good. For V2000 the atom, bond and property lines
 * are read strictly in file order, and a per-atom QvMDLAtomInfo keeps the codes that cannot be
 * applied before the bonds are known. QvFinishMDLTable then settles bond orders, hydrogens,
 * dimension, rings, stereo and aromaticity, and each of these steps relies on earlier ones. Line
 * buffers and tables are thread-local and reused, so they must be cleared or overwritten for each
 * record.
 */
#include "chem/formats/mdl_reader.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <memory>

#include "chem/formats/coordinate_checks.h"
#include "chem/formats/mdl_stereo.h"
#include "chem/formats/mdl_stereo_groups.h"
#include "chem/formats/mdl_v3000_reader.h"
#include "chem/formats/mdl_valence.h"
#include "chem/formats/sd_data.h"
#include "chem/model/element_data.h"
#include "chem/model/tag_data.h"
#include "chem/perception/aromaticity.h"
#include "chem/perception/atom_queries.h"
#include "chem/perception/chirality.h"
#include "chem/perception/kekulize.h"
#include "chem/perception/ring_sizes.h"
#include "chem/perception/rings.h"
#include "foundation/error_handler.h"
#include "foundation/kept_scratch.h"
#include "foundation/string_utils.h"
#include "foundation/tag_registry.h"

namespace QvChem {

using QvSystem::QvErrorHandler;

namespace {

constexpr size_t kLineSize = 81;  // 80 characters and a terminator
constexpr unsigned kBondStereoTag = QvSystem::QvFixedTag::BondStereo;

// A line shorter than the prefix compares unequal, so callers need no length check first.
bool StartsWith(const std::string& line, const char* prefix) {
  return line.compare(0, std::strlen(prefix), prefix) == 0;
}

// Fixed-width integer fields: digits accumulate, a "-" anywhere negates, anything else is
// skipped; the end of the line ends the field early.
int FixedInt(const char* line, size_t length, size_t offset, size_t width = 3) {
  int value = 0;
  bool negative = false;
  for (size_t i = offset; i < offset + width && i < length; ++i) {
    const char c = line[i];
    if (c >= '0' && c <= '9') {
      // Digits stop counting once the value reaches 100000000, so the largest result is 999999999
      // and a long run of digits cannot overflow an int.
      if (value < 100000000) value = value * 10 + (c - '0');
    } else if (c == '-') {
      negative = true;
    }
  }
  return negative ? -value : value;
}

// Reads one counts, atom or bond line into the 81-byte buffer with its tabs expanded. The
// line is taken in whole runs through the thread's scratch text, then cut to the columns.
bool ReadTableLine(QvPlatform::qvistream& in, char* line, size_t& length) {
  thread_local std::string text;
  if (!in.getline(text)) return false;
  // The cut to 80 characters comes before tab expansion, so text that tabs push beyond column 80
  // is lost as well.
  length = std::min(text.size(), kLineSize - 1);
  std::memcpy(line, text.data(), length);
  line[length] = '\0';
  // A damaged file's endless line is not kept for the thread's later records.
  QvSystem::QvTrimScratch(text);
  if (std::memchr(line, '\t', length) != nullptr) {
    QvExpandTabs(line);
    // Expansion moves text to the right and may cut it, so the old length no longer fits the
    // buffer.
    length = std::strlen(line);
  }
  return true;
}

std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return std::string();
  const size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// Three characters, then digits with at most one "-", right-justified.
bool IsRightJustifiedField(const std::string& line, size_t offset) {
  // "  5" and " -1" pass; "5  " fails on the blank after the digit, and three blanks fail because
  // no digit was seen. A line that ends inside the field is judged by the characters it has.
  bool started = false, digit = false;
  int minus = 0;
  for (size_t i = offset; i < offset + 3 && i < line.size(); ++i) {
    const char c = line[i];
    if (c == ' ') {
      if (started) return false;
    } else if (c >= '0' && c <= '9') {
      started = digit = true;
    } else if (c == '-' && ++minus == 1) {
      started = true;
    } else {
      return false;
    }
  }
  return digit;
}

// A count field holds blanks and digits only: a sign or any other character means the line
// is damaged, and reading it as a number would shift every following line.
bool IsCountField(const char* line, size_t length, size_t offset) {
  // "  0" is a valid count, but a blank field is refused rather than read as zero, and so is a
  // field that starts beyond the end of the line.
  bool digit = false;
  for (size_t i = offset; i < offset + 3 && i < length; ++i) {
    if (line[i] >= '0' && line[i] <= '9') digit = true;
    else if (line[i] != ' ') return false;
  }
  return digit;
}

// The fixed V2000 coordinate layout: points at columns 6, 16 and 26.
bool LooksLikeAtomLine(const std::string& line) {
  // The size test comes first because the indexing relies on it; 30 characters are also the three
  // ten-character coordinate fields that ReadAtomLine insists on.
  return line.size() >= 30 && line[5] == '.' && line[15] == '.' && line[25] == '.';
}

// Symbols of the atom block that stand for no element yet are no damage: query atoms,
// lone pairs, pseudo atoms and R-groups.
bool IsKnownPseudoSymbol(const std::string& name) {
  // The match is case-sensitive, hence both "LP" and "Lp". "H+" has to be listed, since its sign
  // would otherwise make ReadAtomSymbol report shifted columns.
  static const char* const kKnown[] = {"A", "Q", "L", "LP", "Lp", "X", "M", "AH", "QH", "XH", "MH",
                                       "Pol", "Mod", "H+"};
  for (const char* known : kKnown)
    if (name == known) return true;
  return false;
}

bool ReadPropertyBlock(qvmolistream& in, std::vector<QvMDLAtomInfo>& atoms, unsigned atomCount,
                       bool* tableLines);

// Which property-block resets have happened.
struct BlockState {
  // Shared by "M  CHG" and "M  RAD": whichever comes first clears the charges and radicals of the
  // atom lines, and later lines of either kind add to what is there.
  bool chargesReset = false;
  // Same rule for "M  ISO", kept apart so that a charge line leaves the isotopes alone.
  bool isotopesReset = false;
  bool sgroupWarned = false;
};

// The (atom, value) pairs of a property line; each pair is handed over as (entry, value).
template <class F>
void ForEachPair(const std::string& line, std::vector<QvMDLAtomInfo>& atoms,
                 unsigned atomCount, F&& apply) {
  // The first item is the number of pairs, then atom and value alternate. "M  CHG  2   1   1   3
  // -1" gives 2, 1, 1, 3, -1, so atom 1 gets value 1 and atom 3 gets value -1.
  std::vector<int> items;
  // Skips the six-character tag such as "M  CHG"; from there on the items are split at blanks and
  // tabs, not by fixed columns.
  size_t i = 6;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    const size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) items.push_back(FixedInt(line.data(), i, start, i - start));
  }
  if (items.empty() || items[0] < 1) return;
  // A count smaller than the pairs present drops the rest; a larger one ends at the last complete
  // pair.
  const size_t pairs = static_cast<size_t>(items[0]);
  for (size_t k = 0; k < pairs; ++k) {
    const size_t at = 1 + 2 * k;
    if (at + 1 >= items.size()) break;  // a pair cut off by the end of the line
    const int atom = items[at];
    // Atom numbers start at 1. A pair naming an atom outside the table is dropped and the
    // remaining pairs still apply.
    if (atom >= 1 && static_cast<unsigned>(atom) <= atomCount && atom <= int(atoms.size()))
      apply(atoms[atom - 1], items[at + 1], line);
  }
}

// Reads the three header lines together with any "$" wrapper lines around them. A non-empty
// countsLine means the counts line has already been taken from the stream, so the caller must use
// it instead of reading another. sawContent turns true once a non-blank first line was met, even
// if the header then fails.
bool ReadHeaderImpl(qvmolistream& in, QvMolBase& mol, std::string& countsLine,
                    bool& sawContent) {
  QvPlatform::qvistream& stream = in.GetStream();
  countsLine.clear();
  static thread_local std::string line1, line2, line3;
  const QvSystem::QvScratchScope trim(line1, line2, line3);
  if (!stream.getline(line1)) return false;
  bool mdlWrapper = false;
  for (;;) {
    sawContent |= !Trimmed(line1).empty();
    if (!line1.empty() && line1[0] == '$') {
      // Data lines of the previous RD record come before the next record's "$MFMT".
      if (StartsWith(line1, "$DTYPE") || StartsWith(line1, "$DATUM")) {
        QvSkipMDLDollarLines(stream);
        if (!stream.getline(line1)) return false;
      }
      // These tests run in sequence and each may replace line1, so one record can pass through
      // "$RDFILE", "$MFMT" and "$MDL" in turn before its title line is reached.
      if (StartsWith(line1, "$RDFILE ")) {
        if (!QvSkipMDLDollarLines(stream) || !stream.getline(line1)) return false;
      }
      if (StartsWith(line1, "$MFMT")) {
        if (!stream.getline(line1)) return false;
      }
      if (StartsWith(line1, "$MDL")) {
        // Remembered because the wrapper also has closing lines, "$END HDR" and "$CTAB", which
        // must be taken after the three header lines and before the counts line.
        mdlWrapper = true;
        std::string wrapper;
        if (!stream.getline(wrapper) || !StartsWith(wrapper, "$MOL")) return false;
        if (!stream.getline(wrapper) || !StartsWith(wrapper, "$HDR")) return false;
        if (!stream.getline(line1)) return false;
      }
    }
    const std::string title = Trimmed(line1);
    if (!title.empty()) {
      if (title.size() > 80)
        QvErrorHandler::Warning("title line exceeds 80 characters: %s", title.c_str());
      mol.SetTitle(title);
    }
    if (!stream.getline(line2)) return false;
    if (!StartsWith(line2, "$$$$")) break;
    // A record of nothing but a title.
    mol.SetTitle("");
    if (!stream.getline(line1)) return false;
  }
  const std::string dotted = QvReplaceTabsWithDots(line2);
  // The dimension digit of the program line, as in "2D" or "3D", is at index 20. Any other
  // character leaves the dimension as it was, which may open the missing-title check below.
  if (dotted.size() >= 22) {
    if (dotted[20] == '3') mol.SetDimension(3);
    else if (dotted[20] == '2') mol.SetDimension(2);
  }
  if (!stream.getline(line3)) return false;
  std::string comment = line3;
  if (mol.GetDimension() == 0 &&
      (line3.find(" V2000") != std::string::npos || line3.find(" V3000") != std::string::npos)) {
    // The header may lack its title line: line 1 is then the program line.
    if (line1.size() >= 22 && (line1[21] == 'd' || line1[21] == 'D') &&
        (line1[20] == '2' || line1[20] == '3')) {
      mol.SetDimension(line1[20] - '0');
      if (IsRightJustifiedField(line3, 0) && IsRightJustifiedField(line3, 3)) {
        countsLine = line3;
        comment = line2;
      }
    }
  }
  if (!comment.empty()) {
    if (comment.size() > 80)
      QvErrorHandler::Warning("comment line exceeds 80 characters: %s", mol.GetTitle());
    QvSetMolComment(mol, comment);
  }
  if (mdlWrapper) {
    std::string wrapper;
    if (!stream.getline(wrapper) || !StartsWith(wrapper, "$END HDR")) return false;
    if (!stream.getline(wrapper) || !StartsWith(wrapper, "$CTAB")) return false;
  }
  return true;
}

// Element and Pseudo are accepted silently, Unknown is accepted with a warning, and Damaged ends
// the reading of the table.
enum class SymbolKind { Element, Pseudo, Unknown, Damaged };

// Element, isotope, R-group label and name from the symbol columns of an atom line.
SymbolKind ReadAtomSymbol(const char* line, size_t length, QvAtomBase& atom) {
  char symbol[4] = {' ', ' ', ' ', '\0'};
  if (length >= 32) {
    // Leading blanks are dropped, so " C " and "C  " both become "C  ". Columns beyond the end of
    // the line count as blanks.
    size_t k = 0;
    for (size_t i = 31; i < 34; ++i) {
      const char c = i < length ? line[i] : ' ';
      if (k == 0 && c == ' ') continue;
      symbol[k++] = c;
    }
  }
  // Only symbols of one or two characters are looked up as elements; a third character goes
  // straight to the R-group and pseudo-symbol tests. "D" and "T" are hydrogen with its mass number
  // fixed here, though the mass difference field of the same line can still replace it.
  if (symbol[2] == ' ') {
    if (std::strcmp(symbol, "D  ") == 0) {
      atom.SetAtomicNum(1);
      atom.SetIsotope(2);
    } else if (std::strcmp(symbol, "T  ") == 0) {
      atom.SetAtomicNum(1);
      atom.SetIsotope(3);
    } else {
      atom.SetAtomicNum(QvGetAtomicNumFromSymbol(symbol));
    }
  }
  if (atom.GetAtomicNum() != 0) return SymbolKind::Element;
  unsigned label = 0;
  const bool rgroup = QvParseRGroupLabel(symbol, label);
  // A label such as "R1 " or "R12" is kept as the map index. A positive map number later in the
  // same atom line replaces it.
  if (rgroup) atom.SetMapIdx(label);
  if (std::strcmp(symbol, "   ") == 0) return SymbolKind::Unknown;
  std::string name(symbol);
  name.erase(name.find_last_not_of(" \t") + 1);
  if (name != "*" && name != "R#") atom.SetName(name);
  if (rgroup || name == "*" || name == "R#" || IsKnownPseudoSymbol(name)) return SymbolKind::Pseudo;
  // Digits, points or signs in the symbol columns mean the columns have shifted.
  for (char c : name)
    if (!std::isalpha(static_cast<unsigned char>(c))) return SymbolKind::Damaged;
  // Letters alone, such as "Xyz", do not suggest shifted columns, so the atom is kept under that
  // name and the caller only warns.
  return SymbolKind::Unknown;
}

// Plain numbers (digits, points, signs, blanks) cannot spell a non-finite value; only other
// coordinate text needs the full check.
bool IsPlainNumberText(const char* line, size_t length) {
  for (size_t i = 0; i < length && line[i] != '\0'; ++i) {
    const unsigned char c = static_cast<unsigned char>(line[i]);
    if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == ' ')) return false;
  }
  return true;
}

bool ReadAtomLine(const char* line, size_t length, QvMolBase& mol, QvMDLAtomInfo& info,
                  QvMDLTableFlags& flags) {
  QvAtomBase& atom = *info.atom;
  const SymbolKind kind = ReadAtomSymbol(line, length, atom);
  // The coordinates are the least an atom line must hold. Every later field is optional and is
  // read only if the line reaches that field's last column.
  if (length < 30) return false;
  const unsigned number = atom.GetIdx() + 1;
  if (kind == SymbolKind::Damaged || kind == SymbolKind::Unknown) {
    QvErrorHandler::Warning("Unknown atom symbol \"%.3s\" of atom %u in \"%s\"",
                            length > 31 ? line + 31 : "", number, mol.GetTitle());
    // Giving up here keeps numbers from shifted columns from being stored as coordinates and
    // charges.
    if (kind == SymbolKind::Damaged) return false;
  }
  if (!IsPlainNumberText(line, 30) && QvIsNonFiniteText(line, 30))
    return QvRefuseNonFiniteCoordinate(mol, number, "V2000");
  mol.SetCoords(&atom, QvParseV2000Coordinate(line), QvParseV2000Coordinate(line + 10),
                QvParseV2000Coordinate(line + 20));
  if (length >= 36 && atom.GetAtomicNum() != 0) {
    // The field is a difference from the element's default mass: with a default of 12, a field of
    // " 1" gives isotope 13. A sum of zero or less is dropped before the cast to unsigned could
    // turn it into a huge mass.
    const int difference = FixedInt(line, length, 34, 2);
    if (difference != 0) {
      const int isotope = static_cast<int>(QvGetDefaultMass(atom.GetAtomicNum())) + difference;
      if (isotope > 0) atom.SetIsotope(static_cast<unsigned>(isotope));
    }
  }
  if (length >= 39) {
    // For codes 1 to 3 and 5 to 7 the charge is 4 minus the code, so 1 gives +3 and 7 gives -3.
    // Code 4 sets no charge but a radical, which later costs the atom one implicit hydrogen. An "M
    // CHG" or "M  RAD" line clears all of this again.
    switch (FixedInt(line, length, 36)) {
      case 1: atom.SetFormalCharge(3); break;
      case 2: atom.SetFormalCharge(2); break;
      case 3: atom.SetFormalCharge(1); break;
      case 4: info.radical = 2; break;
      case 5: atom.SetFormalCharge(-1); break;
      case 6: atom.SetFormalCharge(-2); break;
      case 7: atom.SetFormalCharge(-3); break;
      case -1: atom.SetFormalCharge(5); break;
      default: break;
    }
  }
  if (length >= 42) {
    const int parity = FixedInt(line, length, 39);
    // Any positive parity is stored on the atom, but only 1 and 2 raise the flag that lets
    // QvFinishMDLTable derive stereo from parities.
    if (parity > 0) {
      atom.SetData<unsigned>(QvMDLAtomParityTag(), static_cast<unsigned>(parity));
      flags.parities |= parity == 1 || parity == 2;
    }
  }
  if (length >= 45) {
    const int code = FixedInt(line, length, 42);
    // The code is the hydrogen count plus one, so that 0 can mean "not given": 1 stands for no
    // hydrogens and 3 for two. It is kept in info so that the default valence does not override
    // the count later.
    if (code >= 1 && code <= 5) {
      atom.SetImplicitHCount(static_cast<unsigned>(code - 1));
      info.hcount_code = static_cast<uint8_t>(code);
    }
  }
  if (length >= 51) {
    const int valence = FixedInt(line, length, 48);
    // A valence can be turned into hydrogens only once the bonds are known, so the code waits in
    // info for QvSetMDLImplicitHCounts, where 15 adds none.
    if (valence >= 1 && valence <= 15) {
      info.valence_code = static_cast<uint8_t>(valence);
      info.hcount_code = 0;
    }
  }
  if (length >= 63) {
    const int map = FixedInt(line, length, 60);
    if (map > 0) atom.SetMapIdx(static_cast<unsigned>(map));
  }
  return true;
}

bool ReadBondLine(const char* line, size_t length, QvMolBase& mol,
                  const std::vector<QvMDLAtomInfo>& atoms, std::vector<unsigned char>& mask,
                  QvMDLTableFlags& flags) {
  // File numbers start at 1 and table indexes at 0. A line too short for a field yields -1, which
  // the range test below rejects.
  const int first = length >= 3 ? FixedInt(line, length, 0) - 1 : -1;
  const int second = length >= 6 ? FixedInt(line, length, 3) - 1 : -1;
  const int count = static_cast<int>(atoms.size());
  // The range tests must stay ahead of the GetBond call, which indexes the atom table with both
  // numbers. A bond from an atom to itself and a second bond between the same two atoms are
  // refused too.
  if (first < 0 || second < 0 || first >= count || second >= count || first == second ||
      mol.GetBond(atoms[first].atom, atoms[second].atom) != nullptr) {
    QvErrorHandler::Warning("Illegal bond specification for \"%s\": \"%s\"", mol.GetTitle(), line);
    return false;
  }
  QvBondBase* bond = mol.NewBond(atoms[first].atom, atoms[second].atom, 0);
  if (bond == nullptr || length < 9) return false;
  const int type = FixedInt(line, length, 6);
  switch (type) {
    case 2: bond->SetOrder(2); bond->SetIntType(2); break;
    case 3: bond->SetOrder(3); bond->SetIntType(3); break;
    // An aromatic bond starts as a single bond with integer type 5; the flag makes
    // QvFinishMDLTable call QvKekulize before any valence is counted.
    case 4: bond->SetOrder(1); bond->SetIntType(5); flags.aromatic = true; break;
    // Every type other than 2, 3 and 4 ends up as a plain single bond. The stereo tests below
    // still look at the type as read, so such a bond gets no wedge or hash.
    default: bond->SetOrder(1); bond->SetIntType(1); break;
  }
  const int stereo = length >= 12 ? FixedInt(line, length, 9) : 0;
  const int number = static_cast<int>(bond->GetIdx() + 1);
  // The mask is indexed by bond index and grows on demand. A 1 hands the double bond over to
  // Qv3DToBondStereo, so that its geometry can come from the coordinates.
  auto markForCoordinates = [&] {
    if (mask.size() <= bond->GetIdx()) mask.resize(bond->GetIdx() + 1, 0);
    mask[bond->GetIdx()] = 1;
  };
  if (type == 1) {
    if (stereo == 1 || stereo == 6) {
      bond->SetData<unsigned>(kBondStereoTag, stereo == 1 ? QvMDLBondMark::Wedge : QvMDLBondMark::Hash);
      flags.marks = true;
    } else if (stereo == 4) {
      // An either mark is stored but does not raise flags.marks, so a table without any wedge or
      // hash does not take the bond-mark route to atom stereo.
      bond->SetData<unsigned>(kBondStereoTag, QvMDLBondMark::Either);
    }
  } else if (type == 2) {
    // Code 4 means "either" on a single bond, while a double bond uses 3 for it, so 4 is read as 3
    // here. In both cases the bond stays out of the mask.
    if (stereo == 4) {
      QvErrorHandler::Warning("Invalid double either stereomark corrected on bond number %d of %s",
                              number, mol.GetTitle());
      bond->SetData<unsigned>(kBondStereoTag, QvMDLBondMark::EitherDouble);
    } else if (stereo == 3) {
      bond->SetData<unsigned>(kBondStereoTag, QvMDLBondMark::EitherDouble);
    } else {
      if (stereo != 0)
        QvErrorHandler::Warning("Invalid double bond stereomark ignored on bond number %d of %s",
                                number, mol.GetTitle());
      markForCoordinates();
    }
  } else if (type > 2 && stereo != 0) {
    QvErrorHandler::Warning("Invalid bond stereomark ignored on bond number %d of %s", number,
                            mol.GetTitle());
  }
  return true;
}

// A double bond outside rings of up to 7 atoms whose ends both have another neighbour.
bool HasPossibleStereoDoubleBond(const QvMolBase& mol) {
  std::unique_ptr<QvSystem::QvIterBase<QvBondBase>> bonds(mol.GetBonds());
  for (; bonds->IsValid(); bonds->Next()) {
    const QvBondBase& bond = *bonds->Target();
    if (bond.GetOrder() != 2 || bond.GetBgn()->GetExplicitDegree() < 2 ||
        bond.GetEnd()->GetExplicitDegree() < 2)
      continue;
    // The ring tests need the rings that QvFinishMDLTable perceives beforehand. The double bond of
    // cyclooctene counts as possible stereo, that of cyclohexene does not.
    if (!bond.IsInRing() || !QvBondIsInRingOfAtMost(&bond, 7)) return true;
  }
  return false;
}

}  // namespace

// Works in place, so the buffer must have room for 81 bytes even if its text is short. Each tab
// becomes at least one blank and runs to the next multiple of 8: in "AB", tab, "C" the C lands at
// index 8. Text beyond 80 characters is cut.
void QvExpandTabs(char* line) {
  if (std::strchr(line, '\t') == nullptr) return;
  char expanded[kLineSize];
  size_t out = 0;
  for (const char* p = line; *p && out < kLineSize - 1; ++p) {
    if (*p != '\t') {
      expanded[out++] = *p;
      continue;
    }
    do expanded[out++] = ' ';
    while (out % 8 != 0 && out < kLineSize - 1);
  }
  expanded[out] = '\0';
  std::memcpy(line, expanded, out + 1);
}

// Here a tab counts for eight columns wherever it stands, unlike in QvExpandTabs: in "AB", tab,
// "C" the C lands at index 10, not 8.
std::string QvReplaceTabsWithDots(const std::string& line) {
  std::string dotted;
  dotted.reserve(line.size());
  for (char c : line) {
    if (c == '\t') dotted.append(8, '.');
    else dotted.push_back(c);
  }
  return dotted;
}

// Accepts "R1", "R1 " and "R12"; refuses "R", "R0" and "R1x". The number is left untouched when
// the result is false.
bool QvParseRGroupLabel(const char* symbol, unsigned& number) {
  if (symbol == nullptr || (symbol[0] != 'R' && symbol[0] != 'r')) return false;
  const char* p = symbol + 1;
  if (*p < '0' || *p > '9') return false;
  unsigned value = 0;
  size_t digits = 0;
  for (; *p >= '0' && *p <= '9'; ++p, ++digits)
    if (value < 100000000) value = value * 10 + static_cast<unsigned>(*p - '0');
  // A single digit may be followed by the blank that pads the three-character field.
  if (*p != '\0' && !(digits == 1 && *p == ' ' && p[1] == '\0')) return false;
  if (value == 0) return false;
  number = value;
  return true;
}

// Needs ten readable characters with the point at index 5 and four digits after it; a field that
// breaks this layout gives 0. Parsing by hand keeps the result independent of the locale's decimal
// point.
float QvParseV2000Coordinate(const char* field) {
  if (field[5] != '.') return 0.0f;
  double value = 0;
  double weight = 0.1;
  for (int i = 6; i < 10; ++i, weight /= 10) {
    if (field[i] < '0' || field[i] > '9') return 0.0f;
    value += (field[i] - '0') * weight;
  }
  // The integer part is read from the point leftwards, after the fraction, so a "-" is met last
  // and negates the whole sum. For "   -1.2345" the value goes 0.2345, 1.2345, -1.2345. A blank
  // ends the number.
  weight = 1;
  for (int i = 4; i >= 0; --i, weight *= 10) {
    const char c = field[i];
    if (c == ' ') break;
    if (c == '-') {
      value = -value;
      break;
    }
    if (c < '0' || c > '9') return 0.0f;
    value += (c - '0') * weight;
  }
  return static_cast<float>(value);
}

// Does no reset of its own: ReadPropertyBlock clears the old charges before the first call, so a
// listed charge of 0 needs no action.
void QvParseMDLChargeLine(const std::string& line, std::vector<QvMDLAtomInfo>& atoms,
                          unsigned atomCount) {
  ForEachPair(line, atoms, atomCount, [](QvMDLAtomInfo& info, int value, const std::string&) {
    if (value != 0) info.atom->SetFormalCharge(value);
  });
}

void QvParseMDLIsotopeLine(const std::string& line, std::vector<QvMDLAtomInfo>& atoms,
                           unsigned atomCount) {
  ForEachPair(line, atoms, atomCount, [](QvMDLAtomInfo& info, int value, const std::string&) {
    if (value > 0) info.atom->SetIsotope(static_cast<unsigned>(value));
  });
}

// The value is only stored here; QvSetMDLImplicitHCounts later takes two hydrogens off for 1 and
// 3, and one for 2. Values outside 1 to 3 leave the atom unchanged.
void QvParseMDLRadicalLine(const std::string& line, std::vector<QvMDLAtomInfo>& atoms,
                           unsigned atomCount) {
  ForEachPair(line, atoms, atomCount, [](QvMDLAtomInfo& info, int value, const std::string&) {
    if (value >= 1 && value <= 3) info.radical = static_cast<uint8_t>(value);
  });
}

void QvParseMDLRGroupLine(const std::string& line, std::vector<QvMDLAtomInfo>& atoms,
                          unsigned atomCount) {
  ForEachPair(line, atoms, atomCount,
              [](QvMDLAtomInfo& info, int value, const std::string& text) {
                if (value < 0) return;
                // Zero doubles as "no label yet", so the first non-zero label wins and later ones
                // are reported and dropped. QvFinishMDLTable turns the label into the atom's map
                // index.
                if (info.rgroup != 0) {
                  QvErrorHandler::Warning("Ignored unsupported multiple Rgroup labels at line: %s",
                                          text.c_str());
                  return;
                }
                info.rgroup = static_cast<unsigned>(value);
              });
}

const char* QvMDLQueryBondStereoCareTagName() { return "MDLQueryBondStereoCare"; }

bool QvReadMDLHeader(qvmolistream& in, QvMolBase& mol, std::string& countsLine) {
  bool sawContent = false;
  return ReadHeaderImpl(in, mol, countsLine, sawContent);
}

namespace {

// The property block; with tableLines given, also tells whether a line before "M  END" looks
// like an atom line or a V3000 line.
bool ReadPropertyBlock(qvmolistream& in, std::vector<QvMDLAtomInfo>& atoms, unsigned atomCount,
                       bool* tableLines) {
  QvPlatform::qvistream& stream = in.GetStream();
  BlockState state;
  static thread_local std::string line, next;
  const QvSystem::QvScratchScope trim(line, next);
  auto resetCharges = [&] {
    if (state.chargesReset) return;
    state.chargesReset = true;
    // Every atom is cleared, not just those the line lists: once a charge or radical line appears,
    // the property block replaces what the atom lines said.
    for (QvMDLAtomInfo& info : atoms) {
      info.atom->SetFormalCharge(0);
      info.radical = 0;
    }
  };
  while (stream.getline(line)) {
    if (line.empty()) continue;
    if (StartsWith(line, "M  END")) return true;
    if (tableLines && (LooksLikeAtomLine(line) || StartsWith(line, "M  V30 "))) *tableLines = true;
    if (StartsWith(line, "A  ")) {
      const int number = FixedInt(line.data(), line.size(), 3);
      // The text belonging to an "A  " line is on the next line. It is taken even if the atom
      // number is out of range, so that it is not mistaken for a property line.
      if (!stream.getline(next) || next.empty()) return false;
      if (number >= 1 && static_cast<unsigned>(number) <= atomCount &&
          number <= static_cast<int>(atoms.size()))
        QvSetAtomComment(atoms[number - 1].atom, next);
    } else if (StartsWith(line, "G  ")) {
      // A "G  " line also owns the line after it, which is skipped for the same reason.
      if (!stream.skipline()) return false;
    } else if (StartsWith(line, "M  CHG")) {
      resetCharges();
      QvParseMDLChargeLine(line, atoms, atomCount);
    } else if (StartsWith(line, "M  RAD")) {
      resetCharges();
      QvParseMDLRadicalLine(line, atoms, atomCount);
    } else if (StartsWith(line, "M  ISO")) {
      if (!state.isotopesReset) {
        state.isotopesReset = true;
        for (QvMDLAtomInfo& info : atoms) info.atom->SetIsotope(0);
      }
      QvParseMDLIsotopeLine(line, atoms, atomCount);
    } else if (StartsWith(line, "M  RGP")) {
      QvParseMDLRGroupLine(line, atoms, atomCount);
    } else if (StartsWith(line, "M  STY") && !state.sgroupWarned) {
      state.sgroupWarned = true;
      QvErrorHandler::Warning("Unsupported Sgroup information ignored");
    }
  }
  // Input that ends without "M  END" is still accepted.
  return true;
}

}  // namespace

bool QvReadMDLPropertyBlock(qvmolistream& in, std::vector<QvMDLAtomInfo>& atoms,
                            QvMolBase& /*mol*/, unsigned atomCount) {
  return ReadPropertyBlock(in, atoms, atomCount, nullptr);
}

// Must run after the bonds have their final orders, since it compares the explicit valence with
// the wanted one. A valence code comes first, then a hydrogen-count code, then the default valence
// for element and charge.
void QvSetMDLImplicitHCounts(std::vector<QvMDLAtomInfo>& atoms, unsigned atomCount) {
  const size_t count = std::min<size_t>(atomCount, atoms.size());
  for (size_t i = 0; i < count; ++i) {
    QvMDLAtomInfo& info = atoms[i];
    QvAtomBase& atom = *info.atom;
    const int valence = static_cast<int>(atom.GetExplicitValence());
    const int code = info.valence_code;
    if (code == 0) {
      // A hydrogen-count field already gave the count.
      if (info.hcount_code != 0) continue;
      int n = static_cast<int>(QvGetMDLDefaultValence(atom.GetAtomicNum(), atom.GetFormalCharge(),
                                                      static_cast<unsigned>(valence)));
      if (n <= valence) continue;
      // With a default valence of 4 and bonds using 3, one hydrogen is left; a radical of 2 takes
      // that one away and the atom's count is not touched.
      n -= valence;
      if (info.radical == 1 || info.radical == 3) n -= 2;
      else if (info.radical == 2) n -= 1;
      if (n > 0) atom.SetImplicitHCount(static_cast<unsigned>(n));
    } else if (code > valence && code != 15) {
      // A valence code of 4 on an atom whose bonds use 1 gives three hydrogens.
      atom.SetImplicitHCount(static_cast<unsigned>(code - valence));
    }
  }
}

// A 3 from the header is kept as it is, while a 2 is checked again against the coordinates. A
// result of 1 is turned into 2 for a single atom and into 0 for several.
void QvSetMDLDimension(QvMolBase& mol) {
  if (mol.GetDimension() == 3) return;
  QvSetDimensionFromCoords(mol);
  if (mol.GetDimension() == 1) mol.SetDimension(mol.NumAtoms() == 1 ? 2 : 0);
}

void QvFinishMDLTable(qvmolistream& in, QvMolBase& mol, std::vector<QvMDLAtomInfo>& atoms,
                      std::vector<unsigned char>& mask, const QvMDLTableFlags& flags,
                      bool v3000) {
  if (!v3000) {
    // Labels from "M  RGP" lines replace both the map index and the element the atom line gave.
    // This comes before the hydrogen counts, which depend on the atomic number.
    for (QvMDLAtomInfo& info : atoms) {
      if (info.rgroup == 0) continue;
      info.atom->SetMapIdx(info.rgroup);
      info.atom->SetAtomicNum(0);
    }
  }
  // Kekulization has to come first: aromatic bonds are still stored as single, and the hydrogen
  // counts would come out too high.
  if (flags.aromatic) QvKekulize(mol);
  QvSetMDLImplicitHCounts(atoms, static_cast<unsigned>(atoms.size()));
  QvSetMDLDimension(mol);
  const unsigned dimension = mol.GetDimension();
  const unsigned flavour = in.GetFlavor(in.GetFormat());
  QvPerceiveRings(mol);
  // Wedge and hash marks take precedence over parities, but are not used for a 3D table. With
  // neither source and no 3D coordinates, atom stereo is marked as done, since the table has
  // nothing to derive it from.
  if (flags.marks && dimension != 3) QvMDLStereoFromBondStereo(mol, (flavour & 0x1) != 0);
  else if (flags.parities) QvMDLStereoFromAtomParity(mol);
  else if (dimension != 3) mol.SetPerceived(QvPerceived::AtomStereo, true);
  if (dimension == 3 && !v3000) mol.SetPerceived(QvPerceived::AtomStereo, false);
  QvAssignAromaticFlags(mol, 5, true, 10, false);
  // Without usable coordinates there is no double bond geometry to read, so bond stereo is marked
  // as done before chirality is perceived.
  if (dimension != 2 && dimension != 3) {
    mol.SetPerceived(QvPerceived::BondStereo, true);
    QvPerceiveChirality(mol, false);
  } else if (mol.NumAtoms() != 0) {
    if (HasPossibleStereoDoubleBond(mol)) {
      // The mask has grown only as far as the last marked bond; it must cover every bond index
      // before its data is handed over, and the added entries are 0.
      mask.resize(mol.GetMaxBondIdx(), 0);
      Qv3DToBondStereo(mol, mask.data());
    } else {
      // No double bond here can be stereogenic, so coordinates have nothing to tell; the
      // chirality perception they would start is left to whoever needs it.
      mol.SetPerceived(QvPerceived::BondStereo, true);
    }
  }
}

// The caller's line holds the counts on entry and then serves as the work buffer for every atom
// and bond line, so it must have room for 81 bytes and its contents are lost.
bool QvReadV2000ConnectionTable(qvmolistream& in, char* line, QvMolBase& mol) {
  QvPlatform::qvistream& stream = in.GetStream();
  QvExpandTabs(line);
  size_t length = std::strlen(line);
  if (length < 6) {
    QvSkipMDLDollarLines(stream);
    return false;
  }
  if (!IsCountField(line, length, 0) || !IsCountField(line, length, 3)) {
    QvErrorHandler::Warning("Invalid V2000 counts line for \"%s\": \"%s\"", mol.GetTitle(), line);
    return false;
  }
  // Both fields have passed IsCountField, so the values lie between 0 and 999 and the casts cannot
  // meet a negative number.
  const unsigned atomCount = static_cast<unsigned>(FixedInt(line, length, 0));
  const unsigned bondCount = static_cast<unsigned>(FixedInt(line, length, 3));
  const int listCount = length >= 9 ? FixedInt(line, length, 6) : 0;
  const bool chiral = length >= 15 && FixedInt(line, length, 12) == 1;
  QvSetMDLParity(mol, chiral);

  // Tables grow with the lines actually read, never ahead of the input; each thread keeps
  // its tables from record to record.
  static thread_local std::vector<QvMDLAtomInfo> atoms;
  static thread_local std::vector<unsigned char> mask;
  const QvSystem::QvScratchScope trim(atoms, mask);
  // Entries left from an earlier record point to atoms of another molecule and would also shift
  // the numbering, so both tables start empty.
  atoms.clear();
  mask.clear();
  QvMDLTableFlags flags;
  for (unsigned i = 0; i < atomCount; ++i) {
    if (!ReadTableLine(stream, line, length)) return false;
    QvMDLAtomInfo info;
    info.atom = mol.NewAtom(0u);
    // One entry is added per atom line, in file order, so atom number n of the file is atoms[n -
    // 1] for the bond and property lines.
    atoms.push_back(info);
    if (!ReadAtomLine(line, length, mol, atoms.back(), flags)) return false;
  }
  for (unsigned i = 0; i < bondCount; ++i) {
    if (!ReadTableLine(stream, line, length)) return false;
    if (!ReadBondLine(line, length, mol, atoms, mask, flags)) return false;
  }
  // These lines stand between the bonds and the property block. They are skipped by count, and a
  // zero or negative count skips none.
  for (int i = 0; i < listCount; ++i)
    if (!stream.skipline()) return false;
  bool tableLines = false;
  // The result is not used: a property block that breaks off leaves the atoms and bonds valid, and
  // the table is finished with what was read. The check for stray table lines is asked for only
  // when the counts line declares no atoms.
  ReadPropertyBlock(in, atoms, atomCount, atomCount == 0 ? &tableLines : nullptr);
  if (tableLines) {
    // A table declared empty but followed by atom or V3000 lines: the counts line is damaged.
    QvErrorHandler::Warning("V2000 record \"%s\" declares no atoms but holds atom lines",
                            mol.GetTitle());
    return false;
  }
  QvFinishMDLTable(in, mol, atoms, mask, flags, false);
  if (in.GetFlavor(in.GetFormat()) & 0x8) QvCreateMDLStereoGroup(mol, false);
  return true;
}

bool QvReadMDLFile(qvmolistream& in, QvMolBase& mol, unsigned /*flags*/) {
  QvPlatform::qvistream& stream = in.GetStream();
  std::string countsLine;
  bool sawContent = false;
  bool table = false;
  if (ReadHeaderImpl(in, mol, countsLine, sawContent)) {
    char line[kLineSize];
    // Filling the buffer gives the version test below defined bytes to compare even when the
    // counts line ends before column 35.
    std::memset(line, ' ', kLineSize - 1);
    line[kLineSize - 1] = '\0';
    bool haveCounts = true;
    if (!countsLine.empty()) {
      const size_t n = std::min<size_t>(countsLine.size(), kLineSize - 1);
      std::memcpy(line, countsLine.data(), n);
      if (n < kLineSize - 1) line[n] = '\0';
    } else {
      // The blanks after a short line's terminator keep "V3000" from matching there.
      haveCounts = stream.getline(line, kLineSize);
    }
    if (haveCounts) {
      // The version mark starts at index 34. Anything else there, including nothing at all, is
      // read as V2000.
      if (std::memcmp(line + 34, "V3000", 5) == 0) {
        table = QvReadV3000ConnectionTable(in, line, mol);
      } else {
        table = QvReadV2000ConnectionTable(in, line, mol);
      }
    }
  }
  if (table) {
    QvReadMDLRecordEnd(in, mol, in.GetFormat() == QvFormat::SDF);
    return true;
  }
  // Blank lines at the end of a file set no content flag, so they end the reading without a
  // warning.
  if (sawContent && in.IsAtEnd())
    QvErrorHandler::Warning("MDL record \"%s\" is cut short by the end of the input",
                            mol.GetTitle());
  // Moves past the rest of the failed record, so that the next call can start with the one after
  // it.
  QvSkipToSDRecordEnd(in);
  return false;
}

}  // namespace QvChem

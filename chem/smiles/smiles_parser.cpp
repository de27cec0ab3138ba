/*
 * Reads a SMILES string into a molecule in one pass from left to right. ParseTokens handles one
 * token at a time and keeps the open state in members: current_ is the atom the next bond starts
 * from, pendingOrder_ and pendingDirection_ wait for that bond, and branches_ and rings_ hold what
 * is still open. Parse then ends leftover rings with dummy atoms and calls Finish, even after a
 * failed read, so that what was read is completed. QvParseSmiles adds the last step, turning bond
 * types into orders by kekulization or by copying them.
 */
#include "chem/smiles/smiles_parser.h"

#include <cctype>   // the title is trimmed by the C library's space test
#include <cstring>
#include <memory>
#include <string>

#include "chem/model/chem_predicates.h"  // counting bonds left aromatic
#include "chem/model/element_data.h"     // element symbols for bracket atoms
#include "chem/perception/kekulize.h"
#include "chem/smiles/cxsmiles.h"  // the blocks after the SMILES
#include "foundation/error_handler.h"

namespace QvChem {

namespace {

constexpr unsigned kRingNumbers = 100;
constexpr unsigned kMaxStereoHydrogens = 8;
constexpr unsigned kMaxChiralValue = 30;
// Bracket numbers longer than this are refused, so that none wraps around 32 bits.
constexpr unsigned kMaxNumberDigits = 9;
constexpr size_t kLongestEchoedText = 2048;
// Mass numbers have at most three digits; element numbers end with the element table.
constexpr unsigned kMaxMassNumber = 999;
constexpr unsigned kMaxAtomicNumber = 118;
// 10 marks a closure end where no direction was written, which keeps it apart from the 0 of an
// ordinary bond. 99 marks a bond whose directions are kept in closureDirections_.
constexpr int kNoDirectionWritten = 10;
constexpr int kClosureBondMark = 99;

const QvSmilesParserOptions kDefaultOptions;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLower(char c) { return c >= 'a' && c <= 'z'; }
bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }

// Atomic numbers by symbol letters: [first letter][second letter + 1, 0 for none].
class SymbolIndex {
 public:
  // Fills the table from the element symbols, so that a lookup is one array access. For "Cl" the
  // row is 2 and the column 12, the second letter's offset plus one; column 0 serves the
  // one-letter symbols.
  SymbolIndex() {
    for (unsigned n = 1; n <= 118; ++n) {
      const char* symbol = QvGetAtomicSymbol(n);
      if (symbol == nullptr || !IsUpper(symbol[0])) continue;
      const unsigned second = IsLower(symbol[1]) ? unsigned(symbol[1] - 'a') + 1 : 0;
      numbers_[symbol[0] - 'A'][second] = static_cast<uint8_t>(n);
    }
  }
  // first in either case, second lower case or 0; 0 when no element has the symbol.
  unsigned Find(char first, char second) const {
    const unsigned row = unsigned(std::tolower(static_cast<unsigned char>(first)) - 'a');
    const unsigned column = second ? unsigned(second - 'a') + 1 : 0;
    return numbers_[row][column];
  }

 private:
  uint8_t numbers_[26][27] = {};
};

const SymbolIndex& Symbols() {
  static const SymbolIndex index;
  return index;
}

// Second letters that turn "D" and "T" into element symbols rather than isotopes.
bool MakesElementAfterD(char c) { return c == 'b' || c == 's' || c == 'y'; }
// The test for 0 is needed because strchr also finds the terminating null, which would make a "T"
// at the end of the text look like an element.
bool MakesElementAfterT(char c) { return c != 0 && std::strchr("abcehilms", c) != nullptr; }

// Walks the bond list of the atom with fewer bonds: a hub atom closing thousands of rings
// would otherwise make the test quadratic.
bool AlreadyBonded(const QvAtomBase* a, const QvAtomBase* b) {
  return a->GetExplicitDegree() <= b->GetExplicitDegree() ? a->IsConnected(b) : b->IsConnected(a);
}

unsigned BondSymbolOrder(char c) {
  switch (c) {
    case '-': return 1;
    case '=': return 2;
    case '#': return 3;
    case '$': return 4;
    case ':': return 5;
    default: return 0;
  }
}

}  // namespace

// Says which bracket elements become aromatic when written in lower case. Other lower-case symbols
// are not refused by the bracket parser: "[cl]" is read as a plain, non-aromatic chlorine.
bool QvIsAromaticBracketElement(unsigned atomicNum) {
  switch (atomicNum) {
    case 5: case 6: case 7: case 8: case 15: case 16:   // b c n o p s
    case 13: case 14: case 31: case 32: case 33: case 34:  // al si ga ge as se
    case 49: case 50: case 51: case 52:                  // in sn sb te
    case 81: case 82: case 83: case 84:                  // tl pb bi po
      return true;
    default:
      return false;
  }
}

// The options are kept by pointer, not copied, so they must outlive the parser.
QvSmilesParser::QvSmilesParser(const QvSmilesParserOptions* options)
    : options_(options ? options : &kDefaultOptions) {}

QvSmilesParser::~QvSmilesParser() = default;

// Forgets what belongs to the previous molecule, whose atoms and bonds the records point to.
// ParseTokens calls it when a parser is used again, so a new member that holds parse state must be
// cleared here too.
void QvSmilesParser::ResetState() {
  pos_ = start_ = smilesEnd_ = nullptr;
  pendingDirection_ = 0;
  pendingOrder_ = 0;
  firstNewAtomIdx_ = 0;
  firstNewGroup_ = 0;
  current_ = nullptr;
  branches_.clear();
  attachments_.clear();
  for (QvBondBase*& ring : rings_) ring = nullptr;
  openRings_ = 0;
  stereoHydrogens_.clear();
  chiralities_.clear();
  bondDirections_.clear();
  closureDirections_.clear();
  bracketAtoms_.clear();
  reaction_ = false;
  reactionRole_ = 0;
  ambiguousTitle_ = false;
}

// Consumes the character at fault, if any, so that the caret line points at it.
bool QvSmilesParser::Reject() {
  if (*pos_ != '\0') ++pos_;
  return false;
}

// Reads digits up to the first other character. No digit at all gives 0 and true, so callers that
// need a number test for a digit first. A tenth digit is refused before it is added.
bool QvSmilesParser::ReadNumber(unsigned& value) {
  value = 0;
  unsigned digits = 0;
  while (IsDigit(*pos_)) {
    if (++digits > kMaxNumberDigits) return Reject();
    value = value * 10 + unsigned(*pos_ - '0');
    ++pos_;
  }
  return true;
}

// As ReadNumber, but strict mode refuses a leading zero.
bool QvSmilesParser::ReadNumberStrict(unsigned& value) {
  if (options_->strict && *pos_ == '0') return Reject();
  return ReadNumber(value);
}

// An order needs an atom to start from. Strict mode refuses a second symbol in a row, while
// lenient mode lets the last one win, so "C-=C" is a double bond there.
bool QvSmilesParser::SetPendingOrder(unsigned order) {
  if (current_ == nullptr) return false;
  if (options_->strict && pendingOrder_ != 0) return false;
  pendingOrder_ = order;
  return true;
}

bool QvSmilesParser::SetPendingDirection(int direction) {
  if (current_ == nullptr) return false;
  if (options_->strict && pendingOrder_ != 0) return false;
  pendingDirection_ = direction;
  return true;
}

// Creates an atom, bonds it to current_ and makes it the new current_. A written order wins;
// otherwise the bond has type 5 between two aromatic atoms and 1 in other cases. The pending order
// and direction are used up by this bond. After "." no bond is made, because current_ is null.
QvAtomBase* QvSmilesParser::AddAtom(QvMolBase& mol, unsigned atomicNum, bool aromatic) {
  QvAtomBase* atom = mol.NewAtom(atomicNum);
  if (atom == nullptr) return nullptr;
  if (aromatic) atom->SetAromatic(true);
  if (reactionRole_ != 0) atom->SetRxnRole(reactionRole_);
  if (current_ != nullptr) {
    QvBondBase* bond = mol.NewBond(current_, atom, 0);
    if (bond == nullptr) return nullptr;
    unsigned type = 1;
    if (pendingOrder_ != 0)
      type = pendingOrder_;
    else if (aromatic && current_->IsAromatic())
      type = 5;
    bond->SetIntType(static_cast<int>(type));
    pendingOrder_ = 0;
    if (pendingDirection_ != 0) {
      bondDirections_.push_back({bond, pendingDirection_});
      pendingDirection_ = 0;
    }
  } else {
    // Lenient "(C)C": branches opened without an atom start from the first atom made.
    for (auto entry = branches_.rbegin(); entry != branches_.rend() && *entry == nullptr; ++entry)
      *entry = atom;
  }
  current_ = atom;
  return atom;
}

// Handles both ends of a ring number, which is free again after the second. The first end creates
// a bond without an end atom, of type 0 if no order was written; the second fills in the atom. The
// order may stand at either end: "C=1CCCCC1" gives a double bond, and two differing orders are
// refused.
bool QvSmilesParser::CloseRing(QvMolBase& mol, unsigned number) {
  if (current_ == nullptr) return false;
  QvBondBase*& slot = rings_[number];
  if (slot == nullptr) {
    // Made now, not at the closing digit, so that the ring bond takes its written place among the
    // opener's neighbours, on which stereo depends.
    QvBondBase* bond = mol.NewBond(current_, nullptr, 0);
    if (bond == nullptr) return false;
    bond->SetIntType(static_cast<int>(pendingOrder_));
    if (pendingDirection_ != 0) bondDirections_.push_back({bond, pendingDirection_});
    slot = bond;
    ++openRings_;
  } else {
    QvBondBase* bond = slot;
    QvAtomBase* opener = bond->GetBgn();
    // Refuses a ring of one atom, as in "C11", and a second bond between joined atoms, as in
    // "C1C1".
    if (opener == current_ || AlreadyBonded(opener, current_)) return false;
    if (!bond->SetEnd(current_)) return false;
    if (bond->GetIntType() == 0) {
      unsigned type = 1;
      if (pendingOrder_ != 0)
        type = pendingOrder_;
      else if (opener->IsAromatic() && current_->IsAromatic())
        type = 5;
      bond->SetIntType(static_cast<int>(type));
    } else if (pendingOrder_ != 0 && unsigned(bond->GetIntType()) != pendingOrder_) {
      return false;
    }
    // The direction was written at the closing atom; records read from the begin atom.
    if (pendingDirection_ != 0) bondDirections_.push_back({bond, -pendingDirection_});
    slot = nullptr;
    --openRings_;
  }
  pendingOrder_ = 0;
  pendingDirection_ = 0;
  return true;
}

// Reads what follows "&": an optional bond symbol and a number, either one digit or "%" with two.
// The first use of a number is only remembered in attachments_; the second creates the bond and
// frees the number. One left alone becomes a dummy atom in Finish. current_ must not be null,
// which the caller checks.
bool QvSmilesParser::AttachmentClosure(QvMolBase& mol) {
  unsigned order = 0;
  int direction = 0;
  const char symbol = *pos_;
  if (const unsigned symbolOrder = BondSymbolOrder(symbol)) {
    order = symbolOrder;
    ++pos_;
  } else if (symbol == '/' || symbol == '\\') {
    order = 1;
    direction = symbol == '/' ? -1 : +1;
    ++pos_;
    if (symbol == '\\' && *pos_ == '\\') ++pos_;
  }

  unsigned number = 0;
  if (IsDigit(*pos_)) {
    number = unsigned(*pos_++ - '0');
  } else if (*pos_ == '%') {
    ++pos_;
    if (!IsDigit(pos_[0])) return Reject();
    // Steps over the good first digit, so that Reject consumes the bad one and the caret stands
    // under it.
    if (!IsDigit(pos_[1])) return ++pos_, Reject();
    number = unsigned(pos_[0] - '0') * 10 + unsigned(pos_[1] - '0');
    pos_ += 2;
  } else {
    return Reject();
  }

  auto open = attachments_.begin();
  while (open != attachments_.end() && open->number != number) ++open;
  if (open == attachments_.end()) {
    attachments_.push_back({current_, number, order, direction});
    return true;
  }

  // The order at this end counts first, then the one at the other end, then the aromatic rule. In
  // "C&=1.C&1" the second end takes the 2 of the first.
  unsigned type = order;
  if (open->order != 0 && order != 0 && open->order != order) return false;
  if (type == 0) type = open->order;
  if (type == 0) type = open->atom->IsAromatic() && current_->IsAromatic() ? 5 : 1;
  if (open->atom == current_ || AlreadyBonded(open->atom, current_)) return false;
  QvBondBase* bond = mol.NewBond(open->atom, current_, 0);
  if (bond == nullptr) return false;
  bond->SetIntType(static_cast<int>(type));
  // The mark keeps AssignBondStereo from reading this record as a direction; those written at the
  // two ends go into the map entry below.
  bondDirections_.push_back({bond, kClosureBondMark});
  QvClosureDirection entry;
  entry.bondIdx = bond->GetIdx();
  entry.bond = bond;
  entry.firstAtom = open->atom;
  entry.firstDirection = open->direction != 0 ? open->direction : kNoDirectionWritten;
  entry.secondAtom = current_;
  entry.secondDirection = direction != 0 ? direction : kNoDirectionWritten;
  if (!closureDirections_.emplace(entry.bondIdx, entry).second) return false;
  attachments_.erase(open);
  return true;
}

// Reads what follows the first "@". A plain "@" is 1 and "@@" is 2, and a number or a class such
// as "@TH2" can give the value instead. Values of the other classes are checked for range and then
// dropped. The value is only recorded here, since the atom's neighbours are not complete before
// the whole text is read.
bool QvSmilesParser::ParseChirality(QvAtomBase* atom) {
  // "@TH", "@SP", "@OH", "@TB", "@AL" with the largest number each class allows.
  struct ChiralClass {
    char first, second;
    unsigned largest;
  };
  static constexpr ChiralClass kClasses[] = {
      {'T', 'H', 2}, {'S', 'P', 3}, {'O', 'H', 30}, {'T', 'B', 20}, {'A', 'L', 2}};

  unsigned value = 1;
  bool recordable = true;  // only the plain and the "@TH" forms become atom stereo
  if (*pos_ == '@') {
    while (*pos_ == '@') {
      ++pos_;
      if (++value > kMaxChiralValue) return false;
    }
  } else if (IsDigit(*pos_)) {
    if (!ReadNumberStrict(value)) return false;
    if (value > kMaxChiralValue) return false;
  } else {
    for (const ChiralClass& chiralClass : kClasses) {
      if (pos_[0] != chiralClass.first || pos_[1] != chiralClass.second) continue;
      pos_ += 2;
      recordable = chiralClass.first == 'T' && chiralClass.second == 'H';
      if (IsDigit(*pos_)) {
        if (!ReadNumberStrict(value)) return false;
        if (value > chiralClass.largest) return false;
      }
      break;
    }
  }
  if (recordable && (value == 1 || value == 2))
    chiralities_.push_back({atom, value == 1 ? QvAtomStereo::Left : QvAtomStereo::Right});
  return true;
}

// Reads a bracket atom up to "]": mass number, symbol, then hydrogens, charge and chirality in
// free order, and an atom class last. The atom is created as soon as the symbol is known, so it
// stays in the molecule after a later error.
bool QvSmilesParser::ParseBracketAtom(QvMolBase& mol) {
  const bool strict = options_->strict;
  unsigned massNumber = 0;
  if (!ReadNumber(massNumber)) return false;
  if (massNumber > kMaxMassNumber) return false;

  unsigned atomicNum = 0;
  bool aromatic = false;
  unsigned rGroupNumber = 0;
  const char* nameBegin = nullptr;
  const char* nameEnd = nullptr;
  const char first = *pos_;
  // A capital with two or more small letters is taken as a name, so "[Phe]" becomes an atom of
  // number 0 called Phe. The test must stand before the element lookup, which would take only the
  // first one or two letters.
  if (IsUpper(first) && IsLower(pos_[1]) && IsLower(pos_[2])) {
    nameBegin = pos_++;
    while (IsLower(*pos_)) ++pos_;
    nameEnd = pos_;
  } else if (first == '#') {
    ++pos_;
    if (!IsDigit(*pos_)) return Reject();
    if (!ReadNumber(atomicNum)) return false;
    if (atomicNum > kMaxAtomicNumber) return false;
  } else if (first == '*') {
    ++pos_;
  } else if ((first == 'R' || first == 'r') && pos_[1] >= '1' && pos_[1] <= '9') {
    if (strict) return Reject();
    ++pos_;
    // The number is stored as the atom's map index, so "[R2]" gets 2. With a letter after the R,
    // as in "[Ru]", the element lookup is reached instead.
    if (!ReadNumber(rGroupNumber)) return false;
  } else if (((first == 'D' || first == 'd') && !MakesElementAfterD(pos_[1])) ||
             ((first == 'T' || first == 't') && !MakesElementAfterT(pos_[1]))) {
    if (strict) return Reject();
    ++pos_;
    atomicNum = 1;
    // The letter fixes the mass and replaces a number written before it: "[D]" is hydrogen with
    // mass 2.
    massNumber = (first == 'D' || first == 'd') ? 2 : 3;
  } else if (IsUpper(first) || IsLower(first)) {
    const char second = pos_[1];
    // Two letters are tried before one, so "[Cl]" is not read as carbon. If the pair is no
    // element, the first letter is tried alone and the second is left to the property loop, which
    // refuses a letter it does not know.
    if (IsLower(second) && (atomicNum = Symbols().Find(first, second)) != 0) {
      pos_ += 2;
    } else if ((atomicNum = Symbols().Find(first, 0)) != 0) {
      ++pos_;
    } else {
      return Reject();
    }
    aromatic = IsLower(first) && QvIsAromaticBracketElement(atomicNum);
  } else {
    return Reject();
  }

  QvAtomBase* atom = AddAtom(mol, atomicNum, aromatic);
  if (atom == nullptr) return false;
  if (massNumber != 0) atom->SetIsotope(massNumber);
  if (nameBegin != nullptr) atom->SetName(std::string(nameBegin, nameEnd));
  if (rGroupNumber != 0) atom->SetMapIdx(rGroupNumber);
  // Atoms listed here get no hydrogens from the valence rule, so "[C]" stays without.
  bracketAtoms_.push_back(atom);

  unsigned hydrogenCount = 0;
  bool hydrogensWritten = false;
  int charge = 0;
  bool chiral = false;
  for (;;) {
    const char c = *pos_;
    if (c == ']') {
      ++pos_;
      break;
    }
    if (c == 'H') {
      ++pos_;
      if (hydrogenCount != 0) return false;
      hydrogenCount = 1;
      if (IsDigit(*pos_) && !ReadNumberStrict(hydrogenCount)) return false;
      hydrogensWritten = true;
    } else if (c == '+' || c == '-') {
      ++pos_;
      if (charge != 0) return false;
      unsigned magnitude = 1;
      if (IsDigit(*pos_)) {
        if (!ReadNumberStrict(magnitude)) return false;
      } else {
        // Repeated signs add one each, so "++" is 2, the same as "+2".
        for (; *pos_ == c; ++pos_)
          if (++magnitude > 999999999u) return Reject();
      }
      charge = c == '+' ? int(magnitude) : -int(magnitude);
      // A charge the atom cannot hold is refused, not stored wrapped around.
      if (charge != 0 && (!atom->SetFormalCharge(charge) || atom->GetFormalCharge() != charge)) {
        atom->SetFormalCharge(0);
        return false;
      }
    } else if (c == '@') {
      ++pos_;
      if (chiral) return false;
      chiral = true;
      if (!ParseChirality(atom)) return false;
    } else if (c == ':') {
      ++pos_;
      if (!IsDigit(*pos_)) return Reject();
      unsigned atomClass = 0;
      if (!ReadNumberStrict(atomClass)) return false;
      if (atomClass != 0) atom->SetMapIdx(atomClass);
      if (*pos_ != ']') return Reject();
    } else {
      return Reject();
    }
  }

  if (!hydrogensWritten) return true;
  // Without chirality the hydrogens are stored as a count. With it they become real atoms below,
  // because the neighbour list that carries the stereo needs entries for them.
  if (!chiral) {
    // Likewise a hydrogen count beyond what the atom holds.
    atom->SetImplicitHCount(hydrogenCount);
    if (atom->GetImplicitHCount() == hydrogenCount) return true;
    atom->SetImplicitHCount(0);
    return false;
  }
  if (hydrogenCount == 0) return true;
  if (hydrogenCount > kMaxStereoHydrogens) {
    // Not subject to quiet: the count is refused, not merely misread.
    QvSystem::QvErrorHandler::Warning(
        "Maximum of 8 explicit stereo hydrogens exceeded in SMILES input");
    return false;
  }
  // Made before any ring closure or branch bond of the atom, so the neighbour order stays
  // that of the SMILES text.
  for (unsigned i = 0; i < hydrogenCount; ++i) {
    QvAtomBase* hydrogen = mol.NewAtom(1);
    if (hydrogen == nullptr) return false;
    QvBondBase* bond = mol.NewBond(atom, hydrogen, 0);
    if (bond == nullptr) return false;
    bond->SetIntType(1);
    if (reactionRole_ != 0) hydrogen->SetRxnRole(reactionRole_);
  }
  // The extension reader receives these counts; the added hydrogens take atom indices although the
  // text shows no separate atom for them.
  stereoHydrogens_.push_back({atom, hydrogenCount});
  return true;
}

bool QvSmilesParser::OfferExtensionBlock(QvMolBase& mol) {
  std::vector<QvStereoHydrogenRecord> records;
  for (const StereoHydrogens& made : stereoHydrogens_)
    if (made.atom) records.push_back({made.atom->GetIdx(), made.count});
  return QvReadCxSmilesExtensions(mol, pos_, firstNewAtomIdx_, records, &pos_, ambiguousTitle_);
}

// Reads tokens until the text ends or a space or tab follows, and returns false at the first one
// refused. pos_ moves past a character before the switch, so the cases find the next one in *pos_.
// The atom index and group count taken here let the finishing steps tell new parts of the molecule
// from older ones.
bool QvSmilesParser::ParseTokens(QvMolBase& mol, const char* text) {
  if (used_) ResetState();
  used_ = true;
  pos_ = start_ = text;
  firstNewAtomIdx_ = mol.GetMaxAtomIdx();
  firstNewGroup_ = mol.NumGroups();
  const bool strict = options_->strict;
  if (!strict)
    while (*pos_ == ' ') ++pos_;

  for (;;) {
    const unsigned char c = static_cast<unsigned char>(*pos_);
    if (c == '\0') {
      smilesEnd_ = pos_;
      return true;
    }
    ++pos_;
    bool ok = true;
    switch (c) {
      case ' ':
      case '\t':
        smilesEnd_ = pos_ - 1;
        if (options_->extensions) {
          while (*pos_ == ' ' || *pos_ == '\t') ++pos_;
          if (*pos_ == '|') return OfferExtensionBlock(mol);
        }
        return true;
      case 'B':
        if (*pos_ == 'r' || (*pos_ == 'R' && !strict)) {
          ++pos_;
          ok = AddAtom(mol, 35, false) != nullptr;
        } else {
          ok = AddAtom(mol, 5, false) != nullptr;
        }
        break;
      case 'C':
        if (*pos_ == 'l' || (*pos_ == 'L' && !strict)) {
          ++pos_;
          ok = AddAtom(mol, 17, false) != nullptr;
        } else {
          ok = AddAtom(mol, 6, false) != nullptr;
        }
        break;
      case 'N': ok = AddAtom(mol, 7, false) != nullptr; break;
      case 'O': ok = AddAtom(mol, 8, false) != nullptr; break;
      case 'P': ok = AddAtom(mol, 15, false) != nullptr; break;
      case 'S': ok = AddAtom(mol, 16, false) != nullptr; break;
      case 'F': ok = AddAtom(mol, 9, false) != nullptr; break;
      case 'I': ok = AddAtom(mol, 53, false) != nullptr; break;
      case 'c': ok = AddAtom(mol, 6, true) != nullptr; break;
      case 'n': ok = AddAtom(mol, 7, true) != nullptr; break;
      case 'o': ok = AddAtom(mol, 8, true) != nullptr; break;
      case 'p': ok = AddAtom(mol, 15, true) != nullptr; break;
      case 's': ok = AddAtom(mol, 16, true) != nullptr; break;
      case 'b':
        if (strict) {
          ok = false;
        } else if (*pos_ == 'r' || *pos_ == 'R') {
          ++pos_;
          ok = AddAtom(mol, 35, false) != nullptr;
        } else {
          ok = AddAtom(mol, 5, true) != nullptr;
        }
        break;
      case '*': ok = AddAtom(mol, 0, false) != nullptr; break;
      case 'H':
      case 'h':
        ok = !strict && AddAtom(mol, 1, false) != nullptr;
        break;
      case 'D':
      case 'd':
      case 'T':
      case 't': {
        QvAtomBase* hydrogen = strict ? nullptr : AddAtom(mol, 1, false);
        ok = hydrogen != nullptr;
        if (ok) hydrogen->SetIsotope(c == 'D' || c == 'd' ? 2 : 3);
        break;
      }
      case '[': ok = ParseBracketAtom(mol); break;
      case '-':
      case '=':
      case '#':
      case '$':
      case ':':
        ok = SetPendingOrder(BondSymbolOrder(static_cast<char>(c)));
        break;
      case '/': ok = SetPendingDirection(-1); break;
      case '\\':
        ok = SetPendingDirection(+1);
        if (ok && !strict && *pos_ == '\\') ++pos_;
        break;
      case '0': case '1': case '2': case '3': case '4':
      case '5': case '6': case '7': case '8': case '9':
        ok = CloseRing(mol, c - '0');
        break;
      case '%':
        if (current_ == nullptr) {
          ok = false;
        } else if (!IsDigit(pos_[0])) {
          ok = Reject();
        } else if (!IsDigit(pos_[1])) {
          ++pos_;
          ok = Reject();
        } else {
          const unsigned number = unsigned(pos_[0] - '0') * 10 + unsigned(pos_[1] - '0');
          pos_ += 2;
          ok = CloseRing(mol, number);
        }
        break;
      case '(':
        ok = pendingOrder_ == 0 && !(strict && current_ == nullptr);
        // The atom is pushed so that ")" can return to it, which lets several branches start from
        // one atom. Refusing a waiting order rules out "C=(O)", where the symbol belongs inside
        // the branch.
        if (ok) branches_.push_back(current_);
        break;
      case ')':
        ok = pendingOrder_ == 0 && !branches_.empty() && !(strict && current_ == nullptr);
        if (ok) {
          current_ = branches_.back();
          branches_.pop_back();
        }
        break;
      case '.':
        ok = pendingOrder_ == 0 && !(strict && current_ == nullptr);
        // The next atom starts without a bond. Open rings are not checked here, so "C1.C1" joins
        // two atoms by a ring number.
        current_ = nullptr;
        break;
      case '>':
        // Rings must be closed before ">", otherwise a ring bond could join atoms of two roles.
        // The role goes from 0 to 2 and then to 3, and a third ">" is refused; Finish turns the
        // role 0 of the atoms before the first into 1.
        ok = pendingOrder_ == 0 && openRings_ == 0 && reactionRole_ != 3;
        if (ok) {
          current_ = nullptr;
          if (reactionRole_ == 0) {
            reactionRole_ = 2;
            reaction_ = true;
          } else {
            reactionRole_ = 3;
          }
        }
        break;
      case '&':
        ok = !strict && current_ != nullptr && AttachmentClosure(mol);
        break;
      case '{':
        // Lenient mode accepts a single listed letter in braces, such as "{X}", and skips it
        // without effect on the molecule. The end of the text is tested apart because strchr finds
        // the null too.
        if (strict) {
          ok = false;
        } else if (*pos_ == '\0' || std::strchr("ACENQRSTXZct", *pos_) == nullptr) {
          ok = Reject();
        } else if (pos_[1] != '}') {
          ++pos_;
          ok = Reject();
        } else {
          pos_ += 2;
        }
        break;
      default:
        ok = false;  // "|" and above, bytes above 127, and everything not listed
        break;
    }
    if (!ok) return false;
  }
}

// Trims white space at both ends and leaves the title as it was when nothing remains. The casts
// matter because isspace is undefined for negative values other than EOF.
void QvSmilesParser::StoreTitle(QvMolBase& mol, const char* from) const {
  while (*from != '\0' && std::isspace(static_cast<unsigned char>(*from))) ++from;
  const char* end = from + std::strlen(from);
  while (end > from && std::isspace(static_cast<unsigned char>(end[-1]))) --end;
  if (end > from) mol.SetTitle(std::string(from, end));
}

bool QvSmilesParser::ReportProblem(const char* message) const {
  if (options_->quiet) return false;
  QvSystem::QvErrorHandler::Warning("Problem parsing SMILES:");
  if (message != nullptr) QvSystem::QvErrorHandler::Warning("%s", message);
  const size_t consumed = static_cast<size_t>(pos_ - start_);
  if (std::strlen(start_) < kLongestEchoedText && consumed > 0) {
    QvSystem::QvErrorHandler::Warning("%s", start_);
    // The caret goes under the last character consumed: when "CCx" fails at "x", three are
    // consumed, so two spaces come first. The test for 0 above keeps consumed - 1 from wrapping
    // around.
    QvSystem::QvErrorHandler::Warning("%s^\n", std::string(consumed - 1, ' ').c_str());
  }
  return false;
}

bool QvSmilesParser::Parse(QvMolBase& mol, const char* text) {
  if (text == nullptr) return false;
  const bool tokensRead = ParseTokens(mol, text);

  const char* message = nullptr;
  // Runs after a failed read as well, so that open ring bonds still get an end atom.
  for (unsigned number = 0; number < kRingNumbers; ++number) {
    QvBondBase* bond = rings_[number];
    if (bond == nullptr) continue;
    // A dummy atom marks where the ring was left open; its mass number names the ring.
    QvAtomBase* dummy = mol.NewAtom(0);
    if (dummy != nullptr) {
      if (number != 0) dummy->SetIsotope(number);
      bond->SetEnd(dummy);
    }
    if (bond->GetIntType() == 0) bond->SetIntType(1);
    rings_[number] = nullptr;
    message = "Unclosed ring.";
  }
  openRings_ = 0;
  if (message == nullptr && options_->strict && current_ == nullptr) {
    if (*start_ == '\0')
      message = "Empty string is not allowed in strict mode";
    else if (*start_ == ' ')
      message = "Leading space is not allowed in strict mode";
    else
      message = "Strict mode without previous atom.";
  }
  if (message == nullptr && pendingOrder_ != 0) message = "Bond without end atom.";
  if (message == nullptr && !branches_.empty()) message = "Unclosed branch.";
  // A reaction needs both ">" signs: "C>C" stops at role 2 and fails here.
  if (message == nullptr && reaction_ && reactionRole_ != 3) message = "Incorrect reaction role.";

  // Stored before Finish, which prints the title in its warning about an ambiguous one.
  if (tokensRead) StoreTitle(mol, pos_);

  if (tokensRead && message == nullptr) {
    bool stereoGroupProblem = false;
    Finish(mol, true, nullptr, &stereoGroupProblem);
    if (stereoGroupProblem) {
      // The removed groups came from the block: keep the block's text in the title.
      const char* from = smilesEnd_ != nullptr && *smilesEnd_ != '\0' ? smilesEnd_ + 1 : pos_;
      StoreTitle(mol, from);
    }
    return true;
  }
  // Completes the part that was read. Cis/trans problems are not reported, as the parse error
  // itself follows.
  Finish(mol, false);
  return ReportProblem(message);
}

bool QvParseSmiles(QvMolBase& mol, const char* smiles, const QvSmilesParserOptions& options) {
  if (smiles == nullptr) return false;
  QvSmilesParser parser(&options);
  if (!parser.Parse(mol, smiles)) {
    QvKekulize(mol);  // orders for whatever was read; the parse has failed already
    return false;
  }
  if (!options.noKekulize) {
    if (QvKekulize(mol)) {
      // Set again because kekulization assigns bond orders, and the stereo read from the text is
      // to stay in force.
      mol.SetPerceived(QvPerceived::AtomStereo | QvPerceived::BondStereo, true);
      return true;
    }
    if (!options.quiet) {
      QvSystem::QvErrorHandler::Warning("%s : unable to Kekulize SMILES:", "QvParseSmiles()");
      QvSystem::QvErrorHandler::Warning("%s", smiles);
    }
    return false;
  }
  std::unique_ptr<QvSystem::QvIterBase<QvBondBase>> bonds(mol.GetBonds());
  for (; bonds->IsValid(); bonds->Next()) {
    QvBondBase* bond = bonds->Target();
    // Types become orders unchanged, so bonds of type 5 end with order 5; the count below warns
    // about them.
    bond->SetOrder(static_cast<unsigned>(bond->GetIntType()));
  }
  // Orders changed, so bond stereo is no longer perceived, whatever the model's SetOrder
  // decides for bonds that had no order yet.
  mol.SetPerceived(QvPerceived::BondStereo, false);
  if (!options.quiet && QvCount(mol, QvHasOrder(5)) != 0)
    QvSystem::QvErrorHandler::Warning(
        "%s : molecule has bond(s) with incorrect bond order due to skipping kekulization!",
        "QvParseSmiles()");
  return true;
}

bool QvParseSmiles(QvMolBase& mol, const std::string& smiles,
                   const QvSmilesParserOptions& options) {
  // Passing c_str() ends the text at the first null character, even if the string goes on.
  return QvParseSmiles(mol, smiles.c_str(), options);
}

bool QvParseSmiles(QvMolBase& mol, const std::string& smiles, bool noKekulize, bool strict) {
  QvSmilesParserOptions options;
  options.noKekulize = noKekulize;
  options.strict = strict;
  return QvParseSmiles(mol, smiles.c_str(), options);
}

}  // namespace QvChem

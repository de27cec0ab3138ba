// Atom tokens, bond symbols and ring-closure numbers of the SMILES writer.

#include <string>

#include "chem/model/element_data.h"
#include "chem/smiles/smiles_parser.h"  // QvIsAromaticBracketElement
#include "chem/smiles/smiles_write_table.h"
#include "chem/smiles/smiles_writer.h"

namespace QvChem {
namespace {

// Collects the digits lowest first, then pushes them in reverse. The do-while makes 0 come out as
// "0", and 24 places hold the 20 digits of the largest 64-bit value.
void AppendUnsigned(std::string& text, unsigned long long value) {
  char digits[24];
  unsigned count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (count > 0) text.push_back(digits[--count]);
}

// Lower case only where the reader takes the lower-case symbol as an aromatic atom; any
// other aromatic element would come back as a different, non-aromatic atom.
bool WrittenInLowerCase(const QvAtomBase& atom, unsigned flags) {
  if (!atom.IsAromatic() || (flags & QvSmilesFlag::Kekule)) return false;
  const unsigned atomicNum = atom.GetAtomicNum();
  return *QvGetAtomicSymbol(atomicNum) != '\0' && QvIsAromaticBracketElement(atomicNum);
}

// The organic-subset valence table: whether the bare symbol would not read back with this
// valence and hydrogen count.
bool NeedsBrackets(unsigned atomicNum, unsigned valence, unsigned hydrogens, bool lowerCase) {
  // Carbon of valence 4 stays bare; at valence 3 it needs brackets, because a reader would fill
  // the bare symbol up with a hydrogen. Above 4 only hydrogens force them. Aromatic nitrogen of
  // valence 3 with a hydrogen becomes [nH], since a bare n does not show that hydrogen. Elements
  // without a case are bracketed whatever their valence.
  switch (atomicNum) {
    case 0: return hydrogens > 0;
    case 5: return valence < 3 || (valence > 3 && hydrogens > 0);
    case 6: return valence < 4 || (valence > 4 && hydrogens > 0);
    case 7:
    case 15:
      return valence <= 2 || valence == 4 || (valence == 3 && lowerCase && hydrogens > 0) ||
             (valence == 5 && hydrogens > 1) || (valence > 5 && hydrogens > 0);
    case 8: return valence < 2 || (valence > 2 && hydrogens > 0);
    case 16:
      return valence == 0 || valence == 1 || valence == 3 || valence == 5 ||
             ((valence == 4 || valence == 6) && hydrogens > 1) || (valence > 6 && hydrogens > 0);
    case 9:
    case 17:
    case 35:
    case 53:
      return valence == 0 || (valence > 1 && hydrogens > 0);
    default: return true;
  }
}

// Names the reader takes back as names: an upper-case letter and at least two lower-case
// ones. Anything else could read as an element, an R group, or break the text.
bool IsReadableAtomName(const char* name) {
  // An empty name fails here. "Ala" passes with two lower-case letters, while "Al" fails the final
  // count with one, as it would read as aluminium.
  if (!(name[0] >= 'A' && name[0] <= 'Z')) return false;
  unsigned lower = 0;
  for (const char* c = name + 1; *c != '\0'; ++c, ++lower)
    if (!(*c >= 'a' && *c <= 'z')) return false;
  return lower >= 2;
}

}  // namespace

// 7 gives "7" and 12 gives "%12". Only the last two digits are written, so callers must keep the
// number below 100.
void QvWriteRingNumber(std::string& text, unsigned number) {
  if (number < 10) {
    text.push_back(static_cast<char>('0' + number));
    return;
  }
  text.push_back('%');
  text.push_back(static_cast<char>('0' + number / 10 % 10));
  text.push_back(static_cast<char>('0' + number % 10));
}

void QvWriteSmilesAtom(std::string& text, const QvAtomBase& atom, unsigned hydrogens, int mark,
                       unsigned flags) {
  flags &= 0xFFFF;
  const unsigned atomicNum = atom.GetAtomicNum();
  const int charge = atom.GetFormalCharge();
  const unsigned mapIdx = atom.GetMapIdx();
  // Both special forms return early, so they carry no isotope, charge, hydrogen count or stereo
  // mark. The R-group form is tried before the name.
  if (atomicNum == 0) {
    if ((flags & QvSmilesFlag::RGroups) && mapIdx != 0) {
      text += "[R";
      AppendUnsigned(text, mapIdx);
      text.push_back(']');
      return;
    }
    const char* name = atom.GetName();
    if ((flags & QvSmilesFlag::AtomNames) && name != nullptr && IsReadableAtomName(name)) {
      text.push_back('[');
      text += name;
      text.push_back(']');
      return;
    }
  }
  const unsigned isotope = (flags & QvSmilesFlag::Isotopes) ? atom.GetIsotope() : 0;
  const unsigned writtenMap = (flags & QvSmilesFlag::AtomMaps) ? mapIdx : 0;
  const char* symbol = QvGetAtomicSymbol(atomicNum);
  const bool lowerCase = WrittenInLowerCase(atom, flags);
  // A centre with two or more hydrogens has equal neighbours and cannot be tetrahedral stereo, so
  // its mark is dropped before it can force brackets.
  const int writtenMark = hydrogens <= 1 ? mark : 0;
  bool brackets = isotope != 0 || charge != 0 || writtenMark != 0 || writtenMap != 0 ||
                  NeedsBrackets(atomicNum, atom.GetValence(), hydrogens, lowerCase);
  // A bare symbol leaves the hydrogens to be worked out from the valence; this flag asks for them
  // to be spelled out, which only the bracket form can do.
  if ((flags & QvSmilesFlag::ImplicitHCount) && hydrogens > 0) brackets = true;

  auto appendSymbol = [&] {
    if (*symbol == '\0') {
      if (atomicNum == 0) {
        text.push_back('*');
      } else {
        text.push_back('#');
        AppendUnsigned(text, atomicNum);
      }
      return;
    }
    // Only the first letter changes case, so Se becomes se.
    text.push_back(lowerCase ? static_cast<char>(symbol[0] - 'A' + 'a') : symbol[0]);
    text += symbol + 1;
  };
  if (!brackets) {
    appendSymbol();
    return;
  }
  // The SMILES grammar fixes the order: isotope, symbol, chirality, hydrogens, charge, map. Carbon
  // with isotope 13 and four hydrogens gives [13CH4]; nitrogen with charge 1 and four hydrogens
  // gives [NH4+], a count of 1 being left out.
  text.push_back('[');
  if (isotope != 0) AppendUnsigned(text, isotope);
  appendSymbol();
  if (writtenMark == 3) text += "@";
  if (writtenMark == 2) text += "@@";
  if (hydrogens > 0) {
    text.push_back('H');
    if (hydrogens > 1) AppendUnsigned(text, hydrogens);
  }
  if (charge != 0) {
    text.push_back(charge > 0 ? '+' : '-');
    // Widened before the sign change, because negating the lowest int would overflow.
    const long long magnitude = charge > 0 ? charge : -static_cast<long long>(charge);
    if (magnitude > 1) AppendUnsigned(text, static_cast<unsigned long long>(magnitude));
  }
  if (writtenMap != 0) {
    text.push_back(':');
    AppendUnsigned(text, writtenMap);
  }
  text.push_back(']');
}

void QvWriteSmilesBond(std::string& text, const QvBondBase& bond, int direction, unsigned flags) {
  flags &= 0xFFFF;
  // A direction takes the place of the order symbol, so it is tested first; -1 falls through to
  // the order.
  if (direction == 1) {
    text.push_back('\\');
    return;
  }
  if (direction == 2) {
    text.push_back('/');
    return;
  }
  const QvAtomBase* begin = bond.GetBgn();
  const QvAtomBase* end = bond.GetEnd();
  // An aromatic bond is implied only between atoms that read back as aromatic; at an end
  // written in upper case it is written by its stored order instead.
  if (bond.IsAromatic() && !(flags & QvSmilesFlag::Kekule) && begin != nullptr &&
      end != nullptr && WrittenInLowerCase(*begin, flags) && WrittenInLowerCase(*end, flags)) {
    if (flags & QvSmilesFlag::ExplicitBonds) text.push_back(':');
    return;
  }
  switch (bond.GetOrder()) {
    // A single bond is normally left out. Between two aromatic atoms a ring bond needs the dash,
    // or it would read back as aromatic, as with the bond joining the two benzene rings of
    // fluorene inside its five-membered ring. The link of biphenyl is outside the rings while its
    // ends are in them, so it stays bare.
    case 1: {
      if (flags & QvSmilesFlag::ExplicitBonds) {
        text.push_back('-');
      } else if (!(flags & QvSmilesFlag::Kekule) && begin != nullptr && end != nullptr &&
                 begin->IsAromatic() && end->IsAromatic() &&
                 (bond.IsInRing() || (!begin->IsInRing() && !end->IsInRing()))) {
        text.push_back('-');
      }
      return;
    }
    case 2: text.push_back('='); return;
    case 3: text.push_back('#'); return;
    case 4: text.push_back('$'); return;
    default: return;
  }
}

int QvSmilesWriteTable::GetBondDirection(const QvAtomBase& from, const QvBondBase& bond) const {
  const int stored = BondRecord(bond.GetIdx()).Direction;
  if (stored == -1) return -1;
  // The direction is stored as seen from the bond's begin atom. Seen from the other end, 3 -
  // stored swaps 1 and 2; the unset value -1 has to return earlier, as it would turn into 4.
  return bond.GetBgn() == &from ? stored : 3 - stored;
}

void QvSmilesWriteTable::SetBondDirection(const QvAtomBase& from, const QvBondBase& bond,
                                         int direction) {
  // Inverse of GetBondDirection, so direction must be 1 or 2 here.
  EditBondRecord(bond.GetIdx()).Direction = bond.GetBgn() == &from ? direction : 3 - direction;
}

}  // namespace QvChem

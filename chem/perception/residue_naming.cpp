/*
 * Writes four-character PDB atom names and serial numbers into a molecule. A hydrogen's name is
 * derived from the heavy atom it sits on, so heavy atoms need their names first; NameHydrogensOf
 * does this for all the hydrogen entry points, which differ in where the hydrogen count comes
 * from. Atoms still unnamed get their element and a counter that restarts where the residue
 * changes. Serial numbers are either rewritten in molecule order or filled in where they are 0.
 */
#include "chem/perception/residue_naming.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "chem/model/bond_base.h"
#include "chem/model/element_data.h"
#include "chem/perception/atom_queries.h"  // QvGetFirstNbr
#include "chem/model/residue.h"
#include "chem/model/residue_tables.h"
#include "foundation/error_handler.h"

namespace QvChem {
namespace {

using AtomIter = QvSystem::QvOwnedIter<QvAtomBase>;
using BondIter = QvSystem::QvOwnedIter<QvBondBase>;

// The element symbol in capitals ("FE"), empty for elements without one.
std::string UpperSymbol(const QvAtomBase& atom) {
  std::string symbol = QvGetAtomicSymbol(atom.GetAtomicNum());
  for (char& c : symbol)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return symbol;
}

// The four characters carry no terminator, so they are copied into a terminated buffer first.
void SetName4(QvAtomBase& atom, const char (&name)[4]) {
  const char text[5] = {name[0], name[1], name[2], name[3], '\0'};
  atom.SetName(text);
}

// The atom's name read as at most four characters.
std::string Name4(const QvAtomBase& atom) {
  const char* name = atom.GetName();
  return name != nullptr ? std::string(name, strnlen(name, 4)) : std::string();
}

// Bonds of order 0 do not count, so an atom held by nothing else is named like a lone one.
bool HasHeavyNeighbour(const QvAtomBase& atom) {
  BondIter bond(atom.GetBonds());
  for (; bond->IsValid(); bond->Next()) {
    const QvAtomBase* nbr = bond->Target()->GetNbr(&atom);
    if (nbr != nullptr && !nbr->IsHydrogen() && bond->Target()->GetOrder() != 0) return true;
  }
  return false;
}

// count decides the numbering and not which hydrogens are visited; below 2 there is no digit. In
// the current style two hydrogens on " CB " become " HB2" and " HB3", and three on " N  " become "
// H1 ", " H2 " and " H3 ". The old style puts the digit first and starts at 1: "1HB ", "2HB ".
void NameHydrogensOf(QvAtomBase& heavy, unsigned count, unsigned style, bool keepNames) {
  const QvResidue heavyRecord = QvAtomGetResidue(heavy);
  const unsigned residueCode = QvGetResidueIndex(heavyRecord);
  const std::string heavyName = Name4(heavy);
  char suffix[2] = {' ', ' '};
  if (heavyName == " C  ") {
    suffix[0] = residueCode == 75 ? '1' : '\'';  // the formyl hydrogen of FOR is " H1 "
  } else if (heavyName.size() == 4) {
    suffix[0] = heavyName[2];
    suffix[1] = heavyName[3];
  }
  const bool water = residueCode == QvResidueIndex::HOH;
  // A CH2 is numbered 2 and 3, an NH2 1 and 2 (except proline's N-terminal NH2).
  const unsigned offset =
      count == 2 && !water && (!heavy.IsNitrogen() || residueCode == QvResidueIndex::PRO) ? 1 : 0;
  const bool digitInThird = water || (heavyName.size() == 4 && heavyName[1] == 'N' &&
                                      heavyName[2] == ' ');
  const bool heavyNameFull = heavyName.size() == 4 && heavyName[3] != ' ';

  unsigned numbered = 0;
  AtomIter nbr(heavy.GetAtoms());
  for (; nbr->IsValid(); nbr->Next()) {
    QvAtomBase& hydrogen = *nbr->Target();
    if (!hydrogen.IsHydrogen()) continue;
    const QvResidue& own = QvAtomGetResidue(hydrogen);
    QvResidue record = heavyRecord;
    // The hydrogen joins the heavy atom's residue but keeps its own serial number, and its
    // occupancy and B factor where they differ from 1 and 0. They are read before
    // QvAtomSetResidue, because own may refer to the record being replaced.
    if (own.GetOccupancy() != 1.0f) record.SetOccupancy(own.GetOccupancy());
    if (own.GetBFactor() != 0.0f) record.SetBFactor(own.GetBFactor());
    record.SetSerialNumber(own.GetSerialNumber());
    QvAtomSetResidue(hydrogen, record);

    if (keepNames && hydrogen.GetName()[0] != '\0') {
      ++numbered;  // the others keep the numbers they would have had
      continue;
    }
    // For UNL the heavy atom's name is not used: an existing name is kept, cut to four characters,
    // and a missing one is made from the element and the atom index.
    if (style != QvHydrogenNameStyle::Old && residueCode == QvResidueIndex::UNL) {
      const std::string kept = Name4(hydrogen);
      if (!kept.empty()) {
        hydrogen.SetName(kept);
      } else {
        char name[5];
        QvElementCounterName(hydrogen, name, 0);
        hydrogen.SetName(name);
      }
      continue;
    }
    const char element =
        hydrogen.GetIsotope() == 2 ? 'D' : hydrogen.GetIsotope() == 3 ? 'T' : 'H';
    char digit = ' ';
    if (count >= 2) {
      const unsigned value = ++numbered + (style == QvHydrogenNameStyle::Old ? 0 : offset);
      // The number has one column. Leaving here means that this hydrogen has its new record but
      // keeps its name, and later ones keep both.
      if (value > 9) {
        QvSystem::QvErrorHandler::Warning(
            "Can't create PDB name when there are more than 9 hydrogens on an atom.");
        return;
      }
      digit = static_cast<char>('0' + value);
    }
    if (style == QvHydrogenNameStyle::Old) {
      SetName4(hydrogen, {digit, element, suffix[0], suffix[1]});
      continue;
    }
    char name[4] = {' ', element, suffix[0], suffix[1]};
    if (count >= 2) {
      // With all columns taken, the element moves to the first column to make room for the digit:
      // two hydrogens on " CG1" become "HG12" and "HG13".
      if (heavyNameFull) {
        name[0] = element;
        name[1] = heavyName[2];
        name[2] = heavyName[3];
        name[3] = digit;
      } else {
        name[digitInThird ? 2 : 3] = digit;
      }
    }
    SetName4(hydrogen, name);
  }
}

// Two characters numbering the i-th bonded atom of a residue: "1 " to "9 ", "10" to "99",
// then digit and letter, letter and digit or letter, and "??" when even those run out.
void CounterText(unsigned i, char out[2]) {
  if (i < 10) {
    out[0] = static_cast<char>('0' + i);
    out[1] = ' ';
  } else if (i < 100) {
    out[0] = static_cast<char>('0' + i / 10);
    out[1] = static_cast<char>('0' + i % 10);
  } else if (i < 334) {
    // Nine digits with 26 letters each: 100 is "1A" and 333 is "9Z".
    out[0] = static_cast<char>('1' + (i - 100) / 26);
    out[1] = static_cast<char>('A' + (i - 100) % 26);
  } else if (i < 1244) {
    // 35 second characters, 1 to 9 and then A to Z, follow each of 26 letters: 334 is "A1", 343 is
    // "AA" and 1243 is "ZZ".
    const unsigned r = (i - 334) % 35;
    out[0] = static_cast<char>('A' + (i - 334) / 35);
    out[1] = static_cast<char>(r < 9 ? '1' + r : 'A' + (r - 9));
  } else {
    out[0] = out[1] = '?';
  }
}

// Collected up front, so the callers change names and records without a live iterator over the
// molecule's atoms.
std::vector<QvAtomBase*> AtomsOf(const QvMolBase& mol) {
  std::vector<QvAtomBase*> atoms;
  atoms.reserve(mol.NumAtoms());
  AtomIter atom(mol.GetAtoms());
  for (; atom->IsValid(); atom->Next()) atoms.push_back(atom->Target());
  return atoms;
}

}  // namespace

// With n = 0 the number is the atom index plus one. For carbon 7 gives " C7 ", 42 gives " C42" and
// 123 gives "C123", the symbol moving left to make room. Further digits are cut off, so 1234 gives
// "C123" too; a two-letter symbol leaves room for two digits. Names can therefore repeat.
void QvElementCounterName(const QvAtomBase& atom, char out[5], unsigned n) {
  const std::string symbol = UpperSymbol(atom);
  if (symbol.empty()) {
    std::memcpy(out, " UNK", 5);
    return;
  }
  const std::string digits = std::to_string(n != 0 ? n : atom.GetIdx() + 1);
  auto column = [&](std::size_t i) { return i < digits.size() ? digits[i] : ' '; };
  if (symbol.size() == 1) {
    if (column(2) == ' ') {
      out[0] = ' ';
      out[1] = symbol[0];
      out[2] = column(0);
      out[3] = column(1);
    } else {
      out[0] = symbol[0];
      out[1] = column(0);
      out[2] = column(1);
      out[3] = column(2);
    }
  } else {
    out[0] = symbol[0];
    out[1] = symbol[1];
    out[2] = column(0);
    out[3] = column(1);
  }
  out[4] = '\0';
}

// Two passes, because the count on a heavy atom must be known before its first hydrogen is named:
// a pair is numbered differently from three. A hydrogen counts for its first neighbour, and not at
// all if that is missing or itself a hydrogen.
void QvNameHydrogens(QvMolBase& mol, unsigned style, bool keepNames) {
  std::vector<uint32_t> counts(mol.GetMaxAtomIdx(), 0);
  const std::vector<QvAtomBase*> atoms = AtomsOf(mol);
  for (QvAtomBase* atom : atoms) {
    if (!atom->IsHydrogen()) continue;
    const QvAtomBase* heavy = QvGetFirstNbr(*atom);
    if (heavy != nullptr && !heavy->IsHydrogen() && heavy->GetIdx() < counts.size())
      ++counts[heavy->GetIdx()];
  }
  for (QvAtomBase* atom : atoms)
    if (atom->GetIdx() < counts.size() && counts[atom->GetIdx()] != 0)
      NameHydrogensOf(*atom, counts[atom->GetIdx()], style, keepNames);
}

// Existing names are overwritten, except those in UNL when the style is not Old.
void QvNameAtomHydrogens(QvAtomBase& atom, unsigned style) {
  NameHydrogensOf(atom, atom.GetTotalHCount(), style, false);
}

void QvSetHydrogenNames(QvAtomBase& heavyAtom, unsigned hydrogenCount) {
  NameHydrogensOf(heavyAtom, hydrogenCount, QvHydrogenNameStyle::Current, false);
}

void QvSetHydrogenNamesOld(QvAtomBase& heavyAtom, unsigned hydrogenCount) {
  NameHydrogensOf(heavyAtom, hydrogenCount, QvHydrogenNameStyle::Old, false);
}

// Unnamed C, C and O bonded in one residue become " C1 ", " C2 " and " O3 ", since the elements
// share the counter. Atoms that already have a name do not advance it.
void QvNameUnnamedAtoms(QvMolBase& mol) {
  unsigned counter = 1;
  const QvAtomBase* previous = nullptr;
  for (QvAtomBase* atom : AtomsOf(mol)) {
    if (previous != nullptr &&
        !QvSameResidue(QvAtomGetResidue(*atom), QvAtomGetResidue(*previous)))
      counter = 1;
    previous = atom;
    if (atom->GetName()[0] != '\0') continue;
    const std::string symbol = UpperSymbol(*atom);
    char name[4] = {' ', 'X', ' ', ' '};
    if (symbol.size() == 1) {
      name[1] = symbol[0];
    } else if (symbol.size() >= 2) {
      name[0] = symbol[0];
      name[1] = symbol[1];
    }
    if (HasHeavyNeighbour(*atom)) {
      char text[2];
      CounterText(counter++, text);
      name[2] = text[0];
      name[3] = text[1];
      SetName4(*atom, name);
      AtomIter nbr(atom->GetAtoms());
      for (; nbr->IsValid(); nbr->Next()) {
        QvAtomBase& hydrogen = *nbr->Target();
        if (!hydrogen.IsHydrogen()) continue;
        // The hydrogens take their atom's number and keep the first character of an existing name.
        // One met later in the loop has a name by then and is skipped.
        const char first = hydrogen.GetName()[0] != '\0' ? hydrogen.GetName()[0] : ' ';
        SetName4(hydrogen, {first, 'H', text[0], text[1]});
      }
    } else if (!symbol.empty()) {
      // A lone atom gets its element without a number, such as " O  " or "NA  ".
      SetName4(*atom, name);
    } else {
      atom->SetName(" UNK");
    }
  }
}

// Breaks leave gaps. If two atoms of one fragment get 1 and 2, the first of the next fragment gets
// 4. If an atom without a record follows them instead, it uses up 3 and 4 without storing either,
// and the next atom with a record gets 5.
void QvRenumberSerialNumbers(QvMolBase& mol) {
  int next = 1;
  bool previousHadRecord = false;
  int previousFragment = 0;
  for (QvAtomBase* atom : AtomsOf(mol)) {
    if (!QvHasResidue(*atom)) {
      next += previousHadRecord ? 2 : 1;
      previousHadRecord = false;
      continue;
    }
    QvResidue record = QvAtomGetResidue(*atom);
    if (previousHadRecord && record.GetFragmentNumber() != previousFragment) ++next;
    record.SetSerialNumber(next++);
    QvAtomSetResidue(*atom, record);
    previousHadRecord = true;
    previousFragment = record.GetFragmentNumber();
  }
}

// Serial numbers 5, 0, 9, 0 become 5, 10, 9, 11: counting on from the largest avoids a clash with
// the numbers kept. If no record has a positive number, all are renumbered from 1.
void QvCompleteSerialNumbers(QvMolBase& mol) {
  const std::vector<QvAtomBase*> atoms = AtomsOf(mol);
  int largest = 0;
  for (const QvAtomBase* atom : atoms)
    if (QvHasResidue(*atom) && QvAtomGetResidue(*atom).GetSerialNumber() > largest)
      largest = QvAtomGetResidue(*atom).GetSerialNumber();
  if (largest == 0) {
    QvRenumberSerialNumbers(mol);
    return;
  }
  for (QvAtomBase* atom : atoms) {
    QvResidue record = QvAtomGetResidue(*atom);
    if (record.GetSerialNumber() != 0) continue;
    record.SetSerialNumber(++largest);
    QvAtomSetResidue(*atom, record);
  }
}

}  // namespace QvChem

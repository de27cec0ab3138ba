/*
 * Assigns Tripos atom types, bond types and atom names, and estimates missing hydrogens from an
 * atom's type. A type is chosen by element first and then by degree, charge, aromaticity and
 * neighbours, so bonds, charges and aromatic flags must be final beforehand. The chosen type is
 * stored on the atom as text. The hydrogen count looks that text up again, so it depends on types
 * having been set, either here or by other code.
 */
#include "chem/formats/tripos_types.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>

#include "chem/model/element_data.h"
#include "chem/perception/atom_queries.h"

namespace QvChem {

using namespace QvTriposType;

// Indexed by the type constants, so the order must match theirs. Du has to stay first, because the
// name search starts at 1 and falls back to Du.
const char* const QvTriposAtomTypeNames[Count] = {
    "Du",   "Al",   "Br",    "C.1",   "C.2",   "C.3", "C.ar", "C.cat", "Ca",    "Cl",  "F",
    "H",    "I",    "K",     "Li",    "Lp",    "N.1", "N.2",  "N.3",   "N.4",   "N.am", "N.ar",
    "N.pl3", "Na",  "O.2",   "O.3",   "O.co2", "P.3", "S.2",  "S.3",   "S.o",   "S.o2", "Si",
    "Cu",   "Co.oh", "Cr.oh", "Cr.th", "Fe",   "Mg",  "Mn",   "Mo",    "Se",    "Sn",  "Zn",
};

namespace {

using QvSystem::QvOwnedIter;

// A shorter text fails at its terminating zero; the last test rejects a longer one, so C.3x does
// not match C.3.
bool EqualsIgnoringCase(const char* text, const char* name) {
  for (; *name; ++text, ++name)
    if (std::tolower(static_cast<unsigned char>(*text)) != std::tolower(static_cast<unsigned char>(*name)))
      return false;
  return *text == '\0';
}

// A positive charge outranks aromaticity, while the test for charge spread over nitrogens comes
// after it. What remains depends on degree alone: 1 or 2 gives C.1, 3 gives C.2, and anything
// else, including 0, gives C.3.
unsigned CarbonType(const QvAtomBase& atom) {
  if (atom.GetFormalCharge() > 0) return CCat;
  if (atom.IsAromatic()) return CAr;
  if (QvIsTriposCationicCarbon(atom)) return CCat;
  const unsigned degree = atom.GetDegree();
  if (degree == 1 || degree == 2) return C1;
  return degree == 3 ? C2 : C3;
}

unsigned NitrogenType(const QvAtomBase& atom) {
  const unsigned degree = atom.GetDegree();
  if (degree == 1) return N1;
  if (degree == 2) {
    if (atom.IsAromatic()) return NAr;
    // With two neighbours, one single and one double bond make a valence of 3 and give N.2; two
    // double bonds make 4 and give N.1.
    return atom.GetValence() < 4 ? N2 : N1;
  }
  // Takes in four neighbours as well as none.
  if (degree != 3) return N4;
  if (atom.IsAromatic() && atom.GetFormalCharge() == 1) return NAr;
  QvOwnedIter<QvAtomBase> nbrs(atom.GetAtoms());
  bool amide = false, planar = QvHasDoubleBond(atom);
  for (; nbrs->IsValid(); nbrs->Next()) {
    const QvAtomBase& nbr = *nbrs->Target();
    if (nbr.IsCarbon() && QvHasDoubleBondToOxygen(nbr)) amide = true;
    if (nbr.IsAromatic() || QvHasDoubleBond(nbr) ||
        (nbr.IsCarbon() && nbr.GetDegree() == 3 &&
         (nbr.GetFormalCharge() == 1 || nbr.GetFormalCharge() == -1)))
      planar = true;
  }
  // Decided only after all neighbours were seen, as an amide carbon outranks any sign of
  // planarity.
  if (amide) return NAm;
  return planar ? NPl3 : N3;
}

unsigned OxygenType(const QvAtomBase& atom) {
  if (atom.GetDegree() != 1) return O3;
  QvOwnedIter<QvAtomBase> nbrs(atom.GetAtoms());
  for (; nbrs->IsValid(); nbrs->Next()) {
    const QvAtomBase& nbr = *nbrs->Target();
    // Both oxygens of a carboxylate pass this test, so they get the same type wherever the charge
    // and the double bond are drawn.
    if (nbr.IsCarbon() && nbr.GetDegree() == 3 && QvCountTerminalOxygens(nbr) >= 2) return OCo2;
  }
  return atom.GetFormalCharge() == -1 ? O3 : O2;
}

unsigned SulfurType(const QvAtomBase& atom) {
  const unsigned doubleOxygens = QvCountDoubleBondsToOxygen(atom);
  if (doubleOxygens >= 2) return SO2;
  if (doubleOxygens == 1) return SO;
  if (atom.GetDegree() == 1 && atom.GetFormalCharge() != -1) return S2;
  return S3;
}

}  // namespace

// Case is ignored. An unknown name gives the same result as a real Du, so callers cannot tell the
// two apart.
unsigned QvGetTriposTypeFromName(const char* name) {
  if (name == nullptr || name[0] == '\0') return Du;
  // Every reader asks this once or more per atom, so names are first told apart by letter.
  const char first = static_cast<char>(std::tolower(static_cast<unsigned char>(name[0])));
  for (unsigned type = 1; type < Count; ++type) {
    const char* candidate = QvTriposAtomTypeNames[type];
    if (static_cast<char>(std::tolower(static_cast<unsigned char>(candidate[0]))) == first &&
        EqualsIgnoringCase(name, candidate))
      return type;
  }
  return Du;
}

bool QvIsTriposCationicCarbon(const QvAtomBase& atom) {
  if (atom.GetFormalCharge() >= 1) return true;
  bool chargedDouble = false;
  unsigned neutralSingles = 0;
  QvOwnedIter<QvBondBase> bonds(atom.GetBonds());
  for (; bonds->IsValid(); bonds->Next()) {
    const QvBondBase& bond = *bonds->Target();
    const QvAtomBase& nbr = *bond.GetNbr(&atom);
    if (bond.GetOrder() == 1) {
      if (nbr.IsNitrogen() && nbr.GetFormalCharge() == 0) ++neutralSingles;
    } else if (bond.GetOrder() == 2) {
      // A second double bond, or one to anything but a nitrogen with charge +1, settles the answer
      // as no.
      if (chargedDouble || !nbr.IsNitrogen() || nbr.GetFormalCharge() != 1) return false;
      chargedDouble = true;
    }
  }
  // In guanidinium one double bond leads to the charged nitrogen and two single bonds to neutral
  // ones, so the answer is true; a single neutral nitrogen is enough.
  return chargedDouble && neutralSingles > 0;
}

unsigned QvGetTriposAtomType(const QvAtomBase& atom) {
  switch (atom.GetAtomicNum()) {
    // Atomic number 0 covers lone pairs and dummies, and only the type text already on the atom
    // separates them.
    case 0: return std::strcmp(atom.GetType(), "Lp") == 0 ? Lp : Du;
    case 1: return H;
    case 3: return Li;
    case 6: return CarbonType(atom);
    case 7: return NitrogenType(atom);
    case 8: return OxygenType(atom);
    case 9: return F;
    case 11: return Na;
    case 12: return Mg;
    case 13: return Al;
    case 14: return Si;
    case 15: return P3;
    case 16: return SulfurType(atom);
    case 17: return Cl;
    case 19: return K;
    case 20: return Ca;
    // Chromium and cobalt have types only for certain coordination numbers; other degrees fall
    // back to Du.
    case 24: return atom.GetDegree() == 4 ? CrTh : atom.GetDegree() == 6 ? CrOh : Du;
    case 25: return Mn;
    case 26: return Fe;
    case 27: return atom.GetDegree() == 6 ? CoOh : Du;
    case 29: return Cu;
    case 30: return Zn;
    case 34: return Se;
    case 35: return Br;
    case 42: return Mo;
    case 50: return Sn;
    case 53: return I;
    default: return Du;
  }
}

// Atoms without a fitting type are still written, as Du, and make the result false. A real dummy
// atom does so too.
bool QvSetTriposAtomTypes(QvMolBase& mol) {
  bool allTyped = true;
  QvOwnedIter<QvAtomBase> atoms(mol.GetAtoms());
  for (; atoms->IsValid(); atoms->Next()) {
    const unsigned type = QvGetTriposAtomType(*atoms->Target());
    allTyped &= type != Du;
    atoms->Target()->SetType(QvTriposAtomTypeNames[type]);
  }
  return allTyped;
}

void QvSetTriposBondTypes(QvMolBase& mol) {
  QvOwnedIter<QvBondBase> bonds(mol.GetBonds());
  for (; bonds->IsValid(); bonds->Next()) {
    QvBondBase& bond = *bonds->Target();
    const unsigned order = bond.GetOrder();
    if (bond.IsAromatic()) {
      bond.SetType("ar");
      continue;
    }
    if (order == 1) {
      // When both ends are nitrogen the first is taken, and the carbon test below then rules out
      // an amide bond.
      const QvAtomBase* n = bond.GetBgn()->IsNitrogen() ? bond.GetBgn()
                            : bond.GetEnd()->IsNitrogen() ? bond.GetEnd() : nullptr;
      if (n != nullptr) {
        const QvAtomBase* x = bond.GetNbr(n);
        // The amide type needs three neighbours on both atoms and a double-bonded oxygen on the
        // carbon.
        if (x->IsCarbon() && x->GetDegree() == 3 && n->GetDegree() == 3 &&
            QvHasDoubleBondToOxygen(*x)) {
          bond.SetType("am");
          continue;
        }
      }
    }
    if (order == 0) {
      bond.SetType("du");
    } else {
      // One character holds the order, so it must stay below 10.
      const char digit[2] = {static_cast<char>('0' + order), '\0'};
      bond.SetType(digit);
    }
  }
}

void QvSetTriposAtomNames(QvMolBase& mol) {
  // 119 entries let atomic numbers 1 to 118 index directly. Each element counts from 1, so
  // ethanol's heavy atoms become C1, C2 and O1.
  std::array<unsigned, 119> counters;
  counters.fill(1);
  unsigned lpCounter = 1, duCounter = 1;
  char name[32];
  QvOwnedIter<QvAtomBase> atoms(mol.GetAtoms());
  for (; atoms->IsValid(); atoms->Next()) {
    QvAtomBase& atom = *atoms->Target();
    const unsigned element = atom.GetAtomicNum();
    if (element >= 1 && element <= 118) {
      std::snprintf(name, sizeof name, "%s%u", QvGetAtomicSymbol(element), counters[element]++);
    } else if (QvGetTriposAtomType(atom) == Lp) {
      std::snprintf(name, sizeof name, "Lp%u", lpCounter++);
    } else {
      std::snprintf(name, sizeof name, "Du%u", duCounter++);
    }
    atom.SetName(name);
  }
}

// The result can be negative when an atom has more bonds than its type expects: N.3 with a valence
// of 4 gives -1. A C.3 atom with one single bond gives 3.
int QvGetTriposImplicitHCount(const QvAtomBase& atom) {
  const int valence = static_cast<int>(atom.GetExplicitValence());
  switch (QvGetTriposTypeFromName(atom.GetType())) {
    case C1: case C2: case C3: case CAr: case N4: case Si:
      return 4 - valence;
    case CCat: case N2: case NAr: case P3:
      return 3 - valence;
    case N3: case NAm: case NPl3:
      // A double bond raises the expected valence of these nitrogens from 3 to 4.
      return (QvHasDoubleBond(atom) ? 4 : 3) - valence;
    case O2: case O3: case S2: case S3: {
      if (valence == 0) return 2;
      if (valence >= 2) return 0;
      // A carbon with further oxygens (acids, hemiacetals, sugars) still bears a hydroxyl;
      // only oxo-acid centres such as S and P are taken to hold the oxygen deprotonated.
      const QvAtomBase* first = QvGetFirstNbr(atom);
      if (first != nullptr && first->IsCarbon()) return 1;
      // The count includes this atom itself, being a neighbour of first. An oxygen on a phosphorus
      // with four oxygens counts 4 and gets no hydrogen; one that is alone on a silicon counts 1
      // and gets one.
      unsigned chalcogens = 0;
      if (first != nullptr) {
        QvOwnedIter<QvAtomBase> nbrs(first->GetAtoms());
        for (; nbrs->IsValid(); nbrs->Next())
          chalcogens += nbrs->Target()->IsOxygen() || nbrs->Target()->IsSulfur();
      }
      return chalcogens <= 1 ? 1 : 0;
    }
    case Br: case Cl: case F: case I:
      // Only an unbonded halogen with a partial charge of at least 0.5 gets a hydrogen; a chloride
      // ion at -1 stays bare.
      return valence == 0 && atom.GetPartialCharge() >= 0.5 ? 1 : 0;
    default:
      return 0;
  }
}

}  // namespace QvChem

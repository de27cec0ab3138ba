/*
 * Decides whether an atom's bonding is an accepted valence state by packing its hydrogens and bond
 * counts into one number and looking that up by element and formal charge. The public test builds
 * the number from the atom's bonds, settles the elements it has no rules for, then asks the table.
 * A few table entries also look at the atom's ring or aromatic flags, heavy neighbours or
 * double-bond partners, so those flags must be set beforehand. Nothing is stored between calls.
 */
#include "chem/perception/valence.h"

#include <initializer_list>
#include <memory>

#include "chem/model/bond_base.h"
#include "chem/model/element_data.h"
#include "foundation/error_handler.h"

namespace QvChem {
namespace {

// The implicit hydrogen count plus 1 per single, 0x100 per double, 0x10000 per triple bond.
constexpr unsigned Env(unsigned single, unsigned dbl = 0, unsigned triple = 0) {
  return single + 0x100 * dbl + 0x10000 * triple;
}

bool Accepts(unsigned env, std::initializer_list<unsigned> accepted) {
  for (unsigned candidate : accepted)
    if (env == candidate) return true;
  return false;
}

// Separates S=O or S=N from S=C for the sulfur rule, since the packed counts don't tell what a
// bond leads to.
bool HasDoubleBondToNonCarbon(const QvAtomBase& atom) {
  std::unique_ptr<QvSystem::QvIterBase<QvBondBase>> bonds(atom.GetBonds());
  for (; bonds->IsValid(); bonds->Next()) {
    const QvBondBase* bond = bonds->Target();
    const QvAtomBase* nbr = bond->GetNbr(&atom);
    if (bond->GetOrder() == 2 && nbr != nullptr && nbr->GetAtomicNum() != 6) return true;
  }
  return false;
}

// Environments each element and charge accepts; an unlisted charge accepts nothing.
bool IsAccepted(const QvAtomBase& atom, unsigned atomicNum, int charge, unsigned env) {
  switch (atomicNum) {
    case 1:
      return charge == 0 && env == Env(1);
    case 5:
      if (charge == 0) return Accepts(env, {Env(3), Env(1, 1)});
      return charge == -1 && env == Env(4);
    case 6:
      if (charge == 0) return Accepts(env, {Env(4), Env(2, 1), Env(0, 2), Env(1, 0, 1)});
      // A cation needs three single bonds and three heavy neighbours, or two when flagged
      // aromatic; a methyl cation, with none, is refused.
      if (charge == 1) {
        if (env != Env(3)) return false;
        const unsigned heavy = atom.GetHvyDegree();
        return heavy == 3 || (heavy == 2 && atom.IsAromatic());
      }
      return charge == -1 && Accepts(env, {Env(3), Env(0, 0, 1)});
    case 7:
      // One single and two double bonds (0x201), as in a nitro group drawn without charges, pass
      // only outside rings.
      if (charge == 0)
        return Accepts(env, {Env(3), Env(1, 1), Env(0, 0, 1), Env(0, 1, 1)}) ||
               (env == Env(1, 2) && !atom.IsInRing());
      if (charge == 1) return Accepts(env, {Env(4), Env(2, 1), Env(0, 2), Env(1, 0, 1)});
      if (charge == -1) return Accepts(env, {Env(2), Env(0, 1)});
      return charge == 2 && env == Env(3);
    case 8:
      if (charge == 0) return Accepts(env, {Env(2), Env(0, 1)});
      if (charge == 1) return Accepts(env, {Env(3), Env(1, 1), Env(0, 0, 1)});
      return charge == -1 && env == Env(1);
    case 9:
    case 35:
    case 53:
      if (charge == 0) return env == Env(1);
      return charge == -1 && env == Env(0);
    case 14:
      return charge == 0 && env == Env(4);
    case 15:
      if (charge == 0) return Accepts(env, {Env(3), Env(5), Env(1, 1), Env(3, 1)});
      return charge == 1 && env == Env(4);
    case 16:
      // A sulfoxide gives 0x102 and passes because its double bond leads to oxygen; the same
      // counts with only S=C are refused.
      if (charge == 0)
        return Accepts(env, {Env(2), Env(6), Env(0, 1), Env(0, 2), Env(2, 2), Env(0, 3)}) ||
               (env == Env(2, 1) && HasDoubleBondToNonCarbon(atom));
      if (charge == 1) return Accepts(env, {Env(3), Env(1, 1), Env(3, 1)});
      if (charge == 2) return env == Env(4);
      return charge == -1 && Accepts(env, {Env(1), Env(1, 2)});
    case 17:
      if (charge == 0) return Accepts(env, {Env(1), Env(1, 3)});
      if (charge == -1) return Accepts(env, {Env(0), Env(0, 4)});
      return charge == 3 && env == Env(4);
    case 34:
      return charge == 0 && env == Env(2);
    default:
      return false;
  }
}

// Must list the same elements as the cases of IsAccepted: one missing here would pass with any
// counts, and one listed only here would always be refused.
bool IsTabulated(unsigned atomicNum) {
  switch (atomicNum) {
    case 1: case 5: case 6: case 7: case 8: case 9: case 14: case 15: case 16: case 17:
    case 34: case 35: case 53:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool QvIsNormalValence(const QvAtomBase& atom) {
  // Implicit hydrogens count as single bonds: a ketone carbon gives 0x102, and so does an aldehyde
  // carbon with one implicit hydrogen.
  unsigned env = atom.GetImplicitHCount();
  {
    std::unique_ptr<QvSystem::QvIterBase<QvBondBase>> bonds(atom.GetBonds());
    for (; bonds->IsValid(); bonds->Next()) {
      switch (bonds->Target()->GetOrder()) {
        case 1: env += Env(1); break;
        case 2: env += Env(0, 1); break;
        case 3: env += Env(0, 0, 1); break;
        // Any other bond order fails the atom before its element is considered, even one outside
        // the table.
        default: return false;
      }
    }
  }
  const unsigned atomicNum = atom.GetAtomicNum();
  // Atomic number 0 passes without the warning.
  if (atomicNum == 0) return true;
  if (!IsTabulated(atomicNum)) {
    QvSystem::QvErrorHandler::Warning("Unknown element in TypeCheck (%s)",
                                      QvGetAtomicSymbol(atomicNum));
    return true;
  }
  const int charge = atom.GetFormalCharge();
  if (IsAccepted(atom, atomicNum, charge, env)) return true;
  QvSystem::QvErrorHandler::Debug("Element: %s Charge: %+d Env: 0x%06x",
                                  QvGetAtomicSymbol(atomicNum), charge, env);
  return false;
}

}  // namespace QvChem

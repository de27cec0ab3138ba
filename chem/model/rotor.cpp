/*
 * Decides whether a bond can rotate by testing the bond itself, then walking the bonds of both end
 * atoms.
 */
#include "chem/model/rotor.h"

#include <memory>

#include "chem/model/atom_base.h"
#include "chem/model/bond_base.h"

namespace QvChem {

bool QvIsRotorEndAtom(const QvAtomBase* atom, bool countHydrogens) {
  if (atom == nullptr) return false;
  unsigned count = 0;
  std::unique_ptr<QvSystem::QvIterBase<QvBondBase>> bonds(atom->GetBonds());
  for (; bonds && bonds->IsValid(); bonds->Next()) {
    const QvBondBase* bond = bonds->Target();
    if (bond->GetOrder() == 3) return false;
    if (countHydrogens) {
      ++count;
    } else {
      const QvAtomBase* nbr = bond->GetNbr(atom);
      if (nbr != nullptr && !nbr->IsHydrogen()) ++count;
    }
  }
  // Implicit hydrogens have no bond to walk, so they are added afterwards. A methyl carbon with
  // one explicit bond and three implicit hydrogens reaches 4 and passes; without countHydrogens it
  // stays at 1 and fails.
  if (countHydrogens) count += atom->GetImplicitHCount();
  return count >= 2;
}

bool QvIsRotorBond(const QvBondBase* bond, bool countHydrogens) {
  if (bond == nullptr || bond->IsInRing() || bond->GetOrder() != 1) return false;
  const QvAtomBase* bgn = bond->GetBgn();
  const QvAtomBase* end = bond->GetEnd();
  if (bgn == nullptr || end == nullptr) return false;
  return QvIsRotorEndAtom(bgn, countHydrogens) && QvIsRotorEndAtom(end, countHydrogens);
}

}  // namespace QvChem

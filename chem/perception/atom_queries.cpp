/*
 * Answers small questions about an atom's bonds and neighbours, copies a molecule while recording
 * which new atom or bond stands for which old one, and works out a molecule's dimension from its
 * coordinates. The bond tests share one early-stopping walk, and the counts run that same walk to
 * its end. Where several bonds or neighbours match, the first in iteration order wins, so results
 * can depend on the order in which bonds are stored. Lookups that find nothing return null.
 */
#include "chem/perception/atom_queries.h"

#include <cmath>
#include <memory>

#include "foundation/iterator.h"

namespace QvChem {

namespace {

using AtomIter = QvSystem::QvOwnedIter<QvAtomBase>;
using BondIter = QvSystem::QvOwnedIter<QvBondBase>;

// Calls visit(bond, nbr) for each bond of the atom until it returns true; the bond it
// stopped at, or null.
template <class Visit>
QvBondBase* FindBond(const QvAtomBase& atom, Visit visit) {
  const BondIter bonds(atom.GetBonds());
  for (; bonds->IsValid(); bonds->Next()) {
    QvBondBase* bond = bonds->Target();
    // Null bonds are skipped, but the neighbour is passed on unchecked, so a visitor must test it
    // before use.
    if (bond != nullptr && visit(*bond, bond->GetNbr(&atom))) return bond;
  }
  return nullptr;
}

template <class Test>
unsigned CountBonds(const QvAtomBase& atom, Test test) {
  unsigned count = 0;
  FindBond(atom, [&](const QvBondBase& bond, const QvAtomBase* nbr) {
    if (test(bond, nbr)) ++count;
    // Returning false keeps the walk going, so every bond is tested.
    return false;
  });
  return count;
}

bool IsOxygen(const QvAtomBase* atom) { return atom != nullptr && atom->GetAtomicNum() == 8; }

QvAtomBase* NbrAcrossOrder(const QvAtomBase& atom, unsigned order) {
  QvBondBase* bond = FindBond(
      atom, [order](const QvBondBase& b, const QvAtomBase*) { return b.GetOrder() == order; });
  return bond ? bond->GetNbr(&atom) : nullptr;
}

// NaN compares unequal to zero, so without the second test an undefined coordinate would count as
// a used axis.
bool NonZero(float value) { return value != 0.0f && !std::isnan(value); }

}  // namespace

unsigned QvCountDoubleBonds(const QvAtomBase& atom) {
  return CountBonds(atom, [](const QvBondBase& b, const QvAtomBase*) { return b.GetOrder() == 2; });
}

unsigned QvCountDoubleBondsToOxygen(const QvAtomBase& atom) {
  return CountBonds(atom, [](const QvBondBase& b, const QvAtomBase* nbr) {
    return b.GetOrder() == 2 && IsOxygen(nbr);
  });
}

// Bond order is ignored: a carboxylate carbon gives 2 here but 1 from QvCountDoubleBondsToOxygen.
unsigned QvCountTerminalOxygens(const QvAtomBase& atom) {
  return CountBonds(atom, [](const QvBondBase&, const QvAtomBase* nbr) {
    return IsOxygen(nbr) && nbr->GetDegree() == 1;
  });
}

bool QvHasDoubleBond(const QvAtomBase& atom) {
  return FindBond(atom, [](const QvBondBase& b, const QvAtomBase*) { return b.GetOrder() == 2; });
}

bool QvHasDoubleBondToOxygen(const QvAtomBase& atom) {
  return FindBond(atom, [](const QvBondBase& b, const QvAtomBase* nbr) {
    return b.GetOrder() == 2 && IsOxygen(nbr);
  });
}

bool QvHasTripleBond(const QvAtomBase& atom) {
  return FindBond(atom, [](const QvBondBase& b, const QvAtomBase*) { return b.GetOrder() == 3; });
}

bool QvHasMultipleBond(const QvAtomBase& atom) {
  return FindBond(atom, [](const QvBondBase& b, const QvAtomBase*) { return b.GetOrder() > 1; });
}

// Implicit hydrogens have no bond object to find, so their count is checked before the walk.
bool QvHasSingleBondOrHydrogen(const QvAtomBase& atom) {
  if (atom.GetImplicitHCount() != 0) return true;
  return FindBond(atom, [](const QvBondBase& b, const QvAtomBase*) { return b.GetOrder() == 1; });
}

QvBondBase* QvGetFirstBond(const QvAtomBase& atom) {
  return FindBond(atom, [](const QvBondBase&, const QvAtomBase*) { return true; });
}

QvAtomBase* QvGetFirstNbr(const QvAtomBase& atom) {
  const AtomIter nbrs(atom.GetAtoms());
  return nbrs->IsValid() ? nbrs->Target() : nullptr;
}

// With excluded null this gives the first non-null neighbour.
QvAtomBase* QvGetOtherNbr(const QvAtomBase& atom, const QvAtomBase* excluded) {
  const AtomIter nbrs(atom.GetAtoms());
  for (; nbrs->IsValid(); nbrs->Next())
    if (nbrs->Target() != excluded) return nbrs->Target();
  return nullptr;
}

QvAtomBase* QvGetDoubleBondNbr(const QvAtomBase& atom) { return NbrAcrossOrder(atom, 2); }

QvAtomBase* QvGetTripleBondNbr(const QvAtomBase& atom) { return NbrAcrossOrder(atom, 3); }

// Each map that is given needs room for src's GetMaxAtomIdx() or GetMaxBondIdx() entries and is
// indexed by src's indices, not dst's. Unused indices stay null: with atoms at 0 and 2 and a
// maximum of 3, slot 1 is null.
void QvCopyMolWithMaps(QvMolBase& dst, const QvMolBase& src, QvAtomBase** atomMap,
                       QvBondBase** bondMap) {
  dst.Assign(src);
  if (atomMap != nullptr) {
    const unsigned count = src.GetMaxAtomIdx();
    for (unsigned i = 0; i < count; ++i) atomMap[i] = nullptr;
    const AtomIter from(src.GetAtoms());
    const AtomIter to(dst.GetAtoms());
    // Atoms are paired by position alone, which relies on both molecules iterating in the same
    // order after Assign.
    for (; from->IsValid() && to->IsValid(); from->Next(), to->Next()) {
      const unsigned idx = from->Target()->GetIdx();
      if (idx < count) atomMap[idx] = to->Target();
    }
  }
  if (bondMap != nullptr) {
    const unsigned count = src.GetMaxBondIdx();
    for (unsigned i = 0; i < count; ++i) bondMap[i] = nullptr;
    const BondIter from(src.GetBonds());
    const BondIter to(dst.GetBonds());
    for (; from->IsValid() && to->IsValid(); from->Next(), to->Next()) {
      const unsigned idx = from->Target()->GetIdx();
      if (idx < count) bondMap[idx] = to->Target();
    }
  }
}

// Counts axes, not dimensions: atoms at (1,0,0) and (0,0,2) use two axes, yet QvDetermineDimension
// returns 3 for them.
unsigned QvCountUsedAxes(const QvMolBase& mol) {
  bool used[3] = {false, false, false};
  unsigned count = 0;
  const AtomIter atoms(mol.GetAtoms());
  for (; atoms->IsValid() && count < 3; atoms->Next()) {
    float xyz[3] = {0.0f, 0.0f, 0.0f};
    mol.GetCoords(atoms->Target(), xyz[0], xyz[1], xyz[2]);
    for (unsigned axis = 0; axis < 3; ++axis) {
      if (!used[axis] && NonZero(xyz[axis])) {
        used[axis] = true;
        ++count;
      }
    }
  }
  return count;
}

unsigned QvDetermineDimension(const QvMolBase& mol) {
  bool flat = false;
  const AtomIter atoms(mol.GetAtoms());
  for (; atoms->IsValid(); atoms->Next()) {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    mol.GetCoords(atoms->Target(), x, y, z);
    // One non-zero z settles it, so even a flat molecule lying at z = 5 is reported as 3.
    if (NonZero(z)) return 3;
    if (NonZero(x) || NonZero(y)) flat = true;
  }
  if (flat) return 2;
  // A lone atom at the origin says nothing about dimension, so its stored value is kept; an empty
  // molecule or several atoms all at the origin give 0.
  return mol.NumAtoms() == 1 ? mol.GetDimension() : 0;
}

bool QvSetDimensionFromCoords(QvMolBase& mol) { return mol.SetDimension(QvDetermineDimension(mol)); }

}  // namespace QvChem

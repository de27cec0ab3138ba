// Ring sizes from the ring flags as they stand: the smallest ring through an atom or bond,
// membership in a ring of exactly a given size, and the atoms of such a ring in ring order.
// Nothing here perceives rings; run QvPerceiveRings first. Searches walk ring bonds only.

#ifndef QV_CHEM_PERCEPTION_RING_SIZES_H
#define QV_CHEM_PERCEPTION_RING_SIZES_H

#include <vector>

#include "chem/model/atom_base.h"
#include "chem/model/bond_base.h"

namespace QvChem {

// Atoms in the smallest ring through the atom (bond); 0 for a chain atom (bond) or null.
// When no ring closes at all the answer is the molecule's atom count.
unsigned QvAtomGetSmallestRingSize(const QvAtomBase* atom);
unsigned QvBondGetSmallestRingSize(const QvBondBase* bond);

// QvBondGetSmallestRingSize(bond) <= size, answered by a breadth-first search that stays
// within size - 1 bonds of the bond: its cost is the bond's neighbourhood, not the molecule.
bool QvBondIsInRingOfAtMost(const QvBondBase* bond, unsigned size);

// True when the atom (bond) lies on a simple cycle of exactly size atoms; false for sizes
// below 3, chain atoms (bonds) and null.
bool QvAtomIsInRingSize(const QvAtomBase* atom, unsigned size);
bool QvBondIsInRingSize(const QvBondBase* bond, unsigned size);

// On success ring holds size atoms: atom first, then the ring in order, the last one bonded
// back to atom (the first such ring in bond order). Otherwise false and ring is empty.
bool QvGetAtomRingOfSize(const QvAtomBase* atom, unsigned size, std::vector<QvAtomBase*>& ring);

}  // namespace QvChem

#endif

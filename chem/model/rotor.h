// The rotatable-bond test and its end-atom test, shared by the bond interface, the rotor
// predicate and the connection-table formats.

#ifndef QV_CHEM_MODEL_ROTOR_H
#define QV_CHEM_MODEL_ROTOR_H

namespace QvChem {

class QvAtomBase;
class QvBondBase;

// An end atom of a rotatable bond: no triple bond, and at least two bonds (only those to
// non-hydrogens, unless countHydrogens also counts hydrogen bonds and implicit hydrogens).
bool QvIsRotorEndAtom(const QvAtomBase* atom, bool countHydrogens);

// A single, non-ring bond whose two ends both pass the end-atom test.
bool QvIsRotorBond(const QvBondBase* bond, bool countHydrogens);

}  // namespace QvChem

#endif

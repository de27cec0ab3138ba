// Kekulization: turns the integer bond types that readers store (1-4 single to quadruple,
// 5 aromatic with its order open) into bond orders, choosing single and double bonds on the
// aromatic bonds so that every atom that lacks one unit of valence gets exactly one double.

#ifndef QV_CHEM_PERCEPTION_KEKULIZE_H
#define QV_CHEM_PERCEPTION_KEKULIZE_H

namespace QvChem {

class QvBondBase;
class QvMolBase;

// True when every bond got an order and every aromatic system a complete Kekule structure.
// False after the warning for an integer type outside 1-5, and when no assignment exists; the
// connected aromatic sets that can be solved are solved even then. The integer types are not
// changed, so the call can be repeated.
bool QvKekulize(QvMolBase& mol);

// The solver under QvKekulize, for callers that decide themselves which bonds are open.
// openBonds[i] is bond i while its order is open, else null; atomSatisfied[a] is 0 while atom
// a still needs a double bond among its open bonds; bondFixed[i] is non-zero for a bond whose
// order is settled; orders[i] receives 1 or 2 for every open bond. Each connected set of open,
// unfixed bonds is solved on its own; true when all of them were. Bonds whose ends lie outside
// the atom count are left alone and make the result false.
bool QvKekulizeBondSet(QvBondBase** openBonds, unsigned char* atomSatisfied,
                       unsigned atomCount, unsigned char* bondFixed, unsigned bondCount,
                       unsigned char* orders);

// The same solver over bonds given by their end atoms: bond i joins atoms bgn[i] and end[i]
// (numbers below atomCount) and is open while open[i] is non-zero. A caller that numbers
// only the atoms its bonds touch keeps the solver's memory to the size of the bond set.
bool QvKekulizeIndexedBondSet(const unsigned* bgn, const unsigned* end, const unsigned char* open,
                              unsigned char* atomSatisfied, unsigned atomCount,
                              unsigned char* bondFixed, unsigned bondCount, unsigned char* orders);

}  // namespace QvChem

#endif

// Hand-written searches for fixed shapes: a linear path of elements and bond orders, a ring
// following a cyclic sequence of elements and orders, and an atom whose neighbours include
// a list of (order, element) pairs; each with the query twin that tells whether every
// molecule matching the query must hold the shape.

#ifndef QV_CHEM_SCREENS_ATOM_PATHS_H
#define QV_CHEM_SCREENS_ATOM_PATHS_H

#include <vector>

#include "chem/model/mol_base.h"
#include "chem/model/query_molecule.h"

namespace QvChem {

// A path is e0, o1, e1, ..., ok, ek (odd length; an even one is never found); a ring
// sequence is pairs (ei, oi), atom i joined to atom i + 1 (the last to the first) by oi. Order
// 0 means any bond. Lenient sequences let any aromatic bond stand for a specified order.
bool QvSequenceAllowsAromaticBonds(const std::vector<int>& sequence);

bool QvHasAtomPath(const QvMolBase& mol, const std::vector<int>& path);
bool QvQueryHasAtomPath(const QvQMolBase& query, const std::vector<int>& path);

// Only atoms whose entry of atomMask (by atom index) is true may lie on the ring; atoms past
// its end may not.
bool QvHasRingSequence(const QvMolBase& mol, const std::vector<int>& sequence,
                       const std::vector<bool>& atomMask);
bool QvQueryHasRingSequence(const QvQMolBase& query, const std::vector<int>& sequence,
                            const std::vector<bool>& atomMask);

// An atom of the element with more than two heavy neighbours, distinct ones of which take the
// (order, element) pairs of environment; ringOnly asks for ring neighbours (and, on a query,
// a ring centre).
bool QvHasAtomEnvironment(const QvMolBase& mol, int element, const std::vector<int>& environment,
                          bool ringOnly);
bool QvQueryHasAtomEnvironment(const QvQMolBase& query, int element,
                               const std::vector<int>& environment, bool ringOnly);

// Whether every bond the query bond matches has the order (0: any); lenient also accepts an
// aromatic-or-order term of that order.
bool QvQueryBondMatchesOrder(const QvQBondBase* bond, int order, bool lenient);

}  // namespace QvChem

#endif

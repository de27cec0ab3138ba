// Fixed element sets (bit z stands for atomic number z) that name element classes in screen
// features, and the recursive SMARTS alternatives or parts of a one-atom query.

#ifndef QV_CHEM_SCREENS_ELEMENT_SETS_H
#define QV_CHEM_SCREENS_ELEMENT_SETS_H

#include <vector>

#include "chem/model/query_molecule.h"
#include "foundation/bit_vector.h"

namespace QvChem {

QvSystem::QvBitVector QvMakeElementSetNaMgFeZn();
QvSystem::QvBitVector QvMakeElementSetNO();
QvSystem::QvBitVector QvMakeElementSetNOS();
QvSystem::QvBitVector QvMakeElementSetNOPS();
QvSystem::QvBitVector QvMakeElementSetOS();
// 0 to 119 except H, B, C, N, O, F, P, S, Cl, Br, I.
QvSystem::QvBitVector QvMakeUncommonElementSet();
// 0 to 118 except H and C.
QvSystem::QvBitVector QvMakeHeteroElementSet();
QvSystem::QvBitVector QvMakeElementSetExceptHCNO();
QvSystem::QvBitVector QvMakeElementSetExceptHCNOS();
// 1 to 118 except the 22 non-metals.
QvSystem::QvBitVector QvMakeMetalElementSet();
// The metals without Na, Mg, Fe, Zn.
QvSystem::QvBitVector QvMakeOtherMetalElementSet();

// The patterns of a one-atom query whose expression is a recursive SMARTS or an OR tree of
// them, breadth first; 0 and an empty out otherwise. The patterns belong to the query.
unsigned QvGetRecursiveOrAlternatives(std::vector<const QvQMolBase*>& out,
                                      const QvQMolBase& query);
// The same for an AND tree of recursive SMARTS, NOT parts skipped; a lone recursive SMARTS
// gives 0.
unsigned QvGetRecursiveAndParts(std::vector<const QvQMolBase*>& out, const QvQMolBase& query);

}  // namespace QvChem

#endif

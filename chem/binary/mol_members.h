// The live atoms and bonds of a molecule as plain vectors, for the record writers that visit
// every member of a large molecule several times: no iterator object and no virtual step per
// member.

#ifndef QV_CHEM_BINARY_MOL_MEMBERS_H
#define QV_CHEM_BINARY_MOL_MEMBERS_H

#include <vector>

#include "chem/model/mol_base.h"

namespace QvChem {

// In molecule order, as the molecule's iterators give them: the molecule's own vector when it
// is a live graph-state molecule without deleted members, else copied into scratch.
const std::vector<QvAtomBase*>& QvLiveAtoms(const QvMolBase& mol,
                                            std::vector<QvAtomBase*>& scratch);
const std::vector<QvBondBase*>& QvLiveBonds(const QvMolBase& mol,
                                            std::vector<QvBondBase*>& scratch);

// Whether the molecule is exactly a graph molecule or a record-backed one (not a class derived
// from either): a cheap test that rules out the multi-conformer kinds.
bool QvIsGraphKindMolecule(const QvMolBase& mol);

}  // namespace QvChem

#endif

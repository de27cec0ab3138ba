// Breadth-first walks over a molecule's bonds that hand back atom iterators: the atoms on
// one side of a bond (what a torsion change moves) and a fewest-bond path between two
// atoms, optionally kept away from atoms or bonds a predicate picks out.

#ifndef QV_CHEM_PERCEPTION_GRAPH_WALKS_H
#define QV_CHEM_PERCEPTION_GRAPH_WALKS_H

#include <cstdint>
#include <vector>

#include "chem/model/atom_base.h"
#include "chem/model/bond_base.h"
#include "foundation/iterator.h"
#include "foundation/predicate.h"

namespace QvChem {

// c and every atom reachable from c without passing b, breadth first, c first; depthLimit
// k > 0 keeps the atoms within k bonds of c. In a ring the walk comes round to b's other
// neighbours. The caller owns the iterator; null atoms give an empty one.
QvSystem::QvIterBase<QvAtomBase>* QvGetAtomsOnSide(const QvAtomBase* b, const QvAtomBase* c,
                                                   unsigned depthLimit = 0);

// The atoms of a fewest-bond path, from first to last; empty when there is none. Of
// several such paths the first reached in neighbour order is given.
QvSystem::QvIterBase<QvAtomBase>* QvShortestPath(const QvAtomBase* from, const QvAtomBase* to);
// Never enters an atom that avoid accepts; empty when it accepts either end.
QvSystem::QvIterBase<QvAtomBase>* QvShortestPath(
    const QvAtomBase* from, const QvAtomBase* to,
    const QvSystem::QvUnaryPredicate<QvAtomBase>& avoid);
// Never crosses a bond that avoid accepts.
QvSystem::QvIterBase<QvAtomBase>* QvShortestPath(
    const QvAtomBase* from, const QvAtomBase* to,
    const QvSystem::QvUnaryPredicate<QvBondBase>& avoid);

// The side walk shared by callers with their own marks: collects into atoms (start first)
// the atoms reachable from start over unmarked atoms, marking them in visited (indexed by
// atom index, GetMaxAtomIdx of start's molecule entries; the start's own mark is the
// caller's business). A neighbour that stop accepts ends the walk with atoms emptied when
// abort is set; otherwise it is skipped and left unmarked. False when stop accepted one.
bool QvBreadthFirstCollect(QvAtomBase* start, uint8_t* visited, std::vector<QvAtomBase*>& atoms,
                           const QvSystem::QvUnaryPredicate<QvAtomBase>& stop,
                           unsigned depthLimit, bool abort);

}  // namespace QvChem

#endif

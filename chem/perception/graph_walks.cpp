/*
 * Runs breadth-first walks over an atom's bonds and hands the atoms found back through iterators.
 * There are two engines: ParentSearch records where each atom was reached from and rebuilds a
 * path, while QvBreadthFirstCollect grows a list of the atoms reached. The public path functions
 * differ only in the step test they give ParentSearch, and the side walk marks its barrier atom
 * before collecting. Both engines index their marks by atom index, bounded by the count from the
 * starting atom's molecule.
 */
#include "chem/perception/graph_walks.h"

#include <deque>
#include <memory>

#include "chem/model/mol_base.h"
#include "foundation/container_iterators.h"
#include "foundation/empty_iterator.h"
#include "foundation/scratch_array.h"

namespace QvChem {

namespace {

using AtomIter = QvSystem::QvIterBase<QvAtomBase>;
using BondIter = QvSystem::QvIterBase<QvBondBase>;

// Side walks of most bonds stay small; this is what is reserved before growing.
constexpr std::size_t kSideWalkReserve = 35;

AtomIter* EmptyAtoms() { return new QvSystem::QvEmptyIter<QvAtomBase>; }

unsigned AtomIdxCount(const QvAtomBase* atom) {
  const QvMolBase* mol = atom->GetParent();
  // An atom without a molecule gets 0, so every index counts as out of range: the path and side
  // walks come back empty, and QvBreadthFirstCollect keeps the start alone.
  return mol ? mol->GetMaxAtomIdx() : 0;
}

// Breadth-first parent search from from to to; accept(bond, nbr) says whether a step may
// be taken.
template <class Accept>
AtomIter* ParentSearch(const QvAtomBase* from, const QvAtomBase* to, Accept accept) {
  const unsigned atomIdxCount = AtomIdxCount(from);
  if (from->GetIdx() >= atomIdxCount) return EmptyAtoms();
  QV_SCRATCH_ARRAY(const QvAtomBase*, parent, atomIdxCount);
  for (unsigned i = 0; i < atomIdxCount; ++i) parent[i] = nullptr;
  // parent also serves as the visited mark, null meaning not reached. The start is its own parent,
  // which keeps it from being entered again and ends the trace back.
  parent[from->GetIdx()] = from;
  std::deque<const QvAtomBase*> queue;
  queue.push_back(from);
  while (!queue.empty()) {
    const QvAtomBase* atom = queue.front();
    queue.pop_front();
    if (atom == to) {
      auto path = std::make_unique<std::deque<QvAtomBase*>>();
      // For a path A-B-C the parents are C to B, B to A and A to A; pushing each step to the front
      // gives A, B, C. When from equals to, the path is that one atom.
      for (const QvAtomBase* step = to;; step = parent[step->GetIdx()]) {
        path->push_front(const_cast<QvAtomBase*>(step));
        if (parent[step->GetIdx()] == step) break;
      }
      return new QvSystem::QvDequePtrCacheIter<QvAtomBase>(path.release(), true);
    }
    const std::unique_ptr<BondIter> bonds(atom->GetBonds());
    for (; bonds->IsValid(); bonds->Next()) {
      const QvBondBase* bond = bonds->Target();
      if (bond == nullptr) continue;
      const QvAtomBase* nbr = bond->GetNbr(atom);
      if (nbr == nullptr || nbr->GetIdx() >= atomIdxCount || parent[nbr->GetIdx()] != nullptr)
        continue;
      // A refused step leaves the neighbour unmarked, so it can still be reached over another
      // bond.
      if (!accept(*bond, *nbr)) continue;
      parent[nbr->GetIdx()] = atom;
      queue.push_back(nbr);
    }
  }
  return EmptyAtoms();
}

}  // namespace

bool QvBreadthFirstCollect(QvAtomBase* start, uint8_t* visited, std::vector<QvAtomBase*>& atoms,
                           const QvSystem::QvUnaryPredicate<QvAtomBase>& stop,
                           unsigned depthLimit, bool abort) {
  atoms.clear();
  if (start == nullptr || visited == nullptr) return true;
  const unsigned atomIdxCount = AtomIdxCount(start);
  std::vector<unsigned> depths;
  atoms.reserve(kSideWalkReserve);
  depths.reserve(kSideWalkReserve);
  atoms.push_back(start);
  depths.push_back(0);
  bool clean = true;
  // atoms is both the result and the queue, with head as its read position and depths running
  // parallel to it. Entries are reached by index because push_back may move the storage.
  for (std::size_t head = 0; head < atoms.size() && head < atomIdxCount; ++head) {
    // Depths never decrease along the list, so the first atom at the limit ends the walk. With a
    // limit of 1, the start at depth 0 adds its neighbours and the first of those stops it.
    if (depthLimit != 0 && depths[head] >= depthLimit) break;
    const std::unique_ptr<BondIter> bonds(atoms[head]->GetBonds());
    for (; bonds->IsValid(); bonds->Next()) {
      const QvBondBase* bond = bonds->Target();
      QvAtomBase* nbr = bond ? bond->GetNbr(atoms[head]) : nullptr;
      if (nbr == nullptr || nbr->GetIdx() >= atomIdxCount || visited[nbr->GetIdx()]) continue;
      if (stop(*nbr)) {
        if (abort) {
          // Marks already set in visited stay set, although the list is emptied.
          atoms.clear();
          return false;
        }
        clean = false;
        continue;
      }
      visited[nbr->GetIdx()] = 1;
      atoms.push_back(nbr);
      depths.push_back(depths[head] + 1);
    }
  }
  return clean;
}

QvSystem::QvIterBase<QvAtomBase>* QvGetAtomsOnSide(const QvAtomBase* b, const QvAtomBase* c,
                                                   unsigned depthLimit) {
  if (b == nullptr || c == nullptr) return EmptyAtoms();
  const unsigned atomIdxCount = AtomIdxCount(c);
  if (c->GetIdx() >= atomIdxCount) return EmptyAtoms();
  QV_SCRATCH_ARRAY(uint8_t, visited, atomIdxCount);
  for (unsigned i = 0; i < atomIdxCount; ++i) visited[i] = 0;
  // Marking b beforehand is what keeps the walk from crossing it.
  if (b->GetIdx() < atomIdxCount) visited[b->GetIdx()] = 1;
  visited[c->GetIdx()] = 1;
  std::vector<QvAtomBase*> side;
  QvBreadthFirstCollect(const_cast<QvAtomBase*>(c), visited, side,
                        QvSystem::QvUnaryFalse<QvAtomBase>(), depthLimit, true);
  return new QvSystem::QvVectorPtrCacheIter<QvAtomBase>(std::move(side));
}

QvSystem::QvIterBase<QvAtomBase>* QvShortestPath(const QvAtomBase* from, const QvAtomBase* to) {
  return QvShortestPath(from, to, QvSystem::QvUnaryFalse<QvAtomBase>());
}

QvSystem::QvIterBase<QvAtomBase>* QvShortestPath(
    const QvAtomBase* from, const QvAtomBase* to,
    const QvSystem::QvUnaryPredicate<QvAtomBase>& avoid) {
  // The search never offers from to the step test, so it has to be checked here.
  if (from == nullptr || to == nullptr || avoid(*from) || avoid(*to)) return EmptyAtoms();
  return ParentSearch(from, to,
                      [&](const QvBondBase&, const QvAtomBase& nbr) { return !avoid(nbr); });
}

QvSystem::QvIterBase<QvAtomBase>* QvShortestPath(
    const QvAtomBase* from, const QvAtomBase* to,
    const QvSystem::QvUnaryPredicate<QvBondBase>& avoid) {
  if (from == nullptr || to == nullptr) return EmptyAtoms();
  return ParentSearch(from, to,
                      [&](const QvBondBase& bond, const QvAtomBase&) { return !avoid(bond); });
}

}  // namespace QvChem

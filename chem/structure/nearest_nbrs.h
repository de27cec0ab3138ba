// Every pair of atoms closer than a cut-off, by testing all pairs, by a sweep over atoms
// sorted by z, or by the folder's cell search (cell_grid.h) with columns one cut-off wide.

#ifndef QV_CHEM_STRUCTURE_NEAREST_NBRS_H
#define QV_CHEM_STRUCTURE_NEAREST_NBRS_H

#include <cstdint>
#include <vector>

#include "chem/model/atom_base.h"
#include "chem/model/mol_base.h"
#include "chem/structure/cell_grid.h"
#include "foundation/iterator.h"

namespace QvChem {

// One pair and its squared distance; callers take the root when they need it.
struct QvNbrs {
  QvAtomBase* first = nullptr;
  QvAtomBase* second = nullptr;
  double distance2 = 0.0;
};

namespace QvNbrMethod {
enum : unsigned {
  Choose = 0,  // all pairs up to 12 atoms, the sweep up to 100, the hash above
  AllPairs = 1,
  SortedSweep = 2,
  Hash = 3,
};
}

// Neighbour finders over a set of stored atoms; iterators are owned by the caller.
class QvNearestNbrsImpl {
 public:
  virtual ~QvNearestNbrsImpl() = default;
  // Pairs (stored atom, null) for the stored atoms closer than the cut-off to the point.
  virtual QvSystem::QvIterBase<QvNbrs>* GetNbrs(float x, float y, float z) const = 0;
  // Pairs (stored atom, atom) for the stored atoms other than atom near it; its coordinates
  // come from its parent molecule.
  virtual QvSystem::QvIterBase<QvNbrs>* GetNbrs(const QvAtomBase& atom) const = 0;
  // Pairs (stored atom, atom of other) for every atom of another molecule.
  virtual QvSystem::QvIterBase<QvNbrs>* GetNbrs(const QvMolBase& other) const = 0;
};

struct DoSelfLookup {};

// An atom with finite coordinates, as the searches file it.
struct QvNbrPoint {
  QvAtomBase* atom;
  float x, y, z;
};

template <class Lookup>
class QvLocalHashImpl;

// The cell search over one molecule's atoms; building it also lists the molecule's own pairs
// in the order of a spatial hash of cells one cut-off wide (rounded down) that files the atoms
// one by one: by the later atom, then by where the earlier atom's cell lies among the 27
// around the later one's (x outermost), then from the most recently filed back. Atoms with
// non-finite coordinates are left out.
template <>
class QvLocalHashImpl<DoSelfLookup> : public QvNearestNbrsImpl {
 public:
  // coords: three floats per atom index, as QvMolBase::GetCoords fills them.
  QvLocalHashImpl(const QvMolBase& mol, const float* coords, double cutoff);
  ~QvLocalHashImpl() override = default;
  QvLocalHashImpl(const QvLocalHashImpl&) = delete;
  QvLocalHashImpl& operator=(const QvLocalHashImpl&) = delete;

  QvSystem::QvIterBase<QvNbrs>* GetNbrs(float x, float y, float z) const override;
  QvSystem::QvIterBase<QvNbrs>* GetNbrs(const QvAtomBase& atom) const override;
  QvSystem::QvIterBase<QvNbrs>* GetNbrs(const QvMolBase& other) const override;

  // The molecule's own pairs, found while building; hands them over (once).
  std::vector<QvNbrs>* TakeSelfPairs();

 private:
  QvLocalHashImpl(const std::vector<QvNbrPoint>& points, double cutoff);
  void Lookup(float x, float y, float z, const QvAtomBase* skip, QvAtomBase* second,
              std::vector<QvNbrs>& out) const;

  double cutoff2_;
  QvCellGrid<QvNbrPoint> grid_;
  std::vector<QvNbrs> selfPairs_;
};

// Pairs strictly closer than cutoff; the coordinates come from the molecule. Null when they
// cannot be had; an empty iterator for fewer than two atoms or a cut-off not above 0.
// Within a pair, all pairs and the cell search put the atom that comes first in atom order
// first, the sweep the one that comes first in z order.
QvSystem::QvIterBase<QvNbrs>* QvGetNearestNbrs(const QvMolBase& mol, double cutoff,
                                               unsigned method = QvNbrMethod::Choose);
QvSystem::QvIterBase<QvNbrs>* QvGetNearestNbrs(const QvMolBase& mol, const float* coords,
                                               double cutoff, unsigned method);

}  // namespace QvChem

#endif

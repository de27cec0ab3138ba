// Every pair of atoms closer than a cut-off, by testing all pairs, by a sweep over atoms
// sorted by z, or by a spatial hash of cells one cut-off wide.

#ifndef QV_CHEM_STRUCTURE_NEAREST_NBRS_H
#define QV_CHEM_STRUCTURE_NEAREST_NBRS_H

#include <cstdint>
#include <vector>

#include "chem/model/atom_base.h"
#include "chem/model/mol_base.h"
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

template <class Lookup>
class QvLocalHashImpl;

// The hash over one molecule's atoms; building it also lists the molecule's own pairs.
// Atoms with non-finite coordinates are left out. Coordinates too large for 64-bit cell
// keys at this cut-off make every lookup a plain scan, and the self pairs come from the sweep.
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
  struct Entry {
    int next;
    QvAtomBase* atom;
    int64_t key;
    float x, y, z;
  };
  bool CellKey(float x, float y, float z, int64_t& key) const;
  void Lookup(float x, float y, float z, const QvAtomBase* skip, QvAtomBase* second,
              std::vector<QvNbrs>& out) const;

  double cutoff2_;
  std::vector<Entry> entries_;
  std::vector<int> buckets_;
  double cutoff_;
  double invCutoff_;
  uint64_t bucketCount_;
  uint64_t bucketMask_;
  std::vector<QvNbrs> selfPairs_;
  bool scanOnly_ = false;
};

// Pairs strictly closer than cutoff; the coordinates come from the molecule. Null when they
// cannot be had; an empty iterator for fewer than two atoms or a cut-off not above 0.
// Within a pair, all pairs and the hash put the atom that comes first in atom order first,
// the sweep the one that comes first in z order.
QvSystem::QvIterBase<QvNbrs>* QvGetNearestNbrs(const QvMolBase& mol, double cutoff,
                                               unsigned method = QvNbrMethod::Choose);
QvSystem::QvIterBase<QvNbrs>* QvGetNearestNbrs(const QvMolBase& mol, const float* coords,
                                               double cutoff, unsigned method);

}  // namespace QvChem

#endif

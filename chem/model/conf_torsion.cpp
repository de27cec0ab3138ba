/*
 * Reads and sets the torsion angle of four atoms directly in a conformer's coordinate array. Both
 * entry points check that the atoms belong to the conformer, fetch its raw array with a type code,
 * and switch to a template for the storage type. Setting measures the current angle, collects the
 * atoms on c's side of the bond, and rotates a working copy of their points. The conformer is
 * written last, so a refusal leaves it unchanged.
 */
#include "chem/model/conf_torsion.h"

#include <cmath>   // a target angle must be finite
#include <memory>  // owned neighbour iterators

#include "chem/model/conformer.h"
#include "chem/model/mc_mol_base.h"
#include "chem/model/geometry.h"
#include "foundation/half_float.h"
#include "foundation/scratch_array.h"

namespace QvChem {

namespace {

// Half floats are worked on in float (widening is exact), long doubles in double.
template <class Stored>
struct WorkType {
  using Type = Stored;
};
template <>
struct WorkType<QvPlatform::QvHalfFloat> {
  using Type = float;
};
template <>
struct WorkType<long double> {
  using Type = double;
};

template <class Stored>
void ReadPoint(const Stored* coords, unsigned idx, typename WorkType<Stored>::Type* out) {
  using Work = typename WorkType<Stored>::Type;
  out[0] = Work(coords[3 * idx]), out[1] = Work(coords[3 * idx + 1]);
  out[2] = Work(coords[3 * idx + 2]);
}

template <class Stored>
double StoredDihedral(const Stored* coords, unsigned a, unsigned b, unsigned c, unsigned d) {
  typename WorkType<Stored>::Type pa[3], pb[3], pc[3], pd[3];
  ReadPoint(coords, a, pa), ReadPoint(coords, b, pb);
  ReadPoint(coords, c, pc), ReadPoint(coords, d, pd);
  return QvGetDihedral(pa, pb, pc, pd);
}

// Lists, c first, the atoms reached from c without crossing the b-c bond, and marks them by
// index. False when b can be reached another way: the bond then lies in a ring that ring
// perception did not flag, and turning one side would tear it.
bool CollectSide(const QvAtomBase* b, const QvAtomBase* c, unsigned maxAtomIdx,
                 const QvAtomBase** side, unsigned& sideCount, unsigned char* onSide) {
  // The marks are cleared here, so the caller need not prepare the array.
  for (unsigned i = 0; i < maxAtomIdx; ++i) onSide[i] = 0;
  sideCount = 0;
  side[sideCount++] = c;
  onSide[c->GetIdx()] = 1;
  // side doubles as the queue of a breadth-first walk that ends when next catches up with
  // sideCount. Atoms are marked as they are appended, so each enters once and maxAtomIdx places
  // are enough.
  for (unsigned next = 0; next < sideCount; ++next) {
    const QvAtomBase* atom = side[next];
    std::unique_ptr<QvSystem::QvIterBase<QvAtomBase>> nbrs(atom->GetAtoms());
    for (; nbrs && nbrs->IsValid(); nbrs->Next()) {
      const QvAtomBase* nbr = nbrs->Target();
      if (nbr == b) {
        // From c, b is just the other end of the axis. In a three-membered ring b-c-e, the atom e
        // also lists b and the walk gives up.
        if (atom == c) continue;
        return false;
      }
      const unsigned idx = nbr->GetIdx();
      if (idx >= maxAtomIdx) return false;
      if (!onSide[idx]) {
        onSide[idx] = 1;
        side[sideCount++] = nbr;
      }
    }
  }
  return true;
}

template <class Stored>
bool TurnSide(Stored* coords, unsigned maxAtomIdx, const QvAtomBase* a, const QvAtomBase* b,
              const QvAtomBase* c, const QvAtomBase* d, double target) {
  using Work = typename WorkType<Stored>::Type;
  const unsigned ia = a->GetIdx(), ib = b->GetIdx(), ic = c->GetIdx(), id = d->GetIdx();
  const double current = StoredDihedral(coords, ia, ib, ic, id);
  Work pb[3], pc[3];
  ReadPoint(coords, ib, pb), ReadPoint(coords, ic, pc);
  double matrix[9], translation[3];
  // Turns by the difference: from 1.0 to a target of 1.5 the rotation is 0.5 radians. The order c,
  // then b, sets the sense of the turn; swapping them would reverse it.
  if (!QvMakeAxisRotation(matrix, translation, pc, pb, target - current)) return false;

  QV_SCRATCH_ARRAY(const QvAtomBase*, side, maxAtomIdx);
  QV_SCRATCH_ARRAY(unsigned char, onSide, maxAtomIdx);
  unsigned sideCount = 0;
  if (!CollectSide(b, c, maxAtomIdx, side, sideCount, onSide)) return false;
  // If a moved along with d, or d stayed behind, the turn would not bring the angle to the target.
  if (onSide[ia] || !onSide[id]) return false;

  // Point i belongs to side[i]; the points are packed here, while the conformer's array is laid
  // out by atom index.
  QV_SCRATCH_ARRAY(Work, points, 3 * std::size_t(sideCount));
  for (unsigned i = 0; i < sideCount; ++i) ReadPoint(coords, side[i]->GetIdx(), points + 3 * i);
  // Rotation must come before translation: the translation belongs to points that have already
  // been turned.
  QvRotateCoords(points, matrix, sideCount);
  QvTranslateCoords(points, translation, sideCount);
  for (unsigned i = 0; i < sideCount; ++i) {
    Stored* p = coords + 3 * side[i]->GetIdx();
    p[0] = Stored(points[3 * i]), p[1] = Stored(points[3 * i + 1]);
    p[2] = Stored(points[3 * i + 2]);
  }
  return true;
}

// The atoms must be the conformer's own, with indices inside its coordinate array.
bool Usable(const QvConfBase& conf, unsigned maxAtomIdx, const QvAtomBase* atom) {
  return atom != nullptr && conf.GetMCMol() != nullptr && atom->GetParent() == conf.GetMCMol() &&
         atom->GetIdx() < maxAtomIdx;
}

}  // namespace

double QvConfGetTorsion(const QvConfBase& conf, const QvAtomBase* a, const QvAtomBase* b,
                        const QvAtomBase* c, const QvAtomBase* d) {
  if (a == nullptr || b == nullptr || c == nullptr || d == nullptr) return kQvMissingDihedral;
  const unsigned n = conf.GetMaxAtomIdx();
  for (const QvAtomBase* atom : {a, b, c, d})
    if (!Usable(conf, n, atom)) return kQvMissingDihedral;
  const void* coords = nullptr;
  const unsigned kind = conf.GetCoordsPtr(coords);
  if (coords == nullptr) return 0.0;
  const unsigned ia = a->GetIdx(), ib = b->GetIdx(), ic = c->GetIdx(), id = d->GetIdx();
  // Float has no case of its own and is handled by the default.
  switch (kind) {
    case QvCoordsType::Double:
      return StoredDihedral(static_cast<const double*>(coords), ia, ib, ic, id);
    case QvCoordsType::LongDouble:
      return StoredDihedral(static_cast<const long double*>(coords), ia, ib, ic, id);
    case QvCoordsType::HalfFloat:
      return StoredDihedral(static_cast<const QvPlatform::QvHalfFloat*>(coords), ia, ib, ic, id);
    default:
      return StoredDihedral(static_cast<const float*>(coords), ia, ib, ic, id);
  }
}

bool QvConfSetTorsion(QvConfBase& conf, const QvAtomBase* a, const QvAtomBase* b,
                      const QvAtomBase* c, const QvAtomBase* d, double angle) {
  // A NaN or an infinity would otherwise spread into the coordinates of the atoms being turned.
  if (!std::isfinite(angle)) return false;
  const unsigned n = conf.GetMaxAtomIdx();
  for (const QvAtomBase* atom : {a, b, c, d})
    if (!Usable(conf, n, atom)) return false;
  // The loop above has ruled out null atoms. The stored ring flag is the cheap test; a ring it
  // misses is found later by CollectSide.
  const QvBondBase* axisBond = b->GetBond(c);
  if (axisBond == nullptr || axisBond->IsInRing()) return false;
  void* coords = nullptr;
  const unsigned kind = conf.GetCoordsPtr(coords);
  if (coords == nullptr) return false;
  switch (kind) {
    case QvCoordsType::Double:
      return TurnSide(static_cast<double*>(coords), n, a, b, c, d, angle);
    case QvCoordsType::LongDouble:
      return TurnSide(static_cast<long double*>(coords), n, a, b, c, d, angle);
    case QvCoordsType::HalfFloat:
      return TurnSide(static_cast<QvPlatform::QvHalfFloat*>(coords), n, a, b, c, d, angle);
    default:
      return TurnSide(static_cast<float*>(coords), n, a, b, c, d, angle);
  }
}

}  // namespace QvChem

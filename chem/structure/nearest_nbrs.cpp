/*
 * Finds atom pairs closer than a cut-off and returns them through iterators. QvGetNearestNbrs
 * fetches the coordinates when it is not given them, picks a method from the atom count and runs
 * it on the points that CollectPoints keeps. The methods differ in how they choose candidate
 * pairs, but the distance test is the same one, Within. QvLocalHashImpl lists the molecule's own
 * pairs while it is being built, and later answers queries by point, atom or molecule through
 * Lookup. Result turns each finished list into an iterator.
 */
#include "chem/structure/nearest_nbrs.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "foundation/container_iterators.h"
#include "foundation/empty_iterator.h"
#include "foundation/sort_utils.h"

namespace QvChem {

namespace {

using NbrIter = QvSystem::QvIterBase<QvNbrs>;

using Point = QvNbrPoint;

// The squared distance in double precision from float coordinates, x then y then z; false as
// soon as a partial sum reaches the squared cut-off.
inline bool Within(float ax, float ay, float az, float bx, float by, float bz, double cutoff2,
                   double& d2) {
  // Widening to double before subtracting keeps the difference from being rounded to float. When
  // the answer is false, d2 may hold only part of the sum.
  const double dx = double(ax) - double(bx);
  d2 = dx * dx;
  if (d2 >= cutoff2) return false;
  const double dy = double(ay) - double(by);
  d2 += dy * dy;
  if (d2 >= cutoff2) return false;
  const double dz = double(az) - double(bz);
  d2 += dz * dz;
  return d2 < cutoff2;
}

// Live atoms in atom order with finite coordinates: NaN would make every comparison false
// and the sort order meaningless.
std::vector<Point> CollectPoints(const QvMolBase& mol, const float* coords) {
  std::vector<Point> points;
  points.reserve(mol.NumAtoms());
  std::unique_ptr<QvSystem::QvIterBase<QvAtomBase>> atoms(mol.GetAtoms());
  for (; atoms->IsValid(); atoms->Next()) {
    QvAtomBase* atom = atoms->Target();
    // The array is addressed by atom index, not by position in the iteration, so it must reach up
    // to the highest index even when indices have gaps.
    const float* xyz = coords + 3 * std::size_t(atom->GetIdx());
    if (std::isfinite(xyz[0]) && std::isfinite(xyz[1]) && std::isfinite(xyz[2]))
      points.push_back(Point{atom, xyz[0], xyz[1], xyz[2]});
  }
  return points;
}

void AllPairs(const std::vector<Point>& points, double cutoff2, std::vector<QvNbrs>& out) {
  for (std::size_t i = 0; i < points.size(); ++i) {
    const Point& a = points[i];
    for (std::size_t j = i + 1; j < points.size(); ++j) {
      const Point& b = points[j];
      double d2;
      if (Within(a.x, a.y, a.z, b.x, b.y, b.z, cutoff2, d2)) out.push_back({a.atom, b.atom, d2});
    }
  }
}

int CompareZ(const void* a, const void* b) {
  const float za = static_cast<const Point*>(a)->z, zb = static_cast<const Point*>(b)->z;
  return za < zb ? -1 : zb < za ? 1 : 0;
}

// The points are taken by value because the sort reorders them.
void SortedSweep(std::vector<Point> points, double cutoff, double cutoff2,
                 std::vector<QvNbrs>& out) {
  QvSystem::QvMergeSort(points.data(), points.size(), sizeof(Point), CompareZ);
  for (std::size_t i = 0; i < points.size(); ++i) {
    const Point& p = points[i];
    // Once z alone is past this limit, every later atom is at least as far away, so the inner loop
    // can stop. With p.z = 1.5 and a cut-off of 4 the limit is 5.5; an atom exactly there is still
    // tried, but Within refuses it because 16 is not below 16.
    const double zLimit = double(p.z) + cutoff;
    for (std::size_t j = i + 1; j < points.size() && double(points[j].z) <= zLimit; ++j) {
      const Point& q = points[j];
      double d2;
      if (Within(p.x, p.y, p.z, q.x, q.y, q.z, cutoff2, d2)) out.push_back({p.atom, q.atom, d2});
    }
  }
}

// Takes over a heap-allocated list. An empty one is deleted at once, so callers must not touch the
// vector afterwards.
NbrIter* Result(std::vector<QvNbrs>* pairs) {
  if (pairs->empty()) {
    delete pairs;
    return new QvSystem::QvEmptyIter<QvNbrs>;
  }
  return new QvSystem::QvVectorCacheIter<QvNbrs>(pairs, true);
}

}  // namespace

QvLocalHashImpl<DoSelfLookup>::QvLocalHashImpl(const QvMolBase& mol, const float* coords,
                                               double cutoff)
    : QvLocalHashImpl(CollectPoints(mol, coords), cutoff) {}

QvLocalHashImpl<DoSelfLookup>::QvLocalHashImpl(const std::vector<Point>& points, double cutoff)
    : cutoff2_(cutoff * cutoff), grid_(points, cutoff) {
  // Captures this for cutoff2_, which is declared before grid_ and so is already set.
  const auto near = [this](const Point& a, const Point& b) {
    double d2;
    return Within(a.x, a.y, a.z, b.x, b.y, b.z, cutoff2_, d2);
  };
  // Half a cut-off for each point, so that the extents of two points add up to one cut-off.
  const auto extent = [cutoff](const Point&) { return 0.5 * cutoff; };
  // The indices i and j refer to the points vector passed in, which is still alive here. The
  // division needs a cut-off above zero, which QvGetNearestNbrs checks before building the hash.
  grid_.ForEachPair(near, extent, 1.0 / cutoff, QvCellRounding::Down, [&](uint32_t i, uint32_t j) {
    const Point& earlier = points[i];
    const Point& later = points[j];
    double d2;
    // The distance worked out in near is not passed on, so it is computed again for the record.
    Within(earlier.x, earlier.y, earlier.z, later.x, later.y, later.z, cutoff2_, d2);
    selfPairs_.push_back({earlier.atom, later.atom, d2});
  });
}

// Appends to out without clearing it, so that the molecule query can gather the hits of many atoms
// in one list. A null skip leaves out no stored atom; second is copied unchanged into each pair.
void QvLocalHashImpl<DoSelfLookup>::Lookup(float x, float y, float z, const QvAtomBase* skip,
                                           QvAtomBase* second, std::vector<QvNbrs>& out) const {
  grid_.ForEachNear(x, y, z, [&](const Point& p) {
    double d2;
    if (p.atom != skip && Within(p.x, p.y, p.z, x, y, z, cutoff2_, d2))
      out.push_back({p.atom, second, d2});
  });
}

// Moves the list into a new vector that the caller must free or pass to Result; the finder can
// then be destroyed without affecting it.
std::vector<QvNbrs>* QvLocalHashImpl<DoSelfLookup>::TakeSelfPairs() {
  return new std::vector<QvNbrs>(std::move(selfPairs_));
}

QvSystem::QvIterBase<QvNbrs>* QvLocalHashImpl<DoSelfLookup>::GetNbrs(float x, float y,
                                                                    float z) const {
  auto* pairs = new std::vector<QvNbrs>;
  if (std::isfinite(x) && std::isfinite(y) && std::isfinite(z))
    Lookup(x, y, z, nullptr, nullptr, *pairs);
  return Result(pairs);
}

QvSystem::QvIterBase<QvNbrs>* QvLocalHashImpl<DoSelfLookup>::GetNbrs(const QvAtomBase& atom) const {
  auto* pairs = new std::vector<QvNbrs>;
  float x, y, z;
  // An atom with no parent, or whose coordinates cannot be had, yields an empty iterator, not
  // null. The atom is skipped by its address, so a copy of it in another molecule still pairs with
  // the stored one.
  const QvMolBase* parent = atom.GetParent();
  if (parent && parent->GetCoords(&atom, x, y, z) && std::isfinite(x) && std::isfinite(y) &&
      std::isfinite(z))
    Lookup(x, y, z, &atom, const_cast<QvAtomBase*>(&atom), *pairs);
  return Result(pairs);
}

QvSystem::QvIterBase<QvNbrs>* QvLocalHashImpl<DoSelfLookup>::GetNbrs(const QvMolBase& other) const {
  auto* pairs = new std::vector<QvNbrs>;
  std::unique_ptr<QvSystem::QvIterBase<QvAtomBase>> atoms(other.GetAtoms());
  for (; atoms->IsValid(); atoms->Next()) {
    QvAtomBase* atom = atoms->Target();
    float x, y, z;
    // Nothing is skipped here: if other is the stored molecule at the same coordinates, an atom
    // also meets itself at distance 0.
    if (other.GetCoords(atom, x, y, z) && std::isfinite(x) && std::isfinite(y) && std::isfinite(z))
      Lookup(x, y, z, nullptr, atom, *pairs);
  }
  return Result(pairs);
}

QvSystem::QvIterBase<QvNbrs>* QvGetNearestNbrs(const QvMolBase& mol, const float* coords,
                                               double cutoff, unsigned method) {
  const unsigned n = mol.NumAtoms();
  // Written as a negation so that a NaN cut-off is refused too.
  if (n < 2 || !(cutoff > 0.0)) return new QvSystem::QvEmptyIter<QvNbrs>;
  // 12 atoms mean at most 66 pair tests; 13 to 100 atoms go to the sweep, and 101 or more to the
  // hash.
  if (method == QvNbrMethod::Choose)
    method = n <= 12 ? QvNbrMethod::AllPairs : n <= 100 ? QvNbrMethod::SortedSweep : QvNbrMethod::Hash;
  const double cutoff2 = cutoff * cutoff;
  if (method == QvNbrMethod::AllPairs) {
    auto* pairs = new std::vector<QvNbrs>;
    AllPairs(CollectPoints(mol, coords), cutoff2, *pairs);
    return Result(pairs);
  }
  if (method == QvNbrMethod::SortedSweep) {
    auto* pairs = new std::vector<QvNbrs>;
    SortedSweep(CollectPoints(mol, coords), cutoff, cutoff2, *pairs);
    return Result(pairs);
  }
  // Any method value not handled above also ends up here.
  QvLocalHashImpl<DoSelfLookup> hash(mol, coords, cutoff);
  return Result(hash.TakeSelfPairs());
}

QvSystem::QvIterBase<QvNbrs>* QvGetNearestNbrs(const QvMolBase& mol, double cutoff,
                                               unsigned method) {
  std::vector<float> coords(3 * std::size_t(mol.GetMaxAtomIdx()));
  // A molecule without atom indices skips the fetch and gets an empty iterator, so null keeps its
  // meaning of failed coordinates.
  if (!coords.empty() && !mol.GetCoords(coords.data())) return nullptr;
  return QvGetNearestNbrs(mol, coords.data(), cutoff, method);
}

}  // namespace QvChem

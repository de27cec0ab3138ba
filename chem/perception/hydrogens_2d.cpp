/*
 * Gives explicit hydrogens drawing positions around their centre atom while all other atoms stay
 * put. One hydrogen distance is derived from the bonds between non-hydrogen atoms, and a placer
 * built for each centre sorts its neighbours into hydrogens and others. Small numbers of each
 * follow fixed patterns; larger ones go one by one into the widest open angle. Earlier hydrogen
 * positions are not read, so they do not influence the result.
 */
#include "chem/perception/hydrogens_2d.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "chem/model/geometry.h"
#include "chem/perception/layout_services.h"

namespace QvChem {

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr double kRadiansPerDegree = 0.0174532925199433;

struct Point {
  double x = 0, y = 0, z = 0;
  Point operator+(const Point& o) const { return {x + o.x, y + o.y, z + o.z}; }
  Point operator-(const Point& o) const { return {x - o.x, y - o.y, z - o.z}; }
  Point operator-() const { return {-x, -y, -z}; }
  bool IsZero() const { return x == 0 && y == 0 && z == 0; }
};

Point PositionOf(const QvMolBase& mol, const QvAtomBase* atom) {
  Point p;
  mol.GetCoords(atom, p.x, p.y, p.z);
  return p;
}

// Length d over all three coordinates; a zero vector stays zero.
Point Scaled(const Point& v, double d) {
  const double length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  if (length == 0.0) return v;
  const double f = d / length;
  return {v.x * f, v.y * f, v.z * f};
}

// Counter-clockwise in the xy plane.
Point Rotated(const Point& v, double degrees) {
  const double r = degrees * kRadiansPerDegree;
  return {std::cos(r) * v.x - std::sin(r) * v.y, std::sin(r) * v.x + std::cos(r) * v.y, v.z};
}

// From (a - c) to (b - c) in the xy plane, degrees in [-180, 180], counter-clockwise positive.
double SignedAngle(const Point& c, const Point& a, const Point& b) {
  // With c at the origin and a at (1, 0), b at (0, 1) gives 90 and b at (0, -1) gives -90. The gap
  // search needs the sign to tell the two sides of a bond apart.
  const Point u = a - c, v = b - c;
  return std::atan2(u.x * v.y - u.y * v.x, u.x * v.x + u.y * v.y) * kDegreesPerRadian;
}

// Three quarters of the mean length of the bonds between non-hydrogen atoms; 0.75 when there
// are none.
double HydrogenDistance(const QvMolBase& mol) {
  double sum = 0.0;
  unsigned count = 0;
  const std::unique_ptr<QvSystem::QvIterBase<QvBondBase>> bonds(mol.GetBonds());
  for (; bonds->IsValid(); bonds->Next()) {
    const QvBondBase* bond = bonds->Target();
    const QvAtomBase* a = bond->GetBgn();
    const QvAtomBase* b = bond->GetEnd();
    // Leaving out bonds to hydrogen keeps the result steady as hydrogens are placed. A mean of 1.5
    // gives a distance of 1.125.
    if (a == nullptr || b == nullptr || a->IsHydrogen() || b->IsHydrogen()) continue;
    sum += QvGetDistance(mol, a, b);
    ++count;
  }
  return 0.75 * (count == 0 ? 1.0 : sum / count);
}

class HydrogenPlacer {
 public:
  HydrogenPlacer(QvMolBase& mol, QvAtomBase& centre, double distance)
      : mol_(mol), centre_(centre), c_(PositionOf(mol, &centre)), d_(distance) {
    const std::unique_ptr<QvSystem::QvIterBase<QvAtomBase>> nbrs(centre.GetAtoms());
    for (; nbrs->IsValid(); nbrs->Next()) {
      QvAtomBase* nbr = nbrs->Target();
      if (nbr->IsHydrogen())
        hydrogens_.push_back(nbr);
      else if (nbr->GetAtomicNum() > 1 || nbr->GetAtomicNum() == 0)
        others_.push_back(nbr);
    }
  }

  // The fixed patterns return true, so the gap search is left with three or more other neighbours,
  // or two with at least three hydrogens. One other neighbour with four or more hydrogens fits
  // neither: the result is false and nothing moves.
  bool Place() {
    const std::size_t n = others_.size(), h = hydrogens_.size();
    if (h == 0) return true;
    bool placed = false;
    if (n == 0) {
      placed = AroundTheAtom();
    } else if (n == 1 && h <= 3) {
      placed = h == 1 ? StraightExtension() : h == 2 ? PairAt120() : FanOfThree();
    } else if (n == 2 && h <= 2) {
      placed = h == 1 ? OppositeTheBisector() : SplitPair();
    }
    if (placed) return true;
    return h == 1 ? SingleHydrogenGap() : MultiHydrogenGap();
  }

 private:
  void Put(QvAtomBase* hydrogen, const Point& p) { mol_.SetCoords(hydrogen, p.x, p.y, p.z); }
  // c + v with z = cz.
  void PutInPlane(QvAtomBase* hydrogen, const Point& v) {
    Put(hydrogen, {c_.x + v.x, c_.y + v.y, c_.z});
  }
  Point Other(std::size_t k) const { return PositionOf(mol_, others_[k]); }

  bool AroundTheAtom() {
    const std::size_t k = hydrogens_.size();
    // Two hydrogens at 360 / 2 would form a straight line, so they get a bend of 120 degrees.
    // Three stand at 0, 120 and 240, and a single one lies along +x.
    const double w = k == 2 ? 120.0 : 360.0 / double(k);
    for (std::size_t i = 0; i < k; ++i)
      PutInPlane(hydrogens_[i], Rotated({d_, 0, 0}, double(i) * w));
    return true;
  }
  bool StraightExtension() {
    Put(hydrogens_[0], c_ + Scaled(c_ - Other(0), d_));
    return true;
  }
  bool PairAt120() {
    const Point v = Scaled(Other(0) - c_, d_);
    PutInPlane(hydrogens_[0], Rotated(v, 120));
    PutInPlane(hydrogens_[1], Rotated(v, -120));
    return true;
  }
  bool FanOfThree() {
    // The hydrogens end up 120, 180 and 240 degrees from the neighbour, 60 apart from one another.
    const Point v = Scaled(Other(0) - c_, d_);
    PutInPlane(hydrogens_[0], Rotated(v, 120));
    PutInPlane(hydrogens_[1], -v);
    PutInPlane(hydrogens_[2], Rotated(v, -120));
    return true;
  }
  // The outer bisector of two neighbours; for neighbours in one line, which have none, the
  // perpendicular of the first bond, so that the hydrogen is never drawn on its atom.
  Point OuterBisector(const Point& q, const Point& r) const {
    // The sum points into the angle between the neighbours, so callers reverse it to get outside.
    // For neighbours at (1, 0) and (-1, 0) from the centre it is zero, and the fallback gives (0,
    // d_).
    Point s = Scaled((q - c_) + (r - c_), d_);
    if (s.IsZero()) s = Scaled(Rotated(q - c_, 90), d_);
    return s;
  }
  bool OppositeTheBisector() {
    const Point s = OuterBisector(Other(0), Other(1));
    Put(hydrogens_[0], {c_.x - s.x, c_.y - s.y, c_.z + s.z});
    return true;
  }
  bool SplitPair() {
    const Point s = OuterBisector(Other(0), Other(1));
    const double angle = QvGetAtomAngle(mol_, others_[0], &centre_, others_[1]) * kDegreesPerRadian;
    // The turn of each hydrogen from the outward direction. Neighbours 120 degrees apart give 30,
    // so the hydrogens are 60 apart; at 180 it is 45. The floor keeps them from closing up at
    // narrow angles.
    const double e = std::max(angle / 4.0, 30.0);
    PutInPlane(hydrogens_[0], Rotated(-s, e));
    PutInPlane(hydrogens_[1], Rotated(-s, -e));
    return true;
  }

  // The angle is in degrees and can exceed 180. Both atoms are set whenever found is true, which
  // PlaceInGap relies on.
  struct Gap {
    bool found = false;
    double angle = 0;
    const QvAtomBase* first = nullptr;
    const QvAtomBase* second = nullptr;
  };

  // The widest angle between neighbours of list, taking only the first firstSides entries
  // as the gap's first side.
  Gap WidestGap(const std::vector<QvAtomBase*>& list, std::size_t firstSides) const {
    Gap widest;
    // For each first side a, b is the neighbour at the smallest angle, and the gap is swept from a
    // away from b to the next atom met.
    for (std::size_t i = 0; i < firstSides; ++i) {
      const QvAtomBase* a = list[i];
      const QvAtomBase* b = nullptr;
      double smallest = 0;
      for (const QvAtomBase* x : list) {
        if (x == a) continue;
        const double angle = QvGetAtomAngle(mol_, a, &centre_, x);
        if (b == nullptr || angle < smallest) b = x, smallest = angle;
      }
      if (b == nullptr) continue;
      const Point pa = PositionOf(mol_, a);
      const double t = SignedAngle(c_, pa, PositionOf(mol_, b));
      Gap gap{true, std::fabs(t), a, b};
      if (list.size() != 2) {
        gap.second = nullptr;
        for (const QvAtomBase* x : list) {
          if (x == a || x == b) continue;
          const double s = SignedAngle(c_, pa, PositionOf(mol_, x));
          // With neighbours at 0, 100 and 200 degrees and a at 0, b is at 100 and t = 100. The
          // third has s = -160, so turn = 160, the gap from 200 to 360.
          const double turn = t > 0 ? (s > 0 ? 360.0 - s : -s) : (s < 0 ? s + 360.0 : s);
          if (gap.second == nullptr || turn < gap.angle) gap.angle = turn, gap.second = x;
        }
      }
      if (!widest.found || gap.angle > widest.angle) widest = gap;
    }
    return widest;
  }

  void PlaceInGap(QvAtomBase* hydrogen, const Gap& gap) {
    const Point q = PositionOf(mol_, gap.first), r = PositionOf(mol_, gap.second);
    Point u = Scaled((c_ - q) + (c_ - r), d_);
    if (u.IsZero()) u = Scaled(Rotated(c_ - q, 90), d_);
    // u points away from both neighbours, which is the middle of the gap only on the wider side.
    // For neighbours at 0 and 90 degrees u points to 225: a gap of 90 takes the reverse, 45, and
    // one of 270 takes u.
    if (gap.angle < 180.0)
      Put(hydrogen, {c_.x - u.x, c_.y - u.y, c_.z + u.z});
    else
      Put(hydrogen, c_ + u);
  }

  bool SingleHydrogenGap() {
    if (others_.size() < 2 || hydrogens_.size() != 1) return false;
    const Gap gap = WidestGap(others_, others_.size());
    if (!gap.found) return false;
    PlaceInGap(hydrogens_[0], gap);
    return true;
  }

  bool MultiHydrogenGap() {
    if (others_.size() < 2 || hydrogens_.size() < 2) return false;
    std::vector<QvAtomBase*> list = others_;
    for (QvAtomBase* hydrogen : hydrogens_) {
      // Each placed hydrogen joins the list, so the next one takes it into account, while the
      // unchanged others_.size() keeps hydrogens from being a first side.
      const Gap gap = WidestGap(list, others_.size());
      if (!gap.found) return false;
      PlaceInGap(hydrogen, gap);
      list.push_back(hydrogen);
    }
    return true;
  }

  QvMolBase& mol_;
  QvAtomBase& centre_;
  const Point c_;
  const double d_;
  std::vector<QvAtomBase*> hydrogens_;
  std::vector<QvAtomBase*> others_;  // heavy atoms and atoms of atomic number 0
};

}  // namespace

// Unlike the call for the whole molecule, this does not check the dimension or clear wedge marks,
// and it derives the distance again on each call that has hydrogens to place.
bool QvPlaceAtomHydrogens2D(QvMolBase& mol, QvAtomBase& atom) {
  if (atom.GetExplicitHCount() == 0) return true;
  return HydrogenPlacer(mol, atom, HydrogenDistance(mol)).Place();
}

bool QvPlace2DHydrogens(QvMolBase& mol) {
  if (mol.GetDimension() != 2) return false;
  // Heavy atoms do not move, so one distance serves every atom.
  const double distance = HydrogenDistance(mol);
  std::vector<QvAtomBase*> heavy;
  {
    const std::unique_ptr<QvSystem::QvIterBase<QvAtomBase>> atoms(mol.GetAtoms());
    for (; atoms->IsValid(); atoms->Next())
      if (atoms->Target()->GetAtomicNum() > 1) heavy.push_back(atoms->Target());
  }
  bool result = true;
  // Place() stands before result in the condition, so a failure at one atom does not stop
  // placement at the next.
  for (QvAtomBase* atom : heavy)
    if (atom->GetExplicitHCount() != 0)
      result = HydrogenPlacer(mol, *atom, distance).Place() && result;
  // Done even after a failure, since hydrogens at other atoms may have moved.
  QvClearWedgeMarks(mol);
  return result;
}

}  // namespace QvChem

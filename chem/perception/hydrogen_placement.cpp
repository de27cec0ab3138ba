/*
 * Finds 3D positions for explicit hydrogens from the geometry around the atom that carries them. A
 * hydrogen counts as not yet placed while its coordinates equal those of its atom exactly;
 * hydrogens anywhere else are kept and serve as references. ComputeHydrogens builds the missing
 * points one after another, each new point becoming a reference for the next, and the exported
 * placement functions turn one, two or three references into a point. QvPlaceHydrogens3D writes
 * the points into the molecule, while QvPlannedHydrogenPositions runs the same calculation and
 * only returns them.
 */
#include "chem/perception/hydrogen_placement.h"

#include <cmath>
#include <memory>  // owned molecule and atom iterators
#include <vector>

#include "chem/model/mol_base.h"
#include "chem/perception/atom_queries.h"  // bond-order queries of one atom
#include "chem/perception/hybridization.h"

namespace QvChem {

namespace {

using AtomIter = QvSystem::QvOwnedIter<QvAtomBase>;
using BondIter = QvSystem::QvOwnedIter<QvBondBase>;

struct Vec {
  double x = 0.0, y = 0.0, z = 0.0;
};

Vec Load(const double* p) { return {p[0], p[1], p[2]}; }
void Store(const Vec& v, double* out) { out[0] = v.x, out[1] = v.y, out[2] = v.z; }
Vec operator+(const Vec& p, const Vec& q) { return {p.x + q.x, p.y + q.y, p.z + q.z}; }
Vec operator-(const Vec& p, const Vec& q) { return {p.x - q.x, p.y - q.y, p.z - q.z}; }
Vec operator*(double s, const Vec& p) { return {s * p.x, s * p.y, s * p.z}; }
double Dot(const Vec& p, const Vec& q) { return p.x * q.x + p.y * q.y + p.z * q.z; }
Vec Cross(const Vec& p, const Vec& q) {
  return {p.y * q.z - p.z * q.y, p.z * q.x - p.x * q.z, p.x * q.y - p.y * q.x};
}
// A zero vector stays zero. Inline: a placement takes three, and their square roots and
// divisions overlap only within one body.
[[gnu::always_inline]] inline Vec Unit(const Vec& v) {
  const double length2 = Dot(v, v);
  return length2 > 0.0 ? (1.0 / std::sqrt(length2)) * v : v;
}
// Exact, with no tolerance: this is the test for a hydrogen that still sits on its atom, so even a
// tiny offset makes it count as placed.
bool SamePoint(const Vec& p, const Vec& q) { return p.x == q.x && p.y == q.y && p.z == q.z; }

Vec Position(const QvMolBase& mol, const QvAtomBase* atom) {
  Vec p;
  mol.GetCoords(atom, p.x, p.y, p.z);
  return p;
}

// Radians, as std::cos and std::sin take them: 104.5 * pi / 180 = 1.82387.
constexpr double kDegrees104_5 = 1.8238690683340748;
constexpr double kDegrees109_5 = 1.9111355309337912;
constexpr double kDegrees112 = 1.9547687622336496;
constexpr double kDegrees103 = 1.7976891295541597;
constexpr double kDegrees102 = 1.7802358370342164;
constexpr double kDegrees120 = 2.0943951023931957;

struct Acceptor {
  const QvAtomBase* atom;
  Vec point;
};

// The direction towards the nearest terminal acceptor within 3 angstrom of a hydroxyl or
// thiol, so that its hydrogen points at a neighbouring carbonyl-like atom.
bool FindNearestAcceptor(const std::vector<Acceptor>& acceptors, const QvAtomBase& heavy,
                         const Vec& p, const QvAtomBase& reference, Vec& direction) {
  if (!(heavy.IsOxygen() || heavy.IsSulfur()) || reference.IsHydrogen()) return false;
  const Acceptor* nearest = nullptr;
  double nearestDistance2 = 0.0;
  for (const Acceptor& acceptor : acceptors) {
    if (acceptor.atom == &reference || acceptor.atom == &heavy) continue;
    const Vec delta = acceptor.point - p;
    // Cheap box test before the sphere: a delta of (2.5, 2.5, 0) passes it but has a squared
    // distance of 12.5 and is dropped by the limit of 9.
    if (std::fabs(delta.x) > 3.0 || std::fabs(delta.y) > 3.0 || std::fabs(delta.z) > 3.0)
      continue;
    const double distance2 = Dot(delta, delta);
    if (distance2 > 9.0) continue;
    if (nearest == nullptr || distance2 < nearestDistance2) {
      nearest = &acceptor;
      nearestDistance2 = distance2;
    }
  }
  if (nearest == nullptr) return false;
  direction = nearest->point - p;
  return true;
}

bool FindTetrahedralReference(const QvMolBase& mol, const QvAtomBase& heavy,
                              const QvAtomBase& reference, const Vec& q, Vec& direction) {
  // Chooses the torsion around the bond between reference and heavy for the new hydrogen. An
  // acceptor-like neighbour of the reference wins, then the normal of an aromatic ring, then the
  // position opposite another neighbour.
  if (reference.GetDegree() < 4) {
    for (AtomIter nbrs(reference.GetAtoms()); nbrs && nbrs->IsValid(); nbrs->Next()) {
      const QvAtomBase* nbr = nbrs->Target();
      if (nbr == &heavy || !QvIsAcceptorLikeAtom(*nbr)) continue;
      direction = Position(mol, nbr) - q;  // the hydrogen eclipses the acceptor
      return true;
    }
  }
  if (heavy.IsCarbon() && reference.IsCarbon() && reference.IsAromatic()) {
    Vec ringNbrs[2];
    unsigned count = 0;
    for (AtomIter nbrs(reference.GetAtoms()); nbrs && nbrs->IsValid(); nbrs->Next()) {
      if (nbrs->Target() == &heavy) continue;
      const Vec s = Position(mol, nbrs->Target());
      if (SamePoint(s, q)) continue;
      if (count < 2) ringNbrs[count] = s;
      ++count;
    }
    if (count == 2) {
      direction = Cross(ringNbrs[0] - q, ringNbrs[1] - q);  // perpendicular to the ring
      return true;
    }
  }
  const QvAtomBase* anti = nullptr;
  for (AtomIter nbrs(reference.GetAtoms()); nbrs && nbrs->IsValid(); nbrs->Next()) {
    const QvAtomBase* nbr = nbrs->Target();
    if (nbr == &heavy) continue;
    // Keeps the first neighbour, but a hydrogen gives way to the first heavy atom found after it.
    if (anti == nullptr || (anti->IsHydrogen() && !nbr->IsHydrogen())) anti = nbr;
  }
  if (anti == nullptr) return false;
  const Vec s = Position(mol, anti);
  if (SamePoint(s, q)) return false;
  // Pointing away from the neighbour puts the new hydrogen trans to it, so a methyl group comes
  // out staggered.
  direction = q - s;
  return true;
}

bool FindTrigonalReference(const QvMolBase& mol, const QvAtomBase& heavy,
                           const QvAtomBase& reference, const Vec& q, Vec& direction) {
  if (reference.GetExplicitDegree() == 2 && reference.IsCarbon() &&
      QvCountDoubleBonds(reference) == 2) {
    // Allene centre: the far end's substituents fix the plane of this end's hydrogens.
    const QvAtomBase* far = nullptr;
    for (AtomIter nbrs(reference.GetAtoms()); nbrs && nbrs->IsValid(); nbrs->Next())
      if (nbrs->Target() != &heavy) far = nbrs->Target();
    if (far == nullptr) return false;
    const Vec u = Position(mol, far);
    for (AtomIter nbrs(far->GetAtoms()); nbrs && nbrs->IsValid(); nbrs->Next()) {
      if (nbrs->Target() == &reference) continue;
      const Vec s = Position(mol, nbrs->Target());
      if (SamePoint(s, u)) continue;
      // The normal of the far end's plane: the two ends of an allene lie in perpendicular planes.
      direction = Cross(q - u, s - u);
      return true;
    }
    return false;
  }
  bool found = false;
  for (AtomIter nbrs(reference.GetAtoms()); nbrs && nbrs->IsValid(); nbrs->Next()) {
    const QvAtomBase* nbr = nbrs->Target();
    if (nbr == &heavy) continue;
    const Vec s = Position(mol, nbr);
    if (SamePoint(s, q)) continue;
    // The new hydrogen goes on the same side as this neighbour, in its plane. An acceptor-like
    // neighbour ends the search; without one the last usable neighbour counts.
    direction = s - q;
    found = true;
    if (QvIsAcceptorLikeAtom(*nbr)) break;
  }
  return found;
}

// QvGetAngleToHydrogen with a hydrogen bonded singly to heavy as the reference.
double AngleToNewHydrogen(const QvAtomBase& heavy, unsigned hybridization) {
  // The degree includes implicit hydrogens, so this holds before the hydrogens are made. Water
  // gets 104.5 degrees, methane 109.5.
  if (heavy.GetDegree() == 2) {
    if (heavy.IsOxygen()) return kDegrees104_5;
    if (heavy.IsSulfur()) return kDegrees102;
  }
  return hybridization == 3 ? kDegrees109_5 : kDegrees120;
}

std::vector<Acceptor> TerminalAcceptors(const QvMolBase& mol) {
  std::vector<Acceptor> acceptors;
  for (AtomIter it(mol.GetAtoms()); it && it->IsValid(); it->Next()) {
    const QvAtomBase* atom = it->Target();
    // Degree 1 admits carbonyl and carboxylate oxygens and keeps out hydroxyls, whose hydrogen
    // counts in the degree.
    if ((atom->IsOxygen() || atom->IsSulfur()) && atom->GetDegree() == 1)
      acceptors.push_back({atom, Position(mol, atom)});
  }
  return acceptors;
}

// The positions of the hydrogens of one atom that still sit on it: those among its
// neighbours, in neighbour order, then extra more not yet made. out gets one point per
// hydrogen (at most 5); a hydrogen the construction cannot place keeps the atom's position.
// acceptors are made on demand when null. False when the atom cannot be handled.
bool ComputeHydrogens(const QvMolBase& mol, const QvAtomBase& heavy, unsigned extra,
                      const std::vector<Acceptor>* acceptors, Vec* out, unsigned& count) {
  const Vec p = Position(mol, &heavy);
  Vec refs[4];
  unsigned placed = 0;
  const QvAtomBase* reference = nullptr;
  const QvAtomBase* firstUnplaced = nullptr;
  unsigned unplacedCount = 0;
  for (AtomIter nbrs(heavy.GetAtoms()); nbrs && nbrs->IsValid(); nbrs->Next()) {
    const QvAtomBase* nbr = nbrs->Target();
    const Vec s = Position(mol, nbr);
    if (!SamePoint(s, p)) {
      if (placed < 4) refs[placed++] = s;
      reference = nbr;
    } else if (nbr->IsHydrogen() && unplacedCount < 5) {
      if (unplacedCount++ == 0) firstUnplaced = nbr;
    }
  }
  for (; extra > 0 && unplacedCount < 5; --extra) ++unplacedCount;
  count = unplacedCount;
  for (unsigned k = 0; k < unplacedCount; ++k) out[k] = p;
  if (unplacedCount == 0) return true;
  // Four neighbours are the most these rules can build; five hydrogens on a bare atom or a fifth
  // neighbour fail here with every point left on the atom.
  if (placed + unplacedCount > 4) return false;

  unsigned hyb = heavy.GetHyb();
  if (hyb == 0) hyb = QvComputeAtomHybridization(heavy);
  const double d = QvGetBondLengthToHydrogen(heavy, hyb);
  unsigned next = 0;
  auto put = [&](const Vec& point) { out[next++] = point; };
  double in[3][3], result[3];

  // The first hydrogen placed may be one not made yet: a hydrogen bonded to heavy alone.
  bool hydrogenReference = false;
  // With nothing to orient by, the first hydrogen goes along +x. Each stage then raises placed and
  // falls into the next: a bare methane carbon gets this point, one at 109.5 degrees to it, and
  // two tetrahedral ones.
  if (placed == 0) {
    refs[0] = p + Vec{d, 0.0, 0.0};
    reference = firstUnplaced;
    hydrogenReference = firstUnplaced == nullptr;
    put(refs[0]);
    placed = 1;
    if (next == unplacedCount) return true;
  }
  if (placed == 1) {
    const Vec q = refs[0];
    const double angle = hydrogenReference ? AngleToNewHydrogen(heavy, hyb)
                                           : QvGetAngleToHydrogen(heavy, *reference, hyb);
    Vec point;
    if (hyb == 1) {
      point = SamePoint(q, p) ? p : p + d * Unit(p - q);
    } else if (hyb == 2 || hyb == 3) {
      Vec direction;
      bool haveDirection = false;
      if (hydrogenReference) {
        // A hydrogen's only neighbour is heavy: it gives no reference direction.
      } else if (hyb == 3) {
        std::vector<Acceptor> made;
        // Only oxygen and sulfur use the list, so it is not built for other atoms. acceptors then
        // points to a local of this block and must not be read after it.
        if (acceptors == nullptr && (heavy.IsOxygen() || heavy.IsSulfur())) {
          made = TerminalAcceptors(mol);
          acceptors = &made;
        }
        haveDirection =
            (acceptors != nullptr && FindNearestAcceptor(*acceptors, heavy, p, *reference, direction)) ||
            FindTetrahedralReference(mol, heavy, *reference, q, direction);
      } else {
        haveDirection = FindTrigonalReference(mol, heavy, *reference, q, direction);
      }
      Store(p, in[0]), Store(q, in[1]), Store(direction, in[2]);
      // Without a direction the torsion is arbitrary and only the angle and length are kept.
      if (haveDirection)
        QvPlaceAtomAtAngleToward(result, in[0], in[1], in[2], angle, d);
      else
        QvPlaceAtomAtAngle(result, in[0], in[1], angle, d);
      point = Load(result);
    } else {
      return false;
    }
    refs[1] = point;
    put(point);
    placed = 2;
    if (next == unplacedCount) return true;
  }
  if (placed == 2) {
    Store(p, in[0]);
    if (hyb == 2) {
      Store(refs[1], in[1]), Store(refs[0], in[2]);
      QvPlaceTrigonalAtom(result, in[0], in[1], in[2], d);
      put(Load(result));
      // A trigonal atom has just three places, so a further hydrogen stays on the atom and the
      // result is false.
      return next == unplacedCount;
    }
    if (hyb != 3) return false;
    Store(refs[1], in[1]), Store(refs[0], in[2]);
    QvPlaceTetrahedralAtom(result, in[0], in[1], in[2], d);
    put(Load(result));
    if (next < unplacedCount) {
      // Swapping the two references reverses their cross product, and with it the side of their
      // plane; the bisector part is unchanged.
      QvPlaceTetrahedralAtom(result, in[0], in[2], in[1], d);  // the mirror position
      put(Load(result));
    }
    return true;
  }
  // Three placed neighbours and one hydrogen.
  if (hyb != 3) return false;
  double a[3], b[3], c[3];
  Store(p, in[0]), Store(refs[2], a), Store(refs[1], b), Store(refs[0], c);
  QvPlaceFourthTetrahedralAtom(result, in[0], a, b, c, d);
  put(Load(result));
  return true;
}

// Places the hydrogens of one atom; false when the atom cannot be handled.
bool PlaceAtomHydrogens(QvMolBase& mol, QvAtomBase& heavy,
                        const std::vector<Acceptor>& acceptors) {
  Vec points[5];
  unsigned count = 0;
  const bool placed = ComputeHydrogens(mol, heavy, 0, &acceptors, points, count);
  if (count == 0) return placed;
  const Vec p = Position(mol, &heavy);
  unsigned next = 0;
  // Same neighbour order and same test as in ComputeHydrogens, so the k-th match takes the k-th
  // point. A hydrogen whose point is still on the atom is left there and keeps counting as
  // unplaced.
  for (AtomIter nbrs(heavy.GetAtoms()); nbrs && nbrs->IsValid() && next < count; nbrs->Next()) {
    QvAtomBase* nbr = nbrs->Target();
    if (!nbr->IsHydrogen() || !SamePoint(Position(mol, nbr), p)) continue;
    const Vec& point = points[next++];
    if (!SamePoint(point, p)) mol.SetCoords(nbr, point.x, point.y, point.z);
  }
  return placed;
}

}  // namespace

double QvGetBondLengthToHydrogen(const QvAtomBase& heavy, unsigned hybridization) {
  switch (heavy.GetAtomicNum()) {
    case 1: return 0.75;
    case 3: case 53: case 77: return 1.6;
    case 5: return 1.2;
    case 6: return hybridization == 1 ? 1.06 : hybridization == 2 ? 1.08 : 1.1;
    case 7: return 1.0;
    case 8: return 0.95;
    case 9: return 0.9;
    case 11: return 1.89;
    case 14: return 1.48;
    case 15: return 1.42;
    case 16: return 1.3;
    case 17: return 1.27;
    case 26: case 78: return 1.61;
    case 30: return 1.62;
    case 32: return 1.53;
    case 33: return 1.52;
    case 34: return 1.46;
    case 35: return 1.4;
    case 42: case 75: return 1.68;
    case 45: return 1.58;
    case 52: return 1.7;
    case 73: return 1.77;
    case 74: return 1.73;
    case 76: return 1.66;
    default: return 1.5;
  }
}

double QvGetAngleToHydrogen(const QvAtomBase& heavy, const QvAtomBase& reference,
                            unsigned hybridization) {
  // The special angles hold for two-connected atoms only. Methanol's oxygen has carbon as
  // reference, so it skips the 104.5 of water and gets 109.5 as sp3. A missing bond gives order 0
  // and rules out the double-bond cases.
  if (heavy.GetDegree() == 2) {
    const QvBondBase* bond = heavy.GetBond(&reference);
    const unsigned order = bond != nullptr ? bond->GetOrder() : 0;
    if (heavy.IsNitrogen() && order == 2) return kDegrees112;
    if (heavy.IsOxygen() && reference.IsHydrogen()) return kDegrees104_5;
    if (heavy.IsPhosphorus() && order == 2) return kDegrees103;
    if (heavy.IsSulfur()) return kDegrees102;
  }
  return hybridization == 3 ? kDegrees109_5 : kDegrees120;
}

bool QvIsAcceptorLikeAtom(const QvAtomBase& atom) {
  switch (atom.GetAtomicNum()) {
    case 7:
      // Pyridine's nitrogen passes; pyrrole's has degree 3 with its hydrogen and does not.
      return atom.IsInRing() && atom.GetDegree() == 2 && atom.GetFormalCharge() < 1;
    case 8: case 16: case 34: case 52:
      return atom.GetDegree() == 1 || (atom.IsInRing() && atom.GetFormalCharge() == 0);
    default:
      return false;
  }
}

void QvPlaceAtomAtAngle(double* out, const double* p, const double* r, double angle, double d) {
  const Vec centre = Load(p);
  const Vec u = Unit(Load(r) - centre);
  // Any vector perpendicular to u will do. Comparing x and y keeps it from vanishing: u = (1, 0,
  // 0) gives (0, 0, 1), and u = (0, 0, 1) gives (0, 1, 0).
  const Vec w = Unit(u.y * u.y >= u.x * u.x ? Vec{0.0, u.z, -u.y} : Vec{-u.z, 0.0, u.x});
  Store(centre + d * Unit(std::cos(angle) * u + std::sin(angle) * w), out);
}

void QvPlaceAtomAtAngleToward(double* out, const double* p, const double* r,
                              const double* direction, double angle, double d) {
  const Vec centre = Load(p);
  const Vec f = Unit(centre - Load(r));
  const Vec towards = Load(direction);
  // Only the part of direction perpendicular to the bond axis is used, so direction sets the
  // torsion and does not change the angle.
  const Vec side = Unit(towards - Dot(towards, f) * f);
  Store(centre + (d * std::sin(angle)) * side - (d * std::cos(angle)) * f, out);
}

void QvPlaceTrigonalAtom(double* out, const double* p, const double* a, const double* b,
                         double d) {
  const Vec centre = Load(p);
  // Unit vectors give both neighbours equal weight, whatever their bond lengths, so the atom lies
  // on the bisector opposite them.
  Store(centre + d * Unit(Unit(centre - Load(a)) + Unit(centre - Load(b))), out);
}

void QvPlaceTetrahedralAtom(double* out, const double* p, const double* a, const double* b,
                            double d) {
  const Vec centre = Load(p);
  const Vec ua = Unit(Load(a) - centre), ub = Unit(Load(b) - centre);
  // The factors are sqrt(2/3) and sqrt(1/3). The point and its mirror image then have directions
  // whose dot product is 1/3 - 2/3 = -1/3, an angle of about 109.47 degrees.
  const Vec dir =
      0.816496580927726 * Unit(Cross(ua, ub)) - 0.5773502691896257 * Unit(ua + ub);
  Store(centre + d * Unit(dir), out);
}

void QvPlaceFourthTetrahedralAtom(double* out, const double* p, const double* a,
                                  const double* b, const double* c, double d) {
  const Vec centre = Load(p), pa = Load(a);
  Vec normal = Unit(Cross(Load(b) - pa, Load(c) - pa));
  // Turns the normal away from the three neighbours, so the order of a, b and c does not matter.
  if (Dot(normal, centre - pa) < 0.0) normal = -1.0 * normal;
  Store(centre + d * normal, out);
}

bool QvPlaceHydrogens3D(QvMolBase& mol) {
  const std::vector<Acceptor> acceptors = TerminalAcceptors(mol);
  std::vector<QvAtomBase*> atoms;
  atoms.reserve(mol.NumAtoms());
  for (AtomIter it(mol.GetAtoms()); it && it->IsValid(); it->Next()) atoms.push_back(it->Target());
  bool allPlaced = true;
  // A failed atom does not stop the others; the result only reports it.
  for (QvAtomBase* atom : atoms)
    if (!PlaceAtomHydrogens(mol, *atom, acceptors)) allPlaced = false;
  return allPlaced;
}

// out needs room for up to 5 points. count can be nonzero when the result is false, and points
// equal to the atom's position were not placed.
bool QvPlannedHydrogenPositions(const QvMolBase& mol, const QvAtomBase& heavy, unsigned extra,
                                double (*out)[3], unsigned& count) {
  Vec points[5];
  const bool placed = ComputeHydrogens(mol, heavy, extra, nullptr, points, count);
  for (unsigned k = 0; k < count; ++k) Store(points[k], out[k]);
  return placed;
}

}  // namespace QvChem

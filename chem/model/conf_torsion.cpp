#include "chem/model/conf_torsion.h"

#include <cmath>
#include <limits>
#include <memory>  // owned neighbour iterators
#include <vector>

#include "chem/model/conformer.h"
#include "chem/model/mc_mol_base.h"

namespace QvChem {

namespace {

struct Vec3 {
  double x = 0.0, y = 0.0, z = 0.0;
};

Vec3 operator-(const Vec3& p, const Vec3& q) { return {p.x - q.x, p.y - q.y, p.z - q.z}; }
Vec3 operator+(const Vec3& p, const Vec3& q) { return {p.x + q.x, p.y + q.y, p.z + q.z}; }
Vec3 operator*(double s, const Vec3& p) { return {s * p.x, s * p.y, s * p.z}; }
double Dot(const Vec3& p, const Vec3& q) { return p.x * q.x + p.y * q.y + p.z * q.z; }
Vec3 Cross(const Vec3& p, const Vec3& q) {
  return {p.y * q.z - p.z * q.y, p.z * q.x - p.x * q.z, p.x * q.y - p.y * q.x};
}

Vec3 Position(const QvConfBase& conf, const QvAtomBase* atom) {
  Vec3 p;
  conf.GetCoords(atom, p.x, p.y, p.z);
  return p;
}

// False when an arm is collinear with the axis or has no length: no angle is defined.
bool Torsion(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d, double& angle) {
  const Vec3 b1 = b - a, b2 = c - b, b3 = d - c;
  const Vec3 n1 = Cross(b1, b2), n2 = Cross(b2, b3);
  const double axisLength = std::sqrt(Dot(b2, b2));
  angle = 0.0;
  if (axisLength == 0.0 || Dot(n1, n1) == 0.0 || Dot(n2, n2) == 0.0) return false;
  angle = std::atan2(axisLength * Dot(b1, n2), Dot(n1, n2));
  return true;
}

// Marks, by atom index, the atoms reached from c without crossing the b-c bond, and lists
// them, c first. False when b is reached another way: the bond is then in a ring.
bool CollectRotatingSide(const QvAtomBase* b, const QvAtomBase* c, unsigned maxAtomIdx,
                         std::vector<const QvAtomBase*>& side, std::vector<char>& onSide) {
  onSide.assign(maxAtomIdx, 0);
  if (c->GetIdx() >= maxAtomIdx) return false;
  side.assign(1, c);
  onSide[c->GetIdx()] = 1;
  for (std::size_t next = 0; next < side.size(); ++next) {
    const QvAtomBase* atom = side[next];
    std::unique_ptr<QvSystem::QvIterBase<QvAtomBase>> nbrs(atom->GetAtoms());
    for (; nbrs && nbrs->IsValid(); nbrs->Next()) {
      const QvAtomBase* nbr = nbrs->Target();
      if (nbr == b) {
        if (atom == c) continue;
        return false;
      }
      const unsigned idx = nbr->GetIdx();
      if (idx >= maxAtomIdx) return false;
      if (!onSide[idx]) {
        onSide[idx] = 1;
        side.push_back(nbr);
      }
    }
  }
  return true;
}

}  // namespace

double QvConfGetTorsion(const QvConfBase& conf, const QvAtomBase* a, const QvAtomBase* b,
                        const QvAtomBase* c, const QvAtomBase* d) {
  if (a == nullptr || b == nullptr || c == nullptr || d == nullptr)
    return std::numeric_limits<float>::max();
  double angle = 0.0;
  Torsion(Position(conf, a), Position(conf, b), Position(conf, c), Position(conf, d), angle);
  return angle;
}

bool QvConfSetTorsion(QvConfBase& conf, const QvAtomBase* a, const QvAtomBase* b,
                      const QvAtomBase* c, const QvAtomBase* d, double angle) {
  if (a == nullptr || b == nullptr || c == nullptr || d == nullptr) return false;
  const QvMolBase* parent = conf.GetMCMol();
  for (const QvAtomBase* atom : {a, b, c, d})
    if (parent == nullptr || atom->GetParent() != parent) return false;
  const QvBondBase* axisBond = b->GetBond(c);
  if (axisBond == nullptr || axisBond->IsInRing()) return false;

  std::vector<const QvAtomBase*> side;
  std::vector<char> onSide;
  if (!CollectRotatingSide(b, c, parent->GetMaxAtomIdx(), side, onSide)) return false;
  if (a->GetIdx() >= onSide.size() || d->GetIdx() >= onSide.size()) return false;
  if (onSide[a->GetIdx()] || !onSide[d->GetIdx()]) return false;

  const Vec3 pb = Position(conf, b), pc = Position(conf, c);
  double current = 0.0;
  if (!std::isfinite(angle) || !Torsion(Position(conf, a), pb, pc, Position(conf, d), current))
    return false;
  const Vec3 axis = pc - pb;
  const Vec3 k = (1.0 / std::sqrt(Dot(axis, axis))) * axis;

  const double turn = angle - current;
  const double cosTurn = std::cos(turn), sinTurn = std::sin(turn);
  for (const QvAtomBase* atom : side) {
    const Vec3 v = Position(conf, atom) - pc;
    // Rodrigues' rotation about the unit axis k through c.
    const Vec3 turned = cosTurn * v + sinTurn * Cross(k, v) + (Dot(k, v) * (1.0 - cosTurn)) * k;
    const Vec3 p = turned + pc;
    conf.SetCoords(atom, p.x, p.y, p.z);
  }
  return true;
}

}  // namespace QvChem

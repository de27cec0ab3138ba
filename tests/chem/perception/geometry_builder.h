// Test-only builder of small molecules with 3D coordinates, as a 3D reader leaves them:
// elements, positions and single bonds. Substituents are placed by direction and length, and
// flat regular rings by their bond length, so bond lengths and angles are exactly as written.

#ifndef QV_TESTS_CHEM_PERCEPTION_GEOMETRY_BUILDER_H
#define QV_TESTS_CHEM_PERCEPTION_GEOMETRY_BUILDER_H

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "chem/model/graph_molecule.h"

namespace QvTest {

struct Vec3 {
  double x = 0, y = 0, z = 0;
  Vec3 operator+(const Vec3& o) const { return {x + o.x, y + o.y, z + o.z}; }
  Vec3 operator-(const Vec3& o) const { return {x - o.x, y - o.y, z - o.z}; }
  Vec3 operator*(double s) const { return {x * s, y * s, z * s}; }
  double Length() const { return std::sqrt(x * x + y * y + z * z); }
  Vec3 Unit() const { return *this * (1.0 / Length()); }
};

// A direction in the xy plane, in degrees from the x axis.
inline Vec3 InPlane(double degrees) {
  const double r = degrees * 3.14159265358979323846 / 180.0;
  return {std::cos(r), std::sin(r), 0.0};
}

// The four directions of a regular tetrahedron.
inline Vec3 Tetrahedral(unsigned k) {
  const Vec3 dirs[4] = {{1, 1, 1}, {1, -1, -1}, {-1, 1, -1}, {-1, -1, 1}};
  return dirs[k % 4].Unit();
}

class Mol3D {
 public:
  Mol3D() : mol_(std::make_unique<QvChem::QvGraphMolecule>()) { mol_->SetDimension(3); }

  unsigned Atom(unsigned atomicNum, Vec3 at) {
    QvChem::QvAtomBase* atom = mol_->NewAtom(atomicNum);
    mol_->SetCoords(atom, at.x, at.y, at.z);
    atoms_.push_back(atom);
    positions_.push_back(at);
    return static_cast<unsigned>(atoms_.size() - 1);
  }
  void Bond(unsigned a, unsigned b) { mol_->NewBond(atoms_[a], atoms_[b], 1); }
  // A new atom bonded to from, at the given length along direction.
  unsigned Attach(unsigned from, unsigned atomicNum, Vec3 direction, double length) {
    const unsigned atom = Atom(atomicNum, positions_[from] + direction.Unit() * length);
    Bond(from, atom);
    return atom;
  }
  // A flat regular ring in the xy plane around the origin, bonded in the listed order.
  std::vector<unsigned> Ring(const std::vector<unsigned>& elements, double bondLength) {
    const double n = double(elements.size());
    const double radius = bondLength / (2.0 * std::sin(3.14159265358979323846 / n));
    std::vector<unsigned> ring;
    for (std::size_t i = 0; i < elements.size(); ++i)
      ring.push_back(Atom(elements[i], InPlane(360.0 * double(i) / n) * radius));
    for (std::size_t i = 0; i < ring.size(); ++i) Bond(ring[i], ring[(i + 1) % ring.size()]);
    return ring;
  }
  // A substituent of a ring atom pointing away from the ring's centre (the origin).
  unsigned Radial(unsigned ringAtom, unsigned atomicNum, double length) {
    return Attach(ringAtom, atomicNum, positions_[ringAtom], length);
  }

  QvChem::QvGraphMolecule& Mol() { return *mol_; }
  QvChem::QvAtomBase* At(unsigned i) const { return atoms_[i]; }
  unsigned Order(unsigned a, unsigned b) const {
    const QvChem::QvBondBase* bond = mol_->GetBond(atoms_[a], atoms_[b]);
    return bond == nullptr ? 0 : bond->GetOrder();
  }
  bool AromaticBond(unsigned a, unsigned b) const {
    const QvChem::QvBondBase* bond = mol_->GetBond(atoms_[a], atoms_[b]);
    return bond != nullptr && bond->IsAromatic();
  }
  // Double bonds at an atom, and at all atoms of a list.
  unsigned Doubles(unsigned a) const {
    unsigned count = 0;
    for (std::size_t b = 0; b < atoms_.size(); ++b) count += Order(a, unsigned(b)) == 2;
    return count;
  }
  Vec3 Pos(unsigned i) const { return positions_[i]; }

 private:
  std::unique_ptr<QvChem::QvGraphMolecule> mol_;
  std::vector<QvChem::QvAtomBase*> atoms_;
  std::vector<Vec3> positions_;
};

}  // namespace QvTest

#endif

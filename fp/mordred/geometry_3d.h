// The 3D geometry the shape, MoRSE and surface-area groups read: atom records, the Euclidean
// distance matrix and the bonded pairs of the explicit-hydrogen copy, once with hydrogens and
// once without, prepared once per molecule.

#ifndef QV_FP_MORDRED_GEOMETRY_3D_H
#define QV_FP_MORDRED_GEOMETRY_3D_H

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "chem/model/mol_base.h"

namespace QvFP {

struct Geometry3DAtom {
  int index = 0;  // QvAtomBase::GetIdx of the atom
  int atomic_number = 0;
  double mass = 0.0;
  double x = 0.0, y = 0.0, z = 0.0;
};

struct Geometry3D {
  std::vector<Geometry3DAtom> atoms;
  std::vector<double> distances;       // n x n row-major, zero diagonal
  std::vector<unsigned char> bonded;   // n x n row-major, 1 for a bonded pair

  std::size_t Size() const { return atoms.size(); }
  double Distance(std::size_t i, std::size_t j) const { return distances[i * atoms.size() + j]; }
  bool Bonded(std::size_t i, std::size_t j) const { return bonded[i * atoms.size() + j] != 0; }
};

// The all-atom geometry first, then the heavy-atom one.
using GeometryPair = std::pair<Geometry3D, Geometry3D>;

// The geometry's two n x n matrices grow with the square of the atom count: past this many
// atoms (hydrogens included) no geometry is built and the 3D columns stay unset.
inline constexpr std::size_t kMaxGeometryAtoms = 6000;

// Absent when an atom's coordinates cannot be read, an atom has no mass (atomic number 0, 111
// and above) or there are more than kMaxGeometryAtoms atoms to take.
std::optional<Geometry3D> build_geometry_3d(const QvChem::QvMolBase& mol, bool include_hydrogens);

// Both geometries of the explicit-hydrogen copy of mol; absent without 3D coordinates on mol
// or on the copy, or when either geometry cannot be built.
std::optional<GeometryPair> prepare_geometry_pair(const QvChem::QvMolBase& mol);

}  // namespace QvFP

#endif

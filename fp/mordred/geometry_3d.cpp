/*
 * Turns a molecule with 3D coordinates into dense geometry tables. The atoms kept are packed into
 * consecutive rows, and distances and bonds are then stored by row rather than by atom index. Both
 * geometries come from one explicit-hydrogen copy and are left in the shared artifacts; no column
 * is set here. If either one fails, the pair is absent.
 */
#include "fp/mordred/geometry_3d.h"

#include <cmath>
#include <limits>
#include <memory>

#include "chem/model/atom_base.h"
#include "chem/model/bond_base.h"
#include "fp/mordred/atomic_properties.h"
#include "fp/mordred/explicit_hydrogen_copy.h"
#include "fp/mordred/mordred_descriptor_source.h"
#include "fp/mordred/mordred_groups.h"

namespace QvFP {

namespace {

// Marks an atom index without a row; 0 cannot serve because it is a valid row.
constexpr std::size_t kAbsent = std::numeric_limits<std::size_t>::max();

}  // namespace

std::optional<Geometry3D> build_geometry_3d(const QvChem::QvMolBase& mol, bool include_hydrogens) {
  Geometry3D geometry;
  // Maps atom index to row. With atoms O, H, C at indices 0, 1, 2 and hydrogens left out, it holds
  // 0, kAbsent, 1.
  std::vector<std::size_t> position(mol.GetMaxAtomIdx(), kAbsent);
  {
    std::unique_ptr<QvSystem::QvIterBase<QvChem::QvAtomBase>> atoms(mol.GetAtoms());
    for (; atoms && atoms->IsValid(); atoms->Next()) {
      const QvChem::QvAtomBase* atom = atoms->Target();
      const int z = static_cast<int>(atom->GetAtomicNum());
      // This also drops atomic number 0, so such an atom does not fail the heavy-atom build for
      // want of a mass.
      if (!include_hydrogens && z < 2) continue;
      Geometry3DAtom record;
      if (!mol.GetCoords(atom, record.x, record.y, record.z)) return std::nullopt;
      const std::optional<double> mass = element_atomic_mass(static_cast<unsigned>(z));
      if (!mass) return std::nullopt;
      // Tested before the append and before the matrices are sized: exactly 6000 atoms pass, and
      // one more gives no geometry.
      if (geometry.atoms.size() == kMaxGeometryAtoms) return std::nullopt;
      record.index = static_cast<int>(atom->GetIdx());
      record.atomic_number = z;
      record.mass = *mass;
      if (atom->GetIdx() >= position.size()) position.resize(atom->GetIdx() + 1, kAbsent);
      position[atom->GetIdx()] = geometry.atoms.size();
      geometry.atoms.push_back(record);
    }
  }

  const std::size_t n = geometry.atoms.size();
  geometry.distances.assign(n * n, 0.0);
  for (std::size_t i = 0; i < n; ++i) {
    const Geometry3DAtom& a = geometry.atoms[i];
    // Each pair is computed once and mirrored, and the diagonal keeps its initial zero.
    for (std::size_t j = i + 1; j < n; ++j) {
      const Geometry3DAtom& b = geometry.atoms[j];
      const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
      const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
      geometry.distances[i * n + j] = d;
      geometry.distances[j * n + i] = d;
    }
  }

  geometry.bonded.assign(n * n, 0);
  std::unique_ptr<QvSystem::QvIterBase<QvChem::QvBondBase>> bonds(mol.GetBonds());
  for (; bonds && bonds->IsValid(); bonds->Next()) {
    const unsigned begin = bonds->Target()->GetBgnIdx(), end = bonds->Target()->GetEndIdx();
    if (begin >= position.size() || end >= position.size()) continue;
    const std::size_t i = position[begin], j = position[end];
    // Bonds to atoms that were left out, such as hydrogens in the heavy-atom build, have no row to
    // mark.
    if (i == kAbsent || j == kAbsent) continue;
    geometry.bonded[i * n + j] = 1;
    geometry.bonded[j * n + i] = 1;
  }
  return geometry;
}

std::optional<GeometryPair> prepare_geometry_pair(const QvChem::QvMolBase& mol) {
  if (!has_coordinates_of_dimension(mol, 3)) return std::nullopt;
  const QvChem::QvGraphMol copy = make_aromatic_explicit_hydrogen_copy(mol);
  // The copy is tested as well because the coordinates are read from it, not from mol.
  if (!has_coordinates_of_dimension(copy.Get(), 3)) return std::nullopt;
  std::optional<Geometry3D> all = build_geometry_3d(copy.Get(), true);
  if (!all) return std::nullopt;
  // Using the same copy keeps the atom indices in both geometries comparable, although their row
  // numbers can differ.
  std::optional<Geometry3D> heavy = build_geometry_3d(copy.Get(), false);
  if (!heavy) return std::nullopt;
  return GeometryPair(std::move(*all), std::move(*heavy));
}

// The assignment also stores an absent result, replacing whatever geometry the artifacts held.
void compute_geometry_group(const QvChem::QvMolBase& mol, ComputeContext&,
                            MordredGroupArtifacts& artifacts, const ColumnRequest&,
                            RequestGatedBuilder&) {
  artifacts.geometry = prepare_geometry_pair(mol);
}

}  // namespace QvFP

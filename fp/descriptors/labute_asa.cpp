/*
 * Approximates a molecule's surface by giving each atom a sphere and subtracting what its bonded
 * neighbours cover. One pass over the bonds and one over the atoms, for an implied hydrogen,
 * gather the overlap terms in v; a last pass turns them into contributions and a total. The
 * permissive form does the work and marks failures with NaN, which the optional-returning forms
 * turn into an absent result.
 */
#include "fp/descriptors/labute_asa.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "chem/model/bond_base.h"
#include "fp/descriptors/molecule_walk.h"
#include "fp/descriptors/prepared_molecule.h"

namespace QvFP {

namespace {

constexpr double kRadii[] = {
    0,     0.33,  0.7,   1.23,  0.9,   0.82,  0.77,  0.7,   0.66,  0.611,  // 0-9
    0.7,   1.54,  1.36,  1.18,  0.937, 0.89,  1.04,  0.997, 1.74,  2.03,   // 10-19
    1.74,  1.44,  1.32,  1.22,  1.18,  1.17,  1.17,  1.16,  1.15,  1.17,   // 20-29
    1.25,  1.26,  1.188, 1.2,   1.17,  1.167, 1.91,  2.16,  1.91,  1.62,   // 30-39
    1.45,  1.34,  1.3,   1.27,  1.25,  1.25,  1.28,  1.34,  1.48,  1.44,   // 40-49
    1.385, 1.4,   1.378, 1.387, 1.98,  2.35,  1.98,  1.69,  1.83,  1.82,   // 50-59
    1.81,  1.8,   1.8,   1.99,  1.79,  1.76,  1.75,  1.74,  1.73,  1.72,   // 60-69
    1.94,  1.72,  1.44,  1.34,  1.3,   1.28,  1.26,  1.27,  1.3,   1.34,   // 70-79
    1.49,  1.48,  1.48,  1.45,  1.46,  1.45,  2.4,   2,     1.9,   1.88,   // 80-89
    1.79,  1.61,  1.58,  1.55,  1.53,  1.07,                               // 90-95
};
constexpr double kHydrogenRadius = 0.33;

}  // namespace

// Numbers past the end of the table get 0, the same radius as entry 0.
double labute_atomic_radius(unsigned atomic_num) {
  return atomic_num < sizeof(kRadii) / sizeof(kRadii[0]) ? kRadii[atomic_num] : 0.0;
}

double labute_bond_offset(unsigned order) {
  constexpr double kOffsets[] = {0.1, 0, 0.2, 0.3};
  return order <= 3 ? kOffsets[order] : 0.0;
}

LabuteASAResult compute_labute_asa_contributions_permissive(const QvChem::QvMolBase& mol) {
  const PreparedMolecule prepared(mol, false, true, false);
  const QvChem::QvMolBase& copy = prepared.Get();
  const std::vector<QvChem::QvAtomBase*> atoms = molecule_atoms(copy);
  const std::vector<unsigned> positions = atom_positions(copy, atoms);
  const std::size_t n = atoms.size();
  LabuteASAResult result;
  result.atom_indices.resize(n);
  std::vector<double> radius(n), v(n, 0.0);
  for (std::size_t i = 0; i < n; ++i) {
    result.atom_indices[i] = atoms[i]->GetIdx();
    radius[i] = labute_atomic_radius(atoms[i]->GetAtomicNum());
  }
  const auto positionOf = [&](const QvChem::QvAtomBase* atom) {
    return atom && atom->GetIdx() < positions.size() ? positions[atom->GetIdx()] : kNoPosition;
  };
  for (const QvChem::QvBondBase* bond : molecule_bonds(copy)) {
    const unsigned i = positionOf(bond->GetBgn());
    const unsigned j = positionOf(bond->GetEnd());
    if (i == kNoPosition || j == kNoPosition) continue;
    const double ri = radius[i], rj = radius[j];
    double b = ri + rj;
    if (bond->IsAromatic())
      b -= 0.1;
    else if (bond->GetOrder() <= 3)
      b -= labute_bond_offset(bond->GetOrder());
    // The length is held between |ri - rj| and ri + rj, the range in which two spheres touch or
    // cut each other. Two carbons (0.77 each) joined by a double bond give 1.54 - 0.2 = 1.34.
    const double d = std::min(ri + rj, std::max(b, std::fabs(ri - rj)));
    // The negated test also catches NaN. The NaN stored here survives later additions and
    // multiplication by a zero radius, so it reaches the contribution and the total.
    if (!(d > 0.0) || !std::isfinite(d)) {
      v[i] = v[j] = std::nan("");
      continue;
    }
    v[i] += rj * rj - (ri - d) * (ri - d) / d;
    v[j] += ri * ri - (rj - d) * (rj - d) / d;
  }
  double hydrogenSum = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    // Each atom meets one hydrogen at the plain sum of the radii, with no bond offset; v takes
    // what the hydrogen covers and hydrogenSum the reverse.
    const double d = radius[i] + kHydrogenRadius;
    if (!(d > 0.0) || !std::isfinite(d)) continue;
    v[i] += kHydrogenRadius * kHydrogenRadius - (radius[i] - d) * (radius[i] - d) / d;
    hydrogenSum += radius[i] * radius[i] - (kHydrogenRadius - d) * (kHydrogenRadius - d) / d;
  }
  result.contributions.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    result.contributions[i] = std::numbers::pi * radius[i] * (4.0 * radius[i] - v[i]);
    result.total += result.contributions[i];
  }
  // The hydrogen gets the same formula as an atom, 1.32 being 4 * 0.33. It goes into the total
  // only, so the total can differ from the sum of the contributions. With no atoms, or only atoms
  // of radius 0, hydrogenSum is 0 and nothing is added.
  if (std::fabs(hydrogenSum) > 0.0001)
    result.total += (1.32 - hydrogenSum) * std::numbers::pi * kHydrogenRadius;
  return result;
}

std::optional<LabuteASAResult> compute_labute_asa_contributions(const QvChem::QvMolBase& mol) {
  // Every failure the permissive form marks leaves a NaN contribution.
  LabuteASAResult result = compute_labute_asa_contributions_permissive(mol);
  if (!std::isfinite(result.total)) return std::nullopt;
  for (const double contribution : result.contributions)
    if (!std::isfinite(contribution)) return std::nullopt;
  return result;
}

std::optional<LabuteASAResult> compute_labute_asa_wrapper(const QvChem::QvMolBase& mol) {
  return compute_labute_asa_contributions(mol);
}

}  // namespace QvFP

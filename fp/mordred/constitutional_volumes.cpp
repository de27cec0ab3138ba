/*
 * Adds up element values over a molecule and corrects two volumes for bonds and rings. Two private
 * copies serve this: one with explicit hydrogens supplies the atoms and bonds for the sums, the
 * other has its rings and aromaticity perceived for the ring counts. An element without a value
 * makes the whole sum absent, not partial, and its column is then left unset.
 */
#include "fp/mordred/constitutional_volumes.h"

#include <cmath>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "chem/model/atom_base.h"
#include "chem/model/bond_base.h"
#include "chem/model/mol_handles.h"
#include "chem/perception/aromaticity.h"
#include "chem/perception/hydrogens.h"
#include "chem/perception/rings.h"
#include "fp/descriptors/molecule_walk.h"
#include "fp/mordred/explicit_hydrogen_copy.h"
#include "fp/mordred/mordred_groups.h"

namespace QvFP {

namespace {

// By atomic number; index 0 has no value.
constexpr double kMcGowanVolumes[104] = {
    0.0,   8.71,  6.75,  22.23, 20.27, 18.31, 16.35, 14.39, 12.43, 10.47,  // 0-9
    8.51,  32.71, 30.75, 28.79, 26.83, 24.87, 22.91, 20.95, 18.99, 51.89,  // 10-19
    50.28, 48.68, 47.07, 45.47, 43.86, 42.26, 40.65, 39.05, 37.44, 35.84,  // 20-29
    34.23, 32.63, 31.02, 29.42, 27.81, 26.21, 24.6,  60.22, 58.61, 57.01,  // 30-39
    55.4,  53.8,  52.19, 50.59, 48.98, 47.38, 45.77, 44.17, 42.56, 40.96,  // 40-49
    39.35, 37.75, 36.14, 34.54, 32.93, 77.25, 76.0,  74.75, 73.49, 72.24,  // 50-59
    70.99, 69.74, 68.49, 67.23, 65.98, 64.73, 63.48, 62.23, 60.97, 59.72,  // 60-69
    58.47, 57.22, 55.97, 54.71, 53.46, 52.21, 50.96, 49.71, 48.45, 47.2,   // 70-79
    45.95, 44.7,  43.45, 42.19, 40.94, 39.69, 38.44, 75.59, 74.34, 73.09,  // 80-89
    71.83, 70.58, 69.33, 68.08, 66.83, 65.57, 64.32, 63.07, 61.82, 60.57,  // 90-99
    59.31, 58.06, 56.81, 55.56,                                            // 100-103
};

struct AbcRadius {
  unsigned atomic_number;
  double radius;
};
// An element missing here leaves the whole molecule without an ABC volume.
constexpr AbcRadius kAbcRadii[13] = {
    {1, 1.2},  {5, 2.13}, {6, 1.7},  {7, 1.55},  {8, 1.52},  {9, 1.47},  {14, 2.1},
    {15, 1.8}, {16, 1.8}, {17, 1.75}, {33, 1.85}, {34, 1.9}, {35, 1.85},
};

// Position p fills sums[p] and means[p] and is named by kCodes[p], so both lists must keep the
// same order.
constexpr ElementAccessor kProperties[8] = {
    element_atomic_number,    element_atomic_mass, element_vdw_volume,
    element_sanderson_en,     element_pauling_en,  element_allred_rochow_en,
    element_polarizability,   element_ionization_potential,
};

}  // namespace

// The bounds keep the index inside the table, whose last entry is 103.
std::optional<double> element_mcgowan_volume(unsigned atomicNumber) {
  if (atomicNumber == 0 || atomicNumber > 103) return std::nullopt;
  return kMcGowanVolumes[atomicNumber];
}

// Sphere volume, 4/3 pi r cubed: carbon with radius 1.7 gives about 20.58, hydrogen with 1.2 about
// 7.24.
std::optional<double> element_abc_vdw_volume(unsigned atomicNumber) {
  for (const AbcRadius& entry : kAbcRadii)
    if (entry.atomic_number == atomicNumber)
      return 4.1887902047863905 * entry.radius * entry.radius * entry.radius;
  return std::nullopt;
}

// Each value is taken as a multiple of carbon's, so a carbon adds 1. For atomic numbers, methane
// gives 1 + 4/6 = 1.667.
std::optional<double> sum_carbon_relative_property(const QvChem::QvMolBase& mol,
                                                   ElementAccessor property) {
  const std::optional<double> carbon = property(6);
  if (!carbon) return std::nullopt;
  double sum = 0.0;
  for (const QvChem::QvAtomBase* atom : molecule_atoms(mol)) {
    const std::optional<double> value = property(atom->GetAtomicNum());
    if (!value) return std::nullopt;
    sum += *value / *carbon;
  }
  return sum;
}

std::optional<double> sum_element_property(const QvChem::QvMolBase& mol, ElementAccessor property) {
  double sum = 0.0;
  for (const QvChem::QvAtomBase* atom : molecule_atoms(mol)) {
    const std::optional<double> value = property(atom->GetAtomicNum());
    if (!value) return std::nullopt;
    sum += *value;
  }
  return sum;
}

// Bonds between like elements add 0. A bond lacking an end makes the sum absent, whereas
// count_ring_cycles skips such a bond.
std::optional<double> bond_polarizability_difference_sum(const QvChem::QvMolBase& mol) {
  double sum = 0.0;
  for (const QvChem::QvBondBase* bond : molecule_bonds(mol)) {
    const QvChem::QvAtomBase* begin = bond->GetBgn();
    const QvChem::QvAtomBase* end = bond->GetEnd();
    if (begin == nullptr || end == nullptr) return std::nullopt;
    const std::optional<double> a = element_polarizability(begin->GetAtomicNum());
    const std::optional<double> b = element_polarizability(end->GetAtomicNum());
    if (!a || !b) return std::nullopt;
    sum += std::fabs(*a - *b);
  }
  return sum;
}

unsigned count_molecule_bonds(const QvChem::QvMolBase& mol) {
  return static_cast<unsigned>(molecule_bonds(mol).size());
}

// Counts independent rings as bonds minus atoms plus one for each connected piece of the ring
// graph. Naphthalene has 11 bonds and 10 atoms, so 2. The link in biphenyl is in no ring, which
// leaves two pieces of 6 bonds and 6 atoms, 1 each. With aromaticOnly both atoms and bonds must be
// aromatic, and tetralin drops from 2 to 1.
unsigned count_ring_cycles(const QvChem::QvMolBase& mol, bool aromaticOnly) {
  // Maps atom indices, which may have gaps, to positions from 0 upwards for the vectors below.
  std::unordered_map<unsigned, std::size_t> position;
  for (const QvChem::QvAtomBase* atom : molecule_atoms(mol))
    if (atom->IsInRing() && (!aromaticOnly || atom->IsAromatic()))
      position.emplace(atom->GetIdx(), position.size());
  std::vector<std::vector<std::size_t>> neighbours(position.size());
  for (const QvChem::QvBondBase* bond : molecule_bonds(mol)) {
    if (!bond->IsInRing() || (aromaticOnly && !bond->IsAromatic())) continue;
    if (bond->GetBgn() == nullptr || bond->GetEnd() == nullptr) continue;
    const auto a = position.find(bond->GetBgn()->GetIdx());
    const auto b = position.find(bond->GetEnd()->GetIdx());
    if (a == position.end() || b == position.end()) continue;
    neighbours[a->second].push_back(b->second);
    neighbours[b->second].push_back(a->second);
  }
  unsigned cycles = 0;
  std::vector<char> visited(neighbours.size(), 0);
  std::vector<std::size_t> stack;
  for (std::size_t start = 0; start < neighbours.size(); ++start) {
    if (visited[start] || neighbours[start].empty()) continue;
    std::size_t vertices = 0, degrees = 0;
    visited[start] = 1;
    stack.assign(1, start);
    while (!stack.empty()) {
      const std::size_t atom = stack.back();
      stack.pop_back();
      ++vertices;
      degrees += neighbours[atom].size();
      for (const std::size_t next : neighbours[atom])
        if (!visited[next]) {
          // Marked when pushed, so an atom reached from two sides is stacked and counted once.
          visited[next] = 1;
          stack.push_back(next);
        }
    }
    // Each bond is listed at both its atoms, hence the halving. A piece with fewer bonds than
    // atoms has no ring and adds nothing.
    const std::size_t edges = degrees / 2;
    if (edges >= vertices) cycles += static_cast<unsigned>(edges - vertices + 1);
  }
  return cycles;
}

ConstitutionalVolumeValues constitutional_volume_values(const QvChem::QvMolBase& mol) {
  const QvChem::QvGraphMol withHydrogens = make_aromatic_explicit_hydrogen_copy(mol);
  const QvChem::QvMolBase& h = withHydrogens.Get();
  QvChem::QvGraphMol perceived(mol);
  // count_ring_cycles reads ring and aromatic flags from this copy, so both steps must come before
  // the ring counts.
  QvChem::QvPerceiveRings(perceived.Get());
  QvChem::QvAssignAromaticFlags(perceived.Get(), 2, true, 0, false);

  ConstitutionalVolumeValues values;
  const std::size_t atoms = molecule_atoms(h).size();
  for (std::size_t p = 0; p < 8; ++p) {
    values.sums[p] = sum_carbon_relative_property(h, kProperties[p]);
    // Without atoms the sum is 0.0, but no mean is set, as it would be 0 / 0.
    if (values.sums[p] && atoms != 0) values.means[p] = *values.sums[p] / atoms;
  }
  // Bonds to hydrogen are included. Methane has 4, so its McGowan volume is 16.35 + 4 * 8.71 - 4 *
  // 6.56 = 24.95.
  const unsigned bonds = count_molecule_bonds(h);
  if (const auto volume = sum_element_property(h, element_mcgowan_volume))
    values.mcgowan_volume = *volume - 6.56 * bonds;
  values.apol = sum_element_property(h, element_polarizability);
  values.bpol = bond_polarizability_difference_sum(h);
  if (const auto volume = sum_element_property(h, element_abc_vdw_volume)) {
    const unsigned aromatic = count_ring_cycles(perceived.Get(), true);
    const unsigned all = count_ring_cycles(perceived.Get(), false);
    // Held at 0 because an unsigned difference would wrap. Tetralin has 2 rings in all and 1
    // aromatic, leaving 1.
    const unsigned nonAromatic = all > aromatic ? all - aromatic : 0;
    // For benzene the atoms give about 166.91; less 5.92 for each of 12 bonds and 14.7 for one
    // aromatic ring, that is about 81.17.
    values.abc_volume = *volume - 5.92 * bonds - 14.7 * aromatic - 3.8 * nonAromatic;
  }
  return values;
}

// Computes every value whichever columns were requested, since the request is not read here.
void compute_constitutional_volume_group(const QvChem::QvMolBase& mol, ComputeContext&,
                                         MordredGroupArtifacts&, const ColumnRequest&,
                                         RequestGatedBuilder& builder) {
  // Prefixed with S for sums and M for means, as in SZ and Mare.
  static const char* const kCodes[8] = {"Z", "m", "v", "se", "pe", "are", "p", "i"};
  const ConstitutionalVolumeValues values = constitutional_volume_values(mol);
  const auto set = [&](const std::string& name, const std::optional<double>& value) {
    if (value) builder.SetFloat(name, *value);
  };
  for (std::size_t p = 0; p < 8; ++p) set(std::string("S") + kCodes[p], values.sums[p]);
  for (std::size_t p = 0; p < 8; ++p) set(std::string("M") + kCodes[p], values.means[p]);
  set("VMcGowan", values.mcgowan_volume);
  set("apol", values.apol);
  set("bpol", values.bpol);
  set("Vabc", values.abc_volume);
}

}  // namespace QvFP

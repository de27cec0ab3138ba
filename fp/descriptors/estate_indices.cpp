#include "fp/descriptors/estate_indices.h"

#include <algorithm>
#include <cstdint>

#include "chem/perception/aromaticity.h"
#include "chem/perception/hydrogens.h"
#include "chem/perception/rings.h"
#include "fp/descriptors/gasteiger_charges.h"  // outer_shell_electrons
#include "fp/descriptors/prepared_molecule.h"

namespace QvFP {

namespace {

double PrincipalQuantumNumber(unsigned atomic_num) {
  if (atomic_num <= 2) return 1;
  if (atomic_num <= 10) return 2;
  if (atomic_num <= 18) return 3;
  if (atomic_num <= 36) return 4;
  if (atomic_num <= 54) return 5;
  if (atomic_num <= 86) return 6;
  return 7;
}

}  // namespace

std::vector<double> compute_estate_indices(const HeavyAtomGraph& graph) {
  const std::size_t n = graph.atoms.size();
  if (n == 0) return {};
  std::vector<double> intrinsic(n, 0.0);
  for (std::size_t i = 0; i < n; ++i) {
    const double delta = static_cast<double>(graph.adjacency[i].size());
    const QvChem::QvAtomBase& atom = *graph.atoms[i];
    const std::optional<int> outer = outer_shell_electrons(atom.GetAtomicNum());
    if (delta == 0 || !outer) continue;
    const double shell = PrincipalQuantumNumber(atom.GetAtomicNum());
    const double hydrogens = atom.GetTotalHCount();
    intrinsic[i] = ((4.0 / (shell * shell)) * (*outer - hydrogens) + 1.0) / delta;
  }
  // Every pair perturbs both atoms, so the work is quadratic; the distances are searched one
  // row at a time (the pairs in the same order as over the whole matrix) so memory stays
  // linear: a 10,000-atom polymer would otherwise hold an 800 MB matrix.
  std::vector<double> indices(n, 0.0);
  std::vector<std::uint64_t> row(n);
  std::vector<std::uint64_t> queue;
  queue.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    std::fill(row.begin(), row.end(), kUnreachableDistance);
    row[i] = 0;
    queue.clear();
    queue.push_back(i);
    for (std::size_t head = 0; head < queue.size(); ++head) {
      const std::uint64_t u = queue[head];
      for (const auto& entry : graph.adjacency[u])
        if (row[entry.first] == kUnreachableDistance) {
          row[entry.first] = row[u] + 1;
          queue.push_back(entry.first);
        }
    }
    for (std::size_t j = i + 1; j < n; ++j) {
      const std::uint64_t d = row[j];
      if (d >= kUnreachableDistance) continue;
      const double span = static_cast<double>(d + 1);
      const double c = (intrinsic[i] - intrinsic[j]) / (span * span);
      indices[i] += c;
      indices[j] -= c;
    }
  }
  for (std::size_t i = 0; i < n; ++i) indices[i] += intrinsic[i];
  return indices;
}

QvChem::QvGraphMol make_aromatic_hydrogen_suppressed_copy(const QvChem::QvMolBase& mol) {
  QvChem::QvGraphMol copy(mol);
  QvChem::QvPerceiveRings(copy.Get());
  QvChem::QvAssignAromaticFlags(copy.Get(), 2);
  QvChem::QvSuppressHydrogens(copy.Get(), false, false, true);
  QvChem::QvPerceiveRings(copy.Get());
  QvChem::QvAssignAromaticFlags(copy.Get(), 2);
  return copy;
}

std::vector<double> compute_estate_for_molecule(const QvChem::QvMolBase& mol) {
  // The same state as make_aromatic_hydrogen_suppressed_copy, without a copy when the input
  // already is in it.
  const PreparedMolecule prepared(mol, false, true, false);
  return compute_estate_indices(build_heavy_atom_graph(prepared.Get()));
}

}  // namespace QvFP

// Molecular identification numbers: per heavy atom 1 plus half the sum, over every simple
// path from it, of the reciprocal square root of the product of the bond-end degrees along
// the path; paths stop growing once that product reaches 1e20. Summed over all, hetero,
// carbon, nitrogen, oxygen and halogen atoms.

#ifndef QV_FP_MORDRED_MOLECULAR_ID_H
#define QV_FP_MORDRED_MOLECULAR_ID_H

#include <cstdint>
#include <optional>
#include <vector>

#include "fp/descriptors/heavy_atom_graph.h"

namespace QvFP {

// The path walk is exponential on dense cages; past this many path extensions per molecule
// it gives up. Every molecule of the NCI set needs fewer than a million; C60 needs more.
inline constexpr std::uint64_t kMolecularIdStepLimit = 10000000;

// Absent for a graph without atoms or of several fragments, and when the walk exceeds the
// step limit.
std::optional<std::vector<double>> atomic_ids(const HeavyAtomGraph& graph,
                                              std::uint64_t stepLimit = kMolecularIdStepLimit);

struct MolecularIdSums {
  std::uint64_t atoms = 0;
  double all = 0, hetero = 0, carbon = 0, nitrogen = 0, oxygen = 0, halogen = 0;
};
MolecularIdSums molecular_id_sums(const HeavyAtomGraph& graph, const std::vector<double>& ids);

}  // namespace QvFP

#endif

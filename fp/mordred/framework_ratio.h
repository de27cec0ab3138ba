// The molecular framework ratio: the share of all atoms, hydrogens included, that lie in
// rings or on the shortest linkers between two rings of the hydrogen-free graph.

#ifndef QV_FP_MORDRED_FRAMEWORK_RATIO_H
#define QV_FP_MORDRED_FRAMEWORK_RATIO_H

#include <optional>
#include <vector>

#include "chem/model/mol_base.h"
#include "fp/descriptors/graph_cycles.h"
#include "fp/descriptors/heavy_atom_graph.h"

namespace QvFP {

// The graph's neighbour positions, each list ascending.
CycleGraph sorted_adjacency_lists(const HeavyAtomGraph& graph);

// Marks the atom nodes (below n) of one shortest path from start to goal in the contracted
// graph, start excluded; nothing when the goal is unreachable.
void framework_linker_path(const std::vector<std::vector<std::size_t>>& adjacency, std::size_t n,
                           std::size_t start, std::size_t goal, std::vector<char>& linker);

// Absent without heavy atoms, for a total atom count of 0, and when the ring search exceeds
// its budget.
std::optional<double> molecular_framework_ratio(const HeavyAtomGraph& graph, unsigned totalAtoms);

// The atoms of mol with every implicit hydrogen counted as an atom of its own.
unsigned count_atoms_with_explicit_hydrogens(const QvChem::QvMolBase& mol);

}  // namespace QvFP

#endif

// The molecular framework ratio: the share of all atoms, hydrogens included, that lie in
// rings or on the shortest linkers between two rings of the hydrogen-free graph.

#ifndef QV_FP_MORDRED_FRAMEWORK_RATIO_H
#define QV_FP_MORDRED_FRAMEWORK_RATIO_H

#include <optional>

#include "chem/model/mol_base.h"
#include "fp/descriptors/heavy_atom_graph.h"

namespace QvFP {

// Absent without heavy atoms and for a total atom count of 0.
std::optional<double> molecular_framework_ratio(const HeavyAtomGraph& graph, unsigned totalAtoms);

// The atoms of mol with every implicit hydrogen counted as an atom of its own.
unsigned count_atoms_with_explicit_hydrogens(const QvChem::QvMolBase& mol);

}  // namespace QvFP

#endif

// Electrotopological state indices of the heavy atoms: an intrinsic state from element,
// hydrogens and heavy degree, perturbed by every other atom of the same fragment.

#ifndef QV_FP_DESCRIPTORS_ESTATE_INDICES_H
#define QV_FP_DESCRIPTORS_ESTATE_INDICES_H

#include <vector>

#include "chem/model/mol_handles.h"
#include "fp/descriptors/heavy_atom_graph.h"

namespace QvFP {

// One index per graph atom, in graph order; reads the atoms, so their molecule must be alive.
std::vector<double> compute_estate_indices(const HeavyAtomGraph& graph);
// A perceived (rings, aromaticity) copy with hydrogens folded into implicit counts.
QvChem::QvGraphMol make_aromatic_hydrogen_suppressed_copy(const QvChem::QvMolBase& mol);
std::vector<double> compute_estate_for_molecule(const QvChem::QvMolBase& mol);

}  // namespace QvFP

#endif

// The working copy several Mordred groups compute on (aromatic under model 2, every hydrogen an
// explicit atom) and the Gasteiger charges of a list of its atoms, all or nothing.

#ifndef QV_FP_MORDRED_EXPLICIT_HYDROGEN_COPY_H
#define QV_FP_MORDRED_EXPLICIT_HYDROGEN_COPY_H

#include <optional>
#include <vector>

#include "chem/model/mol_base.h"
#include "chem/model/mol_handles.h"

namespace QvFP {

// A copy with rings and model-2 aromaticity perceived and the implicit hydrogens of every atom
// made explicit atoms (not placed in 3D). The input is not changed.
QvChem::QvGraphMol make_aromatic_explicit_hydrogen_copy(const QvChem::QvMolBase& mol);

// The charge (atom plus its implicit hydrogens, computed without hydrogen suppression) of each
// listed atom index, in list order. Empty when any atom of mol has an element without a symbol,
// an index is not an atom of mol, or a listed charge is not finite.
std::optional<std::vector<double>> gasteiger_charges_for_atoms(const QvChem::QvMolBase& mol,
                                                               const std::vector<int>& atomIndices);

}  // namespace QvFP

#endif

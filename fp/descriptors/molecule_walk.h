// Atoms and bonds of a molecule as plain vectors, in the molecule's own iteration order, for
// the property calculators that index them many times.

#ifndef QV_FP_DESCRIPTORS_MOLECULE_WALK_H
#define QV_FP_DESCRIPTORS_MOLECULE_WALK_H

#include <vector>

#include "chem/model/atom_base.h"
#include "chem/model/bond_base.h"
#include "chem/model/mol_base.h"

namespace QvFP {

std::vector<QvChem::QvAtomBase*> molecule_atoms(const QvChem::QvMolBase& mol);
std::vector<QvChem::QvBondBase*> molecule_bonds(const QvChem::QvMolBase& mol);

// A map from atom index to position in molecule_atoms order; absent atoms map to kNoPosition.
inline constexpr unsigned kNoPosition = 0xFFFFFFFFu;
std::vector<unsigned> atom_positions(const QvChem::QvMolBase& mol,
                                     const std::vector<QvChem::QvAtomBase*>& atoms);

}  // namespace QvFP

#endif

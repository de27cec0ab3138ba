// The services of the SMILES layer that perception calls: hetero groups are named by
// comparing their canonical SMILES with a stored table and numbering their atoms in
// canonical order, and chirality asks the canonical ranking for symmetry classes. That layer
// sits above this one, so it installs its functions here when it is linked (from a static
// initialiser). Without it no group is recognised by name and no symmetry class is given.

#ifndef QV_CHEM_PERCEPTION_SMILES_SERVICES_H
#define QV_CHEM_PERCEPTION_SMILES_SERVICES_H

#include <string>

#include "chem/model/mol_base.h"

namespace QvChem {

// The writer's flag that asks for canonical atom order and nothing else.
constexpr unsigned QvServiceSmilesCanonical = 0x40;

using QvCreateSmilesService = void (*)(std::string& out, const QvMolBase& mol, unsigned flags);
using QvCanonicalOrderService = void (*)(QvMolBase& mol);
using QvSymmetryClassesService = void (*)(QvMolBase& mol, bool implicitCountsOnly, bool refineOnly);

// Installs the layer's functions (null leaves a service absent); true, so that it can
// initialise a static.
bool QvInstallSmilesServices(QvCreateSmilesService createSmiles,
                             QvCanonicalOrderService canonicalOrder);

// Installs the ranking's symmetry classes; true, so that it can initialise a static.
bool QvInstallSymmetryService(QvSymmetryClassesService symmetryClasses);

// True when both services are installed.
bool QvHasSmilesServices();
// Replaces out with the SMILES of mol under the writer's flags; empty when not installed.
void QvServiceCreateSmiles(std::string& out, const QvMolBase& mol, unsigned flags);
// Puts the atoms into canonical order; nothing when not installed.
void QvServiceCanonicalOrderAtoms(QvMolBase& mol);
// Gives every atom of a molecule with atoms its symmetry class (folded hydrogens 0); false
// when not installed.
bool QvServiceSymmetryClasses(QvMolBase& mol, bool implicitCountsOnly, bool refineOnly);

}  // namespace QvChem

#endif

// The perception steps a 3D structure reader runs after connectivity, over one shared bond
// graph: rings, bond orders, hydrogens, charges, secondary structure and aromaticity, each
// when asked for, with the results of the steps run one by one.

#ifndef QV_CHEM_PERCEPTION_STRUCTURE_PERCEPTION_H
#define QV_CHEM_PERCEPTION_STRUCTURE_PERCEPTION_H

#include "chem/model/mol_base.h"

namespace QvChem {

struct QvStructureSteps {
  bool rings = false;
  bool bondOrders = false;
  bool hydrogens = false;
  bool charges = false;
  bool secondaryStructure = false;  // forced, as QvPerceiveSecondaryStructure(mol, true)
  // Assigned last as QvAssignAromaticFlags(mol, model) with overwrite; 0 for none.
  unsigned aromaticityModel = 0;
};

// Runs the steps in the order of the fields; none of them adds or removes an atom or bond.
void QvRunStructureSteps(QvMolBase& mol, const QvStructureSteps& steps);

}  // namespace QvChem

#endif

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

// What QvRunStructureSteps has just finished: the shared bond graph, then each step asked for.
enum class QvStructureStep {
  Graph,
  Rings,
  BondOrders,
  Hydrogens,
  Charges,
  SecondaryStructure,
  Aromaticity
};
// Told of each finished step, for timing the steps apart.
using QvStructureStepObserver = void (*)(void* context, QvStructureStep step);

// Runs the steps in the order of the fields; none of them adds or removes an atom or bond.
// The observer, when given, is called after each.
void QvRunStructureSteps(QvMolBase& mol, const QvStructureSteps& steps,
                         QvStructureStepObserver observer = nullptr, void* context = nullptr);

}  // namespace QvChem

#endif

#include "chem/perception/structure_perception.h"

#include "chem/perception/aromaticity.h"
#include "chem/perception/bond_graph.h"
#include "chem/perception/bond_orders_3d.h"
#include "chem/perception/formal_charges.h"
#include "chem/perception/hydrogens.h"
#include "chem/perception/rings.h"
#include "chem/perception/secondary_structure.h"

namespace QvChem {

void QvRunStructureSteps(QvMolBase& mol, const QvStructureSteps& steps) {
  if (!steps.rings && !steps.bondOrders && !steps.hydrogens && !steps.charges &&
      !steps.secondaryStructure && steps.aromaticityModel == 0)
    return;
  // One snapshot serves every step: on a large structure each costs as much as a step.
  const QvBondGraphSnapshot snapshot(mol);
  const QvBondGraph& graph = snapshot.Graph();
  if (steps.rings) QvPerceiveRings(mol, graph);
  if (steps.bondOrders) QvPerceiveBondOrders(mol, graph);
  if (steps.hydrogens) QvAssignImplicitHydrogens(mol, graph);
  if (steps.charges) QvAssignFormalCharges(mol, graph);
  if (steps.secondaryStructure) QvPerceiveSecondaryStructure(mol, true, graph);
  if (steps.aromaticityModel != 0) QvAssignAromaticFlags(mol, graph, steps.aromaticityModel);
}

}  // namespace QvChem

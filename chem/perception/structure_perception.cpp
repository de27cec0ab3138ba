#include "chem/perception/structure_perception.h"

#include "chem/perception/aromaticity.h"
#include "chem/perception/bond_graph.h"
#include "chem/perception/bond_orders_3d.h"
#include "chem/perception/formal_charges.h"
#include "chem/perception/hydrogens.h"
#include "chem/perception/rings.h"
#include "chem/perception/secondary_structure.h"

namespace QvChem {

namespace {

// Calls the observer, when there is one, as each step ends.
class StepEnds {
 public:
  StepEnds(QvStructureStepObserver observer, void* context)
      : observer_(observer), context_(context) {}
  void operator()(QvStructureStep step) const {
    if (observer_ != nullptr) observer_(context_, step);
  }

 private:
  QvStructureStepObserver observer_;
  void* context_;
};

}  // namespace

void QvRunStructureSteps(QvMolBase& mol, const QvStructureSteps& steps,
                         QvStructureStepObserver observer, void* context) {
  if (!steps.rings && !steps.bondOrders && !steps.hydrogens && !steps.charges &&
      !steps.secondaryStructure && steps.aromaticityModel == 0)
    return;
  const StepEnds stepEnds(observer, context);
  {
    // One snapshot serves every step: on a large structure each costs as much as a step.
    // The ring search comes first, before any step sets a ring flag: it reads the flags as
    // the snapshot recorded them and visits only the atoms and bonds whose flag changes.
    QvBondGraphSnapshot snapshot(mol, steps.rings);
    const QvBondGraph& graph = snapshot.Graph();
    // The hydrogen and charge pass reads every atom's flags for the aromaticity step, which
    // then reads the ring atoms alone; nothing between them sets a ring or aromatic flag.
    QvAtomFlagCensus census;
    const bool takeCensus = steps.rings && steps.aromaticityModel != 0;
    stepEnds(QvStructureStep::Graph);
    if (steps.rings) {
      QvPerceiveRings(mol, graph, snapshot.RingFlagsAtFill());
      snapshot.ReleaseRingFlags();
      stepEnds(QvStructureStep::Rings);
    }
    if (steps.bondOrders) {
      QvPerceiveBondOrders(mol, graph);
      stepEnds(QvStructureStep::BondOrders);
    }
    if (steps.hydrogens && steps.charges) {
      // One pass for both: on a large structure each step is a pass over every atom and bond.
      QvAssignHydrogensAndFormalCharges(mol, graph, takeCensus ? &census : nullptr);
      stepEnds(QvStructureStep::Hydrogens);
      stepEnds(QvStructureStep::Charges);
    } else if (steps.hydrogens) {
      QvAssignImplicitHydrogens(mol, graph);
      stepEnds(QvStructureStep::Hydrogens);
    } else if (steps.charges) {
      QvAssignFormalCharges(mol, graph);
      stepEnds(QvStructureStep::Charges);
    }
    if (steps.secondaryStructure) {
      QvPerceiveSecondaryStructure(mol, true, graph);
      stepEnds(QvStructureStep::SecondaryStructure);
    }
    if (steps.aromaticityModel != 0)
      QvAssignAromaticFlags(mol, graph, steps.aromaticityModel, true, 0, false,
                            census.complete ? &census : nullptr);
  }
  // The aromaticity step ends with the snapshot.
  if (steps.aromaticityModel != 0) stepEnds(QvStructureStep::Aromaticity);
}

}  // namespace QvChem

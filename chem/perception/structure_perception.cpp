#include "chem/perception/structure_perception.h"

#include "chem/perception/aromaticity.h"
#include "chem/perception/bond_graph.h"
#include "chem/perception/bond_orders_3d.h"
#include "chem/perception/formal_charges.h"
#include "chem/perception/hydrogens.h"
#include "chem/perception/rings.h"
#include "chem/perception/secondary_structure.h"
#include "foundation/mapped_blocks.h"  // and what the snapshot left of the mapped ones
#include "foundation/page_arena.h"     // QvKeepFreedHeap
#include "foundation/scratch_array.h"  // the steps' kept blocks go back between steps

namespace QvChem {

namespace {

// Between steps the scratch blocks a step kept go back to the heap. Kept, they served only
// later scratch arrays, while the secondary structure's vectors took fresh memory beside them:
// on a million atoms the read's peak held both, 35 MB above what any one step needs. The heap
// keeps the freed memory in the process, so the next step reuses it without page faults. The
// mapped blocks kept for the snapshot, what it left of the connectivity's, go to the system.
class StepEnds {
 public:
  StepEnds(QvStructureStepObserver observer, void* context)
      : observer_(observer), context_(context) {}
  void operator()(QvStructureStep step) const {
    ReleaseKept();
    if (observer_ != nullptr) observer_(context_, step);
  }
  static void ReleaseKept() {
    QvSystem::QvScratchReleaseKept();
    QvSystem::QvReleaseMappedBlocks();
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
  QvSystem::QvKeepFreedHeap();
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
  // The last step ends with the snapshot, whose blocks go back with the step's.
  if (steps.aromaticityModel != 0)
    stepEnds(QvStructureStep::Aromaticity);
  else
    stepEnds.ReleaseKept();
}

}  // namespace QvChem

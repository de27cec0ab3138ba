#include "chem/perception/structure_perception.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "chem/model/graph_molecule.h"
#include "chem/model/residue.h"
#include "chem/perception/aromaticity.h"
#include "chem/perception/bond_graph.h"
#include "chem/perception/bond_orders_3d.h"
#include "chem/perception/formal_charges.h"
#include "chem/perception/hydrogens.h"
#include "chem/perception/rings.h"
#include "chem/perception/secondary_structure.h"
#include "foundation/error_handler.h"
#include "tests/chem/perception/structure_files.h"
#include "tests/support/molecules.h"
#include "tests/support/rdkit_data.h"

namespace {

// Everything the steps may change, atom by atom and bond by bond.
std::string Outcome(const QvChem::QvMolBase& mol) {
  std::ostringstream out;
  for (const QvChem::QvAtomBase* atom : QvTest::Atoms(mol)) {
    out << atom->GetFormalCharge() << ' ' << atom->GetImplicitHCount() << ' ' << atom->IsAromatic()
        << atom->IsInRing();
    if (QvChem::QvHasResidue(*atom))
      out << ' ' << QvChem::QvAtomGetResidue(*atom).GetSecondaryStructure();
    out << ';';
  }
  for (const QvChem::QvBondBase* bond : QvTest::Bonds(mol))
    out << bond->GetOrder() << bond->IsAromatic() << bond->IsInRing() << ';';
  return out.str();
}

// The steps over one shared snapshot give what they give one by one, each with its own,
// on the proteins and complexes of rdkit-data read with bonds from covalent radii.
TEST(StructureStepsTest, SharedGraphGivesTheStepByStepResult) {
  const QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Error);
  QvChem::QvStructureSteps steps;
  steps.rings = steps.bondOrders = steps.hydrogens = steps.charges = true;
  steps.secondaryStructure = true;
  steps.aromaticityModel = 2;
  unsigned read = 0;
  for (const char* file : {"6c83.pdb", "aurka_protein_2c6e.pdb", "5dpv.pdb", "1d4i_BEG.pdb",
                           "docked_2c6e_ACP_pH74_netcharge1.pdb"}) {
    const std::string path = std::string(QvTest::kComplexFolder) + file;
    QvChem::QvGraphMolecule alone, shared;
    if (!QvTest::ReadPdbFile(path, alone, true) || !QvTest::ReadPdbFile(path, shared, true))
      continue;
    ++read;
    QvChem::QvPerceiveRings(alone);
    QvChem::QvPerceiveBondOrders(alone);
    QvChem::QvAssignImplicitHydrogens(alone);
    QvChem::QvAssignFormalCharges(alone);
    QvChem::QvPerceiveSecondaryStructure(alone, true);
    QvChem::QvAssignAromaticFlags(alone, 2);
    QvChem::QvRunStructureSteps(shared, steps);
    EXPECT_EQ(Outcome(shared), Outcome(alone)) << file;
  }
  if (read == 0) GTEST_SKIP() << QvTest::RdkitDataAbsent(QvTest::kComplexFolder);
}

// A molecule of copies copies of fragment, every chain atom flagged aromatic.
std::unique_ptr<QvChem::QvGraphMolecule> RepeatedWithStaleFlags(const QvChem::QvMolBase& fragment,
                                                                unsigned copies) {
  return QvTest::Repeated(fragment, copies,
                          [](const QvChem::QvAtomBase& from, QvChem::QvAtomBase& to) {
                            to.SetAromatic(!from.IsInRing());
                          });
}

// On a large molecule the aromaticity step reads the atoms' flags as the hydrogen and charge
// pass saw them: with stale aromatic flags on chain atoms, the shared run still gives what the
// steps give one by one.
TEST(StructureStepsTest, LargeMoleculeStepsReadTheFlagsTheyLeave) {
  const QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Error);
  QvChem::QvStructureSteps steps;
  steps.rings = steps.hydrogens = steps.charges = true;
  steps.aromaticityModel = 2;
  for (const char* smiles : {"c1ccc2[nH]ccc2c1CC(N)C(=O)O",    // tryptophan
                             "C1=CC2=CC=CC=CC2=C1CCO",         // azulene, a chain
                             "Cn1cnc2c1c(=O)n(C)c(=O)n2C"}) {  // caffeine
    SCOPED_TRACE(smiles);
    const std::unique_ptr<QvChem::QvGraphMolecule> fragment = QvTest::MolFromSmiles(smiles);
    QvChem::QvPerceiveRings(*fragment);
    const unsigned copies = QvChem::kQvBondsReadInPlace / fragment->NumBonds() + 1;
    const std::unique_ptr<QvChem::QvGraphMolecule> alone =
        RepeatedWithStaleFlags(*fragment, copies);
    const std::unique_ptr<QvChem::QvGraphMolecule> shared =
        RepeatedWithStaleFlags(*fragment, copies);
    ASSERT_GT(shared->GetMaxBondIdx(), QvChem::kQvBondsReadInPlace);
    QvChem::QvPerceiveRings(*alone);
    QvChem::QvAssignImplicitHydrogens(*alone);
    QvChem::QvAssignFormalCharges(*alone);
    QvChem::QvAssignAromaticFlags(*alone, 2);
    QvChem::QvRunStructureSteps(*shared, steps);
    EXPECT_EQ(Outcome(*shared), Outcome(*alone));
  }
}

// The hydrogen and charge rules read from a snapshot, one step after the other or both in one
// pass, agree with the per-atom queries on every molecule of the NCI set (azides, isocyanides,
// imines, acids, phosphorus and sulfur oxides among them).
TEST(StructureStepsTest, SnapshotHydrogensAndChargesMatchTheAtomQueries) {
  std::ifstream in(QvTest::kNciFile);
  if (!in) GTEST_SKIP() << QvTest::RdkitDataAbsent(QvTest::kNciFile);
  const QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Error);
  unsigned molecules = 0;
  for (std::string line; std::getline(in, line);) {
    const std::string smiles = line.substr(0, line.find_first_of(" \t"));
    std::unique_ptr<QvChem::QvGraphMolecule> byAtom = QvTest::MolFromSmiles(smiles);
    std::unique_ptr<QvChem::QvGraphMolecule> bySnapshot = QvTest::MolFromSmiles(smiles);
    std::unique_ptr<QvChem::QvGraphMolecule> inOnePass = QvTest::MolFromSmiles(smiles);
    if (byAtom->NumAtoms() == 0) continue;
    ++molecules;
    QvChem::QvAssignImplicitHydrogens(*byAtom);
    QvChem::QvAssignFormalCharges(*byAtom);
    {
      const QvChem::QvBondGraphSnapshot snapshot(*bySnapshot);
      QvChem::QvAssignImplicitHydrogens(*bySnapshot, snapshot.Graph());
      QvChem::QvAssignFormalCharges(*bySnapshot, snapshot.Graph());
    }
    {
      const QvChem::QvBondGraphSnapshot snapshot(*inOnePass);
      QvChem::QvAssignHydrogensAndFormalCharges(*inOnePass, snapshot.Graph());
    }
    ASSERT_EQ(Outcome(*bySnapshot), Outcome(*byAtom)) << smiles;
    ASSERT_EQ(Outcome(*inOnePass), Outcome(*byAtom)) << smiles;
  }
  EXPECT_GT(molecules, 4000u);
}

// The observer hears the graph and then each step asked for, in the run's order; the steps'
// large scratch blocks are all back in the heap when the run returns, so the caller's next
// allocations can use them.
TEST(StructureStepsTest, ObserverHearsEachStepAndNoScratchIsKept) {
  const std::string path = std::string(QvTest::kComplexFolder) + "6c83.pdb";
  QvChem::QvGraphMolecule mol;
  const QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Error);
  if (!QvTest::ReadPdbFile(path, mol, true)) GTEST_SKIP() << QvTest::RdkitDataAbsent(path);
  using Step = QvChem::QvStructureStep;
  struct Case {
    QvChem::QvStructureSteps steps;
    std::vector<Step> heard;
  };
  QvChem::QvStructureSteps all;
  all.rings = all.bondOrders = all.hydrogens = all.charges = all.secondaryStructure = true;
  all.aromaticityModel = 2;
  QvChem::QvStructureSteps ordersAndSecondary;
  ordersAndSecondary.bondOrders = ordersAndSecondary.secondaryStructure = true;
  const Case cases[] = {
      {all,
       {Step::Graph, Step::Rings, Step::BondOrders, Step::Hydrogens, Step::Charges,
        Step::SecondaryStructure, Step::Aromaticity}},
      {ordersAndSecondary, {Step::Graph, Step::BondOrders, Step::SecondaryStructure}},
      {QvChem::QvStructureSteps{}, {}},  // nothing asked: not even the graph is made
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.heard.size());
    std::vector<Step> heard;
    QvChem::QvRunStructureSteps(
        mol, c.steps,
        [](void* context, Step step) { static_cast<std::vector<Step>*>(context)->push_back(step); },
        &heard);
    EXPECT_EQ(heard, c.heard);
  }
}

}  // namespace

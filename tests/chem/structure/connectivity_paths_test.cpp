// Connectivity takes a graph molecule's atoms, coordinates and bonds directly while it has no
// deleted atom, and goes through the molecule's interface otherwise: both give the same bonds,
// in the same order and in the same order in each atom's list, on the files of rdkit-data.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "chem/formats/mol_stream.h"
#include "chem/model/bond_base.h"
#include "chem/model/graph_molecule.h"
#include "chem/model/mc_molecule.h"
#include "chem/structure/connectivity.h"
#include "chem/structure/pdb_reader.h"
#include "foundation/error_handler.h"
#include "structure_test_util.h"
#include "tests/support/rdkit_data.h"

namespace {

// The atom indices of each bond in the molecule's order, then of each atom's bonds in its
// list's order.
std::vector<unsigned> BondSequence(const QvChem::QvMolBase& mol) {
  std::vector<unsigned> sequence;
  std::unique_ptr<QvSystem::QvIterBase<QvChem::QvBondBase>> bonds(mol.GetBonds());
  for (; bonds->IsValid(); bonds->Next())
    for (const QvChem::QvAtomBase* end : {bonds->Target()->GetBgn(), bonds->Target()->GetEnd()})
      sequence.push_back(end->GetIdx());
  for (const QvChem::QvAtomBase* atom : QvStructureTest::AtomList(mol)) {
    sequence.push_back(~0u);
    std::unique_ptr<QvSystem::QvIterBase<QvChem::QvBondBase>> list(atom->GetBonds());
    for (; list->IsValid(); list->Next()) sequence.push_back(list->Target()->GetIdx());
  }
  return sequence;
}

TEST(ConnectivityPathsTest, GraphFastPathBondsLikeTheInterface) {
  const std::vector<std::string> files = QvTest::ComplexPdbFiles();
  if (files.empty()) GTEST_SKIP() << QvTest::RdkitDataAbsent(QvTest::kComplexFolder);
  const QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Error);
  std::size_t compared = 0;
  for (const std::string& path : files) {
    SCOPED_TRACE(path);
    QvChem::qvmolistream in;
    ASSERT_TRUE(in.open(path));
    QvChem::QvGraphMolecule read;
    ASSERT_TRUE(QvChem::QvReadPDBFile(in, read, QvChem::QvPDBReadFlavor::Default));
    QvChem::QvGraphMolecule direct, withDeleted;
    ASSERT_TRUE(direct.Assign(read));
    ASSERT_TRUE(withDeleted.Assign(read));
    // A deleted atom at the end sends the graph molecule through the interface.
    ASSERT_TRUE(withDeleted.DeleteAtom(withDeleted.NewAtom(6)));
    QvChem::QvMCMol<float> conformers;
    ASSERT_TRUE(conformers.Assign(read));
    QvChem::QvDetermineConnectivity(direct, true);
    QvChem::QvDetermineConnectivity(withDeleted, true);
    QvChem::QvDetermineConnectivity(conformers, true);
    const std::vector<unsigned> expected = BondSequence(direct);
    EXPECT_EQ(BondSequence(withDeleted), expected);
    EXPECT_EQ(BondSequence(conformers), expected);
    compared += direct.NumBonds();
  }
  EXPECT_GT(compared, 10000u);
}

}  // namespace

// The record-backed multi-conformer molecule: the factory kind, folding and unfolding, when
// the record is rewritten, copies, and records that do not read back.

#include "chem/binary/database_mc_molecule.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "binary_test_util.h"
#include "chem/model/graph_molecule.h"
#include "chem/model/mol_factory.h"
#include "chem/model/mol_handles.h"
#include "chem/smiles/smiles_parser.h"
#include "chem/smiles/smiles_writer.h"
#include "foundation/error_handler.h"
#include "tests/support/warnings.h"

namespace {

using QvTest::Warnings;

using namespace QvChem;
using namespace QvBinaryTest;

QvDBMCMol Mol(const char* smiles, unsigned confs) {
  QvGraphMolecule source;
  EXPECT_TRUE(QvParseSmiles(source, smiles));
  source.SetTitle("mol");
  QvDBMCMol mol(source);
  for (unsigned c = 1; c < confs; ++c) mol.NewConf(mol.GetActive());
  return mol;
}

TEST(DatabaseMCMolecule, FactoryKind) {
  std::unique_ptr<QvMCMolBase> made;
  EXPECT_EQ(Warnings([&] { made.reset(QvNewMCMolBase(QvMCMolKind::Database)); }), "");
  EXPECT_TRUE(made->IsTypeId(QvSystem::QvGetTypeId<QvDBMCMol>()));
  EXPECT_TRUE(made->IsTypeId(QvSystem::QvGetTypeId<QvMCMolBase>()));
  EXPECT_FALSE(made->IsTypeId(QvSystem::QvGetTypeId<QvMCMol<float>>()));
  QvGraphMolecule source;
  ASSERT_TRUE(QvParseSmiles(source, "CCO"));
  made.reset(QvNewMCMolBase(source, QvMCMolKind::Database));
  EXPECT_EQ(made->NumAtoms(), 3u);
  QvMol handle(QvMCMolKind::Database);
  EXPECT_TRUE(handle.Get().IsTypeId(QvSystem::QvGetTypeId<QvDBMCMol>()));
}

TEST(DatabaseMCMolecule, DefaultAndEmpty) {
  QvDBMCMol mol;
  EXPECT_TRUE(mol.IsModified());
  EXPECT_EQ(mol.NumConfs(), 1u);
  EXPECT_TRUE(mol.GetRecord().empty());
  ASSERT_TRUE(mol.Compress());  // modified: written
  EXPECT_TRUE(mol.IsPacked());
  EXPECT_FALSE(mol.GetRecord().empty());
  EXPECT_FALSE(mol.IsValid());
  ASSERT_TRUE(mol.UnCompress());
  EXPECT_EQ(mol.NumAtoms(), 0u);
  EXPECT_FALSE(mol.IsModified());
  EXPECT_EQ(Warnings([&] { EXPECT_EQ(mol.GetEnergy(), 0.0); }), "");

  // Without a record: an empty molecule with one conformer, marked modified.
  QvDBMCMol none;
  none.DeleteConfs();
  ASSERT_TRUE(none.Compress());
  QvDBMCMol copy(none);
  EXPECT_TRUE(copy.IsPacked());
  EXPECT_EQ(Warnings([&] { EXPECT_EQ(none.GetEnergy(), 0.0); }), "");
}

TEST(DatabaseMCMolecule, FoldsAndUnfolds) {
  QvDBMCMol mol = Mol("C[C@H](N)C(=O)O", 3);
  const std::string smiles = QvCreateSmiles(mol);
  ASSERT_TRUE(mol.Compress());
  const std::string record = mol.GetRecord();
  EXPECT_TRUE(mol.IsPacked());
  EXPECT_EQ(mol.NumAtoms(), 0u);
  EXPECT_EQ(mol.NumConfs(), 0u);
  // Folded, the graph and its storage are gone, not just emptied.
  EXPECT_FALSE(mol.GetGraph().IsHeld());
  ASSERT_TRUE(mol.UnCompress());
  EXPECT_TRUE(mol.GetGraph().IsHeld());
  EXPECT_TRUE(mol.IsValid());
  EXPECT_EQ(mol.NumConfs(), 3u);
  EXPECT_EQ(QvCreateSmiles(mol), smiles);
  EXPECT_STREQ(mol.GetTitle(), "mol");
  EXPECT_FALSE(mol.IsModified());
  // Rewriting what was read gives the same bytes.
  auto handler = MolHandler(true, false);
  EXPECT_EQ(Written<QvMCMolBase>(mol, *handler), record);

  // Unchanged: the record is kept.
  ASSERT_TRUE(mol.Compress());
  EXPECT_EQ(mol.GetRecord(), record);
  ASSERT_TRUE(mol.UnCompress());
  // A new group is a change: folding without writing would lose it.
  mol.NewGroup(5, std::vector<QvAtomBase*>{Atoms(mol)[0]});
  EXPECT_TRUE(mol.IsModified());
  ASSERT_TRUE(mol.Compress());
  EXPECT_NE(mol.GetRecord(), record);
  ASSERT_TRUE(mol.UnCompress());
  EXPECT_EQ(mol.NumGroups(), 1u);
  QvGroupBase* group = nullptr;
  {
    std::unique_ptr<QvSystem::QvIterBase<QvGroupBase>> it(mol.GetGroups());
    ASSERT_TRUE(it && it->IsValid());
    group = it->Target();
  }
  ASSERT_TRUE(mol.DeleteGroup(group));
  EXPECT_TRUE(mol.IsModified());
  ASSERT_TRUE(mol.Compress());
  EXPECT_EQ(mol.GetRecord(), record);
  ASSERT_TRUE(mol.UnCompress());
  EXPECT_EQ(mol.NumGroups(), 0u);
  // A flagged change writes a new record.
  mol.SetTitle("renamed");
  EXPECT_TRUE(mol.IsModified());
  ASSERT_TRUE(mol.Compress());
  EXPECT_NE(mol.GetRecord(), record);
  ASSERT_TRUE(mol.UnCompress());
  EXPECT_STREQ(mol.GetTitle(), "renamed");

  // A folded copy holds the same record and unfolds to the same molecule.
  ASSERT_TRUE(mol.Compress());
  std::unique_ptr<QvMCMolBase> copy(mol.CreateCopy());
  EXPECT_EQ(static_cast<QvDBMCMol&>(*copy).GetRecord(), mol.GetRecord());
  ASSERT_TRUE(copy->UnCompress());
  ASSERT_TRUE(mol.UnCompress());
  EXPECT_EQ(QvCreateSmiles(*copy), QvCreateSmiles(mol));
  EXPECT_EQ(copy->NumConfs(), mol.NumConfs());

  // Clear on a folded molecule: unfolded, empty, no record.
  ASSERT_TRUE(mol.Compress());
  mol.Clear();
  EXPECT_FALSE(mol.IsPacked());
  EXPECT_TRUE(mol.GetRecord().empty());
  EXPECT_EQ(mol.NumAtoms(), 0u);
  EXPECT_EQ(mol.NumConfs(), 1u);
}

TEST(DatabaseMCMolecule, FailuresLeaveTheMoleculeAsItWas) {
  // A write that fails keeps the unfolded molecule.
  QvDBMCMol broken = Mol("CCCO", 1);
  Bonds(broken)[0]->SetData<std::pair<unsigned, unsigned>>("__rotorTag__", {7, 8});
  bool folded = true;
  Warnings([&] { folded = broken.Compress(); });
  EXPECT_FALSE(folded);
  EXPECT_FALSE(broken.IsPacked());
  EXPECT_EQ(broken.NumAtoms(), 4u);

  // A folded copy is made without a message and unfolds to the source's molecule.
  QvDBMCMol mol = Mol("CCO", 2);
  ASSERT_TRUE(mol.Compress());
  std::unique_ptr<QvDBMCMol> copy;
  EXPECT_EQ(Warnings([&] { copy = std::make_unique<QvDBMCMol>(mol); }), "");
  ASSERT_TRUE(copy->UnCompress());
  EXPECT_EQ(copy->NumAtoms(), 3u);
  EXPECT_EQ(copy->NumConfs(), 2u);
}

}  // namespace

// The record-backed molecule: the factory kind, packing and unpacking, when a record is
// rewritten, and packs or unpacks that cannot be done.

#include "chem/binary/database_molecule.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "binary_test_util.h"
#include "chem/model/atom_bond_set.h"
#include "chem/model/group.h"
#include "chem/model/mol_factory.h"
#include "chem/model/mol_handles.h"
#include "chem/model/tag_data.h"
#include "chem/smiles/smiles_parser.h"
#include "chem/smiles/smiles_writer.h"
#include "foundation/error_handler.h"
#include "tests/support/warnings.h"

namespace {

using QvTest::Warnings;

using namespace QvChem;
using namespace QvBinaryTest;

QvDBMolecule Mol(const char* smiles, const char* title) {
  QvDBMolecule mol;
  EXPECT_TRUE(QvParseSmiles(mol, smiles));
  mol.SetTitle(title);
  return mol;
}

TEST(DatabaseMolecule, FactoryKind) {
  std::unique_ptr<QvMolBase> made;
  EXPECT_EQ(Warnings([&] { made.reset(QvNewMolBase(QvMolKind::Database)); }), "");
  EXPECT_TRUE(made->IsTypeId(QvSystem::QvGetTypeId<QvDBMolecule>()));
  QvGraphMolecule source;
  ASSERT_TRUE(QvParseSmiles(source, "c1ccccc1O"));
  made.reset(QvNewMolBase(source, QvMolKind::Database));
  EXPECT_EQ(made->NumAtoms(), 7u);
  QvGraphMol handle(QvMolKind::Database);
  EXPECT_TRUE(handle.Get().IsTypeId(QvSystem::QvGetTypeId<QvDBMolecule>()));
}

TEST(DatabaseMolecule, PacksAndUnpacks) {
  QvDBMolecule mol = Mol("C[C@H](N)C(=O)O", "alanine");
  QvAddSDData(mol, "source", "test");
  const std::string smiles = QvCreateSmiles(mol);
  ASSERT_TRUE(mol.Compress());
  EXPECT_TRUE(mol.GetState().IsPacked());
  const std::string record = mol.GetState().GetRecord();
  EXPECT_FALSE(record.empty());
  EXPECT_FALSE(mol.GetState().IsModified());
  ASSERT_TRUE(mol.UnCompress());
  EXPECT_EQ(QvCreateSmiles(mol), smiles);
  EXPECT_STREQ(mol.GetTitle(), "alanine");
  EXPECT_TRUE(QvHasSDData(mol));
  EXPECT_FALSE(mol.GetState().IsModified());
  // A second unpack reads nothing again.
  QvAtomBase* first = Atoms(mol)[0];
  ASSERT_TRUE(mol.UnCompress());
  EXPECT_EQ(Atoms(mol)[0], first);

  // Unchanged since unpacking: the record is kept, not rewritten.
  ASSERT_TRUE(mol.Compress());
  EXPECT_EQ(mol.GetState().GetRecord(), record);
  // The molecule's own setters and group operations are changes: packing without writing
  // would lose them.
  const std::vector<std::function<void(QvDBMolecule&)>> changes = {
      [](QvDBMolecule& m) { m.SetTitle("renamed"); },
      [](QvDBMolecule& m) { m.SetEnergy(-1.5); },
      [](QvDBMolecule& m) { m.SetCoords(Atoms(m)[0], 1.0, 2.0, 3.0); },
      [](QvDBMolecule& m) { m.SetDimension(3); },
      [](QvDBMolecule& m) { m.NewGroup(5, std::vector<QvAtomBase*>{Atoms(m)[0]}); },
      [](QvDBMolecule& m) { m.SetRxn(true); },
  };
  for (std::size_t i = 0; i < changes.size(); ++i) {
    QvDBMolecule changed = Mol("C[C@H](N)C(=O)O", "alanine");
    ASSERT_TRUE(changed.Compress());
    const std::string before = changed.GetState().GetRecord();
    ASSERT_TRUE(changed.UnCompress());
    changes[i](changed);
    EXPECT_TRUE(changed.GetState().IsModified()) << "change " << i;
    ASSERT_TRUE(changed.Compress());
    EXPECT_NE(changed.GetState().GetRecord(), before) << "change " << i;
  }
  QvDBMolecule renamed = Mol("CCO", "ethanol");
  ASSERT_TRUE(renamed.Compress());
  ASSERT_TRUE(renamed.UnCompress());
  renamed.SetTitle("renamed");
  ASSERT_TRUE(renamed.Compress());
  ASSERT_TRUE(renamed.UnCompress());
  EXPECT_STREQ(renamed.GetTitle(), "renamed");
  // Changed: written again.
  mol.UnCompress();
  mol.NewAtom(8);
  EXPECT_TRUE(mol.GetState().IsModified());
  ASSERT_TRUE(mol.Compress());
  EXPECT_NE(mol.GetState().GetRecord(), record);
  EXPECT_TRUE(mol.Compress());  // packed already: nothing to do

  // A copy of a packed molecule is packed with the same record; reading it unpacks it.
  const QvDBMolecule copy(mol);
  EXPECT_TRUE(copy.GetState().IsPacked());
  EXPECT_EQ(copy.GetState().GetRecord(), mol.GetState().GetRecord());
  EXPECT_EQ(copy.NumAtoms(), 8u);
  EXPECT_FALSE(copy.GetState().IsPacked());
}

TEST(DatabaseMolecule, PacksThatCannotBeDone) {
  // An empty molecule still has a record, and comes back empty.
  QvDBMolecule empty;
  ASSERT_TRUE(empty.Compress());
  ASSERT_TRUE(empty.UnCompress());
  EXPECT_EQ(empty.NumAtoms(), 0u);

  // A write that fails keeps the live molecule.
  QvDBMolecule broken = Mol("CCCO", "rotor");
  Bonds(broken)[0]->SetData<std::pair<unsigned, unsigned>>("__rotorTag__", {7, 8});
  bool packed = true;
  EXPECT_NE(Warnings([&] { packed = broken.Compress(); }).find("Corrupted rotor data"),
            std::string::npos);
  EXPECT_FALSE(packed);
  EXPECT_FALSE(broken.GetState().IsPacked());
  EXPECT_EQ(broken.NumAtoms(), 4u);

  // Groups travel in the record: none in memory while packed, all back when unpacked.
  QvDBMolecule grouped = Mol("CCO", "grouped");
  QvAtomBondSet members;
  members.AddAtom(Atoms(grouped)[0]);
  grouped.NewGroup(5, members);
  grouped.NewGroup(2, std::vector<QvAtomBase*>{Atoms(grouped)[1], Atoms(grouped)[2]});
  ASSERT_TRUE(grouped.Compress());
  EXPECT_EQ(grouped.NumGroups(), 0u);
  ASSERT_TRUE(grouped.UnCompress());
  ASSERT_EQ(grouped.NumGroups(), 2u);
  EXPECT_NE(grouped.GetGroup(QvHasGroupType(5)), nullptr);
  EXPECT_EQ(grouped.GetGroup(QvHasGroupType(2))->NumAtoms(), 2u);
  // Unchanged: packed again without a rewrite, the groups still come back.
  const std::string groupedRecord = grouped.GetState().GetRecord();
  ASSERT_TRUE(grouped.Compress());
  EXPECT_EQ(grouped.GetState().GetRecord(), groupedRecord);
  ASSERT_TRUE(grouped.UnCompress());
  EXPECT_EQ(grouped.NumGroups(), 2u);

  // A record that does not read back: UnCompress says so and keeps the record.
  QvDBMolecule damaged = Mol("CCO", "x");
  ASSERT_TRUE(damaged.Compress());
  std::string record = damaged.GetState().GetRecord();
  record.resize(record.size() - 3);
  QvDBMolecule cut;
  cut.GetState().SetRecord(record);
  cut.Compress();  // not modified, a record: only drops the graph
  ASSERT_TRUE(cut.GetState().IsPacked());
  bool read = true;
  Warnings([&] { read = cut.UnCompress(); });
  EXPECT_FALSE(read);
  EXPECT_EQ(cut.GetState().GetRecord(), record);
}

}  // namespace

namespace {

using namespace QvChem;

unsigned CountSDPairs(const QvMolBase& mol) {
  unsigned n = 0;
  std::unique_ptr<QvSystem::QvIterBase<QvSystem::QvBaseData>> it(QvGetSDDataPairs(mol));
  for (; it && it->IsValid(); it->Next()) ++n;
  return n;
}

TEST(DatabaseMolecule, RepeatedPackingKeepsGenericData) {
  QvDBMolecule mol;
  ASSERT_TRUE(QvParseSmiles(mol, "CCO"));
  QvAddSDData(mol, "a", "1");
  QvAddSDData(mol, "a", "2");
  mol.SetRxn(false);
  for (int round = 0; round < 3; ++round) {
    ASSERT_TRUE(mol.Compress());
    ASSERT_TRUE(mol.UnCompress());
    EXPECT_EQ(CountSDPairs(mol), 2u) << "round " << round;
  }
  // Data added while the record is in step reaches the next unpack too.
  QvAddSDData(mol, "b", "3");
  ASSERT_TRUE(mol.Compress());
  ASSERT_TRUE(mol.UnCompress());
  EXPECT_EQ(CountSDPairs(mol), 3u);
}

}  // namespace

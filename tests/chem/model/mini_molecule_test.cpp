/*
 * Exercises the mini molecule as a container: edits, the switch between compressed and
 * uncompressed mode, deletion, coordinates, copies from other molecules, groups and size limits.
 * Tests mostly build the C-N-O chain, change it, and read the result back through Walk, which
 * turns an iterator into a vector. Compress drops deleted atoms, renumbers the rest and blocks
 * edits until UnCompress, so the tests fetch atoms and bonds again after it instead of using
 * earlier pointers.
 */
#include "chem/model/mini_molecule.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "chem/model/graph_molecule.h"
#include "chem/model/group.h"
#include "foundation/error_handler.h"

namespace {

using QvChem::QvAtomBase;
using QvChem::QvBondBase;
using QvChem::QvGraphMolecule;
using QvChem::QvMiniMol;
using QvSystem::QvErrorHandler;

unsigned Warnings() { return QvErrorHandler::GetMessageCount(QvSystem::QvErrorLevel::Warning); }

// Takes ownership of the raw iterator and frees it on return. The result is a snapshot, so a
// caller can delete atoms while looping over it.
template <class T>
std::vector<T*> Walk(QvSystem::QvIterBase<T>* raw) {
  std::unique_ptr<QvSystem::QvIterBase<T>> iter(raw);
  std::vector<T*> items;
  for (; iter->IsValid(); iter->Next()) items.push_back(iter->Target());
  return items;
}

// A chain C-N-O with coordinates x = 1, 2, 3.
void BuildChain(QvChem::QvMolBase& mol) {
  QvAtomBase* c = mol.NewAtom(6u);
  QvAtomBase* n = mol.NewAtom(7u);
  QvAtomBase* o = mol.NewAtom(8u);
  // Orders 1 and 2 differ so that a copy can be checked by valence: the nitrogen must come out at
  // 1 + 2 = 3.
  mol.NewBond(c, n, 1);
  mol.NewBond(n, o, 2);
  mol.SetCoords(c, 1.0f, 0.0f, 0.0f);
  mol.SetCoords(n, 2.0f, 0.0f, 0.0f);
  mol.SetCoords(o, 3.0f, 0.0f, 0.0f);
}

class MiniMolecule : public ::testing::Test {};

TEST_F(MiniMolecule, CompressedRefusesEditsUntilUncompressed) {
  QvMiniMol mol;
  BuildChain(mol);
  ASSERT_TRUE(mol.Compress());
  EXPECT_EQ(mol.NumAtoms(), 3u);
  EXPECT_EQ(mol.NumBonds(), 2u);
  EXPECT_EQ(mol.GetMaxAtomIdx(), 3u);
  EXPECT_EQ(Walk(Walk(mol.GetAtoms())[0]->GetBonds()).size(), 1u);

  const unsigned before = Warnings();
  QvAtomBase* first = Walk(mol.GetAtoms()).front();
  EXPECT_EQ(mol.NewAtom(6u), nullptr);
  EXPECT_EQ(mol.NewAtom(*first), nullptr);
  EXPECT_EQ(mol.NewBond(first, first, 1), nullptr);
  EXPECT_FALSE(mol.DeleteAtom(first));
  // One warning for each refused call: two forms of NewAtom, one NewBond and one DeleteAtom.
  EXPECT_EQ(Warnings(), before + 4);
  EXPECT_FALSE(mol.IsDeleted(first));

  mol.SetPerceived(QvChem::QvPerceived::Rings, true);
  // Resetting perception must leave the compressed mode alone, or edits would be let through on a
  // compressed molecule.
  mol.ResetPerceived();
  EXPECT_TRUE(mol.IsCompressed());
  mol.SetPerceived(~0u, false);  // the mode bit is not a perception bit
  EXPECT_TRUE(mol.IsCompressed());

  ASSERT_TRUE(mol.UnCompress());
  QvAtomBase* added = mol.NewAtom(6u);
  ASSERT_NE(added, nullptr);
  // Numbering goes on after the three atoms that came through the round trip, at 0, 1 and 2.
  EXPECT_EQ(added->GetIdx(), 3u);
  EXPECT_EQ(mol.NumBonds(), 2u);
}

TEST_F(MiniMolecule, CompressDropsDeletedAtomsWithTheirCoordinates) {
  QvMiniMol mol;
  BuildChain(mol);
  QvAtomBase* middle = Walk(mol.GetAtoms())[1];
  // Both bonds of the chain end at the nitrogen, so deleting it takes them along and the bond
  // count falls from 2 to 0. The atom itself stays readable, marked as deleted, until Compress.
  ASSERT_TRUE(mol.DeleteAtom(middle));
  EXPECT_TRUE(mol.IsDeleted(middle));
  EXPECT_EQ(mol.NumBonds(), 0u);
  ASSERT_TRUE(mol.Compress());
  const std::vector<QvAtomBase*> atoms = Walk(mol.GetAtoms());
  ASSERT_EQ(atoms.size(), 2u);
  // The oxygen moves from index 2 to 1, and its coordinates must move with it: coords[3], the x of
  // the second atom, is 3.0 and not the nitrogen's 2.0.
  EXPECT_EQ(atoms[1]->GetIdx(), 1u);
  EXPECT_EQ(mol.NumBonds(), 0u);
  float coords[6];
  ASSERT_TRUE(mol.GetCoords(coords));
  EXPECT_EQ(coords[0], 1.0f);
  EXPECT_EQ(coords[3], 3.0f);

  QvMiniMol copy(mol);  // a compressed molecule copies compressed
  EXPECT_TRUE(copy.IsCompressed());
  EXPECT_EQ(copy.NumAtoms(), 2u);
}

TEST_F(MiniMolecule, SweepRenumbersBondsAndKeepsEveryList) {
  QvMiniMol mol;
  BuildChain(mol);
  std::vector<QvBondBase*> bonds = Walk(mol.GetBonds());
  ASSERT_TRUE(mol.DeleteBond(bonds[0]));
  // A bond that is already deleted is refused, so a second call cannot count it twice.
  EXPECT_FALSE(mol.DeleteBond(bonds[0]));
  ASSERT_TRUE(mol.Sweep());
  bonds = Walk(mol.GetBonds());
  ASSERT_EQ(bonds.size(), 1u);
  // The N-O bond had index 1 and closes the gap left by C-N. The atoms' own lists must follow:
  // carbon has none left, while nitrogen and oxygen both lead to the same remaining bond.
  EXPECT_EQ(bonds[0]->GetIdx(), 0u);
  const std::vector<QvAtomBase*> atoms = Walk(mol.GetAtoms());
  EXPECT_TRUE(Walk(atoms[0]->GetBonds()).empty());
  EXPECT_EQ(Walk(atoms[1]->GetBonds()), bonds);
  EXPECT_EQ(Walk(atoms[2]->GetBonds()), bonds);
}

TEST_F(MiniMolecule, AllDeletedCompressesToAnEmptyMolecule) {
  QvMiniMol mol;
  BuildChain(mol);
  for (QvAtomBase* atom : Walk(mol.GetAtoms())) mol.DeleteAtom(atom);
  // With no atom left, the molecule must still enter compressed mode and come back to an editable
  // state.
  ASSERT_TRUE(mol.Compress());
  EXPECT_TRUE(mol.IsCompressed());
  EXPECT_EQ(mol.NumAtoms(), 0u);
  ASSERT_TRUE(mol.UnCompress());
  EXPECT_FALSE(mol.IsCompressed());
  EXPECT_NE(mol.NewAtom(6u), nullptr);
}

TEST_F(MiniMolecule, CoordinatesLiveInTheTagDataRecord) {
  QvGraphMolecule flat;
  flat.NewAtom(6u);
  flat.NewAtom(8u);
  QvMiniMol fromFlat(flat);
  float xyz[6];
  EXPECT_FALSE(fromFlat.GetCoords(xyz));  // all-zero source: no entry

  QvMiniMol mol;
  BuildChain(mol);
  QvAtomBase* extra = mol.NewAtom(9u);  // beyond the stored array
  ASSERT_TRUE(mol.SetCoords(extra, 4.0f, 5.0f, 6.0f));
  float all[12];
  ASSERT_TRUE(mol.GetCoords(all));
  EXPECT_EQ(all[0], 1.0f);
  // Three floats per atom: all[6] is the x of atom 2, the oxygen, and all[10] is the y of atom 3,
  // the added one (3 * 3 + 1).
  EXPECT_EQ(all[6], 3.0f);
  EXPECT_EQ(all[10], 5.0f);
  EXPECT_TRUE(mol.HasData(QvChem::QvGetMiniMolTagDataTag()));

  mol.SetEnergy(-2.5);
  mol.SetDimension(3);
  QvMiniMol copy(mol);
  EXPECT_EQ(copy.GetEnergy(), -2.5);
  EXPECT_EQ(copy.GetDimension(), 3u);
  // Clearing the coordinates also sets the dimension back to 0, and GetCoords then reports that
  // there are none.
  mol.ClearCoords();
  EXPECT_EQ(mol.GetDimension(), 0u);
  EXPECT_FALSE(mol.GetCoords(all));
}

TEST_F(MiniMolecule, AssignCopiesGraphAndTitle) {
  QvGraphMolecule graph;
  BuildChain(graph);
  const std::string longTitle(5000, 't');
  graph.SetTitle(longTitle);
  graph.SetDimension(3);
  QvMiniMol mol(graph);
  EXPECT_EQ(mol.NumAtoms(), 3u);
  EXPECT_EQ(mol.NumBonds(), 2u);
  // Compared with the title the graph reports, not with longTitle, so the check holds whatever
  // length the graph keeps.
  EXPECT_EQ(std::string(mol.GetTitle()), std::string(graph.GetTitle()));
  EXPECT_EQ(mol.GetDimension(), 3u);
  EXPECT_EQ(mol.Count(3), 0u);
  QvAtomBase* n = Walk(mol.GetAtoms())[1];
  EXPECT_EQ(n->GetExplicitValence(), 3u);
  EXPECT_EQ(mol.GetBond(Walk(mol.GetAtoms())[0], n), Walk(mol.GetBonds())[0]);
  EXPECT_TRUE(mol.SetTitle(longTitle));
  EXPECT_EQ(std::string(mol.GetTitle()).size(), 5000u);  // no length limit here
}

TEST_F(MiniMolecule, OrderOperationsAreNotSupported) {
  QvMiniMol mol;
  BuildChain(mol);
  // Even an empty order, which would ask for no change, gets false.
  EXPECT_FALSE(mol.OrderAtoms({}));
  EXPECT_FALSE(mol.OrderBonds({}));
}

TEST_F(MiniMolecule, ChangeOfModeKeepsOnlyStereoGroupsAndTheirAtoms) {
  QvMiniMol mol;
  BuildChain(mol);
  mol.SetTitle("grouped");
  const std::vector<QvAtomBase*> atoms = Walk(mol.GetAtoms());
  const std::vector<QvBondBase*> bonds = Walk(mol.GetBonds());
  auto* user = new QvChem::QvGroupImpl(&mol, QvChem::QvGroupType::User);
  user->AddAtom(atoms[0]);
  auto* stereo = new QvChem::QvGroupImpl(&mol, QvChem::QvGroupType::MDLOr);
  stereo->AddAtom(atoms[1]);
  // The bond is added so that the mode change has something to take out of a group that otherwise
  // survives.
  stereo->AddBond(bonds[0]);
  ASSERT_TRUE(QvChem::QvRegisterGroup(mol, user));
  ASSERT_TRUE(QvChem::QvRegisterGroup(mol, stereo));

  const unsigned before = Warnings();
  ASSERT_TRUE(mol.Compress());
  EXPECT_EQ(Warnings(), before + 2);  // group lost, group bonds lost
  const QvChem::QvGroupList* list = QvChem::QvGetGroupList(mol);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->size(), 1u);
  const QvChem::QvGroupBase& kept = *list->front();
  EXPECT_EQ(kept.GetGroupType(), static_cast<unsigned>(QvChem::QvGroupType::MDLOr));
  EXPECT_EQ(kept.NumBonds(), 0u);
  // Membership is checked against the nitrogen fetched after Compress, so the group must refer to
  // the atom's current record.
  EXPECT_TRUE(kept.HasAtom(Walk(mol.GetAtoms())[1]));
}

// The records hold 16-bit indices and 8-bit degrees: a molecule past either limit is
// refused instead of being stored with truncated indices.
TEST_F(MiniMolecule, RefusesWhatTheRecordsCannotHold) {
  QvMiniMol mol;
  QvAtomBase* hub = mol.NewAtom(6u);
  for (unsigned i = 0; i < QvChem::kMiniMaxDegree; ++i)
    ASSERT_NE(mol.NewBond(hub, mol.NewAtom(1u), 1), nullptr);
  unsigned before = Warnings();
  // The inner NewAtom still succeeds; only the bond is refused, which accounts for the single
  // warning.
  EXPECT_EQ(mol.NewBond(hub, mol.NewAtom(1u), 1), nullptr);
  EXPECT_EQ(Warnings(), before + 1);
  EXPECT_EQ(hub->GetExplicitDegree(), QvChem::kMiniMaxDegree);
  EXPECT_EQ(Walk(hub->GetBonds()).size(), QvChem::kMiniMaxDegree);

  QvGraphMolecule graph;
  QvAtomBase* centre = graph.NewAtom(6u);
  // The <= gives the centre one neighbour more than the limit. The graph can hold that, so the
  // refusal has to come from Assign.
  for (unsigned i = 0; i <= QvChem::kMiniMaxDegree; ++i) graph.NewBond(centre, graph.NewAtom(1u), 1);
  QvMiniMol target;
  // One atom is placed first, so that a refused Assign that had already cleared the target would
  // show.
  target.NewAtom(8u);
  before = Warnings();
  EXPECT_FALSE(target.Assign(graph));
  EXPECT_EQ(Warnings(), before + 1);
  EXPECT_EQ(target.NumAtoms(), 1u);  // unchanged

  QvGraphMolecule charged;
  // A charge of 40 is outside the range the mini atom takes, which ends at 31. Both ways of
  // copying the atom in, whole molecule or single atom, must refuse it.
  charged.NewAtom(7u)->SetFormalCharge(40);
  EXPECT_FALSE(target.Assign(charged));
  EXPECT_EQ(target.NewAtom(*Walk(charged.GetAtoms())[0]), nullptr);

  QvGraphMolecule big;
  for (unsigned i = 0; i <= QvChem::kMiniMaxAtoms; ++i) big.NewAtom(6u);
  EXPECT_FALSE(target.Assign(big));
  QvMiniMol full;
  // Filling to exactly kMiniMaxAtoms must succeed; the next atom is the first one refused.
  for (unsigned i = 0; i < QvChem::kMiniMaxAtoms; ++i) ASSERT_NE(full.NewAtom(6u), nullptr);
  before = Warnings();
  EXPECT_EQ(full.NewAtom(6u), nullptr);
  EXPECT_EQ(Warnings(), before + 1);
}

}  // namespace

/*
 * Covers the data that hangs on molecules and atoms: SD and PDB tag/value stores, comments, and
 * ANISOU values. A tag store may be spread over several QvTagData objects under one data id, so
 * the tests compare both the flattened pair list and the number of objects behind it. The fixture
 * supplies a fresh two-atom molecule and cleared error counts for each test. The last test moves
 * to a graph molecule and watches its block count to see whether storage is reused.
 */
#include "chem/model/tag_data.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "chem/model/graph_molecule.h"
#include "chem/model/object_predicates.h"
#include "chem/model/subset_copy.h"
#include "fixture_molecule.h"
#include "foundation/error_handler.h"
#include "foundation/tag_registry.h"

namespace {

using QvChem::QvSDDataPair;
using QvChem::QvTagData;
using QvFixture::Mol;
using QvSystem::QvErrorHandler;
using QvSystem::QvErrorLevel::Warning;

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Owns and frees the iterator, and copies tag and value into strings, so the result stays valid
// after the store changes. Duplicates and walk order are kept.
Pairs PairList(QvSystem::QvIterBase<QvSDDataPair>* iter) {
  std::unique_ptr<QvSystem::QvIterBase<QvSDDataPair>> owned(iter);
  Pairs pairs;
  for (; owned->IsValid(); owned->Next())
    pairs.emplace_back(owned->Target()->tag, owned->Target()->value);
  return pairs;
}

// Tells one merged object from several, which the flattened pair list cannot show.
unsigned TagDataObjectCount(const QvSystem::QvBase& x, unsigned dataId) {
  return static_cast<unsigned>(QvChem::detail::GetTagDataObjects(x, dataId).size());
}

// A store of two tag-data objects, as an append of copied data leaves one.
void MakeTwoObjectStore(Mol& mol) {
  QvChem::QvAddSDData(mol, "first", "1");
  QvTagData second;
  second.AddPair(QvSystem::QvGetTag("second"), "2");
  // AddData puts a second entry beside the one already under this id. Adding the pair through
  // QvAddSDData would have placed it in the existing object.
  mol.AddData(QvSystem::QvBaseDataT<QvTagData>(QvChem::QvGetSDTagDataId(), second));
}

class TagDataTest : public ::testing::Test {
 protected:
  // The counts are static in the handler, so warnings from an earlier test would otherwise spoil
  // the tests that expect exactly one.
  void SetUp() override { QvErrorHandler::ClearCounts(); }
  Mol mol{{6, 8}};
};

TEST_F(TagDataTest, AddKeepsDuplicatesAndSetReplacesTheFirst) {
  EXPECT_FALSE(QvChem::QvHasSDData(mol));
  EXPECT_TRUE(QvChem::QvAddSDData(mol, "NAME", "one"));
  EXPECT_TRUE(QvChem::QvAddSDData(mol, "NAME", "two"));
  EXPECT_TRUE(QvChem::QvAddSDData(mol, "ID", "7"));
  // Of the two NAME pairs the first, "one", becomes "uno" in its old position; "two" stays.
  EXPECT_TRUE(QvChem::QvSetSDData(mol, "NAME", "uno"));

  EXPECT_TRUE(QvChem::QvHasSDData(mol));
  EXPECT_EQ(PairList(QvChem::QvGetSDDataPairList(mol)),
            (Pairs{{"NAME", "uno"}, {"NAME", "two"}, {"ID", "7"}}));
  const unsigned sd = QvChem::QvGetSDTagDataId();
  // With duplicates of a tag, the lookup gives the first pair's value.
  EXPECT_EQ(QvChem::QvGetTagDataValue(mol, QvSystem::QvGetTag("NAME"), sd), "uno");
  EXPECT_EQ(QvChem::QvGetTagDataValue(mol, QvSystem::QvGetTag("missing"), sd), "");
  EXPECT_EQ(TagDataObjectCount(mol, sd), 1u);
}

TEST_F(TagDataTest, SetCreatesTheStoreAndMergesWhenItPassesTwoObjects) {
  EXPECT_TRUE(QvChem::QvSetSDData(mol, "NAME", "x"));
  EXPECT_EQ(PairList(QvChem::QvGetSDDataPairList(mol)), (Pairs{{"NAME", "x"}}));

  Mol other({6});
  MakeTwoObjectStore(other);
  const unsigned sd = QvChem::QvGetSDTagDataId();
  ASSERT_EQ(TagDataObjectCount(other, sd), 2u);
  // The tag "third" is in neither object, so the call has to add a pair as well as join the two
  // objects, keeping the old pairs in front.
  EXPECT_TRUE(QvChem::QvSetSDData(other, "third", "3"));
  EXPECT_EQ(TagDataObjectCount(other, sd), 1u);
  EXPECT_EQ(PairList(QvChem::QvGetSDDataPairList(other)),
            (Pairs{{"first", "1"}, {"second", "2"}, {"third", "3"}}));
}

TEST_F(TagDataTest, PairIteratorWalksEveryObjectInOrder) {
  // A molecule without a store still gives an iterator that can be asked IsValid; it is just at
  // its end.
  std::unique_ptr<QvSystem::QvIterBase<QvSystem::QvBaseData>> none(QvChem::QvGetSDDataPairs(mol));
  EXPECT_FALSE(none->IsValid());

  MakeTwoObjectStore(mol);
  std::unique_ptr<QvSystem::QvIterBase<QvSystem::QvBaseData>> pairs(QvChem::QvGetSDDataPairs(mol));
  std::vector<std::string> names;
  for (; pairs->IsValid(); pairs->Next())
    names.push_back(QvSystem::QvGetTagName(pairs->Target()->GetTag()));
  EXPECT_EQ(names, (std::vector<std::string>{"first", "second"}));
}

TEST_F(TagDataTest, DeleteValueRemovesEveryPairOfTheTagAndMerges) {
  MakeTwoObjectStore(mol);
  QvChem::QvAddSDData(mol, "first", "again");  // lands in the last object
  const unsigned sd = QvChem::QvGetSDTagDataId();
  // The store now reads {first: 1} and {second: 2, first: again}, so the tag has to be removed
  // from both objects, not just from the first one that has it.
  EXPECT_TRUE(QvChem::QvDeleteTagDataValue(mol, QvSystem::QvGetTag("first"), sd));
  EXPECT_FALSE(QvChem::QvHasTagDataValue(mol, QvSystem::QvGetTag("first"), sd));
  EXPECT_EQ(TagDataObjectCount(mol, sd), 1u);
  EXPECT_EQ(PairList(QvChem::QvGetSDDataPairList(mol)), (Pairs{{"second", "2"}}));
  // False reports that no pair of this tag was left to delete.
  EXPECT_FALSE(QvChem::QvDeleteTagDataValue(mol, QvSystem::QvGetTag("first"), sd));

  EXPECT_TRUE(QvChem::QvClearSDData(mol));
  EXPECT_FALSE(QvChem::QvClearSDData(mol));
  // With the store cleared there is nothing to merge, and that too is reported as false.
  EXPECT_FALSE(QvChem::QvMergeTagData(mol, sd));
}

TEST_F(TagDataTest, CopyAppendsAndRefusesSelf) {
  QvChem::QvAddSDData(mol, "A", "1");
  // This overload takes molecules and refuses the same one on both sides, leaving the pairs as
  // they were.
  EXPECT_FALSE(QvChem::QvCopySDData(mol, mol));
  EXPECT_EQ(PairList(QvChem::QvGetSDDataPairList(mol)), (Pairs{{"A", "1"}}));

  Mol dst({6});
  QvChem::QvAddSDData(dst, "A", "0");
  EXPECT_TRUE(QvChem::QvCopySDData(dst, mol));
  EXPECT_EQ(PairList(QvChem::QvGetSDDataPairList(dst)), (Pairs{{"A", "0"}, {"A", "1"}}));

  // The generic form tolerates the same object and still terminates.
  EXPECT_TRUE(QvChem::QvCopySDData(dst, static_cast<const QvSystem::QvBase&>(dst)));
  // The destination had two pairs and gained each of them once: 2 + 2 = 4. A copy that kept
  // reading what it had just appended would not end.
  EXPECT_EQ(PairList(QvChem::QvGetSDDataPairList(dst)).size(), 4u);

  Mol empty({6});
  // A source without a store counts as success, so true does not mean that pairs were copied.
  EXPECT_TRUE(QvChem::QvCopyTagData(dst, empty, QvChem::QvGetSDTagDataId()));
  EXPECT_TRUE(QvChem::QvCopyPDBData(empty, dst));  // dst has no PDB store
  EXPECT_FALSE(QvChem::QvHasPDBData(empty));
}

TEST_F(TagDataTest, StoresAreIndependentAndCopiedWithData) {
  QvChem::QvAddSDData(mol, "SD", "s");
  QvChem::QvAddPDBData(mol, "REMARK", "r");
  EXPECT_EQ(PairList(QvChem::QvGetPDBDataPairList(mol)), (Pairs{{"REMARK", "r"}}));
  // Clearing one store must leave the other, since each lies under its own data id.
  EXPECT_TRUE(QvChem::QvClearPDBData(mol));
  EXPECT_TRUE(QvChem::QvHasSDData(mol));

  Mol copy({6});
  copy.CopyDataFrom(mol);
  // The copy must own its pairs; if both molecules shared one store, this change would show up in
  // mol.
  QvChem::QvSetSDData(copy, "SD", "changed");
  EXPECT_EQ(QvChem::QvGetTagDataValue(mol, QvSystem::QvGetTag("SD"), QvChem::QvGetSDTagDataId()),
            "s");
}

TEST_F(TagDataTest, WrongPayloadUnderTheDataIdIsRefused) {
  // Puts an int where the SD store is expected. The add must refuse it with one warning, and the
  // entry must not pass for SD data.
  mol.SetData<int>(QvChem::QvGetSDTagDataId(), 5);
  EXPECT_FALSE(QvChem::QvAddSDData(mol, "A", "1"));
  EXPECT_EQ(QvErrorHandler::GetMessageCount(Warning), 1u);
  EXPECT_FALSE(QvChem::QvHasSDData(mol));
}

TEST_F(TagDataTest, Comments) {
  QvChem::QvAtomBase* atom = mol.AtomAt(0);
  EXPECT_STREQ(QvChem::QvGetAtomComment(nullptr), "");
  QvChem::QvSetAtomComment(nullptr, "ignored");
  QvChem::QvSetAtomComment(atom, "first atom");
  EXPECT_STREQ(QvChem::QvGetAtomComment(atom), "first atom");
  QvChem::QvSetAtomComment(atom, "");
  EXPECT_STREQ(QvChem::QvGetAtomComment(atom), "");
  // Reading gives an empty string with or without an entry, so this check is what shows that an
  // empty comment deletes the entry.
  EXPECT_FALSE(atom->HasData(QvChem::QvGetAtomCommentId()));
  QvChem::QvSetAtomComment(atom, "again");
  // The cast selects the C-string form of the setter; a null pointer clears the comment just as an
  // empty string does.
  QvChem::QvSetAtomComment(atom, static_cast<const char*>(nullptr));
  EXPECT_FALSE(atom->HasData(QvChem::QvGetAtomCommentId()));

  QvChem::QvSetMolComment(mol, std::string("made by hand"));
  EXPECT_STREQ(QvChem::QvGetMolComment(mol), "made by hand");
  QvChem::QvSetMolComment(mol, "");
  EXPECT_FALSE(mol.HasData(QvChem::QvGetMolCommentId()));
}

TEST_F(TagDataTest, Anisou) {
  QvChem::QvAtomBase* atom = mol.AtomAt(1);
  // The nines make the next check meaningful: a get that finds nothing must still write zeros to
  // all six outputs.
  int u[6] = {9, 9, 9, 9, 9, 9};
  EXPECT_FALSE(QvChem::QvGetAnisou(atom, u[0], u[1], u[2], u[3], u[4], u[5]));
  EXPECT_EQ(std::vector<int>(u, u + 6), std::vector<int>(6, 0));
  EXPECT_FALSE(QvChem::QvHasAnisou()(*atom));

  EXPECT_TRUE(QvChem::QvSetAnisou(atom, 1, 2, 3, 4, 5, 6));
  // Six distinct values, diagonal first and then 12, 13, 23, so that any swapped pair shows in the
  // comparison below.
  EXPECT_TRUE(QvChem::QvSetAnisou(atom, 11, 22, 33, 12, 13, 23));  // replaces
  QvChem::QvAnisouRecord record;
  EXPECT_TRUE(QvChem::QvGetAnisou(record, atom));
  EXPECT_EQ((std::vector<int>{record.u11, record.u22, record.u33, record.u12, record.u13,
                              record.u23}),
            (std::vector<int>{11, 22, 33, 12, 13, 23}));
  std::unique_ptr<QvSystem::QvUnaryPredicate<QvChem::QvAtomBase>> has(
      QvChem::QvHasAnisou().CreateCopy());
  EXPECT_TRUE((*has)(*atom));

  // Copies keep the values, also of an entry whose array was replaced through the generic
  // setter, and the entry lives beside the atom's other data.
  QvChem::QvSetAtomComment(atom, "second entry");
  {
    std::unique_ptr<QvChem::QvAtomBase> copy(atom->CreateCopy());
    ASSERT_TRUE(QvChem::QvGetAnisou(record, copy.get()));
    EXPECT_EQ(record.u33, 33);
    EXPECT_STREQ(QvChem::QvGetAtomComment(copy.get()), "second entry");
  }
  const int replaced[6] = {-1, -2, -3, -4, -5, -6};
  // Replaces the array through the generic setter, with its length given. The copy below must
  // carry these values and not the ones from QvSetAnisou.
  EXPECT_TRUE(atom->SetData<int*>(QvSystem::QvFixedTag::Anisou, replaced, 6));
  {
    std::unique_ptr<QvChem::QvAtomBase> copy(atom->CreateCopy());
    ASSERT_TRUE(QvChem::QvGetAnisou(record, copy.get()));
    EXPECT_EQ(
        (std::vector<int>{record.u11, record.u22, record.u33, record.u12, record.u13, record.u23}),
        (std::vector<int>{-1, -2, -3, -4, -5, -6}));
  }
  // The dedicated setter must also work over an array the generic setter left, without touching
  // the comment entry beside it.
  EXPECT_TRUE(QvChem::QvSetAnisou(atom, 11, 22, 33, 12, 13, 23));
  EXPECT_STREQ(QvChem::QvGetAtomComment(atom), "second entry");

  EXPECT_FALSE(QvChem::QvSetAnisou(nullptr, 1, 2, 3, 4, 5, 6));
  EXPECT_FALSE(QvChem::QvGetAnisou(record, nullptr));

  // A wrongly typed entry, or an array too short to hold six values, reads as none.
  QvChem::QvAtomBase* other = mol.AtomAt(0);
  other->SetData<double>(QvSystem::QvFixedTag::Anisou, 1.0);
  EXPECT_FALSE(QvChem::QvGetAnisou(record, other));
  EXPECT_EQ(QvErrorHandler::GetMessageCount(Warning), 1u);
  // A failed get clears the record, so callers do not see values from an earlier atom.
  EXPECT_EQ(record.u11, 0);
  // Removes the double first, so that the next case fails for its length of three and not for its
  // type.
  other->DeleteData(QvSystem::QvFixedTag::Anisou);
  const int three[3] = {1, 2, 3};
  other->SetData<int*>(QvSystem::QvFixedTag::Anisou, three, 3);
  EXPECT_FALSE(QvChem::QvGetAnisou(record, other));
}

// ANISOU values of a graph molecule's atoms live in cells of the molecule's own blocks: they
// survive every edit and copy, cells of deleted atoms and of a cleared molecule are taken
// again, and atoms the molecule does not hold (heap copies) never take its cells.
TEST_F(TagDataTest, AnisouOfManyAtomsThroughEditsCopiesAndClear) {
  constexpr int kAtoms = 400;  // several blocks
  // Gives each atom its own values, for example {2, -2, 4, 6, -8, 10} for i = 2, so mixed-up cells
  // are noticed.
  const auto expected = [](int i) { return std::vector<int>{i, -i, 2 * i, 3 * i, -4 * i, 5 * i}; };
  const auto valuesOf = [](const QvChem::QvAtomBase* atom) {
    QvChem::QvAnisouRecord u;
    // An empty vector means no values, which keeps it apart from atom 0, whose six values are all
    // zero.
    if (!QvChem::QvGetAnisou(u, atom)) return std::vector<int>();
    return std::vector<int>{u.u11, u.u22, u.u33, u.u12, u.u13, u.u23};
  };
  const auto setOn = [&](QvChem::QvAtomBase* atom, int i) {
    const std::vector<int> u = expected(i);
    return QvChem::QvSetAnisou(atom, u[0], u[1], u[2], u[3], u[4], u[5]);
  };
  // Atom i carries expected(i); its map index says which i it is after edits and copies.
  const auto checkAll = [&](const QvChem::QvMolBase& m) {
    std::unique_ptr<QvSystem::QvIterBase<QvChem::QvAtomBase>> atoms(m.GetAtoms());
    unsigned count = 0;
    for (; atoms->IsValid(); atoms->Next(), ++count) {
      const QvChem::QvAtomBase* atom = atoms->Target();
      // A failed ASSERT leaves this lambda, not the test that called it. Atoms are matched by map
      // index because their position changes once some are deleted and re-added.
      ASSERT_EQ(valuesOf(atom), expected(int(atom->GetMapIdx()))) << atom->GetMapIdx();
      EXPECT_STREQ(QvChem::QvGetAtomComment(atom), "kept");
    }
    EXPECT_EQ(count, m.NumAtoms());
  };

  QvChem::QvGraphMolecule graph;
  std::vector<QvChem::QvAtomBase*> atoms;
  for (int i = 0; i < kAtoms; ++i) {
    QvChem::QvAtomBase* atom = graph.NewAtom(6u);
    atom->SetMapIdx(unsigned(i));
    QvChem::QvSetAtomComment(atom, "kept");
    ASSERT_TRUE(setOn(atom, i));
    atoms.push_back(atom);
  }
  checkAll(graph);
  const std::size_t blocks = graph.GetState().AtomDataBlockCount();
  EXPECT_GE(blocks, 2u);
  EXPECT_TRUE(setOn(atoms[3], 3));  // replaces in place
  EXPECT_EQ(graph.GetState().AtomDataBlockCount(), blocks);

  // Heap copies take pool cells and keep their values after the molecule changes.
  std::unique_ptr<QvChem::QvAtomBase> heapCopy(atoms[9]->CreateCopy());
  // Dropping the copied entry first makes the next set allocate anew for an atom outside the
  // molecule; the unchanged block count then shows that the molecule gave up no new block.
  EXPECT_TRUE(heapCopy->DeleteData(QvSystem::QvFixedTag::Anisou));
  EXPECT_TRUE(setOn(heapCopy.get(), 9));
  EXPECT_EQ(graph.GetState().AtomDataBlockCount(), blocks);

  {
    const QvChem::QvGraphMolecule copy(graph);
    checkAll(copy);
    QvChem::QvGraphMolecule subset;
    // Every atom carries values, including the all-zero ones of atom 0, so this predicate selects
    // all 400.
    QvChem::QvSubsetMol(subset, graph, QvChem::QvHasAnisou());
    EXPECT_EQ(subset.NumAtoms(), unsigned(kAtoms));
    checkAll(subset);
  }

  // Frees the cells of 200 atoms. The even entries of the vector refer to deleted atoms from here
  // on.
  for (int i = 0; i < kAtoms; i += 2) ASSERT_TRUE(graph.DeleteAtom(atoms[i]));
  graph.Sweep();
  checkAll(graph);
  // Exactly as many atoms are added as were deleted, so the freed cells suffice and the block
  // count below must not grow.
  for (int i = 0; i < kAtoms; i += 2) {
    QvChem::QvAtomBase* atom = graph.NewAtom(7u);
    atom->SetMapIdx(unsigned(i));
    QvChem::QvSetAtomComment(atom, "kept");
    ASSERT_TRUE(setOn(atom, i));
  }
  checkAll(graph);
  EXPECT_EQ(graph.GetState().AtomDataBlockCount(), blocks);  // freed cells were taken again

  graph.Clear();
  // After Clear, 400 new atoms must again fit in the same number of blocks.
  for (int i = 0; i < kAtoms; ++i) ASSERT_TRUE(setOn(graph.NewAtom(8u), i));
  EXPECT_EQ(graph.GetState().AtomDataBlockCount(), blocks);
  // The heap copy was made from an atom that is now gone, and its values must not depend on it.
  EXPECT_EQ(valuesOf(heapCopy.get()), expected(9));
}

}  // namespace

// Group, group-data and reaction-component records: which groups are written, positions of
// live members, ordinals of group data, reaction arrays, and the refusals of bad bodies.

#include "chem/binary/mol_group_records.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "binary_test_util.h"
#include "chem/model/conformer.h"
#include "chem/model/graph_molecule.h"
#include "chem/model/group.h"
#include "chem/model/mc_molecule.h"
#include "chem/smiles/smiles_parser.h"
#include "foundation/error_handler.h"
#include "tests/support/warnings.h"

namespace {

using QvTest::Warnings;

using namespace QvChem;
using namespace QvBinaryTest;
using QvSystem::QvBReturn;

// A SMILES that does not parse is recorded as a failure, but the molecule is still returned and
// the calling test goes on with it.
QvGraphMolecule Mol(const char* smiles) {
  QvGraphMolecule mol;
  EXPECT_TRUE(QvParseSmiles(mol, smiles));
  return mol;
}

// Runs a single record writer on the molecule, outside the full molecule record. The write must
// succeed even when there is nothing to store, so an empty string means that the record was left
// out, not that it failed. Otherwise the result includes the record header.
template <class Writer>
std::string Body(const QvMolBase& mol) {
  Writer writer;
  QvPlatform::qvosstream out;
  auto handler = MolHandler();
  EXPECT_TRUE(writer.Write(out, mol, *handler));
  return out.GetString();
}

// Takes the bytes in the order of the machine. The bodies that use it carry the byte \x01 ahead of
// the integers, while the body with \x00 spells its integer out by hand in the other order.
std::string Int(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

// The pointers belong to the molecule or conformer and are good only while it lives. The iterator
// itself may be null, which gives an empty list.
std::vector<QvGroupBase*> Groups(const QvMolBase& mol) {
  std::vector<QvGroupBase*> groups;
  std::unique_ptr<QvSystem::QvIterBase<QvGroupBase>> it(mol.GetGroups());
  for (; it && it->IsValid(); it->Next()) groups.push_back(it->Target());
  return groups;
}

// Gives atom indices, not positions among the live atoms; the two part ways once an atom has been
// deleted. The order is that of the group, unsorted.
std::vector<unsigned> AtomIdx(const QvGroupBase& group) {
  std::vector<unsigned> idx;
  std::unique_ptr<QvSystem::QvIterBase<QvAtomBase>> it(group.GetAtoms());
  for (; it && it->IsValid(); it->Next()) idx.push_back((*it)->GetIdx());
  return idx;
}

// Takes the body alone, without a record header, so that malformed content can be fed straight to
// the parser.
QvBReturn ReadGroups(const std::string& body, QvMolBase& mol) {
  return QvBReadGroups(reinterpret_cast<const unsigned char*>(body.data()), body.size(), mol);
}

TEST(GroupRecords, WrittenGroupsAndLivePositions) {
  // Only an unnamed group: nothing at all.
  QvGraphMolecule unnamed = Mol("CCO");
  // Type 0 has no name to store, and records identify a group's type by name.
  unnamed.NewGroup(0, std::vector<QvAtomBase*>{Atoms(unnamed)[0]});
  EXPECT_EQ(Body<QvMolQvGroupBaseWriteFxn>(unnamed), "");
  EXPECT_EQ(Body<QvMolQvGroupPODWriteFxn>(unnamed), "");

  // "or" with a deleted member, then "user"; positions follow the live atoms, so the atom
  // after the deleted one is at position 1.
  QvGraphMolecule mol = Mol("CCOC");
  // Taken before the deletion, because the groups are made from these pointers. Once DeleteAtom
  // has run, a[1] must not be used again.
  std::vector<QvAtomBase*> a = Atoms(mol);
  mol.NewGroup(2, std::vector<QvAtomBase*>{a[0], a[1], a[2]});
  mol.NewGroup(5, std::vector<QvAtomBase*>{a[3]}, std::vector<QvBondBase*>{Bonds(mol)[0]});
  mol.DeleteAtom(a[1]);
  // After the deletion a[0], a[2] and a[3] stand at positions 0, 1 and 2. The "or" group shrinks
  // from three members to positions 0 and 1, and the "user" group holds position 2. Its bond
  // joined the first two atoms and went with the deleted one, hence the bond count of 0.
  const std::string expected = Record(
      "QvGroup", Length(2) + "\x01" + Length(2) + "or" + Length(2) + Int(0) + Int(1) + Length(0) +
                     Length(4) + "user" + Length(1) + Int(2) + Length(0));
  EXPECT_EQ(ToHex(Body<QvMolQvGroupBaseWriteFxn>(mol)), ToHex(expected));
}

TEST(GroupRecords, RoundTripThroughMoleculeRecords) {
  QvGraphMolecule mol = Mol("C[C@H](O)[C@@H](N)C");
  std::vector<QvAtomBase*> a = Atoms(mol);
  QvGroupBase* first = mol.NewGroup(2, std::vector<QvAtomBase*>{a[1]});
  QvGroupBase* second = mol.NewGroup(3, std::vector<QvAtomBase*>{a[3]});
  // A group of bonds without atoms checks that an empty atom array does not make the group vanish
  // or shift the arrays after it.
  mol.NewGroup(4, std::vector<QvAtomBase*>{}, std::vector<QvBondBase*>{Bonds(mol)[2]});
  (void)first;
  // Only the middle group gets data, so an ordinal that is wrong by one would attach the label to
  // a neighbour.
  second->SetData<std::string>("label", "second");
  auto handler = MolHandler();
  const std::string bytes = Written<QvMolBase>(mol, *handler);

  // Group data of the second group only, under ordinal 1.
  const std::string pod = Body<QvMolQvGroupPODWriteFxn>(mol);
  ASSERT_FALSE(pod.empty());
  // One entry, ordinal 1: the first group has no data and no entry.
  EXPECT_NE(pod.find(Length(1) + Length(1)), std::string::npos);
  EXPECT_EQ(pod.find(Length(1) + Length(0)), std::string::npos);

  QvGraphMolecule back;
  ASSERT_EQ(ReadInto<QvMolBase>(bytes, back, *handler), QvBReturn::Success);
  std::vector<QvGroupBase*> groups = Groups(back);
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[0]->GetGroupType(), 2u);
  EXPECT_EQ(AtomIdx(*groups[0]), std::vector<unsigned>{1});
  EXPECT_EQ(groups[1]->GetData<std::string>(QvSystem::QvGetTag("label")), "second");
  // The label must not spread to a group that had no data of its own.
  EXPECT_FALSE(groups[0]->HasData("label"));
  EXPECT_EQ(groups[2]->NumBonds(), 1u);
  EXPECT_EQ(groups[2]->NumAtoms(), 0u);
  // Rewriting what was read gives the same bytes.
  EXPECT_EQ(ToHex(Written<QvMolBase>(back, *handler)), ToHex(bytes));
}

TEST(GroupRecords, RefusedBodies) {
  struct Case {
    const char* what;
    std::string body;
    QvBReturn code;
  };
  // A body is the group count, the byte order mark, then for each group its type name, atom array
  // and bond array. CCO has positions 0 to 2, so 3 is the first one out of range. Nine members are
  // refused although no array follows, and a body with count 0 may end right after the count.
  const std::vector<Case> cases = {
      {"unknown type name", Length(1) + "\x01" + Length(3) + "xyz" + Length(0) + Length(0),
       QvBReturn::IncorrectSize},
      {"empty type name", Length(1) + "\x01" + Length(0) + Length(0) + Length(0),
       QvBReturn::IncorrectSize},
      {"member beyond the atoms", Length(1) + "\x01" + Length(2) + "or" + Length(1) + Int(3) +
                                      Length(0),
       QvBReturn::IncorrectSize},
      {"more members than the molecule", Length(1) + "\x01" + Length(2) + "or" + Length(9),
       QvBReturn::IncorrectSize},
      {"count beyond the body", Length(2) + "\x01" + Length(2) + "or" + Length(1) + Int(0) +
                                    Length(0),
       QvBReturn::IncorrectSize},
      {"short member array", Length(1) + "\x01" + Length(2) + "or" + Length(2) + Int(0),
       QvBReturn::IncorrectSize},
      {"no groups", Length(0), QvBReturn::Success},
  };
  for (const Case& c : cases) {
    // A fresh molecule for every case, so that groups left by a body refused halfway cannot affect
    // the next one.
    QvGraphMolecule mol = Mol("CCO");
    QvBReturn code = QvBReturn::Success;
    Warnings([&] { code = ReadGroups(c.body, mol); });
    EXPECT_EQ(code, c.code) << c.what;
  }
  // A byte-swapped body reads the same members.
  QvGraphMolecule mol = Mol("CCO");
  // The mark is 0 and the member is stored high byte first. Taken without swapping on a
  // little-endian machine, 00 00 00 02 would be 33554432, far beyond the three atoms. The explicit
  // lengths are needed because the strings contain zero bytes.
  const std::string swapped = Length(1) + std::string(1, '\0') + Length(3) + "and" + Length(1) +
                              std::string("\x00\x00\x00\x02", 4) + Length(0);
  ASSERT_EQ(ReadGroups(swapped, mol), QvBReturn::Success);
  EXPECT_EQ(AtomIdx(*Groups(mol)[0]), std::vector<unsigned>{2});

  // Group data naming a group that is not there.
  QvGraphMolecule none = Mol("CC");
  // One entry, for ordinal 0, with no data. The same bytes are read twice: first with no groups in
  // the molecule, then with a single unnamed one, and the two refusals have different codes.
  const std::string pod = Length(1) + Length(0) + Length(0);
  EXPECT_EQ(QvBReadGroupData(reinterpret_cast<const unsigned char*>(pod.data()), pod.size(), none),
            QvBReturn::IncorrectSize);
  // ... or a group of an unnamed type.
  none.NewGroup(0, std::vector<QvAtomBase*>{Atoms(none)[0]});
  EXPECT_EQ(QvBReadGroupData(reinterpret_cast<const unsigned char*>(pod.data()), pod.size(), none),
            QvBReturn::NoParentClass);
}

TEST(RxnComponentRecords, ArraysAndRefusals) {
  QvGraphMolecule plain = Mol("CC>>CC");
  plain.SetRxn(true);
  // With every role and map index at 0 there is nothing worth an array, so both are written with
  // length 0 and only the fact of being a reaction remains.
  for (QvAtomBase* atom : Atoms(plain)) {
    atom->SetRxnRole(0);
    atom->SetMapIdx(0);
  }
  EXPECT_EQ(ToHex(Body<QvMolRxnComponentWriteFxn>(plain)),
            ToHex(Record("QvMolRxnComponent", Length(1) + "\x01" + Length(0) + Length(0))));
  QvGraphMolecule notRxn = Mol("CC");
  EXPECT_EQ(Body<QvMolRxnComponentWriteFxn>(notRxn), "");

  // Roles and maps round-trip through the molecule record.
  QvGraphMolecule rxn = Mol("[CH3:1][OH:2]>>[CH2:1]=[O:2]");
  rxn.SetRxn(true);
  std::vector<QvAtomBase*> a = Atoms(rxn);
  // The roles are set by hand: the two atoms left of the arrow get 1 and the two on the right get
  // 2, so both values pass through the array.
  for (size_t i = 0; i < a.size(); ++i) a[i]->SetRxnRole(i < 2 ? 1 : 2);
  auto handler = MolHandler();
  const std::string bytes = Written<QvMolBase>(rxn, *handler);
  QvGraphMolecule back;
  ASSERT_EQ(ReadInto<QvMolBase>(bytes, back, *handler), QvBReturn::Success);
  EXPECT_TRUE(back.IsRxn());
  std::vector<QvAtomBase*> b = Atoms(back);
  ASSERT_EQ(b.size(), a.size());
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(b[i]->GetRxnRole(), a[i]->GetRxnRole());
    EXPECT_EQ(b[i]->GetMapIdx(), a[i]->GetMapIdx());
  }

  // A role array of the wrong size: the molecule is a reaction already, nothing else set.
  QvGraphMolecule bad = Mol("CCO");
  // Array lengths here are in bytes: 8 covers two roles, while the three atoms of CCO need 12.
  const std::string body = Length(1) + "\x01" + Length(8) + Int(1) + Int(1) + Length(0);
  QvBReturn code = QvBReturn::Success;
  const std::string warned = Warnings([&] {
    code = QvBReadRxnComponent(reinterpret_cast<const unsigned char*>(body.data()), body.size(),
                               bad);
  });
  EXPECT_EQ(code, QvBReturn::IncorrectSize);
  EXPECT_NE(warned.find("size of atom role array appears to be corrupt"), std::string::npos);
  EXPECT_TRUE(bad.IsRxn());
  EXPECT_EQ(Atoms(bad)[0]->GetRxnRole(), 0u);
  // An empty role array is accepted, so the reading gets as far as the map array, whose 4 bytes
  // cover one atom out of three.
  const std::string map = Length(1) + "\x01" + Length(0) + Length(4) + Int(1);
  EXPECT_NE(Warnings([&] {
              QvBReadRxnComponent(reinterpret_cast<const unsigned char*>(map.data()), map.size(),
                                  bad);
            }).find("size of atom aamap array appears to be corrupt"),
            std::string::npos);
  // The bodies above begin with 1 where this one has 0, and that alone must be enough for a
  // refusal.
  const std::string version0 = Length(0) + "\x01";
  EXPECT_EQ(QvBReadRxnComponent(reinterpret_cast<const unsigned char*>(version0.data()),
                                version0.size(), bad),
            QvBReturn::IncorrectSize);
}

TEST(GroupRecords, ConformerGroupsOfEveryConformer) {
  QvGraphMolecule source = Mol("CC(O)N");
  QvMCMol<float> mol(source);
  // The molecule starts with one conformer, so two more make three. That leaves one without groups
  // on either side of the conformer that gets them.
  mol.NewConf(mol.GetActive());
  mol.NewConf(mol.GetActive());
  std::vector<QvConfBase*> confs;
  std::unique_ptr<QvSystem::QvIterBase<QvConfBase>> it(mol.GetConfs());
  for (; it->IsValid(); it->Next()) confs.push_back(it->Target());
  ASSERT_EQ(confs.size(), 3u);
  // Only the second conformer has groups (the active first has none).
  std::vector<QvAtomBase*> a = Atoms(mol);
  // The group and its data are stored separately, so both have to find their way back to the
  // second conformer.
  confs[1]->NewGroup(1, std::vector<QvAtomBase*>{a[1]})->SetData<int>("n", 7);
  auto handler = MolHandler();
  const std::string bytes = Written<QvMCMolBase>(mol, *handler);
  QvMCMol<float> back;
  ASSERT_EQ(ReadInto<QvMCMolBase>(bytes, back, *handler), QvBReturn::Success);
  std::vector<QvConfBase*> backConfs;
  std::unique_ptr<QvSystem::QvIterBase<QvConfBase>> bt(back.GetConfs());
  for (; bt->IsValid(); bt->Next()) backConfs.push_back(bt->Target());
  ASSERT_EQ(backConfs.size(), 3u);
  EXPECT_EQ(backConfs[0]->NumGroups(), 0u);
  ASSERT_EQ(backConfs[1]->NumGroups(), 1u);
  // The value is found on the group of the same conformer, so its data was not attached to the
  // active one.
  EXPECT_EQ(Groups(*backConfs[1])[0]->GetData<int>(QvSystem::QvGetTag("n")), 7);
  EXPECT_EQ(AtomIdx(*Groups(*backConfs[1])[0]), std::vector<unsigned>{1});
  EXPECT_EQ(ToHex(Written<QvMCMolBase>(back, *handler)), ToHex(bytes));

  // A conformer record naming no conformer.
  QvPlatform::qvisstream in;
  // Names conformer 9 in a molecule that has three. The reader is called directly because the
  // writer would not produce such a body.
  std::string body = Length(9) + Length(0);
  in.openstring(body.data(), body.size(), false);
  QvMCMolQvGroupBaseReadFxn reader;
  EXPECT_EQ(reader.Read(in, back, body.size(), *handler), QvBReturn::NoParentClass);
}

}  // namespace

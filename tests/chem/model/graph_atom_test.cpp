/*
 * Checks the graph-based atoms and bonds through the molecule that creates them: stored fields,
 * perception flags, bond lists, copies and the attaching of ends. The tests mostly use the base
 * interfaces and go past them with BondList, which still shows deleted bonds. Star supplies a
 * centre with three neighbours, Walk turns an iterator into a vector so that order and content are
 * compared together, and Flags reads the whole perception state. Deletion has two steps: walks and
 * counts skip a deleted member at once, but it stays readable until Sweep. Perception bits are set
 * after the molecule is built, because adding atoms and bonds clears them.
 */
#include "chem/model/graph_atom.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "chem/model/chem_predicates.h"
#include "chem/model/graph_bond.h"
#include "chem/model/graph_molecule.h"
#include "chem/model/mini_molecule.h"
#include "fixture_molecule.h"
#include "foundation/error_handler.h"
#include "foundation/tag_registry.h"

namespace QvChem {
namespace {

using AtomIter = QvSystem::QvOwnedIter<QvAtomBase>;
using BondIter = QvSystem::QvOwnedIter<QvBondBase>;

// The starting state for the flag tests: with every listed bit on, a bit that an edit clears by
// mistake shows up as well as one it forgets to clear.
constexpr unsigned kAllBits = QvPerceived::Rings | QvPerceived::Aromaticity |
                              QvPerceived::AtomStereo | QvPerceived::BondStereo |
                              QvPerceived::Chirality | QvPerceived::Hybridization |
                              QvPerceived::SecondaryStructure;

// Asks for one bit at a time because HasPerceived answers true for a mask as soon as one of its
// bits is set. A single call with kAllBits could not tell which bits are left.
unsigned Flags(const QvMolBase& mol) {
  unsigned flags = 0;
  for (unsigned bit = 0; bit < 32; ++bit)
    if (mol.HasPerceived(1u << bit)) flags |= 1u << bit;
  return flags;
}

// Gives the raw iterator to an owning wrapper, so a caller can pass the result of GetAtoms()
// straight in and must not use that iterator again. The vector keeps the order of the walk, and an
// empty walk gives an empty vector.
std::vector<QvAtomBase*> Walk(QvSystem::QvIterBase<QvAtomBase>* iter) {
  AtomIter owned(iter);
  std::vector<QvAtomBase*> atoms;
  for (; owned->IsValid(); owned->Next()) atoms.push_back(owned->Target());
  return atoms;
}

std::vector<QvBondBase*> Walk(QvSystem::QvIterBase<QvBondBase>* iter) {
  BondIter owned(iter);
  std::vector<QvBondBase*> bonds;
  for (; owned->IsValid(); owned->Next()) bonds.push_back(owned->Target());
  return bonds;
}

// The cast is unchecked, so the atom must be a QvGraphAtom. Unlike GetBonds(), the list returned
// here still counts deleted bonds that have not been swept.
const QvAtomBondList& BondList(const QvAtomBase* atom) {
  return static_cast<const QvGraphAtom*>(atom)->GetState().GetBondList();
}

// A centre atom with three carbon neighbours, bonds b[0..2] in that order.
struct Star {
  // The centre is made first and so has index 0; the neighbours get 1 to 3 and the bonds 0 to 2.
  // The centre is the begin atom of all three bonds, which the tests on ends and indices rely on.
  Star() {
    centre = mol.NewAtom(6u);
    for (int i = 0; i < 3; ++i) {
      nbrs.push_back(mol.NewAtom(6u));
      bonds.push_back(mol.NewBond(centre, nbrs.back(), 1));
    }
  }
  // Holds the atoms and bonds that the plain pointers below refer to. Those pointers stay usable
  // after a deletion, but not once the molecule's Sweep has released the member.
  QvGraphMolecule mol;
  QvAtomBase* centre;
  std::vector<QvAtomBase*> nbrs;
  std::vector<QvBondBase*> bonds;
};

// An atom of another implementation whose partial charge, types, name and chirality are
// not kept in generic data.
class ForeignAtom : public QvFixture::Atom {
 public:
  // Atomic number 8 and index 5. The copy tests expect the 8 to be taken over and the 5 to be
  // ignored.
  ForeignAtom() : QvFixture::Atom(nullptr, 8, 5) {}
  double GetPartialCharge() const override { return -0.5; }
  int GetIntType() const override { return 31; }
  const char* GetType() const override { return "O.3"; }
  const char* GetName() const override { return "OW"; }
  bool IsChiral() const override { return true; }
};

class GraphAtomTest : public ::testing::Test {};

TEST_F(GraphAtomTest, FieldsReadBack) {
  QvGraphMolecule mol;
  QvAtomBase* atom = mol.NewAtom(7u);
  EXPECT_EQ(atom->GetAtomicNum(), 7u);
  EXPECT_EQ(atom->GetFormalCharge(), 0);
  EXPECT_STREQ(atom->GetType(), "");
  EXPECT_STREQ(atom->GetName(), "");
  EXPECT_EQ(atom->GetPartialCharge(), 0.0);

  atom->SetFormalCharge(-2);
  atom->SetImplicitHCount(3);
  // 0.1 has no exact binary form and the charge is kept as a float, so the value read back is 0.1f
  // widened to double. Comparing with plain 0.1 would fail.
  atom->SetPartialCharge(0.1);
  atom->SetIsotope(15);
  atom->SetHyb(3);
  atom->SetMapIdx(12);
  atom->SetSymmetryClass(4);
  atom->SetIntType(-7);
  atom->SetType("N.am");
  atom->SetName(std::string("N1"));
  atom->SetAromatic(true);
  atom->SetInRing(true);
  EXPECT_EQ(atom->GetFormalCharge(), -2);
  EXPECT_EQ(atom->GetImplicitHCount(), 3u);
  EXPECT_EQ(atom->GetPartialCharge(), static_cast<double>(0.1f));
  EXPECT_EQ(atom->GetIsotope(), 15u);
  EXPECT_EQ(atom->GetHyb(), 3u);
  EXPECT_EQ(atom->GetMapIdx(), 12u);
  EXPECT_EQ(atom->GetSymmetryClass(), 4u);
  EXPECT_EQ(atom->GetIntType(), -7);
  EXPECT_STREQ(atom->GetType(), "N.am");
  EXPECT_STREQ(atom->GetName(), "N1");
  EXPECT_TRUE(atom->IsAromatic());
  EXPECT_TRUE(atom->IsInRing());
  // The rare properties are generic data, so they travel with it.
  EXPECT_TRUE(atom->HasData(QvSystem::QvFixedTag::PartialCharge));
  EXPECT_TRUE(atom->HasData(QvSystem::QvFixedTag::AtomName));

  // A null string is accepted and reads back as the empty string, not as a null pointer. The cast
  // picks the const char* overload, since a bare nullptr could also match std::string.
  atom->SetType(static_cast<const char*>(nullptr));
  atom->SetName(static_cast<const char*>(nullptr));
  EXPECT_STREQ(atom->GetType(), "");
  EXPECT_STREQ(atom->GetName(), "");
}

TEST_F(GraphAtomTest, WronglyTypedDataReadsAsAbsent) {
  QvGraphMolecule mol;
  QvAtomBase* atom = mol.NewAtom(6u);
  // Puts an int under the tag that holds the type name. SetType then has to refuse instead of
  // replacing the value, and GetType has to give the empty string instead of reading the int as
  // text.
  atom->SetData<int>(QvSystem::QvFixedTag::AtomTypeName, 5);
  // Keeps the expected type mismatch from being reported while this object lives, which is until
  // the end of the test.
  const QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Silent);
  EXPECT_FALSE(atom->SetType("C.3"));
  EXPECT_STREQ(atom->GetType(), "");
}

TEST_F(GraphAtomTest, PerceptionBitsClearedByAtomAndBondEdits) {
  constexpr unsigned kAromaticity = QvPerceived::Aromaticity;
  struct Case {
    const char* edit;
    // A plain function pointer is enough because the lambdas in the table capture nothing;
    // everything they edit comes in through the Star.
    void (*apply)(Star&);
    unsigned cleared;
  };
  // The atomic number, charge, hydrogen count and bond order feed perception, so changing them
  // drops the results that depend on them. The rows with 0 either store a perceived result
  // themselves, such as SetAromatic, or hold data that perception does not use, such as a name.
  const Case cases[] = {
      {"SetAtomicNum", [](Star& s) { s.centre->SetAtomicNum(7); },
       QvPerceived::Aromaticity | QvPerceived::Chirality | QvPerceived::AtomStereo},
      {"SetFormalCharge", [](Star& s) { s.centre->SetFormalCharge(1); }, kAromaticity},
      {"SetImplicitHCount", [](Star& s) { s.centre->SetImplicitHCount(1); }, kAromaticity},
      {"SetOrder", [](Star& s) { s.bonds[0]->SetOrder(2); },
       QvPerceived::Aromaticity | QvPerceived::BondStereo},
      {"SetHyb", [](Star& s) { s.centre->SetHyb(2); }, 0},
      {"SetIsotope", [](Star& s) { s.centre->SetIsotope(13); }, 0},
      {"SetAromatic", [](Star& s) { s.centre->SetAromatic(true); }, 0},
      {"SetInRing", [](Star& s) { s.centre->SetInRing(true); }, 0},
      {"SetPartialCharge", [](Star& s) { s.centre->SetPartialCharge(0.3); }, 0},
      {"SetName", [](Star& s) { s.centre->SetName("X"); }, 0},
      {"SetIdx", [](Star& s) { s.centre->SetIdx(0); }, 0},
      {"bond SetAromatic", [](Star& s) { s.bonds[0]->SetAromatic(true); }, 0},
      {"bond SetType", [](Star& s) { s.bonds[0]->SetType("ar"); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edit);
    // A fresh star per case, so that bits cleared by one edit cannot hide what the next one does.
    Star star;
    star.mol.SetPerceived(kAllBits, true);
    c.apply(star);
    // Comparing the whole set catches both a bit that should have gone and one that should have
    // stayed.
    EXPECT_EQ(Flags(star.mol), kAllBits & ~c.cleared);
  }

  Star star;
  // Both ends are left open so that SetBgn can be tested by itself. The bits are set after this
  // call because NewBond clears them.
  QvBondBase* open = star.mol.NewBond(nullptr, nullptr, 1);
  star.mol.SetPerceived(kAllBits, true);
  // Attaching an end gives the atom a new neighbour, which drops the two stereo bits and leaves
  // aromaticity and the rest.
  ASSERT_TRUE(open->SetBgn(star.nbrs[0]));
  EXPECT_EQ(Flags(star.mol),
            kAllBits & ~(QvPerceived::AtomStereo | QvPerceived::BondStereo));
}

TEST_F(GraphAtomTest, FirstAtomicNumberAndFirstOrderClearNothing) {
  QvGraphMolecule mol;
  QvAtomBase* dummy = mol.NewAtom(0u);
  QvBondBase* bond = mol.NewBond(dummy, mol.NewAtom(6u), 0);
  mol.SetPerceived(kAllBits, true);
  // Going from 0 to 6 fills in a value that was not set, so nothing perceived is lost. The case
  // table above shows the contrast: going from 6 to 7 clears three bits. The bond order follows
  // the same rule from 0 to 1.
  dummy->SetAtomicNum(6);
  bond->SetOrder(1);
  EXPECT_EQ(Flags(mol), kAllBits);
}

// Atomic numbers are stored narrow; one that does not fit is refused, never wrapped onto a
// real element (65,542 would read back as carbon).
TEST_F(GraphAtomTest, AtomicNumbersBeyondTheStoredWidthAreRefused) {
  QvGraphMolecule graph;
  QvMiniMol mini;
  const struct {
    QvMolBase* mol;
    unsigned widest;
  } cases[] = {{&graph, 65535u}, {&mini, 255u}};
  for (const auto& c : cases) {
    QvAtomBase* atom = c.mol->NewAtom(7u);
    // The value is chosen to wrap onto carbon: 65535 + 7 = 65542 is 6 modulo 65536, and 255 + 7 =
    // 262 is 6 modulo 256. After the refusal the atom must still read 7.
    EXPECT_FALSE(atom->SetAtomicNum(c.widest + 1 + 6));
    EXPECT_EQ(atom->GetAtomicNum(), 7u);
    EXPECT_TRUE(atom->SetAtomicNum(c.widest));
    EXPECT_EQ(atom->GetAtomicNum(), c.widest);
  }
}

TEST_F(GraphAtomTest, DeletedBondsStayInTheListUntilSweep) {
  Star star;
  star.mol.DeleteBond(star.bonds[1]);
  EXPECT_EQ(star.centre->GetExplicitDegree(), 2u);
  EXPECT_EQ(Walk(star.centre->GetBonds()), (std::vector<QvBondBase*>{star.bonds[0], star.bonds[2]}));
  EXPECT_EQ(Walk(star.centre->GetAtoms()), (std::vector<QvAtomBase*>{star.nbrs[0], star.nbrs[2]}));
  EXPECT_FALSE(star.centre->IsConnected(star.nbrs[1]));
  EXPECT_EQ(star.centre->GetBond(star.nbrs[1]), nullptr);
  // The raw list still has three entries while the degree is 2, so the degree cannot simply be the
  // size of the list.
  EXPECT_EQ(BondList(star.centre).size(), 3u);

  // Sweeping the atom alone drops the deleted entry from its own list. The degree is 2 before and
  // after, since it had already left that bond out.
  star.centre->Sweep();
  EXPECT_EQ(BondList(star.centre).size(), 2u);
  EXPECT_EQ(star.centre->GetExplicitDegree(), 2u);
}

// Four bonds are kept inside the atom; a list that outgrows them moves to the heap. Every
// walk, edit and copy must see the same list on either side of that move.
TEST_F(GraphAtomTest, BondListsBeyondTheInlineRoom) {
  // Three and four bonds fit inside the atom, five is the first count that does not, and nine and
  // forty make the heap list grow further.
  for (const unsigned degree : {3u, 4u, 5u, 9u, 40u}) {
    SCOPED_TRACE(degree);
    QvGraphMolecule mol;
    QvAtomBase* centre = mol.NewAtom(6u);
    std::vector<QvAtomBase*> nbrs;
    std::vector<QvBondBase*> bonds;
    for (unsigned i = 0; i < degree; ++i) {
      nbrs.push_back(mol.NewAtom(6u));
      // Orders alternate between 1 and 2, so the bonds are not all alike.
      bonds.push_back(mol.NewBond(centre, nbrs.back(), 1 + i % 2));
    }
    EXPECT_EQ(Walk(centre->GetBonds()), bonds);
    EXPECT_EQ(Walk(centre->GetAtoms()), nbrs);
    EXPECT_EQ(BondList(centre).size(), degree);

    // A walk meets a bond attached while it runs, also when that bond moves the list.
    {
      // With degree 4 the bond added during this walk is the fifth and moves the list to the heap.
      // An iterator that kept a pointer into the inline room would then read stale memory.
      BondIter walk(centre->GetBonds());
      unsigned seen = 0;
      QvAtomBase* extra = nullptr;
      for (; walk->IsValid(); walk->Next()) {
        // The bond is attached at the first step and appended at the end, so the walk reaches it
        // last and counts degree + 1 in total.
        if (++seen == 1) {
          extra = mol.NewAtom(8u);
          nbrs.push_back(extra);
          bonds.push_back(mol.NewBond(centre, extra, 1));
        }
      }
      EXPECT_EQ(seen, degree + 1);
    }

    // Deleting every other bond, then sweeping, keeps the order of the rest.
    std::vector<QvBondBase*> kept;
    std::vector<QvAtomBase*> keptNbrs;
    // The list now has degree + 1 bonds. For degree 3 that makes four: positions 1 and 3 are
    // deleted, 0 and 2 are kept.
    for (std::size_t i = 0; i < bonds.size(); ++i) {
      if (i % 2 == 1) {
        mol.DeleteBond(bonds[i]);
      } else {
        kept.push_back(bonds[i]);
        keptNbrs.push_back(nbrs[i]);
      }
    }
    EXPECT_EQ(Walk(centre->GetBonds()), kept);
    EXPECT_EQ(Walk(centre->GetAtoms()), keptNbrs);
    EXPECT_EQ(centre->GetExplicitDegree(), kept.size());
    // Releases the deleted bonds, so from here on the odd entries of bonds must not be followed;
    // the checks below use kept.
    mol.Sweep();
    EXPECT_EQ(BondList(centre).size(), kept.size());
    EXPECT_EQ(Walk(centre->GetBonds()), kept);

    // Reversed order, then a copy of the molecule lists the copied bonds the same way.
    const std::vector<QvBondBase*> reversed(kept.rbegin(), kept.rend());
    EXPECT_TRUE(centre->OrderBonds(reversed));
    EXPECT_EQ(Walk(centre->GetBonds()), reversed);
    QvGraphMolecule copy(mol);
    std::vector<unsigned> copiedOrder;
    // The copy has bonds of its own, so pointers cannot be compared and indices are used instead.
    // This works because the sweep closed the gaps in the numbering first. The centre is found by
    // its index 0.
    for (QvBondBase* bond : Walk(copy.GetAtom(QvHasIdx<QvAtomBase>(0))->GetBonds()))
      copiedOrder.push_back(bond->GetIdx());
    std::vector<unsigned> sourceOrder;
    for (QvBondBase* bond : reversed) sourceOrder.push_back(bond->GetIdx());
    EXPECT_EQ(copiedOrder, sourceOrder);

    // Deleting the atom takes every bond with it.
    mol.DeleteAtom(centre);
    mol.Sweep();
    EXPECT_EQ(mol.NumBonds(), 0u);
  }
}

TEST_F(GraphAtomTest, ValenceDegreeAndHydrogenCounts) {
  QvGraphMolecule mol;
  QvAtomBase* carbon = mol.NewAtom(6u);
  QvAtomBase* oxygen = mol.NewAtom(8u);
  mol.NewBond(carbon, oxygen, 2);
  mol.NewBond(carbon, mol.NewAtom(1u), 1);
  carbon->SetImplicitHCount(1);
  // The double bond to oxygen and the single bond to hydrogen give 2 + 1 = 3, and the implicit
  // hydrogen makes the valence 4. In the same way the degree goes from 2 to 3 and the hydrogen
  // count from 1 to 2. The heavy degree counts the oxygen alone.
  EXPECT_EQ(carbon->GetExplicitValence(), 3u);
  EXPECT_EQ(carbon->GetValence(), 4u);
  EXPECT_EQ(carbon->GetExplicitDegree(), 2u);
  EXPECT_EQ(carbon->GetDegree(), 3u);
  EXPECT_EQ(carbon->GetExplicitHCount(), 1u);
  EXPECT_EQ(carbon->GetTotalHCount(), 2u);
  EXPECT_EQ(carbon->GetHvyDegree(), 1u);
  EXPECT_TRUE(carbon->IsConnected(oxygen));
  EXPECT_EQ(oxygen->GetExplicitValence(), 2u);
}

TEST_F(GraphAtomTest, OrderBonds) {
  struct Case {
    std::vector<int> order;  // positions in the star's bonds; -1 a bond of another atom
    bool accepted;
    std::vector<int> result;
  };
  // An order may name some of the bonds: {2, 0} moves those to the front and bond 1 follows in its
  // old place among the rest. A repeated bond or one from another atom rejects the whole order and
  // leaves the list as it was.
  const Case cases[] = {
      {{2, 0}, true, {2, 0, 1}},
      {{}, true, {0, 1, 2}},
      {{1, 2, 0}, true, {1, 2, 0}},
      {{0, 0}, false, {0, 1, 2}},
      {{2, -1}, false, {0, 1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.order));
    Star star;
    // Belongs to the same molecule but does not touch the centre, so a check of the parent
    // molecule alone would let it through.
    QvBondBase* elsewhere = star.mol.NewBond(star.nbrs[0], star.nbrs[1], 1);
    std::vector<QvBondBase*> order;
    for (int pos : c.order) order.push_back(pos < 0 ? elsewhere : star.bonds[pos]);
    EXPECT_EQ(star.centre->OrderBonds(order), c.accepted);
    std::vector<QvBondBase*> expected;
    for (int pos : c.result) expected.push_back(star.bonds[pos]);
    EXPECT_EQ(Walk(star.centre->GetBonds()), expected);
  }
}

TEST_F(GraphAtomTest, NeighbourAndBondIteratorsWithPredicates) {
  Star star;
  star.nbrs[1]->SetAtomicNum(8);
  struct IsOxygen : QvSystem::QvUnaryPredicate<QvAtomBase> {
    bool operator()(const QvAtomBase& atom) const override { return atom.IsOxygen(); }
    IsOxygen* CreateCopy() const override { return new IsOxygen; }
  };
  struct IsFirst : QvSystem::QvUnaryPredicate<QvBondBase> {
    bool operator()(const QvBondBase& bond) const override { return bond.GetIdx() == 0; }
    IsFirst* CreateCopy() const override { return new IsFirst; }
  };
  EXPECT_EQ(Walk(star.centre->GetAtoms(IsOxygen())), (std::vector<QvAtomBase*>{star.nbrs[1]}));
  EXPECT_EQ(Walk(star.centre->GetBonds(IsFirst())), (std::vector<QvBondBase*>{star.bonds[0]}));
  EXPECT_EQ(Walk(star.nbrs[2]->GetAtoms()), (std::vector<QvAtomBase*>{star.centre}));

  // Removes the first bond and the one to the oxygen, the two matches of the predicates. Both are
  // still in the raw list, so the empty results show that deleted bonds are skipped in filtered
  // walks too.
  star.mol.DeleteBond(star.bonds[0]);
  star.mol.DeleteBond(star.bonds[1]);
  EXPECT_TRUE(Walk(star.centre->GetAtoms(IsOxygen())).empty());
  EXPECT_TRUE(Walk(star.centre->GetBonds(IsFirst())).empty());
  EXPECT_EQ(Walk(star.centre->GetAtoms()), (std::vector<QvAtomBase*>{star.nbrs[2]}));
}

TEST_F(GraphAtomTest, CopyIntoAnotherMoleculeDropsTheDeletedMark) {
  Star source;
  source.nbrs[0]->SetPartialCharge(0.5f);
  source.nbrs[0]->SetName("CA");
  // The atom is marked but not swept, so it can still be read as the source of a copy.
  source.mol.DeleteAtom(source.nbrs[0]);
  ASSERT_TRUE(source.nbrs[0]->IsDeleted());

  QvGraphMolecule mol;
  QvAtomBase* copy = mol.NewAtom(*source.nbrs[0]);
  EXPECT_FALSE(copy->IsDeleted());
  EXPECT_EQ(copy->GetPartialCharge(), 0.5);
  EXPECT_STREQ(copy->GetName(), "CA");
  EXPECT_EQ(copy->GetExplicitDegree(), 0u);
}

TEST_F(GraphAtomTest, CopyOfAnotherImplementationTakesItsPropertiesThroughTheInterface) {
  const ForeignAtom foreign;
  QvGraphMolecule mol;
  // Takes index 0, so the copy has to get index 1, which differs both from a default of 0 and from
  // the source's 5.
  mol.NewAtom(6u);
  QvAtomBase* copy = mol.NewAtom(foreign);
  EXPECT_EQ(copy->GetAtomicNum(), 8u);
  EXPECT_EQ(copy->GetIdx(), 1u);  // its own index, not the source's 5
  EXPECT_EQ(copy->GetPartialCharge(), -0.5);
  EXPECT_EQ(copy->GetIntType(), 31);
  EXPECT_STREQ(copy->GetType(), "O.3");
  EXPECT_STREQ(copy->GetName(), "OW");
  EXPECT_TRUE(copy->IsChiral());

  QvAtomBase* assigned = mol.NewAtom(1u);
  // Assign replaces the hydrogen's properties, but the atom keeps its place: index 2 and its
  // parent molecule.
  ASSERT_TRUE(assigned->Assign(foreign));
  EXPECT_EQ(assigned->GetAtomicNum(), 8u);
  EXPECT_EQ(assigned->GetIdx(), 2u);
  EXPECT_EQ(assigned->GetParent(), &mol);
  EXPECT_STREQ(assigned->GetType(), "O.3");
}

TEST_F(GraphAtomTest, ClearKeepsIndexAndParentAndLeavesTheBonds) {
  Star star;
  star.centre->SetFormalCharge(1);
  // Empties the atom's own bond list, while the bonds go on naming the atom as their begin. The
  // two sides disagree from here until the bonds are deleted.
  star.centre->Clear();
  EXPECT_EQ(star.centre->GetIdx(), 0u);
  EXPECT_EQ(star.centre->GetParent(), &star.mol);
  EXPECT_EQ(star.centre->GetAtomicNum(), 0u);
  EXPECT_EQ(star.centre->GetFormalCharge(), 0);
  EXPECT_EQ(star.centre->GetExplicitDegree(), 0u);
  EXPECT_EQ(star.bonds[0]->GetBgn(), star.centre);

  // Deleting a bond the atom no longer lists leaves its degree sound.
  EXPECT_TRUE(star.mol.DeleteBond(star.bonds[0]));
  // The degree is compared as an unsigned number; taking one off an already empty list would wrap
  // to a huge value.
  EXPECT_EQ(star.centre->GetExplicitDegree(), 0u);
  EXPECT_EQ(star.centre->GetDegree(), 0u);
}

TEST_F(GraphAtomTest, CreateCopyIsOutsideTheMolecule) {
  Star star;
  star.centre->SetName("C0");
  std::unique_ptr<QvAtomBase> atomCopy(star.centre->CreateCopy());
  // The copy reports the source's parent and index, yet the molecule does not count it: NumAtoms
  // stays at 1 + 3 = 4. A matching parent therefore does not prove membership.
  EXPECT_EQ(atomCopy->GetParent(), &star.mol);
  EXPECT_EQ(atomCopy->GetIdx(), 0u);
  EXPECT_STREQ(atomCopy->GetName(), "C0");
  EXPECT_EQ(atomCopy->GetExplicitDegree(), 0u);
  EXPECT_EQ(atomCopy->GetTypeId(), star.centre->GetTypeId());

  std::unique_ptr<QvBondBase> bondCopy(star.bonds[2]->CreateCopy());
  // The copied bond points at the same two atoms, but their lists do not gain it, so the centre
  // still walks three bonds.
  EXPECT_EQ(bondCopy->GetBgn(), star.centre);
  EXPECT_EQ(bondCopy->GetEnd(), star.nbrs[2]);
  EXPECT_EQ(bondCopy->GetIdx(), 2u);
  EXPECT_EQ(star.mol.NumAtoms(), 4u);
  EXPECT_EQ(Walk(star.centre->GetBonds()).size(), 3u);
}

TEST_F(GraphAtomTest, TypeIdChains) {
  Star star;
  const QvSystem::QvTypeId atomId = QvSystem::QvGetTypeId<QvGraphAtom>();
  const QvSystem::QvTypeId bondId = QvSystem::QvGetTypeId<QvGraphBond>();
  EXPECT_NE(atomId, bondId);
  EXPECT_EQ(star.centre->GetTypeId(), atomId);
  // IsTypeId accepts the object's own type and its bases up to QvBase, whereas GetTypeId gives the
  // most derived type alone.
  EXPECT_TRUE(star.centre->IsTypeId(QvSystem::QvGetTypeId<QvAtomBase>()));
  EXPECT_TRUE(star.centre->IsTypeId(QvSystem::QvGetTypeId<QvSystem::QvBase>()));
  EXPECT_FALSE(star.centre->IsTypeId(bondId));
  EXPECT_EQ(star.bonds[0]->GetTypeId(), bondId);
  EXPECT_TRUE(star.bonds[0]->IsTypeId(QvSystem::QvGetTypeId<QvBondBase>()));
  EXPECT_FALSE(star.bonds[0]->IsTypeId(QvSystem::QvGetTypeId<QvAtomBase>()));
}

TEST_F(GraphAtomTest, BondEnds) {
  Star star;
  Star other;
  QvBondBase* bond = star.bonds[0];
  EXPECT_EQ(bond->GetNbr(star.centre), star.nbrs[0]);
  EXPECT_EQ(bond->GetNbr(star.nbrs[0]), star.centre);
  EXPECT_EQ(bond->GetNbr(star.nbrs[1]), nullptr);
  EXPECT_FALSE(bond->SetBgn(star.nbrs[1]));  // already has one

  QvBondBase* open = star.mol.NewBond(nullptr, nullptr, 1);
  EXPECT_FALSE(open->SetBgn(nullptr));
  // An atom of another molecule is refused before its list is touched, which the unchanged degree
  // of 3 confirms.
  EXPECT_FALSE(open->SetBgn(other.centre));
  EXPECT_EQ(other.centre->GetExplicitDegree(), 3u);
  EXPECT_TRUE(open->SetEnd(star.nbrs[2]));
  EXPECT_EQ(Walk(star.nbrs[2]->GetBonds()).back(), open);

  EXPECT_TRUE(bond->SwapEnds());
  EXPECT_EQ(bond->GetBgn(), star.nbrs[0]);
  // The first neighbour was the second atom made, so its index is 1.
  EXPECT_EQ(bond->GetBgnIdx(), 1u);
  EXPECT_EQ(Walk(star.centre->GetBonds()).front(), bond);  // lists untouched

  bond->SetType("am");
  bond->SetIntType(9);
  bond->SetAromatic(true);
  bond->SetInRing(true);
  EXPECT_STREQ(bond->GetType(), "am");
  EXPECT_EQ(bond->GetIntType(), 9);
  EXPECT_TRUE(bond->IsAromatic() && bond->IsInRing());

  // Clearing a bond drops its parent along with its ends, unlike clearing an atom, which keeps the
  // parent.
  open->Clear();
  EXPECT_EQ(open->GetParent(), nullptr);
  EXPECT_EQ(open->GetEnd(), nullptr);
  EXPECT_FALSE(open->SetBgn(star.nbrs[0]));  // a bond without parent takes no ends
}

TEST_F(GraphAtomTest, BondAssignKeepsEndsAndIndex) {
  Star star;
  QvFixture::Mol foreign({6, 6});
  QvFixture::Bond* source = foreign.Connect(0, 1, 3);
  source->SetRing(true);
  QvBondBase* bond = star.bonds[1];
  // Order and ring mark come from the source, while the ends, index and parent stay, so no atom's
  // bond list has to change.
  ASSERT_TRUE(bond->Assign(*source));
  EXPECT_EQ(bond->GetOrder(), 3u);
  EXPECT_TRUE(bond->IsInRing());
  EXPECT_EQ(bond->GetBgn(), star.centre);
  EXPECT_EQ(bond->GetIdx(), 1u);
  EXPECT_EQ(bond->GetParent(), &star.mol);
}

}  // namespace
}  // namespace QvChem

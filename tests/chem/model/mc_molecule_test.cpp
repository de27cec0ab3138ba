/*
 * Exercises a molecule that keeps several conformers over one set of atoms and bonds. Conformers
 * are made, marked deleted, swept, reordered and replaced, while a stack decides which one is
 * active; when the stack is empty, the first live conformer steps in. Molecule-level calls for
 * coordinates, energy and groups go to the active conformer, so many tests switch it and read the
 * result through the molecule. The later tests cover assignment between molecule kinds and keeping
 * each conformer's coordinates in step with the atoms.
 */
#include "chem/model/mc_molecule.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "chem/model/graph_molecule.h"
#include "conformer_fixture.h"
#include "foundation/error_handler.h"

namespace {

using QvChem::QvAtomBase;
using QvChem::QvConfBase;
using QvChem::QvMCMol;
using QvFixture::AddChain;
using QvFixture::AtomsOf;
using QvFixture::Walk;
using QvFixture::X;
using QvSystem::QvErrorHandler;
using Confs = std::vector<QvConfBase*>;

unsigned Warnings() { return QvErrorHandler::GetMessageCount(QvSystem::QvErrorLevel::Warning); }

// Remembers every conformer it was asked about.
class Recorder : public QvSystem::QvUnaryPredicate<QvConfBase> {
 public:
  // The vector is borrowed, and CreateCopy passes on the same pointer, so calls made on a copy of
  // the predicate are recorded too.
  explicit Recorder(Confs* seen) : seen_(seen) {}
  bool operator()(const QvConfBase& conf) const override {
    // The cast just lets the address be compared with the non-const pointers the tests hold.
    seen_->push_back(const_cast<QvConfBase*>(&conf));
    return true;
  }
  Recorder* CreateCopy() const override { return new Recorder(seen_); }

 private:
  Confs* seen_;
};

class MCMolTest : public ::testing::Test {
 protected:
  void SetUp() override { QvErrorHandler::ClearCounts(); }
  // Conformers c0 (the fresh one, active), c1, c2.
  Confs ThreeConfs() {
    // Call this once, on a fresh molecule: c0 is whatever is active, and NewConf leaves the active
    // conformer alone when there already is one.
    QvConfBase* c0 = mol.GetActive();
    QvConfBase* c1 = mol.NewConf();
    QvConfBase* c2 = mol.NewConf();
    return {c0, c1, c2};
  }
  QvMCMol<float> mol;
};

TEST_F(MCMolTest, FreshMoleculeHasOneActiveConformer) {
  QvConfBase* first = mol.GetActive();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetIdx(), 0u);
  EXPECT_EQ(mol.GetMaxConfIdx(), 1u);
  EXPECT_EQ(mol.NumConfs(), 1u);
  EXPECT_EQ(first->GetMCMol(), &mol);
  EXPECT_EQ(mol.NewConf()->GetIdx(), 1u);
  EXPECT_EQ(mol.NewConf()->GetIdx(), 2u);
  EXPECT_EQ(mol.GetActive(), first);
}

TEST_F(MCMolTest, DeleteConfsLeavesNoneAndStartsOver) {
  ThreeConfs();
  // Numbering starts again at 0, and the next conformer made becomes active because none is left
  // to hold that place.
  mol.DeleteConfs();
  EXPECT_EQ(mol.NumConfs(), 0u);
  EXPECT_EQ(mol.GetMaxConfIdx(), 0u);
  EXPECT_EQ(mol.GetActive(), nullptr);
  QvConfBase* next = mol.NewConf();
  EXPECT_EQ(next->GetIdx(), 0u);
  EXPECT_EQ(mol.GetActive(), next);
}

// Deleting one of three gives two live conformers while the index bound stays 3. The sweep closes
// the gap: c2 moves from index 1 + 1 to 1 and the bound drops to 2.
TEST_F(MCMolTest, DeleteMarksAndSweepRenumbers) {
  const Confs c = ThreeConfs();
  EXPECT_TRUE(mol.DeleteConf(c[1]));
  EXPECT_EQ(mol.NumConfs(), 2u);
  EXPECT_EQ(mol.GetMaxConfIdx(), 3u);
  EXPECT_TRUE(mol.IsDeleted(c[1]));
  EXPECT_EQ(Walk(mol.GetConfs()), (Confs{c[0], c[2]}));
  EXPECT_TRUE(mol.SweepConfs());
  EXPECT_EQ(Walk(mol.GetConfs()), (Confs{c[0], c[2]}));
  EXPECT_EQ(c[2]->GetIdx(), 1u);
  EXPECT_EQ(mol.GetMaxConfIdx(), 2u);

  QvMCMol<float> other;
  EXPECT_FALSE(mol.DeleteConf(other.GetActive()));  // not ours: nothing is counted
  EXPECT_FALSE(mol.DeleteConf(nullptr));
  EXPECT_EQ(mol.NumConfs(), 2u);
}

TEST_F(MCMolTest, ActiveStackPushesPopsAndFallsBack) {
  const Confs c = ThreeConfs();
  EXPECT_TRUE(mol.PushActive(c[1]));
  EXPECT_TRUE(mol.PushActive(c[2]));
  EXPECT_EQ(mol.GetActive(), c[2]);
  // PopActive returns the conformer that is active after the pop, not the one taken off: c2 leaves
  // and c1 comes back.
  EXPECT_EQ(mol.PopActive(), c[1]);
  EXPECT_EQ(mol.PopActive(), c[0]);
  EXPECT_EQ(mol.PopActive(), c[0]);  // empty stack: the first live conformer
  EXPECT_TRUE(mol.GetConfPart().GetActiveStack().empty());
  EXPECT_TRUE(mol.SetActive(c[2]));  // empty stack: pushes without popping
  EXPECT_EQ(mol.GetConfPart().GetActiveStack().size(), 1u);
  // With an entry on the stack SetActive replaces the top, so the size stays 1, where PushActive
  // would make it 2.
  EXPECT_TRUE(mol.SetActive(c[1]));
  EXPECT_EQ(mol.GetConfPart().GetActiveStack().size(), 1u);
  EXPECT_EQ(mol.GetActive(), c[1]);

  QvMCMol<float> other;
  EXPECT_FALSE(mol.PushActive(other.GetActive()));
  EXPECT_FALSE(mol.SetActive(nullptr));
  EXPECT_EQ(mol.GetActive(), c[1]);
}

TEST_F(MCMolTest, DeletingTheActiveConformerFallsBackToTheFirstLive) {
  const Confs c = ThreeConfs();
  // c0 was active and first in the list, so the fallback has to skip it and land on c1.
  mol.DeleteConf(c[0]);
  EXPECT_EQ(mol.GetActive(), c[1]);
}

// A conformer on the stack twice must not stay there once deleted, nor survive its sweep.
TEST_F(MCMolTest, ConformerPushedTwiceLeavesTheStackWhenDeleted) {
  const Confs c = ThreeConfs();
  mol.PushActive(c[2]);
  // The second push adds another entry for the same conformer, so deletion must remove both and
  // not stop at the first match.
  mol.PushActive(c[2]);
  mol.DeleteConf(c[2]);
  EXPECT_EQ(mol.GetActive(), c[0]);
  for (QvConfBase* onStack : mol.GetConfPart().GetActiveStack()) EXPECT_NE(onStack, c[2]);

  // Pushed again after its deletion, it is taken off when the sweep destroys it.
  mol.PushActive(c[1]);
  mol.DeleteConf(c[1]);
  mol.PushActive(c[1]);
  // Destroys c1 and c2. A stack entry left for c1 would make GetActive return a dangling pointer.
  mol.SweepConfs();
  EXPECT_EQ(mol.GetActive(), c[0]);
  EXPECT_EQ(mol.NumConfs(), 1u);
}

TEST_F(MCMolTest, ReplaceConfSwapsListAndStackEntries) {
  const auto atoms = AddChain(mol, 2);
  const Confs c = ThreeConfs();
  // Puts c1 on the stack twice with c0 between, so the pops below can show that both entries were
  // swapped: copy, then c0, then copy again.
  mol.PushActive(c[1]);
  mol.PushActive(c[0]);
  mol.PushActive(c[1]);
  QvConfBase* copy = c[1]->CreateCopy();
  copy->SetCoords(atoms[1], 9.0, 0.0, 0.0);

  // On success the molecule takes over the copy, which inherits the list place and index 1 of the
  // conformer it replaces.
  EXPECT_TRUE(mol.ReplaceConf(c[1], copy));
  EXPECT_EQ(Walk(mol.GetConfs()), (Confs{c[0], copy, c[2]}));
  EXPECT_EQ(copy->GetIdx(), 1u);
  EXPECT_EQ(mol.GetActive(), copy);
  EXPECT_EQ(mol.PopActive(), c[0]);
  EXPECT_EQ(mol.PopActive(), copy);
  EXPECT_EQ(X(mol, atoms[1]), 9.0);

  // Refusals change nothing and leave the replacement with the caller.
  QvMCMol<float> other;
  // Held by unique_ptr because a refused replacement stays with the caller, who has to free it.
  std::unique_ptr<QvConfBase> foreign(other.GetActive()->CreateCopy());
  std::unique_ptr<QvConfBase> spare(c[0]->CreateCopy());
  EXPECT_FALSE(mol.ReplaceConf(c[0], foreign.get()));
  EXPECT_FALSE(mol.ReplaceConf(c[0], c[2]));          // already in the list
  EXPECT_FALSE(mol.ReplaceConf(spare.get(), c[0]));   // not in the list
  EXPECT_FALSE(mol.ReplaceConf(c[0], nullptr));
  EXPECT_FALSE(mol.ReplaceConf(c[0], c[0]));
  EXPECT_EQ(Walk(mol.GetConfs()), (Confs{c[0], copy, c[2]}));

  // A deleted replacement is counted as deleted.
  spare->Delete();
  // Ownership is released as the call is made, which fits just because this call succeeds. The
  // list then has three entries, one of them marked deleted, hence two live.
  EXPECT_TRUE(mol.ReplaceConf(c[2], spare.release()));
  EXPECT_EQ(mol.NumConfs(), 2u);
}

TEST_F(MCMolTest, OrderConfsPutsTheGivenFirst) {
  const Confs c = ThreeConfs();
  QvMCMol<float> other;
  struct Case { const char* why; Confs order; Confs expected; };
  const Case cases[] = {
      {"prefix", {c[2], c[0]}, {c[2], c[0], c[1]}},
      {"full permutation", {c[1], c[2], c[0]}, {c[1], c[2], c[0]}},
      {"repeats are taken once", {c[2], c[2], c[2]}, {c[2], c[0], c[1]}},
      {"foreign and null are passed over", {other.GetActive(), nullptr, c[1]}, {c[1], c[0], c[2]}},
      {"empty keeps the order", {}, {c[0], c[1], c[2]}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.why);
    // Puts the list back to c0, c1, c2 so that a case does not start from the order the previous
    // one left.
    mol.OrderConfs({c[0], c[1], c[2]});
    // Conformers not named follow in their earlier order: {c2, c2, c2} gives c2, c0, c1.
    EXPECT_TRUE(mol.OrderConfs(k.order));
    EXPECT_EQ(Walk(mol.GetConfs()), k.expected);
  }
  EXPECT_EQ(c[2]->GetIdx(), 2u);  // indices are not changed
}

TEST_F(MCMolTest, PredicatesNeverSeeDeletedConformers) {
  const Confs c = ThreeConfs();
  Confs seen;
  EXPECT_EQ(Walk(mol.GetConfs(Recorder(&seen))), c);
  mol.DeleteConf(c[0]);
  // The first walk recorded c0 while it was still live; without clearing, the loop at the end
  // would find it.
  seen.clear();
  EXPECT_EQ(mol.GetConf(Recorder(&seen)), c[1]);
  EXPECT_EQ(Walk(mol.GetConfs(Recorder(&seen))), (Confs{c[1], c[2]}));
  // Guards the loop below, which would pass without checking anything if the predicate were never
  // asked.
  EXPECT_FALSE(seen.empty());
  for (QvConfBase* asked : seen) EXPECT_NE(asked, c[0]);
}

TEST_F(MCMolTest, NullSourcesMakeNothing) {
  // The casts choose the overload, since a plain nullptr fits several. A null source must add no
  // conformer and use up no index.
  EXPECT_EQ(mol.NewConf(static_cast<const float*>(nullptr)), nullptr);
  EXPECT_EQ(mol.NewConf(static_cast<const double*>(nullptr)), nullptr);
  EXPECT_EQ(mol.NewConf(static_cast<const QvConfBase*>(nullptr)), nullptr);
  EXPECT_EQ(mol.NewConf(static_cast<const QvChem::QvMolBase*>(nullptr)), nullptr);
  EXPECT_EQ(mol.NumConfs(), 1u);
  EXPECT_EQ(mol.GetMaxConfIdx(), 1u);
}

// With no conformer left, molecule calls that need one refuse instead of failing.
TEST_F(MCMolTest, WithoutConformersGeometryCallsRefuse) {
  const auto atoms = AddChain(mol, 2);
  mol.DeleteConfs();
  struct Case { const char* why; bool refused; unsigned warnings; };
  // Start at 1 so that the zero checked below must have been written by the failed GetCoords.
  double x = 1, y = 1, z = 1;
  float array[6] = {};
  // Has to come before the table: the calls run while the array is being built, not in the loop.
  // Warnings can therefore be compared just as a sum, here 5 from the five energy and dimension
  // calls.
  QvErrorHandler::ClearCounts();
  const Case cases[] = {
      {"GetEnergy", mol.GetEnergy() == 0.0, 1},
      {"SetEnergy", !mol.SetEnergy(1.5), 1},
      {"SetEnergy float", !mol.SetEnergy(1.5f), 1},
      {"SetDimension", !mol.SetDimension(3), 1},
      {"GetDimension", mol.GetDimension() == 0, 1},
      {"SetCoords", !mol.SetCoords(array), 0},
      {"SetCoords atom", !mol.SetCoords(atoms[0], 1.0, 2.0, 3.0), 0},
      {"GetCoords", !mol.GetCoords(array), 0},
      {"GetCoords atom", !mol.GetCoords(atoms[0], x, y, z) && x == 0.0, 0},
      {"NumGroups", mol.NumGroups() == 0, 0},
      {"NewGroup", mol.NewGroup(1, std::vector<QvAtomBase*>{atoms[0]}) == nullptr, 0},
      {"GetGroups", Walk(mol.GetGroups()).empty(), 0},
      {"IsValid", !mol.IsValid(), 0},
  };
  unsigned total = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_TRUE(c.refused);
    total += c.warnings;
  }
  EXPECT_EQ(Warnings(), total);
  // Must be harmless with no conformer to clear.
  mol.ClearCoords();
  EXPECT_STREQ(mol.GetTitle(), "");
}

TEST_F(MCMolTest, GetEnergyWarnsOnNonFiniteValues) {
  mol.GetActive()->SetEnergy(std::numeric_limits<double>::quiet_NaN());
  // The conformer keeps the value it was given; the molecule's getter turns NaN and infinity into
  // 0.0, with one warning each.
  EXPECT_EQ(mol.GetEnergy(), 0.0);
  mol.GetActive()->SetEnergy(std::numeric_limits<double>::infinity());
  EXPECT_EQ(mol.GetEnergy(), 0.0);
  EXPECT_EQ(Warnings(), 2u);
  EXPECT_TRUE(mol.SetEnergy(1.5));
  EXPECT_EQ(mol.GetActive()->GetEnergy(), 1.5);
  EXPECT_EQ(mol.GetEnergy(), 1.5);
}

TEST_F(MCMolTest, TitleIsCutAndFallsBackToTheActiveConformer) {
  mol.GetActive()->SetTitle("conformer");
  EXPECT_STREQ(mol.GetTitle(), "conformer");
  // GetMCMolTitle reports the molecule's own title and does not fall back as GetTitle does.
  EXPECT_STREQ(mol.GetMCMolTitle(), "");
  // Once set, the molecule's own title wins over the conformer's. The 5000 characters given are
  // cut to 4091.
  EXPECT_TRUE(mol.SetTitle(std::string(5000, 'x')));
  EXPECT_EQ(std::string(mol.GetMCMolTitle()), std::string(4091, 'x'));
  EXPECT_EQ(std::string(mol.GetTitle()), std::string(4091, 'x'));
}

TEST_F(MCMolTest, CountsAndValidity) {
  EXPECT_FALSE(mol.IsValid());  // a conformer but no atom
  AddChain(mol, 3);
  mol.NewConf();
  EXPECT_TRUE(mol.IsValid());
  EXPECT_EQ(mol.Count(QvChem::QvCountKind::Conformers), 2u);
  // The chain of three atoms has two bonds, which kinds 1 and 2 report as 3 and 2.
  EXPECT_EQ(mol.Count(1), 3u);
  EXPECT_EQ(mol.Count(2), 2u);
  EXPECT_EQ(mol.Count(4), 0u);
}

TEST_F(MCMolTest, AssignKeepsOneGeometryCreateCopyKeepsAll) {
  const auto atoms = AddChain(mol, 3);
  mol.SetTitle("source");
  QvConfBase* second = mol.NewConf();
  // The value 7.0 marks this conformer's geometry, so the checks below can tell which one was
  // carried over.
  second->SetCoords(atoms[2], 7.0, 0.0, 0.0);
  second->SetEnergy(-3.0);
  mol.NewConf();
  mol.SetActive(second);

  QvMCMol<double> assigned;
  // Although the source has three conformers, Assign takes just the active one, with its
  // coordinates and energy, and converts from float to double storage.
  EXPECT_TRUE(assigned.Assign(static_cast<const QvChem::QvMCMolBase&>(mol)));
  EXPECT_EQ(assigned.NumConfs(), 1u);
  EXPECT_EQ(assigned.NumAtoms(), 3u);
  EXPECT_EQ(assigned.NumBonds(), 2u);
  EXPECT_EQ(X(assigned, AtomsOf(assigned)[2]), 7.0);
  EXPECT_EQ(assigned.GetEnergy(), -3.0);
  EXPECT_STREQ(assigned.GetTitle(), "source");

  std::unique_ptr<QvChem::QvMCMolBase> copy(mol.CreateCopy());
  EXPECT_EQ(copy->NumConfs(), 3u);
  // A full copy also keeps which conformer is active, not merely how many there are.
  EXPECT_EQ(copy->GetActive()->GetIdx(), 1u);
  EXPECT_EQ(X(*copy, AtomsOf(*copy)[2]), 7.0);
  EXPECT_TRUE(copy->IsTypeId(mol.GetTypeId()));

  std::unique_ptr<QvChem::QvMolBase> graph(mol.CreateMolCopy());
  EXPECT_EQ(X(*graph, AtomsOf(*graph)[2]), 7.0);

  // Assigning from itself or from one of its own conformers keeps it sound.
  EXPECT_TRUE(mol.Assign(static_cast<const QvChem::QvMolBase&>(mol)));
  // Self-assignment leaves the molecule as it is; treated as an ordinary source it would have
  // shrunk to one conformer.
  EXPECT_EQ(mol.NumConfs(), 3u);
  // The source belongs to the molecule being overwritten, so its geometry has to be read before
  // the old conformers go. Atoms are fetched anew afterwards, as earlier pointers may no longer
  // hold.
  EXPECT_TRUE(mol.Assign(static_cast<const QvChem::QvMolBase&>(*second)));
  EXPECT_EQ(mol.NumConfs(), 1u);
  EXPECT_EQ(X(mol, AtomsOf(mol)[2]), 7.0);
}

TEST_F(MCMolTest, AssignMappedFillsTheMapsAndCopiesGroups) {
  const auto atoms = AddChain(mol, 3);
  mol.NewGroup(2, std::vector<QvAtomBase*>{atoms[1]});
  mol.NewConf();
  QvMCMol<float> target;
  // The caller sizes the maps by the source's index bounds; slot i receives the target's
  // counterpart of source atom i.
  std::vector<QvAtomBase*> atomMap(mol.GetMaxAtomIdx());
  std::vector<QvChem::QvBondBase*> bondMap(mol.GetMaxBondIdx());
  EXPECT_TRUE(target.AssignMapped(mol, atomMap.data(), bondMap.data()));
  // Unlike Assign, this carries over both conformers.
  EXPECT_EQ(target.NumConfs(), 2u);
  EXPECT_EQ(atomMap[1], AtomsOf(target)[1]);
  ASSERT_EQ(target.NumGroups(), 1u);
  const std::unique_ptr<QvSystem::QvIterBase<QvChem::QvGroupBase>> groups(target.GetGroups());
  // The copied group must refer to the target's own atom 1, not to the source's.
  EXPECT_TRUE(groups->Target()->HasAtom(AtomsOf(target)[1]));

  QvMCMol<float> unmapped;  // without maps the groups still follow
  EXPECT_TRUE(unmapped.AssignMapped(mol, nullptr, nullptr));
  EXPECT_EQ(unmapped.NumGroups(), 1u);
}

TEST_F(MCMolTest, FromAGraphMoleculeTakesItsGeometryAsOneConformer) {
  QvChem::QvGraphMolecule graph;
  AddChain(graph, 2);
  graph.SetTitle("graph");
  graph.SetEnergy(4.0);
  graph.SetDimension(3);
  graph.NewGroup(1, AtomsOf(graph));
  // Coordinates are stored in half precision, but 1.0 is exact there, so it can be compared
  // without a tolerance.
  QvMCMol<QvPlatform::QvHalfFloat> copy(graph);
  EXPECT_EQ(copy.NumConfs(), 1u);
  EXPECT_EQ(copy.GetDimension(), 3u);
  EXPECT_EQ(copy.GetEnergy(), 4.0);
  EXPECT_STREQ(copy.GetTitle(), "graph");
  EXPECT_EQ(X(copy, AtomsOf(copy)[1]), 1.0);
  EXPECT_EQ(copy.NumGroups(), graph.NumGroups());
}

TEST_F(MCMolTest, NewAtomCopyReachesEveryConformer) {
  AddChain(mol, 2);
  QvConfBase* deleted = mol.NewConf();
  mol.DeleteConf(deleted);
  QvConfBase* other = mol.NewConf();
  QvChem::QvGraphMolecule source;
  QvAtomBase* far = source.NewAtom(8u);
  source.SetCoords(far, 3.0, 4.0, 5.0);
  QvAtomBase* made = mol.NewAtom(*far);
  EXPECT_EQ(X(mol, made), 3.0);
  EXPECT_EQ(X(*other, made), 3.0);
  // A conformer marked deleted still gets the new atom's coordinates, as it stays in the molecule
  // until a sweep.
  EXPECT_EQ(X(*deleted, made), 3.0);
  EXPECT_EQ(made->GetAtomicNum(), 8u);
}

TEST_F(MCMolTest, DeleteAndSweepKeepConformersInStep) {
  const auto atoms = AddChain(mol, 3);
  // Starts with the molecule's current geometry; moving atom 2 to 20 then makes the two conformers
  // differ at the atom that will be renumbered.
  QvConfBase* second = mol.NewConf(static_cast<const QvChem::QvMolBase*>(&mol));
  second->SetCoords(atoms[2], 20.0, 0.0, 0.0);
  mol.SetPerceived(QvChem::QvPerceived::Rings, true);

  QvChem::QvGraphMolecule other;
  QvAtomBase* foreign = other.NewAtom(6u);
  EXPECT_FALSE(mol.DeleteAtom(foreign));
  // Even a refused deletion drops the perceived flag set above.
  EXPECT_FALSE(mol.HasPerceived(QvChem::QvPerceived::Rings));

  EXPECT_TRUE(mol.DeleteAtom(atoms[1]));
  // Atom 1 is the middle of the chain, so both bonds go with it.
  EXPECT_EQ(mol.NumBonds(), 0u);
  EXPECT_TRUE(mol.Sweep());
  const auto kept = AtomsOf(mol);
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[1]->GetIdx(), 1u);
  // Old atom 2 now has index 1, and each conformer must have moved its coordinates along: 2.0 in
  // the active one, 20.0 in the second. Reading the old slot would give the deleted atom's
  // position.
  EXPECT_EQ(X(*mol.GetActive(), kept[1]), 2.0);
  EXPECT_EQ(X(*second, kept[1]), 20.0);
  EXPECT_EQ(mol.GetMaxAtomIdx(), 2u);
}

TEST_F(MCMolTest, GroupsFollowTheActiveConformer) {
  const auto atoms = AddChain(mol, 2);
  QvConfBase* first = mol.GetActive();
  QvConfBase* second = mol.NewConf();
  ASSERT_NE(mol.NewGroup(1, std::vector<QvAtomBase*>{atoms[0]}), nullptr);
  EXPECT_EQ(first->NumGroups(), 1u);
  mol.SetActive(second);
  // Groups are kept per conformer, so the one made while the first was active is not seen once the
  // second takes over.
  EXPECT_EQ(mol.NumGroups(), 0u);
}

TEST_F(MCMolTest, ClearAndResetLeaveOneEmptyActiveConformer) {
  AddChain(mol, 2);
  mol.NewConf();
  // Drops the conformers but keeps the atoms, whose coordinates read as zero in the new conformer.
  // Clear, further down, removes the atoms as well.
  EXPECT_TRUE(mol.ResetConfs());
  EXPECT_EQ(mol.NumConfs(), 1u);
  EXPECT_EQ(mol.NumAtoms(), 2u);
  EXPECT_EQ(X(mol, AtomsOf(mol)[1]), 0.0);
  mol.Clear();
  EXPECT_EQ(mol.NumAtoms(), 0u);
  EXPECT_EQ(mol.NumConfs(), 1u);
  EXPECT_NE(mol.GetActive(), nullptr);
}

TEST(MCMolTypes, EachInstanceHasItsOwnTypeId) {
  QvMCMol<float> f;
  QvMCMol<double> d;
  QvMCMol<long double> l;
  QvMCMol<QvPlatform::QvHalfFloat> h;
  const QvChem::QvMCMolBase* mols[] = {&f, &d, &l, &h};
  for (const auto* a : mols) {
    EXPECT_TRUE(a->IsTypeId(QvSystem::QvGetTypeId<QvChem::QvMCMolBase>()));
    EXPECT_TRUE(a->IsTypeId(QvSystem::QvGetTypeId<QvChem::QvMolBase>()));
    EXPECT_TRUE(a->IsTypeId(QvSystem::QvGetTypeId<QvSystem::QvBase>()));
    // Compares addresses, so a molecule must match its own type id and none of the other three,
    // while the shared base ids above match for each.
    for (const auto* b : mols) EXPECT_EQ(a->IsTypeId(b->GetTypeId()), a == b);
  }
}

}  // namespace

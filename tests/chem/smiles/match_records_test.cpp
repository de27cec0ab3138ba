/*
 * Pins down how a match record hands out its atom and bond pairs: whole, by pattern side or by
 * target side, in the order in which the pairs were given. A hand-built pattern C-C and target
 * C-C-C supply the atoms and bonds, and Walk drains an iterator into a vector that can be compared
 * in one step.
 */
#include "chem/smiles/match_records.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "chem/model/graph_molecule.h"

namespace {

using QvChem::QvAtomBase;
using QvChem::QvBondBase;

template <class T>
std::vector<T*> Walk(QvSystem::QvIterBase<T>* iter) {
  // The getters return a heap iterator that the caller must delete; owning it from the first line
  // lets a test pass the getter's result straight in.
  std::unique_ptr<QvSystem::QvIterBase<T>> owned(iter);
  std::vector<T*> items;
  for (; owned->IsValid(); owned->Next()) items.push_back(owned->Target());
  return items;
}

struct Molecules {
  QvChem::QvGraphMolecule pattern, target;
  std::vector<QvAtomBase*> p, t;
  std::vector<QvBondBase*> pb, tb;
  Molecules() {
    for (int k = 0; k < 2; ++k) p.push_back(pattern.NewAtom(6));
    pb.push_back(pattern.NewBond(p[0], p[1], 1));
    for (int k = 0; k < 3; ++k) t.push_back(target.NewAtom(6));
    tb.push_back(target.NewBond(t[0], t[1], 1));
    // tb[1] joins t[1] and t[2], so it is the bond that belongs to a placement on target atoms 2
    // and 1.
    tb.push_back(target.NewBond(t[1], t[2], 1));
  }
};

TEST(MatchRecords, SidesFollowPatternOrder) {
  Molecules m;
  // pattern atom 0 on target atom 2, pattern atom 1 on target atom 1
  QvChem::QvMatch match(new QvChem::QvAtomPairs{{m.p[0], m.t[2]}, {m.p[1], m.t[1]}},
                        new QvChem::QvBondPairs{{m.pb[0], m.tb[1]}});
  EXPECT_TRUE(match.IsValid());
  EXPECT_EQ(match.NumAtoms(), 2u);
  EXPECT_EQ(match.NumBonds(), 1u);
  EXPECT_EQ(Walk(match.GetPatternAtoms()), (std::vector<QvAtomBase*>{m.p[0], m.p[1]}));
  // The expected order is 2, 1: a record that sorted its target side by atom index would fail
  // here.
  EXPECT_EQ(Walk(match.GetTargetAtoms()), (std::vector<QvAtomBase*>{m.t[2], m.t[1]}));
  EXPECT_EQ(Walk(match.GetPatternBonds()), (std::vector<QvBondBase*>{m.pb[0]}));
  EXPECT_EQ(Walk(match.GetTargetBonds()), (std::vector<QvBondBase*>{m.tb[1]}));

  std::unique_ptr<QvChem::QvMatchBase> copy(match.CreateCopy());
  EXPECT_EQ(Walk(copy->GetTargetAtoms()), (std::vector<QvAtomBase*>{m.t[2], m.t[1]}));
  EXPECT_EQ(copy->NumBonds(), 1u);

  match.Clear();
  EXPECT_FALSE(match.IsValid());
  EXPECT_EQ(match.NumAtoms(), 0u);
  EXPECT_TRUE(Walk(match.GetAtoms()).empty());
  EXPECT_EQ(copy->NumAtoms(), 2u);  // the copy owns its own pairs
}

TEST(MatchRecords, OneAtomMatchHasNoBondVector) {
  Molecules m;
  QvChem::QvMatch match(new QvChem::QvAtomPairs{{m.p[0], m.t[0]}}, nullptr);
  EXPECT_TRUE(match.IsValid());
  EXPECT_EQ(match.NumBonds(), 0u);
  // A null bond vector has to read as an empty list, here and in the copy made below.
  EXPECT_TRUE(Walk(match.GetBonds()).empty());
  EXPECT_TRUE(Walk(match.GetTargetBonds()).empty());
  std::unique_ptr<QvChem::QvMatchBase> copy(match.CreateCopy());
  EXPECT_TRUE(Walk(copy->GetBonds()).empty());
  std::unique_ptr<QvSystem::QvIterBase<QvChem::QvMatchPair<QvAtomBase>>> pairs(copy->GetAtoms());
  ASSERT_TRUE(pairs->IsValid());
  EXPECT_EQ(pairs->Target()->pattern, m.p[0]);
  EXPECT_EQ(pairs->Target()->target, m.t[0]);
}

}  // namespace

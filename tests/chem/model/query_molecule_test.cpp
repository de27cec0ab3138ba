/*
 * Checks QvQueryMolecule, whose atoms and bonds can hold an expression and a pointer to the member
 * they were made from. BuildQuery fills a query with numbered ValueExpr objects, Walk collects
 * members through an iterator and ValueOf reads the numbers back, so the tests can tell equal
 * expressions from shared ones. ValueExpr counts its living objects and the fixture wants that
 * count back at zero after a test, which shows that copies were freed.
 */
#include "chem/model/query_molecule.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "chem/model/graph_molecule.h"
#include "foundation/error_handler.h"

namespace {

using QvChem::QvAtomBase;
using QvChem::QvBondBase;
using QvChem::QvExprBase;
using QvChem::QvQBase;
using QvChem::QvQueryMolecule;

// An expression that knows its value and how many of its kind are alive.
class ValueExpr : public QvExprBase {
 public:
  explicit ValueExpr(int value) : value(value) { ++alive; }
  // The copy constructor has to count as well: CreateCopy goes through it, and an uncounted copy
  // would pull alive below zero when destroyed.
  ValueExpr(const ValueExpr& other) : QvExprBase(other), value(other.value) { ++alive; }
  ~ValueExpr() override { --alive; }
  ValueExpr* CreateCopy() const override { return new ValueExpr(*this); }

  int value;
  static int alive;
};
int ValueExpr::alive = 0;

// Takes ownership of the iterator and frees it on return. The collected pointers still belong to
// the molecule and are valid only as long as its members are.
template <class T>
std::vector<T*> Walk(QvSystem::QvIterBase<T>* raw) {
  std::unique_ptr<QvSystem::QvIterBase<T>> iter(raw);
  std::vector<T*> items;
  for (; iter->IsValid(); iter->Next()) items.push_back(iter->Target());
  return items;
}

// Returns -1 if the member holds no expressions, has none set, or has one of another class, so -1
// must not be used as a test value.
int ValueOf(const QvSystem::QvBase* member) {
  const auto* holder = dynamic_cast<const QvQBase*>(member);
  const auto* expr = holder ? dynamic_cast<const ValueExpr*>(holder->GetExpr()) : nullptr;
  return expr ? expr->value : -1;
}

// A propene-like query C=C-C whose atoms hold 10, 11, 12 and bonds 20, 21.
void BuildQuery(QvQueryMolecule& query) {
  QvAtomBase* a = query.NewAtom(6u);
  QvAtomBase* b = query.NewAtom(6u);
  QvAtomBase* c = query.NewAtom(6u);
  query.NewBond(a, b, 2);
  query.NewBond(b, c, 1);
  int value = 10;
  // The argument is a temporary, so SetExpr has to store a copy of its own. Values follow
  // iteration order, which is the order the atoms were made in.
  for (QvChem::QvQAtomBase* atom : Walk(query.GetQAtoms()))
    dynamic_cast<QvQBase*>(atom)->SetExpr(ValueExpr(value++));
  value = 20;
  for (QvChem::QvQBondBase* bond : Walk(query.GetQBonds()))
    dynamic_cast<QvQBase*>(bond)->SetExpr(ValueExpr(value++));
}

class QueryMolecule : public ::testing::Test {
 protected:
  // Runs after the locals of the test body are destroyed, so an expression still counted here was
  // leaked.
  void TearDown() override { EXPECT_EQ(ValueExpr::alive, 0); }
};

TEST_F(QueryMolecule, QueryCopyOwnsEqualExpressions) {
  auto original = std::make_unique<QvQueryMolecule>();
  BuildQuery(*original);
  std::unique_ptr<QvChem::QvQMolBase> copy(original->CreateQueryCopy());
  const auto from = Walk(original->GetQAtoms());
  const auto to = Walk(copy->GetQAtoms());
  ASSERT_EQ(to.size(), 3u);
  for (std::size_t i = 0; i < to.size(); ++i) {
    EXPECT_EQ(ValueOf(to[i]), ValueOf(from[i]));
    // Equal values at different addresses show that the copy has its own expressions.
    EXPECT_NE(dynamic_cast<QvQBase*>(to[i])->GetExpr(), dynamic_cast<QvQBase*>(from[i])->GetExpr());
  }
  // The original goes first, so the checks on the copy's bonds would read freed expressions if the
  // two shared them.
  original.reset();
  const auto bonds = Walk(copy->GetQBonds());
  ASSERT_EQ(bonds.size(), 2u);
  EXPECT_EQ(ValueOf(bonds[0]), 20);
  EXPECT_EQ(ValueOf(bonds[1]), 21);
}

TEST_F(QueryMolecule, AssignFromAnOrdinaryMoleculeRecordsSources) {
  QvChem::QvGraphMolecule graph;
  QvAtomBase* c = graph.NewAtom(6u);
  QvAtomBase* o = graph.NewAtom(8u);
  QvBondBase* co = graph.NewBond(c, o, 2);
  graph.SetCoords(o, 1.0, 2.0, 3.0);

  QvQueryMolecule query;
  // Assign is overloaded for ordinary and query molecules; the cast selects the ordinary one.
  ASSERT_TRUE(query.Assign(static_cast<const QvChem::QvMolBase&>(graph)));
  const auto atoms = Walk(query.GetQAtoms());
  ASSERT_EQ(atoms.size(), 2u);
  EXPECT_EQ(atoms[0]->GetSourceAtom(), c);
  EXPECT_EQ(atoms[1]->GetSourceAtom(), o);
  EXPECT_EQ(ValueOf(atoms[0]), -1);  // no expression yet
  EXPECT_EQ(Walk(query.GetQBonds())[0]->GetSourceBond(), co);
  double x, y, z;
  query.GetCoords(atoms[1], x, y, z);
  EXPECT_EQ(z, 3.0);

  EXPECT_EQ(Walk(QvQueryMolecule().GetQAtoms()).size(), 0u);
  // An atom or bond made directly in the query has no source, even though this query was filled
  // from graph before. A bond may also be made without end atoms.
  QvAtomBase* fresh = query.NewAtom(6u);
  EXPECT_EQ(static_cast<QvChem::QvQAtomBase*>(fresh)->GetSourceAtom(), nullptr);
  QvBondBase* loose = query.NewBond(nullptr, nullptr, 0);
  ASSERT_NE(loose, nullptr);
  EXPECT_FALSE(loose->IsDeleted());
  EXPECT_EQ(static_cast<QvChem::QvQBondBase*>(loose)->GetSourceBond(), nullptr);
}

// The source of a copy depends on its original. The query atom was made in place and has no
// source, so its copy names that atom; the bond taken from graph already has one, so its copy
// keeps plain and does not name bond.
TEST_F(QueryMolecule, MemberCopiesKeepTheirSourceRules) {
  QvQueryMolecule query;
  BuildQuery(query);
  auto* atom = Walk(query.GetQAtoms())[0];
  std::unique_ptr<QvAtomBase> atomCopy(atom->CreateCopy());
  EXPECT_EQ(static_cast<QvChem::QvQAtomBase*>(atomCopy.get())->GetSourceAtom(), atom);
  EXPECT_EQ(ValueOf(atomCopy.get()), 10);

  QvChem::QvGraphMolecule graph;
  QvBondBase* plain = graph.NewBond(graph.NewAtom(6u), graph.NewAtom(6u), 1);
  QvQueryMolecule fromGraph(graph);
  auto* bond = Walk(fromGraph.GetQBonds())[0];
  std::unique_ptr<QvBondBase> bondCopy(bond->CreateCopy());
  EXPECT_EQ(static_cast<QvChem::QvQBondBase*>(bondCopy.get())->GetSourceBond(), plain);
}

TEST_F(QueryMolecule, SetExprCopiesAndNullClears) {
  QvQueryMolecule query;
  BuildQuery(query);
  auto* holder = dynamic_cast<QvQBase*>(Walk(query.GetQAtoms())[1]);
  // The argument is the very object being replaced, so the copy must be made before the old
  // expression is freed.
  EXPECT_TRUE(holder->SetExpr(holder->GetExpr()));  // its own expression again
  EXPECT_EQ(ValueOf(Walk(query.GetQAtoms())[1]), 11);
  // False says that the holder now has no expression, not that the call was ignored: the old one
  // is removed.
  EXPECT_FALSE(holder->SetExpr(static_cast<const QvExprBase*>(nullptr)));
  EXPECT_EQ(holder->GetExpr(), nullptr);
}

TEST_F(QueryMolecule, PlainCopyAndAssignResults) {
  QvQueryMolecule query;
  BuildQuery(query);
  query.SetTitle(std::string(5000, 'q'));
  // A long title is cut and not refused: 4091 of the 5000 characters remain.
  EXPECT_EQ(std::string(query.GetTitle()).size(), 4091u);
  // CreateCopy gives an ordinary molecule without query members, whereas CreateQueryCopy gives a
  // query.
  std::unique_ptr<QvChem::QvMolBase> plain(query.CreateCopy());
  EXPECT_EQ(plain->GetTypeId(), QvSystem::QvGetTypeId<QvChem::QvGraphMolecule>());
  EXPECT_EQ(plain->NumAtoms(), 3u);
  EXPECT_EQ(plain->NumBonds(), 2u);
  EXPECT_EQ(query.Count(3), 0u);

  QvQueryMolecule empty;
  // Assigning an empty query returns false but still takes effect, so the three atoms are gone.
  EXPECT_FALSE(query.Assign(static_cast<const QvChem::QvQMolBase&>(empty)));
  EXPECT_EQ(query.NumAtoms(), 0u);
  EXPECT_FALSE(query.Compress());

  EXPECT_TRUE(query.BuildExpressions(0, 0));
  EXPECT_EQ(query.GetData<unsigned int>(QvChem::QvGetQuerySourceTag()), 1u);
}

TEST_F(QueryMolecule, ClearReturnsToTheInlineBlocksAndKeepsTheOthers) {
  QvQueryMolecule query;
  QvChem::QvAtomBase* first = nullptr;
  // 33 atoms overflow the inline storage into exactly one further block.
  for (int i = 0; i < 33; ++i) {
    QvChem::QvAtomBase* atom = query.NewAtom(6u);
    if (i == 0) first = atom;
  }
  EXPECT_EQ(query.GetState().FurtherAtomBlockCount(), 1u);
  query.Clear();
  EXPECT_EQ(query.NumAtoms(), 0u);
  // The same address as before shows that filling starts again in the inline block. Refilling to
  // 33 must then reuse the further block that Clear kept, so the block count stays 1 and does not
  // rise to 2.
  EXPECT_EQ(static_cast<void*>(query.NewAtom(6u)), static_cast<void*>(first));
  for (int i = 1; i < 33; ++i) query.NewAtom(6u);
  EXPECT_EQ(query.GetState().FurtherAtomBlockCount(), 1u);
  EXPECT_EQ(query.NumAtoms(), 33u);
}

}  // namespace

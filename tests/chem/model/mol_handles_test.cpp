/*
 * Checks the handles QvGraphMol and QvMol, which own a molecule and reach it through the arrow
 * operator or Get. Copying or assigning a handle makes a separate molecule, which the tests prove
 * by comparing the addresses and type ids of the held objects.
 */
#include "chem/model/mol_handles.h"

#include <gtest/gtest.h>

#include "chem/model/graph_molecule.h"
#include "chem/model/mc_molecule.h"
#include "chem/model/mini_molecule.h"
#include "foundation/error_handler.h"

namespace {

using QvChem::QvGraphMol;
using QvChem::QvMol;
using QvSystem::QvGetTypeId;

TEST(MolHandles, DefaultsHoldEmptyMolecules) {
  QvGraphMol graph;
  QvMol multi;
  EXPECT_EQ(graph->NumAtoms(), 0u);
  EXPECT_STREQ(graph->GetTitle(), "");
  EXPECT_EQ(multi->NumAtoms(), 0u);
  EXPECT_STREQ(multi->GetTitle(), "");
}

TEST(MolHandles, CopiesKeepTheImplementationClass) {
  QvChem::QvMiniMol mini;
  mini.NewAtom(6u);
  QvGraphMol fromMini(mini);
  EXPECT_EQ(fromMini->GetTypeId(), QvGetTypeId<QvChem::QvMiniMol>());
  QvGraphMol copied(fromMini);
  EXPECT_EQ(copied->GetTypeId(), QvGetTypeId<QvChem::QvMiniMol>());
  EXPECT_NE(&copied.Get(), &fromMini.Get());

  QvMol multi(mini);
  // The class is not kept here: a multi-conformer source becomes a QvGraphMolecule inside a
  // QvGraphMol.
  QvGraphMol fromMulti(multi.Get());
  EXPECT_EQ(fromMulti->GetTypeId(), QvGetTypeId<QvChem::QvGraphMolecule>());
  EXPECT_EQ(fromMulti->NumAtoms(), 1u);
}

TEST(MolHandles, AssignmentReplacesByACopy) {
  QvGraphMol target;
  QvGraphMol other(3);
  other->NewAtom(8u);
  const QvChem::QvMolBase* held = &target.Get();
  QvGraphMol& self = target;
  // Self-assignment must leave the held molecule where it is, so the address stays the same.
  target = self;
  EXPECT_EQ(&target.Get(), held);
  target = other;
  EXPECT_NE(&target.Get(), &other.Get());
  EXPECT_EQ(target->NumAtoms(), 1u);
  EXPECT_EQ(other->NumAtoms(), 1u);

  QvMol multi;
  // Kind 2 is the double class, and the assignment below must carry that class over with the
  // atoms.
  QvMol filled(other.Get(), 2);
  multi = filled;
  EXPECT_EQ(multi->NumAtoms(), 1u);
  EXPECT_EQ(multi->GetTypeId(), QvGetTypeId<QvChem::QvMCMol<double>>());
}

}  // namespace

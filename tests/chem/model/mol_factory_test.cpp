/*
 * Checks that the factory functions turn a kind number into the class that implements it, for
 * empty molecules and for copies of a source. The fixture's source has two atoms joined by one
 * bond of order 2, so the counts show that a copy carried its content. An unknown kind still
 * yields a molecule, of a default class, and raises one warning per call.
 */
#include "chem/model/mol_factory.h"

#include <gtest/gtest.h>

#include <memory>

#include "chem/model/graph_molecule.h"
#include "chem/model/mc_molecule.h"
#include "chem/model/mini_molecule.h"
#include "foundation/error_handler.h"

namespace {

using QvChem::QvMolBase;
using QvSystem::QvErrorHandler;
using QvSystem::QvGetTypeId;

// The count is a running total, so the tests compare it with a value read just before the calls.
unsigned Warnings() { return QvErrorHandler::GetMessageCount(QvSystem::QvErrorLevel::Warning); }

class MolFactory : public ::testing::Test {
 protected:
  // Both NewAtom calls are arguments of one call, so their order is unspecified; the tests rely on
  // counts and not on atom order.
  void SetUp() override { source_.NewBond(source_.NewAtom(6u), source_.NewAtom(8u), 2); }
  QvChem::QvGraphMolecule source_;
};

TEST_F(MolFactory, KindsGiveTheirImplementations) {
  struct Case { unsigned kind; QvSystem::QvTypeId type; unsigned warnings; };
  const Case cases[] = {
      {1, QvGetTypeId<QvChem::QvGraphMolecule>(), 0},
      {3, QvGetTypeId<QvChem::QvMiniMol>(), 0},
      // Kind 2, record-backed, is installed by the binary records (tested with them).
      {7, QvGetTypeId<QvChem::QvGraphMolecule>(), 1},  // unknown
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    unsigned before = Warnings();
    std::unique_ptr<QvMolBase> empty(QvChem::QvNewMolBase(c.kind));
    EXPECT_EQ(empty->GetTypeId(), c.type);
    EXPECT_EQ(empty->NumAtoms(), 0u);
    std::unique_ptr<QvMolBase> copy(QvChem::QvNewMolBase(source_, c.kind));
    EXPECT_EQ(copy->GetTypeId(), c.type);
    EXPECT_EQ(copy->NumBonds(), 1u);
    // Two factory calls ran since before was read, so kind 7 must add 2 * 1 warnings and a known
    // kind none.
    EXPECT_EQ(Warnings(), before + 2 * c.warnings);
  }
}

TEST_F(MolFactory, MultiConformerAndQueryKinds) {
  struct Case { unsigned kind; QvSystem::QvTypeId type; unsigned warnings; };
  const Case cases[] = {
      {1, QvGetTypeId<QvChem::QvMCMol<float>>(), 0},
      {2, QvGetTypeId<QvChem::QvMCMol<double>>(), 0},
      {3, QvGetTypeId<QvChem::QvMCMol<long double>>(), 0},
      {4, QvGetTypeId<QvChem::QvMCMol<QvPlatform::QvHalfFloat>>(), 0},
      // Kind 5, record-backed, is installed by the binary records (tested with them).
      {0, QvGetTypeId<QvChem::QvMCMol<float>>(), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    unsigned before = Warnings();
    std::unique_ptr<QvChem::QvMCMolBase> copy(QvChem::QvNewMCMolBase(source_, c.kind));
    EXPECT_EQ(copy->GetTypeId(), c.type);
    EXPECT_EQ(copy->NumAtoms(), 2u);
    EXPECT_EQ(Warnings(), before + c.warnings);
  }
  unsigned before = Warnings();
  // The query factory does not know kind 9 and falls back to QvQueryMolecule with one warning.
  std::unique_ptr<QvChem::QvQMolBase> query = QvChem::QvNewQMolBasePtr(source_, 9);
  EXPECT_EQ(Warnings(), before + 1);
  EXPECT_EQ(query->NumAtoms(), 2u);
  EXPECT_EQ(query->GetTypeId(), QvGetTypeId<QvChem::QvQueryMolecule>());
}

}  // namespace

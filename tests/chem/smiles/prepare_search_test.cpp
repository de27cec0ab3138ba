/*
 * Checks what QvPrepareSearch does to a target before a search: it turns hydrogens into atoms
 * where the pattern needs them, perceives the stereo that the pattern asks about, and leaves the
 * target alone when the search is invalid. The effects are observed through perception flags, the
 * warning total and a following SingleMatch.
 */
#include "chem/smiles/prepare_search.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "chem/model/graph_molecule.h"
#include "chem/perception/hydrogens.h"
#include "chem/smiles/smiles_parser.h"
#include "chem/smiles/subsearch.h"
#include "foundation/error_handler.h"

namespace {

unsigned Warnings() {
  return QvSystem::QvErrorHandler::GetMessageCount(QvSystem::QvErrorLevel::Warning);
}

TEST(PrepareSearch, HydrogensFollowThePattern) {
  struct Case { const char* smarts; bool explicitAfter; };
  const Case cases[] = {
      {"[#1]C", true},   // matches hydrogen atoms: implicit hydrogens become atoms
      {"[CH2]", false},  // an exact count asks for nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smarts);
    QvChem::QvGraphMolecule mol;
    ASSERT_TRUE(QvChem::QvParseSmiles(mol, "CCO", QvChem::QvSmilesParserOptions{}));
    const QvChem::QvSubSearch search(c.smarts);
    QvChem::QvPrepareSearch(mol, search, true);
    EXPECT_EQ(QvChem::QvHasExplicitHydrogens(mol), c.explicitAfter);
    if (c.explicitAfter) {
      // CCO is written without hydrogen atoms, so [#1]C can match only because preparation created
      // them.
      EXPECT_TRUE(search.SingleMatch(mol));
    }
  }
}

TEST(PrepareSearch, AtomStereoWarningUntilPrepared) {
  const QvChem::QvSubSearch search("C[C@H](N)C");
  QvChem::QvGraphMolecule mol;
  ASSERT_TRUE(QvChem::QvParseSmiles(mol, "CCC(N)CC", QvChem::QvSmilesParserOptions{}));
  // Clearing the flag makes the target look unperceived, which is what the first SingleMatch warns
  // about.
  mol.SetPerceived(QvChem::QvPerceived::AtomStereo, false);
  unsigned before = Warnings();
  EXPECT_FALSE(search.SingleMatch(mol));
  EXPECT_EQ(Warnings(), before + 1);
  QvChem::QvPrepareSearch(mol, search);
  before = Warnings();
  // Still no match: the central carbon carries two equal ethyl groups and so is no stereo centre.
  // Only the warning has gone.
  EXPECT_FALSE(search.SingleMatch(mol));
  EXPECT_EQ(Warnings(), before);
}

TEST(PrepareSearch, InvalidSearchLeavesTheTarget) {
  const QvChem::QvSubSearch search("");
  QvChem::QvGraphMolecule mol;
  ASSERT_TRUE(QvChem::QvParseSmiles(mol, "CCO", QvChem::QvSmilesParserOptions{}));
  // With the flags cleared, an aromaticity flag that is still off at the end shows that no
  // perception was started.
  mol.ResetPerceived();
  const unsigned before = Warnings();
  QvChem::QvPrepareSearch(mol, search, true);
  EXPECT_EQ(Warnings(), before + 1);
  EXPECT_FALSE(mol.HasPerceived(QvChem::QvPerceived::Aromaticity));
}

}  // namespace

// Molecules and queries as the screen creators see them: molecules with rings and
// aromaticity model 2 perceived, queries with their implied terms and rings.

#ifndef QV_TESTS_CHEM_SCREENS_SETTER_TEST_SUPPORT_H
#define QV_TESTS_CHEM_SCREENS_SETTER_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <memory>

#include "chem/model/graph_molecule.h"
#include "chem/model/mol_factory.h"
#include "chem/perception/aromaticity.h"
#include "chem/perception/rings.h"
#include "chem/smiles/implied_terms.h"
#include "chem/smiles/smarts_parser.h"
#include "chem/smiles/smiles_parser.h"

namespace QvTest {

inline std::unique_ptr<QvChem::QvGraphMolecule> ScreenMol(const char* smiles) {
  auto mol = std::make_unique<QvChem::QvGraphMolecule>();
  EXPECT_TRUE(QvChem::QvParseSmiles(*mol, smiles, QvChem::QvSmilesParserOptions{})) << smiles;
  QvChem::QvAssignAromaticFlags(*mol, 2);
  return mol;
}

inline std::unique_ptr<QvChem::QvQMolBase> ParseScreenQuery(const char* smarts) {
  std::unique_ptr<QvChem::QvQMolBase> query = QvChem::QvNewQMolBasePtr();
  EXPECT_TRUE(QvChem::QvParseSmarts(*query, smarts, 3)) << smarts;
  QvChem::QvAddImpliedQueryTerms(*query);
  QvChem::QvPerceiveRings(*query);
  return query;
}

}  // namespace QvTest

#endif

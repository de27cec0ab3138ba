// A long chain: counting stops at the pattern limit without a warning.

#include <gtest/gtest.h>

#include <string>

#include "chem/model/graph_molecule.h"
#include "chem/screens/screen_pattern.h"
#include "chem/smiles/smiles_parser.h"
#include "foundation/error_handler.h"

namespace {

using namespace QvChem;

TEST(ScreenLargeInput, CountsStopAtTheLimitWithoutWarning) {
  std::string smiles;
  for (int k = 0; k < 10000; ++k) smiles += "OCC";
  QvGraphMolecule mol;
  ASSERT_TRUE(QvParseSmiles(mol, smiles, QvSmilesParserOptions{}));
  ASSERT_EQ(mol.NumAtoms(), 30000u);
  QvSystem::QvErrorHandler::ClearCounts();
  EXPECT_EQ(QvScreenPattern("*~*").CountMatches(mol), 16384u);
  EXPECT_EQ(QvScreenPattern("[#8]").CountMatches(mol), 10000u);
  EXPECT_TRUE(QvScreenPattern("[#8]~[#6]~[#6]~[#8]").Matches(mol));
  EXPECT_EQ(QvSystem::QvErrorHandler::GetMessageCount(QvSystem::QvErrorLevel::Warning), 0u);
}

}  // namespace

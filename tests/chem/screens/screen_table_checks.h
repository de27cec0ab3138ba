// Checks shared by the screen creator table tests: every table SMARTS parses with our SMARTS
// parser and with RDKit's, to the same number of atoms; the bits a pattern list can set.

#ifndef QV_TESTS_CHEM_SCREENS_SCREEN_TABLE_CHECKS_H
#define QV_TESTS_CHEM_SCREENS_SCREEN_TABLE_CHECKS_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "chem/model/mol_factory.h"
#include "chem/screens/screen_pattern.h"
#include "chem/smiles/smarts_parser.h"
#include "tests/support/temp_paths.h"
#include "tests/test_source_folder.h"

namespace QvTest {

// Skips the test when RDKit cannot run.
inline void ExpectTableSmartsParseLikeRdkit(const std::vector<std::string>& smarts) {
  namespace fs = std::filesystem;
  const QvTest::TempFile input("table_smarts.txt");
  const QvTest::TempFile output("table_smarts.out");
  {
    std::ofstream out(input.Path());
    for (const std::string& text : smarts) out << text << '\n';
  }
  const fs::path script = TestSourceFolder(__FILE__) / "screen_table_rdkit_reference.py";
  const std::string command =
      "/usr/bin/python3 '" + script.string() + "' '" + input.Path() + "' '" + output.Path() + "'";
  if (std::system(command.c_str()) != 0) GTEST_SKIP() << "RDKit is not available";
  std::ifstream in(output.Path());
  unsigned compared = 0;
  for (const std::string& text : smarts) {
    int rdkitAtoms = -2;
    in >> rdkitAtoms;
    std::unique_ptr<QvChem::QvQMolBase> query = QvChem::QvNewQMolBasePtr();
    const bool parsed = QvChem::QvParseSmarts(*query, text.c_str(), 3);
    EXPECT_TRUE(parsed) << text;
    EXPECT_GT(rdkitAtoms, 0) << "RDKit refuses " << text;
    if (parsed) {
      EXPECT_EQ(static_cast<int>(query->NumAtoms()), rdkitAtoms) << text;
    }
    ++compared;
  }
  EXPECT_EQ(compared, smarts.size());
}

// The bits the patterns of a list set (none for count-only patterns).
inline std::set<unsigned> PatternListBits(const QvChem::QvScreenPatternList& list) {
  std::set<unsigned> bits;
  for (const auto& pattern : list) {
    if (const auto* single = dynamic_cast<const QvChem::QvScreenPattern*>(pattern.get())) {
      if (single->GetBit() >= 0) bits.insert(static_cast<unsigned>(single->GetBit()));
    } else if (const auto* multi =
                   dynamic_cast<const QvChem::QvMultiScreenPattern*>(pattern.get())) {
      for (const auto& [bit, minimum] : multi->GetThresholds())
        bits.insert(static_cast<unsigned>(bit));
    }
  }
  return bits;
}

}  // namespace QvTest

#endif

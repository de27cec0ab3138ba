// The names and kinds of the RDKit-compatible schema against RDKit itself (python3-rdkit,
// 2022.09): each column is an entry of Descriptors._descList or one of the functions the
// reference script names, and its kind is the type RDKit returns on NCI molecules. Skipped
// when RDKit or the molecule file is absent.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "fp/sources/rdkit_descriptor_schema.h"
#include "tests/support/peer_tools.h"
#include "tests/support/rdkit_data.h"
#include "tests/support/temp_paths.h"
#include "tests/test_source_folder.h"

namespace {

namespace fs = std::filesystem;

using QvTest::kNciFile;
using QvTest::kPython;
const char kMolecules[] = "1000";

// Float columns for which RDKit also returns a Python int on some molecules, and why.
const std::map<std::string, const char*> kAlsoInt = {
    {"BalabanJ", "RDKit returns the integer 0 when fragments outnumber rings, as in salts"},
};

struct Offered {
  std::string origin;  // "list", "function" or "missing"
  std::string types;   // result types seen, "int", "float" or "float+int"
};

std::map<std::string, Offered> RdkitNames() {
  const fs::path script =
      QvTest::TestSourceFolder(__FILE__) / "rdkit_descriptor_names_reference.py";
  const QvTest::TempFile output("rdkit_names.tsv");
  const std::string command = std::string(kPython) + " '" + script.string() + "' '" + kNciFile +
                              "' " + kMolecules + " '" + output.Path() + "'";
  std::map<std::string, Offered> names;
  if (std::system(command.c_str()) != 0) return names;
  std::ifstream in(output.Path());
  for (std::string line; std::getline(in, line);) {
    std::stringstream fields(line);
    Offered offered;
    std::string name;
    std::getline(fields, offered.origin, '\t');
    std::getline(fields, name, '\t');
    std::getline(fields, offered.types, '\t');
    names[name] = offered;
  }
  return names;
}

TEST(RDKitDescriptorNamesTest, EveryColumnIsOfferedByRdkitWithTheSameKind) {
  if (!fs::exists(kNciFile)) GTEST_SKIP() << kNciFile << " is absent (package rdkit-data)";
  if (!QvTest::PythonHas("rdkit")) GTEST_SKIP() << "python3-rdkit is absent";
  const std::map<std::string, Offered> rdkit = RdkitNames();
  ASSERT_GT(rdkit.size(), 200u);

  const QvFP::DescriptorSchema& schema = *QvFP::RDKitDescriptorSchema();
  std::map<std::string, int> tally;
  std::set<std::string> functions, listedOnlyByRdkit;
  for (const QvFP::DescriptorDefinition& d : schema.Definitions()) {
    SCOPED_TRACE(d.name);
    const auto found = rdkit.find(d.name);
    ASSERT_NE(found, rdkit.end());
    const Offered& offered = found->second;
    ASSERT_NE(offered.origin, "missing");
    ++tally[offered.origin];
    if (offered.origin == "function") functions.insert(d.name);
    const bool isInt = d.value_kind == QvFP::DescriptorValueKind::Int;
    const bool alsoInt = kAlsoInt.count(d.name) != 0;
    EXPECT_EQ(offered.types, isInt ? "int" : alsoInt ? "float+int" : "float");
    if (isInt) ++tally[offered.origin + " int"];
  }
  for (const auto& [name, offered] : rdkit)
    if (!schema.Contains(name)) listedOnlyByRdkit.insert(name);

  EXPECT_EQ(tally["list"], 205);
  EXPECT_EQ(tally["list int"], 104);
  EXPECT_EQ(tally["function"], 8);
  EXPECT_EQ(tally["function int"], 6);
  EXPECT_EQ(functions, (std::set<std::string>{"AvgIpc", "NumAmideBonds", "NumAtomStereoCenters",
                                              "NumBridgeheadAtoms", "NumHeterocycles",
                                              "NumSpiroAtoms", "NumUnspecifiedAtomStereoCenters",
                                              "Phi"}));
  // Bins RDKit keeps that this source leaves out.
  EXPECT_EQ(listedOnlyByRdkit,
            (std::set<std::string>{"EState_VSA11", "SMR_VSA8", "SlogP_VSA9"}));
  std::cout << "RDKit offers " << tally["list"] << " columns in _descList (" << tally["list int"]
            << " int) and " << tally["function"] << " as functions (" << tally["function int"]
            << " int); RDKit only: " << listedOnlyByRdkit.size() << "\n";
}

}  // namespace

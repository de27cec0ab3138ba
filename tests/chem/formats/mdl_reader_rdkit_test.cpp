// Cross-check of the SD reader against RDKit's SDMolSupplier on every record of the SD files
// of rdkit-data: title, atom and bond counts, per atom element, charge, isotope and total
// hydrogens, aromatic flags after perception, R/S and E/Z (from wedges in 2D, from
// coordinates in 3D) and the SD data items. Facts that differ by design are listed with
// their reasons below. Skipped when RDKit or the files are absent.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "chem/formats/mol_reader.h"
#include "chem/model/graph_molecule.h"
#include "chem/model/tag_data.h"
#include "chem/perception/chirality.h"
#include "chem/perception/cip.h"
#include "format_test_util.h"
#include "mol_facts.h"
#include "tests/support/temp_paths.h"
#include "tests/test_source_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace QvChem;

const char kPython[] = "/usr/bin/python3";
// Records whose R/S labels differ by design. Three-connected amine nitrogens drawn with a
// wedge (2D) or pyramidal in 3D keep their tetrahedral stereo here and get a label; RDKit
// treats invertible amines as no stereocentres. Carbons and ammonium nitrogens of
// 1,4-disubstituted six-membered rings have constitutionally equal ring branches, so they
// get no R/S here, while RDKit's labeller labels one end of each pair.
const char kAmine[] = "amine nitrogen with stereo: labelled here, not by RDKit";
const char kParaRing[] = "1,4-disubstituted six-ring centre: labelled by RDKit only";
const std::map<std::pair<std::string, int>, const char*> kKnownRSDifferences = {
    {{"bzr.sdf", 19}, kAmine},    {{"bzr.sdf", 40}, kAmine},     {{"bzr.sdf", 104}, kAmine},
    {{"egfr.sdf", 139}, kAmine},  {{"egfr.sdf", 143}, kAmine},   {{"egfr.sdf", 156}, kAmine},
    {{"egfr.sdf", 157}, kAmine},  {{"egfr.sdf", 171}, kAmine},   {{"egfr.sdf", 173}, kAmine},
    {{"egfr.sdf", 177}, kAmine},  {{"egfr.sdf", 179}, kAmine},   {{"egfr.sdf", 180}, kAmine},
    {{"egfr.sdf", 184}, kAmine},  {{"egfr.sdf", 51}, kParaRing}, {{"egfr.sdf", 89}, kParaRing},
    {{"egfr.sdf", 361}, kParaRing},
};

using QvFormatTest::Describe;
using QvFormatTest::kFactCount;
using QvFormatTest::kFacts;

std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream in(line);
  std::string field;
  while (std::getline(in, field, '\t')) fields.push_back(field);
  return fields;
}

TEST(MdlReaderRdkitTest, EverySdRecordOfRdkitData) {
  for (const char* file : QvFormatTest::kRdkitSdFiles)
    if (!fs::exists(file)) GTEST_SKIP() << file << " is absent (package rdkit-data)";
  const std::string probe = std::string(kPython) + " -c 'import rdkit' >/dev/null 2>&1";
  if (std::system(probe.c_str()) != 0) GTEST_SKIP() << "python3-rdkit is absent";

  const fs::path script = QvTest::TestSourceFolder(__FILE__) / "sd_rdkit_reference.py";
  const QvTest::TempFile reference("sd_rdkit_reference.tsv");
  std::string command =
      std::string(kPython) + " '" + script.string() + "' '" + reference.Path() + "'";
  for (const char* file : QvFormatTest::kRdkitSdFiles) command += std::string(" '") + file + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::map<std::pair<std::string, int>, std::vector<std::string>> expected;
  {
    std::ifstream in(reference.Path());
    std::string line;
    while (std::getline(in, line)) {
      std::vector<std::string> fields = Split(line);
      expected[{fields[0], std::stoi(fields[1])}] =
          std::vector<std::string>(fields.begin() + 2, fields.end());
    }
  }

  QvSystem::QvErrorHandler::SetErrorsFatal(false);
  QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Silent);
  size_t records = 0;
  size_t agree[kFactCount] = {};
  std::ostringstream differences;
  for (const char* file : QvFormatTest::kRdkitSdFiles) {
    qvmolistream in(file);
    QvGraphMolecule mol;
    int number = 0;
    while (QvReadMolecule(in, mol)) {
      ++number;
      ++records;
      const auto found = expected.find({file, number});
      ASSERT_NE(found, expected.end()) << file << " record " << number;
      const std::vector<std::string> ours = Describe(mol);
      const std::vector<std::string>& theirs = found->second;
      for (size_t fact = 0; fact < kFactCount; ++fact) {
        const std::string their = fact < theirs.size() ? theirs[fact] : "";
        const std::string name = fs::path(file).filename().string();
        const bool known = std::string(kFacts[fact]) == "R/S" &&
                           kKnownRSDifferences.count({name, number}) != 0;
        if (ours[fact] == their) {
          ++agree[fact];
          EXPECT_FALSE(known) << name << " " << number << " no longer differs";
          continue;
        }
        if (!known)
          ADD_FAILURE() << name << " " << number << " " << kFacts[fact] << "\n  ours:  "
                        << ours[fact] << "\n  RDKit: " << their;
        differences << fs::path(file).filename().string() << " " << number << " "
                    << kFacts[fact] << "\n  ours:  " << ours[fact] << "\n  RDKit: " << their
                    << "\n";
      }
    }
    EXPECT_EQ(in.GetErrorCount(), 0u) << file;
  }
  EXPECT_EQ(records, expected.size());
  std::ostringstream summary;
  for (size_t fact = 0; fact < kFactCount; ++fact)
    summary << kFacts[fact] << ": " << agree[fact] << "/" << records << "\n";
  std::cout << summary.str();
  if (const char* dump = std::getenv("QV_SD_DIFFERENCES")) std::ofstream(dump) << differences.str();
}

}  // namespace

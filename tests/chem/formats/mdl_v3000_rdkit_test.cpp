// Cross-checks of the V3000 reader with RDKit's writer: every record of the SD files of
// rdkit-data as RDKit writes it in V2000 and in V3000 reads to the same facts in both forms,
// and enhanced stereo written from CXSMILES reads to RDKit's stereo groups. Skipped when RDKit
// or the files are absent.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "chem/formats/mol_reader.h"
#include "chem/model/graph_molecule.h"
#include "chem/model/group.h"
#include "format_test_util.h"
#include "mol_facts.h"
#include "tests/support/temp_paths.h"
#include "tests/test_source_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace QvChem;

const char kPython[] = "/usr/bin/python3";

bool RunReference(const std::string& arguments) {
  const std::string probe = std::string(kPython) + " -c 'import rdkit' >/dev/null 2>&1";
  if (std::system(probe.c_str()) != 0) return false;
  const fs::path script = QvTest::TestSourceFolder(__FILE__) / "sd_writer_rdkit_reference.py";
  return std::system((std::string(kPython) + " '" + script.string() + "' " + arguments).c_str()) == 0;
}

std::vector<QvGraphMolecule> ReadAll(const fs::path& path, unsigned flavour) {
  qvmolistream in(path.string());
  in.SetFlavor(QvFormat::SDF, flavour);
  std::vector<QvGraphMolecule> mols;
  QvGraphMolecule mol;
  while (QvReadMolecule(in, mol)) mols.emplace_back(mol);
  EXPECT_EQ(in.GetErrorCount(), 0u) << path;
  return mols;
}

TEST(MdlV3000RdkitTest, RdkitsV3000RecordsReadAsItsV2000Records) {
  std::string files;
  for (const char* file : QvFormatTest::kRdkitSdFiles) {
    if (!fs::exists(file)) GTEST_SKIP() << file << " is absent (package rdkit-data)";
    files += std::string(" '") + file + "'";
  }
  const QvTest::TempFolder scratch("v3000_blocks");
  const fs::path prefix = scratch.Path() / "rdkit_blocks";
  if (!RunReference("blocks '" + prefix.string() + "'" + files)) GTEST_SKIP() << "python3-rdkit is absent";
  QvSystem::QvErrorHandler::SetErrorsFatal(false);
  QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Silent);
  const fs::path v2000 = prefix.string() + ".v2000.sdf", v3000 = prefix.string() + ".v3000.sdf";
  std::vector<QvGraphMolecule> plain = ReadAll(v2000, 0x4000);
  // By default a V3000 table puts its stereo centres outside every collection into a group
  // of their own; V2000 tables do so only when asked (bit 0x8). Bit 0x2 keeps V3000 alike.
  std::vector<QvGraphMolecule> extended = ReadAll(v3000, 0x4002);
  ASSERT_EQ(plain.size(), extended.size());
  EXPECT_GT(plain.size(), 900u);
  size_t same = 0;
  for (size_t i = 0; i < plain.size(); ++i) {
    const std::vector<std::string> want = QvFormatTest::Describe(plain[i]);
    const std::vector<std::string> got = QvFormatTest::Describe(extended[i]);
    EXPECT_EQ(want, got) << "record " << i + 1;
    same += want == got;
    EXPECT_EQ(plain[i].NumGroups(), extended[i].NumGroups()) << "record " << i + 1;
  }
  std::cout << "RDKit's V2000 and V3000 records read alike: " << same << "/" << plain.size() << "\n";
}

TEST(MdlV3000RdkitTest, EnhancedStereoBecomesRdkitsGroups) {
  const char* const smiles[] = {
      "C[C@H](F)[C@@H](C)Cl |o1:1,&1:3|",
      "C[C@H](F)[C@@H](C)Cl |&1:1,3|",
      "C[C@H](O)[C@H](N)[C@@H](Cl)CC |a:1,o1:3,o2:5|",
      "C[C@H](O)[C@H](N)[C@@H](Cl)CC |&1:1,&2:3,&3:5|",
      "C[C@H](O)[C@H](N)Cl |o1:1|",
      "O[C@H]1CC[C@@H](C)CC1 |&1:1,4|",
  };
  const QvTest::TempFolder scratch("v3000_groups");
  const fs::path prefix = scratch.Path() / "rdkit_groups";
  std::string arguments = "groups '" + prefix.string() + "'";
  for (const char* s : smiles) arguments += std::string(" '") + s + "'";
  if (!RunReference(arguments)) GTEST_SKIP() << "python3-rdkit is absent";
  const fs::path sdf = prefix.string() + ".sdf";
  const fs::path tsv = prefix.string() + ".tsv";
  // Flavour bit 0x2: no group for the centres outside RDKit's groups.
  const std::vector<QvGraphMolecule> mols = ReadAll(sdf, 0x4002);
  std::ifstream in(tsv);
  ASSERT_EQ(mols.size(), std::size(smiles));
  for (const QvGraphMolecule& mol : mols) {
    std::string expected;
    ASSERT_TRUE(std::getline(in, expected));
    std::vector<std::string> groups;
    std::unique_ptr<QvSystem::QvIterBase<QvGroupBase>> it(mol.GetGroups(QvIsMDLStereoGroup()));
    for (; it->IsValid(); it->Next()) {
      std::vector<unsigned> atoms;
      std::unique_ptr<QvSystem::QvIterBase<QvAtomBase>> members(it->Target()->GetAtoms());
      for (; members->IsValid(); members->Next()) atoms.push_back(members->Target()->GetIdx());
      std::sort(atoms.begin(), atoms.end());
      std::string text = std::to_string(it->Target()->GetGroupType()) + ":";
      for (size_t k = 0; k < atoms.size(); ++k) text += (k ? "," : "") + std::to_string(atoms[k]);
      groups.push_back(text);
    }
    std::sort(groups.begin(), groups.end());
    EXPECT_EQ(QvFormatTest::Joined(groups, ";"), expected);
  }
}

}  // namespace

// Cross-check of the group records with RDKit: NCI molecules given stereo centres and
// CXSMILES stereo groups by RDKit keep, through graph and multi-conformer records, exactly
// the groups RDKit reads from the same text; rewriting what was read gives the same bytes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "binary_test_util.h"
#include "chem/model/graph_molecule.h"
#include "chem/model/group.h"
#include "chem/model/mc_molecule.h"
#include "chem/smiles/smiles_parser.h"
#include "foundation/error_handler.h"
#include "tests/support/temp_paths.h"
#include "tests/test_source_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace QvChem;
using namespace QvBinaryTest;
using QvSystem::QvBReturn;

const char kPython[] = "/usr/bin/python3";
const char kNci[] = "/usr/share/RDKit/Data/NCI/first_5K.smi";

// "type:i,j;..." over the heavy atoms in SMILES order (the parser's stereo hydrogens are
// stepped over), sorted as the reference writes it.
std::string GroupsText(const QvMolBase& mol) {
  std::vector<int> position(mol.GetMaxAtomIdx(), -1);
  int next = 0;
  for (QvAtomBase* atom : Atoms(mol))
    if (atom->GetAtomicNum() != 1) position[atom->GetIdx()] = next++;
  std::vector<std::string> groups;
  std::unique_ptr<QvSystem::QvIterBase<QvGroupBase>> it(mol.GetGroups());
  for (; it && it->IsValid(); it->Next()) {
    std::vector<int> members;
    std::unique_ptr<QvSystem::QvIterBase<QvAtomBase>> at((*it)->GetAtoms());
    for (; at->IsValid(); at->Next()) members.push_back(position[(*at)->GetIdx()]);
    std::sort(members.begin(), members.end());
    std::string text = std::string(QvGetGroupTypeName((*it)->GetGroupType())) + ":";
    for (size_t i = 0; i < members.size(); ++i)
      text += (i ? "," : "") + std::to_string(members[i]);
    groups.push_back(text);
  }
  std::sort(groups.begin(), groups.end());
  std::string text;
  for (size_t i = 0; i < groups.size(); ++i) text += (i ? ";" : "") + groups[i];
  return text;
}

TEST(GroupRecordsRdkit, NciStereoGroupsSurviveRecords) {
  if (!fs::exists(kNci)) GTEST_SKIP() << kNci << " is absent (package rdkit-data)";
  if (std::system((std::string(kPython) + " -c 'import rdkit' >/dev/null 2>&1").c_str()) != 0)
    GTEST_SKIP() << "RDKit is not importable";
  const QvTest::TempFile out("stereo_groups.tsv");
  const std::string script =
      (QvTest::TestSourceFolder(__FILE__) / "mol_group_records_rdkit_reference.py").string();
  ASSERT_EQ(std::system((std::string(kPython) + " '" + script + "' '" + kNci + "' '" + out.Path() +
                         "' 5000")
                            .c_str()),
            0);
  std::ifstream in(out.Path());
  std::string line;
  unsigned total = 0, parsed = 0, graphSame = 0, graphBytes = 0, mcSame = 0, mcBytes = 0;
  auto handler = MolHandler();
  QvSmilesParserOptions options;
  options.extensions = true;
  QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Silent);
  while (std::getline(in, line)) {
    const size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    ++total;
    const std::string expected = line.substr(tab + 1);
    QvGraphMolecule mol;
    // RDKit drops centres it does not take as stereo (aromatic N+, metal-bound atoms) from
    // its groups; those molecules are left out.
    if (!QvParseSmiles(mol, line.substr(0, tab), options) || GroupsText(mol) != expected)
      continue;
    ++parsed;

    const std::string bytes = Written<QvMolBase>(mol, *handler);
    QvGraphMolecule back;
    if (ReadInto<QvMolBase>(bytes, back, *handler) == QvBReturn::Success &&
        GroupsText(back) == expected)
      ++graphSame;
    if (Written<QvMolBase>(back, *handler) == bytes) ++graphBytes;

    QvMCMol<float> mc(mol);
    const std::string mcBytesWritten = Written<QvMCMolBase>(mc, *handler);
    QvMCMol<float> mcBack;
    if (ReadInto<QvMCMolBase>(mcBytesWritten, mcBack, *handler) == QvBReturn::Success &&
        GroupsText(*mcBack.GetActive()) == expected)
      ++mcSame;
    if (Written<QvMCMolBase>(mcBack, *handler) == mcBytesWritten) ++mcBytes;
  }
  std::printf("stereo-group molecules %u: parsed as RDKit %u, graph records %u (bytes %u), "
              "multi-conformer records %u (bytes %u)\n",
              total, parsed, graphSame, graphBytes, mcSame, mcBytes);
  EXPECT_GT(total, 1000u);
  EXPECT_GE(parsed + 5, total);
  EXPECT_EQ(graphSame, parsed);
  EXPECT_EQ(graphBytes, parsed);
  EXPECT_EQ(mcSame, parsed);
  EXPECT_EQ(mcBytes, parsed);
}

}  // namespace

// Cross-check of bond orders from 3D against the orders written in the 3D SD files of
// Debian's rdkit-data (cdk2 and egfr with hydrogens, bzr without): each record is rebuilt
// with single bonds only and no charges, perceived, and compared atom by atom. The sum of
// bond orders at an atom does not depend on which Kekule structure a ring was given, so it
// is the quantity compared; RDKit labels each atom with its functional group so that the
// agreement can be reported per group. Skipped when the files are absent.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "chem/model/chem_predicates.h"
#include "chem/model/graph_molecule.h"
#include "chem/perception/bond_orders_3d.h"
#include "chem/perception/rings.h"
#include "foundation/error_handler.h"
#include "tests/chem/perception/structure_files.h"
#include "tests/support/peer_tools.h"
#include "tests/support/temp_paths.h"
#include "tests/test_source_folder.h"

namespace {

using QvTest::kPython;

namespace fs = std::filesystem;

const char* const kSdFiles[] = {
    "/usr/share/RDKit/Contrib/Fastcluster/testdata/cdk2.sdf",
    "/usr/share/RDKit/Contrib/PBF/testData/egfr.sdf",
    "/usr/share/RDKit/Projects/DbCLI/testData/bzr.sdf",
};

// Labels per (file, record); empty when RDKit is missing or could not read the record.
std::map<std::pair<int, int>, std::vector<std::string>> GroupLabels() {
  std::map<std::pair<int, int>, std::vector<std::string>> labels;
  const fs::path script = QvTest::TestSourceFolder(__FILE__) / "bond_orders_groups.py";
  const QvTest::TempFile output("bond_orders_groups.tsv");
  std::string command = std::string(kPython) + " '" + script.string() + "' '" + output.Path() + "'";
  for (const char* file : kSdFiles) command += std::string(" '") + file + "'";
  if (std::system((command + " 2>/dev/null").c_str()) != 0) return labels;
  std::ifstream in(output.Path());
  std::string line;
  while (std::getline(in, line)) {
    std::stringstream fields(line);
    std::string file, record, list;
    if (!std::getline(fields, file, '\t') || !std::getline(fields, record, '\t') ||
        !std::getline(fields, list))
      continue;
    std::vector<std::string>& atoms = labels[{std::stoi(file), std::stoi(record)}];
    std::stringstream items(list);
    std::string item;
    while (list != "-" && std::getline(items, item, ',')) atoms.push_back(item);
  }
  return labels;
}

// Records whose perceived orders differ from the file's for a reason the rules give, apart
// from nitro groups (N(=O)=O without charges, by design) which are recognised by label.
struct KnownDifference {
  int file;
  const char* title;
  const char* why;
};
const KnownDifference kKnownDifferences[] = {
    {0, "ZINC03814441", "isatin hydrazone: the oxindole ring counts as a six-electron ring"},
    {0, "ZINC03814440", "indirubin: five-rings with exocyclic C=C and C=O count as aromatic"},
    {0, "ZINC03814444", "isatin hydrazone: the oxindole ring counts as a six-electron ring"},
    {0, "ZINC03814433", "aurone: the furanone with exocyclic C=C counts as a furan"},
    {1, "ZINC03815125", "exocyclic C=N on a ring carbon: C-N has no double-bond length"},
    {2, "Chlordiazepoxide", "nitrone N-oxide: a ring N bearing O is never double-bonded"},
    {2, "Demoxepam", "nitrone N-oxide; the odd ring set then takes a quinoid structure"},
    {2, "Ro22-1892", "nitrone N-oxide: a ring N bearing O is never double-bonded"},
    {2, "Ro22-0780", "triazole tautomer: the hydrogen goes to the first nitrogen found"},
    {2, "Ro22-2466", "triazole tautomer: the hydrogen goes to the first nitrogen found"},
    {2, "Ro22-3147", "triazole tautomer: the hydrogen goes to the first nitrogen found"},
    {2, "Ro22-3148", "triazole tautomer: the hydrogen goes to the first nitrogen found"},
};

const KnownDifference* FindKnown(int file, const std::string& title) {
  for (const KnownDifference& known : kKnownDifferences)
    if (known.file == file && title == known.title) return &known;
  return nullptr;
}

// Per atom: the sum of its bond orders, except that the terminal oxygens of one atom are
// interchangeable (which oxygen of a carboxylate or sulfonate is written double is arbitrary):
// each gets the sorted position of its value among its siblings.
std::vector<unsigned> ComparableValences(const std::vector<unsigned>& valence,
                                         const std::vector<std::vector<unsigned>>& nbrs,
                                         const std::vector<unsigned>& atomicNum) {
  std::vector<unsigned> out = valence;
  for (unsigned a = 0; a < nbrs.size(); ++a) {
    std::vector<unsigned> oxygens;
    for (unsigned n : nbrs[a])
      if (atomicNum[n] == 8 && nbrs[n].size() == 1) oxygens.push_back(n);
    std::vector<unsigned> values;
    for (unsigned o : oxygens) values.push_back(valence[o]);
    std::sort(values.begin(), values.end());
    for (unsigned k = 0; k < oxygens.size(); ++k) out[oxygens[k]] = values[k];
  }
  return out;
}

struct Tally {
  unsigned atoms = 0, agree = 0;
};

TEST(BondOrdersSdfTest, AtomValencesAgreeWithTheFilesPerFunctionalGroup) {
  for (const char* file : kSdFiles)
    if (!fs::exists(file)) GTEST_SKIP() << "rdkit-data is not installed";
  const auto labels = GroupLabels();
  const QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Error);

  std::map<std::string, Tally> byGroup;
  unsigned molecules = 0, moleculesAgreeing = 0, heavyAtoms = 0, heavyAgreeing = 0;
  std::set<std::string> knownSeen;
  for (int f = 0; f < int(std::size(kSdFiles)); ++f) {
    const std::vector<QvTest::SdRecord> records = QvTest::ReadSdFile(kSdFiles[f]);
    for (int r = 0; r < int(records.size()); ++r) {
      const QvTest::SdRecord& record = records[r];
      QvChem::QvGraphMolecule mol;
      QvTest::BuildBareMolecule(record, mol);
      QvChem::QvPerceiveRings(mol);
      QvChem::QvPerceiveBondOrders(mol);

      const std::size_t n = record.atoms.size();
      std::vector<std::vector<unsigned>> nbrs(n);
      std::vector<unsigned> atomicNum(n), fileValence(n, 0), ourValence(n, 0);
      for (unsigned a = 0; a < n; ++a) atomicNum[a] = record.atoms[a].atomicNum;
      unsigned b = 0;
      std::unique_ptr<QvSystem::QvIterBase<QvChem::QvBondBase>> bonds(mol.GetBonds());
      for (; bonds->IsValid(); bonds->Next(), ++b) {
        const QvTest::SdBond& fileBond = record.bonds[b];
        nbrs[fileBond.a].push_back(fileBond.b);
        nbrs[fileBond.b].push_back(fileBond.a);
        fileValence[fileBond.a] += fileBond.order, fileValence[fileBond.b] += fileBond.order;
        const unsigned order = bonds->Target()->GetOrder();
        ourValence[fileBond.a] += order, ourValence[fileBond.b] += order;
      }
      const std::vector<unsigned> expected = ComparableValences(fileValence, nbrs, atomicNum);
      const std::vector<unsigned> found = ComparableValences(ourValence, nbrs, atomicNum);
      const auto atomLabels = labels.find({f, r});
      bool allAgree = true, onlyNitro = true;
      for (unsigned a = 0; a < n; ++a) {
        if (atomicNum[a] == 1) continue;
        const bool agree = found[a] == expected[a];
        const std::string group = atomLabels != labels.end() && a < atomLabels->second.size()
                                      ? atomLabels->second[a]
                                      : "unlabelled";
        Tally& tally = byGroup[group];
        ++tally.atoms, ++heavyAtoms;
        tally.agree += agree, heavyAgreeing += agree;
        allAgree = allAgree && agree;
        onlyNitro = onlyNitro && (agree || group == "nitro");
      }
      ++molecules;
      moleculesAgreeing += allAgree;
      const KnownDifference* known = FindKnown(f, record.title);
      if (known != nullptr) knownSeen.insert(record.title);
      // With RDKit absent nitro groups cannot be told apart; only the known list is checked.
      if (!labels.empty()) {
        EXPECT_TRUE(allAgree || onlyNitro || known != nullptr)
            << kSdFiles[f] << " record " << r << " " << record.title;
      }
      if (known != nullptr) {
        EXPECT_FALSE(allAgree) << record.title << " now agrees: " << known->why;
      }
    }
  }

  std::printf("bond orders from 3D vs SD files: %u/%u molecules, %u/%u heavy atoms agree\n",
              moleculesAgreeing, molecules, heavyAgreeing, heavyAtoms);
  for (const auto& [group, tally] : byGroup)
    std::printf("  %-20s %5u/%5u\n", group.c_str(), tally.agree, tally.atoms);
  EXPECT_EQ(molecules, 575u);
  EXPECT_EQ(knownSeen.size(), std::size(kKnownDifferences));
}

}  // namespace

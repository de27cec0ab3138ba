// Cross-check of the molecule database on every record of the SD files of rdkit-data: each
// record read by index, in a random order, equals the same record read in sequence (title,
// atom and bond counts, canonical SMILES) and RDKit's SDMolSupplier[i] read in the same
// order (title, counts, and RDKit's canonical SMILES of both). Skipped when RDKit or the
// files are absent.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "chem/formats/mol_database.h"
#include "chem/formats/mol_reader.h"
#include "chem/model/graph_molecule.h"
#include "chem/perception/chirality.h"
#include "chem/smiles/smiles_writer.h"
#include "format_test_util.h"
#include "tests/support/temp_paths.h"
#include "tests/test_source_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace QvChem;

const char kPython[] = "/usr/bin/python3";
// Records whose canonical SMILES differ by perception, not by reading (file, index from 0).
// The centres of 1,4-disubstituted cyclohexanes have constitutionally equal ring branches and
// get no stereo here, while RDKit keeps their ring cis/trans as @ marks; RDKit drops the E/Z of
// an imine once its hydrogen is removed.
const std::set<std::string> kKnownSmilesDifferences = {
    "/usr/share/RDKit/Contrib/Fastcluster/testdata/cdk2.sdf 36",  // para ring
    "/usr/share/RDKit/Contrib/Fastcluster/testdata/cdk2.sdf 44",  // para ring
    "/usr/share/RDKit/Contrib/Fastcluster/testdata/cdk2.sdf 26",  // imine N-H
};

struct Record {
  std::string title;
  unsigned atoms = 0;
  unsigned bonds = 0;
  std::string smiles;
  bool operator==(const Record&) const = default;
};

// Stereo of 3D records comes from their coordinates, as RDKit's supplier takes it.
Record Describe(QvMolBase& mol) {
  if (mol.GetDimension() == 3) {
    Qv3DToAtomStereo(mol);
    Qv3DToBondStereo(mol);
  }
  return {mol.GetTitle(), mol.NumAtoms(), mol.NumBonds(), QvCreateSmiles(mol)};
}

TEST(MolDatabaseRdkitTest, RandomReadsOfEverySdRecordOfRdkitData) {
  for (const char* file : QvFormatTest::kRdkitSdFiles)
    if (!fs::exists(file)) GTEST_SKIP() << file << " is absent (package rdkit-data)";
  const std::string probe = std::string(kPython) + " -c 'import rdkit' >/dev/null 2>&1";
  if (std::system(probe.c_str()) != 0) GTEST_SKIP() << "python3-rdkit is absent";

  QvSystem::QvErrorHandler::SetErrorsFatal(false);
  QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Silent);
  const QvTest::TempFile ours("mol_database_ours.tsv");
  std::ofstream out(ours.Path());
  std::mt19937 random(20261216);
  size_t records = 0;
  for (const char* file : QvFormatTest::kRdkitSdFiles) {
    SCOPED_TRACE(file);
    std::vector<Record> sequential;
    {
      qvmolistream in(file);
      QvGraphMolecule mol;
      while (QvReadMolecule(in, mol)) sequential.push_back(Describe(mol));
    }
    QvMolDatabase db;
    ASSERT_TRUE(db.Open(file));
    ASSERT_EQ(db.NumMolecules(), sequential.size());
    std::vector<uint32_t> order(sequential.size());
    std::iota(order.begin(), order.end(), 0u);
    std::shuffle(order.begin(), order.end(), random);
    QvGraphMolecule mol;
    for (const uint32_t i : order) {
      ASSERT_TRUE(db.GetMolecule(mol, i)) << i;
      const Record record = Describe(mol);
      EXPECT_EQ(record, sequential[i]) << i << " " << record.title;
      out << file << '\t' << i << '\t' << record.title << '\t' << record.atoms << '\t'
          << record.bonds << '\t' << record.smiles << '\n';
    }
    records += order.size();
  }
  out.close();

  const fs::path script = QvTest::TestSourceFolder(__FILE__) / "mol_database_rdkit_reference.py";
  const std::string command =
      std::string(kPython) + " '" + script.string() + "' '" + ours.Path() + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string report;
  char buffer[4096];
  for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) != 0;) report.append(buffer, got);
  ASSERT_EQ(::pclose(pipe), 0) << report;
  std::istringstream lines(report);
  size_t total = 0, titles = 0, counts = 0, smiles = 0;
  lines >> total >> titles >> counts >> smiles;
  EXPECT_EQ(total, records);
  EXPECT_EQ(titles, records);
  EXPECT_EQ(counts, records);
  std::string line;
  std::getline(lines, line);
  size_t known = 0;
  while (std::getline(lines, line)) {
    if (line.rfind("  ", 0) == 0) continue;
    if (kKnownSmilesDifferences.count(line) != 0) ++known;
    else ADD_FAILURE() << "SMILES differ: " << line << "\n" << report;
  }
  EXPECT_EQ(known, kKnownSmilesDifferences.size());
  EXPECT_EQ(smiles + known, records);
  std::printf("%zu records read by index; RDKit agrees on %zu titles, %zu atom and bond counts, "
              "%zu canonical SMILES\n", records, titles, counts, smiles);
}

}  // namespace

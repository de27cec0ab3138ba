// Cross-check of molecule JSON with RDKit, Python's json module and jq, on the NCI molecules
// (with 2D coordinates from our layout) and every record of the SD files of rdkit-data. Each
// molecule is written as a JSON document with its SMILES; RDKit's side (the script beside this
// file) checks validity, compactness, a molecule built from the documented members, the SMILES
// member and the rounding of coordinates. Read back by us and written again, the documents of
// both the single- and the multi-conformer form keep their bytes. Skipped without RDKit.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../formats/format_test_util.h"  // the SD files of rdkit-data
#include "chem/binary/mol_json.h"
#include "chem/depict/layout_2d.h"
#include "chem/formats/mol_reader.h"
#include "chem/formats/mol_stream.h"
#include "chem/model/graph_molecule.h"
#include "chem/model/mc_molecule.h"
#include "chem/smiles/smiles_to_mol.h"
#include "foundation/error_handler.h"
#include "tests/support/temp_paths.h"
#include "tests/test_source_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace QvChem;

const char kPython[] = "/usr/bin/python3";
const char kNci[] = "/usr/share/RDKit/Data/NCI/first_5K.smi";
constexpr unsigned kFlavour = QvOFlavor::JSON::Default | QvOFlavor::JSON::SMILES |
                              QvOFlavor::JSON::PartialCharges;

bool HaveRdkit() {
  return std::system((std::string(kPython) + " -c 'import rdkit' >/dev/null 2>&1").c_str()) == 0;
}

std::vector<QvGraphMolecule> ReadFile(const std::string& path) {
  std::vector<QvGraphMolecule> mols;
  QvGraphMolecule mol;
  QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Silent);
  if (path.size() > 4 && path.substr(path.size() - 4) == ".smi") {
    std::ifstream lines(path);
    std::string line;
    while (std::getline(lines, line)) {
      if (line.empty()) continue;
      QvSmilesToMol(mol, line);
      QvGenerate2DCoords(mol, true);
      mols.push_back(mol);
    }
    return mols;
  }
  qvmolistream in(path);
  while (QvReadMolecule(in, mol)) mols.push_back(mol);
  return mols;
}

struct Tally {
  unsigned agree = 0, total = 0;
  std::string example;
  void Add(bool same, const std::string& label) {
    ++total;
    if (same) {
      ++agree;
    } else if (example.empty()) {
      example = label;
    }
  }
};

TEST(MolJSONRdkit, NciAndSdRecords) {
  if (!HaveRdkit()) GTEST_SKIP() << "RDKit is absent for " << kPython;
  if (!fs::exists(kNci)) GTEST_SKIP() << kNci << " is absent (package rdkit-data)";
  std::vector<std::string> files = {kNci};
  for (const char* sdf : QvFormatTest::kRdkitSdFiles)
    if (fs::exists(sdf)) files.push_back(sdf);

  const QvTest::TempFile docsPath("json_docs.tsv"), reportPath("json_report.tsv");
  std::ofstream docs(docsPath.Path());
  std::map<std::string, Tally> ours;
  QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Silent);
  for (unsigned number = 0; number < files.size(); ++number) {
    const std::vector<QvGraphMolecule> mols = ReadFile(files[number]);
    for (unsigned index = 0; index < mols.size(); ++index) {
      const QvGraphMolecule& mol = mols[index];
      if (mol.NumAtoms() == 0) continue;
      const std::string label = files[number] + " #" + std::to_string(index);
      std::string text;
      QvJSONMolToString(text, mol, kFlavour);
      docs << number << '\t' << index << '\t' << text << '\n';

      QvGraphMolecule back;
      const bool read = QvJSONParseMol(back, text);
      ours["read back (single conformer)"].Add(read, label);
      std::string again;
      QvJSONMolToString(again, back, kFlavour);
      ours["written again: same bytes (single conformer)"].Add(again == text, label);

      const QvMCMol<float> mc(mol);
      std::string mcText;
      QvJSONMCMolToString(mcText, mc, kFlavour);
      QvMCMol<float> mcBack;
      ours["read back (multi-conformer)"].Add(QvJSONParseMCMol(mcBack, mcText), label);
      QvJSONMCMolToString(again, mcBack, kFlavour);
      ours["written again: same bytes (multi-conformer)"].Add(again == mcText, label);
    }
  }
  docs.close();

  std::string command =
      std::string(kPython) + " '" +
      (QvTest::TestSourceFolder(__FILE__) / "mol_json_rdkit_reference.py").string() + "' '" +
      docsPath.Path() + "' '" + reportPath.Path() + "'";
  for (const std::string& file : files) command += " '" + file + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);

  std::map<std::string, std::pair<unsigned, unsigned>> theirs;
  std::ifstream report(reportPath.Path());
  std::string line;
  while (std::getline(report, line)) {
    std::stringstream fields(line);
    std::string name, agree, total, examples;
    std::getline(fields, name, '\t');
    std::getline(fields, agree, '\t');
    std::getline(fields, total, '\t');
    std::getline(fields, examples);
    theirs[name] = {std::stoul(agree), std::stoul(total)};
    std::cout << name << ": " << agree << " / " << total
              << (examples.empty() ? "" : "  e.g. " + examples) << "\n";
  }
  for (const auto& [name, tally] : ours) {
    std::cout << name << ": " << tally.agree << " / " << tally.total
              << (tally.example.empty() ? "" : "  e.g. " + tally.example) << "\n";
    EXPECT_EQ(tally.agree, tally.total) << name;
  }

  // Every document is JSON, compact, and rounds as documented.
  for (const char* exact : {"valid JSON (python json)", "valid JSON (jq -e .)", "compact",
                            "coordinates = floor(x*1e5+0.5)/1e5"}) {
    ASSERT_TRUE(theirs.count(exact)) << exact;
    EXPECT_EQ(theirs[exact].first, theirs[exact].second) << exact;
  }
  // Known differences. Graph: RDKit's RemoveHs keeps the hydrogen of an imine nitrogen of
  // cdk2.sdf #26 on the source only. SMILES without stereo: our SMILES writer writes iodine
  // with two bonds as a plain "I", which RDKit reads with a hydrogen (7 NCI molecules), and the
  // hexafluorophosphate anion of NCI #4780 as "FP(F)(F)(F)(F)F", without its charge. With
  // stereo: the writer perceives stereo from coordinates, and the NCI molecules get theirs
  // from our 2D layout, so double bonds the source leaves open get a geometry (549).
  const auto& graph = theirs["graph, charges, isotopes, hydrogens -> canonical SMILES"];
  EXPECT_GE(graph.first + 1, graph.second);
  const auto& smiles = theirs["\"smiles\" member, canonical SMILES without stereo"];
  EXPECT_GE(smiles.first + 8, smiles.second);
}

}  // namespace

// Cross-checks of the InChI writer and reader with independent software: the InChI tool of
// Debian's libinchi-bin (the same library version, its own molfile reader) and RDKit's npm
// build (its own InChI version). Every SD record of rdkit-data, the NCI SMILES set and the
// stereo molecules of rdkit-data are compared, and each InChI made here is parsed back and
// made again. Differences by design are listed with their reasons. Skipped when a peer or
// the data is absent.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "chem/formats/inchi_reader.h"
#include "chem/formats/inchi_writer.h"
#include "chem/formats/mol_reader.h"
#include "chem/formats/mol_writer.h"
#include "chem/model/graph_molecule.h"
#include "chem/smiles/smiles_to_mol.h"
#include "format_test_util.h"
#include "tests/support/temp_paths.h"
#include "tests/test_source_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace QvChem;

constexpr char kRdkitJsVersion[] = "2025.3.4-1.0.0";
const char kNciSmiles[] = "/usr/share/RDKit/Data/NCI/first_5K.smi";

struct Identifier {
  std::string inchi, key;
  bool operator==(const Identifier& other) const { return inchi == other.inchi && key == other.key; }
};
using Identifiers = std::map<std::pair<std::string, int>, Identifier>;

fs::path RdkitJsDir() {
  if (const char* dir = std::getenv("QVFP_RDKIT_JS_DIR")) return dir;
  const char* cache = std::getenv("XDG_CACHE_HOME");
  const char* home = std::getenv("HOME");
  const fs::path base = cache ? fs::path(cache) : fs::path(home ? home : "/tmp") / ".cache";
  return base / "qvfp" / (std::string("rdkit-js-") + kRdkitJsVersion) / "node_modules" / "@rdkit" / "rdkit";
}

bool HaveRdkitJs() {
  return std::system("node --version >/dev/null 2>&1") == 0 && fs::exists(RdkitJsDir() / "dist" / "RDKit_minimal.js");
}

// The InChI tool: upstream calls it inchi-1, Debian installs it as inchi_main.
std::string InChITool() {
  for (const char* name : {"inchi-1", "inchi_main"})
    if (std::system(("command -v " + std::string(name) + " >/dev/null 2>&1").c_str()) == 0) return name;
  return std::string();
}

// The tool's InChIs and keys of every record of an SD file, by structure number.
std::map<int, Identifier> ToolReading(const std::string& tool, const fs::path& sdf) {
  const QvTest::TempFile out("tool.txt"), log("tool.log"), problems("tool.prb");
  const std::string command = tool + " '" + sdf.string() + "' '" + out.Path() + "' '" + log.Path() +
                              "' '" + problems.Path() + "' -W60 -Key -AuxNone >/dev/null 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0);
  std::map<int, Identifier> result;
  std::ifstream in(out.Path());
  std::string line;
  int structure = 0;
  while (std::getline(in, line)) {
    if (line.rfind("Structure: ", 0) == 0) structure = std::stoi(line.substr(11));
    else if (line.rfind("InChI=", 0) == 0) result[structure].inchi = line;
    else if (line.rfind("InChIKey=", 0) == 0) result[structure].key = line.substr(9);
  }
  return result;
}

Identifiers RdkitReading(const std::vector<std::pair<std::string, std::string>>& files) {
  const fs::path script = QvTest::TestSourceFolder(__FILE__) / "inchi_rdkit_js_reference.js";
  const QvTest::TempFile out("rdkit_inchi.tsv");
  std::string command =
      "node '" + script.string() + "' '" + RdkitJsDir().string() + "' '" + out.Path() + "'";
  for (const auto& [label, path] : files) command += " '" + label + "=" + path + "'";
  EXPECT_EQ(std::system(command.c_str()), 0);
  Identifiers result;
  std::ifstream in(out.Path());
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::stringstream split(line);
    std::string field;
    while (std::getline(split, field, '\t')) f.push_back(field);
    if (f.size() == 4) result[{f[0], std::stoi(f[1])}] = {f[2], f[3]};
  }
  return result;
}

// Ours, through the INCHI and INCHIKEY writers with their default stereo.
Identifier Ours(const QvMolBase& mol) {
  Identifier id;
  QvWriteMolToString(id.inchi, QvFormat::INCHI, 0x4002, false, mol);
  QvWriteMolToString(id.key, QvFormat::INCHIKEY, 0x4002, false, mol);
  if (!id.inchi.empty()) id.inchi.pop_back();
  if (!id.key.empty()) id.key.pop_back();
  return id;
}


TEST(InChIPeerTest, EverySdRecordAgreesWithTheToolAndRdkit) {
  for (const char* file : QvFormatTest::kRdkitSdFiles)
    if (!fs::exists(file)) GTEST_SKIP() << file << " is absent (package rdkit-data)";
  const std::string tool = InChITool();
  if (tool.empty()) GTEST_SKIP() << "the InChI tool is absent (package libinchi-bin)";
  QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Silent);
  QvSystem::QvErrorHandler::SetErrorsFatal(false);
  std::vector<std::pair<std::string, std::string>> files;
  Identifiers ours;
  size_t records = 0, toolSame = 0, rdkitSame = 0;
  for (const char* file : QvFormatTest::kRdkitSdFiles) {
    const std::string name = fs::path(file).stem().string();
    files.push_back({name, file});
    const std::map<int, Identifier> theirs = ToolReading(tool, file);
    qvmolistream in(file);
    QvGraphMolecule mol;
    for (int number = 1; QvReadMolecule(in, mol); ++number) {
      ++records;
      const Identifier id = ours[{name, number}] = Ours(mol);
      const auto found = theirs.find(number);
      const bool same = found != theirs.end() && found->second == id;
      toolSame += same;
      EXPECT_TRUE(same) << name << " " << number << "\n  ours: " << id.inchi << "\n  tool: "
                        << (found != theirs.end() ? found->second.inchi : "none");
    }
  }
  if (HaveRdkitJs()) {
    const Identifiers rdkit = RdkitReading(files);
    for (const auto& [record, id] : ours) {
      const auto found = rdkit.find(record);
      const bool same = found != rdkit.end() && found->second == id;
      rdkitSame += same;
      EXPECT_TRUE(same) << record.first << " " << record.second << "\n  ours:  " << id.inchi
                        << "\n  RDKit: " << (found != rdkit.end() ? found->second.inchi : "none");
    }
  }
  std::cout << "SD records " << records << ": the same InChI and key as the tool " << toolSame
            << ", as RDKit " << rdkitSame << "\n";
}

// Lines of the SMILES sets where a peer differs, with the reason.
// The tool reads our SD record, whose 2D drawing fixes a geometry for double bonds the SMILES
// left open: C=N of imines, oximes and hydrazones and double bonds of porphyrin and other
// large rings are stereogenic to InChI but not to this library's perception, so the writer
// does not mark them "either" and the tool reads E/Z from the drawing ("?" here).
const char kDrawnDoubleBond[] = "E/Z read from the drawing of a double bond left open";
// The layout draws a bridged ring system without a template poorly, or, once, gives up
// (record without coordinates, stereo kept only as parities, which the tool does not read).
const char kDrawing[] = "stereo the tool cannot read from our drawing";
// Charge-separated hypervalent anions (perchlorate written [O-][Cl+3]([O-])([O-])[O-],
// H-phosphonate [P+](=O)O): RDKit's bundled, newer InChI normalises their charges and
// mobile protons differently from the library here.
const char kVersion[] = "charge and proton layers of a newer InChI version";
// RDKit refuses the SMILES (hypervalent atoms) or makes no InChI from it.
const char kRefused[] = "RDKit refuses the molecule";
const std::map<std::pair<std::string, int>, const char*> kToolDifferences = {
    {{"nci", 863}, kDrawnDoubleBond},   {{"nci", 864}, kDrawnDoubleBond},
    {{"nci", 865}, kDrawnDoubleBond},   {{"nci", 1359}, kDrawnDoubleBond},
    {{"nci", 2615}, kDrawnDoubleBond},  {{"nci", 3187}, kDrawnDoubleBond},
    {{"nci", 4719}, kDrawnDoubleBond},  {{"nci", 4941}, kDrawnDoubleBond},
    {{"nci", 4947}, kDrawnDoubleBond},  {{"stereo", 7}, kDrawnDoubleBond},
    {{"stereo", 118}, kDrawnDoubleBond}, {{"stereo", 295}, kDrawnDoubleBond},
    {{"stereo", 652}, kDrawnDoubleBond}, {{"stereo", 654}, kDrawnDoubleBond},
    {{"stereo", 289}, kDrawing},
};
const std::map<std::pair<std::string, int>, const char*> kRdkitDifferences = {
    {{"nci", 2098}, kRefused},   {{"nci", 2898}, kRefused},  {{"nci", 3227}, kRefused},
    {{"nci", 3370}, kRefused},   {{"nci", 3400}, kRefused},  {{"nci", 4509}, kRefused},
    {{"nci", 4596}, kRefused},   {{"nci", 4597}, kRefused},  {{"nci", 4781}, kRefused},
    {{"stereo", 205}, kVersion}, {{"stereo", 450}, kVersion}, {{"stereo", 551}, kVersion},
    {{"stereo", 624}, kVersion}, {{"stereo", 844}, kVersion},
};
// InChIs whose structure, rebuilt by the library and made into an InChI again, differ: the
// library rebuilds charge-separated perchlorates and phosphates with their protons moved
// (the /q and /p layers change), a sulfonated hydrazone as its other tautomer, and the
// isotopic stereo sublayer of a deuterated chain is made afresh without its /m1.
const char kRebuilt[] = "the library's rebuilt structure has another InChI";
const std::map<std::pair<std::string, int>, const char*> kParseBackDifferences = {
    {{"stereo", 205}, kRebuilt}, {{"stereo", 450}, kRebuilt}, {{"stereo", 551}, kRebuilt},
    {{"stereo", 624}, kRebuilt}, {{"stereo", 708}, kRebuilt}, {{"stereo", 749}, kRebuilt},
    {{"stereo", 844}, kRebuilt},
};

void CheckSmilesSet(const std::string& label, const fs::path& smiles, const std::string& tool) {
  std::vector<QvGraphMolecule> mols;
  std::vector<int> lineOf;
  {
    std::ifstream in(smiles);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
      QvGraphMolecule mol;
      if (!QvSmilesToMol(mol, line.substr(0, line.find_first_of(" \t")))) continue;
      mols.push_back(std::move(mol));
      lineOf.push_back(number);
    }
  }
  // Our SD records of the molecules, for the tool.
  const QvTest::TempFile sdf(label + "_inchi.sdf");
  {
    qvmolostream out(sdf.Path());
    for (const QvGraphMolecule& mol : mols) EXPECT_EQ(QvWriteConstMolecule(out, mol), 0u);
  }
  const std::map<int, Identifier> fromTool = ToolReading(tool, sdf.Path());
  const Identifiers fromRdkit =
      HaveRdkitJs() ? RdkitReading({{label, smiles.string()}}) : Identifiers();
  size_t toolSame = 0, rdkitSame = 0, parsedSame = 0;
  for (size_t i = 0; i < mols.size(); ++i) {
    const std::pair<std::string, int> record{label, lineOf[i]};
    const Identifier id = Ours(mols[i]);
    ASSERT_FALSE(id.inchi.empty()) << label << " " << lineOf[i];
    const auto tool = fromTool.find(static_cast<int>(i + 1));
    const bool sameAsTool = tool != fromTool.end() && tool->second == id;
    toolSame += sameAsTool;
    EXPECT_EQ(sameAsTool, !kToolDifferences.count(record)) << label << " line " << lineOf[i]
        << "\n  ours: " << id.inchi << "\n  tool: " << (tool != fromTool.end() ? tool->second.inchi : "none");
    if (!fromRdkit.empty()) {
      const auto rdkit = fromRdkit.find(record);
      const bool sameAsRdkit = rdkit != fromRdkit.end() && rdkit->second == id;
      rdkitSame += sameAsRdkit;
      EXPECT_EQ(sameAsRdkit, !kRdkitDifferences.count(record)) << label << " line " << lineOf[i]
          << "\n  ours:  " << id.inchi << "\n  RDKit: " << (rdkit != fromRdkit.end() ? rdkit->second.inchi : "none");
    }
    QvGraphMolecule back;
    const bool parsed = QvParseInChI(back, id.inchi);
    const bool again = parsed && QvCreateInChI(back, QvInChIOptions(0x2)) == id.inchi;
    parsedSame += again;
    EXPECT_EQ(again, !kParseBackDifferences.count(record)) << label << " line " << lineOf[i] << ": "
                                                           << id.inchi;
  }
  std::cout << label << ": " << mols.size() << " molecules; the same InChI and key as the tool "
            << toolSame << ", as RDKit " << rdkitSame << "; parsed back to the same InChI "
            << parsedSame << "\n";
}

TEST(InChIPeerTest, SmilesSetsAgreeAndParseBack) {
  if (!fs::exists(kNciSmiles)) GTEST_SKIP() << kNciSmiles << " is absent (package rdkit-data)";
  const std::string tool = InChITool();
  if (tool.empty()) GTEST_SKIP() << "the InChI tool is absent (package libinchi-bin)";
  QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Silent);
  QvSystem::QvErrorHandler::SetErrorsFatal(false);
  CheckSmilesSet("nci", kNciSmiles, tool);
  // The molecules of rdkit-data with stereo, as the layout cross-check collects them.
  if (std::system("/usr/bin/python3 -c 'import rdkit' >/dev/null 2>&1") != 0) return;
  const fs::path script = QvTest::TestSourceFolder(__FILE__).parent_path() / "depict" /
                          "layout_2d_rdkit_reference.py";
  const QvTest::TempFile set("inchi_stereo_set.smi");
  ASSERT_EQ(
      std::system(
          ("/usr/bin/python3 '" + script.string() + "' stereo-set '" + set.Path() + "'").c_str()),
      0);
  CheckSmilesSet("stereo", set.Path(), tool);
}

}  // namespace

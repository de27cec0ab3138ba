// Our 2D layouts looked at as a chemist would, beside RDKit's Compute2DCoords on the same
// molecules: the NCI 5K set of the Debian package rdkit-data for clashes, bond lengths and
// crossing bonds, and the molecules of rdkit-data with stereo for E/Z and R/S read back from
// the drawing. The reference script prints the table; clashes and crossing bonds are held to
// RDKit's figures, the other bounds are loose, to catch a layout that went wrong. Skipped
// when RDKit or the data is absent.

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

#include "chem/depict/layout_2d.h"
#include "chem/model/mol_handles.h"
#include "chem/perception/atom_queries.h"
#include "chem/perception/chirality.h"
#include "chem/smiles/smiles_to_mol.h"
#include "foundation/error_handler.h"
#include "layout_test_util.h"
#include "tests/support/peer_tools.h"
#include "tests/support/rdkit_data.h"
#include "tests/support/temp_paths.h"
#include "tests/test_source_folder.h"

namespace {

using QvTest::kNciFile;
using QvTest::kPython;

namespace fs = std::filesystem;

// Lines of the stereo set (as the reference script writes it) whose acyclic stereo double
// bonds do not read back from our coordinates, with the reason. A bridged ring system without
// a template would be drawn as unjoined polygons, which bends the bonds at a double bond on it.
const std::map<int, const char*> kKnownStereoDifferences = {};

fs::path ReferenceScript() {
  return QvTest::TestSourceFolder(__FILE__) / "layout_2d_rdkit_reference.py";
}

bool HaveRdkit() { return fs::exists(kNciFile) && QvTest::PythonHas("rdkit numpy"); }

std::vector<std::string> ReadSmiles(const fs::path& path) {
  std::vector<std::string> smiles;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string text;
    if (fields >> text) smiles.push_back(text);
  }
  return smiles;
}

// Lays out every molecule and writes "line<TAB>SMILES<TAB>x,y,Z ..." for the script.
void WriteLayouts(const std::vector<std::string>& smiles, const fs::path& out) {
  std::ofstream file(out);
  for (size_t i = 0; i < smiles.size(); ++i) {
    QvChem::QvGraphMol mol(1);
    QvChem::QvSmilesToMol(mol, smiles[i]);
    EXPECT_TRUE(QvChem::QvGenerate2DCoords(mol, false)) << smiles[i];
    file << i + 1 << '\t' << smiles[i] << '\t';
    bool first = true;
    for (const QvChem::QvAtomBase* atom : QvLayoutTest::Atoms(mol)) {
      float x, y, z;
      mol->GetCoords(atom, x, y, z);
      file << (first ? "" : " ") << x << ',' << y << ',' << atom->GetAtomicNum();
      first = false;
    }
    file << '\n';
  }
}

// Runs the script's measurement and reads its "name value" summary.
std::map<std::string, double> Measure(const fs::path& layouts) {
  const QvTest::TempFile summary("layout_2d_rdkit_summary");
  const std::string command = std::string(kPython) + " '" + ReferenceScript().string() +
                              "' measure '" + layouts.string() + "' '" + summary.Path() + "'";
  std::map<std::string, double> values;
  if (std::system(command.c_str()) != 0) return values;
  std::ifstream in(summary.Path());
  std::string name;
  double value;
  while (in >> name >> value) values[name] = value;
  return values;
}

TEST(Layout2DRdkit, NciLayoutsLookAsGoodAsRdkits) {
  if (!HaveRdkit()) GTEST_SKIP() << "RDKit or " << kNciFile << " not available";
  QvSystem::QvErrorHandler::SetLevel(QvSystem::QvErrorLevel::Silent);
  const QvTest::TempFile layouts("layout_2d_nci");
  WriteLayouts(ReadSmiles(kNciFile), layouts.Path());
  QvSystem::QvErrorHandler::SetLevel(QvSystem::QvErrorLevel::Info);
  const std::map<std::string, double> v = Measure(layouts.Path());
  ASSERT_FALSE(v.empty()) << "the reference script failed";
  EXPECT_GE(v.at("ours_molecules"), 4950);
  // RDKit's figures on this set: about 1.6% with a clash, 1.6% with a crossing bond.
  EXPECT_LE(v.at("ours_clash"), v.at("rdkit_clash"));
  EXPECT_LE(v.at("ours_crossing"), v.at("rdkit_crossing"));
  // Bridged systems take RDKit's drawings of their skeletons from the ring templates, with
  // weights that put substituents of symmetric skeletons outside their rings.
  EXPECT_GE(v.at("ours_bridged"), 60);
  EXPECT_LE(v.at("ours_bridged_clash"), v.at("rdkit_bridged_clash"));
  EXPECT_LE(v.at("ours_bridged_crossing"), v.at("rdkit_bridged_crossing"));
  // X-H bonds at 0.75, crowded ones at 1.2 and stretched ones at 1.75 widen the spread.
  EXPECT_LE(v.at("ours_spread"), 0.05);
  EXPECT_LE(v.at("ours_odd"), 0.10);
}

TEST(Layout2DRdkit, StereoReadsBackFromTheDrawing) {
  if (!HaveRdkit()) GTEST_SKIP() << "RDKit or " << kNciFile << " not available";
  const QvTest::TempFile set("layout_2d_stereo_set");
  const std::string command = std::string(kPython) + " '" + ReferenceScript().string() +
                              "' stereo-set '" + set.Path() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::vector<std::string> smiles = ReadSmiles(set.Path());
  ASSERT_GT(smiles.size(), 500u);

  // Our own reading of the drawn double bonds, bond by bond.
  QvSystem::QvErrorHandler::SetLevel(QvSystem::QvErrorLevel::Silent);
  std::set<int> wrong;
  unsigned checked = 0;
  for (size_t i = 0; i < smiles.size(); ++i) {
    QvChem::QvGraphMol mol(1);
    QvChem::QvSmilesToMol(mol, smiles[i]);
    ASSERT_TRUE(QvChem::QvGenerate2DCoords(mol, false));
    QvChem::QvGraphMol drawn(mol.Get());
    QvChem::Qv3DToBondStereo(drawn);
    const std::vector<QvChem::QvBondBase*> stored = QvLayoutTest::Bonds(mol);
    const std::vector<QvChem::QvBondBase*> read = QvLayoutTest::Bonds(drawn);
    const std::vector<QvChem::QvAtomBase*> readAtoms = QvLayoutTest::Atoms(drawn);
    for (size_t b = 0; b < stored.size(); ++b) {
      const QvChem::QvBondBase& bond = *stored[b];
      if (bond.IsInRing() || !bond.HasStereoSpecified(QvChem::QvBondStereo::CisTrans)) continue;
      QvChem::QvAtomBase* p = QvChem::QvGetOtherNbr(*bond.GetBgn(), bond.GetEnd());
      QvChem::QvAtomBase* q = QvChem::QvGetOtherNbr(*bond.GetEnd(), bond.GetBgn());
      const unsigned want = bond.GetStereo({p, q}, QvChem::QvBondStereo::CisTrans);
      if (want == 0) continue;
      ++checked;
      if (read[b]->GetStereo({readAtoms[p->GetIdx()], readAtoms[q->GetIdx()]},
                             QvChem::QvBondStereo::CisTrans) != want)
        wrong.insert(static_cast<int>(i + 1));
    }
  }
  QvSystem::QvErrorHandler::SetLevel(QvSystem::QvErrorLevel::Info);
  EXPECT_GT(checked, 400u);
  for (const int line : wrong)
    EXPECT_TRUE(kKnownStereoDifferences.count(line)) << "line " << line << ": " << smiles[line - 1];
  for (const auto& [line, why] : kKnownStereoDifferences)
    EXPECT_TRUE(wrong.count(line)) << "line " << line << " now reads back (" << why << ")";

  // The same drawings written as molfiles by RDKit, which picks the wedges, and read back.
  const QvTest::TempFile layouts("layout_2d_stereo");
  QvSystem::QvErrorHandler::SetLevel(QvSystem::QvErrorLevel::Silent);
  WriteLayouts(smiles, layouts.Path());
  QvSystem::QvErrorHandler::SetLevel(QvSystem::QvErrorLevel::Info);
  const std::map<std::string, double> v = Measure(layouts.Path());
  ASSERT_FALSE(v.empty()) << "the reference script failed";
  EXPECT_EQ(v.at("skipped"), 0);
  EXPECT_GE(v.at("ours_ez"), 0.95);  // ring double bonds of macrocycles are not steered
  EXPECT_GE(v.at("ours_rs"), 0.99);
  EXPECT_GE(v.at("ours_stereo_all"), v.at("rdkit_stereo_all") - 0.02);
  EXPECT_LE(v.at("ours_clash"), v.at("rdkit_clash"));
  EXPECT_LE(v.at("ours_crossing"), v.at("rdkit_crossing"));
  EXPECT_GE(v.at("ours_bridged"), 80);
  EXPECT_LE(v.at("ours_bridged_clash"), v.at("rdkit_bridged_clash"));
  EXPECT_LE(v.at("ours_bridged_crossing"), v.at("rdkit_bridged_crossing"));
}

}  // namespace

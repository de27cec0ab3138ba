// Cross-check of secondary structure against Debian's mkdssp on the protein PDB files of
// rdkit-data. The proteins are read without hydrogens, given bond orders and implicit
// hydrogens from 3D, and perceived; each residue's helix and strand assignment is compared
// with DSSP's. The rules here are simpler than DSSP's (no bulges, helices from runs of two
// turns, later helix sizes overwriting earlier ones), so residues at the ends of helices and
// strands may differ. Skipped when mkdssp or the files are absent.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "chem/model/graph_molecule.h"
#include "chem/perception/bond_orders_3d.h"
#include "chem/perception/hydrogens.h"
#include "chem/model/residue.h"
#include "chem/perception/rings.h"
#include "chem/perception/secondary_structure.h"
#include "foundation/error_handler.h"
#include "tests/chem/perception/structure_files.h"
#include "tests/support/temp_paths.h"

namespace {

namespace fs = std::filesystem;
namespace SS = QvChem::QvSecondaryStructure;

const char kMkdssp[] = "/usr/bin/mkdssp";
const char kDataDir[] = "/usr/share/RDKit/Contrib/CalcLigRMSD/data/";

using ResidueKey = std::tuple<char, int, char>;  // chain, number, insert code

// DSSP's one-letter code per residue.
std::map<ResidueKey, char> RunDssp(const std::string& pdb) {
  std::map<ResidueKey, char> codes;
  const QvTest::TempFile output("dssp.dssp");
  const std::string command = std::string(kMkdssp) + " --output-format dssp '" + pdb + "' '" +
                              output.Path() + "' >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) return codes;
  std::ifstream in(output.Path());
  std::string line;
  bool table = false;
  while (std::getline(in, line)) {
    if (!table) {
      table = line.rfind("  #  RESIDUE", 0) == 0;
      continue;
    }
    if (line.size() < 17 || line[13] == '!') continue;
    codes[{line[11], std::atoi(line.substr(5, 5).c_str()), line[10]}] = line[16];
  }
  return codes;
}

struct Agreement {
  unsigned both = 0, dsspOnly = 0, oursOnly = 0;
  double Recall() const { return both == 0 ? 0.0 : double(both) / (both + dsspOnly); }
  double Precision() const { return both == 0 ? 0.0 : double(both) / (both + oursOnly); }
  void Add(bool dssp, bool ours) {
    both += dssp && ours;
    dsspOnly += dssp && !ours;
    oursOnly += ours && !dssp;
  }
};

TEST(SecondaryStructureDsspTest, HelicesAndStrandsAgreeWithDssp) {
  if (!fs::exists(kMkdssp)) GTEST_SKIP() << "mkdssp is not installed";
  const QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Error);
  Agreement helix, strand;
  unsigned proteins = 0;
  for (const char* name : {"5dpv.pdb", "5dt0.pdb", "6c83.pdb"}) {
    const std::string path = std::string(kDataDir) + name;
    if (!fs::exists(path)) continue;
    const std::map<ResidueKey, char> dssp = RunDssp(path);
    ASSERT_FALSE(dssp.empty()) << name;

    QvChem::QvGraphMolecule mol;
    ASSERT_TRUE(QvTest::ReadPdbFile(path, mol, false));
    QvChem::QvPerceiveRings(mol);
    QvChem::QvPerceiveBondOrders(mol);
    QvChem::QvAssignImplicitHydrogens(mol);
    ASSERT_TRUE(QvChem::QvPerceiveSecondaryStructure(mol, true)) << name;
    ++proteins;

    Agreement fileHelix, fileStrand;
    const QvChem::QvIsCAlpha isCAlpha;
    std::unique_ptr<QvSystem::QvIterBase<QvChem::QvAtomBase>> atoms(mol.GetAtoms(isCAlpha));
    for (; atoms->IsValid(); atoms->Next()) {
      const QvChem::QvResidue& residue = QvChem::QvAtomGetResidue(*atoms->Target());
      const auto found =
          dssp.find({residue.GetChainID()[0], residue.GetResidueNumber(), residue.GetInsertCode()});
      if (found == dssp.end()) continue;
      const unsigned code = QvChem::QvSecondaryStructureCode(residue.GetSecondaryStructure());
      const bool ourHelix = (code & ~SS::LeftHanded) == SS::AlphaHelix;
      const bool ourStrand = (code & SS::Strand) != 0;
      fileHelix.Add(found->second == 'H', ourHelix);
      fileStrand.Add(found->second == 'E', ourStrand);
    }
    std::printf("%s: alpha helix recall %.3f precision %.3f; strand recall %.3f precision %.3f\n",
                name, fileHelix.Recall(), fileHelix.Precision(), fileStrand.Recall(),
                fileStrand.Precision());
    for (Agreement* total : {&helix, &strand}) {
      const Agreement& part = total == &helix ? fileHelix : fileStrand;
      total->both += part.both, total->dsspOnly += part.dsspOnly, total->oursOnly += part.oursOnly;
    }
  }
  if (proteins == 0) GTEST_SKIP() << "rdkit-data is not installed";
  std::printf(
      "all: alpha helix recall %.3f precision %.3f (%u residues); strand recall %.3f "
      "precision %.3f (%u residues)\n",
      helix.Recall(), helix.Precision(), helix.both + helix.dsspOnly, strand.Recall(),
      strand.Precision(), strand.both + strand.dsspOnly);
  EXPECT_GE(helix.Recall(), 0.85);
  EXPECT_GE(helix.Precision(), 0.85);
  EXPECT_GE(strand.Recall(), 0.85);
  EXPECT_GE(strand.Precision(), 0.85);
}

// Amide hydrogens the proteins do not hold are taken where placing them would put them: with
// their polar hydrogens added and placed, every residue gets the same value.
TEST(SecondaryStructureDsspTest, ImplicitAmideHydrogensActAsPlacedOnes) {
  const QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Error);
  unsigned proteins = 0;
  for (const char* name : {"5dpv.pdb", "6c83.pdb"}) {
    const std::string path = std::string(kDataDir) + name;
    if (!fs::exists(path)) continue;
    std::vector<int> values[2];
    for (int placed = 0; placed < 2; ++placed) {
      QvChem::QvGraphMolecule mol;
      ASSERT_TRUE(QvTest::ReadPdbFile(path, mol, false));
      QvChem::QvPerceiveRings(mol);
      QvChem::QvPerceiveBondOrders(mol);
      QvChem::QvAssignImplicitHydrogens(mol);
      if (placed) QvChem::QvAddExplicitHydrogens(mol, true, true);
      ASSERT_TRUE(QvChem::QvPerceiveSecondaryStructure(mol, true)) << name;
      const QvChem::QvIsCAlpha isCAlpha;
      std::unique_ptr<QvSystem::QvIterBase<QvChem::QvAtomBase>> atoms(mol.GetAtoms(isCAlpha));
      for (; atoms->IsValid(); atoms->Next())
        values[placed].push_back(
            QvChem::QvAtomGetResidue(*atoms->Target()).GetSecondaryStructure());
    }
    ++proteins;
    ASSERT_EQ(values[0].size(), values[1].size()) << name;
    for (std::size_t i = 0; i < values[0].size(); ++i)
      EXPECT_EQ(values[1][i], values[0][i]) << name << " residue " << i;
  }
  if (proteins == 0) GTEST_SKIP() << "rdkit-data is not installed";
}

}  // namespace

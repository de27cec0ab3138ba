// Molecular formula and weight: Hill order, charges, isotopes and the dummy slot on small
// molecules, and a cross-check against RDKit's CalcMolFormula, MolWt and ExactMolWt on the
// 5,000 NCI molecules of rdkit-data (skipped when RDKit or the file is absent).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "chem/model/element_data.h"
#include "chem/model/graph_molecule.h"
#include "chem/perception/hydrogens.h"
#include "chem/perception/molecular_formula.h"
#include "chem/smiles/smiles_to_mol.h"
#include "foundation/error_handler.h"
#include "tests/support/peer_tools.h"
#include "tests/support/rdkit_data.h"
#include "tests/support/temp_paths.h"
#include "tests/test_source_folder.h"

namespace {

using QvTest::kNciFile;
using QvTest::kPython;

namespace fs = std::filesystem;

std::string Formula(const std::string& smiles, bool isotopes = false) {
  QvChem::QvGraphMolecule mol;
  EXPECT_TRUE(QvChem::QvSmilesToMol(mol, smiles)) << smiles;
  std::string formula = "unchanged";
  QvChem::QvMolecularFormula(formula, mol, isotopes);
  return formula;
}

TEST(MolecularFormulaTest, HillOrderChargesAndIsotopes) {
  struct Case {
    const char* smiles;
    bool isotopes;
    const char* formula;
  } cases[] = {
      {"CCO", false, "C2H6O"},
      {"O", false, "H2O"},
      {"[Na+].[Cl-]", false, "ClNa"},
      {"[NH4+]", false, "H4N+"},
      {"[O-]S([O-])(=O)=O", false, "O4S-2"},
      {"[Fe+3]", false, "Fe+3"},
      {"[C]", false, "C"},
      {"[C]*", false, "CX"},  // the dummy atom between W and Xe
      {"[W].[Xe].*", false, "WXXe"},
      {"[Og].[O]", false, "OOg"},
      {"[2H]O[2H]", true, "D2O"},
      {"[2H]C", true, "CH3D"},
      {"[2H]C", false, "CH4"},
      {"[3H]C([2H])", true, "CH2DT"},
      {"", false, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Formula(c.smiles, c.isotopes), c.formula) << c.smiles;
}

TEST(MolecularFormulaTest, WeightsFromAverageAndIsotopeMasses) {
  const auto weight = [](const std::string& smiles, bool isotopes) {
    QvChem::QvGraphMolecule mol;
    EXPECT_TRUE(QvChem::QvSmilesToMol(mol, smiles)) << smiles;
    return QvChem::QvGetMolecularWeight(mol, isotopes);
  };
  const double h = QvChem::QvGetAverageWeight(1), c = QvChem::QvGetAverageWeight(6);
  EXPECT_DOUBLE_EQ(weight("C", false), c + 4 * h);
  EXPECT_DOUBLE_EQ(weight("[13CH4]", true), QvChem::QvGetIsotopicWeight(6, 13) + 4 * h);
  EXPECT_DOUBLE_EQ(weight("[13CH4]", false), c + 4 * h);
  EXPECT_DOUBLE_EQ(weight("[99CH4]", true), c + 4 * h);  // not in the isotope table
  EXPECT_DOUBLE_EQ(weight("", true), 0.0);
}

struct RdkitValues {
  std::string formula;
  double weight = 0, exact = 0;
};

struct RdkitReference {
  std::vector<double> averageWeight;  // by atomic number; 0 unused
  std::map<int, RdkitValues> molecules;
};

RdkitReference RdkitReading() {
  const fs::path script = QvTest::TestSourceFolder(__FILE__) / "molecular_formula_rdkit_reference.py";
  const QvTest::TempFile output("molecular_formula_rdkit.tsv");
  const std::string command = std::string(kPython) + " '" + script.string() + "' '" + kNciFile +
                              "' '" + output.Path() + "' 2>/dev/null";
  RdkitReference reference;
  if (std::system(command.c_str()) != 0) return reference;
  std::ifstream in(output.Path());
  std::string line, word;
  if (std::getline(in, line)) {
    std::stringstream fields(line);
    fields >> word;
    reference.averageWeight.push_back(0.0);
    for (double w; fields >> w;) reference.averageWeight.push_back(w);
  }
  while (std::getline(in, line)) {
    std::stringstream fields(line);
    int number = 0;
    RdkitValues v;
    if (fields >> number >> v.formula && v.formula != "-" && fields >> v.weight >> v.exact)
      reference.molecules[number] = v;
  }
  return reference;
}

// RDKit writes "H" first even without carbon; the formula here puts it in its alphabetical
// place then. Returns the formula with its element parts sorted by symbol.
std::string SortedParts(const std::string& formula) {
  std::vector<std::string> parts;
  std::size_t i = 0;
  while (i < formula.size() && formula[i] != '+' && formula[i] != '-') {
    std::size_t j = i + 1;
    while (j < formula.size() && (std::islower(static_cast<unsigned char>(formula[j])) ||
                                  std::isdigit(static_cast<unsigned char>(formula[j]))))
      ++j;
    parts.push_back(formula.substr(i, j - i));
    i = j;
  }
  const auto symbol = [](const std::string& part) {
    std::size_t k = 1;
    while (k < part.size() && std::islower(static_cast<unsigned char>(part[k]))) ++k;
    return part.substr(0, k);
  };
  std::stable_sort(parts.begin(), parts.end(), [&](const std::string& a, const std::string& b) {
    return symbol(a) < symbol(b);
  });
  std::string out;
  for (const std::string& part : parts) out += part;
  return out + formula.substr(i);
}

struct Monoisotopic {
  double weight;
  int charge;
};

// The exact mass of the molecule's most abundant isotopes (hydrogens made explicit, every atom
// without a mass number given its element's default one), and its net charge.
Monoisotopic MonoisotopicWeight(const QvChem::QvMolBase& mol) {
  QvChem::QvGraphMolecule copy;
  copy.Assign(mol);
  QvChem::QvAddExplicitHydrogens(copy, false, false);
  int charge = 0;
  std::unique_ptr<QvSystem::QvIterBase<QvChem::QvAtomBase>> atoms(copy.GetAtoms());
  for (; atoms->IsValid(); atoms->Next()) {
    QvChem::QvAtomBase* atom = atoms->Target();
    charge += atom->GetFormalCharge();
    if (atom->GetIsotope() == 0) atom->SetIsotope(QvChem::QvGetDefaultMass(atom->GetAtomicNum()));
  }
  return {QvChem::QvGetMolecularWeight(copy, true), charge};
}

// The sum over atoms (implicit hydrogens included) of the difference between this toolkit's
// average weight of the element and RDKit's.
double WeightTableDifference(const QvChem::QvMolBase& mol, const std::vector<double>& rdkit) {
  double difference = 0.0;
  std::unique_ptr<QvSystem::QvIterBase<QvChem::QvAtomBase>> atoms(mol.GetAtoms());
  for (; atoms->IsValid(); atoms->Next()) {
    const QvChem::QvAtomBase& atom = *atoms->Target();
    const unsigned z = atom.GetAtomicNum();
    if (z >= 1 && z < rdkit.size()) difference += QvChem::QvGetAverageWeight(z) - rdkit[z];
    difference += atom.GetImplicitHCount() * (QvChem::QvGetAverageWeight(1) - rdkit[1]);
  }
  return difference;
}

TEST(MolecularFormulaTest, AgreesWithRdkitOnNciMolecules) {
  // Known differences, by rule: without carbon RDKit writes "H" first (the formula here puts
  // it in alphabetical place); the average weights of the two element tables differ (the
  // comparison takes out the difference of the tables for the molecule's atoms); RDKit's
  // ExactMolWt takes the electrons' mass off charged molecules; the two isotope tables differ
  // in the fifth or sixth decimal for a few masses (iodine, copper, bromine, mercury). One
  // molecule by line: RDKit gives vanadium-50 as vanadium's most common isotope, which is
  // vanadium-51 (99.75 %), so its exact mass is 1 less.
  constexpr double kElectronMass = 0.000548579909;
  constexpr int kVanadiumLine = 4605;
  if (!fs::exists(kNciFile)) GTEST_SKIP() << "rdkit-data is not installed";
  const RdkitReference reference = RdkitReading();
  if (reference.molecules.empty() || reference.averageWeight.size() != 119)
    GTEST_SKIP() << "RDKit is not available";
  const QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Error);

  std::ifstream in(kNciFile);
  std::string line;
  unsigned compared = 0, sameText = 0, hydrogenFirst = 0;
  double rawWorst = 0, tableWorst = 0, exactWorst = 0;
  for (int number = 1; std::getline(in, line); ++number) {
    const auto found = reference.molecules.find(number);
    if (found == reference.molecules.end()) continue;
    QvChem::QvGraphMolecule mol;
    if (!QvChem::QvSmilesToMol(mol, line.substr(0, line.find_first_of(" \t")))) continue;
    const RdkitValues& rdkit = found->second;
    ++compared;
    std::string formula;
    QvChem::QvMolecularFormula(formula, mol, false);
    if (formula == rdkit.formula) {
      ++sameText;
    } else {
      const bool carbon = formula.size() > 1 && formula[0] == 'C' && !std::islower(formula[1]);
      EXPECT_TRUE(!carbon && SortedParts(rdkit.formula) == formula)
          << "line " << number << ": " << formula << " vs " << rdkit.formula;
      ++hydrogenFirst;
    }
    const double weight = QvChem::QvGetMolecularWeight(mol, false);
    rawWorst = std::max(rawWorst, std::fabs(weight - rdkit.weight));
    const double tableError =
        std::fabs(weight - rdkit.weight - WeightTableDifference(mol, reference.averageWeight));
    tableWorst = std::max(tableWorst, tableError);
    EXPECT_LT(tableError, 1e-6) << "line " << number << " " << formula;
    const Monoisotopic mono = MonoisotopicWeight(mol);
    const double exactError = std::fabs(mono.weight - mono.charge * kElectronMass - rdkit.exact);
    if (number == kVanadiumLine) {
      EXPECT_GT(exactError, 0.9) << "RDKit now takes vanadium-51 for vanadium";
      continue;
    }
    exactWorst = std::max(exactWorst, exactError);
    EXPECT_LT(exactError, 1e-4) << "line " << number << " " << formula;
  }
  std::printf("formula and weight vs RDKit on %u NCI molecules: formula text equal %u, equal "
              "but for H placed first by RDKit %u; MolWt worst difference %.4f, %.2g once the "
              "element tables' difference is taken out; ExactMolWt worst %.2g with electrons, "
              "vanadium aside\n",
              compared, sameText, hydrogenFirst, rawWorst, tableWorst, exactWorst);
  EXPECT_GT(compared, 4900u);
}

}  // namespace

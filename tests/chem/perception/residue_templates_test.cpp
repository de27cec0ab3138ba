// Side-chain and base templates, seen through residue perception.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "chem/model/residue.h"
#include "chem/perception/residue_builder.h"
#include "chem/perception/residue_perception.h"
#include "chem/model/residue_tables.h"
#include "tests/chem/perception/residue_fixtures.h"

namespace {

using QvTest::Perceived;
using QvTest::Rows;

// Residue name of the residue numbered 1 (the one a single amino acid or nucleoside gives).
std::string FirstResidue(const QvChem::QvMolBase& mol) {
  for (const QvChem::QvAtomBase* atom : QvTest::AtomList(mol)) {
    const QvChem::QvResidue& residue = QvChem::QvAtomGetResidue(*atom);
    if (residue.GetResidueNumber() == 1 && residue.GetChainID() == "A") return residue.GetName();
  }
  return "";
}

// Every standard residue built from its template, stripped of records and names, comes
// back with its own residue name and atom names.
TEST(ResidueTemplates, StandardResiduesComeBackFromTheirGraph) {
  QvChem::QvGraphMolecule mol;
  QvChem::QvAtomBase* carbon = nullptr;
  int serial = 1;
  std::map<const QvChem::QvAtomBase*, std::string> built;
  for (unsigned code = 1; code <= 20; ++code) {
    QvChem::QvResidue residue;
    residue.SetName(QvChem::QvGetResidueName(code));
    residue.SetResidueNumber(int(code));
    residue.SetChainID("A");
    carbon = QvChem::QvAddResidueFromTemplate(mol, carbon, code - 1, residue, &serial, true,
                                              code == 20);
  }
  for (QvChem::QvAtomBase* atom : QvTest::AtomList(mol))
    built[atom] = QvChem::QvAtomGetResidue(*atom).GetName() + "|" + atom->GetName();
  QvChem::QvClearResidues(mol);
  for (QvChem::QvAtomBase* atom : QvTest::AtomList(mol)) atom->SetName("");
  QvChem::QvPerceiveResidues(mol, 0);
  for (const auto& [atom, expected] : built) {
    const std::string found = QvChem::QvAtomGetResidue(*atom).GetName() + "|" + atom->GetName();
    EXPECT_EQ(found, expected);
  }
}

TEST(ResidueTemplates, ModifiedResiduesAndFallbacks) {
  struct Case {
    const char* smiles;
    const char* residue;
    const char* why;
  };
  const Case cases[] = {
      {"NC(CC[Se]C)C(=O)O", "MSE", "selenium named SE"},
      {"NC(CCCN)C(=O)O", "ORN", ""},
      {"NC(CCC(O)CN)C(=O)O", "LYZ", ""},
      {"NC(CCCCN(C)C)C(=O)O", "MLY", ""},
      {"NC(CC(C(=O)O)C(=O)O)C(=O)O", "CGU", ""},
      {"NC(CC(=O)NC)C(=O)O", "MEN", ""},
      {"NC(CSSCCO)C(=O)O", "CME", ""},
      {"NC(CS(=O)=O)C(=O)O", "CSD", ""},
      {"NC(COP(=O)(O)O)C(=O)O", "SEP", ""},
      {"NC(C(C)OP(=O)(O)O)C(=O)O", "TPO", ""},
      {"NC(Cc1ccc(OP(=O)(O)O)cc1)C(=O)O", "PTR", ""},
      {"NC(CC)C(=O)O", "ABA", ""},
      {"N1CC(O)CC1C(=O)O", "HYP", ""},
      {"NC(CCCCNC)C(=O)O", "LYS", "one extra atom on NZ"},
      {"NC(CC(=O)OC)C(=O)O", "ASP", "one extra atom on the last oxygen"},
      {"NC(*)C(=O)O", "GLY", "a single unrecognised side-chain atom"},
      {"NC(CCCCC)C(=O)O", "ABA", "the longest template that ends one atom early"},
      // VAL also ends one atom early (at CG1), but the walk reaches ILE's CD1 after it.
      {"NC(C(C)CCC)C(=O)O", "ILE", "the fallback remembered last on the walk"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.smiles) + " " + c.why);
    EXPECT_EQ(FirstResidue(*Perceived(c.smiles)), c.residue);
  }
  const auto mse = Perceived("NC(CC[Se]C)C(=O)O");
  EXPECT_STREQ(QvTest::AtomWithIdx(*mse, 4)->GetName(), "SE  ");
  // A fallback names the matched atoms only; the extra atom joins under another name.
  const auto lys = Perceived("NC(CCCCNC)C(=O)O");
  EXPECT_STREQ(QvTest::AtomWithIdx(*lys, 6)->GetName(), " NZ ");
  EXPECT_EQ(QvTest::Row(*QvTest::AtomWithIdx(*lys, 7)), "UNL 1 A| C1 ");
}

TEST(ResidueTemplates, EquivalentAtomsAreNamedByIndex) {
  // The carboxylate oxygen with the lower index is OD1, whichever carries the charge.
  for (const char* smiles : {"NC(CC(=O)[O-])C(=O)O", "NC(CC([O-])=O)C(=O)O"}) {
    SCOPED_TRACE(smiles);
    const auto mol = Perceived(smiles);
    EXPECT_STREQ(QvTest::AtomWithIdx(*mol, 4)->GetName(), " OD1");
    EXPECT_STREQ(QvTest::AtomWithIdx(*mol, 5)->GetName(), " OD2");
  }
  // Valine's methyls and leucine's: the lower index is the 1.
  const auto val = Perceived("NC(C(C)C)C(=O)O");
  EXPECT_STREQ(QvTest::AtomWithIdx(*val, 3)->GetName(), " CG1");
  EXPECT_STREQ(QvTest::AtomWithIdx(*val, 4)->GetName(), " CG2");
}

TEST(ResidueTemplates, ProlineClosesOnItsOwnNitrogen) {
  EXPECT_EQ(FirstResidue(*Perceived("N1CCCC1C(=O)O")), "PRO");
  // The same carbons ending on the next residue's nitrogen are no proline ring.
  const auto mol = Perceived("NC(CCC2)C(=O)N2C(C)C(=O)O");
  EXPECT_NE(FirstResidue(*mol), "PRO");
  EXPECT_EQ(QvChem::QvAtomGetResidue(*QvTest::AtomWithIdx(*mol, 9)).GetName(), "ALA");
}

TEST(ResidueTemplates, Bases) {
  struct Case {
    const char* smiles;
    const char* residue;
  };
  const Case cases[] = {
      {"Nc1ncnc2c1ncn2C1CC(O)C(CO)O1", " DA"},
      {"Nc1ncnc2c1ncn2C1OC(CO)C(O)C1O", "  A"},
      {"Nc1nc2c(ncn2C2OC(CO)C(O)C2O)c(=O)[nH]1", "  G"},
      {"Nc1nc2c(ncn2C2CC(O)C(CO)O2)c(=O)[nH]1", " DG"},
      {"Nc1ccn(C2OC(CO)C(O)C2O)c(=O)n1", "  C"},
      {"Nc1ccn(C2OC(CO)C(O)C2OC)c(=O)n1", "OMC"},
      {"Nc1ccn(C2CC(O)C(CO)O2)c(=O)n1", " DC"},
      {"O=c1ccn(C2OC(CO)C(O)C2O)c(=O)[nH]1", "  U"},
      {"O=c1ccn(C2CC(O)C(CO)O2)c(=O)[nH]1", " DU"},
      {"Cc1cn(C2CC(O)C(CO)O2)c(=O)[nH]c1=O", "  T"},
      {"Cc1cn(C2OC(CO)C(O)C2O)c(=O)[nH]c1=O", "5MU"},
      {"O=c1[nH]cc(C2OC(CO)C(O)C2O)c(=O)[nH]1", "PSU"},  // the base bound through a carbon
      {"Cn1cnc2c(N)ncnc21", ""},                         // no sugar, no nucleotide
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smiles);
    EXPECT_EQ(FirstResidue(*Perceived(c.smiles)), c.residue);
  }
  const auto da = Perceived("Nc1ncnc2c1ncn2C1CC(O)C(CO)O1");
  std::set<std::string> names;
  for (const std::string& row : Rows(*da)) names.insert(row.substr(row.find('|') + 1));
  EXPECT_EQ(names, (std::set<std::string>{" N6 ", " C6 ", " N1 ", " C2 ", " N3 ", " C4 ",
                                          " C5 ", " N7 ", " C8 ", " N9 ", " C1'", " C2'",
                                          " C3'", " O3'", " C4'", " C5'", " O5'", " O4'"}));
}

}  // namespace

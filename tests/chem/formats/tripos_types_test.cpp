// Tripos atom and bond types: name recognition, typing by element and environment, bond
// types, atom names and the implicit hydrogens a type implies.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chem/formats/tripos_types.h"
#include "chem/model/graph_molecule.h"
#include "chem/perception/aromaticity.h"
#include "chem/smiles/smiles_parser.h"
#include "format_test_util.h"

namespace {

using namespace QvChem;
using QvFormatTest::Atoms;
using QvFormatTest::Bonds;

TEST(TriposTypesTest, TypeNames) {
  struct Case {
    const char* name;
    unsigned type;
  };
  const Case cases[] = {{"c.ar", 6},  {"N.PL3", 22}, {"co.OH", 34}, {"C.3 ", 0}, {"H.spc", 0},
                        {"Du", 0},    {"C", 0},      {"C.3x", 0},   {"Zn", 43},  {"S.o2", 31},
                        {"", 0}};
  for (const Case& c : cases) EXPECT_EQ(QvGetTriposTypeFromName(c.name), c.type) << c.name;
  EXPECT_EQ(QvGetTriposTypeFromName(nullptr), 0u);
  EXPECT_STREQ(QvTriposAtomTypeNames[QvTriposType::NPl3], "N.pl3");
}

// SMILES, the atom looked at, and its Tripos type.
TEST(TriposTypesTest, AtomTypesFromStructure) {
  struct Case {
    const char* smiles;
    unsigned atom;
    const char* type;
  };
  const Case cases[] = {
      {"CC(C)=O", 3, "O.2"},        {"CC(=O)[O-]", 2, "O.co2"},  {"CC(=O)[O-]", 3, "O.co2"},
      {"CCO", 2, "O.3"},            {"CC[O-]", 2, "O.3"},        {"CC(N)=O", 2, "N.am"},
      {"Nc1ccccc1", 0, "N.pl3"},    {"CN(C)C", 1, "N.3"},        {"C[N+](C)(C)C", 1, "N.4"},
      {"c1ccncc1", 3, "N.ar"},      {"C(=[NH2+])(N)N", 0, "C.cat"}, {"CS(C)(=O)=O", 1, "S.o2"},
      {"CS(C)=O", 1, "S.o"},        {"CC(C)=S", 3, "S.2"},       {"CC[S-]", 2, "S.3"},
      {"CC#N", 1, "C.1"},           {"CC#N", 2, "N.1"},          {"CC=C", 1, "C.2"},
      {"c1ccccc1", 0, "C.ar"},      {"C[CH2+]", 1, "C.cat"},     {"CB(C)C", 1, "Du"},
      {"CP(C)C", 1, "P.3"},         {"[Na+]", 0, "Na"},          {"CN=C", 1, "N.2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smiles);
    QvGraphMolecule mol;
    ASSERT_TRUE(QvParseSmiles(mol, c.smiles));
    QvAssignAromaticFlags(mol, 2);
    EXPECT_STREQ(QvTriposAtomTypeNames[QvGetTriposAtomType(*Atoms(mol)[c.atom])], c.type);
  }
  // A guanidinium carbon with a double bond to oxygen as well is no cation.
  QvGraphMolecule odd;
  ASSERT_TRUE(QvParseSmiles(odd, "C(=[NH2+])(N)=O", true));
  EXPECT_FALSE(QvIsTriposCationicCarbon(*Atoms(odd)[0]));
  // Typing a molecule with an untyped element reports it.
  QvGraphMolecule boron;
  ASSERT_TRUE(QvParseSmiles(boron, "CB(C)C"));
  EXPECT_FALSE(QvSetTriposAtomTypes(boron));
  EXPECT_STREQ(Atoms(boron)[1]->GetType(), "Du");
}

TEST(TriposTypesTest, BondTypesAndNames) {
  QvGraphMolecule mol;
  ASSERT_TRUE(QvParseSmiles(mol, "CC(=O)NC#N"));
  QvSetTriposBondTypes(mol);
  std::vector<std::string> types;
  for (const QvBondBase* bond : Bonds(mol)) types.push_back(bond->GetType());
  EXPECT_EQ(types, (std::vector<std::string>{"1", "2", "am", "1", "3"}));
  QvSetTriposAtomNames(mol);
  std::vector<std::string> names;
  for (const QvAtomBase* atom : Atoms(mol)) names.push_back(atom->GetName());
  EXPECT_EQ(names, (std::vector<std::string>{"C1", "C2", "O1", "N1", "C3", "N2"}));

  // An amide bond inside an aromatic ring is "ar".
  QvGraphMolecule pyridone;
  ASSERT_TRUE(QvParseSmiles(pyridone, "O=c1cccc[nH]1"));
  QvAssignAromaticFlags(pyridone, 2);
  QvSetTriposBondTypes(pyridone);
  EXPECT_STREQ(pyridone.GetBond(Atoms(pyridone)[1], Atoms(pyridone)[6])->GetType(), "ar");
}

TEST(TriposTypesTest, ImplicitHydrogensOfTypes) {
  struct Case {
    const char* smiles;
    unsigned atom;
    const char* type;
    int hydrogens;
  };
  const Case cases[] = {
      {"CC", 0, "C.3", 3},        {"C(C)(C)(C)(C)C", 0, "C.3", -1},  // five bonds
      {"CN", 1, "N.3", 2},        {"C=N", 1, "N.3", 2},   {"C", 0, "O.3", 2},
      {"CO", 1, "O.3", 1},        {"OS(=O)(=O)O", 0, "O.3", 0},  // hydroxyl of an oxo acid
      {"OC(O)C", 0, "O.3", 1},    {"[Cl]", 0, "Cl", 0},   {"CN", 1, "N.1", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.smiles) + " " + c.type);
    QvGraphMolecule mol;
    ASSERT_TRUE(QvParseSmiles(mol, c.smiles));
    QvAtomBase& atom = *Atoms(mol)[c.atom];
    atom.SetType(c.type);
    EXPECT_EQ(QvGetTriposImplicitHCount(atom), c.hydrogens);
  }
  // A halide with a partial charge of at least 0.5 is a hydrogen halide.
  QvGraphMolecule chloride;
  ASSERT_TRUE(QvParseSmiles(chloride, "[Cl]"));
  QvAtomBase& cl = *Atoms(chloride)[0];
  cl.SetType("Cl");
  cl.SetPartialCharge(0.5);
  EXPECT_EQ(QvGetTriposImplicitHCount(cl), 1);
}

}  // namespace

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "chem/model/graph_molecule.h"
#include "chem/smiles/smiles_parser.h"
#include "chem/smiles/smiles_to_mol.h"
#include "chem/smiles/smiles_writer.h"
#include "smiles_test_util.h"

namespace QvChem {
namespace {

std::string AtomToken(const QvAtomBase& atom, unsigned hydrogens, int mark, unsigned flags) {
  std::string text;
  QvWriteSmilesAtom(text, atom, hydrogens, mark, flags);
  return text;
}

TEST(SmilesTokensTest, AtomTokens) {
  constexpr unsigned kAll = QvSmilesFlag::Default;
  struct Case {
    const char* smiles;
    unsigned atom;
    unsigned hydrogens;
    int mark;
    unsigned flags;
    const char* expected;
  };
  const Case cases[] = {
      {"C", 0, 4, 0, kAll, "C"},
      {"[CH3]", 0, 3, 0, kAll, "[CH3]"},  // a radical: valence 3
      {"N", 0, 3, 0, kAll, "N"},
      {"O", 0, 2, 0, kAll, "O"},
      {"S", 0, 2, 0, kAll, "S"},
      {"CS(=O)C", 1, 0, 0, kAll, "S"},        // valence 4
      {"CS(=O)(=O)C", 1, 0, 0, kAll, "S"},    // valence 6
      {"CP(=O)(O)O", 1, 0, 0, kAll, "P"},     // valence 5
      {"CN(=O)=O", 1, 0, 0, kAll, "N"},       // nitro-type nitrogen, no hydrogen
      {"[NH4+]", 0, 4, 0, kAll, "[NH4+]"},     // hydrogens before the charge
      {"c1cc[nH]c1", 3, 1, 0, kAll, "[nH]"},
      {"c1ccncc1", 3, 0, 0, kAll, "n"},
      {"c1ccccc1", 0, 1, 0, kAll, "c"},
      {"c1ccccc1", 0, 1, 0, kAll | QvSmilesFlag::Kekule, "C"},
      {"[13CH4]", 0, 4, 0, kAll, "[13CH4]"},  // the mass number before the symbol
      {"[13CH4]", 0, 4, 0, 0, "C"},           // without Isotopes
      {"C[C@@H](O)N", 1, 1, 2, kAll, "[C@@H]"},  // the mark before the hydrogens
      {"C[C@@H](O)N", 1, 1, 3, kAll, "[C@H]"},
      {"CCO", 1, 2, 2, kAll, "C"},            // two hydrogens to write: no mark
      {"[CH4:7]", 0, 4, 0, kAll, "[CH4:7]"},   // the map number last
      {"[CH4:7]", 0, 4, 0, 0, "C"},
      {"C", 0, 4, 0, kAll | QvSmilesFlag::ImplicitHCount, "[CH4]"},
      {"[O-2]", 0, 0, 0, kAll, "[O-2]"},
      {"[Al+3]", 0, 0, 0, kAll, "[Al+3]"},
      {"[Cl-]", 0, 0, 0, kAll, "[Cl-]"},
      {"F", 0, 1, 0, kAll, "F"},
      {"[F]", 0, 0, 0, kAll, "[F]"},
      {"ClI(Cl)Cl", 1, 0, 0, kAll, "I"},      // valence above 1 without hydrogens
      {"B(C)(C)C", 0, 0, 0, kAll, "B"},
      {"[BH2]C", 0, 2, 0, kAll, "B"},         // valence 3
      {"[BH]C", 0, 1, 0, kAll, "[BH]"},
      {"[CH12]", 0, 12, 0, kAll, "[CH12]"},
      {"*", 0, 0, 0, kAll, "*"},
      {"[*:3]", 0, 0, 0, kAll, "[R3]"},
      {"[*:3]", 0, 0, 0, QvSmilesFlag::AtomMaps, "[*:3]"},
      {"[Fe]", 0, 0, 0, kAll, "[Fe]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smiles);
    QvGraphMolecule mol;
    ASSERT_TRUE(QvParseSmiles(mol, c.smiles));
    const std::vector<QvAtomBase*> atoms = QvSmilesTest::Atoms(mol);
    ASSERT_LT(c.atom, atoms.size());
    EXPECT_EQ(AtomToken(*atoms[c.atom], c.hydrogens, c.mark, c.flags), c.expected);
  }
}

TEST(SmilesTokensTest, AtomsOutsideTheOrganicSubset) {
  QvGraphMolecule mol;
  QvAtomBase* heavy = mol.NewAtom(120);  // no element symbol
  EXPECT_EQ(AtomToken(*heavy, 0, 0, QvSmilesFlag::Default), "[#120]");
  heavy->SetAromatic(true);
  EXPECT_EQ(AtomToken(*heavy, 0, 0, QvSmilesFlag::Default), "[#120]");
  // Lower case only where the reader takes it back as aromatic.
  QvAtomBase* iron = mol.NewAtom(26);
  iron->SetAromatic(true);
  EXPECT_EQ(AtomToken(*iron, 0, 0, QvSmilesFlag::Default), "[Fe]");
  QvAtomBase* selenium = mol.NewAtom(34);
  selenium->SetAromatic(true);
  EXPECT_EQ(AtomToken(*selenium, 0, 0, QvSmilesFlag::Default), "[se]");
  QvAtomBase* hydrogen = mol.NewAtom(1);
  EXPECT_EQ(AtomToken(*hydrogen, 0, 0, QvSmilesFlag::Default), "[H]");
}

// A name is written only where the reader takes it back as that name: anything else could
// read as an element, an R group or broken text.
TEST(SmilesTokensTest, AtomNamesOnlyInReadableForm) {
  struct Case {
    const char* name;
    const char* expected;
  };
  const Case cases[] = {
      {"Xyz", "[Xyz]"}, {"Abcd", "[Abcd]"}, {"Cl", "*"},  {"R1", "*"},
      {"X", "*"},       {"Ab]C", "*"},      {"ab", "*"},   {"", "*"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QvGraphMolecule mol;
    QvAtomBase* atom = mol.NewAtom(0);
    atom->SetName(c.name);
    EXPECT_EQ(AtomToken(*atom, 0, 0, QvSmilesFlag::Default | QvSmilesFlag::AtomNames), c.expected);
    if (std::string(c.expected) == "*") continue;
    QvGraphMolecule back;
    ASSERT_TRUE(QvParseSmiles(back, c.expected));
    EXPECT_STREQ(QvSmilesTest::Atoms(back)[0]->GetName(), c.name);
  }
}

TEST(SmilesTokensTest, BondSymbols) {
  struct Case {
    const char* smiles;
    unsigned flags;
    const char* expected;
  };
  const Case cases[] = {
      {"c1ccccc1", QvSmilesFlag::Default | QvSmilesFlag::ExplicitBonds, "c:1:c:c:c:c:c1"},
      {"CCO", QvSmilesFlag::Default | QvSmilesFlag::ExplicitBonds, "C-C-O"},
      {"C#N", QvSmilesFlag::Default, "C#N"},
      {"C=C", QvSmilesFlag::Default, "C=C"},
      // A chain bond between two aromatic rings is implied; a single ring bond between
      // aromatic atoms is written.
      {"c1ccccc1-c1ccccc1", QvSmilesFlag::Default, "c1ccc(cc1)c2ccccc2"},
      {"c1ccc2c(c1)-c1ccccc1-2", QvSmilesFlag::Default, "c1ccc-2c(c1)-c3c2cccc3"},
      {"C1=CCCCC1", 0, "C1=CCCCC1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smiles);
    QvGraphMolecule mol;
    ASSERT_TRUE(QvSmilesToMol(mol, c.smiles));
    EXPECT_EQ(QvCreateSmiles(mol, c.flags), c.expected);
  }
  // Kekulé form: aromatic atoms upper case, single bonds bare, double bonds "=".
  QvGraphMolecule benzene;
  ASSERT_TRUE(QvSmilesToMol(benzene, "c1ccccc1"));
  const std::string kekule = QvCreateSmiles(benzene, QvSmilesFlag::Default | QvSmilesFlag::Kekule);
  EXPECT_EQ(std::count(kekule.begin(), kekule.end(), '='), 3) << kekule;
  EXPECT_EQ(kekule.find_first_of("c:-"), std::string::npos) << kekule;
}

TEST(SmilesTokensTest, RingNumberText) {
  std::string text;
  for (unsigned number : {1u, 9u, 10u, 42u, 99u}) QvWriteRingNumber(text, number);
  EXPECT_EQ(text, "19%10%42%99");
}

}  // namespace
}  // namespace QvChem

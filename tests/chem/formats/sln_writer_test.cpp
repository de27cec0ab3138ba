// SLN writing: hydrogens folded into counts, ring labels and "@" closures, branch order by
// bond weight, charges, components, the name attribute and its quoting, element 0, and a
// long chain written without deep recursion.

#include <gtest/gtest.h>

#include <string>

#include "chem/formats/mol_writer.h"
#include "chem/formats/sln_writer.h"
#include "chem/model/graph_molecule.h"
#include "chem/smiles/smiles_to_mol.h"
#include "format_test_util.h"

namespace {

using namespace QvChem;

std::string WriteSLN(const char* smiles, const char* title = "") {
  QvGraphMolecule mol;
  EXPECT_TRUE(QvSmilesToMol(mol, smiles)) << smiles;
  mol.SetTitle(title);
  std::string out;
  EXPECT_TRUE(QvWriteMolToString(out, QvFormat::SLN, QvGetDefaultOFlavor(QvFormat::SLN), false, mol));
  return out;
}

TEST(SLNWriterTest, Shapes) {
  struct Case { const char* smiles; const char* sln; };
  const Case cases[] = {
      {"CCO", "CH3CH2OH"},
      {"C1CCCCC1", "C[1]H2CH2CH2CH2CH2CH2@1"},
      {"c1ccccc1", "C[1]H:CH:CH:CH:CH:CH:@1"},
      {"CC(=O)O", "CH3C(=O)OH"},
      {"[NH4+].[Cl-]", "N[+]H4.Cl[-]"},
      {"C1CC1C", "C[1]H2CH2CH(@1)CH3"},    // the closure goes in parentheses before the chain
      {"C#N", "CH#N"},
      {"[O-2]", "O[-2]"},
      {"[CH2+]1CC1", "C[1:+]H2CH2CH2@1"},
      {"*C", "AnyCH3"},
      {"[H]C([H])([H])[H]", "CH4"},           // explicit hydrogens are folded
      {"[H][H]", "HH"},                       // the first hydrogen folds into the second
      {"C[H+]", "CH3-H[+]"},                  // a charged hydrogen stays an atom
      {"F/C=C/F", "FCH=CHF"},
      {"C1CC2CCC1C2", "C[1]H2CH2C[2]HCH2CH2CH(@1)CH2@2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smiles);
    EXPECT_EQ(WriteSLN(c.smiles), std::string(c.sln) + "\n");
  }
}

TEST(SLNWriterTest, NameAttribute) {
  EXPECT_EQ(WriteSLN("C", "my mol"), "CH4<name=\"my mol\">\n");
  EXPECT_EQ(WriteSLN("C", "a;b"), "CH4<name=\"a;b\">\n");
  EXPECT_EQ(WriteSLN("C", "methane"), "CH4<name=methane>\n");
  QvGraphMolecule empty;
  std::string out;
  ASSERT_TRUE(QvWriteMolToString(out, QvFormat::SLN, QvGetDefaultOFlavor(QvFormat::SLN), false, empty));
  EXPECT_EQ(out, "\n");
  empty.SetTitle("only");
  QvCreateSLN(out, empty, QvSLNOption::Name);
  EXPECT_EQ(out, "<name=only>");
  QvCreateSLN(out, empty, 0);
  EXPECT_EQ(out, "");
}

TEST(SLNWriterTest, LongChainScales) {
  std::string smiles;
  for (unsigned i = 0; i < 100000; ++i) smiles += i % 50 == 49 ? "C(O)" : "C";
  QvGraphMolecule mol;
  ASSERT_TRUE(QvSmilesToMol(mol, smiles));
  std::string out;
  QvCreateSLN(out, mol, 0);
  EXPECT_EQ(out.compare(0, 7, "CH3CH2C"), 0);
  EXPECT_EQ(out.size() > 300000, true);
}

}  // namespace

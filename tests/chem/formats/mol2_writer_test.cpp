// MOL2 writing: the fixed layouts of the MOLECULE, ATOM, BOND and SUBSTRUCTURE sections,
// residue runs, hydrogen lines, the force-field check, and a round trip through the reader.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "chem/formats/mol2_writer.h"
#include "chem/formats/mol_reader.h"
#include "chem/formats/tripos_types.h"
#include "chem/model/graph_molecule.h"
#include "chem/model/tag_data.h"
#include "chem/perception/aromaticity.h"
#include "chem/model/residue.h"
#include "chem/smiles/smiles_parser.h"
#include "format_test_util.h"

namespace {

using namespace QvChem;
using QvFormatTest::Atoms;
using QvFormatTest::Contains;
using QvFormatTest::Warnings;

// Blank lines are kept, so the indexes used below are line numbers from 0. The newline that ends
// the text adds no empty entry, so back() is the last line written.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The flavour passed to the writer and the one set on the stream are separate values, so a test
// can vary either alone. EXPECT_TRUE does not stop the test: after a failed write the text so far
// is still returned.
std::string Write(const QvMolBase& mol, unsigned flavour, unsigned mol2Flavour = 0x400F) {
  qvmolostream out;
  out.SetFlavor(QvFormat::MOL2, mol2Flavour);
  out.openstring();
  EXPECT_TRUE(QvWriteMOL2Molecule(out, mol, flavour));
  return out.GetString();
}

// The molecule has no coordinates and its hydrogens stay implicit, so Atoms gives just the heavy
// atoms, in SMILES order, and the written positions are zero.
QvGraphMolecule FromSmiles(const char* smiles) {
  QvGraphMolecule mol;
  EXPECT_TRUE(QvParseSmiles(mol, smiles));
  QvAssignAromaticFlags(mol, 2);
  return mol;
}

TEST(Mol2WriterTest, SmallMoleculeLayout) {
  QvGraphMolecule mol = FromSmiles("CCO");
  // 0x4007 leaves the hydrogens out; the variants below each add one bit, 0x10 for hydrogen lines
  // and 0x20 for the substructure section.
  const std::vector<std::string> lines = Lines(Write(mol, 0x4007));
  const std::vector<std::string> expected = {
      "@<TRIPOS>MOLECULE",
      "*****",
      "    3     2     0     0     0",
      "SMALL",
      "NO_CHARGES",
      "",
      "@<TRIPOS>ATOM",
      "      1 C1          0.0000    0.0000    0.0000 C.3       1 <0>         0.0000",
      "      2 C2          0.0000    0.0000    0.0000 C.3       1 <0>         0.0000",
      "      3 O1          0.0000    0.0000    0.0000 O.3       1 <0>         0.0000",
      "@<TRIPOS>BOND",
      "     1    1    2 1",
      "     2    2    3 1",
  };
  EXPECT_EQ(lines, expected);

  // Hydrogens written out: 6 lines numbered 4 to 9 at their parents' places, 6 bonds.
  const std::vector<std::string> withH = Lines(Write(mol, 0x4017));
  // CCO has 3 + 2 + 1 = 6 hydrogens, giving 3 + 6 = 9 atoms and 2 + 6 = 8 bonds.
  EXPECT_EQ(withH[2], "    9     8     0     0     0");
  // Atom lines start at index 7, so the hydrogens take 10 to 15, the BOND header 16, the two
  // heavy-atom bonds 17 and 18, and the bonds to hydrogens 19 to 24.
  EXPECT_EQ(withH[10], "      4 H           0.0000    0.0000    0.0000 H         1 <0>         0.0000");
  EXPECT_EQ(withH[15], "      9 H           0.0000    0.0000    0.0000 H         1 <0>         0.0000");
  EXPECT_EQ(withH[19], "     3    1    4 1");
  EXPECT_EQ(withH.back(), "     8    3    9 1");

  // A single run with the substructure bit gets its GROUP line.
  const std::vector<std::string> grouped = Lines(Write(mol, 0x4027));
  EXPECT_EQ(grouped[2], "    3     2     1     0     0");
  EXPECT_EQ(grouped.back(), "     1 <0>         1 GROUP 0 A     ****");
}

TEST(Mol2WriterTest, ResiduesTypesChargesAndBondOrder) {
  QvGraphMolecule mol = FromSmiles("NCC(=O)SB");
  mol.SetTitle("peptide");
  QvSetMolComment(mol, "made by hand");
  const std::vector<QvAtomBase*> atoms = Atoms(mol);
  QvResidue cyx;
  cyx.SetName("CYX");
  cyx.SetResidueNumber(7);
  QvResidue lig;
  lig.SetName("LIG");
  lig.SetResidueNumber(9);
  lig.SetChainID("B");
  for (int i = 0; i < 4; ++i) QvAtomSetResidue(*atoms[i], cyx);
  for (int i = 4; i < 6; ++i) QvAtomSetResidue(*atoms[i], lig);
  atoms[0]->SetPartialCharge(0.123456);
  atoms[5]->SetImplicitHCount(0);  // no hydrogen lines for the boron
  // The bond from the sulfur to the carbon is written smaller number first.
  mol.OrderAtoms({atoms[4], atoms[1], atoms[2], atoms[3], atoms[0], atoms[5]});
  const std::string text = Write(mol, 0x4007, 0x404F);
  const std::vector<std::string> lines = Lines(text);
  ASSERT_GT(lines.size(), 6u) << text;
  EXPECT_EQ(lines[1], "peptide");
  // Two residues give three substructures: in the new order the atoms are S, C, C, O, N, B, so the
  // runs are LIG (1), CYX (2 to 5) and LIG again (6). A residue that comes back after another gets
  // a new number.
  EXPECT_EQ(lines[2], "    6     5     3     0     0");
  EXPECT_EQ(lines[3], "PROTEIN");
  EXPECT_EQ(lines[4], "USER_CHARGES");
  EXPECT_EQ(lines[6], "made by hand");
  // The nitrogen, first in the SMILES, is now atom 5. Its charge is rounded to five decimals, and
  // residue CYX is written as CYS.
  EXPECT_TRUE(Contains(text, "      5 N1          0.0000    0.0000    0.0000 N.3       2 CYS7       0.12346"));
  EXPECT_TRUE(Contains(text, "      6 B1          0.0000    0.0000    0.0000 B         3 LIG9       0.00000"));
  EXPECT_TRUE(Contains(text, "\n     4    1    3 1\n"));  // S (1) to the carbonyl carbon (3)
  EXPECT_TRUE(Contains(text, "     1 LIG9        1 GROUP   0 B     ****"));
  // The number after the name is the run's first atom, 2 here and 1 for LIG9. The residue was
  // given no chain, and its line shows A.
  EXPECT_TRUE(Contains(text, "     2 CYS7        2 RESIDUE 1 A     CYS")) << text;
}

TEST(Mol2WriterTest, ForceFieldFlavourNeedsTypesAndNames) {
  QvGraphMolecule mol = FromSmiles("CO");
  QvSetTriposAtomTypes(mol);
  qvmolostream out;
  out.SetFlavor(QvFormat::MOL2, 0x408F);
  out.openstring();
  bool ok = true;
  // Types are set but names are not, so the write is refused. No flavour is passed here; the
  // stream's 0x408F is what asks for the check.
  const std::string messages = Warnings([&] { ok = QvWriteMOL2File(out, mol, false, false); });
  EXPECT_FALSE(ok);
  EXPECT_TRUE(Contains(messages, "Unable to write Forcefield-flavor MOL2 file: missing name for atom 0"));
  // The refusal comes before any output, so the same stream can take the second attempt without a
  // partial record in front of it.
  EXPECT_EQ(out.GetString(), "");
  QvSetTriposAtomNames(mol);
  ASSERT_TRUE(QvWriteMOL2File(out, mol, false, false));
  EXPECT_TRUE(Contains(out.GetString(), "     1 <0>         1 GROUP 0 A     ****"));
}

TEST(Mol2WriterTest, RoundTripThroughTheReader) {
  for (const char* smiles : {"CC(=O)[O-]", "c1cc[nH]c1", "Cn1ccnc1", "C[N+](C)(C)C", "O=C1NC=CC=C1",
                             "OC(O)C1CCCCC1", "c1ccc2[nH]ccc2c1", "CS(=O)(=O)N"}) {
    SCOPED_TRACE(smiles);
    QvGraphMolecule mol = FromSmiles(smiles);
    qvmolistream in;
    in.SetFormat(QvFormat::MOL2);
    ASSERT_TRUE(in.openstring(Write(mol, 0x400F)));
    QvGraphMolecule back;
    ASSERT_TRUE(QvReadMolecule(in, back));
    const std::vector<QvAtomBase*> a = Atoms(mol), b = Atoms(back);
    size_t heavy = 0;
    for (const QvAtomBase* atom : b) heavy += !atom->IsHydrogen();
    // The molecule read back may also hold explicit hydrogens. Equal heavy counts keep b[i] in
    // range, and pairing by i relies on the heavy atoms coming first.
    ASSERT_EQ(heavy, a.size());
    for (size_t i = 0; i < a.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(b[i]->GetAtomicNum(), a[i]->GetAtomicNum());
      EXPECT_EQ(b[i]->GetFormalCharge(), a[i]->GetFormalCharge());
      EXPECT_EQ(b[i]->GetTotalHCount(), a[i]->GetTotalHCount());
      EXPECT_EQ(b[i]->IsAromatic(), a[i]->IsAromatic());
    }
  }
}

}  // namespace

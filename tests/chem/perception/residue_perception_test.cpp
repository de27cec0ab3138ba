/*
 * Checks residue perception on molecules built from SMILES, mostly by comparing text rows of
 * residue name, number, chain and atom name with written-out expectations. Where the input needs
 * no preparation, a molecule is built and perceived in one step. Where coordinates or earlier
 * records matter, the test sets them on the unperceived molecule first and then runs perception
 * itself. Perception also reorders the atoms, so expected rows follow residue order rather than
 * SMILES order, and a particular atom is looked up by its index.
 */
#include "chem/perception/residue_perception.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "chem/model/graph_molecule.h"
#include "chem/model/residue.h"
#include "chem/perception/residue_atoms.h"
#include "tests/chem/perception/residue_fixtures.h"

namespace {

using QvTest::Perceived;
using QvTest::Rows;
using Strings = std::vector<std::string>;

TEST(ResiduePerception, TripeptideIsOneChainNumberedAcrossPeptideBonds) {
  const auto mol = Perceived("NCC(=O)NC(C)C(=O)NC(CO)C(=O)O");
  EXPECT_EQ(Rows(*mol), (Strings{"GLY 1 A| N  ", "GLY 1 A| CA ", "GLY 1 A| C  ", "GLY 1 A| O  ",
                                 "ALA 2 A| N  ", "ALA 2 A| CA ", "ALA 2 A| C  ", "ALA 2 A| O  ",
                                 "ALA 2 A| CB ", "SER 3 A| N  ", "SER 3 A| CA ", "SER 3 A| C  ",
                                 "SER 3 A| O  ", "SER 3 A| CB ", "SER 3 A| OG ", "SER 3 A| OXT"}));
  // Serial numbers must count up from 1 in the atom order that perception leaves behind, so this
  // loop relies on walking the reordered list.
  int serial = 0;
  for (const QvChem::QvAtomBase* atom : QvTest::AtomList(*mol)) {
    const QvChem::QvResidue& residue = QvChem::QvAtomGetResidue(*atom);
    EXPECT_EQ(residue.GetSerialNumber(), ++serial);
    EXPECT_FALSE(residue.IsHetAtom());
    EXPECT_EQ(residue.GetSequenceNumber(), residue.GetResidueNumber());
    EXPECT_EQ(residue.GetSubChainID(), "A");
  }
}

TEST(ResiduePerception, SeparateChainsTakeLettersThenFurtherIDs) {
  const auto two = Perceived("NCC(=O)NCC(=O)O.NC(C)C(=O)O");
  EXPECT_EQ(Rows(*two).front(), "GLY 1 A| N  ");
  EXPECT_EQ(Rows(*two).back(), "ALA 1 B| OXT");

  // Letters run out after Z; the 27th chain must not share the first chain's ID, or its
  // residue would be the same residue as the first one.
  std::string glycines;
  // The dot goes before every glycine but the first, which gives 64 unconnected molecules. The
  // single characters A-Z, a-z and 0-9 cover 26 + 26 + 10 = 62 chains, so the last two need AA and
  // AB.
  for (int i = 0; i < 64; ++i) glycines += (i ? "." : "") + std::string("NCC(=O)O");
  const auto many = Perceived(glycines);
  std::set<std::string> chains;
  for (const QvChem::QvAtomBase* atom : QvTest::AtomList(*many))
    chains.insert(QvChem::QvAtomGetResidue(*atom).GetChainID());
  EXPECT_EQ(chains.size(), 64u);
  for (const char* id : {"A", "Z", "a", "z", "0", "9", "AA", "AB"}) EXPECT_TRUE(chains.count(id)) << id;
  // Each glycine is residue 1 of its chain, so only the chain ID tells them apart; a repeated ID
  // would bring this count below 64.
  EXPECT_EQ(QvSystem::QvCountIter(QvChem::QvGetResidues(*many)), 64u);
}

// A cap in front takes number 0 so that the first amino acid stays 1, while a cap at the end takes
// the next number, here 2. With an end cap the alanine has no OXT, because the cap's nitrogen sits
// in that place.
TEST(ResiduePerception, Caps) {
  struct Case {
    const char* smiles;
    Strings rows;
  };
  const Case cases[] = {
      // acetyl before residue 1 becomes residue 0
      {"CC(=O)NC(C)C(=O)O",
       {"ACE 0 A| C  ", "ACE 0 A| O  ", "ACE 0 A| CH3", "ALA 1 A| N  ", "ALA 1 A| CA ",
        "ALA 1 A| C  ", "ALA 1 A| O  ", "ALA 1 A| CB ", "ALA 1 A| OXT"}},
      {"O=CNC(C)C(=O)O",
       {"FOR 0 A| C  ", "FOR 0 A| O  ", "ALA 1 A| N  ", "ALA 1 A| CA ", "ALA 1 A| C  ",
        "ALA 1 A| O  ", "ALA 1 A| CB ", "ALA 1 A| OXT"}},
      {"NC(C)C(=O)NC",
       {"ALA 1 A| N  ", "ALA 1 A| CA ", "ALA 1 A| C  ", "ALA 1 A| O  ", "ALA 1 A| CB ",
        "NME 2 A| N  ", "NME 2 A| CH3"}},
      {"NC(C)C(=O)N",
       {"ALA 1 A| N  ", "ALA 1 A| CA ", "ALA 1 A| C  ", "ALA 1 A| O  ", "ALA 1 A| CB ",
        "NHE 2 A| N  "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smiles);
    EXPECT_EQ(Rows(*Perceived(c.smiles)), c.rows);
  }
}

// Which of two C-terminal carbonyl candidates at one alpha carbon becomes " C  ".
TEST(ResiduePerception, TerminalCarbonylTieBreaks) {
  struct Case {
    const char* smiles;
    // Index in SMILES order, counting a bracketed hydrogen: in the first case the atoms are N 0, C
    // 1, C 2, H 3, O 4, C 5, O 6, so 5 is the carbon without an explicit hydrogen.
    unsigned carbonIdx;
    const char* why;
  };
  const Case cases[] = {
      {"NC(C([H])=O)C=O", 5, "fewer hydrogens"},
      {"NC(C-O)C=O", 4, "higher order to its oxygen"},
      {"NC(C=O)C=O", 2, "lower index"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const auto mol = Perceived(c.smiles);
    EXPECT_STREQ(QvTest::AtomWithIdx(*mol, c.carbonIdx)->GetName(), " C  ");
  }
  // The shorter bond to the oxygen wins before the bond order is looked at.
  auto mol = QvTest::FromSmiles("NC(C-O)C=O");
  // Rows are indexed by atom index. Carbon 2 lies 2.6 - 1.4 = 1.2 from its oxygen and carbon 4
  // lies 1.4 from its own, so carbon 2 wins despite its single bond. Without coordinates the same
  // SMILES picks carbon 4 above.
  const double coords[][3] = {{0, 0, 0}, {1.5, 0, 0}, {2, 1.4, 0}, {2, 2.6, 0},
                              {2, -1.4, 0}, {2, -2.8, 0}};
  for (QvChem::QvAtomBase* atom : QvTest::AtomList(*mol)) {
    const double* xyz = coords[atom->GetIdx()];
    mol->SetCoords(atom, xyz[0], xyz[1], xyz[2]);
  }
  QvChem::QvPerceiveResidues(*mol, 0);
  EXPECT_STREQ(QvTest::AtomWithIdx(*mol, 2)->GetName(), " C  ");
}

TEST(ResiduePerception, Nucleotides) {
  // 5'-phosphate adenosine: phosphate, sugar with O2', base.
  const auto amp = Perceived("Nc1ncnc2c1ncn2C1OC(COP(=O)(O)O)C(O)C1O");
  std::set<std::string> names;
  for (const std::string& row : Rows(*amp)) {
    // A row starts with a three-column residue name, the number, the chain and a bar, eight
    // characters here; the atom name follows.
    EXPECT_EQ(row.substr(0, 8), "  A 1 A|") << row;
    names.insert(row.substr(8));
  }
  for (const char* name : {" P  ", " O1P", " O2P", " O3P", " O5'", " C5'", " C4'", " O4'",
                           " C3'", " O3'", " C2'", " O2'", " C1'", " N9 ", " N6 "})
    EXPECT_TRUE(names.count(name)) << name;

  // Two nucleotides: the O3'-P bond starts residue 2.
  const auto dimer = Perceived(
      "OP(=O)(O)OCC1OC(n2cnc3c(N)ncnc32)C(O)C1OP(=O)(O)OCC1OC(n2cnc3c(N)ncnc32)C(O)C1O");
  std::set<std::string> residues;
  // Seven characters leave out the bar and the atom name, so the set holds one entry per residue.
  for (const std::string& row : Rows(*dimer)) residues.insert(row.substr(0, 7));
  EXPECT_EQ(residues, (std::set<std::string>{"  A 1 A", "  A 2 A"}));
}

TEST(ResiduePerception, PreservedFieldsSurvive) {
  auto mol = QvTest::FromSmiles("NCC(=O)NC(C)C(=O)O");
  int number = 0;
  for (QvChem::QvAtomBase* atom : QvTest::AtomList(*mol)) {
    QvChem::QvResidue record;
    record.SetChainID("XY");
    // Indices 0 to 3 are the glycine's N, CA, C and O; the alanine starts at 4.
    record.SetResidueNumber(atom->GetIdx() < 4 ? 41 : 42);
    record.SetModelNumber(3);
    record.SetSerialNumber(100 + ++number);
    QvChem::QvAtomSetResidue(*atom, record);
    // Only the alpha carbon of the glycine gets a name. The blank ones show that keeping atom
    // names still lets perception fill in those that are empty.
    atom->SetName(atom->GetIdx() == 1 ? "XCA " : "");
  }
  QvChem::QvPerceiveResidues(*mol, QvChem::QvResiduePreserve::ChainID |
                                       QvChem::QvResiduePreserve::ResidueNumber |
                                       QvChem::QvResiduePreserve::AtomNames |
                                       QvChem::QvResiduePreserve::SerialNumber);
  // A name without an atom-name code goes last in its residue.
  EXPECT_EQ(Rows(*mol), (Strings{"GLY 41 XY| N  ", "GLY 41 XY| C  ", "GLY 41 XY| O  ",
                                 "GLY 41 XY|XCA ", "ALA 42 XY| N  ", "ALA 42 XY| CA ",
                                 "ALA 42 XY| C  ", "ALA 42 XY| O  ", "ALA 42 XY| CB ",
                                 "ALA 42 XY| OXT"}));
  for (const QvChem::QvAtomBase* atom : QvTest::AtomList(*mol)) {
    // The model number was set to 3 but its flag is not passed, so it falls back to 0.
    EXPECT_EQ(QvChem::QvAtomGetResidue(*atom).GetModelNumber(), 0);
    // Serial numbers and indices both stay with their atoms through the reordering: XCA moves to
    // fourth place but keeps index 1 and serial 102.
    EXPECT_EQ(QvChem::QvAtomGetResidue(*atom).GetSerialNumber(), 101 + int(atom->GetIdx()));
  }

  // Keeping names keeps those of hydrogens too, which hydrogen naming would replace.
  QvChem::QvAtomBase* hydrogen = mol->NewAtom(1);
  // Index 6 is the alanine's CB. The new hydrogen has been given no record, yet it must come back
  // as part of ALA.
  mol->NewBond(QvTest::AtomWithIdx(*mol, 6), hydrogen, 1);
  hydrogen->SetName("HFIL");
  QvChem::QvPerceiveResidues(*mol, QvChem::QvResiduePreserve::All);
  EXPECT_STREQ(hydrogen->GetName(), "HFIL");
  EXPECT_EQ(QvChem::QvAtomGetResidue(*hydrogen).GetName(), "ALA");

  // Without flags everything is rebuilt.
  QvChem::QvPerceiveResidues(*mol, 0);
  EXPECT_STREQ(hydrogen->GetName(), " HB ");  // numbered among explicit hydrogens only
  // The alpha carbon is back in second place because its kept name XCA has been replaced by one
  // the ordering knows.
  EXPECT_EQ(Rows(*mol)[1], "GLY 1 A| CA ");
  EXPECT_EQ(QvChem::QvAtomGetResidue(*QvTest::AtomList(*mol)[0]).GetSerialNumber(), 1);
}

// Everything that depends on the size of the molecule runs without recursion.
TEST(ResiduePerception, LongChainsNeedNoDeepRecursion) {
  std::string peptide = "N";
  // Each round closes one glycine and adds the nitrogen of the next, so 3000 rounds and the tail
  // make 3001 residues.
  for (int i = 0; i < 3000; ++i) peptide += "CC(=O)N";
  peptide += "CC(=O)O";
  peptide += "." + std::string(20000, 'C');  // one long ligand
  const auto mol = Perceived(peptide);
  const Strings rows = Rows(*mol);
  EXPECT_EQ(rows[0], "GLY 1 A| N  ");
  // The first 3000 residues fill rows 0 to 11999 with four atoms each; the last one has N, CA, C,
  // O and then OXT at row 12004.
  EXPECT_EQ(rows[4 * 3000 + 4], "GLY 3001 A| OXT");
  // The ligand sorts after the peptide and has a blank chain ID, not the next letter.
  EXPECT_EQ(rows.back().substr(0, 8), "UNL 1  |");
}

}  // namespace

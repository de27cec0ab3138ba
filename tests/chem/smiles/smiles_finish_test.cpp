/*
 * Checks what a bare parse leaves on a molecule before kekulization: implicit hydrogen counts,
 * aromatic flags, tetrahedral stereo and cis/trans stereo. The fixture parses with options a test
 * may change first, and the tables then look up atoms and bonds by index. Those indices follow the
 * text, with a stereo hydrogen taking the index after its atom and a ring bond the place of its
 * opening digit. The later tests cover contradictory bond directions, the warning they cause and
 * the state left by a failed parse.
 */
#include "chem/smiles/smiles_finish.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chem/model/graph_molecule.h"
#include "chem/smiles/smiles_parser.h"
#include "smiles_test_util.h"

namespace {

using QvChem::QvAtomBase;
namespace QvAtomStereo = QvChem::QvAtomStereo;
using QvChem::QvBondBase;
namespace QvBondStereo = QvChem::QvBondStereo;
using QvChem::QvGraphMolecule;
using QvChem::QvSmilesParser;
using QvChem::QvSmilesParserOptions;
using QvSmilesTest::Atoms;
using QvSmilesTest::Bonds;
using QvSmilesTest::Warnings;

// Keeps the options as a member, so that a test can set quiet before its call to Parse and the
// options outlive the parser that points to them.
class SmilesFinishTest : public testing::Test {
 protected:
  // The parse alone, without kekulization, so that the finishing steps are seen as made.
  bool Parse(QvGraphMolecule& mol, const char* smiles) {
    QvSmilesParser parser(&options_);
    return parser.Parse(mol, smiles);
  }

  QvSmilesParserOptions options_;
};

TEST_F(SmilesFinishTest, ImplicitHydrogensByTheParsersTable) {
  struct Case {
    const char* smiles;
    std::vector<unsigned> hydrogens;  // per atom, in atom order
  };
  // The count is the gap between the valence in use and the next one allowed for the element.
  // Sulfur with five single bonds goes to 6 and gets 1 hydrogen; a carbon in C=C has used 2 of 4
  // and gets 2. An aromatic carbon with one neighbour counts as 2 whether that bond is aromatic or
  // double, hence 2 hydrogens on both atoms of cc.
  const Case cases[] = {
      {"C", {4}},
      {"N", {3}},
      {"O", {2}},
      {"S", {2}},
      {"B", {3}},
      {"P", {3}},
      {"Cl", {1}},
      {"*", {0}},
      {"C=C", {2, 2}},
      {"C#N", {1, 0}},
      {"S=O", {0, 0}},
      {"CS(=O)C", {3, 0, 0, 3}},       // sulfur v 4, target 4
      {"CS(=O)(=O)C", {3, 0, 0, 0, 3}},
      {"CS(C)(C)(C)C", {3, 1, 3, 3, 3, 3}},  // v 5 goes to target 6
      {"CN(C)(C)C", {3, 1, 3, 3, 3}},  // v 4 goes to target 5
      {"ClP(Cl)(Cl)(Cl)Cl", {0, 0, 0, 0, 0, 0}},
      {"[CH3]C", {3, 3}},
      {"[C]C", {0, 3}},                // bracket atoms never get hydrogens
      {"c1ccccc1", {1, 1, 1, 1, 1, 1}},
      {"c1ccccc1C", {1, 1, 1, 1, 1, 0, 3}},
      {"n1cccc1", {0, 1, 1, 1, 1}},   // pyrrole nitrogen without its hydrogen
      {"c1ccncc1", {1, 1, 1, 0, 1, 1}},
      {"o1cccc1", {0, 1, 1, 1, 1}},
      {"c", {3}},
      {"cc", {2, 2}},
      {"c=O", {2, 0}},                 // one neighbour: counts as v 2
      {"Cc(C)", {3, 1, 3}},            // two single bonds: counts as v 3
      {"n", {2}},
      {"nC", {1, 3}},
      {"n=C", {1, 2}},
      {"s1cccc1", {0, 1, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smiles);
    QvGraphMolecule mol;
    ASSERT_TRUE(Parse(mol, c.smiles));
    std::vector<unsigned> hydrogens;
    for (const QvAtomBase* atom : Atoms(mol)) hydrogens.push_back(atom->GetImplicitHCount());
    EXPECT_EQ(hydrogens, c.hydrogens);
  }
}

TEST_F(SmilesFinishTest, OnlyRingBondsOfAromaticTypeAreFlaggedAromatic) {
  QvGraphMolecule mol;
  // Two rings joined without a bond symbol: bonds 0 to 5 are the first ring, its closure being
  // bond 0, and bond 6 is the link. The link gets type 5 too, because both its ends are aromatic.
  ASSERT_TRUE(Parse(mol, "c1ccccc1c1ccccc1"));
  for (const QvBondBase* bond : Bonds(mol)) {
    SCOPED_TRACE(bond->GetIdx());
    EXPECT_EQ(bond->GetIntType(), 5);
    EXPECT_EQ(bond->IsAromatic(), bond->IsInRing());
  }
  // The loop only compares two flags with each other, so it would also pass if every bond were
  // taken for a ring bond; this rules that out.
  EXPECT_FALSE(Bonds(mol)[6]->IsInRing());
  EXPECT_TRUE(mol.HasPerceived(QvChem::QvPerceived::AtomStereo));
  EXPECT_TRUE(mol.HasPerceived(QvChem::QvPerceived::BondStereo));
}

TEST_F(SmilesFinishTest, TetrahedralStereoFromNeighbourOrder) {
  struct Case {
    const char* smiles;
    unsigned chiralIdx;
    std::vector<unsigned> order;  // atom indices to read the stereo with
    unsigned expected;
  };
  // Each swap of two atoms in the reading order flips the answer. In F[C@H]Cl the hydrogen becomes
  // atom 2 and chlorine atom 3. In F[C@]1(Cl)CC1 the ring partner, atom 4, stands where the digit
  // is written, so the order of writing is 0, 4, 2, 3.
  const Case cases[] = {
      {"[C@@](F)(Cl)(Br)I", 0, {1, 2, 3, 4}, QvAtomStereo::Right},
      {"[C@](F)(Cl)(Br)I", 0, {1, 2, 3, 4}, QvAtomStereo::Left},
      {"[C@](F)(Cl)(Br)I", 0, {2, 1, 3, 4}, QvAtomStereo::Right},  // odd permutation
      {"[C@1](F)(Cl)(Br)I", 0, {1, 2, 3, 4}, QvAtomStereo::Left},
      {"[C@2](F)(Cl)(Br)I", 0, {1, 2, 3, 4}, QvAtomStereo::Right},
      {"[C@TH2](F)(Cl)(Br)I", 0, {1, 2, 3, 4}, QvAtomStereo::Right},
      {"F[C@H]Cl", 1, {0, 2, 3}, QvAtomStereo::Left},
      {"F[C@@H](Cl)Br", 1, {0, 2, 3, 4}, QvAtomStereo::Right},
      {"[C@](F)F", 0, {1, 2}, QvAtomStereo::Undefined},           // two neighbours
      {"[C@OH5](F)(Cl)(Br)I", 0, {1, 2, 3, 4}, QvAtomStereo::Undefined},  // read, dropped
      {"[C@@@](F)(Cl)(Br)I", 0, {1, 2, 3, 4}, QvAtomStereo::Undefined},
      {"F[C@]1(Cl)CC1", 1, {0, 4, 2, 3}, QvAtomStereo::Left},       // ring bond at its digit
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smiles);
    QvGraphMolecule mol;
    ASSERT_TRUE(Parse(mol, c.smiles));
    const auto atoms = Atoms(mol);
    std::vector<QvAtomBase*> order;
    for (unsigned idx : c.order) order.push_back(atoms[idx]);
    EXPECT_EQ(atoms[c.chiralIdx]->GetStereo(order, QvAtomStereo::Tetra), c.expected);
  }
}

TEST_F(SmilesFinishTest, CisTransFromBondDirections) {
  struct Case {
    const char* smiles;
    // In F1.F/C=C/1 the ring closure is bond 0 and F/C is bond 1, so the double bond is 2.
    unsigned doubleBond;          // bond index of the double bond
    unsigned first, second;       // reference atoms
    unsigned expected;
  };
  // A mark is read in the direction of writing, so C(\F)=C/F means the same as F/C=C/F. In
  // C/C=C/1CCCC1 the mark belongs to the closure to atom 6, which is Trans to atom 0; atom 3, on
  // the same carbon, is then Cis.
  const Case cases[] = {
      {"F/C=C/F", 1, 0, 3, QvBondStereo::Trans},
      {"F/C=C\\F", 1, 0, 3, QvBondStereo::Cis},
      {"F\\C=C\\F", 1, 0, 3, QvBondStereo::Trans},
      {"C(\\F)=C/F", 1, 1, 3, QvBondStereo::Trans},
      {"F/C=C/1.F1", 1, 0, 3, QvBondStereo::Trans},  // direction before the opening digit
      {"F1.F/C=C/1", 2, 0, 1, QvBondStereo::Trans},  // direction before the closing digit
      {"C/C=C/1CCCC1", 1, 0, 6, QvBondStereo::Trans},
      {"C/C=C/1CCCC1", 1, 0, 3, QvBondStereo::Cis},
      {"F/C(Cl)=C/F", 2, 0, 4, QvBondStereo::Trans},   // one mark per atom is enough
      {"F/C=C/C=C/F", 1, 0, 3, QvBondStereo::Trans},
      {"F/C=C/C=C/F", 3, 2, 5, QvBondStereo::Trans},
      {"CC=CC", 1, 0, 3, QvBondStereo::Undefined},
      {"F/C=C(F)F", 1, 0, 3, QvBondStereo::Undefined},  // no mark on the far side
      {"F/C=C&/1.C&1", 1, 0, 3, QvBondStereo::Trans},   // written at its own atom
      {"F/C=C&1.C&1", 1, 0, 3, QvBondStereo::Undefined},
      {"F/C=C&1.C&/1", 1, 0, 3, QvBondStereo::Undefined},  // written at the other end only
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smiles);
    QvGraphMolecule mol;
    ASSERT_TRUE(Parse(mol, c.smiles));
    const auto atoms = Atoms(mol);
    const QvBondBase* bond = Bonds(mol)[c.doubleBond];
    ASSERT_EQ(bond->GetIntType(), 2);
    EXPECT_EQ(bond->GetStereo({atoms[c.first], atoms[c.second]}, QvBondStereo::CisTrans),
              c.expected);
  }
}

TEST_F(SmilesFinishTest, ConflictingDirectionsAreReportedAndStillSet) {
  QvGraphMolecule mol;
  bool parsed = false;
  const std::string out = Warnings([&] { parsed = Parse(mol, "C(/F)(/Cl)=C/F"); });
  EXPECT_TRUE(parsed);
  EXPECT_EQ(out,
            "Warning: Problem parsing SMILES:\nWarning: Inconsistent cis/trans bond stereo.\n"
            "Warning: C(/F)(/Cl)=C/F\n");
  const auto atoms = Atoms(mol);
  // Cis is what the /F mark gives by itself; /Cl alone would put this fluorine on the other side.
  // The first mark decides here.
  EXPECT_EQ(Bonds(mol)[2]->GetStereo({atoms[1], atoms[4]}, QvBondStereo::CisTrans),
            QvBondStereo::Cis);
}

TEST_F(SmilesFinishTest, QuietDoesNotSilenceTheCisTransReport) {
  options_.quiet = true;
  QvGraphMolecule mol;
  EXPECT_NE(Warnings([&] { Parse(mol, "C(/F)(/Cl)=C/F"); }), "");
}

TEST_F(SmilesFinishTest, FailedParseIsFinishedWithoutTheCisTransReport) {
  // Quiet hides the message of the failure but, as the test above shows, not the cis/trans report,
  // so empty output proves that the report was not made.
  options_.quiet = true;
  QvGraphMolecule mol;
  bool parsed = true;
  EXPECT_EQ(Warnings([&] { parsed = Parse(mol, "C(/F)(/Cl)=C/F("); }), "");
  EXPECT_FALSE(parsed);
  const auto atoms = Atoms(mol);
  // Hydrogens are filled in even after the failure: atom 0 already has valence 4, while atom 3 has
  // a double bond and a fluorine, 3 in all, and gets 1.
  EXPECT_EQ(atoms[0]->GetImplicitHCount(), 0u);
  EXPECT_EQ(atoms[3]->GetImplicitHCount(), 1u);
  EXPECT_TRUE(mol.HasPerceived(QvChem::QvPerceived::BondStereo));
}

TEST_F(SmilesFinishTest, ImplicitHCountFunctionStopsAtTwelve) {
  // Six aromatic-free double bonds' worth of valence: no table applies.
  EXPECT_EQ(QvChem::QvSmilesImplicitHCount(16, false, 12, 6), 0u);
  // One hydrogen, as for the sulfur with five single bonds in the table above.
  EXPECT_EQ(QvChem::QvSmilesImplicitHCount(16, false, 10, 5), 1u);
}

}  // namespace

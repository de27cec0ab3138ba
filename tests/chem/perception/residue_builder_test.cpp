/*
 * Builds residues and short peptides from the residue templates and checks the atoms, charges,
 * hydrogens, bonds and serial numbers that result. The tests that build go through BuildSequence,
 * which passes the atom returned for one residue on to the next call, so residues have to be added
 * from the N-terminus to the C-terminus. Single residues are compared with reference structures as
 * SMILES, the peptide atom by atom through Named. The last test covers the code for an unknown
 * residue and the requests that must be refused with a warning.
 */
#include "chem/perception/residue_builder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chem/model/bond_base.h"
#include "chem/model/graph_molecule.h"
#include "chem/model/residue_tables.h"
#include "chem/smiles/smiles_writer.h"
#include "foundation/error_handler.h"
#include "tests/chem/perception/residue_fixtures.h"

namespace {

using QvChem::QvAtomBase;
using QvChem::QvResidue;

// Residue codes count from 1, while the template index used in BuildSequence counts from 0; only
// the name and number are set here, the other fields keep their defaults.
QvResidue Residue(unsigned code, int number) {
  QvResidue residue;
  residue.SetName(QvChem::QvGetResidueName(code));
  residue.SetResidueNumber(number);
  return residue;
}

// The name must match in full, padding included, as in " CA ". The first match in molecule order
// is returned, or null, which the peptide test uses to show that an atom is absent.
QvAtomBase* Named(const QvChem::QvMolBase& mol, const char* name, int number = 1) {
  for (QvAtomBase* atom : QvTest::AtomList(mol))
    if (std::string(atom->GetName()) == name &&
        QvChem::QvAtomGetResidue(*atom).GetResidueNumber() == number)
      return atom;
  return nullptr;
}

// As the sequence reader does it: charged N-terminus, the last residue's OXT.
void BuildSequence(QvChem::QvMolBase& mol, const std::vector<unsigned>& codes, int* serial) {
  // Null for the first residue, which has no predecessor to bond to; afterwards the carbon whose
  // peptide bond the next residue's nitrogen takes.
  QvAtomBase* carbon = nullptr;
  for (std::size_t i = 0; i < codes.size(); ++i)
    carbon = QvChem::QvAddResidueFromTemplate(mol, carbon, codes[i] - 1,
                                              Residue(codes[i], int(i) + 1), serial, true,
                                              i + 1 == codes.size());
}

// Each residue alone is the L amino acid zwitterion (CIP labels of the references checked
// with RDKit: S at every alpha carbon but cysteine's R; isoleucine 2S,3S; threonine 2S,3R).
TEST(ResidueBuilder, ResiduesAreTheLZwitterions) {
  // In the order of the residue codes, since code 1 reads entry 0 and code 20 entry 19.
  const char* const references[] = {
      "C[C@@H](C(=O)[O-])[NH3+]",
      "C(C[C@@H](C(=O)[O-])[NH3+])CNC(=[NH2+])N",
      "C([C@@H](C(=O)[O-])[NH3+])C(=O)N",
      "C([C@@H](C(=O)[O-])[NH3+])C(=O)[O-]",
      "C([C@@H](C(=O)[O-])[NH3+])S",
      "C(CC(=O)N)[C@@H](C(=O)[O-])[NH3+]",
      "C(CC(=O)[O-])[C@@H](C(=O)[O-])[NH3+]",
      "C(C(=O)[O-])[NH3+]",
      "C1=C(NC=N1)C[C@@H](C(=O)[O-])[NH3+]",
      "CC[C@H](C)[C@@H](C(=O)[O-])[NH3+]",
      "CC(C)C[C@@H](C(=O)[O-])[NH3+]",
      "C(CC[NH3+])C[C@@H](C(=O)[O-])[NH3+]",
      "CSCC[C@@H](C(=O)[O-])[NH3+]",
      "C1=CC=C(C=C1)C[C@@H](C(=O)[O-])[NH3+]",
      "C1C[C@H]([NH2+]C1)C(=O)[O-]",
      "C([C@@H](C(=O)[O-])[NH3+])O",
      "C[C@H]([C@@H](C(=O)[O-])[NH3+])O",
      "C(C1=CNC2=C1C=CC=C2)[C@@H](C(=O)[O-])[NH3+]",  // the template's Kekule structure
      "C1=CC(=CC=C1C[C@@H](C(=O)[O-])[NH3+])O",
      "CC(C)[C@@H](C(=O)[O-])[NH3+]",
  };
  for (unsigned code = 1; code <= 20; ++code) {
    SCOPED_TRACE(QvChem::QvGetResidueName(code));
    QvChem::QvGraphMolecule built;
    // A sequence of one is both first and last, so the residue gets the charged nitrogen and the
    // OXT together.
    BuildSequence(built, {code}, nullptr);
    // Both read back from SMILES, so that they meet the writer in the same perceived state.
    const auto reread = QvTest::FromSmiles(QvChem::QvCreateSmiles(built));
    const auto reference = QvTest::FromSmiles(references[code - 1]);
    EXPECT_EQ(QvChem::QvCreateSmiles(*reread), QvChem::QvCreateSmiles(*reference));
  }
}

TEST(ResidueBuilder, PeptideBondsChargesAndSerialNumbers) {
  QvChem::QvGraphMolecule mol;
  int serial = 10;
  BuildSequence(mol, {8, 12, 2, 4, 7}, &serial);  // G K R D E
  // The counter ends on the next free number: the start, the heavy atoms of the five residues, and
  // one for the final OXT, 52 in all.
  EXPECT_EQ(serial, 10 + 4 + 9 + 11 + 8 + 9 + 1);
  int expected = 10;
  for (const QvAtomBase* atom : QvTest::AtomList(mol))
    EXPECT_EQ(QvChem::QvAtomGetResidue(*atom).GetSerialNumber(), expected++);

  const QvAtomBase* firstN = Named(mol, " N  ", 1);
  EXPECT_EQ(firstN->GetFormalCharge(), 1);
  EXPECT_EQ(firstN->GetImplicitHCount(), 3u);
  EXPECT_EQ(Named(mol, " CA ", 1)->GetImplicitHCount(), 2u);
  const QvAtomBase* secondN = Named(mol, " N  ", 2);
  // An inner nitrogen is neutral and keeps one hydrogen, its other bonds going to the alpha carbon
  // and the preceding carbonyl carbon.
  EXPECT_EQ(secondN->GetFormalCharge(), 0);
  EXPECT_EQ(secondN->GetImplicitHCount(), 1u);
  EXPECT_NE(mol.GetBond(Named(mol, " C  ", 1), secondN), nullptr);
  EXPECT_EQ(Named(mol, " NZ ", 2)->GetFormalCharge(), 1);
  EXPECT_EQ(Named(mol, " NZ ", 2)->GetImplicitHCount(), 3u);
  EXPECT_EQ(Named(mol, " NH1", 3)->GetFormalCharge(), 1);
  // The charge on NH1 belongs to the nitrogen with the double bond, as in the arginine reference
  // above.
  EXPECT_EQ(mol.GetBond(Named(mol, " CZ ", 3), Named(mol, " NH1", 3))->GetOrder(), 2u);
  EXPECT_EQ(Named(mol, " OD2", 4)->GetFormalCharge(), -1);
  EXPECT_EQ(Named(mol, " OE2", 5)->GetFormalCharge(), -1);
  EXPECT_EQ(Named(mol, " OXT", 5)->GetFormalCharge(), -1);
  EXPECT_EQ(Named(mol, " OXT", 4), nullptr);
}

TEST(ResidueBuilder, UnknownAndInvalidCodes) {
  QvChem::QvGraphMolecule mol;
  // Code 21 becomes index 20, which still has a template: a dummy atom with atomic number 0.
  BuildSequence(mol, {21}, nullptr);
  const QvAtomBase* x = Named(mol, " X  ");
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->GetAtomicNum(), 0u);
  EXPECT_EQ(QvChem::QvAtomGetResidue(*x).GetName(), "UNK");

  // A residue code without a template (0 for an unknown letter, or past the table) is
  // refused, and nothing is added.
  const unsigned atoms = mol.NumAtoms();
  const unsigned warnings = QvSystem::QvErrorHandler::GetMessageCount(QvSystem::QvErrorLevel::Warning);
  // The first index past the table, the value that code 0 wraps to when 1 is subtracted, and one
  // far outside.
  for (unsigned index : {QvChem::QvResidueTemplateCount, 0u - 1u, 1000000u})
    EXPECT_EQ(QvChem::QvAddResidueFromTemplate(mol, nullptr, index, QvResidue(), nullptr, true,
                                               true),
              nullptr);
  // A preceding carbon from another molecule is refused too, although index 0 is valid.
  QvChem::QvGraphMolecule other;
  QvAtomBase* foreign = other.NewAtom(6);
  EXPECT_EQ(QvChem::QvAddResidueFromTemplate(mol, foreign, 0, QvResidue(), nullptr, true, true),
            nullptr);
  EXPECT_EQ(mol.NumAtoms(), atoms);
  // One warning for each of the three bad indices and one for the foreign atom.
  EXPECT_EQ(QvSystem::QvErrorHandler::GetMessageCount(QvSystem::QvErrorLevel::Warning),
            warnings + 4);
}

}  // namespace

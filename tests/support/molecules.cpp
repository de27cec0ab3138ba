/*
 * Builds molecules for tests from SMILES or by repeating a fragment, and lists a molecule's atoms
 * and bonds as vectors. Repeated takes both lists of the fragment once and replays them for each
 * copy. Callers own the returned molecules; the vectors hold bare pointers and free nothing.
 */
#include "tests/support/molecules.h"

#include <gtest/gtest.h>

#include "chem/smiles/smiles_parser.h"
#include "chem/smiles/smiles_to_mol.h"

namespace QvTest {

std::unique_ptr<QvChem::QvGraphMolecule> MolFromSmiles(const std::string& smiles,
                                                      bool noKekulize) {
  auto mol = std::make_unique<QvChem::QvGraphMolecule>();
  // EXPECT rather than ASSERT, which cannot be used in a function that returns a value; the caller
  // gets a non-null molecule even after a failed read.
  EXPECT_TRUE(QvChem::QvParseSmiles(*mol, smiles, noKekulize)) << smiles;
  return mol;
}

std::unique_ptr<QvChem::QvGraphMolecule> PerceivedMolFromSmiles(const std::string& smiles) {
  auto mol = std::make_unique<QvChem::QvGraphMolecule>();
  EXPECT_TRUE(QvChem::QvSmilesToMol(*mol, smiles)) << smiles;
  return mol;
}

std::vector<QvChem::QvAtomBase*> Atoms(const QvChem::QvMolBase& mol) {
  std::vector<QvChem::QvAtomBase*> atoms;
  std::unique_ptr<QvSystem::QvIterBase<QvChem::QvAtomBase>> it(mol.GetAtoms());
  for (; it->IsValid(); it->Next()) atoms.push_back(it->Target());
  return atoms;
}

std::vector<QvChem::QvBondBase*> Bonds(const QvChem::QvMolBase& mol) {
  std::vector<QvChem::QvBondBase*> bonds;
  std::unique_ptr<QvSystem::QvIterBase<QvChem::QvBondBase>> it(mol.GetBonds());
  for (; it->IsValid(); it->Next()) bonds.push_back(it->Target());
  return bonds;
}

std::unique_ptr<QvChem::QvGraphMolecule> Repeated(
    const QvChem::QvMolBase& fragment, unsigned copies,
    void (*copyAtom)(const QvChem::QvAtomBase& from, QvChem::QvAtomBase& to)) {
  auto large = std::make_unique<QvChem::QvGraphMolecule>();
  const std::vector<QvChem::QvAtomBase*> atoms = Atoms(fragment);
  const std::vector<QvChem::QvBondBase*> bonds = Bonds(fragment);
  for (unsigned c = 0; c < copies; ++c) {
    // Starts empty for each copy, so made[i] is this copy's version of fragment atom i. In the
    // second copy of a three-atom fragment, a bond between atoms 1 and 2 joins the fifth and sixth
    // new atoms.
    std::vector<QvChem::QvAtomBase*> made;
    for (const QvChem::QvAtomBase* atom : atoms) {
      made.push_back(large->NewAtom(atom->GetAtomicNum()));
      made.back()->SetFormalCharge(atom->GetFormalCharge());
      if (copyAtom != nullptr) copyAtom(*atom, *made.back());
    }
    for (const QvChem::QvBondBase* bond : bonds)
      large->NewBond(made[bond->GetBgn()->GetIdx()], made[bond->GetEnd()->GetIdx()],
                     bond->GetOrder());
  }
  return large;
}

}  // namespace QvTest

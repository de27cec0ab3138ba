#include "tests/support/molecules.h"

#include <gtest/gtest.h>

#include "chem/smiles/smiles_parser.h"
#include "chem/smiles/smiles_to_mol.h"

namespace QvTest {

std::unique_ptr<QvChem::QvGraphMolecule> MolFromSmiles(const std::string& smiles,
                                                      bool noKekulize) {
  auto mol = std::make_unique<QvChem::QvGraphMolecule>();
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

}  // namespace QvTest

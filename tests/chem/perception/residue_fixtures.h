// Test helpers for residue perception: molecules from SMILES, perceived, and the residue
// columns of their atoms (residue name, number, chain and atom name) in molecule order.

#ifndef QV_TESTS_CHEM_PERCEPTION_RESIDUE_FIXTURES_H
#define QV_TESTS_CHEM_PERCEPTION_RESIDUE_FIXTURES_H

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "chem/model/graph_molecule.h"
#include "chem/model/residue.h"
#include "chem/perception/residue_perception.h"
#include "chem/smiles/smiles_parser.h"

namespace QvTest {

inline std::unique_ptr<QvChem::QvGraphMolecule> FromSmiles(const std::string& smiles) {
  auto mol = std::make_unique<QvChem::QvGraphMolecule>();
  EXPECT_TRUE(QvChem::QvParseSmiles(*mol, smiles)) << smiles;
  return mol;
}

inline std::unique_ptr<QvChem::QvGraphMolecule> Perceived(const std::string& smiles,
                                                          unsigned preserve = 0) {
  auto mol = FromSmiles(smiles);
  QvChem::QvPerceiveResidues(*mol, preserve);
  return mol;
}

inline std::vector<QvChem::QvAtomBase*> AtomList(const QvChem::QvMolBase& mol) {
  std::vector<QvChem::QvAtomBase*> atoms;
  std::unique_ptr<QvSystem::QvIterBase<QvChem::QvAtomBase>> atom(mol.GetAtoms());
  for (; atom->IsValid(); atom->Next()) atoms.push_back(atom->Target());
  return atoms;
}

// "ALA 2 A| CB " for an atom.
inline std::string Row(const QvChem::QvAtomBase& atom) {
  const QvChem::QvResidue& residue = QvChem::QvAtomGetResidue(atom);
  return residue.GetName() + " " + std::to_string(residue.GetResidueNumber()) + " " +
         residue.GetChainID() + "|" + atom.GetName();
}

inline std::vector<std::string> Rows(const QvChem::QvMolBase& mol, bool heavyOnly = true) {
  std::vector<std::string> rows;
  for (const QvChem::QvAtomBase* atom : AtomList(mol))
    if (!heavyOnly || !atom->IsHydrogen()) rows.push_back(Row(*atom));
  return rows;
}

// The atom of the given index, wherever perception moved it.
inline QvChem::QvAtomBase* AtomWithIdx(const QvChem::QvMolBase& mol, unsigned idx) {
  for (QvChem::QvAtomBase* atom : AtomList(mol))
    if (atom->GetIdx() == idx) return atom;
  return nullptr;
}

}  // namespace QvTest

#endif

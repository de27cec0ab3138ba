/*
 * Tries two checks used by the substructure matcher on small parsed molecules: the cis/trans
 * reading of a bond within a ring, and the claiming of neighbours by neighbour-element terms.
 * AtomsOf flattens a molecule's atom iterator into a vector, and the tests index that vector by
 * the position of the atom in the SMILES text.
 */
#include "chem/smiles/match_checks.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "chem/model/graph_molecule.h"
#include "chem/perception/rings.h"
#include "chem/smiles/smiles_parser.h"

namespace {

using QvChem::QvAtomBase;

std::vector<QvAtomBase*> AtomsOf(const QvChem::QvMolBase& mol) {
  std::vector<QvAtomBase*> atoms;
  std::unique_ptr<QvSystem::QvIterBase<QvAtomBase>> walk(mol.GetAtoms());
  for (; walk->IsValid(); walk->Next()) atoms.push_back(walk->Target());
  return atoms;
}

TEST(MatchChecks, RingDoubleBondsAreCisAlongTheRing) {
  QvChem::QvGraphMolecule mol;
  ASSERT_TRUE(QvChem::QvParseSmiles(mol, "C1=CCCCC1C", QvChem::QvSmilesParserOptions{}));
  QvChem::QvPerceiveRings(mol);
  const auto atoms = AtomsOf(mol);
  const QvChem::QvBondBase* bond = atoms[0]->GetBond(atoms[1]);
  ASSERT_NE(bond, nullptr);
  // The ring runs 0-1-2-3-4-5, so atoms 5 and 2 are the ring neighbours at either end of the
  // double bond 0=1 and lie on the same side of it.
  EXPECT_EQ(QvChem::QvRingBondCisTrans(*bond, atoms[5], atoms[2]), 3u);
  const QvChem::QvBondBase* chain = atoms[5]->GetBond(atoms[6]);
  EXPECT_EQ(QvChem::QvRingBondCisTrans(*chain, atoms[4], nullptr), 0u);
}

TEST(MatchChecks, NeighbourElementTermsClaimDistinctNeighbours) {
  // Pattern: one atom with two terms asking for an oxygen neighbour outside the match.
  QvChem::QvGraphMolecule pattern;
  pattern.NewAtom(6);
  QvSystem::QvBitVector oxygen(9);
  oxygen.SetBitOn(8);
  const QvChem::QvNeighbourElementExpr term(oxygen);
  const QvChem::QvAndExpr both(term.CreateCopy(), term.CreateCopy());
  const QvAtomBase& q = *AtomsOf(pattern)[0];

  struct Case { const char* smiles; bool accepted; };
  const Case cases[] = {{"OC(O)C", true}, {"OCC", false}, {"CC", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smiles);
    QvChem::QvGraphMolecule target;
    ASSERT_TRUE(QvChem::QvParseSmiles(target, c.smiles, QvChem::QvSmilesParserOptions{}));
    // In OC(O)C atom 1 has two oxygens, one for each term; in OCC it has a single one, which the
    // two terms cannot share.
    QvAtomBase* placed[1] = {AtomsOf(target)[c.smiles[0] == 'O' ? 1 : 0]};
    QvSystem::QvBitVector taken(target.GetMaxAtomIdx());
    taken.SetBitOn(placed[0]->GetIdx());
    const QvChem::QvExprTriState result =
        QvChem::QvEvalNeighbourElementExpr(&both, q, placed, nullptr, taken);
    EXPECT_EQ(result != QvChem::QvExprFalse, c.accepted);
  }
  // Asked without a placement, the term cannot tell which neighbours are taken, so it leaves the
  // answer open.
  EXPECT_EQ(term.IsEquivalent(&q), QvChem::QvExprUndetermined);
}

}  // namespace

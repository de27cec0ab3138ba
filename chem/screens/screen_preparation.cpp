/*
 * Brings a molecule to one fixed state for screening and tests whether a query's expressions stay
 * within a permitted set. Folding edits the atom list and renumbers it, while perception fills in
 * rings, aromaticity, hybridization and stereo on the molecule it is given. The two steps are
 * separate calls, and neither invokes the other. The query checks only read: they gather
 * expression kinds into a set and compare it with the caller's.
 */
#include "chem/screens/screen_preparation.h"

#include <vector>

#include "chem/formats/mdl_stereo.h"
#include "chem/perception/aromaticity.h"
#include "chem/perception/chirality.h"
#include "chem/perception/hybridization.h"
#include "chem/perception/hydrogens.h"
#include "chem/perception/rings.h"
#include "chem/screens/screen_setter.h"
#include "chem/smiles/query_walkers.h"

namespace QvChem {

namespace {

constexpr unsigned kBondStereoTag = 55;
constexpr unsigned kScreenAromaticityModel = 2;

bool HasMDLBondMarks(const QvMolBase& mol) {
  bool found = false;
  QvForEachBond(mol, [&](const QvBondBase& bond) {
    found = found || (bond.HasData(kBondStereoTag) && bond.GetData<unsigned>(kBondStereoTag) != 0);
  });
  return found;
}

// An empty set of kinds passes, so callers must deal with "nothing collected" themselves. A
// negative kind is refused before the cast, which would otherwise turn it into a large unsigned
// value.
bool UsesOnly(const std::set<int>& kinds, const std::set<unsigned>& allowed) {
  for (int kind : kinds)
    if (kind < 0 || !allowed.count(static_cast<unsigned>(kind))) return false;
  return true;
}

}  // namespace

void QvFoldAllHydrogens(QvMolBase& mol) {
  QvSuppressHydrogens(mol, false, false, false);
  // Collected first: deleting while walking the molecule's own iterator would invalidate it.
  std::vector<QvAtomBase*> hydrogens;
  QvForEachAtom(mol, [&](const QvAtomBase& atom) {
    if (atom.GetAtomicNum() == 1) hydrogens.push_back(const_cast<QvAtomBase*>(&atom));
  });
  for (QvAtomBase* hydrogen : hydrogens) {
    std::vector<QvAtomBase*> neighbours;
    for (QvOwnedIter<QvAtomBase> nbr(hydrogen->GetAtoms()); nbr->IsValid(); nbr->Next())
      neighbours.push_back(nbr->Target());
    // A hydrogen between two atoms adds one to both counts. For two hydrogens bonded only to each
    // other, the first raises the second's count and is deleted; the second then has no neighbour
    // left, so both vanish.
    for (QvAtomBase* neighbour : neighbours)
      neighbour->SetImplicitHCount(neighbour->GetImplicitHCount() + 1);
    mol.DeleteAtom(hydrogen);
  }
  // The atoms left are numbered from 0 without gaps, as in a molecule built without
  // hydrogens: the screens' small-molecule path takes only such numbering.
  mol.Sweep();
}

bool QvHasMDLAtomParity(const QvMolBase& mol) {
  static const unsigned tag = QvMDLAtomParityTag();
  bool found = false;
  QvForEachAtom(mol, [&](const QvAtomBase& atom) {
    if (found || !atom.HasData(tag)) return;
    const unsigned parity = atom.GetData<unsigned>(tag);
    found = parity == 1 || parity == 2;
  });
  return found;
}

void QvPerceiveScreenMolecule(QvMolBase& mol) {
  QvPerceiveRings(mol);
  if (QvGetAromaticityModel(mol) != kScreenAromaticityModel)
    QvAssignAromaticFlags(mol, kScreenAromaticityModel, true, 0, false);
  QvPerceiveHybridization(mol);
  // Stereo already perceived is kept. Otherwise the first source present wins: 3D coordinates,
  // then bond marks, then atom parities. With none, the flag alone is set, so later HasPerceived
  // checks see the step as done.
  if (!mol.HasPerceived(QvPerceived::AtomStereo)) {
    if (mol.GetDimension() == 3)
      Qv3DToAtomStereo(mol);
    else if (HasMDLBondMarks(mol))
      QvMDLStereoFromBondStereo(mol, false);
    else if (QvHasMDLAtomParity(mol))
      QvMDLStereoFromAtomParity(mol);
    else
      mol.SetPerceived(QvPerceived::AtomStereo, true);
  }
  if (!mol.HasPerceived(QvPerceived::BondStereo)) {
    if (mol.GetDimension() == 2 || mol.GetDimension() == 3)
      Qv3DToBondStereo(mol);
    else
      mol.SetPerceived(QvPerceived::BondStereo, true);
  }
}

bool QvQueryUsesOnlyAtomExprKinds(const QvQMolBase& query, const std::set<unsigned>& allowed) {
  if (query.NumAtoms() == 0) return false;
  std::set<int> kinds;
  if (QvCollectAtomExprKinds(query, kinds) == 0) return false;
  return UsesOnly(kinds, allowed);
}

bool QvQueryUsesOnlyBondExprKinds(const QvQMolBase& query, const std::set<unsigned>& allowed) {
  std::set<int> kinds;
  const unsigned collected = QvCollectBondExprKinds(query, kinds);
  const bool hasBonds = query.NumBonds() != 0;
  // Bonds without collected kinds fail here; no bonds and no kinds go on with an empty set, which
  // passes.
  if (hasBonds != (collected != 0)) return false;
  return UsesOnly(kinds, allowed);
}

bool QvQueryHasAllExprs(const QvQMolBase& query) {
  if (query.NumAtoms() == 0) return false;
  bool all = true;
  QvForEachQueryAtom(query, [&](const QvQAtomBase& atom) {
    all = all && QvGetQueryExpr(atom) != nullptr;
  });
  QvForEachQueryBond(query, [&](const QvQBondBase& bond) {
    all = all && QvGetQueryExpr(bond) != nullptr;
  });
  return all;
}

}  // namespace QvChem

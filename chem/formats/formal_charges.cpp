/*
 * Works out formal charges from element and total valence in two passes. QvAssignFormalCharges
 * first runs each atom through QvAssignAtomFormalCharge, which asks ChargeOf for the charge and
 * collects carbons of valence 3 in a shared list. The second pass walks that list and turns a bond
 * between two carbons still at -1 into a double bond. Charges that are already nonzero are kept.
 */
#include "chem/formats/formal_charges.h"

#include <memory>

#include "chem/perception/residue.h"
#include "chem/perception/residue_tables.h"

namespace QvChem {

namespace {

template <class T>
using OwnedIter = std::unique_ptr<QvSystem::QvIterBase<T>>;

// Isolated metals: the partial charge (truncated) when it is not 0, else the charge of the
// ion residue the atom belongs to, else the usual one.
int MetalCharge(const QvAtomBase& atom, unsigned ionCode, int ionCharge, int usual) {
  // A partial charge of 0.9 counts as 0 and leads on to the residue test; 2.0 is returned before
  // the residue is looked at.
  const int partial = static_cast<int>(atom.GetPartialCharge());
  if (partial != 0) return partial;
  return QvGetResidueIndex(atom) == ionCode ? ionCharge : usual;
}

bool HasHeteroNeighbour(const QvAtomBase& atom) {
  OwnedIter<QvAtomBase> nbrs(atom.GetAtoms());
  for (; nbrs->IsValid(); nbrs->Next()) {
    const unsigned element = nbrs->Target()->GetAtomicNum();
    if (element == 7 || element == 8 || element == 16) return true;
  }
  return false;
}

bool AllNeighboursIron(const QvAtomBase& atom) {
  OwnedIter<QvAtomBase> nbrs(atom.GetAtoms());
  for (; nbrs->IsValid(); nbrs->Next())
    if (nbrs->Target()->GetAtomicNum() != 26) return false;
  return true;
}

int ChargeOf(QvAtomBase& atom, std::vector<QvAtomBase*>& carbanions) {
  const unsigned v = atom.GetValence();
  const int partial = static_cast<int>(atom.GetPartialCharge());
  switch (atom.GetAtomicNum()) {
    case 1: return v != 1 ? 1 : 0;
    case 3: case 11: case 19: case 37: case 47: case 55: case 81: case 87: case 113:
      return v == 0 ? 1 : 0;
    case 4: return v == 0 ? 2 : v == 3 ? -1 : 0;
    case 5: return v == 4 ? -1 : 0;
    case 6:
      if (v != 3) return 0;
      carbanions.push_back(&atom);
      // Carbon of valence 3 can carry either sign: beside N, O or S it becomes a cation, otherwise
      // an anion. The degree test keeps a cyanide carbon, whose only neighbour is the nitrogen, at
      // -1.
      return HasHeteroNeighbour(atom) && atom.GetDegree() != 1 ? 1 : -1;
    case 7: case 15: return v == 2 ? -1 : v == 4 ? 1 : 0;
    case 8: return v == 1 ? -1 : v == 3 ? 1 : 0;
    case 9: case 35: case 53: return v == 0 ? -1 : 0;
    case 12: case 20: case 30: case 38: case 46: case 48: case 56: case 82: case 88: case 114:
      return v == 0 ? 2 : 0;
    case 13: return v == 0 ? 3 : v == 4 ? -1 : 0;
    case 16:
      if (v == 1 || v == 5) return -1;
      // Sulfur bound only to iron, as in iron-sulfur clusters, stays neutral instead of counting
      // as a sulfonium.
      if (v == 3) return AllNeighboursIron(atom) ? 0 : 1;
      // A sulfate drawn with four single bonds sums to 2 - 4 = -2 with its oxygens of valence 1; a
      // sulfoxide has valence 4 on three neighbours and stays 0.
      if (v == 4) return atom.GetDegree() == 4 ? 2 : 0;
      return 0;
    case 17: return v == 0 ? -1 : v == 4 ? 3 : 0;
    case 22: case 40: case 90: case 94: return v == 0 ? 4 : 0;
    case 23: return v == 0 ? (QvGetResidueIndex(atom) == 131 ? 3 : 5) : 0;
    case 24: case 31: case 44: case 45: case 49: case 51: case 57: case 58: case 59: case 62:
    case 64: case 65: case 66: case 68: case 71: case 83: case 95: case 96: case 98: case 115:
      return v == 0 ? 3 : 0;
    case 25: return v == 0 ? MetalCharge(atom, 133, 3, 2) : 0;
    case 26: return v == 0 ? MetalCharge(atom, 134, 3, 2) : 0;
    case 27: return v == 0 ? MetalCharge(atom, 137, 3, 2) : 0;
    case 28: return v == 0 ? MetalCharge(atom, 139, 3, 2) : 0;
    case 29: return v == 0 ? MetalCharge(atom, 141, 2, 1) : 0;
    case 39: return v == 0 ? MetalCharge(atom, 142, 2, 3) : 0;
    case 42: return v == 0 ? MetalCharge(atom, 145, 6, 4) : 0;
    case 63: return v == 0 ? MetalCharge(atom, 147, 3, 2) : 0;
    case 70: return v == 0 ? MetalCharge(atom, 157, 2, 3) : 0;
    case 74: return v == 0 ? 6 : 0;
    case 75: return v == 0 ? 7 : 0;
    case 76: return v == 0 ? MetalCharge(atom, 154, 3, 4) : 0;
    case 77: return v == 0 ? MetalCharge(atom, 153, 4, 3) : 0;
    case 78: return v == 0 ? MetalCharge(atom, 150, 4, 2) : 0;
    case 79: return v == 0 ? MetalCharge(atom, 148, 1, 3) : 0;
    case 80: return v == 0 ? (partial == 2 ? 2 : 1) : 0;
    default: return v == 0 ? partial : 0;
  }
}

}  // namespace

void QvAssignAtomFormalCharge(QvAtomBase* atom, std::vector<QvAtomBase*>& carbanions) {
  if (atom == nullptr || atom->GetFormalCharge() != 0) return;
  const int charge = ChargeOf(*atom, carbanions);
  if (charge != 0) atom->SetFormalCharge(charge);
}

void QvAssignFormalCharges(QvMolBase& mol) {
  std::vector<QvAtomBase*> carbanions;
  {
    // All valences are read before a bond order changes; raising an order during this pass would
    // alter the valence a later atom is judged by.
    OwnedIter<QvAtomBase> atoms(mol.GetAtoms());
    for (; atoms->IsValid(); atoms->Next()) QvAssignAtomFormalCharge(atoms->Target(), carbanions);
  }
  if (carbanions.size() < 2) return;
  std::vector<bool> paired(mol.GetMaxAtomIdx(), false);
  for (QvAtomBase* c : carbanions) {
    // The list also holds carbons that were given +1, so the sign is tested here.
    if (paired[c->GetIdx()] || c->GetFormalCharge() != -1) continue;
    OwnedIter<QvBondBase> bonds(c->GetBonds());
    for (; bonds->IsValid(); bonds->Next()) {
      QvAtomBase* n = bonds->Target()->GetNbr(c);
      if (!n->IsCarbon() || n->GetFormalCharge() != -1 || paired[n->GetIdx()]) continue;
      // Two carbons of valence 3 joined by a single bond reach valence 4, so both charges go. In a
      // chain of three carbanions one pair forms and the carbon left over keeps -1.
      bonds->Target()->SetOrder(2);
      c->SetFormalCharge(0);
      n->SetFormalCharge(0);
      paired[c->GetIdx()] = paired[n->GetIdx()] = true;
      break;
    }
  }
}

}  // namespace QvChem

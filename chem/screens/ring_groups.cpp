#include "chem/screens/ring_groups.h"

#include "chem/perception/ring_sizes.h"
#include "chem/screens/screen_setter.h"

namespace QvChem {

namespace {

bool Marked(const std::vector<bool>& mask, unsigned idx) { return idx < mask.size() && mask[idx]; }

}  // namespace

bool QvMarkRingsOfSize(const QvMolBase& mol, unsigned size, std::vector<bool>& atomMask,
                       std::vector<bool>& bondMask) {
  atomMask.assign(mol.GetMaxAtomIdx(), false);
  bondMask.assign(mol.GetMaxBondIdx(), false);
  bool any = false;
  std::vector<QvAtomBase*> ring;
  for (QvOwnedIter<QvAtomBase> atom(mol.GetAtoms()); atom->IsValid(); atom->Next()) {
    const QvAtomBase* start = atom->Target();
    if (!start->IsInRing() || Marked(atomMask, start->GetIdx())) continue;
    ring.clear();
    if (!QvGetAtomRingOfSize(start, size, ring) || ring.empty()) continue;
    for (std::size_t i = 0; i < ring.size(); ++i) {
      if (ring[i]->GetIdx() < atomMask.size()) atomMask[ring[i]->GetIdx()] = true;
      any = true;
      const QvBondBase* bond = ring[i]->GetBond(ring[(i + 1) % ring.size()]);
      if (bond && bond->GetIdx() < bondMask.size()) bondMask[bond->GetIdx()] = true;
    }
  }
  return any;
}

bool QvGetRingAtomsOfSize(const QvMolBase& mol, unsigned size, std::vector<bool>& atomMask) {
  std::vector<bool> bondMask;
  return QvMarkRingsOfSize(mol, size, atomMask, bondMask);
}

unsigned QvPartitionRingsOfSize(const QvMolBase& mol, unsigned size,
                                std::vector<std::uint32_t>& atomParts,
                                std::vector<std::uint32_t>& bondParts) {
  atomParts.assign(mol.GetMaxAtomIdx(), 0);
  std::vector<bool> atomMask, bondMask;
  if (!QvMarkRingsOfSize(mol, size, atomMask, bondMask)) return 0;
  std::uint32_t groups = 0;
  std::vector<const QvAtomBase*> stack;
  for (QvOwnedIter<QvAtomBase> atom(mol.GetAtoms()); atom->IsValid(); atom->Next()) {
    const QvAtomBase* start = atom->Target();
    const unsigned idx = start->GetIdx();
    if (!start->IsInRing() || idx >= atomParts.size() || atomParts[idx] != 0 ||
        !Marked(atomMask, idx))
      continue;
    ++groups;
    stack.push_back(start);
    while (!stack.empty()) {
      const QvAtomBase* current = stack.back();
      stack.pop_back();
      if (atomParts[current->GetIdx()] != 0) continue;
      atomParts[current->GetIdx()] = groups;
      for (QvOwnedIter<QvBondBase> bond(current->GetBonds()); bond->IsValid(); bond->Next()) {
        if (!Marked(bondMask, bond->Target()->GetIdx())) continue;
        const QvAtomBase* next = bond->Target()->GetNbr(current);
        if (next && Marked(atomMask, next->GetIdx()) && atomParts[next->GetIdx()] == 0)
          stack.push_back(next);
      }
    }
  }
  bondParts.assign(mol.GetMaxBondIdx(), 0);
  QvForEachBond(mol, [&](const QvBondBase& bond) {
    if (!bond.IsInRing() || bond.GetIdx() >= bondParts.size()) return;
    const unsigned a = bond.GetBgn()->GetIdx(), b = bond.GetEnd()->GetIdx();
    if (a < atomParts.size() && b < atomParts.size() && atomParts[a] == atomParts[b])
      bondParts[bond.GetIdx()] = atomParts[a];
  });
  return groups;
}

}  // namespace QvChem

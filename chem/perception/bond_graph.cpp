#include "chem/perception/bond_graph.h"

#include <memory>

#include "chem/model/graph_atom.h"
#include "foundation/iterator.h"

namespace QvChem {

QvBondGraphSizes QvBondGraphSizes::Of(const QvMolBase& mol) {
  QvBondGraphSizes sizes;
  sizes.atomIdxCount = mol.GetMaxAtomIdx();
  sizes.atomCount = mol.NumAtoms();
  sizes.entryCount = 2 * mol.NumBonds();
  sizes.bondIdxCount = mol.GetMaxBondIdx();
  return sizes;
}

void QvBondGraph::Fill(const QvMolBase& molecule, const QvBondGraphSizes& sizes) {
  mol = &molecule;
  atomIdxCount = sizes.atomIdxCount;
  bondIdxCount = sizes.bondIdxCount;
  for (uint32_t idx = 0; idx < atomIdxCount; ++idx) {
    atoms[idx] = nullptr;
    first[idx] = 0;
    last[idx] = 0;
  }

  uint32_t count = 0;
  std::unique_ptr<QvSystem::QvIterBase<QvAtomBase>> atomIter(molecule.GetAtoms());
  for (; atomIter->IsValid() && count < sizes.atomCount; atomIter->Next()) {
    QvAtomBase* atom = atomIter->Target();
    const unsigned idx = atom->GetIdx();
    if (idx >= atomIdxCount || atoms[idx] != nullptr) continue;
    atoms[idx] = atom;
    order[count++] = idx;
  }
  atomCount = count;

  uint32_t cursor = 0;
  auto add = [&](const QvAtomBase* atom, QvBondBase* bond) {
    if (bond == nullptr || cursor >= sizes.entryCount) return;
    const QvAtomBase* nbr = bond->GetNbr(atom);
    if (nbr == nullptr) return;
    const unsigned nbrIdx = nbr->GetIdx();
    const unsigned bondIdx = bond->GetIdx();
    if (nbrIdx >= atomIdxCount || atoms[nbrIdx] != nbr || bondIdx >= bondIdxCount) return;
    entries[cursor++] = QvBondGraphEntry{bond, nbrIdx, bondIdx};
  };
  constexpr QvSystem::QvTypeId kGraphAtom = QvSystem::QvGetTypeId<QvGraphAtom>();
  for (uint32_t k = 0; k < atomCount; ++k) {
    const uint32_t idx = order[k];
    QvAtomBase* atom = atoms[idx];
    first[idx] = cursor;
    // A graph atom's own list, read in place, saves an iterator per atom.
    if (atom->GetTypeId() == kGraphAtom &&
        !static_cast<const QvGraphAtom*>(atom)->GetState().HasDeletedBonds()) {
      for (QvBondBase* bond : static_cast<const QvGraphAtom*>(atom)->GetState().GetBondList())
        add(atom, bond);
    } else {
      std::unique_ptr<QvSystem::QvIterBase<QvBondBase>> bondIter(atom->GetBonds());
      for (; bondIter->IsValid() && cursor < sizes.entryCount; bondIter->Next())
        add(atom, bondIter->Target());
    }
    last[idx] = cursor;
  }
}

QvBondGraphSnapshot::QvBondGraphSnapshot(const QvMolBase& mol) {
  const QvBondGraphSizes sizes = QvBondGraphSizes::Of(mol);
  atoms_ = std::make_unique_for_overwrite<QvAtomBase*[]>(sizes.atomIdxCount);
  order_ = std::make_unique_for_overwrite<uint32_t[]>(sizes.atomCount);
  first_ = std::make_unique_for_overwrite<uint32_t[]>(sizes.atomIdxCount);
  last_ = std::make_unique_for_overwrite<uint32_t[]>(sizes.atomIdxCount);
  entries_ = std::make_unique_for_overwrite<QvBondGraphEntry[]>(sizes.entryCount);
  graph_ = QvBondGraph{nullptr, 0,           0,           0,          atoms_.get(),
                       order_.get(), first_.get(), last_.get(), entries_.get()};
  graph_.Fill(mol, sizes);
}

}  // namespace QvChem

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
  graphAtoms = true;
  for (uint32_t k = 0; k < atomCount; ++k) {
    const uint32_t idx = order[k];
    QvAtomBase* atom = atoms[idx];
    first[idx] = cursor;
    const bool graphAtom = atom->GetTypeId() == kGraphAtom;
    graphAtoms = graphAtoms && graphAtom;
    // A graph atom's own list, read in place, saves an iterator per atom.
    if (graphAtom &&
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
  const auto take = [&](unsigned k, std::size_t elementSize, std::size_t count) {
    blocks_[k] =
        QvSystem::QvScratchBegin(nullptr, QvSystem::QvScratchBlockBytes(elementSize, count));
    return blocks_[k];
  };
  try {
    graph_.atoms = static_cast<QvAtomBase**>(take(0, sizeof(QvAtomBase*), sizes.atomIdxCount));
    graph_.order = static_cast<uint32_t*>(take(1, sizeof(uint32_t), sizes.atomCount));
    graph_.first = static_cast<uint32_t*>(take(2, sizeof(uint32_t), sizes.atomIdxCount));
    graph_.last = static_cast<uint32_t*>(take(3, sizeof(uint32_t), sizes.atomIdxCount));
    graph_.entries =
        static_cast<QvBondGraphEntry*>(take(4, sizeof(QvBondGraphEntry), sizes.entryCount));
  } catch (...) {
    Release();
    throw;
  }
  graph_.Fill(mol, sizes);
}

QvBondGraphSnapshot::~QvBondGraphSnapshot() { Release(); }

void QvBondGraphSnapshot::Release() {
  for (void*& block : blocks_) {
    if (block != nullptr) QvSystem::QvScratchEnd(block);
    block = nullptr;
  }
}

}  // namespace QvChem

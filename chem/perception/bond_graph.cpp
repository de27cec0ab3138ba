#include "chem/perception/bond_graph.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "chem/model/graph_atom.h"
#include "chem/model/graph_bond.h"
#include "chem/model/graph_molecule.h"  // a graph molecule's atom list, read in place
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

namespace {

// The atoms of a graph molecule without deleted atoms: its own list, every one a graph atom.
const std::vector<QvAtomBase*>* GraphMoleculeAtoms(const QvMolBase& mol) {
  static const QvSystem::QvTypeId kGraphMolecule = QvSystem::QvGetTypeId<QvGraphMolecule>();
  if (mol.GetTypeId() != kGraphMolecule) return nullptr;
  const std::vector<QvAtomBase*>& atoms =
      static_cast<const QvGraphMolecule&>(mol).GetState().GetAtomVector();
  return atoms.size() == mol.NumAtoms() ? &atoms : nullptr;
}

// Atoms ahead of the one read whose bonds are fetched: enough to cover a miss to memory.
constexpr uint32_t kPrefetchAhead = 16;

// Bonds of a list ahead of the one read that are fetched: the list holds them in the order
// they were made, which a large structure's reader keeps near but not in memory order.
constexpr std::size_t kBondsAhead = 48;

uint8_t SaturatedOrder(unsigned order) { return order < 255 ? static_cast<uint8_t>(order) : 255; }

}  // namespace

const std::vector<QvBondBase*>* QvGraphBondList(const QvMolBase& mol) {
  static const QvSystem::QvTypeId kGraphMolecule = QvSystem::QvGetTypeId<QvGraphMolecule>();
  if (mol.GetTypeId() != kGraphMolecule) return nullptr;
  const std::vector<QvBondBase*>& bonds =
      static_cast<const QvGraphMolecule&>(mol).GetState().GetBondVector();
  return bonds.size() == mol.NumBonds() ? &bonds : nullptr;
}

bool QvReadBondStates(const QvBondGraph& graph, uint8_t* orders, uint8_t* flags,
                      QvBondStateTally* tally) {
  const uint32_t bondCount = graph.bondIdxCount;
  bool anyAromatic = false;
  uint32_t ringBonds = 0;
  if (const std::vector<QvBondBase*>* list = QvGraphBondList(*graph.mol)) {
    const std::size_t count = list->size();
    if (flags == nullptr) {
      for (std::size_t i = 0; i < count; ++i) {
        if (i + kBondsAhead < count) QvPrefetchBond((*list)[i + kBondsAhead]);
        const QvBondBaseImpl& state = static_cast<const QvGraphBond*>((*list)[i])->GetState();
        if (state.GetIdx() < bondCount) orders[state.GetIdx()] = SaturatedOrder(state.GetOrder());
      }
      return false;
    }
    bool inIndexOrder = true;
    for (std::size_t i = 0; i < count; ++i) {
      if (i + kBondsAhead < count) QvPrefetchBond((*list)[i + kBondsAhead]);
      QvBondBase* bond = (*list)[i];
      const QvBondBaseImpl& state = static_cast<const QvGraphBond*>(bond)->GetState();
      const uint32_t idx = state.GetIdx();
      inIndexOrder = inIndexOrder && idx == i;
      if (idx >= bondCount) continue;
      orders[idx] = SaturatedOrder(state.GetOrder());
      flags[idx] = (state.IsInRing() ? QvBondStateBits::Ring : 0) |
                   (state.IsAromatic() ? QvBondStateBits::Aromatic : 0);
      ringBonds += state.IsInRing();
      if (state.IsAromatic()) {
        anyAromatic = true;
        if (tally != nullptr)
          (state.IsInRing() ? tally->aromaticRingBonds : tally->aromaticChainBonds).push_back(bond);
      }
    }
    if (tally != nullptr) {
      tally->ringBonds += ringBonds;
      tally->listInIndexOrder = inIndexOrder;
    }
    return anyAromatic;
  }
  const QvBondGraphEntry* const entries = graph.entries;
  for (uint32_t e = 0, end = graph.EntryCount(); e < end; ++e) {
    const QvBondBase* bond = entries[e].bond;
    orders[entries[e].bondIdx] = SaturatedOrder(bond->GetOrder());
    if (flags == nullptr) continue;
    const bool aromatic = bond->IsAromatic();
    flags[entries[e].bondIdx] =
        (bond->IsInRing() ? QvBondStateBits::Ring : 0) | (aromatic ? QvBondStateBits::Aromatic : 0);
    anyAromatic = anyAromatic || aromatic;
  }
  return anyAromatic;
}

void QvBondGraph::Fill(const QvMolBase& molecule, const QvBondGraphSizes& sizes) {
  if (ringFlagsAtFill != nullptr) ringFlagsAtFill->complete = false;
  mol = &molecule;
  atomIdxCount = sizes.atomIdxCount;
  bondIdxCount = sizes.bondIdxCount;
  if (lastStorage == nullptr) lastStorage = last;
  last = lastStorage;
  if (atomsStorage == nullptr) atomsStorage = atoms;
  atoms = atomsStorage;
  const std::vector<QvAtomBase*>* graphList = GraphMoleculeAtoms(molecule);
  // A small molecule stays in cache: its pass neither fetches atoms ahead nor leaves out the
  // copy of its atoms, and so tests neither per atom.
  if (graphList != nullptr &&
      (sizes.atomCount > kQvBondsReadInPlace ? FillInIndexOrder<true>(*graphList, sizes)
                                             : FillInIndexOrder<false>(*graphList, sizes)))
    return;
  FillAnyOrder(molecule, sizes);
}

// The common case of a graph molecule whose atom k has index k, in one pass over the atoms,
// each read once; false, with the arrays to be filled again, for any other molecule.
template <bool kLarge>
bool QvBondGraph::FillInIndexOrder(const std::vector<QvAtomBase*>& list,
                                   const QvBondGraphSizes& sizes) {
  return ringFlagsAtFill != nullptr ? FillInIndexOrderRecording<kLarge, true>(list, sizes)
                                    : FillInIndexOrderRecording<kLarge, false>(list, sizes);
}

template <bool kLarge, bool kRecordRings>
bool QvBondGraph::FillInIndexOrderRecording(const std::vector<QvAtomBase*>& list,
                                            const QvBondGraphSizes& sizes) {
  const uint32_t count = sizes.atomCount;
  if (list.size() != count || count != sizes.atomIdxCount) return false;
  // Locals, not members: a store of an element may alias any member, which would then be
  // read again after every store.
  QvAtomBase* const* const listAt = list.data();
  QvAtomBase** const atomAt = kLarge && atomsFromList ? nullptr : atoms;
  uint32_t* const atomOrder = order;
  uint32_t* const firstOf = first;
  uint32_t* const lastOf = firstHoldsEnd ? first + 1 : last;
  uint8_t* const elements = atomicNum;
  QvBondGraphEntry* const out = entries;
  const uint32_t bondCount = bondIdxCount, capacity = sizes.entryCount;
  uint8_t* const atomRing = kRecordRings ? ringFlagsAtFill->atoms : nullptr;
  uint8_t* const bondRing = kRecordRings ? ringFlagsAtFill->bonds : nullptr;
  if constexpr (kRecordRings) std::fill(bondRing, bondRing + bondCount, uint8_t{0});
  // Any bit here is a bond index read twice.
  uint8_t readTwice = 0;
  uint32_t bondsRead = 0;
  uint32_t cursor = 0;
  for (uint32_t k = 0; k < count; ++k) {
    QvAtomBase* atom = listAt[k];
    const QvAtomBaseImpl& state = static_cast<const QvGraphAtom*>(atom)->GetState();
    if (state.GetIdx() != k || state.HasDeletedBonds()) return false;
    // The bonds of a large structure lie in space order, not in atom order: those of an atom
    // a few places on are fetched while this one is read.
    // The atom whose bonds are fetched then is fetched first, as far ahead again.
    if constexpr (kLarge)
      if (k + 2 * kPrefetchAhead < count) QvPrefetchAtom(listAt[k + 2 * kPrefetchAhead]);
    if (k + kPrefetchAhead < count) {
      const QvAtomBaseImpl& ahead =
          static_cast<const QvGraphAtom*>(listAt[k + kPrefetchAhead])->GetState();
      for (const QvBondBase* bond : ahead.GetBondList()) QvPrefetchBond(bond);
    }
    if (!kLarge || atomAt != nullptr) atomAt[k] = atom;
    atomOrder[k] = k;
    if (elements != nullptr) {
      const unsigned z = state.GetAtomicNum();
      elements[k] = z < 256 ? static_cast<uint8_t>(z) : uint8_t{0};
    }
    if constexpr (kRecordRings) atomRing[k] = state.IsInRing();
    firstOf[k] = cursor;
    for (QvBondBase* bond : state.GetBondList()) {
      if (bond == nullptr || cursor >= capacity) continue;
      // An atom's bonds belong to its molecule, so in a graph molecule they are graph bonds.
      const QvBondBaseImpl& bondState = static_cast<const QvGraphBond*>(bond)->GetState();
      const bool fromBgn = bondState.GetBgn() == atom;
      const QvAtomBase* nbr = fromBgn                      ? bondState.GetEnd()
                              : bondState.GetEnd() == atom ? bondState.GetBgn()
                                                           : nullptr;
      if (nbr == nullptr) continue;
      // Atom nbrIdx of the list is the one of that index once every atom has its own.
      const unsigned nbrIdx = static_cast<const QvGraphAtom*>(nbr)->GetState().GetIdx();
      if (nbrIdx >= count || listAt[nbrIdx] != nbr) continue;
      const unsigned bondIdx = bondState.GetIdx();
      if (bondIdx >= bondCount) continue;
      out[cursor++] = QvBondGraphEntry{bond, nbrIdx, bondIdx};
      // Each bond once, from its begin atom.
      if (kRecordRings && fromBgn) {
        readTwice |= bondRing[bondIdx];
        bondRing[bondIdx] =
            QvRingFlagsAtFill::Read | (bondState.IsInRing() ? QvRingFlagsAtFill::Ring : 0);
        ++bondsRead;
      }
    }
    lastOf[k] = cursor;
  }
  if constexpr (kRecordRings)
    ringFlagsAtFill->complete = readTwice == 0 && bondsRead == capacity / 2;
  last = lastOf;
  if (kLarge && atomAt == nullptr) atoms = const_cast<QvAtomBase**>(listAt);
  atomCount = count;
  graphAtoms = true;
  return true;
}

void QvBondGraph::FillAnyOrder(const QvMolBase& molecule, const QvBondGraphSizes& sizes) {
  std::fill(atoms, atoms + atomIdxCount, nullptr);
  std::fill(first, first + atomIdxCount, 0u);
  std::fill(last, last + atomIdxCount, 0u);
  if (atomicNum != nullptr) std::fill(atomicNum, atomicNum + atomIdxCount, uint8_t{0});
  const auto element = [](unsigned z) { return z < 256 ? static_cast<uint8_t>(z) : uint8_t{0}; };

  uint32_t count = 0;
  const std::vector<QvAtomBase*>* graphList = GraphMoleculeAtoms(molecule);
  graphAtoms = graphList != nullptr;
  if (graphList != nullptr) {
    // Locals: a store of an element may alias any member, which would then be read again.
    QvAtomBase** const atomAt = atoms;
    uint32_t* const atomOrder = order;
    uint8_t* const elements = atomicNum;
    const uint32_t idxCount = atomIdxCount, liveCount = sizes.atomCount;
    for (QvAtomBase* atom : *graphList) {
      if (count == liveCount) break;
      const QvAtomBaseImpl& state = static_cast<const QvGraphAtom*>(atom)->GetState();
      const unsigned idx = state.GetIdx();
      if (idx >= idxCount || atomAt[idx] != nullptr) continue;
      atomAt[idx] = atom;
      atomOrder[count++] = idx;
      if (elements != nullptr) elements[idx] = element(state.GetAtomicNum());
    }
  } else {
    std::unique_ptr<QvSystem::QvIterBase<QvAtomBase>> atomIter(molecule.GetAtoms());
    for (; atomIter->IsValid() && count < sizes.atomCount; atomIter->Next()) {
      QvAtomBase* atom = atomIter->Target();
      const unsigned idx = atom->GetIdx();
      if (idx >= atomIdxCount || atoms[idx] != nullptr) continue;
      atoms[idx] = atom;
      order[count++] = idx;
      if (atomicNum != nullptr) atomicNum[idx] = element(atom->GetAtomicNum());
    }
  }
  atomCount = count;

  // Locals, not members: a member would be read again after every call to a bond.
  QvAtomBase* const* const atomAt = atoms;
  QvBondGraphEntry* const out = entries;
  const uint32_t idxCount = atomIdxCount, bondCount = bondIdxCount, capacity = sizes.entryCount;
  const bool inPlace = graphAtoms;
  uint32_t cursor = 0;
  auto add = [&](const QvAtomBase* atom, QvBondBase* bond) {
    if (bond == nullptr || cursor >= capacity) return;
    const QvAtomBase* nbr = bond->GetNbr(atom);
    if (nbr == nullptr) return;
    // A bond's ends belong to its molecule, so in a graph molecule they are graph atoms.
    const unsigned nbrIdx =
        inPlace ? static_cast<const QvGraphAtom*>(nbr)->GetState().GetIdx() : nbr->GetIdx();
    if (nbrIdx >= idxCount || atomAt[nbrIdx] != nbr) return;
    const unsigned bondIdx = bond->GetIdx();
    if (bondIdx >= bondCount) return;
    out[cursor++] = QvBondGraphEntry{bond, nbrIdx, bondIdx};
  };
  static const QvSystem::QvTypeId kGraphAtom = QvSystem::QvGetTypeId<QvGraphAtom>();
  bool allGraphAtoms = true;
  const uint32_t* const atomOrder = order;
  uint32_t* const firstOf = first;
  uint32_t* const lastOf = last;
  for (uint32_t k = 0, live = atomCount; k < live; ++k) {
    const uint32_t idx = atomOrder[k];
    QvAtomBase* atom = atomAt[idx];
    firstOf[idx] = cursor;
    const bool graphAtom = inPlace || atom->GetTypeId() == kGraphAtom;
    allGraphAtoms = allGraphAtoms && graphAtom;
    // A graph atom's own list, read in place, saves an iterator per atom; in a graph
    // molecule the neighbours' indices are read in place too.
    if (graphAtom && !static_cast<const QvGraphAtom*>(atom)->GetState().HasDeletedBonds()) {
      const QvAtomBondList& list = static_cast<const QvGraphAtom*>(atom)->GetState().GetBondList();
      if (inPlace) {
        uint32_t at = cursor;
        for (QvBondBase* bond : list) {
          if (bond == nullptr || at >= capacity) continue;
          const QvAtomBase* nbr = bond->GetNbr(atom);
          if (nbr == nullptr) continue;
          const unsigned nbrIdx = static_cast<const QvGraphAtom*>(nbr)->GetState().GetIdx();
          if (nbrIdx >= idxCount || atomAt[nbrIdx] != nbr) continue;
          const unsigned bondIdx = bond->GetIdx();
          if (bondIdx >= bondCount) continue;
          out[at++] = QvBondGraphEntry{bond, nbrIdx, bondIdx};
        }
        cursor = at;
      } else {
        for (QvBondBase* bond : list) add(atom, bond);
      }
    } else {
      std::unique_ptr<QvSystem::QvIterBase<QvBondBase>> bondIter(atom->GetBonds());
      for (; bondIter->IsValid() && cursor < capacity; bondIter->Next())
        add(atom, bondIter->Target());
    }
    lastOf[idx] = cursor;
  }
  graphAtoms = allGraphAtoms;
}

QvBondGraphSnapshot::QvBondGraphSnapshot(const QvMolBase& mol) : QvBondGraphSnapshot(mol, false) {}

QvBondGraphSnapshot::QvBondGraphSnapshot(const QvMolBase& mol, bool recordRingFlags) {
  const QvBondGraphSizes sizes = QvBondGraphSizes::Of(mol);
  // A small molecule's ring search sets each flag where it finds it.
  recordRingFlags = recordRingFlags && sizes.bondIdxCount > kQvBondsReadInPlace;
  // One block for every array. The atoms and last arrays come at the end, untouched when
  // Fill points atoms at the molecule's list and last into first.
  std::size_t bytes = 0;
  const auto place = [&](std::size_t elementSize, std::size_t count) {
    const std::size_t at = bytes;
    bytes += (elementSize * count + 15) & ~std::size_t{15};
    return at;
  };
  const std::size_t entriesAt = place(sizeof(QvBondGraphEntry), sizes.entryCount);
  const std::size_t orderAt = place(sizeof(uint32_t), sizes.atomCount);
  const std::size_t firstAt = place(sizeof(uint32_t), std::size_t{sizes.atomIdxCount} + 1);
  const std::size_t atomicNumAt = place(sizeof(uint8_t), sizes.atomIdxCount);
  const std::size_t atomsAt = place(sizeof(QvAtomBase*), sizes.atomIdxCount);
  const std::size_t lastAt = place(sizeof(uint32_t), sizes.atomIdxCount);
  block_ = QvSystem::QvScratchBegin(nullptr, QvSystem::QvScratchBlockBytes(1, bytes));
  auto* const base = static_cast<unsigned char*>(block_);
  // The ring flags' record is a block of its own, so that it goes once the ring search is
  // done: held by the snapshot, it would raise the later steps' peak.
  if (recordRingFlags) {
    try {
      const std::size_t ringBytes = std::size_t{sizes.atomIdxCount} + sizes.bondIdxCount;
      ringBlock_ = QvSystem::QvScratchBegin(nullptr, QvSystem::QvScratchBlockBytes(1, ringBytes));
    } catch (...) {
      Release();
      throw;
    }
  }
  graph_.entries = reinterpret_cast<QvBondGraphEntry*>(base + entriesAt);
  graph_.atoms = reinterpret_cast<QvAtomBase**>(base + atomsAt);
  graph_.order = reinterpret_cast<uint32_t*>(base + orderAt);
  graph_.first = reinterpret_cast<uint32_t*>(base + firstAt);
  graph_.firstHoldsEnd = true;
  graph_.atomsFromList = true;
  graph_.atomicNum = base + atomicNumAt;
  graph_.last = reinterpret_cast<uint32_t*>(base + lastAt);
  if (ringBlock_ != nullptr) {
    ringFlags_.atoms = static_cast<uint8_t*>(ringBlock_);
    ringFlags_.bonds = ringFlags_.atoms + sizes.atomIdxCount;
    graph_.ringFlagsAtFill = &ringFlags_;
  }
  try {
    graph_.Fill(mol, sizes);
  } catch (...) {
    Release();
    throw;
  }
}

QvBondGraphSnapshot::~QvBondGraphSnapshot() { Release(); }

void QvBondGraphSnapshot::ReleaseRingFlags() {
  if (ringBlock_ == nullptr) return;
  QvSystem::QvScratchEnd(ringBlock_);
  ringBlock_ = nullptr;
  ringFlags_ = QvRingFlagsAtFill{};
  graph_.ringFlagsAtFill = nullptr;
}

void QvBondGraphSnapshot::Release() {
  ReleaseRingFlags();
  QvSystem::QvScratchEnd(block_);
  block_ = nullptr;
}

}  // namespace QvChem

#include "chem/perception/rings.h"

#include <algorithm>
#include <bit>      // the sweeps read eight flags a word, low byte first
#include <cstring>  // as memcpy reads them
#include <memory>
#include <vector>

#include "chem/perception/bond_graph.h"
#include "foundation/scratch_array.h"

namespace QvChem {

namespace {

constexpr uint32_t kNoBond = 0xffffffffu;

// One atom on the depth-first path of the bridge search.
struct RingFrame {
  uint32_t atom;
  uint32_t next;       // the atom's next snapshot entry to look at
  uint32_t enterBond;  // bond index the atom was entered by, kNoBond for a root
  uint32_t savedLow;   // the low value of this frame while a child is explored
};

// Where the search puts the flags it finds: straight onto the atoms and bonds of a snapshot
// small enough to stay in cache, or into arrays by atom and bond index that WriteRingFlags
// hands on in the molecule's order. Set in search order, they would reach a large structure's
// bonds far from the order they lie in.
struct DirectFlags {
  QvAtomBase* const* atoms;
  void Atom(uint32_t idx, bool ring) const { atoms[idx]->SetInRing(ring); }
  void Bond(const QvBondGraphEntry& entry, bool ring) const { entry.bond->SetInRing(ring); }
};

struct IndexedFlags {
  uint8_t* atomRing;
  uint8_t* bondRing;
  void Atom(uint32_t idx, bool ring) const { atomRing[idx] = ring; }
  void Bond(const QvBondGraphEntry& entry, bool ring) const { bondRing[entry.bondIdx] = ring; }
};

// Depth-first bridge search from root over the snapshot; order holds discovery numbers
// (depth + 1, 0 for unvisited atoms). The atom being explored lives in locals and goes to
// frames only while a child is explored; the snapshot's arrays and the flags' sink are locals
// too, since every flag set through an atom or bond would make members be read again.
template <class Flags>
void SearchFromRoot(const QvBondGraph& graph, uint32_t root, uint32_t* order, RingFrame* frames,
                    const Flags flags) {
  const uint32_t* const first = graph.first;
  const uint32_t* const last = graph.last;
  const QvBondGraphEntry* const entries = graph.entries;
  uint32_t depth = 0;
  uint32_t atom = root, next = first[root], end = last[root], enterBond = kNoBond;
  uint32_t own = 1;  // order[atom]
  order[root] = own;
  uint32_t low = own + 1;
  for (;;) {
    while (next < end) {
      const QvBondGraphEntry& entry = entries[next++];
      if (entry.bondIdx == enterBond) continue;
      const uint32_t nbr = entry.nbr;
      const uint32_t nbrOrder = order[nbr];
      if (nbrOrder == 0) {
        order[nbr] = own + 1;
        const uint32_t nbrFirst = first[nbr], nbrLast = last[nbr];
        if (nbrLast - nbrFirst == 1 && entries[nbrFirst].bondIdx == entry.bondIdx) {
          // A leaf: its one bond is the one it is entered by, so both are chain and the
          // low value stays as it is.
          flags.Atom(nbr, false);
          flags.Bond(entry, false);
          continue;
        }
        frames[depth++] = RingFrame{atom, next, enterBond, low};
        atom = nbr;
        next = nbrFirst;
        end = nbrLast;
        enterBond = entry.bondIdx;
        ++own;
        low = own + 1;
        continue;
      }
      if (nbrOrder < own + 1) {
        flags.Bond(entry, true);
        low = std::min(low, nbrOrder);
      }
    }

    flags.Atom(atom, low < own + 1);
    if (depth == 0) return;
    const uint32_t childLow = low;
    const RingFrame& parent = frames[--depth];
    atom = parent.atom;
    next = parent.next;
    end = last[atom];
    enterBond = parent.enterBond;
    --own;
    // The tree bond is the entry just consumed by the parent.
    const QvBondGraphEntry& treeBond = entries[next - 1];
    if (childLow < own + 1) {
      flags.Bond(treeBond, true);
      low = std::min(parent.savedLow, childLow);
    } else {
      flags.Bond(treeBond, false);
      low = parent.savedLow;
    }
  }
}

// Floods part numbers over the bonds accepted by follow, from every atom accepted by seed
// that has no number yet. stack holds one entry per atom index at most, since atoms are
// numbered when pushed.
template <class SeedTest, class BondTest>
unsigned FloodParts(const QvBondGraph& graph, uint32_t* parts, uint32_t* stack,
                    SeedTest seed, BondTest follow) {
  std::fill(parts, parts + graph.atomIdxCount, 0u);
  unsigned count = 0;
  for (uint32_t k = 0; k < graph.atomCount; ++k) {
    const uint32_t start = graph.order[k];
    if (parts[start] != 0 || !seed(*graph.atoms[start])) continue;
    parts[start] = ++count;
    uint32_t top = 0;
    stack[top++] = start;
    while (top != 0) {
      const uint32_t atom = stack[--top];
      for (uint32_t e = graph.first[atom]; e < graph.last[atom]; ++e) {
        const QvBondGraphEntry& entry = graph.entries[e];
        if (parts[entry.nbr] != 0 || !follow(*entry.bond) || !seed(*graph.atoms[entry.nbr]))
          continue;
        parts[entry.nbr] = count;
        stack[top++] = entry.nbr;
      }
    }
  }
  return count;
}

template <class SeedTest, class BondTest>
unsigned NumberParts(const QvMolBase& mol, uint32_t* parts, SeedTest seed, BondTest follow) {
  if (parts == nullptr) return 0;
  QV_BOND_GRAPH(graph, mol);
  QV_SCRATCH_ARRAY(uint32_t, stack, graph.atomIdxCount);
  return FloodParts(graph, parts, stack, seed, follow);
}

}  // namespace

namespace {

constexpr uint8_t kNoFlag = 2;

// Atoms and bonds ahead of the one written that are fetched.
constexpr uint32_t kAhead = 64;

// Sets the flags the search found: atoms in molecule order, bonds in the graph molecule's own
// order (from the entries otherwise). Graph atoms and bonds that already hold their flag, as
// most do when nothing changed since the last search, are left untouched.
void WriteRingFlags(const QvBondGraph& graph, const uint8_t* atomRing, const uint8_t* bondRing) {
  QvAtomBase* const* const atoms = graph.atoms;
  const uint32_t* const order = graph.order;
  const bool graphAtoms = graph.graphAtoms;
  for (uint32_t k = 0, count = graph.atomCount; k < count; ++k) {
    if (k + kAhead < count) QvPrefetchAtomFlags(atoms[order[k + kAhead]]);
    const uint32_t idx = order[k];
    const bool ring = atomRing[idx] != 0;
    if (!graphAtoms || static_cast<const QvGraphAtom*>(atoms[idx])->GetState().IsInRing() != ring)
      atoms[idx]->SetInRing(ring);
  }
  if (const std::vector<QvBondBase*>* list = QvGraphBondList(*graph.mol)) {
    const uint32_t bondCount = graph.bondIdxCount;
    const std::size_t listSize = list->size();
    for (std::size_t i = 0; i < listSize; ++i) {
      if (i + kAhead < listSize) QvPrefetchBond((*list)[i + kAhead]);
      QvBondBase* bond = (*list)[i];
      const QvBondBaseImpl& state = static_cast<const QvGraphBond*>(bond)->GetState();
      const uint32_t idx = state.GetIdx();
      if (idx >= bondCount || bondRing[idx] == kNoFlag) continue;
      const bool ring = bondRing[idx] != 0;
      if (state.IsInRing() != ring) bond->SetInRing(ring);
    }
    return;
  }
  const QvBondGraphEntry* const entries = graph.entries;
  for (uint32_t e = 0, end = graph.EntryCount(); e < end; ++e) {
    const uint8_t ring = bondRing[entries[e].bondIdx];
    if (ring != kNoFlag) entries[e].bond->SetInRing(ring != 0);
  }
}

// Indices a sweep gathers before their atoms or bonds are visited: enough to fetch them well
// ahead of the visits, few enough for the stack.
constexpr uint32_t kChangedBatch = 256;
constexpr uint32_t kChangedAhead = 16;

uint64_t EightBytes(const uint8_t* at) {
  uint64_t word;
  std::memcpy(&word, at, sizeof word);
  return word;
}

// Calls visit with every index below count that changed, in ascending order: changed(at)
// gives for the eight indices from at a word whose byte k is 1 when index at + k changed,
// and 0 otherwise; changedOne(at) tells one index. Most indices keep their flag, eight at a
// time.
template <class Changed, class ChangedOne, class Visit>
void ForEachChanged(uint32_t count, Changed changed, ChangedOne changedOne, Visit visit) {
  uint32_t at = 0;
  if constexpr (std::endian::native == std::endian::little) {
    for (; count - at >= 8; at += 8)
      for (uint64_t bytes = changed(at); bytes != 0; bytes &= bytes - 1)
        visit(at + static_cast<uint32_t>(__builtin_ctzll(bytes) >> 3));
  }
  for (; at < count; ++at)
    if (changedOne(at)) visit(at);
}

// Sets the flags the search found where they differ from those Fill recorded, visiting only
// those atoms and bonds, each fetched a few visits ahead. False, with the bonds left to
// WriteRingFlags, when a bond to set does not lie at the place of its index in the graph
// molecule's list; the atoms are all set by then.
bool WriteChangedRingFlags(const QvBondGraph& graph, const QvRingFlagsAtFill& atFill,
                           const uint8_t* atomRing, const uint8_t* bondRing) {
  constexpr uint64_t kLowBits = 0x0101010101010101u;
  uint32_t changed[kChangedBatch];
  uint32_t pending = 0;
  // A complete record comes from the pass in index order: atom idx lies at place idx.
  QvAtomBase* const* const atoms = graph.atoms;
  const uint8_t* const atomAtFill = atFill.atoms;
  const auto setAtoms = [&] {
    for (uint32_t i = 0; i < pending; ++i) {
      if (i + 2 * kChangedAhead < pending) __builtin_prefetch(atoms + changed[i + 2 * kChangedAhead]);
      if (i + kChangedAhead < pending) QvPrefetchAtom(atoms[changed[i + kChangedAhead]]);
      atoms[changed[i]]->SetInRing(atomRing[changed[i]] != 0);
    }
    pending = 0;
  };
  ForEachChanged(
      graph.atomCount,
      [&](uint32_t at) { return EightBytes(atomRing + at) ^ EightBytes(atomAtFill + at); },
      [&](uint32_t at) { return atomRing[at] != atomAtFill[at]; },
      [&](uint32_t idx) {
        changed[pending++] = idx;
        if (pending == kChangedBatch) setAtoms();
      });
  setAtoms();

  // Every bond was read once and no two share an index, so the bond of index b is the one
  // the record holds; the list holds it at place b when made in index order, as bonds are.
  const std::vector<QvBondBase*>* list = QvGraphBondList(*graph.mol);
  if (list == nullptr) return false;
  QvBondBase* const* const bondAt = list->data();
  const std::size_t listSize = list->size();
  const uint8_t* const bondAtFill = atFill.bonds;
  bool inPlace = true;
  const auto setBonds = [&] {
    for (uint32_t i = 0; i < pending && inPlace; ++i) {
      if (i + 2 * kChangedAhead < pending) __builtin_prefetch(bondAt + changed[i + 2 * kChangedAhead]);
      if (i + kChangedAhead < pending) QvPrefetchBond(bondAt[changed[i + kChangedAhead]]);
      const uint32_t idx = changed[i];
      QvBondBase* bond = bondAt[idx];
      inPlace = static_cast<const QvGraphBond*>(bond)->GetState().GetIdx() == idx;
      if (inPlace) bond->SetInRing(bondRing[idx] != 0);
    }
    pending = 0;
  };
  // Indices no entry holds (kNoFlag) are left as they are.
  static_assert(kNoFlag == 2 && QvRingFlagsAtFill::Ring == 1);
  ForEachChanged(
      graph.bondIdxCount,
      [&](uint32_t at) {
        const uint64_t found = EightBytes(bondRing + at);
        return ((found ^ EightBytes(bondAtFill + at)) & ~(found >> 1)) & kLowBits;
      },
      [&](uint32_t at) {
        return bondRing[at] != kNoFlag &&
               bondRing[at] != (bondAtFill[at] & QvRingFlagsAtFill::Ring);
      },
      [&](uint32_t idx) {
        if (idx >= listSize) inPlace = false;
        if (!inPlace) return;
        changed[pending++] = idx;
        if (pending == kChangedBatch) setBonds();
      });
  setBonds();
  return inPlace;
}

void SearchRings(const QvBondGraph& graph, const QvRingFlagsAtFill* flagsAtFill) {
  const uint32_t* const roots = graph.order;
  const uint32_t count = graph.atomCount;
  if (graph.bondIdxCount <= kQvBondsReadInPlace) {
    QV_SCRATCH_ARRAY(uint32_t, order, graph.atomIdxCount);
    QV_SCRATCH_ARRAY(RingFrame, frames, graph.atomIdxCount);
    std::fill(order, order + graph.atomIdxCount, 0u);
    const DirectFlags flags{graph.atoms};
    for (uint32_t k = 0; k < count; ++k)
      if (order[roots[k]] == 0) SearchFromRoot(graph, roots[k], order, frames, flags);
    return;
  }
  // One block for the arrays; the frames come last, and only the deepest path's reach is
  // touched.
  const std::size_t atomIdxCount = graph.atomIdxCount, bondIdxCount = graph.bondIdxCount;
  const std::size_t orderBytes = (sizeof(uint32_t) * atomIdxCount + 15) & ~std::size_t{15};
  const std::size_t flagBytes = (atomIdxCount + bondIdxCount + 15) & ~std::size_t{15};
  const std::size_t blockBytes = orderBytes + flagBytes + sizeof(RingFrame) * atomIdxCount;
  QV_SCRATCH_ARRAY(unsigned char, block, blockBytes);
  uint32_t* const order = reinterpret_cast<uint32_t*>(block);
  uint8_t* const atomRing = block + orderBytes;
  uint8_t* const bondRing = atomRing + atomIdxCount;
  RingFrame* const frames = reinterpret_cast<RingFrame*>(block + orderBytes + flagBytes);
  std::fill(order, order + atomIdxCount, 0u);
  std::fill(bondRing, bondRing + bondIdxCount, kNoFlag);
  const IndexedFlags flags{atomRing, bondRing};
  for (uint32_t k = 0; k < count; ++k)
    if (order[roots[k]] == 0) SearchFromRoot(graph, roots[k], order, frames, flags);
  if (flagsAtFill != nullptr && flagsAtFill->complete &&
      WriteChangedRingFlags(graph, *flagsAtFill, atomRing, bondRing))
    return;
  WriteRingFlags(graph, atomRing, bondRing);
}

}  // namespace

void QvPerceiveRings(QvMolBase& mol) {
  if (mol.HasPerceived(QvPerceived::Rings)) return;
  mol.SetPerceived(QvPerceived::Rings, true);
  if (mol.NumBonds() == 0) {
    // No ring without bonds; this spares the bond graph of an atoms-only molecule (XYZ).
    const std::unique_ptr<QvSystem::QvIterBase<QvAtomBase>> atoms(mol.GetAtoms());
    for (; atoms->IsValid(); atoms->Next()) atoms->Target()->SetInRing(false);
    return;
  }
  QV_BOND_GRAPH(graph, mol);
  SearchRings(graph, nullptr);
}

void QvPerceiveRings(QvMolBase& mol, const QvBondGraph& graph) {
  QvPerceiveRings(mol, graph, nullptr);
}

void QvPerceiveRings(QvMolBase& mol, const QvBondGraph& graph,
                     const QvRingFlagsAtFill* flagsAtFill) {
  if (mol.HasPerceived(QvPerceived::Rings)) return;
  mol.SetPerceived(QvPerceived::Rings, true);
  SearchRings(graph, flagsAtFill);
}

unsigned QvDetermineRingSystems(const QvMolBase& mol, uint32_t* parts) {
  return NumberParts(
      mol, parts, [](const QvAtomBase& atom) { return atom.IsInRing(); },
      [](const QvBondBase& bond) { return bond.IsInRing(); });
}

unsigned QvDetermineAromaticRingSystems(const QvMolBase& mol, uint32_t* parts) {
  return NumberParts(
      mol, parts, [](const QvAtomBase& atom) { return atom.IsInRing() && atom.IsAromatic(); },
      [](const QvBondBase& bond) { return bond.IsInRing() && bond.IsAromatic(); });
}

unsigned QvDetermineComponents(const QvMolBase& mol, uint32_t* parts) {
  return NumberParts(
      mol, parts, [](const QvAtomBase&) { return true; },
      [](const QvBondBase&) { return true; });
}

unsigned QvDetermineComponents(const QvBondGraph& graph, uint32_t* parts) {
  if (parts == nullptr) return 0;
  QV_SCRATCH_ARRAY(uint32_t, stack, graph.atomIdxCount);
  return FloodParts(
      graph, parts, stack, [](const QvAtomBase&) { return true; },
      [](const QvBondBase&) { return true; });
}

}  // namespace QvChem

// A per-call snapshot of a molecule's bond graph: each atom's bonds in the atom's own bond
// order, flattened into one array, so graph searches step through plain memory instead of
// asking every visited atom for a new bond iterator.

#ifndef QV_CHEM_PERCEPTION_BOND_GRAPH_H
#define QV_CHEM_PERCEPTION_BOND_GRAPH_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "chem/model/atom_base.h"
#include "chem/model/bond_base.h"
#include "chem/model/graph_atom.h"  // reads of graph atoms without a virtual call
#include "chem/model/graph_bond.h"  // and of graph bonds
#include "chem/model/mol_base.h"
#include "foundation/scratch_array.h"  // the snapshot's arrays are per-call scratch

namespace QvChem {

// One bond as seen from one of its atoms.
struct QvBondGraphEntry {
  QvBondBase* bond;
  uint32_t nbr;      // atom index of the other end
  uint32_t bondIdx;
};

// Array sizes a snapshot of the molecule needs.
struct QvBondGraphSizes {
  uint32_t atomIdxCount;  // GetMaxAtomIdx
  uint32_t atomCount;     // live atoms
  uint32_t entryCount;    // room for both ends of every live bond
  uint32_t bondIdxCount;  // GetMaxBondIdx
  static QvBondGraphSizes Of(const QvMolBase& mol);
};

// The ring flags of a graph molecule's atoms and bonds as Fill read them, recorded when asked
// for: a ring search run before anything sets a ring flag then visits only the atoms and bonds
// whose flag changes, where on a large structure a pass over every one is a miss apiece.
struct QvRingFlagsAtFill {
  enum : uint8_t { Ring = 1, Read = 2 };  // the bits of a bond's byte
  uint8_t* atoms = nullptr;  // by atom index: 1 for a ring atom
  uint8_t* bonds = nullptr;  // by bond index: Read once the bond is read, and Ring
  // Set by Fill when every atom was read in index order and every bond of the molecule's list
  // from its begin atom, each index once: each byte is then that of the one atom or bond.
  bool complete = false;
};

// Views caller-owned arrays. atoms[idx] is null for indices without a live atom; the
// entries of atom idx are entries[first[idx]] up to entries[last[idx]]. Bonds with a
// missing end, or an end or index outside the index spaces, are left out, so every index
// met in a snapshot may be used on arrays sized by the index spaces.
struct QvBondGraph {
  const QvMolBase* mol;
  uint32_t atomIdxCount;
  uint32_t bondIdxCount;
  uint32_t atomCount;  // live atoms, in molecule order in order[0..atomCount)
  QvAtomBase** atoms;
  uint32_t* order;
  uint32_t* first;
  uint32_t* last;
  QvBondGraphEntry* entries;
  // True when every live atom is a QvGraphAtom, whose fields GraphState reads in place.
  bool graphAtoms = false;
  // Optional, by atom index: the element, 0 above 255 (the snapshot's elements stay as they are).
  uint8_t* atomicNum = nullptr;
  // Set when first has atomIdxCount + 1 entries: when every index holds a live atom in index
  // order, Fill then points last at first + 1 and leaves the caller's last array untouched.
  bool firstHoldsEnd = false;
  // Set when the caller reads atoms only through the snapshot: in the same case Fill then
  // points a large molecule's atoms at the graph molecule's own list, which is that array,
  // and leaves the caller's atoms array untouched. Nothing writes through atoms once filled.
  bool atomsFromList = false;

  // Fills the arrays (sized as QvBondGraphSizes says) from the molecule.
  void Fill(const QvMolBase& molecule, const QvBondGraphSizes& sizes);

  // Entries of all atoms: twice the bond count when every bond was taken from both ends.
  uint32_t EntryCount() const { return atomCount == 0 ? 0 : last[order[atomCount - 1]]; }
  // The fields of the atom at idx, or null unless graphAtoms.
  const QvAtomBaseImpl* GraphState(uint32_t idx) const {
    return graphAtoms ? &static_cast<const QvGraphAtom*>(atoms[idx])->GetState() : nullptr;
  }
  // The caller's last array, kept by Fill while last points into first.
  uint32_t* lastStorage = nullptr;
  // The caller's atoms array, kept by Fill while atoms points at a graph molecule's list.
  QvAtomBase** atomsStorage = nullptr;
  // Optional: where Fill records the ring flags it reads, with arrays of atomIdxCount and
  // bondIdxCount bytes; complete says whether it did.
  QvRingFlagsAtFill* ringFlagsAtFill = nullptr;

 private:
  template <bool kLarge>
  bool FillInIndexOrder(const std::vector<QvAtomBase*>& list, const QvBondGraphSizes& sizes);
  // The pass of FillInIndexOrder, recording the ring flags when kRecordRings.
  template <bool kLarge, bool kRecordRings>
  bool FillInIndexOrderRecording(const std::vector<QvAtomBase*>& list,
                                 const QvBondGraphSizes& sizes);
  void FillAnyOrder(const QvMolBase& molecule, const QvBondGraphSizes& sizes);
};

// The bond flags QvReadBondStates reads.
namespace QvBondStateBits {
enum : uint8_t { Ring = 1, Aromatic = 2 };
}

// Per bond index, the order of every bond of the snapshot (255 for any order above, which
// keeps every comparison with a small order or valence as it was) and, when flags is not
// null, its QvBondStateBits; true when flags were read and a bond is aromatic. Arrays hold
// bondIdxCount entries; indices that no entry holds keep what they held. A graph molecule's
// bonds are read in one pass over its own bond list, in the order they lie in memory: a large
// structure's bonds are made in space order, far from the atom order of the entries, and read
// entry by entry most of them miss the cache. tally, when given with flags, adds what that
// pass over a graph molecule's list saw (other molecules leave it as it is).
struct QvBondStateTally {
  // The aromatic bonds in list order, those with the ring flag and those without.
  std::vector<QvBondBase*> aromaticRingBonds;
  std::vector<QvBondBase*> aromaticChainBonds;
  uint32_t ringBonds = 0;  // bonds with the ring flag
  // Whether the bond at each place of the list has that place as its index, as the last pass
  // saw it: the list order is then the order of the bond indices.
  bool listInIndexOrder = false;
};
bool QvReadBondStates(const QvBondGraph& graph, uint8_t* orders, uint8_t* flags,
                      QvBondStateTally* tally = nullptr);

// The atoms' ring and aromatic flags as one pass over every atom of a snapshot read them, for
// a later step over the same snapshot that reads them as they stand: on a large structure,
// each pass over every atom is a miss per atom. Held while other steps run, as bits by atom
// index, 64 atoms a word: a quarter of a megabyte for a million atoms.
struct QvAtomFlagCensus {
  std::vector<uint64_t> ringAtoms;
  std::vector<uint64_t> aromaticChainAtoms;
  uint32_t ringAtomCount = 0;
  // Set once every atom of the snapshot was read, all graph atoms in index order, which is
  // then the molecule's order.
  bool complete = false;
};

// Fetch both cache lines a graph atom or bond may straddle, for a pass over many that reads
// it soon: a large structure's atoms and bonds are each a miss of their own.
inline void QvPrefetchAtom(const QvAtomBase* atom) {
  __builtin_prefetch(atom);
  __builtin_prefetch(reinterpret_cast<const char*>(atom) + sizeof(QvGraphAtom) - 1);
}
// Only the line of a graph atom's last fields, its ring and aromatic flags among them: all a
// pass that reads those flags needs of most atoms.
inline void QvPrefetchAtomFlags(const QvAtomBase* atom) {
  __builtin_prefetch(reinterpret_cast<const char*>(atom) + sizeof(QvGraphAtom) - 1);
}
inline void QvPrefetchBond(const QvBondBase* bond) {
  __builtin_prefetch(bond);
  __builtin_prefetch(reinterpret_cast<const char*>(bond) + sizeof(QvGraphBond) - 1);
}

// Snapshots of up to this many bond indices may read each entry's bond where it lies: their
// bonds stay in cache, and a pass of QvReadBondStates costs more than it saves.
constexpr uint32_t kQvBondsReadInPlace = uint32_t{1} << 14;

// The bond list of a graph molecule without deleted bonds, every one a graph bond whose
// fields GetState reads in place; null for other molecules.
const std::vector<QvBondBase*>* QvGraphBondList(const QvMolBase& mol);

// Calls body with a reader of each entry's bond order, unsigned(const QvBondGraphEntry&), and
// returns what body returns: a large snapshot's orders from one pass of QvReadBondStates
// (saturated, which keeps every comparison with a small order or valence), a small graph
// molecule's read in place, any other molecule's through the bond.
template <class Body>
decltype(auto) QvWithEntryOrders(const QvBondGraph& graph, Body body) {
  if (graph.bondIdxCount > kQvBondsReadInPlace) {
    QV_SCRATCH_ARRAY(uint8_t, bondOrder, graph.bondIdxCount);
    QvReadBondStates(graph, bondOrder, nullptr);
    return body([bondOrder](const QvBondGraphEntry& e) -> unsigned { return bondOrder[e.bondIdx]; });
  }
  if (QvGraphBondList(*graph.mol) != nullptr)
    return body([](const QvBondGraphEntry& e) -> unsigned {
      return static_cast<const QvGraphBond*>(e.bond)->GetState().GetOrder();
    });
  return body([](const QvBondGraphEntry& e) -> unsigned { return e.bond->GetOrder(); });
}

// A snapshot that owns its arrays, for a caller that runs several steps over one molecule
// whose atoms and bonds stay as they are (orders, flags, charges and counts may change).
class QvBondGraphSnapshot {
 public:
  explicit QvBondGraphSnapshot(const QvMolBase& mol);
  // The same, recording the ring flags as it reads them when recordRingFlags and the molecule
  // is large enough for the ring search to set its flags in a pass of their own.
  QvBondGraphSnapshot(const QvMolBase& mol, bool recordRingFlags);
  ~QvBondGraphSnapshot();
  QvBondGraphSnapshot(const QvBondGraphSnapshot&) = delete;
  QvBondGraphSnapshot& operator=(const QvBondGraphSnapshot&) = delete;

  const QvBondGraph& Graph() const { return graph_; }
  // The ring flags as the snapshot read them, null unless recorded for every atom and bond.
  const QvRingFlagsAtFill* RingFlagsAtFill() const {
    return ringFlags_.complete ? &ringFlags_ : nullptr;
  }
  // Gives back the record of the ring flags, which RingFlagsAtFill no longer gives.
  void ReleaseRingFlags();

 private:
  void Release();

  // One heap block holding every array (QvScratchBegin).
  void* block_ = nullptr;
  QvBondGraph graph_{};
  // The ring flags' record, in a heap block of its own.
  QvRingFlagsAtFill ringFlags_;
  void* ringBlock_ = nullptr;
};

}  // namespace QvChem

// Declares `QvChem::QvBondGraph name`, filled from mol, whose arrays are scratch arrays of
// the enclosing scope (stack while small, heap beyond).
#define QV_BOND_GRAPH(name, mol)                                                                \
  const QvChem::QvBondGraphSizes name##Sizes_ = QvChem::QvBondGraphSizes::Of(mol);              \
  QV_SCRATCH_ARRAY(QvChem::QvAtomBase*, name##Atoms_, name##Sizes_.atomIdxCount);               \
  QV_SCRATCH_ARRAY(uint32_t, name##Order_, name##Sizes_.atomCount);                             \
  QV_SCRATCH_ARRAY(uint32_t, name##First_, name##Sizes_.atomIdxCount + std::size_t{1});         \
  QV_SCRATCH_ARRAY(uint32_t, name##Last_, name##Sizes_.atomIdxCount);                           \
  QV_SCRATCH_ARRAY(QvChem::QvBondGraphEntry, name##Entries_, name##Sizes_.entryCount);          \
  QV_SCRATCH_ARRAY(uint8_t, name##AtomicNum_, name##Sizes_.atomIdxCount);                       \
  QvChem::QvBondGraph name{                                                                     \
      nullptr, 0, 0, 0, name##Atoms_, name##Order_, name##First_, name##Last_, name##Entries_}; \
  name.atomicNum = name##AtomicNum_;                                                            \
  name.firstHoldsEnd = true;                                                                    \
  name.atomsFromList = true;                                                                    \
  name.Fill(mol, name##Sizes_)

#endif

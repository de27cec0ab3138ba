// Canonical atom ranking: the per-call working table shared by canonical ordering, the
// SMILES writer and symmetry perception, its partition refinement into classes of
// indistinguishable atoms, the tie-breaking to a total order, and canonical reordering.
// The writer extends the table with its own state and steps (smiles_write_table.h).

#ifndef QV_CHEM_SMILES_CANONICAL_RANK_H
#define QV_CHEM_SMILES_CANONICAL_RANK_H

#include <cstddef>
#include <cstdint>
#include <memory>  // heap block of large tables, ring-shell chunks
#include <vector>

#include "chem/model/mol_base.h"

namespace QvChem {

struct QvSmilesAtomRecord {
  // Cached ring shell counts; the array is held only when there are more than two.
  int32_t* RingShells;
  // Number of ring shell counts; 0 = not yet computed.
  uint32_t RingShellCount;
  // At the first member of a class: the number of atoms in it; 0 at every other member.
  uint32_t ClassSize;
  // 8 while ranking marks a tetrahedral centre with tied neighbours; later the writer's.
  int32_t StereoMark;
  // Position in List of the first member of the atom's class.
  int32_t Position;
  int32_t Visit;
  // 32 bits wide, so neither a crowded hub nor hundreds of hydrogens are written short.
  uint32_t HCount;
  int32_t GraphDegree;
  // 0 pending, 1 numbered, 2 hydrogen folded into its neighbour, 3 written, 4 R-group
  // attachment.
  uint8_t State;
  // At the first member of a class: the class must be sorted again.
  uint8_t Dirty;
};

// FromAtom: -1 untouched, -2 bond to a folded hydrogen, -3 bond to an R-group attachment.
struct QvSmilesBondRecord {
  int32_t Visit;
  int32_t FromAtom;
  int32_t Direction;
};

// One graph neighbour as CompareNeighbourClasses sees it.
struct QvNeighbourPair {
  int32_t Position;
  int32_t Code;
};

// Position ascending, then bond code descending; over QvNeighbourPair elements.
int QvCompareNeighbourPairs(const void* first, const void* second);

// Reaction roles in ranking and writing order: none 0, reactant 1, agent 2, catalyst 3,
// product (or any other role) 4.
int QvReactionRoleOrder(unsigned role);

// Breadth-first ring shells around a ring atom: out[k] is the number of ring atoms at
// distance k, except out[0], which ends as the smallest ring closed (bound when none).
// Writes at most bound values and answers how many it wrote.
unsigned QvRingShellCounts(const QvAtomBase& atom, int32_t* out, unsigned bound);

class QvSmilesAtomTable;
// The ranking operations are methods of the table itself.
using QvAtomRanker = QvSmilesAtomTable;
// Three-way: negative when a ranks first.
using QvRankComparator = int (*)(QvAtomRanker& ranker, const QvAtomBase* a,
                                 const QvAtomBase* b);

// One written atom and the atom written just before it on its chain, or the branch point;
// previous is null for the first atom of a component.
struct QvSmilesWritePair {
  const QvAtomBase* previous = nullptr;
  const QvAtomBase* atom = nullptr;
};

class QvSmilesAtomTable {
 public:
  // Records zeroed, bond records -1, List empty. The molecule must outlive the table and
  // stay unchanged while it lives.
  QvSmilesAtomTable(const QvMolBase& mol, unsigned flags);
  ~QvSmilesAtomTable();
  QvSmilesAtomTable(const QvSmilesAtomTable&) = delete;
  QvSmilesAtomTable& operator=(const QvSmilesAtomTable&) = delete;

  const QvMolBase& Mol() const { return mol_; }
  // The writer's flag word the ranking was made for.
  uint32_t Flags() const { return flags_; }
  uint32_t MaxAtomIdx() const { return maxAtomIdx_; }
  uint32_t MaxBondIdx() const { return maxBondIdx_; }
  const QvSmilesAtomRecord& AtomRecord(unsigned atomIdx) const { return atomRecords_[atomIdx]; }
  const QvSmilesBondRecord& BondRecord(unsigned bondIdx) const { return bondRecords_[bondIdx]; }
  // The ranked atoms: List, in ranking order once ranked.
  uint32_t ListCount() const { return listCount_; }
  QvAtomBase* ListAt(unsigned position) const { return list_[position]; }

  // The table's own adjacency, in each atom's bond order, for comparators that must not
  // allocate iterators.
  struct Neighbour {
    uint32_t Atom;
    uint32_t Bond;
    int32_t Code;         // 3 aromatic, else twice the bond order
    int32_t UnorderedCode;  // 3 aromatic, else 2
  };

  // Hydrogen counts.
  void InitHCounts();
  void FoldExplicitHydrogens(bool isotopes, bool atomStereo, bool bondStereo);
  // Appends every atom in State 0 to List, in the molecule's atom order.
  void ListPendingAtoms();

  // Rankings of the atoms in List (at least one).
  void RankAtoms();
  void RankAtomsForStereo();
  void RefineRanks();
  void BreakTies(QvRankComparator comparator);
  void RefinePartition(bool propagate, QvRankComparator comparator);
  void ResetClasses();
  void SortClass(unsigned first, unsigned count, QvRankComparator comparator);
  // Drops the cached ring shells once the last ring-aware comparison is done.
  void FreeRingShells();

  unsigned CountGraphBonds(const QvAtomBase& atom) const;
  // FromAtom -1 or -3: every bond except those to folded hydrogens.
  bool IsGraphBond(unsigned bondIdx) const {
    const int32_t from = bondRecords_[bondIdx].FromAtom;
    return from == -1 || from == -3;
  }

  static int CompareInvariants(QvAtomRanker& ranker, const QvAtomBase* a, const QvAtomBase* b);
  static int CompareInvariantsAndIsotope(QvAtomRanker& ranker, const QvAtomBase* a,
                                         const QvAtomBase* b);
  static int CompareSymmetryInvariants(QvAtomRanker& ranker, const QvAtomBase* a,
                                       const QvAtomBase* b);
  static int CompareNeighbourClasses(QvAtomRanker& ranker, const QvAtomBase* a,
                                     const QvAtomBase* b);
  static int CompareNeighbourClassesNoOrder(QvAtomRanker& ranker, const QvAtomBase* a,
                                            const QvAtomBase* b);
  static int CompareNeighboursAndRings(QvAtomRanker& ranker, const QvAtomBase* a,
                                       const QvAtomBase* b);
  static int CompareNeighboursNoOrderAndRings(QvAtomRanker& ranker, const QvAtomBase* a,
                                              const QvAtomBase* b);

  const Neighbour* NeighboursBegin(unsigned atomIdx) const { return nbrs_ + nbrStart_[atomIdx]; }
  const Neighbour* NeighboursEnd(unsigned atomIdx) const {
    return nbrs_ + nbrStart_[atomIdx + 1];
  }
  // The adjacency as offsets: atom i's neighbours are NeighbourAt(NeighbourOffset(i)) up to
  // NeighbourOffset(i + 1); NeighbourOffset(MaxAtomIdx) is the total.
  uint32_t NeighbourOffset(unsigned atomIdx) const { return nbrStart_[atomIdx]; }
  const Neighbour& NeighbourAt(uint32_t offset) const { return nbrs_[offset]; }
  QvAtomBase* AtomAt(unsigned atomIdx) const { return atomsByIdx_[atomIdx]; }
  QvBondBase* BondAt(unsigned bondIdx) const { return bondsByIdx_[bondIdx]; }
  // The live atoms in the molecule's own order.
  unsigned NumAtoms() const { return numAtoms_; }
  QvAtomBase* MolOrderAt(unsigned i) const { return molOrder_[i]; }
  bool IsRxn() const { return isRxn_; }
  // True when every listed atom is a class of its own.
  bool AllClassesSingle() const;

 protected:
  // The writer numbers, marks and reorders what the ranking left.
  QvSmilesAtomRecord& EditAtomRecord(unsigned atomIdx) { return atomRecords_[atomIdx]; }
  QvSmilesBondRecord& EditBondRecord(unsigned bondIdx) { return bondRecords_[bondIdx]; }
  QvAtomBase** ListData() { return list_; }
  void ClearList() { listCount_ = 0; }
  void AppendToList(QvAtomBase* atom) { list_[listCount_++] = atom; }

  // Marks every class of two or more atoms; with ringClassesOnly, only classes of ring atoms.
  void MarkAllClasses(bool ringClassesOnly = false);
  // Class labels back to first positions, ClassSize and Dirty as documented.
  void PublishClasses();
  // Whether the atom's tetrahedral stereo separates it from atoms without any in
  // CompareInvariants; no atom's does until this is called.
  void SetRankedTetra(unsigned atomIdx, bool ranked) { props_[atomIdx].tetra = ranked; }

 private:
  bool MarkClassOf(unsigned atomIdx);
  void RankWith(QvRankComparator initial, QvRankComparator neighbours,
                QvRankComparator rings);
  // The atom's (neighbour Position, bond code) pairs, sorted; cached until a Position
  // changes, since one sort compares each atom many times against fixed Positions.
  const QvNeighbourPair* SortedPairs(unsigned atomIdx, bool ordered, unsigned& count);
  void InvalidatePairs();
  // The private comparisons work on atom indices, fetched once per comparator call.
  int CompareNeighbours(unsigned a, unsigned b, bool ordered);
  unsigned HeavyDegree(unsigned atomIdx) const;
  unsigned GraphBondsAt(unsigned atomIdx) const;
  int CompareRingShells(unsigned a, unsigned b);
  const QvSmilesAtomRecord& RingShellsOf(unsigned atomIdx);
  int32_t* TakeShellStorage(unsigned count);
  // Finds and clears the first dirty mark at or after from.
  bool TakeNextDirty(unsigned& position, unsigned from);
  // Stable merge sort of count atom indices at base; each run of equal atoms ends with its
  // size in the ClassSize of its first atom and in runSizes_.
  void SortRuns(uint32_t* base, unsigned count, QvRankComparator comparator);
  template <class Compare>
  void MergeRuns(uint32_t* base, unsigned count, Compare compare);
  int CompareAt(QvRankComparator comparator, uint32_t a, uint32_t b);
  int InvariantsAt(uint32_t a, uint32_t b, bool isotopes) const;
  int SymmetryInvariantsAt(uint32_t a, uint32_t b) const;
  int NeighbourClassesAt(uint32_t a, uint32_t b);
  int NeighboursAndRingsAt(uint32_t a, uint32_t b, bool ordered);
  // Splits the class starting at List position first by the comparator, re-sorting only
  // its touched members; answers whether any class was marked.
  bool SplitClass(unsigned first, bool propagate, QvRankComparator comparator);
  // Gives every member of the class at [first, first + size) the label.
  void LabelClass(unsigned first, unsigned size, int32_t label);
  void TouchNeighboursOfClass(unsigned first, unsigned size, bool& marked);
  // Puts the members of the class at first into their original List order.
  void SortClassMembers(unsigned first);

  // Atom properties the comparators read, fetched once: the molecule does not change while
  // the table lives.
  struct AtomProps {
    uint32_t atomicNum;
    int32_t charge;
    uint32_t isotope;
    uint32_t mapIdx;     // atomic number 0 only
    int32_t roleOrder;   // reactions only
    bool ring;
    bool aromatic;
    bool tetra;  // tetrahedral stereo that orders the atom first; set by the writer
  };

  const QvMolBase& mol_;
  QvSmilesAtomRecord* atomRecords_;  // MaxAtomIdx long
  QvSmilesBondRecord* bondRecords_;  // MaxBondIdx long
  uint32_t maxAtomIdx_;
  uint32_t maxBondIdx_;
  QvAtomBase** list_;  // room for NumAtoms atoms
  uint32_t listCount_;
  uint32_t flags_;
  bool isRxn_;
  unsigned numAtoms_;
  AtomProps* props_;
  uint32_t* runSizes_;  // two arrays of List length: run sizes beside the merge sort's sides
  uint64_t* sortKeys_;  // (List order, atom index) keys for restoring input order
  // While ranking: the atom index at each List position, kept beside List so the
  // partition code never asks an atom for its index.
  uint32_t* listIdx_;
  QvAtomBase** molOrder_;
  QvAtomBase** atomsByIdx_;
  QvBondBase** bondsByIdx_;
  uint32_t* nbrStart_;
  Neighbour* nbrs_;
  uint32_t* mergeScratch_;
  QvNeighbourPair* pairCache_;  // each atom's pairs at its adjacency offset
  uint32_t* pairStamp_;         // by atom index: generation of the cached pairs
  uint32_t* pairCount_;
  uint32_t pairGeneration_ = 2;  // even; the low bit of a stamp tells ordered codes
  uint64_t* dirtyBits_;  // one bit per List position, set at the first position of a class
  uint64_t* dirtySummary_;  // one bit per word of dirtyBits_, set while the word is not 0
  // While refining, an atom's Position is its class label: some List position inside the
  // class, kept by whichever part of a split class still covers it, so that only the
  // atoms of the other parts change label. Labels order the classes as List does.
  uint32_t* listOrder_;    // by atom index: position in List when ranking began; ~0 if absent
  uint32_t* listSlot_;     // by atom index: current position in List
  uint32_t* touchedNext_;  // by atom index: next touched atom of the same class
  uint8_t* touched_;       // by atom index: a neighbour changed label since the last split
  uint32_t* classSize_;    // by first position of a class
  uint8_t* scrambled_;     // by first position: members not in their original order
  uint32_t* labelFirst_;   // by label: first position of the class
  uint32_t* touchedHead_;  // by label: first touched atom of the class
  uint32_t* splitIdx_;
  uint32_t* runFirst_;
  uint32_t* swapA_;
  uint32_t* swapB_;
  int32_t* bfsDepth_;
  uint32_t* bfsQueue_;
  uint32_t* bfsTouched_;
  int32_t* shellOut_;

  void* heapBlock_ = nullptr;  // a scratch array, released by the destructor
  std::vector<std::unique_ptr<int32_t[]>> shellChunks_;
  int32_t* shellFree_ = nullptr;
  size_t shellFreeCount_ = 0;
  // Small molecules need no heap: their arrays are carved from here.
  alignas(16) unsigned char inlineBlock_[4096];
};

// The order in which a stereocentre's neighbours are listed for its value: heavy atoms
// first, each kind by descending Position.
bool QvStereoNeighbourLess(const QvSmilesAtomTable& table, const QvAtomBase* x,
                           const QvAtomBase* y);

// Reorders the molecule's atoms into canonical order; fewer than two atoms are left alone.
void QvCanonicalOrderAtoms(QvMolBase& mol);

// Gives every atom its symmetry class, the ranking position plus one (folded hydrogens 0):
// hydrogens counted as implicit only or folded first, ranks refined from the atom invariants
// only or also split for stereo.
void QvAssignSymmetryClasses(QvMolBase& mol, bool implicitCountsOnly, bool refineOnly);

}  // namespace QvChem

#endif

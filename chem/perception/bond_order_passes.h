// The passes of bond-order perception from 3D and the per-call state they share: a bond graph
// snapshot, the coordinates, and per atom a geometry code and an open flag (whether the atom
// may still receive a multiple bond). Internal to QvPerceiveBondOrders; split over the driver
// with its geometry and bond passes, the element rules, and the aromatic-ring step.

#ifndef QV_CHEM_PERCEPTION_BOND_ORDER_PASSES_H
#define QV_CHEM_PERCEPTION_BOND_ORDER_PASSES_H

#include <cstdint>
#include <span>  // the live atoms as a range

#include "chem/model/mol_base.h"
#include "chem/perception/bond_graph.h"

namespace QvChem {

// Geometry codes; passes may move an atom between trigonal and the neighbouring codes.
namespace QvGeometryCode {
enum : unsigned char {
  Terminal = 0,  // explicit degree 0 or 1
  Linear = 1,
  Trigonal = 2,
  Tetrahedral = 3,
};
}

// The per-atom bits of QvBondOrderWork::ringAtom.
namespace QvRingAtomBits {
enum : unsigned char { InRing = 1, Aromatic = 2 };
}

// Squared distances below this (0.5 angstrom) are coincident or corrupted atoms, never a
// bond with a length to judge.
constexpr double kQvMinBondLength2 = 0.25;

// Orders set on bonds, applied to the bonds in batches: a batch fetches its bonds ahead, so
// that the misses of many bonds overlap. The passes read orders from the work's copy; only a
// read from the bonds themselves (an atom's valence) needs the batch applied first.
struct QvPendingOrders {
  static constexpr unsigned kBatch = 256;
  QvBondBase* bonds[kBatch];
  unsigned char orders[kBatch];
  unsigned count = 0;
  void Apply() {
    for (unsigned i = 0; i < count; ++i) __builtin_prefetch(bonds[i], 1);
    for (unsigned i = 0; i < count; ++i) bonds[i]->SetOrder(orders[i]);
    count = 0;
  }
};

// The elements, ring flags and bond orders are copied into plain arrays once, so that the
// passes read bytes instead of calling into every atom and bond they look at; bond orders are
// written through SetOrder, which keeps the copy and the bond in step.
struct QvBondOrderWork {
  QvMolBase& mol;
  const QvBondGraph& graph;
  const float* coords;             // x, y, z per atom index
  unsigned char* geometry;         // QvGeometryCode per atom index
  unsigned char* open;             // 1 open, 0 closed, per atom index
  const unsigned char* atomicNum;  // per atom index
  unsigned char* ringAtom;         // QvRingAtomBits per atom index
  const unsigned char* ringBond;   // 1 in a ring, per bond index
  unsigned char* order;            // the bond's order, per bond index
  // True when coords are the molecule's own float coordinates, which its double reads widen.
  bool ownCoords = false;
  // Where SetOrder leaves its bond writes, when not null.
  QvPendingOrders* pending = nullptr;
  // The snapshot's arrays, one load away instead of two: every byte stored above may alias
  // them, so each access after a store reads them again.
  QvAtomBase* const* atoms = graph.atoms;
  const QvBondGraphEntry* entries = graph.entries;
  const uint32_t* first = graph.first;
  const uint32_t* last = graph.last;

  QvAtomBase* Atom(uint32_t idx) const { return atoms[idx]; }
  // Loops over an atom's entries take End once, before the loop, for the same reason.
  const QvBondGraphEntry* Begin(uint32_t idx) const { return entries + first[idx]; }
  const QvBondGraphEntry* End(uint32_t idx) const { return entries + last[idx]; }
  unsigned Degree(uint32_t idx) const { return last[idx] - first[idx]; }
  bool IsTerminal(uint32_t idx) const { return Degree(idx) == 1; }
  unsigned AtomicNum(uint32_t idx) const { return atomicNum[idx]; }
  bool InRing(uint32_t idx) const { return (ringAtom[idx] & QvRingAtomBits::InRing) != 0; }
  bool InRing(const QvBondGraphEntry* e) const { return ringBond[e->bondIdx] != 0; }
  unsigned Order(const QvBondGraphEntry* e) const { return order[e->bondIdx]; }
  void SetOrder(QvBondBase* bond, uint32_t bondIdx, unsigned value) const {
    order[bondIdx] = static_cast<unsigned char>(value);
    if (pending == nullptr) {
      bond->SetOrder(value);
      return;
    }
    if (pending->count == QvPendingOrders::kBatch) pending->Apply();
    pending->bonds[pending->count] = bond;
    pending->orders[pending->count++] = static_cast<unsigned char>(value);
  }
  // Applies the orders set so far to their bonds.
  void ApplyOrders() const {
    if (pending != nullptr) pending->Apply();
  }
  void SetOrder(const QvBondGraphEntry* e, unsigned value) const {
    SetOrder(e->bond, e->bondIdx, value);
  }
  // In the float coordinates, widened to double.
  double Distance2(uint32_t a, uint32_t b) const;
  bool HasBondAbove1(uint32_t idx) const {
    for (const QvBondGraphEntry *e = Begin(idx), *end = End(idx); e != end; ++e)
      if (Order(e) > 1) return true;
    return false;
  }
  bool HasDoubleBond(uint32_t idx) const {
    for (const QvBondGraphEntry *e = Begin(idx), *end = End(idx); e != end; ++e)
      if (Order(e) == 2) return true;
    return false;
  }
  // The atom's charge and hydrogen count as it holds them now, which the passes change as they
  // go; a graph atom's fields are read without a virtual call.
  int FormalCharge(uint32_t idx) const {
    const QvAtomBaseImpl* state = graph.GraphState(idx);
    return state != nullptr ? state->GetFormalCharge() : atoms[idx]->GetFormalCharge();
  }
  unsigned ImplicitHCount(uint32_t idx) const {
    const QvAtomBaseImpl* state = graph.GraphState(idx);
    return state != nullptr ? state->GetImplicitHCount() : atoms[idx]->GetImplicitHCount();
  }
  // Aromatic flags are cleared before the passes and set by the ring step alone, through
  // SetAromatic: a bit beside the ring flag tells them without a visit to the atom.
  bool IsAromatic(uint32_t idx) const { return (ringAtom[idx] & QvRingAtomBits::Aromatic) != 0; }
  void SetAromatic(uint32_t idx) const {
    ringAtom[idx] |= QvRingAtomBits::Aromatic;
    atoms[idx]->SetAromatic(true);
  }
  void Close(uint32_t idx) const { open[idx] = 0; }
  bool IsOpen(uint32_t idx) const { return open[idx] != 0; }
};

// The live atoms' indices in molecule order, as a range read once: the passes store into byte
// arrays, which may alias the snapshot's members, so a loop over graph.order would load them
// again at every atom.
inline std::span<const uint32_t> QvLiveAtoms(const QvBondGraph& graph) {
  return {graph.order, graph.atomCount};
}

// Live atoms picked out of molecule order, one bit per position: a range over their indices in
// molecule order at an eighth of a byte per atom, where a list would take four bytes per
// picked atom.
class QvAtomSelection {
 public:
  QvAtomSelection(const uint64_t* bits, const uint32_t* order, uint32_t positions, uint32_t count)
      : bits_(bits), order_(order), words_((positions + 63) / 64), count_(count) {}

  class Iterator {
   public:
    Iterator(const QvAtomSelection& selection, uint32_t word) : selection_(&selection), word_(word) {
      if (word_ < selection_->words_) rest_ = selection_->bits_[word_];
      Skip();
    }
    uint32_t operator*() const {
      return selection_->order_[64 * std::size_t(word_) + unsigned(__builtin_ctzll(rest_))];
    }
    Iterator& operator++() {
      rest_ &= rest_ - 1;
      Skip();
      return *this;
    }
    bool operator!=(const Iterator& other) const { return word_ != other.word_ || rest_ != other.rest_; }

   private:
    void Skip() {
      while (rest_ == 0 && word_ < selection_->words_)
        if (++word_ < selection_->words_) rest_ = selection_->bits_[word_];
    }
    const QvAtomSelection* selection_;
    uint32_t word_;
    uint64_t rest_ = 0;
  };

  Iterator begin() const { return Iterator(*this, 0); }
  Iterator end() const { return Iterator(*this, words_); }
  // The number of atoms picked.
  uint32_t size() const { return count_; }

 private:
  const uint64_t* bits_;
  const uint32_t* order_;
  uint32_t words_;
  uint32_t count_;
};

// True when a squared distance is a real bond length below the limit.
inline bool QvIsShorterBond(double distance2, double limit2) {
  return distance2 >= kQvMinBondLength2 && distance2 < limit2;
}

// Element rules: every atom's open flag, and the multiple bonds, charges and hydrogen
// counts of groups that local rules settle (nitriles, carbonyl-type carbons, amidines,
// oximes, azides, azo and nitro groups, sulfur and phosphorus oxides, oxo-halogens).
void QvAssignOpenAtoms(const QvBondOrderWork& work);

// Of two bond entries of atom x, the one whose far atom is nearer to x in the molecule's
// double coordinates (read in place when they are the work's own); the first on equal
// distances.
const QvBondGraphEntry* QvNearerBond(const QvBondOrderWork& work, uint32_t x,
                                     const QvBondGraphEntry* r, const QvBondGraphEntry* s);

// The aromatic-ring step: five- and six-membered rings of trigonal atoms whose pi electrons
// reach 4n+2, after the hydrogen, charge and exocyclic-bond adjustments its rules allow,
// are marked aromatic; ring atoms that cannot take a ring double bond are closed. Rings are
// sought from the open atoms among openAtoms, the live atoms in molecule order that were
// open once the element rules were settled (no pass opens an atom again).
void QvFindAromaticCandidateRings(const QvBondOrderWork& work, const QvAtomSelection& openAtoms);

}  // namespace QvChem

#endif

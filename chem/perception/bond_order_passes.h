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

// The per-atom bits of QvBondOrderWork::ringAtom: the ring and aromatic flags, and the charge
// and hydrogen count as far as the ring step tells them apart (charges -1 to 1, counts 0 and
// 1, and one value for anything beyond), read with the ring flag so that the ring step asks no
// atom object.
namespace QvRingAtomBits {
enum : unsigned char {
  InRing = 1,
  Aromatic = 2,
  ChargeShift = 2,  // two bits: 0 neutral, 1 for +1, 2 for -1, 3 for any other charge
  HCountShift = 4,  // two bits: the count, 2 for two or more
  ChargeAndHCount = 0x3C,
  // Some bond of the atom has or had an order above 1: without the bit, the atom's orders need
  // no look-up, each a miss in a large molecule whose bond indices follow space, not atoms.
  MayBeMultiple = 0x40,
};
// The charge and hydrogen bits of an atom.
inline unsigned char ChargeAndHCountOf(int charge, unsigned hCount) {
  const unsigned chargeCode = charge == 0 ? 0 : charge == 1 ? 1 : charge == -1 ? 2 : 3;
  const unsigned hCode = hCount < 2 ? hCount : 2;
  return static_cast<unsigned char>((chargeCode << ChargeShift) | (hCode << HCountShift));
}
}  // namespace QvRingAtomBits

// Squared distances below this (0.5 angstrom) are coincident or corrupted atoms, never a
// bond with a length to judge.
constexpr double kQvMinBondLength2 = 0.25;

// The per-bond bits of QvBondOrderWork::ringBond.
namespace QvRingBondBits {
enum : unsigned char {
  InRing = 1,
  Aromatic = 2,  // set by the ring step alone
  // The ring bond's first end lies at the lower address of its two atoms, when the work's
  // bondEnds says these bits were read: a bond's direction without a visit to the bond. Set
  // on ring bonds alone, so that any bit set means a ring bond.
  BgnLower = 4,
};
}

// Orders and aromatic flags set on bonds and atoms, applied to the objects in batches: a
// batch fetches its objects ahead, so that the misses of many objects overlap. The passes
// read orders and flags from the work's copies; only a read from the objects themselves (an
// atom's valence) needs the batches applied first.
struct QvPendingWrites {
  static constexpr unsigned kBatch = 256;
  QvBondBase* bonds[kBatch];
  unsigned char orders[kBatch];
  unsigned count = 0;
  static constexpr unsigned kFlagBatch = 64;
  QvBondBase* aromaticBonds[kFlagBatch];
  unsigned aromaticBondCount = 0;
  QvAtomBase* aromaticAtoms[kFlagBatch];
  unsigned aromaticAtomCount = 0;
  // Fetches the batch's objects, then calls write(object, position) on each, and empties it.
  template <typename T, typename Write>
  static void ApplyBatch(T* const* objects, unsigned& batchCount, Write write) {
    for (unsigned i = 0; i < batchCount; ++i) __builtin_prefetch(objects[i], 1);
    for (unsigned i = 0; i < batchCount; ++i) write(objects[i], i);
    batchCount = 0;
  }
  void ApplyOrders() {
    ApplyBatch(bonds, count, [this](QvBondBase* bond, unsigned i) { bond->SetOrder(orders[i]); });
  }
  void ApplyAromaticBonds() {
    ApplyBatch(aromaticBonds, aromaticBondCount,
               [](QvBondBase* bond, unsigned) { bond->SetAromatic(true); });
  }
  void ApplyAromaticAtoms() {
    ApplyBatch(aromaticAtoms, aromaticAtomCount,
               [](QvAtomBase* atom, unsigned) { atom->SetAromatic(true); });
  }
  void Apply() {
    ApplyOrders();
    ApplyAromaticBonds();
    ApplyAromaticAtoms();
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
  unsigned char* ringBond;         // QvRingBondBits per bond index
  unsigned char* order;            // the bond's order, per bond index
  // True when coords are the molecule's own float coordinates, which its double reads widen.
  bool ownCoords = false;
  // Where SetOrder and the aromatic flags leave their writes, when not null.
  QvPendingWrites* pending = nullptr;
  // True when ringBond holds every bond's BgnLower bit.
  bool bondEnds = false;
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
  // The ring bond's first end, of the entry's owner x and its nbr.
  uint32_t BgnOf(const QvBondGraphEntry* e, uint32_t x) const {
    if (!bondEnds) return e->bond->GetBgn() == atoms[x] ? x : e->nbr;
    const bool ownerLower = reinterpret_cast<std::uintptr_t>(atoms[x]) <
                            reinterpret_cast<std::uintptr_t>(atoms[e->nbr]);
    return ownerLower == ((ringBond[e->bondIdx] & QvRingBondBits::BgnLower) != 0) ? x : e->nbr;
  }
  unsigned Order(const QvBondGraphEntry* e) const { return order[e->bondIdx]; }
  void SetOrder(QvBondBase* bond, uint32_t bondIdx, unsigned value) const {
    order[bondIdx] = static_cast<unsigned char>(value);
    if (pending == nullptr) {
      bond->SetOrder(value);
      return;
    }
    if (pending->count == QvPendingWrites::kBatch) pending->ApplyOrders();
    pending->bonds[pending->count] = bond;
    pending->orders[pending->count++] = static_cast<unsigned char>(value);
  }
  // Applies the orders and flags set so far to their bonds and atoms.
  void ApplyWrites() const {
    if (pending != nullptr) pending->Apply();
  }
  // Keeps both ends' MayBeMultiple bits too: the bond's owner is the far atom of its entry
  // at the other end.
  void SetOrder(const QvBondGraphEntry* e, unsigned value) const {
    if (value > 1) {
      NoteMultiple(e->nbr);
      NoteMultiple(OwnerOf(e));
    }
    SetOrder(e->bond, e->bondIdx, value);
  }
  void NoteMultiple(uint32_t idx) const { ringAtom[idx] |= QvRingAtomBits::MayBeMultiple; }
  bool MayBeMultiple(uint32_t idx) const {
    return (ringAtom[idx] & QvRingAtomBits::MayBeMultiple) != 0;
  }
  // In the float coordinates, widened to double.
  double Distance2(uint32_t a, uint32_t b) const;
  bool HasBondAbove1(uint32_t idx) const {
    if (!MayBeMultiple(idx)) return false;
    for (const QvBondGraphEntry *e = Begin(idx), *end = End(idx); e != end; ++e)
      if (Order(e) > 1) return true;
    return false;
  }
  bool HasDoubleBond(uint32_t idx) const {
    if (!MayBeMultiple(idx)) return false;
    for (const QvBondGraphEntry *e = Begin(idx), *end = End(idx); e != end; ++e)
      if (Order(e) == 2) return true;
    return false;
  }
  // The atom whose entries hold e: the far atom of the same bond's entry at e's far atom.
  uint32_t OwnerOf(const QvBondGraphEntry* e) const;
  // The atom's charge as it holds it now (the passes change it as they go), but 2 for any
  // charge outside -1 to 1.
  int SmallCharge(uint32_t idx) const {
    static constexpr int kCharges[4] = {0, 1, -1, 2};
    return kCharges[(ringAtom[idx] >> QvRingAtomBits::ChargeShift) & 3];
  }
  // The atom's hydrogen count as it holds it now, but 2 for any count above 1.
  unsigned SmallHCount(uint32_t idx) const {
    return (ringAtom[idx] >> QvRingAtomBits::HCountShift) & 3;
  }
  // Charges and hydrogen counts are set through these, which keep the bits in step.
  void SetFormalCharge(uint32_t idx, int charge) const {
    atoms[idx]->SetFormalCharge(charge);
    NoteChargeAndHCount(idx);
  }
  void SetImplicitHCount(uint32_t idx, unsigned count) const {
    atoms[idx]->SetImplicitHCount(count);
    NoteChargeAndHCount(idx);
  }
  void NoteChargeAndHCount(uint32_t idx) const {
    const QvAtomBase* atom = atoms[idx];
    ringAtom[idx] = static_cast<unsigned char>(
        (ringAtom[idx] & ~QvRingAtomBits::ChargeAndHCount) |
        QvRingAtomBits::ChargeAndHCountOf(atom->GetFormalCharge(), atom->GetImplicitHCount()));
  }
  // Aromatic flags are cleared before the passes and set by the ring step alone, through
  // SetAromatic: a bit beside the ring flag tells them without a visit to the atom, and an
  // atom or bond is written once however often its rings are looked at.
  bool IsAromatic(uint32_t idx) const { return (ringAtom[idx] & QvRingAtomBits::Aromatic) != 0; }
  void SetAromatic(uint32_t idx) const {
    if (IsAromatic(idx)) return;
    ringAtom[idx] |= QvRingAtomBits::Aromatic;
    if (pending == nullptr) {
      atoms[idx]->SetAromatic(true);
      return;
    }
    if (pending->aromaticAtomCount == QvPendingWrites::kFlagBatch) pending->ApplyAromaticAtoms();
    pending->aromaticAtoms[pending->aromaticAtomCount++] = atoms[idx];
  }
  void SetAromatic(const QvBondGraphEntry* e) const {
    if ((ringBond[e->bondIdx] & QvRingBondBits::Aromatic) != 0) return;
    ringBond[e->bondIdx] |= QvRingBondBits::Aromatic;
    if (pending == nullptr) {
      e->bond->SetAromatic(true);
      return;
    }
    if (pending->aromaticBondCount == QvPendingWrites::kFlagBatch) pending->ApplyAromaticBonds();
    pending->aromaticBonds[pending->aromaticBondCount++] = e->bond;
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

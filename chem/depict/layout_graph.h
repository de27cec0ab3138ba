// The working state of one 2D layout of a connected molecule: a snapshot of its graph (each
// atom's neighbours as slots, in the atom's bond order) and the per-atom and per-bond
// records that the angle, ring and embedding stages read and fill.

#ifndef QV_CHEM_DEPICT_LAYOUT_GRAPH_H
#define QV_CHEM_DEPICT_LAYOUT_GRAPH_H

#include <cstdint>
#include <vector>

#include "chem/model/atom_base.h"
#include "chem/model/bond_base.h"
#include "chem/model/mol_base.h"

namespace QvChem {

// Angles are radians in [0, 2π) measured from slot 0 in the atom's rotation sense;
// kUnsetAngle marks a slot without one.
constexpr float kUnsetAngle = -1.0f;
constexpr double kLayoutTwoPi = 6.283185307179586;
constexpr float kLayoutPi = 3.1415927f;
constexpr float kLayoutHalfPi = 1.5707964f;
constexpr float kLayoutThreeHalfPi = 4.712389f;
constexpr float kLayoutTwoThirdsPi = 2.0943952f;
constexpr float kLayoutFourThirdsPi = 4.1887903f;

// Brings an angle at or above 2π back by one turn.
inline float QvWrapLayoutAngle(double angle) {
  return static_cast<float>(angle >= kLayoutTwoPi ? angle - kLayoutTwoPi : angle);
}

struct QvLayoutAtom {
  float* angles;       // one per slot; null without neighbours
  float x, y;
  float reference;     // free slots are filled into the gap holding it; -1 when unset
  uint32_t label;      // fragment: ring systems share one, chain atoms have their own
  uint16_t degree;
  uint8_t mark;        // the choice left to the improvement stage (0 none, 1-3)
  uint8_t placed;
};

struct QvLayoutBond {
  float length;
  uint32_t subtreeEnd;  // last fragment label beyond an acyclic bond
  uint8_t flippable;
  uint8_t stretchable;
  uint8_t visited;
  uint8_t flip;         // the rotation sense changes when the embedding crosses it
};

// One neighbour of an atom.
struct QvLayoutSlot {
  uint32_t nbr;      // atom index
  uint32_t bond;     // bond index
  uint32_t reverse;  // the slot number of this bond at nbr
};

class QvLayout {
 public:
  // Snapshots mol and makes zero-filled records with unset angles and references.
  explicit QvLayout(QvMolBase& mol);
  QvLayout(const QvLayout&) = delete;
  QvLayout& operator=(const QvLayout&) = delete;

  QvMolBase& Mol() const { return *mol_; }
  // Live atom indices in the molecule's iteration order.
  const std::vector<uint32_t>& Order() const { return order_; }
  uint32_t AtomIdxCount() const { return static_cast<uint32_t>(atomPtr_.size()); }
  uint32_t BondIdxCount() const { return static_cast<uint32_t>(bondPtr_.size()); }
  QvAtomBase* AtomPtr(uint32_t atom) const { return atomPtr_[atom]; }
  QvBondBase* BondPtr(uint32_t bond) const { return bondPtr_[bond]; }
  bool IsAtom(uint32_t atom) const { return atom < atomPtr_.size() && atomPtr_[atom]; }
  bool IsBond(uint32_t bond) const { return bond < bondPtr_.size() && bondPtr_[bond]; }

  const QvLayoutSlot* Slots(uint32_t atom) const { return slots_.data() + first_[atom]; }
  // Slots of all atoms are numbered together: atom's slot k is FirstSlot(atom) + k.
  uint32_t FirstSlot(uint32_t atom) const { return first_[atom]; }
  uint32_t SlotCount() const { return static_cast<uint32_t>(slots_.size()); }
  // The slot count; the record's degree field saturates at 65535.
  unsigned Degree(uint32_t atom) const { return degree_[atom]; }
  // The slot of nbr at atom, -1 when they are not bonded.
  int SlotOf(uint32_t atom, uint32_t nbr) const;
  float& Angle(uint32_t atom, unsigned slot) { return atoms[atom].angles[slot]; }

  unsigned AtomicNum(uint32_t atom) const { return atomicNum_[atom]; }
  bool IsHydrogen(uint32_t atom) const { return atomicNum_[atom] == 1; }
  bool AtomInRing(uint32_t atom) const { return atomInRing_[atom] != 0; }
  unsigned RingBondCount(uint32_t atom) const { return ringBondCount_[atom]; }
  uint32_t Bgn(uint32_t bond) const { return bondBgn_[bond]; }
  uint32_t End(uint32_t bond) const { return bondEnd_[bond]; }
  uint32_t Other(uint32_t bond, uint32_t atom) const {
    return bondBgn_[bond] == atom ? bondEnd_[bond] : bondBgn_[bond];
  }
  unsigned Order(uint32_t bond) const { return bondOrder_[bond]; }
  bool BondInRing(uint32_t bond) const { return bondInRing_[bond] != 0; }

  // Records by atom and bond index; entries of missing indices stay zero.
  std::vector<QvLayoutAtom> atoms;
  std::vector<QvLayoutBond> bonds;

 private:
  QvMolBase* mol_;
  std::vector<QvAtomBase*> atomPtr_;
  std::vector<QvBondBase*> bondPtr_;
  std::vector<uint32_t> order_;
  std::vector<uint32_t> first_;
  std::vector<uint32_t> degree_;
  std::vector<QvLayoutSlot> slots_;
  std::vector<float> angleBuffer_;
  std::vector<uint16_t> atomicNum_;
  std::vector<uint8_t> atomInRing_;
  std::vector<uint32_t> ringBondCount_;
  std::vector<uint32_t> bondBgn_, bondEnd_;
  std::vector<uint8_t> bondOrder_;
  std::vector<uint8_t> bondInRing_;
};

// Points the free substituents of atom (four or more neighbours) away from nbr: its
// reference becomes the opposite of nbr's slot angle; an atom of four is marked 1.
void QvSetSubstituentReference(QvLayout& layout, uint32_t atom, uint32_t nbr);

}  // namespace QvChem

#endif

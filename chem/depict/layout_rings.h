// Ring systems of a 2D layout drawn as regular polygons: the rings of each system are found
// by breadth-first searches through its ring-closing bonds, the smallest is drawn first,
// and fused rings are attached edge to edge and spiro rings at their shared atom, by
// setting the angles of the ring bonds at every ring atom.

#ifndef QV_CHEM_DEPICT_LAYOUT_RINGS_H
#define QV_CHEM_DEPICT_LAYOUT_RINGS_H

#include <cstdint>
#include <vector>

#include "chem/depict/layout_graph.h"

namespace QvChem {

constexpr uint32_t kNoLayoutAtom = 0xffffffffu;
constexpr uint32_t kNoLayoutBond = 0xffffffffu;

// The atoms of one ring in ring order: atom i is bonded to atom i + 1, the last to the first.
struct QvLayoutRing {
  std::vector<uint32_t> atoms;
  uint8_t placed = 0;
};

// The rings of one ring system, with the search scratch the ring finding reuses.
class QvLayoutRingList {
 public:
  std::vector<QvLayoutRing> rings;

  // Lists the ring unless a listed ring of no more atoms has all its atoms in it (which
  // also refuses the same ring found again); false when refused.
  bool Add(QvLayoutRing ring);
  void Clear();

  // Search scratch by atom index, sized for the layout at hand.
  void Prepare(uint32_t atomIdxCount);
  std::vector<uint32_t> parent;  // kNoLayoutAtom when not reached
  std::vector<uint32_t> queue;

 private:
  std::vector<uint8_t> inRing_;         // the candidate ring's atoms
  // Listed rings by their first (smallest) atom: a ring inside a candidate has its first
  // atom there, so only those buckets need looking at.
  std::vector<uint32_t> bucketHead_;    // ring index + 1, 0 for none
  std::vector<uint32_t> bucketNext_;    // by ring index
};

// Draws every ring system that has no angles yet as polygons.
void QvAssignRingAngles(QvLayout& layout);

// Walks the ring bonds of atom's ring system depth first and collects the rings closed by
// the bonds that meet an atom seen before.
void QvCollectLayoutRings(QvLayout& layout, uint32_t atom, QvLayoutRingList& list);

// Adds the smallest rings through bond found by a breadth-first search from its begin atom
// towards its end atom, leaving out rings already listed or holding a smaller listed ring.
void QvFindRingsThroughBond(const QvLayout& layout, uint32_t bond, QvLayoutRingList& list);

// The ring of size atoms closed at last by the search whose parent table is given, starting
// at its smallest atom index and running towards the smaller of that atom's neighbours.
QvLayoutRing QvNewLayoutRing(unsigned size, uint32_t last, const std::vector<uint32_t>& parent);

// Sets the ring-bond angles of the ring's atoms as a regular polygon turning one way
// (direction 1) or the other (0), keeping angles set before.
void QvPlaceRingPolygon(QvLayout& layout, QvLayoutRing& ring, unsigned direction);

// Draws the unplaced rings fused to the ring at index ring of the list, and those fused to
// them in turn.
void QvPlaceFusedRings(QvLayout& layout, QvLayoutRingList& list, unsigned ring,
                       unsigned direction);

// Centres the ring in the largest free angular gap at its shared atom.
void QvPlaceSpiroRing(QvLayout& layout, QvLayoutRing& ring, uint32_t atom);

// The first bond of ring that ring other shares across two fusion atoms, kNoLayoutBond if none.
uint32_t QvFindFusionBond(const QvLayout& layout, const QvLayoutRing& ring,
                          const QvLayoutRing& other);

// False when atom has a ring bond other than bond that lies in both rings.
bool QvIsUniqueFusion(const QvLayout& layout, uint32_t atom, uint32_t bond,
                      const QvLayoutRing& ring, const QvLayoutRing& other);

// The first atom of ring with four ring bonds that other shares without sharing a bond at it.
uint32_t QvFindSpiroAtom(const QvLayout& layout, const QvLayoutRing& ring,
                         const QvLayoutRing& other);

// Whether bond is the shared bond of exactly two rings fused edge to edge.
bool QvIsOrthoFusionBond(const QvLayout& layout, uint32_t bond);
bool QvIsOrthoFusionBond(QvMolBase& mol, const QvBondBase& bond);

}  // namespace QvChem

#endif

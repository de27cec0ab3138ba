/*
 * Sets ring-bond angles one ring system at a time, without computing positions. QvAssignRingAngles
 * walks a system from an unmarked atom to list its rings, draws the smallest, and lets fused rings
 * spread from it before spiro rings are tried, which spread to their own fused rings in turn.
 * Later rings fit themselves to the angles they find. The atoms' placed flags serve as marks of
 * the walk and stay set on return, while the bonds' visited flags keep a bond from being crossed
 * twice. The list's search scratch has to be cleared again after each search.
 */
#include "chem/depict/layout_rings.h"

#include <algorithm>

#include "chem/depict/layout_angles.h"
#include "chem/perception/rings.h"
#include "foundation/error_handler.h"

namespace QvChem {

namespace {

// The i for which bond joins ring atoms i and i + 1 (cyclically), or -1.
int BondPosition(const QvLayout& layout, const QvLayoutRing& ring, uint32_t bond) {
  // Position n - 1 stands for the bond that closes the ring. Both directions are compared because
  // a ring may run against the bond's begin and end.
  const uint32_t bgn = layout.Bgn(bond), end = layout.End(bond);
  const size_t n = ring.atoms.size();
  for (size_t i = 0; i < n; ++i) {
    const uint32_t a = ring.atoms[i], b = ring.atoms[(i + 1) % n];
    if ((a == bgn && b == end) || (a == end && b == bgn)) return static_cast<int>(i);
  }
  return -1;
}

bool LiesIn(const QvLayout& layout, const QvLayoutRing& ring, uint32_t bond) {
  return BondPosition(layout, ring, bond) >= 0;
}

uint32_t BondBetween(const QvLayout& layout, uint32_t a, uint32_t b) {
  const int slot = layout.SlotOf(a, b);
  return slot < 0 ? kNoLayoutBond : layout.Slots(a)[slot].bond;
}

int PositionOf(const QvLayoutRing& ring, uint32_t atom) {
  const auto it = std::find(ring.atoms.begin(), ring.atoms.end(), atom);
  return it == ring.atoms.end() ? -1 : static_cast<int>(it - ring.atoms.begin());
}

// The ring bonds at position i of ring: to the atom before and to the atom after.
void RingBondsAt(const QvLayout& layout, const QvLayoutRing& ring, size_t i, uint32_t* bonds) {
  const size_t n = ring.atoms.size();
  bonds[0] = BondBetween(layout, ring.atoms[i], ring.atoms[(i + n - 1) % n]);
  bonds[1] = BondBetween(layout, ring.atoms[i], ring.atoms[(i + 1) % n]);
}

// Rings whose atom sequences run through the shared bond the same way turn opposite ways.
unsigned FusedDirection(const QvLayout& layout, const QvLayoutRing& placed, unsigned direction,
                        const QvLayoutRing& ring, uint32_t bond) {
  // Both rings must hold the bond, because its position is used as an index; QvFindFusionBond
  // returns such a bond. If both rings run through it the same way, x equals y and direction 1
  // gives 0; if they run opposite ways, 1 stays 1.
  const uint32_t bgn = layout.Bgn(bond);
  const unsigned x = placed.atoms[BondPosition(layout, placed, bond)] == bgn;
  const unsigned y = ring.atoms[BondPosition(layout, ring, bond)] == bgn;
  return x ^ y ^ 1u ^ direction;
}


// Spiro attachments, pass after pass until one places nothing. The placed rings are kept
// in list order beside the list, so systems of thousands of rings that nothing joins stay
// linear per pass.
void PlaceSpiroRings(QvLayout& layout, QvLayoutRingList& list) {
  std::vector<unsigned> placed;
  const auto collectPlaced = [&] {
    placed.clear();
    for (unsigned r = 0; r < list.rings.size(); ++r)
      if (list.rings[r].placed) placed.push_back(r);
  };
  collectPlaced();
  // A ring passed over early in a pass may fit one placed later in it, which is why a single pass
  // is not enough.
  bool placedSome = true;
  while (placedSome) {
    placedSome = false;
    for (unsigned c = 0; c < list.rings.size(); ++c) {
      if (list.rings[c].placed) continue;
      for (const unsigned d : placed) {
        const uint32_t spiro = QvFindSpiroAtom(layout, list.rings[d], list.rings[c]);
        if (spiro == kNoLayoutAtom) continue;
        QvPlaceSpiroRing(layout, list.rings[c], spiro);
        QvPlaceFusedRings(layout, list, c, 1);
        placedSome = true;
        // This refills the vector being iterated, so the loop has to be left at once.
        collectPlaced();
        break;
      }
    }
  }
}

}  // namespace

void QvLayoutRingList::Prepare(uint32_t atomIdxCount) {
  if (parent.size() >= atomIdxCount) return;
  parent.resize(atomIdxCount, kNoLayoutAtom);
  inRing_.resize(atomIdxCount, 0);
  bucketHead_.resize(atomIdxCount, 0);
}

bool QvLayoutRingList::Add(QvLayoutRing ring) {
  uint32_t largest = 0;
  for (const uint32_t atom : ring.atoms) largest = std::max(largest, atom);
  Prepare(largest + 1);
  for (const uint32_t atom : ring.atoms) inRing_[atom] = 1;
  bool fresh = true;
  for (const uint32_t first : ring.atoms) {
    for (uint32_t r = bucketHead_[first]; r != 0 && fresh; r = bucketNext_[r - 1]) {
      const std::vector<uint32_t>& listed = rings[r - 1].atoms;
      // A larger listed ring cannot lie inside the candidate. With {0, 1, 2} listed, {0, 1, 2, 3}
      // is refused; found in the other order, both stay.
      if (listed.size() > ring.atoms.size()) continue;
      fresh = !std::all_of(listed.begin(), listed.end(),
                           [&](uint32_t atom) { return inRing_[atom] != 0; });
    }
    if (!fresh) break;
  }
  // The marks are cleared before either return, or the next candidate would seem to hold these
  // atoms.
  for (const uint32_t atom : ring.atoms) inRing_[atom] = 0;
  if (!fresh) return false;
  const uint32_t first = ring.atoms.front();
  bucketNext_.push_back(bucketHead_[first]);
  bucketHead_[first] = static_cast<uint32_t>(rings.size() + 1);
  rings.push_back(std::move(ring));
  return true;
}

void QvLayoutRingList::Clear() {
  // Resetting just the heads in use costs time by rings rather than atoms, and has to happen while
  // rings still names them.
  for (const QvLayoutRing& ring : rings) bucketHead_[ring.atoms.front()] = 0;
  bucketNext_.clear();
  rings.clear();
}

void QvAssignRingAngles(QvLayout& layout) {
  QvLayoutRingList list;
  for (const uint32_t atom : layout.Order()) {
    if (!layout.AtomInRing(atom) || layout.atoms[atom].placed) continue;
    // Marked before the walk, so that a bond leading back to this atom counts as closing a ring.
    layout.atoms[atom].placed = 1;
    list.Clear();
    QvCollectLayoutRings(layout, atom, list);
    if (list.rings.empty()) {
      QvSystem::QvErrorHandler::Warning("Problem initializing ring information");
      return;
    }
    unsigned first = 0;
    for (unsigned r = 1; r < list.rings.size(); ++r)
      if (list.rings[r].atoms.size() < list.rings[first].atoms.size()) first = r;
    QvPlaceRingPolygon(layout, list.rings[first], 1);
    QvPlaceFusedRings(layout, list, first, 1);
    PlaceSpiroRings(layout, list);
  }
}

void QvCollectLayoutRings(QvLayout& layout, uint32_t atom, QvLayoutRingList& list) {
  // Depth first with an explicit stack: a ring system may be thousands of atoms deep.
  struct Frame {
    uint32_t atom;
    unsigned next;
  };
  std::vector<Frame> stack{{atom, 0}};
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.next == layout.Degree(frame.atom)) {
      stack.pop_back();
      continue;
    }
    const QvLayoutSlot& slot = layout.Slots(frame.atom)[frame.next++];
    QvLayoutBond& bond = layout.bonds[slot.bond];
    if (!layout.BondInRing(slot.bond) || bond.visited) continue;
    bond.visited = 1;
    if (!layout.atoms[slot.nbr].placed) {
      layout.atoms[slot.nbr].placed = 1;
      stack.push_back({slot.nbr, 0});
    } else {
      // Ring bonds that reach a new atom form a tree, and the remaining ones close rings.
      // Naphthalene has 11 ring bonds and 10 atoms, so 9 tree bonds leave 2 that start a search.
      QvFindRingsThroughBond(layout, slot.bond, list);
    }
  }
}

void QvFindRingsThroughBond(const QvLayout& layout, uint32_t bond, QvLayoutRingList& list) {
  list.Prepare(layout.AtomIdxCount());
  const uint32_t u = layout.Bgn(bond), v = layout.End(bond);
  std::vector<uint32_t>& parent = list.parent;
  std::vector<uint32_t>& queue = list.queue;
  queue.assign(1, u);
  // parent doubles as the reached mark; pointing u at v makes the path back from a reached atom
  // end with v.
  parent[u] = v;
  // size is the atom count of a ring closed at the current level, the distance from u plus two: a
  // six-membered ring closes at distance 4.
  unsigned size = 2, added = 0, closures = 0;
  size_t head = 0, levelEnd = 1;
  for (;;) {
    while (head < levelEnd) {
      const uint32_t w = queue[head++];
      const QvLayoutSlot* slots = layout.Slots(w);
      for (unsigned k = 0; k < layout.Degree(w); ++k) {
        if (!layout.BondInRing(slots[k].bond)) continue;
        const uint32_t x = slots[k].nbr;
        // v is not queued, so the search cannot run through it. At size 2 the way to v is the
        // searched bond itself and closes nothing.
        if (x != v) {
          if (parent[x] == kNoLayoutAtom) {
            queue.push_back(x);
            parent[x] = w;
          }
        } else if (size > 2) {
          ++closures;
          if (list.Add(QvNewLayoutRing(size, w, parent))) ++added;
        }
      }
    }
    // Tested between levels, so all rings closed at one level are offered to the list. A refused
    // ring still counts as a closure.
    if (head == queue.size() || (added >= 1 && closures >= 2)) break;
    levelEnd = queue.size();
    ++size;
  }
  // The queue holds exactly the atoms whose parent was set, so the scratch is cleared without
  // touching the whole table.
  for (const uint32_t atom : queue) parent[atom] = kNoLayoutAtom;
}

QvLayoutRing QvNewLayoutRing(unsigned size, uint32_t last, const std::vector<uint32_t>& parent) {
  std::vector<uint32_t> path(size);
  uint32_t atom = last;
  for (unsigned i = 0; i < size; ++i) {
    path[i] = atom;
    atom = parent[atom];
  }
  const size_t start = std::min_element(path.begin(), path.end()) - path.begin();
  const uint32_t after = path[(start + 1) % size], before = path[(start + size - 1) % size];
  // The same ring found from different bonds gets the same sequence. The path 5, 2, 7, 3 starts at
  // 2, with 7 after it and 5 before, so it is read backwards as 2, 5, 3, 7.
  const bool forward = after < before;
  QvLayoutRing ring;
  ring.atoms.resize(size);
  for (unsigned i = 0; i < size; ++i)
    ring.atoms[i] = path[forward ? (start + i) % size : (start + size - i) % size];
  return ring;
}

void QvPlaceRingPolygon(QvLayout& layout, QvLayoutRing& ring, unsigned direction) {
  const size_t n = ring.atoms.size();
  const float step = static_cast<float>(kLayoutTwoPi / static_cast<double>(n));
  // For a hexagon the step is 60°, so the bond after lies 120° from the bond before in direction 1
  // and 240° in direction 0.
  const float turn = direction == 1 ? kLayoutPi - step : kLayoutPi + step;
  for (size_t i = 0; i < n; ++i) {
    const uint32_t atom = ring.atoms[i];
    const int p = layout.SlotOf(atom, ring.atoms[(i + n - 1) % n]);
    const int q = layout.SlotOf(atom, ring.atoms[(i + 1) % n]);
    if (p < 0 || q < 0) continue;
    float& before = layout.Angle(atom, p);
    float& after = layout.Angle(atom, q);
    // An atom without angles takes its bond before as zero. Where an earlier ring has set one
    // side, the other is derived from it: with after at 60° and a turn of 120°, before comes to
    // -60°, which is stored as 300°.
    if (before < 0.0f && after < 0.0f) {
      before = 0.0f;
      after = turn;
    } else if (after < 0.0f) {
      after = QvWrapLayoutAngle(double(before) + turn);
    } else if (before < 0.0f) {
      const double angle = double(after) - turn;
      before = static_cast<float>(angle < 0.0 ? angle + kLayoutTwoPi : angle);
    }
  }
  ring.placed = 1;
}

void QvPlaceFusedRings(QvLayout& layout, QvLayoutRingList& list, unsigned ring,
                       unsigned direction) {
  // Depth first like the fusion graph itself, with an explicit stack for long ribbons.
  struct Frame {
    unsigned ring;
    unsigned direction;
    unsigned next;
  };
  std::vector<Frame> stack{{ring, direction, 0}};
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.next == list.rings.size()) {
      stack.pop_back();
      continue;
    }
    const unsigned c = frame.next++;
    QvLayoutRing& other = list.rings[c];
    if (other.placed) continue;
    const QvLayoutRing& placed = list.rings[frame.ring];
    const uint32_t bond = QvFindFusionBond(layout, placed, other);
    if (bond == kNoLayoutBond) continue;
    const unsigned fused = FusedDirection(layout, placed, frame.direction, other, bond);
    QvPlaceRingPolygon(layout, other, fused);
    // This has to follow the polygon, since the reference is read from the shared bond's angle at
    // either end.
    QvSetSubstituentReference(layout, layout.Bgn(bond), layout.End(bond));
    QvSetSubstituentReference(layout, layout.End(bond), layout.Bgn(bond));
    // The polygon has set the ring's placed flag, so no ring is stacked twice. The push may move
    // the stack, after which frame must not be used.
    stack.push_back({c, fused, 0});
  }
}

void QvPlaceSpiroRing(QvLayout& layout, QvLayoutRing& ring, uint32_t atom) {
  const int position = PositionOf(ring, atom);
  if (position < 0) return;
  const QvLayoutAtom& record = layout.atoms[atom];
  const QvAngleGap gap = QvFindAngleGap(layout.Degree(atom), record.angles, kUnsetAngle);
  const size_t n = ring.atoms.size();
  const int p = layout.SlotOf(atom, ring.atoms[(position + n - 1) % n]);
  const int q = layout.SlotOf(atom, ring.atoms[(position + 1) % n]);
  // With an angle already on one of these bonds the ring is not centred; its flag keeps later
  // passes from returning to it.
  if (p < 0 || q < 0 || record.angles[p] >= 0.0f || record.angles[q] >= 0.0f) {
    ring.placed = 1;
    return;
  }
  // middle is twice the centre of the gap and is halved below. For a hexagon in a gap from 120° to
  // 360° the sum is 480°, so its bonds go to 180° and 300°, leaving 60° on either side.
  const double middle = double(gap.start) + gap.end;
  const double interior = kLayoutPi - static_cast<float>(kLayoutTwoPi / static_cast<double>(n));
  const auto inTurn = [](double angle) {
    if (angle < 0.0) return static_cast<float>(angle + kLayoutTwoPi);
    return QvWrapLayoutAngle(angle);
  };
  layout.Angle(atom, p) = inTurn((middle - interior) / 2);
  layout.Angle(atom, q) = inTurn((middle + interior) / 2);
  // The two angles just set are one interior angle apart, as direction 1 wants, so the polygon
  // keeps them and fills in the ring's other atoms.
  QvPlaceRingPolygon(layout, ring, 1);
}

uint32_t QvFindFusionBond(const QvLayout& layout, const QvLayoutRing& ring,
                          const QvLayoutRing& other) {
  const size_t n = ring.atoms.size();
  const auto isFusionAtom = [&](uint32_t atom) {
    // If two rings share just a path of two bonds whose middle atom has no further ring bond,
    // neither bond joins two fusion atoms, and the rings do not count as fused.
    const unsigned count = layout.RingBondCount(atom);
    return count == 3 || count == 4;
  };
  for (size_t i = 0; i < n; ++i) {
    const uint32_t a = ring.atoms[i], b = ring.atoms[(i + 1) % n];
    if (!isFusionAtom(a) || !isFusionAtom(b)) continue;
    const uint32_t bond = BondBetween(layout, a, b);
    if (bond == kNoLayoutBond || !LiesIn(layout, other, bond)) continue;
    if (layout.RingBondCount(a) == 4 && !QvIsUniqueFusion(layout, a, bond, ring, other)) continue;
    if (layout.RingBondCount(b) == 4 && !QvIsUniqueFusion(layout, b, bond, ring, other)) continue;
    return bond;
  }
  return kNoLayoutBond;
}

bool QvIsUniqueFusion(const QvLayout& layout, uint32_t atom, uint32_t bond,
                      const QvLayoutRing& ring, const QvLayoutRing& other) {
  const QvLayoutSlot* slots = layout.Slots(atom);
  for (unsigned k = 0; k < layout.Degree(atom); ++k) {
    const uint32_t b = slots[k].bond;
    if (b == bond || !layout.BondInRing(b)) continue;
    if (LiesIn(layout, ring, b) && LiesIn(layout, other, b)) return false;
  }
  return true;
}

uint32_t QvFindSpiroAtom(const QvLayout& layout, const QvLayoutRing& ring,
                         const QvLayoutRing& other) {
  for (size_t i = 0; i < ring.atoms.size(); ++i) {
    const uint32_t atom = ring.atoms[i];
    // Four ring bonds also occur where fused rings meet, so the two rings' bonds at the atom are
    // compared: one in common rules out a spiro joint.
    if (layout.RingBondCount(atom) != 4) continue;
    const int j = PositionOf(other, atom);
    if (j < 0) continue;
    uint32_t mine[2], theirs[2];
    RingBondsAt(layout, ring, i, mine);
    RingBondsAt(layout, other, static_cast<size_t>(j), theirs);
    const bool shared = mine[0] == theirs[0] || mine[0] == theirs[1] || mine[1] == theirs[0] ||
                        mine[1] == theirs[1];
    if (!shared) return atom;
  }
  return kNoLayoutAtom;
}

bool QvIsOrthoFusionBond(const QvLayout& layout, uint32_t bond) {
  QvLayoutRingList list;
  if (!layout.BondInRing(bond)) return false;
  QvFindRingsThroughBond(layout, bond, list);
  // The search through the bond alone may end before it meets every ring needed, so searches
  // through the neighbouring ring bonds add to the same list.
  for (const uint32_t end : {layout.Bgn(bond), layout.End(bond)}) {
    const QvLayoutSlot* slots = layout.Slots(end);
    for (unsigned k = 0; k < layout.Degree(end); ++k)
      if (layout.BondInRing(slots[k].bond)) QvFindRingsThroughBond(layout, slots[k].bond, list);
  }
  unsigned holding = 0;
  for (const QvLayoutRing& ring : list.rings)
    if (LiesIn(layout, ring, bond)) ++holding;
  // Naphthalene's middle bond lies in two listed rings. An outer bond lies in one, because the
  // ten-membered perimeter is refused for holding a six-membered ring.
  if (holding != 2) return false;
  for (size_t p = 0; p < list.rings.size(); ++p)
    for (size_t r = p + 1; r < list.rings.size(); ++r)
      if (QvFindFusionBond(layout, list.rings[r], list.rings[p]) == bond) return true;
  return false;
}

bool QvIsOrthoFusionBond(QvMolBase& mol, const QvBondBase& bond) {
  // The layout copies the ring flags when it is built, so rings have to be perceived first.
  QvPerceiveRings(mol);
  const QvLayout layout(mol);
  const unsigned idx = bond.GetIdx();
  // The index alone could match a bond of another molecule, hence the pointer comparison.
  if (!layout.IsBond(idx) || layout.BondPtr(idx) != &bond) return false;
  return QvIsOrthoFusionBond(layout, idx);
}

}  // namespace QvChem

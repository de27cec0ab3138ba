/*
 * Gives each neighbour slot of an atom an angle relative to the atom's own zero direction; a
 * negative value means not yet set. QvAssignNeighbourAngles visits the atoms in layout order:
 * partly set atoms get the rest spread over a gap, untouched ones start a fresh pattern. Fresh
 * chain atoms also push angles into their neighbours, so a later visit may find an atom complete
 * and pass over it. Angles already present are kept, so the ring angles must be in place first.
 * The marks left here tell the overlap search which angles it may rearrange.
 */
#include "chem/depict/layout_angles.h"

#include <algorithm>
#include <vector>

namespace QvChem {

namespace {

// Terminal atoms fail the degree test, so a zig-zag walk ends before them and their single slot is
// set by the main loop. A straight atom of degree 2 fails too, because a bend of 2π/3 would be
// wrong for it.
bool IsChainLike(const QvLayout& layout, uint32_t atom) {
  const unsigned degree = layout.Degree(atom);
  if (layout.AtomInRing(atom) || degree < 2 || degree > 3) return false;
  return !(degree == 2 && QvIsLinearLayoutAtom(layout, atom));
}

unsigned CountCrowdedNeighbours(const QvLayout& layout, uint32_t atom, unsigned minDegree) {
  unsigned count = 0;
  const QvLayoutSlot* slots = layout.Slots(atom);
  for (unsigned k = 0; k < layout.Degree(atom); ++k)
    if (layout.Degree(slots[k].nbr) >= minDegree) ++count;
  return count;
}

// Pair score of the cross: how strongly two substituents ask to be drawn opposite.
unsigned CrossPairScore(unsigned ci, unsigned cj) {
  // Only properties shared by both substituents count, and the first matching test wins. Two
  // terminal atoms on single bonds share bit 1 and give 46, but 21 when one of them is double
  // bonded.
  const unsigned both = ci & cj;
  if ((both & 1) && (both & 2)) return 190;
  if (both & 2) return 94;
  if (both & 1) return ((ci | cj) & 2) ? 21 : 46;
  if (both & 16) return 10;
  if (both & 4) return 4;
  if (both & 8) return 1;
  return 0;
}

// Four slots can form opposite pairs in three ways, and the way with the highest summed score is
// drawn. In a sulfone with slots O, O, C, C and plain chain carbons, both oxygens have word 11, so
// a is 190 while f and h are 0, and the oxygens end up at 0 and π.
void AssignCross(QvLayout& layout, uint32_t atom) {
  const QvLayoutSlot* slots = layout.Slots(atom);
  unsigned word[4];
  for (unsigned k = 0; k < 4; ++k) {
    const uint32_t nbr = slots[k].nbr;
    word[k] = (layout.Degree(nbr) == 1 ? 1u : 0u) | (layout.Order(slots[k].bond) == 2 ? 2u : 0u) |
              (layout.AtomInRing(nbr) ? 4u : 0u) | (layout.AtomicNum(nbr) != 6 ? 8u : 0u) |
              (layout.Degree(nbr) >= 4 ? 16u : 0u);
  }
  const unsigned a = CrossPairScore(word[0], word[1]) + CrossPairScore(word[2], word[3]);
  const unsigned f = CrossPairScore(word[1], word[3]) + CrossPairScore(word[0], word[2]);
  const unsigned h = CrossPairScore(word[1], word[2]) + CrossPairScore(word[0], word[3]);
  float* angles = layout.atoms[atom].angles;
  angles[0] = 0.0f;
  // h pairs slots 0 and 3, f pairs 0 and 2, a pairs 0 and 1. Ties fall to h first and then to f,
  // so four substituents with nothing in common take the h pattern.
  if (h >= a && h >= f) {
    angles[1] = kLayoutHalfPi, angles[2] = kLayoutThreeHalfPi, angles[3] = kLayoutPi;
  } else if (f >= a && f >= h) {
    angles[1] = kLayoutHalfPi, angles[2] = kLayoutPi, angles[3] = kLayoutThreeHalfPi;
  } else {
    angles[1] = kLayoutPi, angles[2] = kLayoutHalfPi, angles[3] = kLayoutThreeHalfPi;
  }
  // Mark 2 lets the overlap search permute these angles later.
  layout.atoms[atom].mark = 2;
}

// Three neighbours off a chain atom without any angle yet.
void AssignChainBranch(QvLayout& layout, uint32_t atom) {
  const QvLayoutSlot* slots = layout.Slots(atom);
  float* angles = layout.atoms[atom].angles;
  unsigned terminals = 0, singles = 0;
  for (unsigned k = 0; k < 3; ++k) {
    if (layout.Degree(slots[k].nbr) == 1) ++terminals;
    if (layout.Order(slots[k].bond) == 1) ++singles;
  }
  // A lone terminal neighbour takes angle 0, which leaves the two longer branches at 2π/3 and 4π/3
  // to carry on as zig-zags.
  if (terminals == 1) {
    float next = kLayoutTwoThirdsPi;
    for (unsigned k = 0; k < 3; ++k) {
      if (layout.Degree(slots[k].nbr) == 1) {
        angles[k] = 0.0f;
        continue;
      }
      angles[k] = next;
      if (IsChainLike(layout, slots[k].nbr))
        QvPropagateChainAngles(layout, slots[k].nbr, atom, next);
      next = static_cast<float>(kLayoutTwoPi - kLayoutTwoThirdsPi);
    }
  } else if (terminals != 3 && singles == 2) {
    float next = kLayoutTwoThirdsPi;
    for (unsigned k = 0; k < 3; ++k) {
      if (layout.Order(slots[k].bond) != 1) {
        angles[k] = 0.0f;
        continue;
      }
      angles[k] = next;
      if (IsChainLike(layout, slots[k].nbr))
        QvPropagateChainAngles(layout, slots[k].nbr, atom, next);
      next = kLayoutFourThirdsPi;
    }
  } else {
    for (unsigned k = 0; k < 3; ++k) angles[k] = static_cast<float>(k) * kLayoutTwoThirdsPi;
  }
}

// Spreads the unset slots of an atom with some angles over the gap holding its reference.
void FillGap(QvLayout& layout, uint32_t atom, unsigned assigned) {
  QvLayoutAtom& record = layout.atoms[atom];
  const unsigned n = layout.Degree(atom);
  const QvAngleGap gap = QvFindAngleGap(n, record.angles, record.reference);
  // With two slots exactly one is set here, so gap.start is its angle and the other lies 2π/3 or π
  // further on.
  if (n == 2) {
    const float step = QvIsLinearLayoutAtom(layout, atom) ? kLayoutPi : kLayoutTwoThirdsPi;
    for (unsigned k = 0; k < 2; ++k)
      if (record.angles[k] < 0.0f) record.angles[k] = QvWrapLayoutAngle(gap.start + step);
    return;
  }
  // The missing slots cut the gap into one more part than their number. With 0 and 2π/3 set out of
  // three slots and no reference, the gap runs from 2π/3 to 2π, the step is 2π/3 and the new slot
  // lands at 4π/3.
  const float step = (gap.end - gap.start) / static_cast<float>(n - assigned + 1);
  unsigned filled = 0;
  for (unsigned k = 0; k < n; ++k) {
    if (record.angles[k] >= 0.0f) continue;
    record.angles[k] = QvWrapLayoutAngle(gap.start + static_cast<float>(++filled) * step);
  }
  // Mark 3 lets the overlap search swap the two substituents just placed.
  if (n == 4 && assigned == 2) record.mark = 3;
}

void AssignFreeAtom(QvLayout& layout, uint32_t atom) {
  QvLayoutAtom& record = layout.atoms[atom];
  const unsigned n = layout.Degree(atom);
  const QvLayoutSlot* slots = layout.Slots(atom);
  if (n == 2) {
    record.angles[0] = 0.0f;
    record.angles[1] = QvIsLinearLayoutAtom(layout, atom) ? kLayoutPi : kLayoutTwoThirdsPi;
    if (!IsChainLike(layout, atom)) return;
    // The two directions get mirrored turns so that the chain is zig-zag on both sides. Seen from
    // slot 1 at 2π/3, this atom's other neighbour lies 4π/3 further round, so the next atom must
    // turn by 4π/3 as well to be trans.
    for (unsigned k = 0; k < 2; ++k)
      if (IsChainLike(layout, slots[k].nbr))
        QvPropagateChainAngles(layout, slots[k].nbr, atom,
                               k == 0 ? kLayoutTwoThirdsPi : kLayoutFourThirdsPi);
  } else if (n == 3 && !layout.AtomInRing(atom)) {
    AssignChainBranch(layout, atom);
  } else if (n == 4) {
    AssignCross(layout, atom);
  } else {
    // Ring atoms of degree 3 without angles come here too, along with degrees above 4; five
    // neighbours are spaced 2π/5 apart.
    for (unsigned k = 0; k < n; ++k)
      record.angles[k] = static_cast<float>(k * kLayoutTwoPi / n);
  }
}

}  // namespace

bool QvIsLinearLayoutAtom(const QvLayout& layout, uint32_t atom) {
  const QvLayoutSlot* slots = layout.Slots(atom);
  unsigned doubles = 0;
  for (unsigned k = 0; k < layout.Degree(atom); ++k) {
    const unsigned order = layout.Order(slots[k].bond);
    if (order == 3) return true;
    if (order == 2) ++doubles;
  }
  if (doubles >= 2) return true;
  // An oxygen between two tert-butyl carbons is drawn straight, since both carbons have degree 4.
  // A carbon in the same place stays bent and is reported by QvIsCrowdedChainAtom instead.
  return layout.AtomicNum(atom) != 6 && CountCrowdedNeighbours(layout, atom, 4) >= 2;
}

bool QvIsCrowdedChainAtom(const QvLayout& layout, uint32_t atom) {
  if (layout.AtomInRing(atom) || layout.Degree(atom) != 2) return false;
  if (QvIsLinearLayoutAtom(layout, atom)) return false;
  return CountCrowdedNeighbours(layout, atom, 4) == 2;
}

bool QvIsCrowdedBranchAtom(const QvLayout& layout, uint32_t atom) {
  if (layout.Degree(atom) < 4) return false;
  const unsigned crowded = CountCrowdedNeighbours(layout, atom, 4);
  // Three crowded neighbours are enough by themselves and fewer than two never are. Exactly two
  // count only if some other neighbour has degree 2 or 3; with terminal atoms in the remaining
  // places the answer is false.
  if (crowded != 2) return crowded > 2;
  const QvLayoutSlot* slots = layout.Slots(atom);
  for (unsigned k = 0; k < layout.Degree(atom); ++k) {
    const unsigned degree = layout.Degree(slots[k].nbr);
    if (degree == 2 || degree == 3) return true;
  }
  return false;
}

QvAngleGap QvFindAngleGap(unsigned count, const float* angles, float reference) {
  float inline_[16];
  std::vector<float> heap;
  float* sorted = inline_;
  if (count > 16) {
    heap.resize(count);
    sorted = heap.data();
  }
  unsigned k = 0;
  for (unsigned i = 0; i < count; ++i)
    if (angles[i] >= 0.0f) sorted[k++] = angles[i];
  if (k == 0) return {0.0f, static_cast<float>(kLayoutTwoPi)};
  if (k == 1) return {sorted[0], static_cast<float>(sorted[0] + kLayoutTwoPi)};
  std::sort(sorted, sorted + k);
  // This gap passes through the zero direction, so its end may exceed 2π; FillGap therefore wraps
  // what it derives from it.
  const QvAngleGap wrap{sorted[k - 1], static_cast<float>(sorted[0] + kLayoutTwoPi)};
  if (reference >= 0.0f) {
    // A reference equal to a set angle belongs to the first gap that touches it. One outside all
    // inner gaps can only lie in the wrapping gap.
    for (unsigned j = 1; j < k; ++j)
      if (sorted[j - 1] <= reference && reference <= sorted[j]) return {sorted[j - 1], sorted[j]};
    return wrap;
  }
  QvAngleGap best = wrap;
  for (unsigned j = 1; j < k; ++j)
    if (sorted[j] - sorted[j - 1] > best.end - best.start) best = {sorted[j - 1], sorted[j]};
  return best;
}

void QvPropagateChainAngles(QvLayout& layout, uint32_t atom, uint32_t from, float angle) {
  // Each step assigns an atom that had no angle, so the walk ends within the atom count.
  for (;;) {
    QvLayoutAtom& record = layout.atoms[atom];
    const unsigned n = layout.Degree(atom);
    // Any angle already set ends the walk, so earlier assignments are never overwritten.
    for (unsigned k = 0; k < n; ++k)
      if (record.angles[k] >= 0.0f) return;
    const QvLayoutSlot* slots = layout.Slots(atom);
    const int fromSlot = layout.SlotOf(atom, from);
    if (fromSlot < 0 || (n != 2 && n != 3)) return;
    // The way back is the zero direction here, which makes angle the turn between the incoming and
    // the outgoing bond.
    record.angles[fromSlot] = 0.0f;
    int next = -1;
    if (n == 2) {
      next = fromSlot == 0 ? 1 : 0;
      record.angles[next] = angle;
    } else {
      int r = -1, p = -1;
      for (unsigned k = 0; k < 3; ++k) {
        if (static_cast<int>(k) == fromSlot) continue;
        (r < 0 ? r : p) = static_cast<int>(k);
      }
      // The chain goes on through the branch that is not terminal, or else through the single bond
      // when just one of the two is single.
      const bool rTerminal = layout.Degree(slots[r].nbr) == 1;
      const bool pTerminal = layout.Degree(slots[p].nbr) == 1;
      const bool rSingle = layout.Order(slots[r].bond) == 1;
      const bool pSingle = layout.Order(slots[p].bond) == 1;
      if (rTerminal != pTerminal) next = rTerminal ? p : r;
      else if (rSingle != pSingle) next = rSingle ? r : p;
      // With no clear way on, only the incoming slot stays set. The main loop later finds the atom
      // partly assigned, and FillGap puts the others at 2π/3 and 4π/3.
      if (next < 0) return;
      const int other = next == r ? p : r;
      record.angles[next] = angle;
      record.angles[other] = static_cast<float>(kLayoutTwoPi - angle);
    }
    const uint32_t nbr = slots[next].nbr;
    if (!IsChainLike(layout, nbr)) return;
    from = atom;
    atom = nbr;
    // Turns alternate between 2π/3 and 4π/3; repeating the same turn would curl the chain into a
    // hexagon instead of a zig-zag.
    angle = static_cast<float>(kLayoutTwoPi - angle);
  }
}

void QvAssignNeighbourAngles(QvLayout& layout) {
  for (const uint32_t atom : layout.Order()) {
    QvLayoutAtom& record = layout.atoms[atom];
    const unsigned n = layout.Degree(atom);
    if (n == 0) continue;
    unsigned assigned = 0;
    for (unsigned k = 0; k < n; ++k)
      if (record.angles[k] >= 0.0f) ++assigned;
    // A terminal atom has just one direction, so 0 serves as well as any other.
    if (n == 1) {
      if (assigned == 0) record.angles[0] = 0.0f;
    } else if (assigned == n) {
      continue;
    } else if (assigned > 0) {
      FillGap(layout, atom, assigned);
    } else {
      AssignFreeAtom(layout, atom);
    }
  }
}

}  // namespace QvChem

/*
 * Draws a ring system that contains a macrocycle by putting the macrocycle on the boundary of a
 * polyhex. QvLayoutMacrocycleSystem copies one ring system out of the molecule, weighs what hangs
 * off it outside, has QvLayoutMacrocycle draw the copy and turns the coordinates into angles and
 * bond lengths for the surrounding layout. The drawing goes from ring path to sites, lattice
 * shape, attached rings, clash repair, single outward atoms and a relaxation. These later steps
 * share one position table, in which placed atoms steer the placing of others. The table reaches
 * the molecule only at the end.
 */
#include "chem/depict/macrocycle_layout.h"

#include <algorithm>
#include <cmath>

#include "chem/depict/layout_rings.h"
#include "chem/model/mol_handles.h"
#include "chem/model/object_predicates.h"
#include "chem/model/subset_copy.h"
#include "chem/perception/aromaticity.h"
#include "chem/perception/ring_sizes.h"
#include "chem/perception/rings.h"

namespace QvChem {

namespace {

constexpr unsigned kMinMacrocycle = kMinMacrocycleSize;
constexpr unsigned kMaxMacrocycle = 64;
// The square of 0.6, compared with squared distances so that no root is needed; lattice bonds are
// 1.0 long.
constexpr float kClashSquared = 0.36f;

using AtomIter = QvSystem::QvOwnedIter<QvAtomBase>;
using BondIter = QvSystem::QvOwnedIter<QvBondBase>;

std::vector<QvAtomBase*> AtomsOf(const QvMolBase& mol) {
  std::vector<QvAtomBase*> atoms;
  atoms.reserve(mol.NumAtoms());
  for (AtomIter it(mol.GetAtoms()); it->IsValid(); it->Next()) atoms.push_back(it->Target());
  return atoms;
}

std::vector<QvAtomBase*> NeighboursOf(const QvAtomBase* atom) {
  std::vector<QvAtomBase*> nbrs;
  for (AtomIter it(atom->GetAtoms()); it->IsValid(); it->Next()) nbrs.push_back(it->Target());
  return nbrs;
}

// Atom pointers by index, null where there is none.
std::vector<QvAtomBase*> AtomsByIdx(const QvMolBase& mol) {
  std::vector<QvAtomBase*> byIdx(mol.GetMaxAtomIdx(), nullptr);
  for (AtomIter it(mol.GetAtoms()); it->IsValid(); it->Next()) byIdx[it->Target()->GetIdx()] = it->Target();
  return byIdx;
}

bool Bonded(const std::vector<QvAtomBase*>& byIdx, uint32_t i, uint32_t j) {
  const QvAtomBase* a = i < byIdx.size() ? byIdx[i] : nullptr;
  const QvAtomBase* b = j < byIdx.size() ? byIdx[j] : nullptr;
  return a != nullptr && b != nullptr && a->GetBond(b) != nullptr;
}

// QvBondIsInRingSize answers by a search of its own; ring paths ask it per bond once.
class RingBondCache {
 public:
  explicit RingBondCache(unsigned size) : size_(size) {}
  bool Qualifies(const QvBondBase* bond) {
    const unsigned idx = bond->GetIdx();
    if (idx >= known_.size()) known_.resize(idx + 1, 0);
    if (known_[idx] == 0) known_[idx] = QvBondIsInRingSize(bond, size_) ? 2 : 1;
    return known_[idx] == 2;
  }

 private:
  unsigned size_;
  std::vector<uint8_t> known_;  // 0 unknown, 1 no, 2 yes
};

// Turns a direction by the ring's exterior angle: sense 0 counter-clockwise, 1 clockwise.
void Turn(float& ux, float& uy, float s, float k, unsigned sense) {
  const float x = ux, y = uy;
  // s and k are the sine and cosine of the angle: with sense 0, (1, 0) becomes (k, s), and with
  // sense 1 it becomes (k, -s).
  if (sense == 0) ux = x * k - y * s, uy = x * s + y * k;
  else ux = x * k + y * s, uy = y * k - x * s;
}

struct RingWalk {
  std::vector<uint32_t> atoms;  // indices given new positions, in walk order
  std::vector<float> xs, ys;
};

// The walk of one sense around a ring from its placed pair (f, f + 1).
void WalkRing(const std::vector<QvAtomBase*>& ring, size_t m, float bx, float by, float ux,
              float uy, float length, float s, float k, unsigned sense,
              const QvMacrocyclePositions& table, RingWalk& walk) {
  const size_t n = ring.size();
  walk.atoms.clear(), walk.xs.clear(), walk.ys.clear();
  float px = bx, py = by;
  // ring[m] sits at (bx, by) and (ux, uy) is the direction that led to it, so n - 2 atoms remain,
  // four for a six-membered ring. The table is only read, which lets the caller compare two walks
  // before storing one.
  for (size_t j = 0; j + 2 < n; ++j) {
    Turn(ux, uy, s, k, sense);
    const uint32_t idx = ring[(m + 1 + j) % n]->GetIdx();
    // A placed atom is not moved; the walk jumps to it and takes its direction from the segment
    // just covered, so new atoms after it continue from where it really is. If that segment has no
    // length, the turned direction is kept.
    if (table.IsPlaced(idx)) {
      const float dx = table.X(idx) - px, dy = table.Y(idx) - py;
      const float d = std::sqrt(dx * dx + dy * dy);
      if (d >= 1e-6f) ux = dx / d, uy = dy / d;
      px = table.X(idx), py = table.Y(idx);
      continue;
    }
    px += length * ux, py += length * uy;
    walk.atoms.push_back(idx), walk.xs.push_back(px), walk.ys.push_back(py);
  }
}

// Counts pairs of a newly walked atom and a placed atom outside the ring that are closer than 0.6.
// The ring's own atoms are left out, because they belong to the polygon being drawn and say
// nothing about which side is free.
unsigned WalkClashes(const RingWalk& walk, const std::vector<QvAtomBase*>& ring,
                     const QvMacrocyclePositions& table) {
  std::vector<uint32_t> members;
  members.reserve(ring.size());
  for (const QvAtomBase* atom : ring) members.push_back(atom->GetIdx());
  std::sort(members.begin(), members.end());
  const std::vector<uint32_t> placed = table.Indices();
  unsigned clashes = 0;
  for (size_t w = 0; w < walk.atoms.size(); ++w)
    for (const uint32_t idx : placed) {
      if (std::binary_search(members.begin(), members.end(), idx)) continue;
      const float dx = table.X(idx) - walk.xs[w], dy = table.Y(idx) - walk.ys[w];
      clashes += dx * dx + dy * dy < kClashSquared;
    }
  return clashes;
}

bool IsOn(const std::vector<uint8_t>& onMacrocycle, const QvAtomBase* atom) {
  const unsigned idx = atom->GetIdx();
  return idx < onMacrocycle.size() && onMacrocycle[idx] != 0;
}

}  // namespace

QvMacrocyclePositions::QvMacrocyclePositions(uint32_t atomIdxCount)
    : x_(atomIdxCount, 0.0f), y_(atomIdxCount, 0.0f), placed_(atomIdxCount, 0) {}

void QvMacrocyclePositions::Set(uint32_t idx, float x, float y) {
  if (idx >= placed_.size()) x_.resize(idx + 1), y_.resize(idx + 1), placed_.resize(idx + 1, 0);
  // Has to come before the flag is set, so that moving an atom already placed does not count it
  // twice.
  count_ += placed_[idx] == 0;
  placed_[idx] = 1;
  x_[idx] = x, y_[idx] = y;
}

void QvMacrocyclePositions::Erase(uint32_t idx) {
  // Only the flag says whether coordinates are valid, and the old ones stay behind. Without this
  // test a second erase would make count_ wrong.
  if (!IsPlaced(idx)) return;
  placed_[idx] = 0;
  --count_;
}

std::vector<uint32_t> QvMacrocyclePositions::Indices() const {
  std::vector<uint32_t> indices;
  indices.reserve(count_);
  for (uint32_t idx = 0; idx < placed_.size(); ++idx)
    if (placed_[idx]) indices.push_back(idx);
  return indices;
}

bool QvHasMacrocycle(const QvMolBase& mol, unsigned minSize) {
  if (mol.NumAtoms() < minSize) return false;
  QvGraphMol copy(mol);
  QvAssignAromaticFlags(copy, 2, true, 0, false);
  QvPerceiveRings(copy);
  std::vector<uint32_t> systems(copy->GetMaxAtomIdx(), 0);
  const unsigned count = QvDetermineRingSystems(copy, systems.data());
  std::vector<unsigned> sizes(count + 1, 0);
  for (const uint32_t system : systems) ++sizes[system];
  for (unsigned j = 1; j <= count; ++j) {
    if (sizes[j] < minSize) continue;
    QvGraphMol subset(1);
    QvSubsetMol(subset, copy, QvPartPredT<QvAtomBase>(systems.data(), j, copy->GetMaxAtomIdx()));
    QvPerceiveRings(subset);
    unsigned singles = 0;
    bool aromatic = false;
    for (BondIter it(subset->GetBonds()); it->IsValid(); it->Next()) {
      const QvBondBase* bond = it->Target();
      // The smallest ring decides, so a bond shared with a small fused ring does not speak for the
      // macrocycle. Among the bonds that remain, one aromatic bond or four single ones are needed
      // for the system to qualify.
      const bool large = QvBondGetSmallestRingSize(bond) >= minSize;
      if (!large) continue;
      if (bond->IsAromatic()) aromatic = true;
      else singles += bond->GetOrder() == 1;
    }
    if (singles >= 4 || aromatic) return true;
  }
  return false;
}

unsigned QvSmallestMacrocycleSize(const QvMolBase& mol) {
  const unsigned n = mol.NumAtoms();
  if (n < kMinMacrocycle) return 0;
  const std::vector<QvAtomBase*> atoms = AtomsOf(mol);
  // Sizes are tried upwards, so the first hit is the smallest; no ring can have more than the
  // molecule's n atoms.
  for (unsigned size = kMinMacrocycle; size <= n; ++size)
    for (const QvAtomBase* atom : atoms)
      if (QvAtomIsInRingSize(atom, size)) return size;
  return 0;
}

unsigned QvCountAtomRingBondsOfSize(const QvAtomBase* atom, unsigned size) {
  unsigned count = 0;
  for (BondIter it(atom->GetBonds()); it->IsValid(); it->Next())
    count += QvBondIsInRingSize(it->Target(), size);
  return count;
}

// Depth-first search with an explicit stack: depths[k - 1] holds the neighbours to try from path[k
// - 1], and onPath marks the atoms in use. On success path begins with start, holds size atoms in
// ring order and closes over a bond that lies in a ring of that size; on failure it is empty.
bool QvFindRingPath(QvAtomBase* start, unsigned size, std::vector<QvAtomBase*>& path) {
  path.clear();
  if (start == nullptr || size < 3) return false;
  RingBondCache cache(size);
  path.reserve(size);
  path.push_back(start);
  std::vector<uint8_t> onPath(start->GetParent() ? start->GetParent()->GetMaxAtomIdx() : 0, 0);
  const auto mark = [&onPath](const QvAtomBase* atom, uint8_t value) {
    const unsigned idx = atom->GetIdx();
    if (idx >= onPath.size()) onPath.resize(idx + 1, 0);
    onPath[idx] = value;
  };
  const auto isOnPath = [&onPath](const QvAtomBase* atom) {
    const unsigned idx = atom->GetIdx();
    return idx < onPath.size() && onPath[idx] != 0;
  };
  mark(start, 1);
  struct Depth {
    std::vector<QvAtomBase*> candidates;
    size_t cursor = 0;
  };
  std::vector<Depth> depths;
  while (true) {
    // The path is long enough and only needs a bond back to start. If there is none, the last atom
    // is dropped and the search goes on with the candidates left at the atom before it.
    if (path.size() == size) {
      QvAtomBase* last = path.back();
      for (BondIter it(last->GetBonds()); it->IsValid(); it->Next())
        if (it->Target()->GetNbr(last) == start && cache.Qualifies(it->Target())) return true;
      mark(last, 0);
      path.pop_back();
      continue;
    }
    const size_t k = path.size();
    // Candidates are collected on arrival at this depth. After backtracking the old list and its
    // cursor are used again, or the search would repeat the same branch.
    if (depths.size() < k) {
      Depth depth;
      QvAtomBase* last = path.back();
      const QvAtomBase* before = k >= 2 ? path[k - 2] : nullptr;
      for (BondIter it(last->GetBonds()); it->IsValid(); it->Next()) {
        QvAtomBase* nbr = it->Target()->GetNbr(last);
        // start is refused here, because coming back to it early would close a smaller ring.
        if (nbr == before || nbr == start || isOnPath(nbr)) continue;
        if (cache.Qualifies(it->Target())) depth.candidates.push_back(nbr);
      }
      depths.push_back(std::move(depth));
    }
    Depth& depth = depths[k - 1];
    while (depth.cursor < depth.candidates.size() && isOnPath(depth.candidates[depth.cursor]))
      ++depth.cursor;
    // With its candidates used up, the atom leaves the path and is unmarked so that other routes
    // may pass through it. At k = 1 start itself has run out, and the search has failed.
    if (depth.cursor == depth.candidates.size()) {
      depths.pop_back();
      if (k == 1) {
        path.clear();
        return false;
      }
      mark(path.back(), 0);
      path.pop_back();
      continue;
    }
    QvAtomBase* next = depth.candidates[depth.cursor++];
    mark(next, 1);
    path.push_back(next);
  }
}

void QvFindFusedSmallRings(const QvMolBase& mol, const std::vector<QvAtomBase*>& macrocycle,
                           unsigned size, std::vector<std::vector<QvAtomBase*>>& rings,
                           std::vector<QvFusedRingSite>& sites) {
  rings.clear();
  sites.clear();
  std::vector<int32_t> position(mol.GetMaxAtomIdx(), -1);
  for (size_t p = 0; p < macrocycle.size(); ++p) position[macrocycle[p]->GetIdx()] = int32_t(p);
  const auto onMacrocycle = [&position](const QvAtomBase* atom) {
    return atom->GetIdx() < position.size() && position[atom->GetIdx()] >= 0;
  };
  std::vector<std::vector<uint32_t>> memberSets;
  std::vector<QvAtomBase*> path;
  // Each atom contributes at most one ring, found at its own smallest ring size. The sorted member
  // indices serve as the key, so a six-membered ring met from six atoms is stored once.
  for (QvAtomBase* atom : AtomsOf(mol)) {
    const unsigned s = QvAtomGetSmallestRingSize(atom);
    if (s < 3 || s >= size) continue;
    if (!QvFindRingPath(atom, s, path) || path.size() != s) continue;
    if (std::none_of(path.begin(), path.end(), onMacrocycle)) continue;
    std::vector<uint32_t> members;
    for (const QvAtomBase* member : path) members.push_back(member->GetIdx());
    std::sort(members.begin(), members.end());
    if (std::find(memberSets.begin(), memberSets.end(), members) != memberSets.end()) continue;
    memberSets.push_back(std::move(members));
    rings.push_back(path);
  }
  for (size_t j = 0; j < rings.size(); ++j) {
    const std::vector<uint32_t>& members = memberSets[j];
    for (const QvAtomBase* atom : rings[j]) {
      if (!onMacrocycle(atom)) continue;
      // When a six-membered ring shares three consecutive atoms with the macrocycle, the outer two
      // have a neighbour off it and the middle one has none in that ring, so only the outer two
      // are tied to convex corners.
      bool leaves = false;
      for (const QvAtomBase* nbr : NeighboursOf(atom))
        leaves = leaves || (!onMacrocycle(nbr) &&
                            std::binary_search(members.begin(), members.end(), nbr->GetIdx()));
      sites.push_back({position[atom->GetIdx()], static_cast<int32_t>(j), leaves});
    }
  }
}

// Counts nbr and whatever is reached from it without passing through ringAtom, which is marked
// beforehand as a barrier. A branch that joins the macrocycle again elsewhere therefore counts the
// macrocycle's other atoms too.
int32_t QvBranchSize(const QvAtomBase* nbr, const QvAtomBase* ringAtom) {
  if (nbr == nullptr || ringAtom == nullptr) return 0;
  const QvMolBase* mol = nbr->GetParent();
  std::vector<uint8_t> visited(mol ? mol->GetMaxAtomIdx() : 0, 0);
  const auto visit = [&visited](const QvAtomBase* atom) {
    const unsigned idx = atom->GetIdx();
    if (idx >= visited.size()) visited.resize(idx + 1, 0);
    if (visited[idx]) return false;
    visited[idx] = 1;
    return true;
  };
  visit(ringAtom);
  visit(nbr);
  std::vector<const QvAtomBase*> stack{nbr};
  int32_t count = 0;
  while (!stack.empty()) {
    const QvAtomBase* atom = stack.back();
    stack.pop_back();
    ++count;
    for (AtomIter it(atom->GetAtoms()); it->IsValid(); it->Next())
      if (visit(it->Target())) stack.push_back(it->Target());
  }
  return count;
}

void QvCollectMacrocycleSites(const std::vector<QvAtomBase*>& macrocycle,
                              QvMacrocycleSites& sites) {
  sites.heteroatoms.clear();
  sites.substituents.clear();
  const size_t n = macrocycle.size();
  for (size_t i = 0; i < n; ++i) {
    const QvAtomBase* atom = macrocycle[i];
    if (atom->GetAtomicNum() != 6) sites.heteroatoms.push_back(static_cast<int32_t>(i));
    if (atom->GetDegree() == 2) continue;
    const QvAtomBase* before = macrocycle[(n + i - 1) % n];
    const QvAtomBase* after = macrocycle[(i + 1) % n];
    // Sums the branches of the neighbours that are not next on the path: a methyl and an ethyl on
    // one atom, hydrogens absent, give 1 + 2 = 3. A bond straight across the macrocycle counts as
    // a branch as well.
    int32_t weight = 0;
    for (const QvAtomBase* nbr : NeighboursOf(atom))
      if (nbr != before && nbr != after) weight += QvBranchSize(nbr, atom);
    sites.substituents.emplace_back(static_cast<int32_t>(i), weight);
  }
}

// Completes a ring as a regular polygon from two consecutive placed atoms, whose distance becomes
// the side length. It returns false with the table unchanged if there is no such pair or the two
// coincide. Mode 1 goes counter-clockwise and mode 2 clockwise; mode 0 walks both ways and
// chooses.
bool QvPlaceRegularRing(const std::vector<QvAtomBase*>& ring, float cx, float cy,
                        QvMacrocyclePositions& table, unsigned mode) {
  const size_t n = ring.size();
  if (n < 3) return false;
  size_t f = 0;
  while (f < n && !(table.IsPlaced(ring[f]->GetIdx()) && table.IsPlaced(ring[(f + 1) % n]->GetIdx())))
    ++f;
  if (f == n) return false;
  const size_t m = (f + 1) % n;
  const uint32_t a = ring[f]->GetIdx(), b = ring[m]->GetIdx();
  const float bx = table.X(b), by = table.Y(b);
  const float dx = bx - table.X(a), dy = by - table.Y(a);
  const float length = std::sqrt(dx * dx + dy * dy);
  if (length < 1e-6f) return false;
  const float ux = dx / length, uy = dy / length;
  const float theta = static_cast<float>(kLayoutTwoPi / static_cast<double>(n));
  const float s = std::sin(theta), k = std::cos(theta);
  unsigned sense = mode == 2 ? 1 : 0;
  RingWalk walk;
  if (mode == 0) {
    RingWalk other;
    WalkRing(ring, m, bx, by, ux, uy, length, s, k, 0, table, walk);
    WalkRing(ring, m, bx, by, ux, uy, length, s, k, 1, table, other);
    const unsigned clashes0 = WalkClashes(walk, ring, table);
    const unsigned clashes1 = WalkClashes(other, ring, table);
    // Fewer clashes decide first. On a tie the side whose first turned point lies farther from
    // (cx, cy) wins, so with the macrocycle's centre given, attached rings tend to grow outward.
    if (clashes0 != clashes1) {
      sense = clashes0 < clashes1 ? 0 : 1;
    } else {
      float u0x = ux, u0y = uy, u1x = ux, u1y = uy;
      Turn(u0x, u0y, s, k, 0);
      Turn(u1x, u1y, s, k, 1);
      const float d0 = std::hypot(bx + length * u0x - cx, by + length * u0y - cy);
      const float d1 = std::hypot(bx + length * u1x - cx, by + length * u1y - cy);
      sense = d0 > d1 ? 0 : 1;
    }
  }
  WalkRing(ring, m, bx, by, ux, uy, length, s, k, sense, table, walk);
  for (size_t w = 0; w < walk.atoms.size(); ++w) table.Set(walk.atoms[w], walk.xs[w], walk.ys[w]);
  return true;
}

// Looks at each pair of placed atoms once; bonded pairs do not count, however close they are.
int32_t QvCountLayoutClashes(const QvMacrocyclePositions& table, const QvMolBase& mol) {
  const std::vector<QvAtomBase*> byIdx = AtomsByIdx(mol);
  const std::vector<uint32_t> placed = table.Indices();
  int32_t clashes = 0;
  for (size_t i = 0; i < placed.size(); ++i)
    for (size_t j = i + 1; j < placed.size(); ++j) {
      const float dx = table.X(placed[j]) - table.X(placed[i]);
      const float dy = table.Y(placed[j]) - table.Y(placed[i]);
      if (dx * dx + dy * dy < kClashSquared && !Bonded(byIdx, placed[i], placed[j])) ++clashes;
    }
  return clashes;
}

// Pushes apart placed atoms that are not bonded and closer than 1.0. No force holds bonds
// together, so the caps are what limits distortion: the steps sum to less than 0.1 / 0.05 = 2 and
// a push is at most 0.3, so no atom moves farther than 0.6 in all.
unsigned QvRelaxMacrocycle(QvMacrocyclePositions& table, const QvMolBase& mol,
                           const std::vector<uint8_t>& fixed) {
  const std::vector<uint32_t> keys = table.Indices();
  const size_t count = keys.size();
  const std::vector<QvAtomBase*> byIdx = AtomsByIdx(mol);
  // Bonded pairs never repel; the matrix is asked count^2 / 2 times a step.
  std::vector<uint8_t> bonded(count * count, 0);
  for (size_t i = 0; i < count; ++i)
    for (size_t j = i + 1; j < count; ++j) bonded[i * count + j] = Bonded(byIdx, keys[i], keys[j]);
  std::vector<uint8_t> isFixed(count, 0);
  for (size_t i = 0; i < count; ++i) isFixed[i] = keys[i] < fixed.size() && fixed[keys[i]] != 0;
  std::vector<float> moveX(count), moveY(count);
  float step = 0.1f;
  unsigned steps = 0;
  while (steps < kMacrocycleRelaxSteps) {
    ++steps;
    std::fill(moveX.begin(), moveX.end(), 0.0f);
    std::fill(moveY.begin(), moveY.end(), 0.0f);
    for (size_t i = 0; i < count; ++i)
      for (size_t j = i + 1; j < count; ++j) {
        if (bonded[i * count + j]) continue;
        const float dx = table.X(keys[j]) - table.X(keys[i]);
        const float dy = table.Y(keys[j]) - table.Y(keys[i]);
        const float q = dx * dx + dy * dy;
        if (q < 1e-8f || q >= 1.0f) continue;
        const float root = std::sqrt(q);
        // f times the difference vector has the length 1 - root. A lone pair at distance 0.6 is
        // pushed by 0.4 per atom, which the cap cuts to 0.3, and the first step of 0.1 moves each
        // by 0.03.
        const float f = (1.0f - root) / root;
        moveX[i] -= f * dx, moveY[i] -= f * dy;
        moveX[j] += f * dx, moveY[j] += f * dy;
      }
    bool moved = false;
    // Atoms move only after all pushes are summed, so the pushes of one step refer to the same
    // positions. Fixed atoms stay put but still push the others.
    for (size_t i = 0; i < count; ++i) {
      if (isFixed[i]) continue;
      float mx = moveX[i], my = moveY[i];
      const float length = std::sqrt(mx * mx + my * my);
      if (length < 1e-4f) continue;
      if (length > 0.3f) mx *= 0.3f / length, my *= 0.3f / length;
      table.Set(keys[i], table.X(keys[i]) + step * mx, table.Y(keys[i]) + step * my);
      moved = true;
    }
    if (!moved) break;
    step *= 0.95f;
  }
  return steps;
}

void QvAddOutsideBranches(const std::vector<QvAtomBase*>& macrocycle,
                          const std::vector<int32_t>& outside, QvMacrocycleSites& sites) {
  // outside goes by atom index and the sites by position on the macrocycle. entry links a position
  // to its substituent, so a weight joins the existing one; a second entry for the same atom would
  // be penalised as two branches aimed at one vertex.
  std::vector<int32_t> entry(macrocycle.size(), -1);
  for (size_t k = 0; k < sites.substituents.size(); ++k)
    entry[sites.substituents[k].first] = static_cast<int32_t>(k);
  for (size_t i = 0; i < macrocycle.size(); ++i) {
    const unsigned idx = macrocycle[i]->GetIdx();
    const int32_t weight = idx < outside.size() ? outside[idx] : 0;
    if (weight <= 0) continue;
    if (entry[i] >= 0) sites.substituents[entry[i]].second += weight;
    else sites.substituents.emplace_back(static_cast<int32_t>(i), weight);
  }
  std::sort(sites.substituents.begin(), sites.substituents.end());
}

bool QvLayoutMacrocycle(QvMolBase& mol) { return QvLayoutMacrocycle(mol, {}); }

// True only if all atoms got a position; on false the molecule may still have received coordinates
// for those that were placed. outside holds extra branch weights by atom index and may be empty.
bool QvLayoutMacrocycle(QvMolBase& mol, const std::vector<int32_t>& outside) {
  const unsigned n = mol.NumAtoms();
  if (n < kMinMacrocycle) return false;
  QvPerceiveRings(mol);
  const unsigned size = QvSmallestMacrocycleSize(mol);
  if (size < kMinMacrocycle || size > kMaxMacrocycle) return false;

  const std::vector<QvAtomBase*> atoms = AtomsOf(mol);
  QvAtomBase* start = nullptr;
  // An atom with exactly two bonds in rings of this size leaves just one way through it, so it is
  // the preferred start. Failing that, any atom on such a ring is taken.
  for (QvAtomBase* atom : atoms)
    if (QvAtomIsInRingSize(atom, size) && QvCountAtomRingBondsOfSize(atom, size) == 2) {
      start = atom;
      break;
    }
  if (start == nullptr)
    for (QvAtomBase* atom : atoms)
      if (QvAtomIsInRingSize(atom, size)) {
        start = atom;
        break;
      }
  if (start == nullptr) return false;

  std::vector<QvAtomBase*> macrocycle;
  if (!QvFindRingPath(start, size, macrocycle) || macrocycle.size() != size) return false;
  std::vector<uint8_t> onMacrocycle(mol.GetMaxAtomIdx(), 0);
  for (const QvAtomBase* atom : macrocycle) onMacrocycle[atom->GetIdx()] = 1;

  // A second large ring through the macrocycle's branch atoms cannot follow the lattice.
  const unsigned largest = std::min(kMaxMacrocycle, n);
  for (const QvAtomBase* atom : macrocycle) {
    if (QvCountAtomRingBondsOfSize(atom, size) <= 2) continue;
    for (const QvAtomBase* nbr : NeighboursOf(atom)) {
      if (IsOn(onMacrocycle, nbr)) continue;
      for (unsigned l = kMinMacrocycle; l <= largest; ++l)
        if (QvAtomIsInRingSize(nbr, l)) return false;
    }
  }

  std::vector<std::vector<QvAtomBase*>> fusedRings;
  std::vector<QvFusedRingSite> fusedSites;
  QvFindFusedSmallRings(mol, macrocycle, size, fusedRings, fusedSites);
  QvMacrocycleSites sites;
  QvCollectMacrocycleSites(macrocycle, sites);
  QvMacrocycleShapeChoice choice;
  if (!outside.empty()) {
    // The outside weights only steer the choice. If no shape fits with them, the search runs again
    // without them, so a heavy outside branch alone does not make the layout fail.
    QvMacrocycleSites withOutside = sites;
    QvAddOutsideBranches(macrocycle, outside, withOutside);
    choice = QvSelectMacrocycleShape(size, fusedSites, withOutside);
  }
  if (!choice.hasShape || choice.score <= kNoShapeFit)
    choice = QvSelectMacrocycleShape(size, fusedSites, sites);
  if (!choice.hasShape || choice.score <= kNoShapeFit) return false;
  const std::vector<QvHexVertex> perimeter = choice.shape.Perimeter();
  if (perimeter.size() != size) return false;

  QvMacrocyclePositions table(mol.GetMaxAtomIdx());
  double sumX = 0.0, sumY = 0.0;
  // Uses the same shift as the scoring, atom l on vertex (l + rotation) mod size; with another
  // mapping the penalties would have been worked out for other atoms.
  for (unsigned l = 0; l < size; ++l) {
    float x, y;
    QvHexPlanePosition(perimeter[(l + choice.rotation) % size], x, y);
    table.Set(macrocycle[l]->GetIdx(), x, y);
    sumX += x, sumY += y;
  }
  const float cx = static_cast<float>(sumX / size), cy = static_cast<float>(sumY / size);

  std::vector<QvAtomBase*> ring;
  // A ring needs two neighbouring placed atoms, so rings that hang on other attached rings may
  // have to wait for a later pass. Each success places at least the atom it began with, and so the
  // loop ends.
  for (bool progress = true; progress;) {
    progress = false;
    for (QvAtomBase* atom : atoms) {
      if (table.IsPlaced(atom->GetIdx())) continue;
      const unsigned s = QvAtomGetSmallestRingSize(atom);
      if (s < 3 || s > kMaxMacrocycle) continue;
      if (QvFindRingPath(atom, s, ring) && ring.size() == s &&
          QvPlaceRegularRing(ring, cx, cy, table, 0))
        progress = true;
    }
  }

  int32_t clashes = QvCountLayoutClashes(table, mol);
  if (clashes > 0) {
    for (const std::vector<QvAtomBase*>& fused : fusedRings) {
      std::vector<uint32_t> off;
      for (const QvAtomBase* atom : fused)
        if (!IsOn(onMacrocycle, atom)) off.push_back(atom->GetIdx());
      if (off.empty()) continue;
      std::vector<std::pair<uint32_t, std::pair<float, float>>> saved;
      for (const uint32_t idx : off)
        if (table.IsPlaced(idx)) saved.push_back({idx, {table.X(idx), table.Y(idx)}});
      // The ring's own atoms have to be taken out first, because the walk keeps placed atoms where
      // they are and would change nothing.
      for (const uint32_t idx : off) table.Erase(idx);
      for (const unsigned mode : {1u, 2u}) {
        QvMacrocyclePositions trial = table;
        QvPlaceRegularRing(fused, cx, cy, trial, mode);
        const int32_t count = QvCountLayoutClashes(trial, mol);
        if (count < clashes) table = std::move(trial), clashes = count;
      }
      // The atoms are still missing here if no trial had fewer clashes; the saved positions then
      // go back.
      if (!table.IsPlaced(off.front()))
        for (const auto& [idx, xy] : saved) table.Set(idx, xy.first, xy.second);
    }
  }

  for (unsigned l = 0; l < size; ++l) {
    const QvHexVertex& v = perimeter[(l + choice.rotation) % size];
    const QvAtomBase* atom = macrocycle[l];
    // Only convex corners have a free lattice vertex outward, and one unplaced neighbour gets it;
    // the break leaves further neighbours without a position.
    if (choice.shape.CornerType(v) != 1 || atom->GetDegree() <= 2) continue;
    for (const QvAtomBase* nbr : NeighboursOf(atom)) {
      if (table.IsPlaced(nbr->GetIdx())) continue;
      float x, y;
      QvHexPlanePosition(choice.shape.StepOffVertex(v), x, y);
      table.Set(nbr->GetIdx(), x, y);
      break;
    }
  }

  // Atoms of fused small rings off the macrocycle keep their polygon.
  std::vector<uint8_t> fixed(mol.GetMaxAtomIdx(), 0);
  for (const QvAtomBase* atom : atoms)
    fixed[atom->GetIdx()] = table.IsPlaced(atom->GetIdx()) && !IsOn(onMacrocycle, atom) &&
                            QvAtomGetSmallestRingSize(atom) >= 3;
  QvRelaxMacrocycle(table, mol, fixed);

  unsigned written = 0;
  for (const QvAtomBase* atom : atoms) {
    if (!table.IsPlaced(atom->GetIdx())) continue;
    const float coords[3] = {table.X(atom->GetIdx()), table.Y(atom->GetIdx()), 0.0f};
    mol.SetCoords(atom, coords[0], coords[1], coords[2]);
    ++written;
  }
  return written == n;
}

namespace {

struct DrawnSystem {
  QvGraphMol copy{1};
  std::vector<uint32_t> source;  // copy atom index -> molecule atom index
};

// The copy's shape as ring angles and bond length factors of the molecule's atoms; the
// first ring bond also gives the start when takeStart is set.
void StoreSystemAngles(QvLayout& layout, DrawnSystem& drawn, bool takeStart, uint32_t& start,
                       float& ux, float& uy) {
  QvMolBase& copy = drawn.copy;
  for (AtomIter it(copy.GetAtoms()); it->IsValid(); it->Next()) {
    const uint32_t g = drawn.source[it->Target()->GetIdx()];
    layout.atoms[g].reference = -1.0f;
    layout.atoms[g].mark = 0;
  }
  for (AtomIter it(copy.GetAtoms()); it->IsValid(); it->Next()) {
    const QvAtomBase* c = it->Target();
    const uint32_t g = drawn.source[c->GetIdx()];
    layout.atoms[g].placed = 1;
    float cx, cy, cz;
    copy.GetCoords(c, cx, cy, cz);
    bool first = true;
    float rx = 1.0f, ry = 0.0f;
    for (AtomIter nt(c->GetAtoms()); nt->IsValid(); nt->Next()) {
      const uint32_t m = drawn.source[nt->Target()->GetIdx()];
      const int slot = layout.SlotOf(g, m);
      if (slot < 0) continue;
      float lx, ly, lz;
      copy.GetCoords(nt->Target(), lx, ly, lz);
      const float dx = lx - cx, dy = ly - cy;
      const float length = std::sqrt(dx * dx + dy * dy);
      layout.bonds[layout.Slots(g)[slot].bond].length = length;
      const float qx = length > 0.0f ? dx / length : 1.0f, qy = length > 0.0f ? dy / length : 0.0f;
      // The first neighbour found defines angle 0 for this atom, and the others are measured from
      // it.
      if (first) {
        first = false;
        if (takeStart) takeStart = false, start = g, ux = qx, uy = qy;
        layout.Angle(g, unsigned(slot)) = 0.0f;
        rx = qx, ry = qy;
        continue;
      }
      const float cosine = qx * rx + qy * ry;
      double angle = cosine > -1.0f ? std::acos(double(cosine)) : double(kLayoutPi);
      // acos gives 0 to pi without telling the side, which the sign of the cross product adds.
      // Angles grow clockwise with y up: from (1, 0), the direction (0, -1) gives pi / 2 and (0,
      // 1) gives 3 pi / 2.
      if (rx * qy - ry * qx > 0.0f) angle = kLayoutTwoPi - angle;
      layout.Angle(g, unsigned(slot)) = QvWrapLayoutAngle(angle);
    }
  }
  // Fusion atoms with outside substituents point them away from the shared bond.
  for (BondIter it(copy.GetBonds()); it->IsValid(); it->Next()) {
    const QvBondBase* bond = it->Target();
    const QvAtomBase* a = bond->GetBgn();
    const QvAtomBase* b = bond->GetEnd();
    // This degree is counted inside the copied ring system, while the layout's degree also covers
    // bonds leaving it; more than 3 there means a substituent outside the system.
    if (a->GetExplicitDegree() != 3 || b->GetExplicitDegree() != 3) continue;
    const uint32_t ga = drawn.source[a->GetIdx()], gb = drawn.source[b->GetIdx()];
    if (layout.Degree(ga) <= 3 && layout.Degree(gb) <= 3) continue;
    if (!QvIsOrthoFusionBond(copy, *bond)) continue;
    QvSetSubstituentReference(layout, ga, gb);
    QvSetSubstituentReference(layout, gb, ga);
  }
}

// Scratch of the capped walks that measure what hangs off a ring-system atom.
struct OutsideWalk {
  explicit OutsideWalk(uint32_t atomIdxCount) : seen(atomIdxCount, 0) {}
  std::vector<uint32_t> seen;  // stamp of the walk that reached the atom
  std::vector<uint32_t> stack, reached;
  uint32_t stamp = 0;
};

// Atoms reached from atom's neighbours outside its ring system without passing through the
// atom, each neighbour's branch capped at kOutsideBranchCap, summed and capped again.
int32_t OutsideBranch(const QvLayout& layout, const uint32_t* systems,
                      uint32_t atom, OutsideWalk& walk) {
  int32_t total = 0;
  const QvLayoutSlot* slots = layout.Slots(atom);
  for (unsigned k = 0; k < layout.Degree(atom); ++k) {
    const uint32_t nbr = slots[k].nbr;
    if (systems[nbr] != 0 && systems[nbr] == systems[atom]) continue;
    // A new stamp makes older marks in seen stale without clearing the array. Each neighbour gets
    // its own walk, so atoms reachable from two of them count twice, and atom itself is marked to
    // block the way back through it.
    ++walk.stamp;
    walk.seen[atom] = walk.stamp;
    walk.seen[nbr] = walk.stamp;
    walk.stack.assign(1, nbr);
    int32_t count = 0;
    // The cap also ends the walk early, which bounds the effort per neighbour on large molecules.
    while (!walk.stack.empty() && count < kOutsideBranchCap) {
      const uint32_t at = walk.stack.back();
      walk.stack.pop_back();
      ++count;
      const QvLayoutSlot* next = layout.Slots(at);
      for (unsigned j = 0; j < layout.Degree(at); ++j)
        if (walk.seen[next[j].nbr] != walk.stamp) {
          walk.seen[next[j].nbr] = walk.stamp;
          walk.stack.push_back(next[j].nbr);
        }
    }
    total += count;
  }
  return std::min(total, kOutsideBranchCap);
}

}  // namespace

// NotMacrocycle and Failed are returned before the layout's angles and lengths, start, ux and uy
// are written, so the caller can still draw the system another way. Coordinates are set on the
// copy alone; its shape comes back through the layout.
QvMacrocycleOutcome QvLayoutMacrocycleSystem(QvLayout& layout, const uint32_t* systems,
                                             uint32_t system, bool takeStart, uint32_t& start,
                                             float& ux, float& uy) {
  QvMolBase& mol = layout.Mol();
  const uint32_t n = layout.AtomIdxCount();
  DrawnSystem drawn;
  std::vector<QvAtomBase*> atomMap(mol.GetMaxAtomIdx(), nullptr);
  QvSubsetMol(drawn.copy, mol, QvPartPredT<QvAtomBase>(systems, system, n), false, false,
              atomMap.data());
  if (!QvHasMacrocycle(drawn.copy, kMinMacrocycle)) return QvMacrocycleOutcome::NotMacrocycle;
  drawn.source.assign(drawn.copy->GetMaxAtomIdx(), 0);
  std::vector<int32_t> outside(drawn.copy->GetMaxAtomIdx(), 0);
  OutsideWalk walk(n);
  // atomMap goes from molecule index to copy atom and source is its inverse. outside is indexed by
  // the copy's atoms, because that is the molecule QvLayoutMacrocycle works on.
  for (uint32_t idx = 0; idx < atomMap.size(); ++idx) {
    if (atomMap[idx] == nullptr) continue;
    drawn.source[atomMap[idx]->GetIdx()] = idx;
    outside[atomMap[idx]->GetIdx()] = OutsideBranch(layout, systems, idx, walk);
  }
  if (!QvLayoutMacrocycle(drawn.copy, outside)) return QvMacrocycleOutcome::Failed;
  StoreSystemAngles(layout, drawn, takeStart, start, ux, uy);
  return QvMacrocycleOutcome::Drawn;
}

}  // namespace QvChem

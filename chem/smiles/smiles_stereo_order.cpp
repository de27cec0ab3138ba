// The stereo-aware canonical order: where ranking leaves stereocentres or stereo double
// bonds with tied neighbours, the order is built by depth-first searches that try the
// orders of tied neighbours and keep the best complete order, within a placement budget.

#include <algorithm>
#include <memory>
#include <vector>

#include "chem/model/atom_base.h"
#include "chem/model/bond_base.h"
#include "chem/perception/hydrogens.h"  // QvHasBondStereoHydrogen
#include "chem/perception/rings.h"      // QvDetermineComponents
#include "chem/smiles/smiles_write_table.h"

namespace QvChem {
namespace {

// Limits atom placements, not completed orders. StereoOrderSearch::Place counts each placement and
// Restore never takes one back, so retried atoms are charged again. The limit is tested only
// between orders and between start atoms, so an order already begun runs to its end and the
// counter can pass this value.
constexpr uint32_t kStereoBudget = 200000;

bool IsHydrogen(const QvAtomBase* atom) { return atom->GetAtomicNum() == 1; }

}  // namespace

// Compares two atom orders (paths). A path is read from its first entry up to its first
// null entry; only the positions both paths fill are compared.
class QvSmilesOrderComparer {
 public:
  explicit QvSmilesOrderComparer(const QvSmilesWriteTable& table)
      : table_(table), posA_(table.MaxAtomIdx(), -1), posB_(table.MaxAtomIdx(), -1) {}

  // True when cand is to replace best.
  bool IsBetter(const std::vector<QvAtomBase*>& best, const std::vector<QvAtomBase*>& cand) {
    // Paths may be partial or of different lengths, so only the common filled prefix counts. With
    // best = {a, b, null} and cand = {a, c, d}, n is 2 and d has no influence.
    size_t n = 0;
    while (n < best.size() && n < cand.size() && best[n] != nullptr && cand[n] != nullptr) ++n;
    size_t first = 0;
    while (first < n && best[first] == cand[first]) ++first;
    // Identical prefixes are not an improvement, so the current best stays.
    if (first == n) return false;
    // The rank classes decide first: at the first position where they differ, the path with the
    // lower Position wins. Entries before first are the same atoms and need no test. Stereo and
    // back-connections are consulted only when every class agrees.
    for (size_t k = first; k < n; ++k) {
      const int32_t pb = Position(best[k]), pc = Position(cand[k]);
      if (pb != pc) return pc < pb;
    }
    // Builds the inverse maps, atom index to path position, that Decide and its helpers read.
    // Atoms outside the compared prefix keep -1, which those helpers take to mean "not in the
    // path".
    for (size_t k = 0; k < n; ++k) {
      posA_[best[k]->GetIdx()] = static_cast<int32_t>(k);
      posB_[cand[k]->GetIdx()] = static_cast<int32_t>(k);
    }
    const int decision = Decide(best, cand, n);
    // Clears only the entries set above, so a comparison costs time by path length and not by
    // molecule size. A leftover entry would make an atom look present in the next comparison.
    for (size_t k = 0; k < n; ++k) {
      posA_[best[k]->GetIdx()] = -1;
      posB_[cand[k]->GetIdx()] = -1;
    }
    return decision > 0;
  }

 private:
  using Neighbour = QvSmilesAtomTable::Neighbour;

  int32_t Position(const QvAtomBase* atom) const {
    return table_.AtomRecord(atom->GetIdx()).Position;
  }

  // Stereo, then back-connections: 1 the candidate wins, -1 it loses, 0 no decision.
  int Decide(const std::vector<QvAtomBase*>& best, const std::vector<QvAtomBase*>& cand,
             size_t n) {
    if (table_.RankedAtomStereo()) {
      for (size_t k = 0; k < n; ++k) {
        // One marked atom of the two is enough for the position to be tested. A pair decides only
        // when one side reads Left and the other Right; with any other pair of values the loop
        // moves on.
        if (table_.AtomRecord(best[k]->GetIdx()).StereoMark != 8 &&
            table_.AtomRecord(cand[k]->GetIdx()).StereoMark != 8)
          continue;
        const unsigned vb = AtomStereoInPath(*best[k], posA_, listA_);
        const unsigned vc = AtomStereoInPath(*cand[k], posB_, listB_);
        if (vb == QvAtomStereo::Left && vc == QvAtomStereo::Right) return 1;
        if (vb == QvAtomStereo::Right && vc == QvAtomStereo::Left) return -1;
      }
    }
    if (table_.RankedBondStereo()) {
      // Over each atom's double bonds to later positions, not over all position pairs.
      for (size_t i = 0; i < n; ++i) {
        // Sorting the partners by position makes the pairs run in ascending (i, j) order, so the
        // earliest differing double bond decides, whatever order the neighbour table has. Each
        // bond is seen once, from its earlier end, and neighbours outside the path fail the test
        // because their position is -1.
        laterA_.clear();
        const unsigned idx = best[i]->GetIdx();
        for (const Neighbour* nbr = table_.NeighboursBegin(idx); nbr != table_.NeighboursEnd(idx);
             ++nbr) {
          const int32_t j = posA_[nbr->Atom];
          if (j > static_cast<int32_t>(i) && table_.BondAt(nbr->Bond)->GetOrder() == 2)
            laterA_.push_back({j, nbr->Bond});
        }
        std::sort(laterA_.begin(), laterA_.end(),
                  [](const Later& x, const Later& y) { return x.position < y.position; });
        for (const Later& later : laterA_) {
          // The candidate must have a double bond between the same two positions, otherwise there
          // is nothing to compare there.
          const QvBondBase* bondB = table_.Mol().GetBond(cand[i], cand[later.position]);
          if (bondB == nullptr || bondB->GetOrder() != 2) continue;
          const QvBondBase* bondA = table_.BondAt(later.bond);
          if (!table_.RanksBondStereo(*bondA) && !table_.RanksBondStereo(*bondB)) continue;
          const unsigned sb = BondStereoInPath(*bondA, posA_);
          const unsigned sc = BondStereoInPath(*bondB, posB_);
          if (sb == QvBondStereo::Trans && sc == QvBondStereo::Cis) return 1;
          if (sb == QvBondStereo::Cis && sc == QvBondStereo::Trans) return -1;
        }
      }
    }
    // Last tie-breaker: at the first position whose back-connections differ, more earlier
    // neighbours win, then the larger earlier position. With {0, 3} for best and {1, 3} for cand,
    // 1 > 0 and the candidate wins.
    for (size_t i = 0; i < n; ++i) {
      EarlierNeighbours(*best[i], posA_, static_cast<int32_t>(i), backA_);
      EarlierNeighbours(*cand[i], posB_, static_cast<int32_t>(i), backB_);
      if (backA_.size() != backB_.size()) return backB_.size() > backA_.size() ? 1 : -1;
      for (size_t e = 0; e < backA_.size(); ++e)
        if (backA_[e] != backB_[e]) return backB_[e] > backA_[e] ? 1 : -1;
    }
    return 0;
  }

  void EarlierNeighbours(const QvAtomBase& atom, const std::vector<int32_t>& pos, int32_t before,
                         std::vector<int32_t>& out) const {
    // Neighbours outside the path have position -1 and are dropped. The list is sorted so that two
    // paths can be compared entry by entry, independent of the neighbour table's order.
    out.clear();
    const unsigned idx = atom.GetIdx();
    for (const Neighbour* nbr = table_.NeighboursBegin(idx); nbr != table_.NeighboursEnd(idx);
         ++nbr) {
      const int32_t p = pos[nbr->Atom];
      if (p >= 0 && p < before) out.push_back(p);
    }
    std::sort(out.begin(), out.end());
  }

  // The centre's path neighbours in path order, completed with its remaining heavy
  // neighbours when only one is missing.
  unsigned AtomStereoInPath(const QvAtomBase& atom, const std::vector<int32_t>& pos,
                            std::vector<QvAtomBase*>& list) {
    // Entries in order_ carry an atom index in the field named bond, so they are resolved with
    // AtomAt and not BondAt.
    order_.clear();
    const unsigned idx = atom.GetIdx();
    for (const Neighbour* nbr = table_.NeighboursBegin(idx); nbr != table_.NeighboursEnd(idx);
         ++nbr)
      if (pos[nbr->Atom] >= 0) order_.push_back({pos[nbr->Atom], nbr->Atom});
    std::sort(order_.begin(), order_.end(),
              [](const Later& x, const Later& y) { return x.position < y.position; });
    list.clear();
    for (const Later& entry : order_) list.push_back(table_.AtomAt(entry.bond));
    const unsigned heavy = atom.GetHvyDegree();
    // A single missing neighbour can only go last, so the list is still unambiguous: with four
    // heavy neighbours and three in the path, the fourth is appended. With two or more missing
    // their mutual order would be arbitrary, so the list stays as it is.
    if (heavy > 2 && list.size() == heavy - 1) {
      for (const Neighbour* nbr = table_.NeighboursBegin(idx); nbr != table_.NeighboursEnd(idx);
           ++nbr) {
        QvAtomBase* other = table_.AtomAt(nbr->Atom);
        if (!IsHydrogen(other) && pos[nbr->Atom] < 0) list.push_back(other);
      }
    }
    return atom.GetStereo(list, QvAtomStereo::Tetra);
  }

  // The reference atom at each end is its earliest path neighbour.
  unsigned BondStereoInPath(const QvBondBase& bond, const std::vector<int32_t>& pos) {
    QvAtomBase* refs[2] = {nullptr, nullptr};
    const QvAtomBase* ends[2] = {bond.GetBgn(), bond.GetEnd()};
    for (int side = 0; side < 2; ++side) {
      int32_t earliest = -1;
      const unsigned idx = ends[side]->GetIdx();
      for (const Neighbour* nbr = table_.NeighboursBegin(idx); nbr != table_.NeighboursEnd(idx);
           ++nbr) {
        // The other end of the double bond is no substituent and cannot serve as reference.
        if (table_.AtomAt(nbr->Atom) == ends[1 - side]) continue;
        const int32_t p = pos[nbr->Atom];
        if (p >= 0 && (earliest < 0 || p < earliest)) {
          earliest = p;
          refs[side] = table_.AtomAt(nbr->Atom);
        }
      }
      // With no path neighbour at one end there is no reference atom. Decide acts only on a Cis
      // against Trans contrast, so this result leaves the question to later bonds.
      if (refs[side] == nullptr) return QvBondStereo::Undefined;
    }
    pair_.assign(refs, refs + 2);
    return bond.GetStereo(pair_, QvBondStereo::CisTrans);
  }

  struct Later {
    int32_t position;
    uint32_t bond;  // or an atom index, for AtomStereoInPath
  };

  const QvSmilesWriteTable& table_;
  // Atom index to path position for best (A) and cand (B). All entries are -1 between calls of
  // IsBetter, and each call must leave them so. The other vectors are scratch storage kept to
  // avoid repeated allocation.
  std::vector<int32_t> posA_, posB_;
  std::vector<QvAtomBase*> listA_, listB_, pair_;
  std::vector<int32_t> backA_, backB_;
  std::vector<Later> laterA_, order_;
};

namespace {

// One depth-first search over a component, with an explicit stack: the search is as deep
// as the component is long.
class StereoOrderSearch {
 public:
  // All atoms start as placed, which closes them to the search. The caller opens the atoms of one
  // component by clearing their flags, so atoms that are not listed are never entered.
  StereoOrderSearch(QvSmilesWriteTable& table, QvSmilesOrderComparer& comparer)
      : table_(table),
        comparer_(comparer),
        placed_(table.MaxAtomIdx(), 1),
        pathPos_(table.MaxAtomIdx(), -1),
        listIndex_(table.MaxAtomIdx(), 0),
        path_(table.ListCount(), nullptr),
        best_(table.ListCount(), nullptr) {
    for (uint32_t k = 0; k < table.ListCount(); ++k) listIndex_[table.ListAt(k)->GetIdx()] = k;
  }

  // Handed out for writing: the caller must clear the flags of the component's listed atoms before
  // each Run, because a run leaves the atoms it placed marked.
  std::vector<uint8_t>& Placed() { return placed_; }
  const std::vector<QvAtomBase*>& Best() const { return best_; }
  uint32_t Length() const { return len_; }
  uint32_t Counter() const { return counter_; }
  // Called once per component and not per start atom, so all starts of a component share one
  // budget.
  void StartComponent(uint32_t budget) {
    budget_ = budget;
    counter_ = 0;
  }

  // Searches from the start atom over the target atoms, which must be unplaced.
  void Run(QvAtomBase* start, uint32_t target) {
    target_ = target;
    std::fill(path_.begin(), path_.begin() + target, nullptr);
    std::fill(best_.begin(), best_.begin() + target, nullptr);
    len_ = 0;
    Enter(start, nullptr);
    while (!frames_.empty()) Step();
    for (uint32_t k = 0; k < len_; ++k) pathPos_[path_[k]->GetIdx()] = -1;
  }

 private:
  using Neighbour = QvSmilesAtomTable::Neighbour;

  // Unplaced neighbours of one atom that are tied, as far as class and bond order tell. The fields
  // begin and count describe a slice of groupAtoms_.
  struct Group {
    int32_t cls;
    uint32_t begin;  // atoms in groupAtoms_
    uint32_t count;
    uint32_t bond;   // bond from the searched atom to the group's first atom
  };

  // The state of one atom in the search. The frames share groups_, groupAtoms_ and orders_ as
  // stacks: each frame owns a slice above those of its parents and stores where it begins, so
  // slices must be released in reverse order of creation.
  struct Frame {
    QvAtomBase* atom;
    QvAtomBase* from;
    uint32_t groupsBegin, groupsEnd, groupIdx;
    uint32_t groupAtomsMark;
    uint32_t orderBegin, orderEnd, orderPos;  // the group order being searched, in orders_
    bool active;
    bool enumerating;
    // Path length before the group's first order; Restore cuts back to it before each further
    // order.
    uint32_t savedLen;
    uint32_t permutations;
  };

  int32_t Position(const QvAtomBase* atom) const {
    return table_.AtomRecord(atom->GetIdx()).Position;
  }

  const Neighbour* BondTo(const QvAtomBase& from, const QvAtomBase* to) const {
    const unsigned idx = from.GetIdx();
    for (const Neighbour* nbr = table_.NeighboursBegin(idx); nbr != table_.NeighboursEnd(idx);
         ++nbr)
      if (table_.AtomAt(nbr->Atom) == to) return nbr;
    return nullptr;
  }

  void Place(QvAtomBase* atom) {
    path_[len_] = atom;
    // Only an empty slot of best_ is filled. The first descent thus seeds best_, and later
    // placements leave it alone unless Step has copied a shorter path over it and left null
    // entries at its tail.
    if (best_[len_] == nullptr) best_[len_] = atom;
    pathPos_[atom->GetIdx()] = static_cast<int32_t>(len_);
    ++len_;
    ++counter_;
    placed_[atom->GetIdx()] = 1;
  }

  // Takes back placements from the end of the path and reopens those atoms. Neither best_ nor
  // counter_ is rolled back: the best order must outlive the attempt, and the effort spent still
  // counts.
  void Restore(uint32_t length) {
    while (len_ > length) {
      --len_;
      const unsigned idx = path_[len_]->GetIdx();
      placed_[idx] = 0;
      pathPos_[idx] = -1;
      path_[len_] = nullptr;
    }
  }

  void Enter(QvAtomBase* atom, QvAtomBase* from) {
    // In a ring, an earlier sibling's branch may already have reached this atom, so a queued atom
    // is not necessarily still free.
    if (placed_[atom->GetIdx()]) return;
    Place(atom);
    // With all target atoms on the path there are no neighbours left to visit, so no frame is
    // pushed.
    if (len_ == target_) return;
    const uint32_t groupsBegin = static_cast<uint32_t>(groups_.size());
    const uint32_t atomsMark = static_cast<uint32_t>(groupAtoms_.size());
    BuildGroups(*atom);
    const uint32_t groupsEnd = static_cast<uint32_t>(groups_.size());
    // The order of the groups is fixed here, from the path as it stands on entry, and is not
    // revised as the path grows.
    if (groupsEnd - groupsBegin > 1)
      std::sort(groups_.begin() + groupsBegin, groups_.end(),
                [this](const Group& x, const Group& y) { return GroupLess(x, y); });
    const uint32_t orderMark = static_cast<uint32_t>(orders_.size());
    frames_.push_back({atom, from, groupsBegin, groupsEnd, groupsBegin, atomsMark, orderMark,
                       orderMark, orderMark, false, false, 0, 0});
  }

  // A neighbour joins the first group of its class reached over a bond of the same order
  // (any order at an aromatic atom).
  void BuildGroups(const QvAtomBase& atom) {
    const unsigned idx = atom.GetIdx();
    const uint32_t groupsBegin = static_cast<uint32_t>(groups_.size());
    // Works in two passes, since groupAtoms_ must hold each group contiguously while neighbours
    // arrive mixed. Single-bonded neighbours a, b, c of classes 7, 4, 7 give the groups {a, c} and
    // {b}, stored as a, c, b.
    memberOf_.clear();
    for (const Neighbour* nbr = table_.NeighboursBegin(idx); nbr != table_.NeighboursEnd(idx);
         ++nbr) {
      if (placed_[nbr->Atom]) continue;
      const int32_t cls = table_.AtomRecord(nbr->Atom).Position;
      const unsigned order = table_.BondAt(nbr->Bond)->GetOrder();
      uint32_t group = static_cast<uint32_t>(groups_.size());
      for (uint32_t g = groupsBegin; g < groups_.size(); ++g) {
        if (groups_[g].cls == cls &&
            (atom.IsAromatic() || table_.BondAt(groups_[g].bond)->GetOrder() == order)) {
          group = g;
          break;
        }
      }
      if (group == groups_.size()) groups_.push_back({cls, 0, 0, nbr->Bond});
      ++groups_[group].count;
      memberOf_.push_back({group, nbr->Atom});
    }
    for (uint32_t g = groupsBegin; g < groups_.size(); ++g) {
      groups_[g].begin = static_cast<uint32_t>(groupAtoms_.size());
      for (const Member& member : memberOf_)
        if (member.group == g) groupAtoms_.push_back(table_.AtomAt(member.atom));
    }
  }

  void PathNeighbourPositions(const QvAtomBase& atom, std::vector<int32_t>& out) const {
    out.clear();
    const unsigned idx = atom.GetIdx();
    for (const Neighbour* nbr = table_.NeighboursBegin(idx); nbr != table_.NeighboursEnd(idx);
         ++nbr)
      if (pathPos_[nbr->Atom] >= 0) out.push_back(pathPos_[nbr->Atom]);
    std::sort(out.begin(), out.end());
  }

  // Visiting order of neighbour groups: heavy atoms first, then by bond code, ring bonds
  // first, single ring neighbours by their ties to the path, and the greater class first.
  bool GroupLess(const Group& x, const Group& y) {
    const QvAtomBase* fx = groupAtoms_[x.begin];
    const QvAtomBase* fy = groupAtoms_[y.begin];
    if (IsHydrogen(fx) != IsHydrogen(fy)) return !IsHydrogen(fx);
    const QvBondBase* bx = table_.BondAt(x.bond);
    const QvBondBase* by = table_.BondAt(y.bond);
    // The codes place aromatic bonds between double and single ones: triple 6, double 4, aromatic
    // 3, single 2. The higher code is visited first.
    const int codeX = bx->IsAromatic() ? 3 : 2 * static_cast<int>(bx->GetOrder());
    const int codeY = by->IsAromatic() ? 3 : 2 * static_cast<int>(by->GetOrder());
    if (codeX != codeY) return codeX > codeY;
    if (bx->IsInRing() != by->IsInRing()) return bx->IsInRing();
    // Fewer path neighbours go first, then the earlier positions. This is limited to groups of one
    // atom, because a larger group has no single atom whose ties could stand for it.
    if (x.count == 1 && y.count == 1 && bx->IsInRing() && by->IsInRing()) {
      PathNeighbourPositions(*fx, positionsX_);
      PathNeighbourPositions(*fy, positionsY_);
      if (positionsX_.size() != positionsY_.size())
        return positionsX_.size() < positionsY_.size();
      for (size_t k = 0; k < positionsX_.size(); ++k)
        if (positionsX_[k] != positionsY_[k]) return positionsX_[k] < positionsY_[k];
    }
    return x.cls > y.cls;
  }

  // Performs one transition for the top frame: enter the next atom of the current order, finish an
  // order, start the next group, or pop the frame. A frame returns to the top only after the whole
  // branch below its last atom is done, so at the end of an order path_ includes everything that
  // order reached.
  void Step() {
    Frame& frame = frames_.back();
    if (frame.active) {
      if (frame.orderPos < frame.orderEnd) {
        QvAtomBase* next = orders_[frame.orderPos++];
        // Enter may push onto frames_ and reallocate it, which invalidates the reference frame.
        // That is why orderPos is advanced beforehand and the method returns at once.
        Enter(next, frame.atom);
        return;
      }
      if (frame.enumerating) {
        if (comparer_.IsBetter(best_, path_))
          std::copy(path_.begin(), path_.begin() + target_, best_.begin());
        // On failure nothing is restored: the placements of the last searched order stay on the
        // path, and the frame's remaining groups continue from there.
        if (NextPermutation(frame)) return;
        frame.enumerating = false;
      }
      frame.active = false;
      orders_.resize(frame.orderBegin);
      ++frame.groupIdx;
      return;
    }
    if (frame.groupIdx == frame.groupsEnd) {
      groups_.resize(frame.groupsBegin);
      groupAtoms_.resize(frame.groupAtomsMark);
      orders_.resize(frame.orderBegin);
      frames_.pop_back();
      return;
    }
    StartGroup(frame);
  }

  // Expects orders_ to be cut back to orderBegin, as StartGroup does, so that the new atoms form
  // exactly this frame's slice.
  void SetOrder(Frame& frame, std::initializer_list<QvAtomBase*> atoms) {
    orders_.insert(orders_.end(), atoms);
    frame.orderPos = frame.orderBegin;
    frame.orderEnd = static_cast<uint32_t>(orders_.size());
    frame.active = true;
  }

  // Picks the order for a group of tied neighbours. One atom needs no choice. A pair is settled
  // directly where a stereo double bond, a plain aromatic ring or a stereocentre determines it;
  // everything else falls to the general rule, which may enumerate.
  void StartGroup(Frame& frame) {
    const Group group = groups_[frame.groupIdx];
    QvAtomBase* atom = frame.atom;
    orders_.resize(frame.orderBegin);
    QvAtomBase* const* members = groupAtoms_.data() + group.begin;
    if (group.count == 1) return SetOrder(frame, {members[0]});
    if (group.count == 2) {
      QvAtomBase* g0 = members[0];
      QvAtomBase* g1 = members[1];
      if (QvAtomBase* ref = DoubleBondReference(frame)) {
        // BondTo cannot return null here, because DoubleBondReference gives a reference only after
        // FromBondQualifies has found this bond.
        const QvBondBase* bond = table_.BondAt(BondTo(*frame.from, atom)->Bond);
        pair_.assign({ref, g0});
        const unsigned u = bond->GetStereo(pair_, QvBondStereo::CisTrans);
        pair_.assign({ref, g1});
        const unsigned w = bond->GetStereo(pair_, QvBondStereo::CisTrans);
        // The neighbour that is Cis to the reference goes first. With u = Cis for g0 and w = Trans
        // for g1 the order is g0, g1; all other combinations give g1, g0.
        if (u == QvBondStereo::Cis && w == QvBondStereo::Trans) return SetOrder(frame, {g0, g1});
        return SetOrder(frame, {g1, g0});
      }
      if (frame.from != nullptr && FromBondQualifies(frame))
        return SetOrder(frame, {g1, g0});  // no reference atom: both values are 0
      if (atom->IsAromatic() && RingBondCount(*atom) < 3 && !table_.RanksAtomStereo(*atom) &&
          g0->IsAromatic() && g1->IsAromatic())
        return SetOrder(frame, {g0, g1});
      if (table_.RanksAtomStereo(*atom)) {
        const int decided = TetraPairOrder(*atom, g0, g1);
        if (decided > 0) return SetOrder(frame, {g0, g1});
        if (decided < 0) return SetOrder(frame, {g1, g0});
      }
    }
    // The general rule: terminal atoms at a plain centre in group order, otherwise every
    // order of the group.
    const QvSmilesAtomRecord& record = table_.AtomRecord(atom->GetIdx());
    bool terminal = true;
    for (uint32_t k = 0; k < group.count && terminal; ++k)
      terminal = members[k]->GetHvyDegree() == 1;
    if (record.StereoMark == 0 && terminal && !HasDoubleBond(*atom)) {
      orders_.insert(orders_.end(), members, members + group.count);
      frame.orderPos = frame.orderBegin;
      frame.orderEnd = static_cast<uint32_t>(orders_.size());
      frame.active = true;
      return;
    }
    orders_.insert(orders_.end(), members, members + group.count);
    // std::next_permutation reaches every order only when it starts from the sorted one. Three
    // atoms give six orders.
    std::sort(orders_.begin() + frame.orderBegin, orders_.end(), ByIndex);
    frame.orderEnd = static_cast<uint32_t>(orders_.size());
    frame.orderPos = frame.orderBegin;
    frame.enumerating = true;
    frame.savedLen = len_;
    frame.permutations = 0;
    frame.active = true;
    // The first order has not passed through NextPermutation, so it is tested here. If no order
    // remains, the frame goes on to its next group.
    if (Skip(frame) && !NextPermutation(frame)) {
      frame.enumerating = false;
      frame.active = false;
      orders_.resize(frame.orderBegin);
      ++frame.groupIdx;
    }
  }

  static bool ByIndex(const QvAtomBase* x, const QvAtomBase* y) { return x->GetIdx() < y->GetIdx(); }

  // Moves to the next order that is not skipped and restores the saved state for it;
  // false when the orders or the budget are used up.
  bool NextPermutation(Frame& frame) {
    auto begin = orders_.begin() + frame.orderBegin;
    auto end = orders_.begin() + frame.orderEnd;
    for (;;) {
      if (!std::next_permutation(begin, end, ByIndex)) return false;
      // Orders that place nothing do not move the counter, so they are capped on their own.
      if (counter_ >= budget_ || ++frame.permutations >= budget_) return false;
      if (!Skip(frame)) break;
    }
    // Undoes the previous order only once another is certain to follow, so the failing returns
    // above leave the path intact.
    Restore(frame.savedLen);
    frame.orderPos = frame.orderBegin;
    return true;
  }

  // At a centre with tied neighbours only the orders that read Right are searched.
  bool Skip(const Frame& frame) {
    const QvAtomBase* atom = frame.atom;
    const uint32_t count = frame.orderEnd - frame.orderBegin;
    // The test needs all heavy neighbours but one in the group, such as three tied atoms at a
    // centre with four. Swapping two of them reverses the handedness, so if the centre has a
    // defined value, three of the six orders remain. With an undefined value none is skipped.
    if (table_.AtomRecord(atom->GetIdx()).StereoMark != 8 || count + 1 != atom->GetHvyDegree())
      return false;
    list_.assign(orders_.begin() + frame.orderBegin, orders_.begin() + frame.orderEnd);
    const unsigned value = atom->GetStereo(list_, QvAtomStereo::Tetra);
    return value != QvAtomStereo::Undefined && value != QvAtomStereo::Right;
  }

  // The caller must have checked that frame.from is not null. An explicit degree of 2 means the
  // near end has one neighbour besides this atom, so the reference cannot be ambiguous.
  bool FromBondQualifies(const Frame& frame) const {
    const Neighbour* bond = BondTo(*frame.from, frame.atom);
    return bond != nullptr && table_.RanksBondStereo(*table_.BondAt(bond->Bond)) &&
           frame.from->GetExplicitDegree() == 2;
  }

  // Entering a pair over a stereo double bond: the neighbour on the near side.
  QvAtomBase* DoubleBondReference(const Frame& frame) const {
    if (frame.from == nullptr || !FromBondQualifies(frame)) return nullptr;
    const QvAtomBase& from = *frame.from;
    const bool hydrogenCounts = QvHasBondStereoHydrogen(from);
    QvAtomBase* ref = nullptr;
    const unsigned idx = from.GetIdx();
    for (const Neighbour* nbr = table_.NeighboursBegin(idx); nbr != table_.NeighboursEnd(idx);
         ++nbr) {
      QvAtomBase* other = table_.AtomAt(nbr->Atom);
      if (other == frame.atom || (IsHydrogen(other) && !hydrogenCounts)) continue;
      ref = other;
    }
    return ref;
  }

  static unsigned RingBondCount(const QvAtomBase& atom) {
    unsigned count = 0;
    std::unique_ptr<QvSystem::QvIterBase<QvBondBase>> bonds(atom.GetBonds());
    for (; bonds->IsValid(); bonds->Next())
      if (bonds->Target()->IsInRing()) ++count;
    return count;
  }

  static bool HasDoubleBond(const QvAtomBase& atom) {
    std::unique_ptr<QvSystem::QvIterBase<QvBondBase>> bonds(atom.GetBonds());
    for (; bonds->IsValid(); bonds->Next())
      if (bonds->Target()->GetOrder() == 2) return true;
    return false;
  }

  // 1: g0 first, -1: g1 first, 0: left to the general rule.
  int TetraPairOrder(const QvAtomBase& atom, QvAtomBase* g0, QvAtomBase* g1) {
    std::vector<std::pair<uint32_t, QvAtomBase*>> before, after;
    const unsigned idx = atom.GetIdx();
    for (const Neighbour* nbr = table_.NeighboursBegin(idx); nbr != table_.NeighboursEnd(idx);
         ++nbr) {
      QvAtomBase* other = table_.AtomAt(nbr->Atom);
      if (pathPos_[nbr->Atom] >= 0)
        before.push_back({static_cast<uint32_t>(pathPos_[nbr->Atom]), other});
      else if (!placed_[nbr->Atom] && other != g0 && other != g1)
        after.push_back({listIndex_[nbr->Atom], other});
    }
    if (before.empty() && after.empty()) return 0;
    // Two remaining neighbours of the same class have no defined order between them, so the
    // reading would depend on an arbitrary choice.
    if (after.size() > 2 || (after.size() == 2 && Position(after[0].second) == Position(after[1].second)))
      return 0;
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    auto valueFor = [&](QvAtomBase* x, QvAtomBase* y) {
      list_.clear();
      for (const auto& entry : before) list_.push_back(entry.second);
      list_.push_back(x);
      list_.push_back(y);
      for (const auto& entry : after) list_.push_back(entry.second);
      return atom.GetStereo(list_, QvAtomStereo::Tetra);
    };
    const unsigned x = valueFor(g0, g1), y = valueFor(g1, g0);
    // Both readings must be defined and opposite; otherwise the pair is left to the general rule.
    if (x == QvAtomStereo::Right && y == QvAtomStereo::Left) return 1;
    if (x == QvAtomStereo::Left && y == QvAtomStereo::Right) return -1;
    return 0;
  }

  struct Member {
    uint32_t group;
    uint32_t atom;
  };

  QvSmilesWriteTable& table_;
  QvSmilesOrderComparer& comparer_;
  // placed_ closes an atom to the search, while pathPos_ is its position in the current path or
  // -1. An atom can be closed without being on the path, for instance when it is not listed.
  std::vector<uint8_t> placed_;
  std::vector<int32_t> pathPos_;
  std::vector<uint32_t> listIndex_;
  std::vector<QvAtomBase*> path_, best_;
  uint32_t len_ = 0, target_ = 0, counter_ = 0, budget_ = 0;
  std::vector<Frame> frames_;
  std::vector<Group> groups_;
  std::vector<QvAtomBase*> groupAtoms_, orders_;
  std::vector<Member> memberOf_;
  std::vector<QvAtomBase*> list_, pair_;
  std::vector<int32_t> positionsX_, positionsY_;
};

}  // namespace

// Searches each component from every start atom tied for its first class, within the budget, and
// keeps the best complete row. The rows are then ordered among themselves and joined. List and the
// atom records are written only after the final checks, so a return of false leaves them
// unchanged.
bool QvSmilesWriteTable::StereoCanonicalOrder() {
  if (ListCount() == 0) return false;
  std::vector<uint32_t> components(MaxAtomIdx(), 0);
  const unsigned count = QvDetermineComponents(Mol(), components.data());
  // Stereo per component: an atom with stereo, or a stereo bond inside it.
  std::vector<uint8_t> hasStereo(count + 1, 0);
  for (uint32_t k = 0; k < ListCount(); ++k)
    if (RanksAtomStereo(*ListAt(k))) hasStereo[components[ListAt(k)->GetIdx()]] = 1;
  for (uint32_t idx = 0; idx < MaxBondIdx(); ++idx) {
    const QvBondBase* bond = BondAt(idx);
    if (bond == nullptr || !RanksBondStereo(*bond)) continue;
    const uint32_t part = components[bond->GetBgnIdx()];
    if (part == components[bond->GetEndIdx()]) hasStereo[part] = 1;
  }
  // Listed members of each component, in List order.
  std::vector<uint32_t> memberStart(count + 2, 0);
  // Counting sort by component. For listed atoms in components 1, 2, 1 memberStart becomes {0, 0,
  // 2, 3} and members {0, 2, 1}, so component j owns the entries from memberStart[j] up to
  // memberStart[j + 1].
  for (uint32_t k = 0; k < ListCount(); ++k) ++memberStart[components[ListAt(k)->GetIdx()] + 1];
  for (unsigned j = 1; j <= count + 1; ++j) memberStart[j] += memberStart[j - 1];
  std::vector<uint32_t> members(ListCount());
  {
    std::vector<uint32_t> fill(memberStart.begin(), memberStart.end() - 1);
    for (uint32_t k = 0; k < ListCount(); ++k) members[fill[components[ListAt(k)->GetIdx()]]++] = k;
  }

  QvSmilesOrderComparer comparer(*this);
  StereoOrderSearch search(*this, comparer);
  std::vector<uint8_t>& placed = search.Placed();
  std::vector<std::vector<QvAtomBase*>> rows;
  for (unsigned j = 1; j <= count; ++j) {
    const uint32_t size = memberStart[j + 1] - memberStart[j];
    if (size == 0) continue;
    std::vector<QvAtomBase*> row;
    const uint32_t first = members[memberStart[j]];
    const int32_t firstClass = AtomRecord(ListAt(first)->GetIdx()).Position;
    // A component without stereo in a molecule of several gets only a small budget that grows with
    // the molecule. A single component gets the full one in either case.
    const uint32_t budget = count < 2 || hasStereo[j] ? kStereoBudget : MaxAtomIdx();
    search.StartComponent(budget);
    for (uint32_t position = first; position < ListCount(); ++position) {
      QvAtomBase* start = ListAt(position);
      // Stops at the first listed atom of another class, even one from another component, so this
      // relies on tied atoms standing next to each other in List.
      if (AtomRecord(start->GetIdx()).Position != firstClass || search.Counter() >= budget) break;
      if (components[start->GetIdx()] != j) continue;
      // Must be repeated for each start, since the previous run left its atoms marked as placed.
      for (uint32_t m = memberStart[j]; m < memberStart[j + 1]; ++m)
        placed[ListAt(members[m])->GetIdx()] = 0;
      search.Run(start, size);
      if (search.Length() == size) {
        std::vector<QvAtomBase*> best(search.Best().begin(), search.Best().begin() + size);
        // The first start is taken without a comparison, because IsBetter finds no common entries
        // in an empty row and returns false.
        if (position == first || comparer.IsBetter(row, best)) row.swap(best);
      }
    }
    for (uint32_t m = memberStart[j]; m < memberStart[j + 1]; ++m)
      placed[ListAt(members[m])->GetIdx()] = 1;
    rows.push_back(std::move(row));
  }
  if (rows.size() >= 2) {
    // Swaps neighbouring rows until none beats the one before it. Rows that IsBetter cannot
    // separate keep their component order.
    for (bool swapped = true; swapped;) {
      swapped = false;
      for (size_t e = 0; e + 1 < rows.size(); ++e) {
        if (!comparer.IsBetter(rows[e], rows[e + 1])) continue;
        rows[e].swap(rows[e + 1]);
        swapped = true;
      }
    }
  }
  // The order must hold every listed atom exactly once before it replaces List.
  std::vector<QvAtomBase*> order;
  order.reserve(ListCount());
  std::vector<uint8_t> seen(MaxAtomIdx(), 0);
  for (const auto& row : rows)
    for (QvAtomBase* atom : row) {
      if (atom == nullptr) continue;
      if (seen[atom->GetIdx()]++) return false;
      order.push_back(atom);
    }
  if (order.size() != ListCount()) return false;
  // Every atom now has a class of its own, so its Position is its index in List. The mark 8, which
  // Decide and Skip test for, is cleared because no tied neighbours are left.
  for (uint32_t k = 0; k < ListCount(); ++k) {
    ListData()[k] = order[k];
    QvSmilesAtomRecord& record = EditAtomRecord(order[k]->GetIdx());
    record.ClassSize = 1;
    if (record.StereoMark == 8) record.StereoMark = 0;
    record.Position = static_cast<int32_t>(k);
  }
  return true;
}

}  // namespace QvChem

/*
 * Turns a query pattern into linear lists of matching steps. Numbers are first written onto the
 * pattern's atoms and bonds, growing each connected piece outward from a chosen start, and the
 * step list is then read back from those numbers, so numbering must come before building. Both
 * plans of a search use the same number slot, so each is built before the next numbering
 * overwrites it. Steps come from a pool and borrow the pattern's expressions, so the pattern has
 * to outlive them. The finished plans are flattened into arrays, and repeated pieces are linked.
 */
#include "chem/smiles/search_plan.h"

#include <algorithm>
#include <memory>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "chem/model/atom_base.h"
#include "chem/model/bond_base.h"
#include "chem/model/query_molecule.h"
#include "chem/smiles/expr_deduction.h"
#include "chem/smiles/query_expr.h"  // QvSerialiseExpr: identical pieces  // what an atom expression fixes
#include "chem/smiles/query_walkers.h"   // QvExprHasAtomStereo
#include "foundation/sort_utils.h"       // QvMergeSort: layers keep discovery order on ties
#include "foundation/tag_registry.h"     // QvFixedTag::SearchAtomNumber

namespace QvChem {

namespace {

constexpr unsigned kUnknownRarity = 65536;
// The key of an atom with atom stereo: after the rare halogens, before common elements.
constexpr unsigned kStereoAtomKey = 500;

struct Rarity {
  unsigned char atomicNum;
  unsigned short count;
};

// Elements from 2 to 118 that are absent here count as 1, rarer than every listed one. The key 500
// for stereo atoms falls between fluorine at 427 and chlorine at 906.
constexpr Rarity kRarities[] = {
    {5, 17},   {6, 47869}, {7, 5947}, {8, 8855}, {9, 427}, {11, 7},  {14, 23}, {15, 128},
    {16, 952}, {17, 906},  {22, 2},   {24, 2},   {25, 2},  {26, 10}, {27, 10}, {28, 6},
    {29, 10},  {30, 4},    {32, 4},   {33, 14},  {34, 9},  {35, 196}, {42, 2}, {44, 3},
    {45, 3},   {46, 4},    {50, 17},  {51, 3},   {53, 42}, {74, 74}, {78, 18}, {80, 9},
    {82, 2},
};

// The member lists hold const pointers, so the const is cast away here; callers need a pattern
// they may write to, as QvAssignSearchOrdinals has with its non-const reference.
template <class T>
void SetOrdinal(const T& member, int ordinal) {
  const_cast<T&>(member).template SetData<int>(QvSystem::QvFixedTag::SearchAtomNumber, ordinal);
}

// Stereo is tested before the element, so a stereo carbon gets 500 instead of 47869. The number is
// preset to 0 and the deduction's answer is ignored: if nothing is written, 0 leads to the unknown
// rarity.
unsigned StartKey(const QvAtomBase& atom) {
  const QvExprBase* expr = QvGetPatternExpr(atom);
  if (QvExprHasAtomStereo(expr)) return kStereoAtomKey;
  int atomicNum = 0;
  QvGetExprAtomicNum(expr, atomicNum);
  return atomicNum < 0 ? kUnknownRarity : QvElementRarity(static_cast<unsigned>(atomicNum));
}

bool FixesAtomicNum(const QvAtomBase& atom, int& atomicNum) {
  return QvGetExprAtomicNum(QvGetPatternExpr(atom), atomicNum) == QvExprTrue;
}

// What QvIsBetterStartAtom compares, worked out once per atom.
struct StartRank {
  unsigned key = 0;
  bool aromatic = false;
  int charge = 0;
};

StartRank RankOf(const QvAtomBase& atom) {
  StartRank rank;
  const QvExprBase* expr = QvGetPatternExpr(atom);
  rank.key = StartKey(atom);
  QvGetExprAromaticity(expr, rank.aromatic);
  QvGetExprFormalCharge(expr, rank.charge);
  return rank;
}

// QvIsBetterStartAtom on the ranks.
bool IsBetterRank(const StartRank& a, const StartRank& b) {
  // The key decides alone unless it ties; only then is an aromatic atom put before one that is
  // not. Nitrogen at 5947 therefore beats aromatic carbon at 47869.
  if (a.key != b.key) return a.key < b.key;
  if (a.aromatic != b.aromatic) return a.aromatic;
  if (a.charge != b.charge) return a.charge != 0;
  return false;
}

struct LayerPair {
  const QvAtomBase* atom;
  const QvBondBase* bond;
  const StartRank* rank;  // of the atom
};

int CompareLayerPairs(const void* first, const void* second) {
  const StartRank& a = *static_cast<const LayerPair*>(first)->rank;
  const StartRank& b = *static_cast<const LayerPair*>(second)->rank;
  if (IsBetterRank(a, b)) return -1;
  if (IsBetterRank(b, a)) return 1;
  return 0;
}

// The bonds of every pattern atom in its bond order, walked once per numbering.
std::vector<std::vector<const QvBondBase*>> BondLists(const QvQMolBase& pattern) {
  std::vector<std::vector<const QvBondBase*>> lists(pattern.GetMaxAtomIdx());
  std::unique_ptr<QvSystem::QvIterBase<QvAtomBase>> atoms(pattern.GetAtoms());
  for (; atoms->IsValid(); atoms->Next()) {
    std::unique_ptr<QvSystem::QvIterBase<QvBondBase>> bonds(atoms->Target()->GetBonds());
    auto& list = lists[atoms->Target()->GetIdx()];
    for (; bonds->IsValid(); bonds->Next()) list.push_back(bonds->Target());
  }
  return lists;
}

template <class T>
std::vector<const T*> Members(QvSystem::QvIterBase<T>* walk) {
  std::unique_ptr<QvSystem::QvIterBase<T>> owned(walk);
  std::vector<const T*> members;
  for (; owned->IsValid(); owned->Next()) members.push_back(owned->Target());
  return members;
}

}  // namespace

// ---- steps and their pool ----

QvSearchStep::QvSearchStep(const QvAtomBase& atom)
    : kind(QvSearchStepKind::Start), first(atom.GetIdx()), atomExpr(QvGetPatternExpr(atom)) {}

QvSearchStep::QvSearchStep(const QvBondBase& bond)
    : kind(QvSearchStepKind::Closure),
      first(bond.GetBgnIdx()),
      second(bond.GetEndIdx()),
      bond(bond.GetIdx()),
      bondExpr(QvGetPatternExpr(bond)) {}

// The anchor goes into first and the new atom into second; atomExpr belongs to the new atom, as
// the anchor was tested by the step that placed it.
QvSearchStep::QvSearchStep(const QvAtomBase& anchor, const QvAtomBase& atom,
                           const QvBondBase& bond)
    : kind(QvSearchStepKind::Extend),
      first(anchor.GetIdx()),
      second(atom.GetIdx()),
      bond(bond.GetIdx()),
      atomExpr(QvGetPatternExpr(atom)),
      bondExpr(QvGetPatternExpr(bond)) {}

QvSearchStepPool::QvSearchStepPool() { Link(first_); }

QvSearchStepPool::~QvSearchStepPool() {
  for (Block* block : extra_) delete block;
}

// Clears the block's steps and chains them in front of the current free list: step 0 leads to step
// 1 and so on, and step 63 leads to the old head.
void QvSearchStepPool::Link(Block& block) {
  for (unsigned i = 0; i < kBlockSteps; ++i) {
    block.steps[i] = QvSearchStep();
    block.steps[i].next = i + 1 < kBlockSteps ? &block.steps[i + 1] : free_;
  }
  free_ = &block.steps[0];
}

QvSearchStep* QvSearchStepPool::Take() {
  if (!free_) {
    auto block = std::make_unique<Block>();
    // The pointer is stored while the unique_ptr still owns the block, so a throwing push_back
    // leaks nothing; from release() on, extra_ is the owner.
    extra_.push_back(block.get());
    Link(*block.release());
  }
  QvSearchStep* step = free_;
  // The head has to move on before the step is cleared, because clearing wipes the link it is read
  // from.
  free_ = step->next;
  *step = QvSearchStep();
  return step;
}

// Every step handed out earlier becomes invalid. free_ must be null before Link, or the last step
// of the first block would lead to the old head, which may sit in a deleted block or in the first
// block itself.
void QvSearchStepPool::Reset() {
  for (Block* block : extra_) delete block;
  extra_.clear();
  free_ = nullptr;
  Link(first_);
}

// Rebuilds the step through its constructor instead of copying the fields, so that indices and
// expressions come from the mapped pattern and not from the one the step was made for. The map
// entries for the step's atoms and bond are dereferenced and must not be null.
QvSearchStep* QvSearchStepPool::CopyStep(const QvSearchStep& step,
                                         const std::vector<QvAtomBase*>& atomMap,
                                         const std::vector<QvBondBase*>& bondMap) {
  QvSearchStep* copy = Take();
  switch (step.kind) {
    case QvSearchStepKind::Start:
      *copy = QvSearchStep(*atomMap[step.first]);
      break;
    case QvSearchStepKind::Closure:
      *copy = QvSearchStep(*bondMap[step.bond]);
      break;
    default:
      *copy = QvSearchStep(*atomMap[step.first], *atomMap[step.second], *bondMap[step.bond]);
      break;
  }
  return copy;
}

QvSearchStep* QvSearchStepPool::CopyPlan(const QvSearchStep* first,
                                         const std::vector<QvAtomBase*>& atomMap,
                                         const std::vector<QvBondBase*>& bondMap) {
  QvSearchStep* head = nullptr;
  QvSearchStep* last = nullptr;
  for (const QvSearchStep* step = first; step; step = step->next) {
    QvSearchStep* copy = CopyStep(*step, atomMap, bondMap);
    (last ? last->next : head) = copy;
    last = copy;
  }
  return head;
}

// ---- start choice and ordinals ----

unsigned QvElementRarity(unsigned atomicNum) {
  // Hydrogen is below the lower limit and gets 65536, like 0 and numbers past 118. Lithium, 3, is
  // not in the table and gets 1.
  if (atomicNum < 2 || atomicNum > 118) return kUnknownRarity;
  for (const Rarity& entry : kRarities)
    if (entry.atomicNum == atomicNum) return entry.count;
  return 1;
}

bool QvIsBetterStartAtom(const QvAtomBase& a, const QvAtomBase& b) {
  return IsBetterRank(RankOf(a), RankOf(b));
}

// Numbers each piece breadth first with one counter for atoms and bonds. An atom shares its number
// with the bond it is reached through, while a start atom and a ring closure get numbers of their
// own. A three-membered ring gives 0 to the start, 1 and 2 to its neighbours with their bonds, and
// 3 to the bond between them.
bool QvAssignSearchOrdinals(QvQMolBase& pattern, bool setHydrogensAside) {
  if (!pattern.IsValid()) return false;
  const std::vector<const QvAtomBase*> atoms = Members(pattern.GetAtoms());
  const std::vector<const QvBondBase*> bonds = Members(pattern.GetBonds());
  const auto bondLists = BondLists(pattern);
  std::vector<char> atomDone(pattern.GetMaxAtomIdx(), 0);
  std::vector<char> bondDone(pattern.GetMaxBondIdx(), 0);
  std::vector<const QvAtomBase*> setAside;
  int next = 0;

  if (setHydrogensAside) {
    for (const QvAtomBase* atom : atoms) {
      int atomicNum = 0;
      // Only a hydrogen with a single neighbour qualifies, and only if that neighbour is surely
      // another element. In H-H neither is set aside, so the piece keeps an atom to start from.
      if (!FixesAtomicNum(*atom, atomicNum) || atomicNum != 1 || atom->GetDegree() != 1) continue;
      const auto& list = bondLists[atom->GetIdx()];
      if (list.empty()) continue;
      const QvAtomBase* heavy = list.front()->GetNbr(atom);
      int heavyNum = 0;
      if (!heavy || !FixesAtomicNum(*heavy, heavyNum) || heavyNum == 1) continue;
      setAside.push_back(atom);
      // Marked as done so that neither the start choice nor the layers pick them up; their numbers
      // follow after all pieces.
      atomDone[atom->GetIdx()] = 1;
      bondDone[list.front()->GetIdx()] = 1;
    }
  }

  // Each piece starts at the first unnumbered atom of the start order: the best start
  // atom, the earliest of equals, when hydrogens are set aside; else the first atom. Atoms
  // only ever become numbered, so one cursor walks the order once for all pieces.
  std::vector<StartRank> ranks(pattern.GetMaxAtomIdx());
  for (const QvAtomBase* atom : atoms) ranks[atom->GetIdx()] = RankOf(*atom);
  std::vector<const QvAtomBase*> startOrder = atoms;
  if (setHydrogensAside)
    std::stable_sort(startOrder.begin(), startOrder.end(),
                     [&](const QvAtomBase* a, const QvAtomBase* b) {
                       return IsBetterRank(ranks[a->GetIdx()], ranks[b->GetIdx()]);
                     });
  size_t startCursor = 0;
  // Ring closures in bond order: a bond becomes ready when its second atom is numbered.
  std::vector<uint32_t> bondPosition(pattern.GetMaxBondIdx(), 0);
  for (size_t k = 0; k < bonds.size(); ++k) bondPosition[bonds[k]->GetIdx()] = static_cast<uint32_t>(k);
  std::vector<uint32_t> ready;

  std::vector<const QvAtomBase*> frontier;
  std::vector<const QvAtomBase*> nextFrontier;
  std::vector<LayerPair> pairs;
  for (;;) {
    while (startCursor < startOrder.size() && atomDone[startOrder[startCursor]->GetIdx()])
      ++startCursor;
    if (startCursor == startOrder.size()) break;
    const QvAtomBase* start = startOrder[startCursor];
    SetOrdinal(*start, next++);
    atomDone[start->GetIdx()] = 1;
    frontier.assign(1, start);

    while (!frontier.empty()) {
      nextFrontier.clear();
      pairs.clear();
      for (const QvAtomBase* atom : frontier) {
        for (const QvBondBase* bond : bondLists[atom->GetIdx()]) {
          if (bondDone[bond->GetIdx()]) continue;
          const QvAtomBase* nbr = bond->GetNbr(atom);
          if (!nbr || atomDone[nbr->GetIdx()]) continue;
          pairs.push_back({nbr, bond, &ranks[nbr->GetIdx()]});
          // Marked when found and not when numbered, so an atom that two frontier atoms reach is
          // taken once. In a four-membered ring the atom opposite the start comes in through one
          // bond, and the other bond stays open to become a closure.
          atomDone[nbr->GetIdx()] = 1;
          bondDone[bond->GetIdx()] = 1;
          nextFrontier.push_back(nbr);
        }
      }
      if (pairs.size() >= 2)
        QvSystem::QvMergeSort(pairs.data(), pairs.size(), sizeof(LayerPair), CompareLayerPairs);
      for (const LayerPair& pair : pairs) {
        // The equal numbers are how QvBuildSearchPlan later recognises an extend step.
        SetOrdinal(*pair.atom, next);
        SetOrdinal(*pair.bond, next);
        ++next;
      }
      // Ring closures are ready as soon as both of their atoms are numbered; only bonds of
      // the atoms just numbered can have become ready.
      ready.clear();
      for (const QvAtomBase* atom : nextFrontier)
        for (const QvBondBase* bond : bondLists[atom->GetIdx()]) {
          if (bondDone[bond->GetIdx()]) continue;
          const QvAtomBase* bgn = bond->GetBgn();
          const QvAtomBase* end = bond->GetEnd();
          if (bgn && end && atomDone[bgn->GetIdx()] && atomDone[end->GetIdx()])
            ready.push_back(bondPosition[bond->GetIdx()]);
        }
      // A bond inside one layer is collected from both its atoms; after sorting, the two entries
      // are adjacent and one is dropped.
      std::sort(ready.begin(), ready.end());
      ready.erase(std::unique(ready.begin(), ready.end()), ready.end());
      for (uint32_t position : ready) {
        SetOrdinal(*bonds[position], next++);
        bondDone[bonds[position]->GetIdx()] = 1;
      }
      frontier.swap(nextFrontier);
    }
  }

  // Hydrogens on stereo atoms come first, so their stereo is decided as early as possible.
  std::vector<char> numbered(setAside.size(), 0);
  // The hydrogen and its bond share a number, which makes it an extend step from its heavy
  // neighbour. front() is valid because atoms with an empty bond list were never set aside.
  const auto numberHydrogen = [&](std::size_t k) {
    const QvBondBase* bond = bondLists[setAside[k]->GetIdx()].front();
    SetOrdinal(*setAside[k], next);
    SetOrdinal(*bond, next);
    ++next;
    numbered[k] = 1;
  };
  if (!setAside.empty()) {
    std::vector<int64_t> asideOf(pattern.GetMaxAtomIdx(), -1);
    for (std::size_t k = 0; k < setAside.size(); ++k) asideOf[setAside[k]->GetIdx()] = int64_t(k);
    for (const QvAtomBase* atom : atoms) {
      if (!QvExprHasAtomStereo(QvGetPatternExpr(*atom))) continue;
      for (const QvBondBase* bond : bondLists[atom->GetIdx()]) {
        const QvAtomBase* nbr = bond->GetNbr(atom);
        const int64_t k = nbr ? asideOf[nbr->GetIdx()] : -1;
        if (k >= 0 && !numbered[size_t(k)]) numberHydrogen(size_t(k));
      }
    }
  }
  for (std::size_t k = 0; k < setAside.size(); ++k)
    if (!numbered[k]) numberHydrogen(k);
  return true;
}

// Merges the two sorted sequences by number. An atom alone with the lowest number becomes a start,
// an atom and an adjoining bond with the same number an extend, and anything else a closure. The
// numbers have to be those of a preceding QvAssignSearchOrdinals.
bool QvBuildSearchPlan(QvSearchStepPool& pool, QvSearchStep*& first, const QvQMolBase& pattern) {
  // Each step takes the unplaced atom and the unplaced bond of lowest ordinal, the first of
  // equals in member order; members are placed only when taken, so both are taken in
  // (ordinal, member order) and one sort of each replaces a scan per step.
  auto byOrdinal = [](const auto& members) {
    using Member = typename std::decay_t<decltype(members)>::value_type;
    std::vector<std::pair<int, Member>> ordered;
    ordered.reserve(members.size());
    for (Member member : members) ordered.emplace_back(QvGetSearchOrdinal(*member), member);
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const auto& x, const auto& y) { return x.first < y.first; });
    return ordered;
  };
  const auto atoms = byOrdinal(Members(pattern.GetAtoms()));
  const auto bonds = byOrdinal(Members(pattern.GetBonds()));
  size_t nextAtom = 0, nextBond = 0;
  first = nullptr;
  QvSearchStep* last = nullptr;
  while (nextAtom < atoms.size() || nextBond < bonds.size()) {
    const QvAtomBase* atom = nextAtom < atoms.size() ? atoms[nextAtom].second : nullptr;
    const QvBondBase* bond = nextBond < bonds.size() ? bonds[nextBond].second : nullptr;
    const int atomOrdinal = atom ? atoms[nextAtom].first : 0;
    const int bondOrdinal = bond ? bonds[nextBond].first : 0;
    QvSearchStep* step = pool.Take();
    if (atom && (!bond || atomOrdinal < bondOrdinal)) {
      *step = QvSearchStep(*atom);
      ++nextAtom;
    } else if (atom && atomOrdinal == bondOrdinal && bond->GetNbr(atom)) {
      *step = QvSearchStep(*bond->GetNbr(atom), *atom, *bond);
      ++nextAtom;
      ++nextBond;
    } else {
      *step = QvSearchStep(*bond);
      ++nextBond;
    }
    (last ? last->next : first) = step;
    last = step;
  }
  return true;
}

int QvGetSearchOrdinal(const QvAtomBase& atom) {
  return atom.GetData<int>(QvSystem::QvFixedTag::SearchAtomNumber);
}

int QvGetSearchOrdinal(const QvBondBase& bond) {
  return bond.GetData<int>(QvSystem::QvFixedTag::SearchAtomNumber);
}

const QvExprBase* QvGetPatternExpr(const QvAtomBase& atom) {
  const QvQBase* holder = QvQueryHolderOf(atom);
  return holder ? holder->GetExpr() : nullptr;
}

const QvExprBase* QvGetPatternExpr(const QvBondBase& bond) {
  const QvQBase* holder = QvQueryHolderOf(bond);
  return holder ? holder->GetExpr() : nullptr;
}

// ---- the plans of one search ----

void QvSearchPlans::Reset() {
  pool.Reset();
  matchPlan = anchoredPlan = nullptr;
  matchSteps.clear();
  anchoredSteps.clear();
  atoms.clear();
  bonds.clear();
  neighbours.clear();
  identicalPiece.clear();
  laterIdentical.clear();
}

// Expects both plans to be in place, as it flattens their linked lists first and
// FindIdenticalPieces then reads matchSteps.
void QvSearchPlans::Index(const QvQMolBase& pattern) {
  const auto flatten = [](const QvSearchStep* first, std::vector<const QvSearchStep*>& out) {
    out.clear();
    for (const QvSearchStep* step = first; step; step = step->next) out.push_back(step);
  };
  flatten(matchPlan, matchSteps);
  flatten(anchoredPlan, anchoredSteps);
  atoms.clear();
  bonds.clear();
  neighbours.assign(pattern.GetMaxAtomIdx(), {});
  std::unique_ptr<QvSystem::QvIterBase<QvAtomBase>> walk(pattern.GetAtoms());
  for (; walk->IsValid(); walk->Next()) {
    QvAtomBase* atom = walk->Target();
    atoms.push_back(atom);
    std::unique_ptr<QvSystem::QvIterBase<QvAtomBase>> nbrs(atom->GetAtoms());
    for (; nbrs->IsValid(); nbrs->Next()) neighbours[atom->GetIdx()].push_back(nbrs->Target()->GetIdx());
  }
  std::unique_ptr<QvSystem::QvIterBase<QvBondBase>> bondWalk(pattern.GetBonds());
  for (; bondWalk->IsValid(); bondWalk->Next()) bonds.push_back(bondWalk->Target());
  FindIdenticalPieces(pattern);
}

// Reduces each run of steps from one Start to the next to a list of integers and looks for an
// equal list seen before. For three equal single-atom pieces, identicalPiece becomes -1, 0, 1 and
// laterIdentical 2, 1, 0.
void QvSearchPlans::FindIdenticalPieces(const QvQMolBase& pattern) {
  identicalPiece.assign(matchSteps.size(), -1);
  std::vector<int32_t> local(pattern.GetMaxAtomIdx(), -1);
  std::vector<unsigned> touched;
  std::unordered_map<uint64_t, std::vector<size_t>> piecesByHash;
  std::unordered_map<size_t, std::vector<int64_t>> forms;
  auto localOf = [&](unsigned idx) -> int64_t {
    // Numbers atoms by first appearance, so pieces can be equal whatever their atom indices. -2
    // marks an index out of range and cannot clash with the numbers, which start at 0.
    if (idx >= local.size()) return -2;
    if (local[idx] < 0) {
      local[idx] = static_cast<int32_t>(touched.size());
      touched.push_back(idx);
    }
    return local[idx];
  };
  for (size_t begin = 0; begin < matchSteps.size();) {
    size_t end = begin + 1;
    while (end < matchSteps.size() && matchSteps[end]->kind != QvSearchStepKind::Start) ++end;
    // The piece's steps with atoms numbered in order of appearance and terms serialised.
    std::vector<int64_t> form;
    bool comparable = matchSteps[begin]->kind == QvSearchStepKind::Start;
    for (size_t k = begin; k < end && comparable; ++k) {
      const QvSearchStep& step = *matchSteps[k];
      form.push_back(step.kind);
      form.push_back(localOf(step.first));
      if (step.kind != QvSearchStepKind::Start) form.push_back(localOf(step.second));
      // A term that cannot be serialised ends the comparison; the piece then keeps -1 and is not
      // offered to later pieces.
      if (step.kind != QvSearchStepKind::Closure)
        comparable = QvSerialiseExpr(step.atomExpr, form);
      if (comparable && step.kind != QvSearchStepKind::Start)
        comparable = QvSerialiseExpr(step.bondExpr, form);
    }
    for (unsigned idx : touched) local[idx] = -1;
    touched.clear();
    if (comparable) {
      // The hash only picks candidates; the full lists are compared below, so a collision does no
      // harm. The multiplication wraps around, which is defined for unsigned values.
      uint64_t hash = 1469598103934665603ull;
      for (int64_t value : form) hash = (hash ^ static_cast<uint64_t>(value)) * 1099511628211ull;
      std::vector<size_t>& same = piecesByHash[hash];
      for (auto other = same.rbegin(); other != same.rend(); ++other)
        if (forms[*other] == form) {
          identicalPiece[begin] = static_cast<int32_t>(*other);
          break;
        }
      // Recorded even when an earlier twin was found, so the next equal piece links to this one.
      same.push_back(begin);
      forms.emplace(begin, std::move(form));
    }
    begin = end;
  }
  laterIdentical.assign(matchSteps.size(), 0);
  // Goes from the back because a link leads to a lower index: the count at k is final before it is
  // passed on.
  for (size_t k = matchSteps.size(); k-- > 0;)
    if (identicalPiece[k] >= 0)
      laterIdentical[static_cast<size_t>(identicalPiece[k])] = laterIdentical[k] + 1;
}

bool QvSearchPlans::Build(QvQMolBase& pattern) {
  Reset();
  // An invalid pattern is the only reason for a false here, so the second numbering need not be
  // checked.
  if (!QvAssignSearchOrdinals(pattern, true)) return false;
  QvBuildSearchPlan(pool, matchPlan, pattern);
  // Overwrites the numbers of the first plan, which has already been turned into steps.
  QvAssignSearchOrdinals(pattern, false);
  QvBuildSearchPlan(pool, anchoredPlan, pattern);
  Index(pattern);
  // Also false for a valid pattern without atoms or bonds, whose plan is empty.
  return matchPlan != nullptr;
}

// Translates the steps through index maps and writes no numbers onto pattern. other must not be
// this object, since Reset clears it first.
void QvSearchPlans::CopyFrom(const QvSearchPlans& other, const QvQMolBase& otherPattern,
                             const QvQMolBase& pattern) {
  Reset();
  std::vector<QvAtomBase*> atomMap(otherPattern.GetMaxAtomIdx(), nullptr);
  std::vector<QvBondBase*> bondMap(otherPattern.GetMaxBondIdx(), nullptr);
  {
    std::unique_ptr<QvSystem::QvIterBase<QvAtomBase>> from(otherPattern.GetAtoms());
    std::unique_ptr<QvSystem::QvIterBase<QvAtomBase>> to(pattern.GetAtoms());
    // Members are paired purely by position in the two walks. A missing partner leaves null in the
    // map, which CopyStep would dereference.
    for (; from->IsValid() && to->IsValid(); from->Next(), to->Next())
      atomMap[from->Target()->GetIdx()] = to->Target();
    std::unique_ptr<QvSystem::QvIterBase<QvBondBase>> fromBond(otherPattern.GetBonds());
    std::unique_ptr<QvSystem::QvIterBase<QvBondBase>> toBond(pattern.GetBonds());
    for (; fromBond->IsValid() && toBond->IsValid(); fromBond->Next(), toBond->Next())
      bondMap[fromBond->Target()->GetIdx()] = toBond->Target();
  }
  matchPlan = pool.CopyPlan(other.matchPlan, atomMap, bondMap);
  anchoredPlan = pool.CopyPlan(other.anchoredPlan, atomMap, bondMap);
  Index(pattern);
}

}  // namespace QvChem

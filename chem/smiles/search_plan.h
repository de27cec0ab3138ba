// The search plan of a substructure pattern: search ordinals on the pattern's atoms and
// bonds (rarest constrained atom first, breadth-first outward, terminal hydrogens last) and
// the linear list of start, extend and closure steps the matcher walks.

#ifndef QV_CHEM_SMILES_SEARCH_PLAN_H
#define QV_CHEM_SMILES_SEARCH_PLAN_H

#include <cstdint>
#include <vector>

namespace QvChem {

class QvAtomBase;
class QvBondBase;
class QvExprBase;
class QvQMolBase;

namespace QvSearchStepKind {
enum : int { Start = 1, Closure = 3, Extend = 4 };
}

// One plan step. Indices are the pattern's GetIdx values; the expressions are borrowed
// from the pattern, which owns them.
struct QvSearchStep {
  int kind = 0;
  // Start: the atom to place. Closure: the bond's begin atom. Extend: the placed anchor.
  unsigned first = 0;
  // Closure: the bond's end atom. Extend: the atom to place.
  unsigned second = 0;
  unsigned bond = 0;
  const QvExprBase* atomExpr = nullptr;
  const QvExprBase* bondExpr = nullptr;
  QvSearchStep* next = nullptr;

  QvSearchStep() = default;
  // Start step placing atom.
  explicit QvSearchStep(const QvAtomBase& atom);
  // Closure step checking bond between two placed atoms.
  explicit QvSearchStep(const QvBondBase& bond);
  // Extend step placing atom across bond from the placed anchor.
  QvSearchStep(const QvAtomBase& anchor, const QvAtomBase& atom, const QvBondBase& bond);
};

// Storage of the steps of both plans of one search: blocks of 64 steps on a free list. The
// first block lives inside the pool; further blocks are made only when the list runs dry.
class QvSearchStepPool {
 public:
  static constexpr unsigned kBlockSteps = 64;

  QvSearchStepPool();
  ~QvSearchStepPool();
  QvSearchStepPool(const QvSearchStepPool&) = delete;
  QvSearchStepPool& operator=(const QvSearchStepPool&) = delete;

  // A cleared step; never given back one by one.
  QvSearchStep* Take();
  // Frees the extra blocks and makes every step of the first block free again.
  void Reset();

  // A copy of the plan starting at first, its atoms and bonds re-pointed through the maps
  // (indexed by the other pattern's indices); null for an empty plan.
  QvSearchStep* CopyPlan(const QvSearchStep* first, const std::vector<QvAtomBase*>& atomMap,
                         const std::vector<QvBondBase*>& bondMap);
  QvSearchStep* CopyStep(const QvSearchStep& step, const std::vector<QvAtomBase*>& atomMap,
                         const std::vector<QvBondBase*>& bondMap);

  unsigned NumExtraBlocks() const { return static_cast<unsigned>(extra_.size()); }

 private:
  struct Block {
    QvSearchStep steps[kBlockSteps];
  };
  void Link(Block& block);

  Block first_;
  std::vector<Block*> extra_;
  QvSearchStep* free_ = nullptr;
};

// The rarity used to choose start atoms (lower is rarer): element counts of a large
// compound collection; 65536 for 0, hydrogen and unknown numbers.
unsigned QvElementRarity(unsigned atomicNum);

// True when pattern atom a should be matched before pattern atom b.
bool QvIsBetterStartAtom(const QvAtomBase& a, const QvAtomBase& b);

// Writes the search ordinal (tag 49) of every pattern atom and bond. With
// setHydrogensAside, each piece starts at its best atom and terminal hydrogens come last;
// otherwise each piece starts at its first atom. False when the pattern is not valid.
bool QvAssignSearchOrdinals(QvQMolBase& pattern, bool setHydrogensAside);

// The step list from the ordinals; its steps come from pool. Always true.
bool QvBuildSearchPlan(QvSearchStepPool& pool, QvSearchStep*& first, const QvQMolBase& pattern);

// The ordinal stored on an atom or bond, 0 when none.
int QvGetSearchOrdinal(const QvAtomBase& atom);
int QvGetSearchOrdinal(const QvBondBase& bond);

// The expression a pattern atom or bond holds, or null (also for members of other molecules).
const QvExprBase* QvGetPatternExpr(const QvAtomBase& atom);
const QvExprBase* QvGetPatternExpr(const QvBondBase& bond);

// Both plans of one search with what the matcher reads of the pattern on every call, so
// that matching walks flat arrays and makes no pattern iterators.
struct QvSearchPlans {
  QvSearchStepPool pool;
  QvSearchStep* matchPlan = nullptr;     // every piece from its best atom; Match, SingleMatch
  QvSearchStep* anchoredPlan = nullptr;  // starts on the first atom; AtomMatch
  std::vector<const QvSearchStep*> matchSteps;
  std::vector<const QvSearchStep*> anchoredSteps;
  std::vector<QvAtomBase*> atoms;  // pattern atoms in atom order
  std::vector<QvBondBase*> bonds;  // pattern bonds in bond order
  // Neighbour indices of each pattern atom in its neighbour order, by atom index.
  std::vector<std::vector<unsigned>> neighbours;
  // By match-step index: at the Start step of a piece that tests the same as an earlier
  // piece, step for step and term for term, the Start step of the latest such piece; -1
  // elsewhere. Unique matching takes identical pieces in target order only.
  std::vector<int32_t> identicalPiece;
  // By match-step index: at a piece's Start step, how many later pieces are identical to it
  // (each needs a start atom of its own further on in target order).
  std::vector<uint32_t> laterIdentical;

  void Reset();
  // Numbers the pattern twice and builds both plans; false for an invalid pattern. The
  // ordinals left on the pattern are those of the anchored plan.
  bool Build(QvQMolBase& pattern);
  // Copies other's plans onto pattern, a copy of otherPattern (same atom and bond order).
  void CopyFrom(const QvSearchPlans& other, const QvQMolBase& otherPattern,
                const QvQMolBase& pattern);
  bool IsBuilt() const { return matchPlan != nullptr; }

 private:
  void Index(const QvQMolBase& pattern);
  void FindIdenticalPieces(const QvQMolBase& pattern);
};

}  // namespace QvChem

#endif

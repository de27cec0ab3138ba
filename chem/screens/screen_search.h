// Screen patterns searched many at a time on one molecule: each pattern's QvSubSearch is
// compiled once into steps over the shared atom and bond tests (screen_terms.h), whose answers
// the molecule's screen target works out once for all atoms (screen_target.h). The answers are
// those of QvSubSearch, match for match.

#ifndef QV_CHEM_SCREENS_SCREEN_SEARCH_H
#define QV_CHEM_SCREENS_SCREEN_SEARCH_H

#include <cstdint>
#include <functional>
#include <vector>

#include "chem/screens/screen_target.h"
#include "chem/screens/screen_terms.h"
#include "chem/smiles/subsearch.h"

namespace QvChem {

// A search compiled into steps over shared tests. A search whose pattern needs more than atom
// and bond tests (stereo, component groups, reaction roles, neighbour-element terms,
// hybridization, several pieces) is left uncompiled; callers then ask the QvSubSearch.
class QvScreenSearch {
 public:
  // anchored: the plan that starts on the pattern's first atom, as recursive terms use it.
  QvScreenSearch(const QvSubSearch& search, bool anchored);
  ~QvScreenSearch();
  QvScreenSearch(const QvScreenSearch&) = delete;
  QvScreenSearch& operator=(const QvScreenSearch&) = delete;

  bool IsCompiled() const { return compiled_; }

  // The few facts that decide, before anything else of the search is read, whether the
  // QvSubSearch must answer on a target and whether the target is too small or lacks an
  // element the pattern names. Callers that ask many searches about one molecule keep a copy
  // beside each search, so that a target ruled out costs no look at the search itself.
  struct Gate {
    std::uint64_t elementMask = 0;  // QvScreenTarget::ElementBit of each needed element
    // QvScreenFeatureMask bits some atom or bond of every match holds: most patterns a
    // molecule lacks are ruled out by one test against the target's features.
    std::uint64_t featureMask = 0;
    std::uint32_t atoms = 0;  // pattern atoms
    // Not anchored, with a ring system: grid-shaped targets of at least this many atoms
    // search (none: the largest number).
    std::uint32_t gridAtoms = 0xffffffffu;
    bool compiled = false;
    bool warnsHydrogens = false;
    bool matchesHydrogens = false;
  };
  const Gate& GetGate() const { return gate_; }
  // True when the QvSubSearch itself must answer on the target, because it would warn or
  // skip the target in ways the compiled steps do not repeat.
  static bool NeedsSearch(const Gate& gate, QvScreenTarget& target);
  bool NeedsSearch(QvScreenTarget& target) const { return NeedsSearch(gate_, target); }
  // True when the gate alone tells that the target holds no match.
  static bool RulesOut(const Gate& gate, const QvScreenTarget& target);

  // The answers of SingleMatch, and the number of unique matches (at most the search's match
  // limit). The query forms, for a target that is a query molecule, take only the matches
  // that touch no query atom of undefined element. For compiled searches where NeedsSearch
  // is false.
  bool Exists(QvScreenTarget& target) const;
  unsigned CountUnique(QvScreenTarget& target) const;
  bool ExistsInQuery(QvScreenTarget& target) const;
  unsigned CountUniqueInQuery(QvScreenTarget& target) const;
  // Calls visit with the target atom index of every pattern atom, in pattern atom order, for
  // each unique match in QvSubSearch's order; stops when visit returns false.
  void ForEachUnique(QvScreenTarget& target,
                     const std::function<bool(const unsigned* atoms)>& visit) const;
  // The same atom sets in no particular order, each with one of its matches.
  void ForEachAtomSet(QvScreenTarget& target,
                      const std::function<bool(const unsigned* atoms)>& visit) const;

  // For an anchored search (a recursive term), as QvSubSearch::AtomMatch of every atom: on
  // targets where UsesSmallSearch holds, as one word by atom index; elsewhere by calling
  // matched with each atom it matches from.
  bool UsesSmallSearch(const QvScreenTarget& target) const {
    return walksSmall_ && target.IsSmall();
  }
  std::uint64_t WordAtEachAtom(QvScreenTarget& target) const;
  void MatchAtEachAtom(QvScreenTarget& target, const std::function<void(unsigned)>& matched) const;

 private:
  // What a walk reads is kept small and in few blocks: steps of 16 bytes holding their tests'
  // ids, the tests themselves aside.
  static constexpr std::uint32_t kNoTest = 0xffffffffu;
  struct Step {
    std::uint8_t kind = 0;  // QvSearchStepKind
    // Symmetry breaking: orders_[orderAt, orderAt + orderCount).
    std::uint8_t orderCount = 0;
    std::uint16_t orderAt = 0;
    std::uint16_t first = 0, second = 0;
    std::uint32_t atomId = kNoTest, bondId = kNoTest;
  };
  struct StepTests {
    const QvScreenTest* atom = nullptr;
    const QvScreenTest* bond = nullptr;
  };
  // The pattern atom placed earlier, and whether the step's atom must have the greater index.
  struct Order {
    std::uint16_t other;
    bool greater;
  };
  // What a match needs of a target: more atoms of an element than the element mask tells
  // (id: the atomic number), or this many atoms (bonds) passing a test.
  struct Need {
    std::uint32_t id;
    std::uint32_t count;
    const QvScreenTest* test;  // null for element needs
  };
  enum class Mode { Exists, Unique, UniqueInQuery };
  struct Scratch;  // a walk's working room, kept by the target
  class Run;
  // Whether the atom set (one word) is new among the count found so far in this search.
  static bool IsNewMask(Scratch& x, std::uint64_t atoms, unsigned count);

  // ---- compiling

  void BreakSymmetry();
  // By pattern atom, the sizes of the pattern's cycles through it (bit k: size k); and the
  // ring-size needs and the largest group of joined cycles.
  std::vector<std::uint32_t> FindPatternCycles();
  void FindRingGroup(const std::vector<std::vector<unsigned>>& cycles);
  void FindStar();
  void FindCycle();
  void FindAlternatives();
  // cycleSizes: as FindPatternCycles gives them; false when the small walk cannot serve.
  bool MakeWalkSteps(const std::vector<std::uint32_t>& cycleSizes);

  // ---- answering

  bool PassesNeeds(QvScreenTarget& target) const;
  unsigned Search(QvScreenTarget& target, Mode mode,
                  const std::function<bool(const unsigned*)>* visit, bool stopAtFirst) const;
  // The ways of answering that Search picks from, each for the patterns and targets it
  // serves: one word of alternatives, a star counted by degrees, a cycle read off the
  // target's cycles, the walk over one-word atom sets of a small target and the backtracking
  // walk in QvSubSearch's order for all the rest. Those that may decline say whether they told
  // the answer.
  bool ExistsAlternative(QvScreenTarget& target, bool& found) const;
  bool CountStar(QvScreenTarget& target, bool count, unsigned& found) const;
  bool CountCycles(QvScreenTarget& target, bool count, unsigned& found) const;
  // count: the unique atom sets, else whether there is a match. With anchorWord, for an
  // anchored search: the atoms passing the first test it matches from, as bits by atom index.
  unsigned SearchSmall(QvScreenTarget& target, bool count,
                       const std::function<bool(const unsigned*)>* visit,
                       std::uint64_t* anchorWord = nullptr) const;
  unsigned SearchByRun(QvScreenTarget& target, Mode mode,
                       const std::function<bool(const unsigned*)>* visit, bool stopAtFirst) const;
  // For an anchored search on a small target: whether it matches from some atom.
  bool ExistsAnywhere(QvScreenTarget& target) const;

  const QvSubSearch& search_;
  Gate gate_;
  bool compiled_ = false;
  bool walksSmall_ = false;  // the walk over one-word atom sets serves small targets
  bool anchored_ = false;
  bool symmetric_ = false;   // some step holds symmetry-breaking order
  unsigned answerId_ = 0;    // of the answers the target keeps for this search
  unsigned maxMatches_ = 0;  // 0: no limit
  bool defaultLimit_ = false;  // reaching the limit warns
  unsigned atomSlots_ = 0;  // largest pattern atom index + 1
  std::vector<Step> steps_;
  std::vector<StepTests> stepTests_;  // by step
  std::vector<Order> orders_;
  std::vector<unsigned> atomOrder_;  // pattern atom indices in atom order
  // Element needs (rarest first), then from testNeedsAt_ on those of the atom tests and of the
  // bond tests: one block read per search. Passing them makes every column the walks read.
  std::vector<Need> needs_;
  std::uint32_t testNeedsAt_ = 0;

  // The small walk's steps: those that place an atom, each with the closures whose later atom
  // it places folded in (a candidate must be bonded to the closure's other atom), so that no
  // placement is made only to fail a closure after it. Removing only candidates that lead to
  // no match keeps the matches and their order.
  static constexpr std::uint16_t kNoAnchor = 0xffff;
  struct WalkStep {
    std::uint16_t placed, anchor;  // pattern atoms; kNoAnchor for a start
    // Its symmetry orders in orders_ and its closures in walkClosures_, as counts: most
    // steps have neither, told by one byte each.
    std::uint16_t orderAt, closureAt;
    std::uint8_t orderCount, closureCount;
    std::uint8_t bondTest;  // index in bondTests_
    std::uint8_t kind;      // index in walkKinds_
  };
  // What a step's atom must be: its test, at least degree neighbours (the distinct pattern
  // neighbours of the atom it places, at most QvScreenTarget::kNeighbourWordMax), on cycles of
  // the sizes (bit k: size k). Steps alike share one kind, whose mask a walk makes once: most
  // patterns' steps are of two or three kinds.
  struct WalkKind {
    std::uint32_t atomId;
    std::uint32_t sizes;
    std::uint8_t degree;
  };
  struct WalkClosure {
    std::uint16_t other;    // the pattern atom placed earlier
    std::uint8_t bondTest;  // index in bondTests_
  };
  std::vector<WalkStep> walkSteps_;
  std::vector<WalkKind> walkKinds_;
  std::vector<WalkClosure> walkClosures_;
  // The bond tests of the steps, each once (most patterns hold one or two): the small walk
  // asks the target for each test's neighbour words once.
  static constexpr std::uint8_t kNoBond = 0xff;
  std::vector<const QvScreenTest*> bondTests_;
  // A match maps each cycle of the pattern onto a cycle of as many target atoms over ring
  // bonds (the pattern's cycle bonds carry ring terms): the atom a walk step places must lie on
  // a cycle of each size of its kind's mask, and a target needs as many atoms on cycles of a
  // size as the pattern has.
  struct RingSizeNeed {
    std::uint32_t size;
    std::uint32_t count;
  };
  std::vector<RingSizeNeed> ringSizeNeeds_;
  // Cycles of the pattern that share atoms map onto target cycles that share atoms: the
  // largest group of two or more pattern cycles so joined (ringGroupAtoms_ atoms, on cycles
  // of the sizes in ringGroupSizes_) needs a group of target cycles of those sizes with as
  // many atoms. 0 for patterns without such a group.
  std::uint32_t ringGroupSizes_ = 0, ringGroupAtoms_ = 0;

  // A pattern of one atom bonded to starLeaves_ others, every leaf with the same test and
  // every bond with the same test (the branching patterns "*~*~*", "[#6]~[#6](~[#6])~[#6]"
  // and the like): its matches are told by how many neighbours of each atom pass the tests,
  // without a walk. 0 for other patterns.
  unsigned starLeaves_ = 0;
  bool starAllTrue_ = false;  // told by degrees alone, on any target
  // The steps whose tests the centre, the leaves and the bonds take.
  std::uint32_t starCentreStep_ = 0, starLeafStep_ = 0, starBondStep_ = 0;
  // A pattern that is one cycle, every atom with the same test and every bond with the same
  // test (the ring patterns "*1~*~*~*~*~*~1", "c1:c:c:c:c:c:1" and the like): on small
  // targets its matches are the target's cycles of its size whose atoms and bonds pass the
  // tests. 0 for other patterns.
  unsigned cycleSize_ = 0;
  // A pattern of one atom whose test is recursive terms joined by "or" (the screens' path
  // lists "[$(...),$(...)]") matches where one of the terms' searches matches anywhere: on
  // small targets each is asked in turn, stopping at the first match, without the answer at
  // every atom the test's column needs.
  bool orOfRecursive_ = false;
};

inline bool QvScreenSearch::NeedsSearch(const Gate& gate, QvScreenTarget& target) {
  if (target.NumAtoms() >= gate.gridAtoms && target.IsGridShaped()) return true;
  if (gate.warnsHydrogens) {
    const bool explicitH = target.HasHydrogens(true), implicitH = target.HasHydrogens(false);
    if ((explicitH || implicitH) && (gate.matchesHydrogens ? !explicitH : !implicitH)) return true;
  }
  return false;
}

inline bool QvScreenSearch::RulesOut(const Gate& gate, const QvScreenTarget& target) {
  return gate.atoms > target.NumAtoms() ||
         ((gate.elementMask & ~target.GetElementMask()) |
          (gate.featureMask & ~target.GetFeatureMask())) != 0;
}

}  // namespace QvChem

#endif

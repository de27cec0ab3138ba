// Screen patterns searched many at a time on one molecule. A screen runs hundreds of small
// patterns over the same molecule, so the molecule's graph is read once into flat arrays and
// every atom or bond test the patterns hold is answered once per atom or bond (tests written
// alike in different patterns share one answer); each pattern's search is compiled once into
// steps over those answers. The answers are those of QvSubSearch, match for match.

#ifndef QV_CHEM_SCREENS_SCREEN_SEARCH_H
#define QV_CHEM_SCREENS_SCREEN_SEARCH_H

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "chem/model/atom_bond_set.h"
#include "chem/model/mol_base.h"
#include "chem/smiles/subsearch.h"

namespace QvChem {

class QvScreenTarget;
struct QvScreenTestClass;  // one atom or bond test, shared by the searches that hold it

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
    // QvScreenTarget feature bits some atom or bond of every match holds: most patterns a
    // molecule lacks are ruled out by one test against the target's features.
    std::uint64_t featureMask = 0;
    std::uint32_t atoms = 0;        // pattern atoms
    // Not anchored, with a ring system: grid-shaped targets of at least this many atoms
    // search (none: the largest number).
    std::uint32_t gridAtoms = 0xffffffffu;
    bool compiled = false;
    bool warnsHydrogens = false;
    bool matchesHydrogens = false;
  };
  const Gate& GetGate() const { return gate_; }
  // NeedsSearch and the first pre-test of the answers, from a gate alone.
  static bool NeedsSearch(const Gate& gate, QvScreenTarget& target);
  static bool RulesOut(const Gate& gate, const QvScreenTarget& target);

  // True when the QvSubSearch itself must answer on this target, because it would warn or
  // skip the target in ways the compiled steps do not repeat.
  bool NeedsSearch(QvScreenTarget& target) const { return NeedsSearch(gate_, target); }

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

 private:
  friend class QvScreenTarget;
  // A screen asks hundreds of searches about each molecule, so what a walk reads is kept
  // small and in few blocks: steps of 16 bytes holding their tests' ids (answers made already
  // are found without reading the tests), and the tests themselves aside, read only to make
  // an answer.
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
    const QvScreenTestClass* atom = nullptr;
    const QvScreenTestClass* bond = nullptr;
  };
  // The pattern atom placed earlier, and whether the step's atom must have the greater index.
  struct Order {
    std::uint16_t other;
    bool greater;
  };
  // What a match needs of a target: more atoms of an element than the element mask tells
  // (id: the atomic number), or this many atoms (bonds) passing a test (id: the test's).
  struct Need {
    std::uint32_t id;
    std::uint32_t count;
    const QvScreenTestClass* test;  // null for element needs
  };
  enum class Mode { Exists, Unique, UniqueInQuery };
  class Run;

  bool PassesNeeds(QvScreenTarget& target) const;
  void BreakSymmetry();
  // The ring sizes each placed atom must be on: see RingSizeSteps below.
  void FindPatternCycles();
  void FindStar();
  // Whether the pattern is one cycle (cycleSize_ atoms) of one atom test and one bond test.
  void FindCycle();
  // The walk over one-word atom sets on small targets; count: the unique atom sets, else
  // whether there is a match. anchor: the target atom of the first pattern atom, or none.
  // eachAnchor, for an anchored search: whether it matches from each target atom passing
  // the first test, as 1 or 0 by atom index (anchor is then not read; the others stay).
  bool UsesSmallSearch(const QvScreenTarget& target) const;
  // anchorWord, for an anchored search: the same answers as bits by atom index (or'ed in).
  unsigned SearchSmall(QvScreenTarget& target, bool count, unsigned anchor,
                       const std::function<bool(const unsigned*)>* visit,
                       std::int8_t* eachAnchor = nullptr,
                       std::uint64_t* anchorWord = nullptr) const;
  // MatchAtEachAtom's answers on a small target as one word.
  std::uint64_t WordAtEachAtom(QvScreenTarget& target) const;
  // For an anchored search: whether it matches with its first atom on each target atom, as
  // 1 or 0 into the target's per-atom answers from offset on.
  void MatchAtEachAtom(QvScreenTarget& target, std::uint32_t offset) const;
  unsigned Search(QvScreenTarget& target, Mode mode,
                  const std::function<bool(const unsigned*)>* visit, bool stopAtFirst) const;
  // The backtracking walk of QvSubSearch's order, for what the small walk does not serve.
  unsigned SearchByRun(QvScreenTarget& target, Mode mode,
                       const std::function<bool(const unsigned*)>* visit, bool stopAtFirst) const;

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
  // By step, for the walk on small targets: its kind, the pattern atom it places (for a
  // closure, the far atom) and its anchor.
  std::vector<std::uint8_t> stepKinds_;
  std::vector<std::uint16_t> placedAtoms_, anchorAtoms_;
  // By step, the pattern bonds of the atom it places (0 for a closure), at most
  // QvScreenTarget::kNeighbourWordMax: the target atom needs as many neighbours.
  std::vector<std::uint8_t> placedDegrees_;
  // The small walk's steps: those that place an atom, each with the closures whose later atom
  // it places folded in (a candidate must be bonded to the closure's other atom), so that no
  // placement is made only to fail a closure after it. Removing only candidates that lead to
  // no match keeps the matches and their order.
  static constexpr std::uint16_t kNoAnchor = 0xffff;
  struct WalkStep {
    std::uint32_t atomId;
    std::uint16_t placed, anchor;  // pattern atoms; kNoAnchor for a start
    // Its symmetry orders in orders_ and its closures in walkClosures_, as counts: most
    // steps have neither, told by one byte each.
    std::uint16_t orderAt, closureAt;
    std::uint8_t orderCount, closureCount;
    std::uint8_t degree;    // placedDegrees_
    std::uint8_t bondTest;  // stepBondTests_
    std::uint8_t kind;      // index in walkKinds_
  };
  // What a step's atom must be: its test, at least degree neighbours, on cycles of the sizes
  // (bit k: size k). Steps alike share one kind, whose mask a walk makes once: most patterns'
  // steps are of two or three kinds.
  struct WalkKind {
    std::uint32_t atomId;
    std::uint32_t sizes;
    std::uint8_t degree;
  };
  std::vector<WalkKind> walkKinds_;
  struct WalkClosure {
    std::uint16_t other;    // the pattern atom placed earlier
    std::uint8_t bondTest;  // index in bondTests_
  };
  std::vector<WalkStep> walkSteps_;
  std::vector<WalkClosure> walkClosures_;
  void MakeWalkSteps();
  // By step: where its symmetry orders start in orders_, and one past the last step.
  std::vector<std::uint16_t> orderStarts_;
  std::vector<StepTests> stepTests_;  // by step
  // The bond tests of the steps, each once (most patterns hold one or two), and by step the
  // index of its bond test among them (kNoBond for a start): the walk on small targets asks
  // the target for each test's neighbour words once.
  static constexpr std::uint8_t kNoBond = 0xff;
  std::vector<const QvScreenTestClass*> bondTests_;
  std::vector<std::uint8_t> stepBondTests_;
  std::vector<Order> orders_;
  std::vector<unsigned> atomOrder_;  // pattern atom indices in atom order
  // Element needs (rarest first), then atom test needs from atomNeedsAt_, then bond test
  // needs from bondNeedsAt_, each with its test: one block read per search.
  std::vector<Need> needs_;
  std::uint32_t atomNeedsAt_ = 0, bondNeedsAt_ = 0;
  // A match maps each cycle of the pattern onto a cycle of as many target atoms over ring
  // bonds (the pattern's cycle bonds carry ring terms): the atom a step (of walkSteps_) places must lie on a
  // cycle of each size of its mask (bit k: size k, 3 to 12), and a target needs as many
  // atoms on cycles of a size as the pattern has. Walks on small targets read both.
  struct RingSizeStep {
    std::uint32_t step;
    std::uint32_t sizes;
  };
  struct RingSizeNeed {
    std::uint32_t size;
    std::uint32_t count;
  };
  std::vector<RingSizeStep> ringSizeSteps_;
  std::vector<RingSizeNeed> ringSizeNeeds_;
  // Cycles of the pattern that share atoms map onto target cycles that share atoms: the
  // largest group of two or more pattern cycles so joined (ringGroupAtoms_ atoms, on cycles
  // of the sizes in ringGroupSizes_) needs a group of target cycles of those sizes with as
  // many atoms. 0 for patterns without such a group.
  std::uint32_t ringGroupSizes_ = 0, ringGroupAtoms_ = 0;
  void FindRingGroup(const std::vector<std::vector<unsigned>>& cycles);
  // A pattern of one atom bonded to starLeaves_ others, every leaf with the same test and
  // every bond with the same test (the branching patterns "*~*~*", "[#6]~[#6](~[#6])~[#6]"
  // and the like): its matches are told by how many neighbours of each atom pass the tests
  // (see CountStar), without a walk. 0 for other patterns.
  unsigned starLeaves_ = 0;
  bool starAllTrue_ = false;  // told by degrees alone, on any target
  // The steps whose tests the centre, the leaves and the bonds take.
  std::uint32_t starCentreStep_ = 0, starLeafStep_ = 0, starBondStep_ = 0;
  // Whether a star's matches are told, and their unique atom sets (at most the limit).
  bool CountStar(QvScreenTarget& target, bool count, unsigned& found) const;
  // A pattern of one atom whose test is recursive terms joined by "or" (the screens' path
  // lists "[$(...),$(...)]") matches where one of the terms' searches matches anywhere: on
  // small targets each is asked in turn, stopping at the first match, without the answer
  // at every atom the test's column needs. Whether told so, and the answer.
  // A pattern that is one cycle, every atom with the same test and every bond with the same
  // test (the ring patterns "*1~*~*~*~*~*~1", "c1:c:c:c:c:c:1" and the like): on small
  // targets its matches are the target's cycles of its size, listed once per target and size
  // for all such patterns, whose atoms and bonds pass the tests (see CountCycles). 0 for
  // other patterns.
  unsigned cycleSize_ = 0;
  // Whether the cycles tell the matches, and their unique atom sets (at most the limit).
  bool CountCycles(QvScreenTarget& target, bool count, unsigned& found) const;
  bool orOfRecursive_ = false;
  bool ExistsAlternative(QvScreenTarget& target, bool& found) const;
  // For an anchored search on a small target: whether it matches from some atom.
  bool ExistsAnywhere(QvScreenTarget& target) const;
  // For an anchored search: the same pattern compiled from the plan of a search anywhere,
  // which starts on its rarest atom rather than on the first; ExistsAnywhere walks it where
  // it is compiled. Null for searches that are not anchored.
  std::unique_ptr<QvScreenSearch> anywhere_;
};

// What one molecule holds for the screen patterns: its atoms and bonds by index, each atom's
// bonds in its own bond order, and the answers of the shared tests, worked out on first use.
// Bound to a molecule by QvScreenTargetScope; the molecule must not change meanwhile.
class QvScreenTarget {
 public:
  QvScreenTarget();
  ~QvScreenTarget();
  QvScreenTarget(const QvScreenTarget&) = delete;
  QvScreenTarget& operator=(const QvScreenTarget&) = delete;

  // The target bound to mol on this thread, or null.
  static QvScreenTarget* Find(const QvMolBase& mol);

  const QvMolBase& GetMolecule() const { return *mol_; }
  unsigned NumAtoms() const { return atomCount_; }
  // Whether the walk over one-word atom sets serves this target.
  bool IsSmall() const { return small_; }
  // Atom indices in the molecule's atom order.
  const std::vector<unsigned>& GetAtomOrder() const { return atoms_; }
  const QvAtomBase* GetAtom(unsigned idx) const { return atomByIdx_[idx]; }
  const QvBondBase* GetBond(unsigned idx) const { return bondByIdx_[idx]; }
  struct Adjacent {
    unsigned nbr;   // atom index
    unsigned bond;  // bond index
  };
  // The atom's bonds in its bond order.
  const Adjacent* GetNeighbours(unsigned atomIdx, unsigned& count) const {
    count = adjacencyCount_[atomIdx];
    return adjacency_.data() + adjacencyStart_[atomIdx];
  }

  // What the atom and bond interfaces answer, read once.
  int GetAtomicNum(unsigned atomIdx) const { return atomicNum_[atomIdx]; }
  bool IsRingAtom(unsigned atomIdx) const { return inRing_[atomIdx] != 0; }
  int GetBondOrder(unsigned bondIdx) const { return bondOrder_[bondIdx]; }
  bool IsAromaticBond(unsigned bondIdx) const { return bondAromatic_[bondIdx] != 0; }
  bool IsRingBond(unsigned bondIdx) const { return bondInRing_[bondIdx] != 0; }
  unsigned GetHvyDegree(unsigned atomIdx) const { return static_cast<unsigned>(hvyDegree_[atomIdx]); }
  // Bit z for each atomic number z below 63 some atom has; bit 63 for all larger numbers.
  std::uint64_t GetElementMask() const { return elementMask_; }
  // The atoms of the atomic number (numbers past 254 counted together).
  unsigned CountAtomsOfElement(unsigned atomicNum) const { return ElementCount(atomicNum); }
  // The atoms of the atomic number that pass accept (called with the QvAtomBase), without
  // asking the other atoms anything; 0 at once when the molecule holds none.
  template <class Accept>
  unsigned CountElementAtoms(int atomicNum, Accept accept) const {
    if (atomicNum < 0 || ElementCount(static_cast<unsigned>(atomicNum)) == 0) return 0;
    unsigned count = 0;
    for (unsigned idx : atoms_)
      if (atomicNum_[idx] == atomicNum) count += accept(*atomByIdx_[idx]) ? 1 : 0;
    return count;
  }
  unsigned GetMaxAtomIdx() const { return static_cast<unsigned>(atomByIdx_.size()); }
  // Feature bits: an atom property (see screen_search.cpp) of an atom of carbon, nitrogen, oxygen,
  // sulfur or of any element, and bond kinds from kBondFeatureBit on.
  static constexpr unsigned kFeatureClasses = 5, kAnyElementClass = 4, kBondFeatureBit = 40;
  static unsigned FeatureClass(int atomicNum) {
    switch (atomicNum) {
      case 6: return 0;
      case 7: return 1;
      case 8: return 2;
      case 16: return 3;
      default: return kAnyElementClass;
    }
  }

  // Whether the atom or bond of that index passes the test (undetermined passes, as in
  // QvSubSearch).
  bool Passes(const QvScreenTestClass& test, unsigned idx);
  unsigned CountPassing(const QvScreenTestClass& test);
  // The same for a test whose id the caller keeps.
  unsigned CountPassing(const QvScreenTestClass& test, unsigned id) {
    if (id < answers_.size() && answers_[id].generation == generation_) return answers_[id].count;
    return CountPassing(test);
  }
  // On a small target: by atom index, the neighbours across bonds that pass the bond test,
  // as one word each.
  const std::uint64_t* NeighbourMasks(const QvScreenTestClass& bondTest);

  // Room for what screen code works out about the molecule once and asks again, kept while
  // the target stands for it: one slot (from NewSlots) per kind of result. The kept object
  // lives on with the target and is handed back for the next molecule with known false, to
  // be filled again, so that nothing is allocated anew per molecule.
  struct Kept {
    virtual ~Kept() = default;
  };
  static unsigned NewSlots(unsigned count);
  template <class T>
  T& Keep(unsigned slot, bool& known) {
    if (slot >= kept_.size()) kept_.resize(slot + 1);
    KeptEntry& entry = kept_[slot];
    if (!entry.value) entry.value = std::make_unique<T>();
    known = entry.generation == generation_;
    entry.generation = generation_;
    return static_cast<T&>(*entry.value);
  }
  // 1 for the atoms on a simple cycle of size atoms over ring bonds (QvAtomIsInRingSize),
  // else 0, by atom index; null for sizes the target does not mark at once.
  const std::int8_t* RingSizeMarks(unsigned size);
  // On a small target: the atoms on a simple cycle of size atoms over ring bonds, as one word
  // (sizes 3 to 12).
  std::uint64_t RingSizeWord(unsigned size);
  // The ring bonds of each atom, by atom index.
  unsigned GetRingBondCount(unsigned atomIdx) const;

  // Room for the rings of one size (3 to 30) and for their number, kept while the target
  // stands for its molecule; known tells whether they were filled in already. Null for
  // other sizes.
  std::vector<QvAtomBondSet>* RingsOfSize(unsigned size, bool& known);
  unsigned* RingCount(unsigned size, bool& known);

 private:
  friend class QvScreenSearch;
  friend class QvScreenTargetScope;
  // Where NeighbourMasks of the bond test start in neighbourWords_.
  std::uint32_t NeighbourOffset(const QvScreenTestClass& bondTest);
  std::uint32_t NeighbourOffset(const QvScreenTestClass& bondTest, unsigned id) {
    if (id < neighbourAnswers_.size() && neighbourAnswers_[id].generation == generation_)
      return neighbourAnswers_[id].offset;
    return NeighbourOffset(bondTest);
  }
  struct Answer {
    std::uint32_t generation = 0;
    std::uint32_t offset = 0;
    std::uint32_t count = 0;
  };
  struct Scratch;
  // What one search answered on the target: -1 not yet known.
  struct Known {
    std::uint32_t generation = 0;
    std::int32_t exists = -1;
    std::int32_t count = -1;
  };

  void Bind(const QvMolBase& mol);
  Known& KnownOf(unsigned id) {
    if (id >= known_.size()) return NewKnown(id);
    Known& entry = known_[id];
    if (entry.generation != generation_) entry = {generation_, -1, -1};
    return entry;
  }
  Known& NewKnown(unsigned id);
  // Whether the atom set (one word) is new among the count found so far in this search.
  static bool IsNewMask(Scratch& x, std::uint64_t atoms, unsigned count);
  void Unbind();
  const Answer& Column(const QvScreenTestClass& test);
  const Answer& MakeColumn(const QvScreenTestClass& test);
  // The column's offset when it is made already, else its making.
  std::uint32_t ColumnOffset(const QvScreenTestClass& test, unsigned id) {
    if (id < answers_.size() && answers_[id].generation == generation_) return answers_[id].offset;
    return Column(test).offset;
  }
  int Evaluate(const QvScreenTestClass& test, unsigned node, unsigned idx);
  // Whether the test can be answered for all atoms (bonds) at once, word by word; then its
  // answers for the node go to bits_ from out on.
  bool AnswersAsBits(const QvScreenTestClass& test);
  void EvaluateBits(const QvScreenTestClass& test, unsigned node, std::size_t out);
  bool OneWordTerm(const QvScreenTestClass& test, unsigned node, std::uint64_t& word);
  // On targets of one word: the test's word by its postfix nodes; false where a term has no
  // word here (the column is then made as before).
  bool WordColumn(const QvScreenTestClass& test, std::uint64_t& word);
  bool LeafWord(const QvScreenTestClass& test, unsigned node, std::uint64_t& word);
  // The answer kept per atom of a ring-size or recursive term.
  int MemoAnswer(const QvScreenTestClass& test, unsigned node, unsigned idx);
  // Writes 1 for the atoms on a simple cycle of size atoms over ring bonds, else 0.
  void MarkRingsOfSize(unsigned size, std::uint32_t offset);
  // cycles: when given, each cycle's atoms in cycle order are appended (size bytes a cycle),
  // every cycle once.
  std::uint64_t SmallRingsOfSize(unsigned size, std::vector<std::uint8_t>* cycles = nullptr);
  // On small targets: the simple cycles of size atoms over ring bonds, as SmallRingsOfSize
  // lists them; null when there are too many to keep.
  const std::vector<std::uint8_t>* SmallCycles(unsigned size);
  // On small targets: the most atoms of one group of cycles of the sizes (bit k: size k)
  // joined by shared atoms; none (the largest unsigned) when some size has too many cycles to
  // list.
  unsigned LargestCycleGroup(std::uint32_t sizes);
  // The id of the per-atom answers of ring-size terms of a marked size (3 to 12).
  static unsigned RingSizeMarksMemo(unsigned size);
  Scratch& TakeScratch();
  void ReleaseScratch() { --depth_; }
  bool IsGridShaped();
  // Whether three atoms are bonded pairwise.
  bool HasTriangle();
  bool HasHydrogens(bool explicitOnes);
  bool HasDefiniteElement(unsigned atomIdx);
  unsigned ElementCount(unsigned atomicNum) const {
    return elementCounts_[atomicNum < 255 ? atomicNum : 255];
  }
  // One bit per atomic number below 63, one for all larger numbers.
  static std::uint64_t ElementBit(unsigned atomicNum) {
    return std::uint64_t{1} << (atomicNum < 63 ? atomicNum : 63);
  }
  void MakeFeatureMask();

  const QvMolBase* mol_ = nullptr;
  std::uint32_t generation_ = 0;  // answers of other generations are stale
  std::vector<unsigned> atoms_;
  std::uint32_t atomCount_ = 0;  // atoms_.size(), read by every gate
  bool atomsInIndexOrder_ = true;
  bool hasParallelBonds_ = false;  // two bonds join the same two atoms
  bool small_ = false;  // at most 64 atoms, indexed 0 to n - 1 in atom order, no parallel bonds
  std::vector<const QvAtomBase*> atomByIdx_;
  std::vector<const QvBondBase*> bondByIdx_;
  std::vector<unsigned> bonds_;  // bond indices in first-seen order
  std::vector<std::uint32_t> adjacencyStart_, adjacencyCount_;
  std::vector<Adjacent> adjacency_;
  // What the common terms read, by atom or bond index.
  std::vector<int> atomicNum_, charge_, explicitDegree_, bondOrder_;
  std::vector<std::uint8_t> aromatic_, inRing_, bondAromatic_, bondInRing_;
  std::vector<int> hvyDegree_;  // by atom index
  unsigned elementCounts_[256] = {};
  std::uint64_t elementMask_ = 0;
  std::uint64_t featureMask_ = 0;  // the feature bits the molecule's atoms and bonds hold
  // On targets of one atom word: the atoms of each atomic number below 63 (wordElements_
  // says which are set), the aromatic atoms and the ring atoms.
  std::uint64_t elementWords_[63] = {};
  std::uint64_t wordElements_ = 0;
  std::uint64_t aromaticWord_ = 0, ringWord_ = 0;
  // On targets of one atom word: the atoms of at least each explicit degree up to
  // kDegreeWordMax and of each charge within kChargeWordMax; of one bond word: the aromatic
  // and ring bonds and the bonds of each order up to kBondOrderWordMax.
  static constexpr int kDegreeWordMax = 8, kChargeWordMax = 4, kBondOrderWordMax = 4;
  std::uint64_t minDegreeWords_[kDegreeWordMax + 1] = {};
  // On small targets: the atoms with at least each number of neighbours up to
  // kNeighbourWordMax, as the walk's neighbour lists count them.
  static constexpr unsigned kNeighbourWordMax = 8;
  std::uint64_t minNeighbourWords_[kNeighbourWordMax + 1] = {};
  std::uint64_t chargeWords_[2 * kChargeWordMax + 1] = {};
  std::uint64_t bondAromaticWord_ = 0, bondRingWord_ = 0;
  std::uint64_t bondOrderWords_[kBondOrderWordMax + 1] = {};
  unsigned atomWords_ = 0, bondWords_ = 0;
  std::vector<Answer> answers_;        // by test id
  std::vector<Known> known_;           // by search answer id
  std::vector<std::uint64_t> words_;   // the answer columns
  // On targets of one atom word: each atom test's column, by test id, as the small walk reads
  // it (valid for the tests made for this molecule).
  std::vector<std::uint64_t> atomTestWords_;
  std::vector<std::uint64_t> bits_;    // columns being made, as a stack
  std::vector<std::uint64_t> presentAtoms_, presentBonds_;  // the indices in use
  std::vector<Answer> neighbourAnswers_;      // by bond test id
  struct SizeWord {
    std::uint32_t generation = 0;
    std::uint64_t word = 0;
  };
  SizeWord ringSizeWords_[13];                 // RingSizeWord, by size
  // On small targets, by atom: the neighbours across ring bonds, made for the first ring size
  // asked and read for the others.
  std::uint64_t ringNeighbourWords_[64] = {};
  std::uint32_t ringNeighbourGeneration_ = 0;
  struct CycleList {
    std::uint32_t generation = 0;
    bool complete = false;
    std::vector<std::uint8_t> atoms;
  };
  CycleList smallCycles_[13];                  // SmallCycles, by size
  std::vector<std::uint64_t> cycleMasks_;      // CountCycles' atom sets
  struct CycleGroup {
    std::uint32_t generation = 0, sizes = 0;
    unsigned atoms = 0;
  };
  CycleGroup cycleGroups_[8];                  // LargestCycleGroup, by the sizes asked, first come
  std::vector<SizeWord> recursiveWords_;       // one-word answers of recursive terms, by memo
  std::vector<std::uint64_t> neighbourWords_;  // NeighbourMasks
  std::vector<std::int8_t> lazy_;      // per-atom answers of recursive terms, -1 unknown
  std::vector<std::unique_ptr<Scratch>> scratch_;  // one per nesting depth of searches
  unsigned depth_ = 0;
  signed char gridShaped_ = -1, explicitH_ = -1, implicitH_ = -1, triangle_ = -1;
  std::vector<std::int8_t> definiteElement_;  // by atom index, -1 unknown
  std::vector<unsigned> ringPath_, ringDistance_, ringReached_;  // MarkRingsOfSize
  std::vector<std::uint32_t> ringNext_;
  std::vector<std::uint8_t> ringOnPath_, ringOnCycle_;
  struct Rings {
    std::uint32_t generation = 0, countGeneration = 0;
    std::vector<QvAtomBondSet> rings;
    unsigned count = 0;
  };
  Rings rings_[31];  // by ring size
  struct KeptEntry {
    std::uint32_t generation = 0;
    std::unique_ptr<Kept> value;
  };
  std::vector<KeptEntry> kept_;
};

inline bool QvScreenSearch::NeedsSearch(const Gate& gate, QvScreenTarget& target) {
  if (target.atomCount_ >= gate.gridAtoms && target.IsGridShaped()) return true;
  if (gate.warnsHydrogens) {
    const bool explicitH = target.HasHydrogens(true), implicitH = target.HasHydrogens(false);
    if ((explicitH || implicitH) && (gate.matchesHydrogens ? !explicitH : !implicitH)) return true;
  }
  return false;
}

inline bool QvScreenSearch::UsesSmallSearch(const QvScreenTarget& target) const {
  return target.small_ && walksSmall_;
}

inline bool QvScreenSearch::RulesOut(const Gate& gate, const QvScreenTarget& target) {
  return gate.atoms > target.atomCount_ ||
         ((gate.elementMask & ~target.elementMask_) | (gate.featureMask & ~target.featureMask_)) != 0;
}

// Binds a target for mol to this thread while it lives, so that every screen pattern asked
// about mol meanwhile answers from it. Scopes nest; a thread keeps its targets for reuse.
class QvScreenTargetScope {
 public:
  explicit QvScreenTargetScope(const QvMolBase& mol);
  ~QvScreenTargetScope();
  QvScreenTargetScope(const QvScreenTargetScope&) = delete;
  QvScreenTargetScope& operator=(const QvScreenTargetScope&) = delete;
  QvScreenTarget& GetTarget() { return *target_; }

 private:
  QvScreenTarget* target_;
};

}  // namespace QvChem

#endif

// What one molecule holds for the screen patterns: its atoms and bonds by index, each atom's
// bonds in its own bond order, the properties the tests' conditions read, and the answers of
// the shared tests, worked out on first use and kept while the target stands for the molecule.
// A screen asks hundreds of patterns about one molecule, so each answer is worked out once per
// molecule for all atoms (bonds) together, as a column of bits by index.

#ifndef QV_CHEM_SCREENS_SCREEN_TARGET_H
#define QV_CHEM_SCREENS_SCREEN_TARGET_H

#include <cstdint>
#include <memory>
#include <vector>

#include "chem/model/atom_bond_set.h"
#include "chem/model/mol_base.h"
#include "chem/screens/screen_terms.h"

namespace QvChem {

// The set bits of a word, inline: the build targets processors without a population count
// instruction, where the builtin is a library call.
inline unsigned QvCountWordBits(std::uint64_t word) {
  word -= (word >> 1) & 0x5555555555555555ull;
  word = (word & 0x3333333333333333ull) + ((word >> 2) & 0x3333333333333333ull);
  word = (word + (word >> 4)) & 0x0f0f0f0f0f0f0f0full;
  return static_cast<unsigned>((word * 0x0101010101010101ull) >> 56);
}

// Bound to a molecule by QvScreenTargetScope; the molecule must not change meanwhile.
class QvScreenTarget {
 public:
  QvScreenTarget();
  ~QvScreenTarget();
  QvScreenTarget(const QvScreenTarget&) = delete;
  QvScreenTarget& operator=(const QvScreenTarget&) = delete;

  // The target bound to mol on this thread, or null.
  static QvScreenTarget* Find(const QvMolBase& mol);

  // ---- the molecule

  const QvMolBase& GetMolecule() const { return *mol_; }
  unsigned NumAtoms() const { return atomCount_; }
  unsigned GetMaxAtomIdx() const { return static_cast<unsigned>(atomByIdx_.size()); }
  // At most 64 atoms, indexed 0 to n - 1 in atom order, and no two bonds joining the same two
  // atoms: sets of atoms are words.
  bool IsSmall() const { return small_; }
  bool AtomsInIndexOrder() const { return atomsInIndexOrder_; }
  bool HasParallelBonds() const { return hasParallelBonds_; }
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
  int GetProperty(QvScreenProperty property, unsigned idx) const {
    return properties_[static_cast<unsigned>(property)][idx];
  }
  int GetAtomicNum(unsigned atomIdx) const { return GetProperty(QvScreenProperty::AtomicNum, atomIdx); }
  bool IsRingAtom(unsigned atomIdx) const { return GetProperty(QvScreenProperty::InRing, atomIdx) != 0; }
  int GetBondOrder(unsigned bondIdx) const { return GetProperty(QvScreenProperty::BondOrder, bondIdx); }
  bool IsAromaticBond(unsigned bondIdx) const {
    return GetProperty(QvScreenProperty::BondAromatic, bondIdx) != 0;
  }
  bool IsRingBond(unsigned bondIdx) const { return GetProperty(QvScreenProperty::BondInRing, bondIdx) != 0; }
  unsigned GetHvyDegree(unsigned atomIdx) const { return hvyDegree_[atomIdx]; }
  // The ring bonds of each atom, by atom index.
  unsigned GetRingBondCount(unsigned atomIdx) const;
  // Bit z for each atomic number z below 63 some atom has; bit 63 for all larger numbers.
  std::uint64_t GetElementMask() const { return elementMask_; }
  static std::uint64_t ElementBit(unsigned atomicNum) {
    return std::uint64_t{1} << (atomicNum < 63 ? atomicNum : 63);
  }
  // The atoms of the atomic number (numbers past 254 counted together).
  unsigned CountAtomsOfElement(unsigned atomicNum) const {
    return elementCounts_[atomicNum < 255 ? atomicNum : 255];
  }
  // The atoms of the atomic number that pass accept (called with the QvAtomBase), without
  // asking the other atoms anything; 0 at once when the molecule holds none.
  template <class Accept>
  unsigned CountElementAtoms(int atomicNum, Accept accept) const {
    if (atomicNum < 0 || CountAtomsOfElement(static_cast<unsigned>(atomicNum)) == 0) return 0;
    unsigned count = 0;
    for (unsigned idx : atoms_)
      if (GetAtomicNum(idx) == atomicNum) count += accept(*atomByIdx_[idx]) ? 1 : 0;
    return count;
  }
  // The QvScreenFeatureMask bits of the molecule's atoms and bonds.
  std::uint64_t GetFeatureMask() const { return featureMask_; }
  // Asked of the molecule once, on first use.
  bool IsGridShaped();
  bool HasHydrogens(bool explicitOnes);
  bool HasTriangle();  // three atoms bonded pairwise
  // For a query molecule: whether the query atom's expression fixes its element.
  bool HasDefiniteElement(unsigned atomIdx);

  // ---- the tests' answers

  // By atom (bond) index, whether it passes the test (undetermined passes, as in
  // QvSubSearch), as bits. The pointer holds until another column is made.
  const std::uint64_t* Column(const QvScreenTest& test) {
    const std::uint32_t offset = ColumnAnswer(test).offset;
    return words_.data() + offset;
  }
  bool IsColumnMade(const QvScreenTest& test) const {
    return test.id < answers_.size() && answers_[test.id].generation == generation_;
  }
  bool Passes(const QvScreenTest& test, unsigned idx) {
    return (Column(test)[idx / 64] >> (idx % 64)) & 1u;
  }
  unsigned CountPassing(const QvScreenTest& test) { return ColumnAnswer(test).count; }
  // The same with the test's id at hand: a column made already is found without reading the
  // test.
  unsigned CountPassing(const QvScreenTest& test, unsigned id) {
    if (id < answers_.size() && answers_[id].generation == generation_) return answers_[id].count;
    return MakeColumn(test).count;
  }
  // On a target of one atom word: the column of an atom test made already, by its id.
  std::uint64_t AtomTestWord(unsigned id) const { return atomTestWords_[id]; }

  // On small targets: by atom index, the neighbours across bonds that pass the bond test, as
  // one word each. The pointer holds until another test's neighbours are made.
  const std::uint64_t* NeighbourWords(const QvScreenTest& bondTest) {
    const unsigned id = bondTest.id;
    if (id < neighbourAnswers_.size() && neighbourAnswers_[id].generation == generation_)
      return neighbourWords_.data() + neighbourAnswers_[id].offset;
    return MakeNeighbourWords(bondTest);
  }
  // On small targets: the atoms with at least count neighbours (up to kNeighbourWordMax), and
  // by atom index the neighbours across ring bonds.
  static constexpr unsigned kNeighbourWordMax = 8;
  std::uint64_t MinNeighbourWord(unsigned count) const { return minNeighbourWords_[count]; }
  const std::uint64_t* RingNeighbourWords();
  // On targets of one atom word: the ring atoms.
  std::uint64_t RingAtomWord() const;

  // ---- rings

  // Ring-size terms up to this size are answered for all atoms at once by walking the
  // cycles; larger ones atom by atom, where a walk over all cycles could take long.
  static constexpr unsigned kMarkedRingSizeLimit = 12;
  // 1 for the atoms on a simple cycle of size atoms over ring bonds (QvAtomIsInRingSize),
  // else 0, by atom index; null for sizes above kMarkedRingSizeLimit.
  const std::int8_t* RingSizeMarks(unsigned size);
  // On small targets: the atoms on a simple cycle of size atoms over ring bonds, as one word
  // (sizes 3 to kMarkedRingSizeLimit).
  std::uint64_t RingSizeWord(unsigned size);
  // On small targets: each simple cycle of size atoms over ring bonds once, its atoms in cycle
  // order (size bytes a cycle); null when there are too many to keep.
  const std::vector<std::uint8_t>* SmallCycles(unsigned size);
  // On small targets: the most atoms of one group of cycles of the sizes (bit k: size k)
  // joined by shared atoms; none (the largest unsigned) when some size has too many cycles to
  // list.
  unsigned LargestCycleGroup(std::uint32_t sizes);
  // Room for the rings of one size (3 to 30) and for their number, kept while the target
  // stands for its molecule; known tells whether they were filled in already. Null for
  // other sizes.
  std::vector<QvAtomBondSet>* RingsOfSize(unsigned size, bool& known);
  unsigned* RingCount(unsigned size, bool& known);

  // ---- what screen code keeps per molecule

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
  // What one search answered on the molecule, by the search's answer id: -1 until known.
  // The entry moves when a search runs.
  struct Known {
    std::uint32_t generation = 0;
    std::int32_t exists = -1;
    std::int32_t count = -1;
  };
  Known& KnownOf(unsigned id) {
    if (id >= known_.size()) known_.resize(id + 1);
    Known& entry = known_[id];
    if (entry.generation != generation_) entry = {generation_, -1, -1};
    return entry;
  }
  // The searches' working room, one T per nesting depth (recursive terms search inside a
  // search), kept for the next molecule. Every caller takes the same T.
  template <class T>
  T& TakeScratch() {
    if (depth_ == scratch_.size()) scratch_.push_back(std::make_unique<T>());
    return static_cast<T&>(*scratch_[depth_++]);
  }
  void ReleaseScratch() { --depth_; }

 private:
  friend class QvScreenTargetScope;
  using Node = QvScreenTest::Node;
  struct Answer {
    std::uint32_t generation = 0;
    std::uint32_t offset = 0;
    std::uint32_t count = 0;
  };

  void Bind(const QvMolBase& mol);
  void Unbind() { mol_ = nullptr; }
  // The heap bytes of the arrays that grow with the molecule (what screen code keeps aside).
  std::size_t HeldBytes() const;
  void LayOutPropertyWords();
  const Answer& ColumnAnswer(const QvScreenTest& test) {
    if (test.id < answers_.size() && answers_[test.id].generation == generation_)
      return answers_[test.id];
    return MakeColumn(test);
  }
  const Answer& MakeColumn(const QvScreenTest& test);
  const std::uint64_t* MakeNeighbourWords(const QvScreenTest& bondTest);
  // Whether every term of the boolean test can be answered for all atoms at once.
  bool AnswersAsBits(const QvScreenTest& test);
  // The node's answers for all atoms (bonds) into out[0, words); out has room for words more
  // per level of the node's subtree.
  void Bits(const QvScreenTest& test, unsigned node, std::uint64_t* out, unsigned words);
  // The words of the terms kept at binding; false where a value is not kept.
  bool ConditionWords(const Node& node, std::uint64_t* out, unsigned words) const;
  bool RingSizeWords(unsigned size, std::uint64_t* out, unsigned words);
  // The node's answer for one atom or bond: 0, 1 or 2 for undetermined, as the expression
  // classes answer.
  int Evaluate(const QvScreenTest& test, unsigned node, unsigned idx);
  // The compiled recursive term's answers by atom, made on first use: where they start in
  // words_.
  std::uint32_t RecursiveColumn(const Node& node);
  // The answer kept per atom of a term asked atom by atom.
  template <class Compute>
  int LazyAnswer(unsigned memo, unsigned idx, Compute compute);
  std::int8_t* LazyMarks(unsigned memo, bool& fresh);
  // Writes 1 for the atoms on a simple cycle of size atoms over ring bonds, else 0.
  void MarkRingsOfSize(unsigned size, std::int8_t* marks);
  // cycles: when given, each cycle's atoms in cycle order are appended (size bytes a cycle),
  // every cycle once.
  std::uint64_t SmallRingsOfSize(unsigned size, std::vector<std::uint8_t>* cycles = nullptr);

  const QvMolBase* mol_ = nullptr;
  std::uint32_t generation_ = 0;  // answers of other generations are stale
  std::vector<unsigned> atoms_;
  std::uint32_t atomCount_ = 0;  // atoms_.size(), read by every gate
  bool atomsInIndexOrder_ = true;
  bool hasParallelBonds_ = false;
  bool small_ = false;
  std::vector<const QvAtomBase*> atomByIdx_;
  std::vector<const QvBondBase*> bondByIdx_;
  std::vector<unsigned> bonds_;  // bond indices in first-seen order
  std::vector<std::uint32_t> adjacencyStart_, adjacencyCount_;
  std::vector<Adjacent> adjacency_;
  std::vector<int> properties_[kQvScreenPropertyCount];  // by atom (bond) index
  std::vector<unsigned> hvyDegree_;
  unsigned elementCounts_[256] = {};
  std::uint64_t elementMask_ = 0;
  std::uint64_t featureMask_ = 0;
  unsigned atomWords_ = 0, bondWords_ = 0;
  std::vector<std::uint64_t> presentAtoms_, presentBonds_;  // the indices in use
  // By property, from propertyAt_ on, a column of atoms (bonds) for each value kept (see
  // kKeptValues in the source).
  std::vector<std::uint64_t> propertyWords_;
  std::uint32_t propertyAt_[kQvScreenPropertyCount] = {};
  std::uint64_t minNeighbourWords_[kNeighbourWordMax + 1] = {};

  std::vector<Answer> answers_;  // by test id and term memo
  std::vector<std::uint64_t> words_;  // the columns
  std::vector<std::uint64_t> atomTestWords_;  // by test id, on targets of one atom word
  std::vector<std::uint64_t> bits_;   // the column being made
  std::vector<std::int8_t> lazy_;     // per-atom answers of terms asked atom by atom, -1 unknown
  std::vector<Answer> neighbourAnswers_;      // by bond test id
  std::vector<std::uint64_t> neighbourWords_;
  std::vector<Known> known_;  // by search answer id

  struct SizeWord {
    std::uint32_t generation = 0;
    std::uint64_t word = 0;
  };
  SizeWord ringSizeWords_[kMarkedRingSizeLimit + 1];
  std::uint64_t ringNeighbourWords_[64] = {};
  std::uint32_t ringNeighbourGeneration_ = 0;
  struct CycleList {
    std::uint32_t generation = 0;
    bool complete = false;
    std::vector<std::uint8_t> atoms;
  };
  CycleList smallCycles_[kMarkedRingSizeLimit + 1];
  struct CycleGroup {
    std::uint32_t generation = 0, sizes = 0;
    unsigned atoms = 0;
  };
  CycleGroup cycleGroups_[8];  // LargestCycleGroup, by the sizes asked, first come
  std::vector<unsigned> ringPath_, ringDistance_, ringReached_;  // MarkRingsOfSize
  std::vector<std::uint32_t> ringNext_;
  std::vector<std::uint8_t> ringOnPath_, ringOnCycle_;
  struct Rings {
    std::uint32_t generation = 0, countGeneration = 0;
    std::vector<QvAtomBondSet> rings;
    unsigned count = 0;
  };
  Rings rings_[31];  // by ring size

  signed char gridShaped_ = -1, explicitH_ = -1, implicitH_ = -1, triangle_ = -1;
  std::vector<std::int8_t> definiteElement_;  // by atom index, -1 unknown
  std::vector<std::uint8_t> triangleMarks_;
  std::vector<std::unique_ptr<Kept>> scratch_;  // TakeScratch, by depth
  unsigned depth_ = 0;
  struct KeptEntry {
    std::uint32_t generation = 0;
    std::unique_ptr<Kept> value;
  };
  std::vector<KeptEntry> kept_;
};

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

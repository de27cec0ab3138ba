/*
 * Answers questions about one bound molecule for screen matching, computing each answer at most
 * once where it is kept. Bind copies atoms, bonds and neighbours into flat arrays and marks their
 * property values as bit columns. Tests are then answered from those columns, or atom by atom
 * where bits do not suffice, and the ring walks fill the marks, cycle lists and counts the ring
 * questions need. Kept answers carry the generation they were made in, so a new Bind makes them
 * stale at once. Targets live in a per-thread pool: a QvScreenTargetScope binds one, and Find
 * returns it until the scope ends.
 */
#include "chem/screens/screen_target.h"

#include <algorithm>
#include <array>
#include <atomic>  // slots of kept results are handed out once each
#include <limits>

#include "chem/model/atom_base.h"
#include "chem/model/bond_base.h"
#include "chem/model/query_molecule.h"
#include "chem/perception/hydrogens.h"   // QvHasExplicitHydrogens, QvHasImplicitHydrogens
#include "chem/perception/ring_sizes.h"  // QvAtomIsInRingSize
#include "chem/screens/screen_search.h"  // recursive terms answer by their compiled searches
#include "chem/smiles/expr_deduction.h"  // QvGetExprAtomicNum
#include "chem/smiles/matcher.h"         // QvIsGridShapedTarget
#include "chem/smiles/query_walkers.h"   // QvGetQueryExpr
#include "foundation/kept_scratch.h"

namespace QvChem {

namespace {

// The values of each property kept as columns, lo to hi, by QvScreenProperty; one more column
// holds the atoms (bonds) above hi. Conditions on other values are answered atom by atom.
struct KeptValues {
  // Columns is one more than the number of values from lo to hi. Charge, -8 to 8, has 17 values
  // and 18 columns: charge 0 goes to column 8, and charge 12 to the last, column 17.
  int lo, hi;
  unsigned Columns() const { return static_cast<unsigned>(hi - lo + 2); }
};
// The rows are indexed by the numeric value of QvScreenProperty, so their order must follow that
// enum. Widening a range costs one more column of words per value in each bound target.
constexpr KeptValues kKeptValues[kQvScreenPropertyCount] = {
    {0, 127},  // AtomicNum
    {0, 1},    // Aromatic
    {0, 1},    // InRing
    {-8, 8},   // Charge
    {0, 15},   // Degree
    {0, 7},    // BondOrder
    {0, 1},    // BondAromatic
    {0, 1},    // BondInRing
};

// Atom properties come first in QvScreenProperty and bond properties after them. The index alone
// therefore tells whether a column has bondWords_ or atomWords_ words.
bool IsBondProperty(unsigned property) { return property >= kQvScreenAtomPropertyCount; }

// The ids of the per-atom answers of each marked ring size, asked of the registry (under its
// lock) once.
unsigned MarkedRingSizeMemo(unsigned size) {
  // A function-local static is initialised once even when several threads arrive together, so
  // later calls read the ids without the registry. Entries 0 to 2 stay 0 and name no ring size:
  // callers pass sizes from 3 to the limit.
  static const std::array<unsigned, QvScreenTarget::kMarkedRingSizeLimit + 1> kMemos = [] {
    std::array<unsigned, QvScreenTarget::kMarkedRingSizeLimit + 1> ids{};
    for (unsigned k = 3; k <= QvScreenTarget::kMarkedRingSizeLimit; ++k)
      ids[k] = QvGetScreenRingSizeMemo(k);
    return ids;
  }();
  return kMemos[size];
}

}  // namespace

QvScreenTarget::QvScreenTarget() = default;
QvScreenTarget::~QvScreenTarget() = default;

// Must run before any question is asked, and again for each molecule. It keeps a pointer to mol,
// not a copy, so the molecule has to outlive the binding.
void QvScreenTarget::Bind(const QvMolBase& mol) {
  mol_ = &mol;
  // Generation 0 marks an entry that was never filled. When the counter wraps to 0, every stamp is
  // cleared and counting restarts at 1; otherwise an entry from the earlier round could pass for a
  // current one. A new kind of stamped entry must be cleared here too.
  if (++generation_ == 0) {
    for (Answer& answer : answers_) answer.generation = 0;
    for (Answer& answer : neighbourAnswers_) answer.generation = 0;
    for (SizeWord& entry : ringSizeWords_) entry.generation = 0;
    ringNeighbourGeneration_ = 0;
    for (CycleList& entry : smallCycles_) entry.generation = 0;
    for (CycleGroup& entry : cycleGroups_) entry.generation = 0;
    for (Known& entry : known_) entry.generation = 0;
    for (Rings& entry : rings_) entry.generation = entry.countGeneration = 0;
    for (KeptEntry& entry : kept_) entry.generation = 0;
    generation_ = 1;
  }
  const unsigned maxAtom = mol.GetMaxAtomIdx(), maxBond = mol.GetMaxBondIdx();
  atoms_.clear();
  bonds_.clear();
  adjacency_.clear();
  atomByIdx_.assign(maxAtom, nullptr);
  bondByIdx_.assign(maxBond, nullptr);
  adjacencyStart_.assign(maxAtom, 0);
  adjacencyCount_.assign(maxAtom, 0);
  for (unsigned p = 0; p < kQvScreenPropertyCount; ++p)
    properties_[p].assign(IsBondProperty(p) ? maxBond : maxAtom, 0);
  hvyDegree_.assign(maxAtom, 0);
  std::fill(std::begin(elementCounts_), std::end(elementCounts_), 0u);
  elementMask_ = 0;
  atomsInIndexOrder_ = true;
  hasParallelBonds_ = false;
  atomWords_ = (maxAtom + 63) / 64;
  bondWords_ = (maxBond + 63) / 64;
  // Sets the column offsets and zeroes the words, so it needs atomWords_ and bondWords_ first and
  // must come before the first call of set.
  LayOutPropertyWords();
  // Each value kept, and marked in its property's column.
  const auto set = [this](QvScreenProperty property, unsigned idx, int value) {
    const unsigned p = static_cast<unsigned>(property);
    properties_[p][idx] = value;
    const KeptValues& kept = kKeptValues[p];
    // A value below lo gets no column at all. ConditionWords refuses conditions on such values, so
    // they are answered from properties_, which holds the value unclipped.
    if (value < kept.lo) return;
    const unsigned column = value > kept.hi ? kept.Columns() - 1 : static_cast<unsigned>(value - kept.lo);
    const unsigned words = IsBondProperty(p) ? bondWords_ : atomWords_;
    propertyWords_[propertyAt_[p] + column * words + idx / 64] |= std::uint64_t{1} << (idx % 64);
  };
  for (QvSystem::QvOwnedIter<QvAtomBase> atom(mol.GetAtoms()); atom->IsValid(); atom->Next()) {
    const QvAtomBase* a = atom->Target();
    const unsigned idx = a->GetIdx();
    // The arrays are sized by GetMaxAtomIdx, so an atom with an index at or past it is left out of
    // them.
    if (idx >= maxAtom) continue;
    // The order counts as kept only while indices strictly rise. Together with a full count of
    // atoms this proves that the indices are 0 to n - 1 without gaps.
    if (!atoms_.empty() && idx <= atoms_.back()) atomsInIndexOrder_ = false;
    atoms_.push_back(idx);
    atomByIdx_[idx] = a;
    // Counts for atomic numbers of 255 and above share the last entry.
    ++elementCounts_[std::min(a->GetAtomicNum(), 255u)];
    elementMask_ |= ElementBit(a->GetAtomicNum());
    set(QvScreenProperty::AtomicNum, idx, static_cast<int>(a->GetAtomicNum()));
    set(QvScreenProperty::Aromatic, idx, a->IsAromatic());
    set(QvScreenProperty::InRing, idx, a->IsInRing());
    set(QvScreenProperty::Charge, idx, a->GetFormalCharge());
    set(QvScreenProperty::Degree, idx, static_cast<int>(a->GetExplicitDegree()));
    adjacencyStart_[idx] = static_cast<std::uint32_t>(adjacency_.size());
    // The heavy degree as QvAtomBase counts it, read here with the bonds: the screens ask it
    // of most atoms, and the atom's own answer walks its bonds with an iterator of its own.
    unsigned heavy = 0;
    for (QvSystem::QvOwnedIter<QvBondBase> bond(a->GetBonds()); bond->IsValid(); bond->Next()) {
      const QvBondBase* b = bond->Target();
      const QvAtomBase* nbr = b->GetNbr(a);
      // Counted before the range check below, so the heavy degree includes a non-hydrogen
      // neighbour even when its bond is not entered in adjacency_.
      if (nbr && !nbr->IsHydrogen()) ++heavy;
      const unsigned bondIdx = b->GetIdx();
      if (!nbr || nbr->GetIdx() >= maxAtom || bondIdx >= maxBond) continue;
      adjacency_.push_back({nbr->GetIdx(), bondIdx});
      // A bond is met from both of its atoms. The first meeting records its values, while each
      // meeting adds its own adjacency entry.
      if (!bondByIdx_[bondIdx]) {
        bondByIdx_[bondIdx] = b;
        bonds_.push_back(bondIdx);
        set(QvScreenProperty::BondOrder, bondIdx, static_cast<int>(b->GetOrder()));
        set(QvScreenProperty::BondAromatic, bondIdx, b->IsAromatic());
        set(QvScreenProperty::BondInRing, bondIdx, b->IsInRing());
      }
    }
    adjacencyCount_[idx] = static_cast<std::uint32_t>(adjacency_.size()) - adjacencyStart_[idx];
    hvyDegree_[idx] = heavy;
    // Compares the atom's neighbours pair by pair for two bonds to the same atom. The test on
    // hasParallelBonds_ ends the work for the rest of the molecule once one such pair is found.
    for (std::uint32_t k = adjacencyStart_[idx]; k < adjacency_.size() && !hasParallelBonds_; ++k)
      for (std::uint32_t j = adjacencyStart_[idx]; j < k; ++j)
        if (adjacency_[j].nbr == adjacency_[k].nbr) hasParallelBonds_ = true;
  }
  atomCount_ = static_cast<std::uint32_t>(atoms_.size());
  // The word-based ring walks name an atom by its bit in one 64-bit word and a neighbour by one
  // bit. That needs dense indices below 64, and at most one bond between two atoms, since a second
  // one would vanish in the word.
  small_ = maxAtom <= 64 && atoms_.size() == maxAtom && atomsInIndexOrder_ && !hasParallelBonds_;
  std::fill(std::begin(minNeighbourWords_), std::end(minNeighbourWords_), 0);
  if (small_) {
    for (unsigned idx : atoms_) {
      const std::uint64_t bit = std::uint64_t{1} << idx;
      const unsigned top = std::min<unsigned>(adjacencyCount_[idx], kNeighbourWordMax);
      // Word c collects the atoms with at least c neighbours: an atom with 3 neighbours sets its
      // bit in words 0, 1, 2 and 3. Counts above kNeighbourWordMax have no word of their own.
      for (unsigned count = 0; count <= top; ++count) minNeighbourWords_[count] |= bit;
    }
  }
  // Indices may have gaps, so these words tell which bits stand for real atoms and bonds. Bits
  // uses them for True and to trim the result of Not.
  presentAtoms_.assign(atomWords_, 0);
  presentBonds_.assign(bondWords_, 0);
  for (unsigned idx : atoms_) presentAtoms_[idx / 64] |= std::uint64_t{1} << (idx % 64);
  for (unsigned idx : bonds_) presentBonds_[idx / 64] |= std::uint64_t{1} << (idx % 64);
  QvScreenFeatureMask features;
  int values[kQvScreenAtomPropertyCount];
  for (unsigned idx : atoms_) {
    for (unsigned p = 0; p < kQvScreenAtomPropertyCount; ++p) values[p] = properties_[p][idx];
    features.AddAtom(values);
  }
  for (unsigned idx : bonds_)
    features.AddBond(GetBondOrder(idx), IsAromaticBond(idx), IsRingBond(idx));
  featureMask_ = features.Bits();
  // Offsets into these arrays are held by answers_ and neighbourAnswers_. Emptying them is sound
  // only because the new generation has already made those offsets stale.
  words_.clear();
  lazy_.clear();
  neighbourWords_.clear();
  // -1 means not asked yet; the functions that answer these replace it with 0 or 1 on first use.
  gridShaped_ = explicitH_ = implicitH_ = triangle_ = -1;
  definiteElement_.assign(maxAtom, -1);
}

// Places the columns of all properties one after another in propertyWords_. With 70 atoms a column
// takes 2 words, so the 129 columns of AtomicNum fill words 0 to 257 and those of Aromatic start
// at 258.
void QvScreenTarget::LayOutPropertyWords() {
  std::uint32_t size = 0;
  for (unsigned p = 0; p < kQvScreenPropertyCount; ++p) {
    propertyAt_[p] = size;
    size += kKeptValues[p].Columns() * (IsBondProperty(p) ? bondWords_ : atomWords_);
  }
  propertyWords_.assign(size, 0);
}

// ---- the tests' answers

bool QvScreenTarget::AnswersAsBits(const QvScreenTest& test) {
  // A bit holds only true or false. An undetermined term stays undetermined under Not, but a clear
  // bit would be flipped to true, so a test not marked boolean goes through Evaluate instead.
  if (!test.boolean) return false;
  if (!test.hasRecursive) return true;
  for (const Node& node : test.nodes)
    if (node.op == Node::Recursive && (!node.search->IsCompiled() || node.search->NeedsSearch(*this)))
      return false;
  return true;
}

// Makes the column of a test and files it under test.id with its offset and number of set bits.
// The offset is kept rather than a pointer because words_ grows with later columns and may move.
const QvScreenTarget::Answer& QvScreenTarget::MakeColumn(const QvScreenTest& test) {
  const unsigned words = test.onBonds ? bondWords_ : atomWords_;
  std::uint32_t offset = 0;
  if (AnswersAsBits(test)) {
    // Recursive terms run searches, which make columns of their own: first.
    for (const Node& node : test.nodes)
      if (node.op == Node::Recursive) RecursiveColumn(node);
    // One block of words for the result and scratch blocks behind it. Each step down to a right
    // operand uses one more block, and the tree cannot be deeper than its number of nodes.
    bits_.resize(std::size_t{words} * (test.nodes.size() + 1));
    // Worked out in bits_ and copied afterwards, so the result does not depend on words_ staying
    // in place.
    Bits(test, 0, bits_.data(), words);
    offset = static_cast<std::uint32_t>(words_.size());
    words_.insert(words_.end(), bits_.begin(), bits_.begin() + words);
  } else {
    offset = static_cast<std::uint32_t>(words_.size());
    words_.resize(words_.size() + words, 0);
    for (unsigned idx : test.onBonds ? bonds_ : atoms_)
      // Nested searches of recursive terms may move the columns: indexed afresh.
      if (Evaluate(test, 0, idx) != 0) words_[offset + idx / 64] |= std::uint64_t{1} << (idx % 64);
  }
  unsigned count = 0;
  for (unsigned w = 0; w < words; ++w) count += QvCountWordBits(words_[offset + w]);
  if (test.id >= answers_.size()) answers_.resize(test.id + 1);
  answers_[test.id] = {generation_, offset, count};
  // With a single word per column, the word is also kept directly under the test's id, which
  // spares the way through the offset.
  if (!test.onBonds && atomWords_ == 1) {
    if (test.id >= atomTestWords_.size()) atomTestWords_.resize(test.id + 1);
    atomTestWords_[test.id] = words_[offset];
  }
  return answers_[test.id];
}

// Writes the answer of one node for all atoms or bonds to out and uses the blocks after it as
// scratch. For And(A, Or(B, C)), A lands in block 0, B in block 1 and C in block 2, then the
// results are folded back to the left.
void QvScreenTarget::Bits(const QvScreenTest& test, unsigned node, std::uint64_t* out,
                          unsigned words) {
  const Node& n = test.nodes[node];
  const std::uint64_t* present = test.onBonds ? presentBonds_.data() : presentAtoms_.data();
  switch (n.op) {
    case Node::And:
    case Node::Or: {
      std::uint64_t* right = out + words;
      // The left operand goes first because its own scratch starts at the block that right points
      // to. In the other order it would overwrite the right result.
      Bits(test, n.left, out, words);
      Bits(test, n.right, right, words);
      for (unsigned w = 0; w < words; ++w)
        out[w] = n.op == Node::And ? out[w] & right[w] : out[w] | right[w];
      return;
    }
    case Node::Not:
      Bits(test, n.left, out, words);
      // Flipping also sets the bits of missing indices and those past the last one; the mask
      // removes them, so that they are not counted as matches.
      for (unsigned w = 0; w < words; ++w) out[w] = ~out[w] & present[w];
      return;
    case Node::True: std::copy(present, present + words, out); return;
    case Node::False: std::fill(out, out + words, 0); return;
    case Node::Conditions:
      if (ConditionWords(n, out, words)) return;
      break;
    case Node::RingSize:
      if (RingSizeWords(n.ringSize, out, words)) return;
      break;
    case Node::Recursive: {
      const std::uint32_t offset = RecursiveColumn(n);  // made already: nothing moves
      const std::uint64_t* column = words_.data() + offset;
      std::copy(column, column + words, out);
      return;
    }
    default: break;
  }
  // The atoms (bonds) one by one, for the terms and values not kept as words.
  std::fill(out, out + words, 0);
  for (unsigned idx : test.onBonds ? bonds_ : atoms_)
    if (Evaluate(test, node, idx) != 0) out[idx / 64] |= std::uint64_t{1} << (idx % 64);
}

// Ands the conditions together, each one read as the union of its columns. A Degree condition of
// at least 3 joins columns 3 to 16, the last holding degrees above 15. On false, out may be partly
// written and the caller has to fill it anew; a node without conditions also gives false.
bool QvScreenTarget::ConditionWords(const Node& node, std::uint64_t* out, unsigned words) const {
  for (unsigned k = 0; k < node.conditionCount; ++k) {
    const QvScreenCondition& c = node.conditions[k];
    const unsigned p = static_cast<unsigned>(c.property);
    const KeptValues& kept = kKeptValues[p];
    if (c.value < kept.lo || c.value > kept.hi) return false;
    // The value's column, and for atLeast those of the values above it.
    const unsigned first = static_cast<unsigned>(c.value - kept.lo);
    const unsigned last = c.atLeast ? kept.Columns() - 1 : first;
    const std::uint64_t* columns = propertyWords_.data() + propertyAt_[p];
    for (unsigned w = 0; w < words; ++w) {
      std::uint64_t word = 0;
      for (unsigned column = first; column <= last; ++column) word |= columns[column * words + w];
      out[w] = k == 0 ? word : out[w] & word;
    }
  }
  return node.conditionCount != 0;
}

// Gives false for sizes above the marked limit, which sends Bits to the atom-by-atom way.
bool QvScreenTarget::RingSizeWords(unsigned size, std::uint64_t* out, unsigned words) {
  if (size > kMarkedRingSizeLimit) return false;
  if (words == 1) {
    out[0] = RingSizeWord(size);
    return true;
  }
  const std::int8_t* marks = RingSizeMarks(size);
  std::fill(out, out + words, 0);
  for (unsigned atom : atoms_)
    if (marks[atom] > 0) out[atom / 64] |= std::uint64_t{1} << (atom % 64);
  return true;
}

// Answers one node for one atom or bond with 0 for false, 1 for true and 2 for undetermined.
// Callers compare with 1 or 2 explicitly, since 2 would pass as true in a plain condition.
int QvScreenTarget::Evaluate(const QvScreenTest& test, unsigned node, unsigned idx) {
  const Node& n = test.nodes[node];
  switch (n.op) {
    case Node::False: return 0;
    case Node::True: return 1;
    case Node::Undetermined: return 2;
    case Node::And: {
      // As QvAndExpr: anything but true on the left decides.
      const int left = Evaluate(test, n.left, idx);
      // The operands are not interchangeable: an undetermined left gives 2 even when the right is
      // false, and the right is then not asked.
      return left != 1 ? left : Evaluate(test, n.right, idx);
    }
    case Node::Or: {
      const int left = Evaluate(test, n.left, idx);
      if (left == 1) return 1;
      const int right = Evaluate(test, n.right, idx);
      if (right == 1) return 1;
      // Or is false only when both sides are false. False with undetermined gives 2, while true on
      // either side has already returned 1.
      return left == 0 && right == 0 ? 0 : 2;
    }
    case Node::Not: {
      const int child = Evaluate(test, n.left, idx);
      return child == 2 ? 2 : 1 - child;
    }
    case Node::Conditions:
      for (unsigned k = 0; k < n.conditionCount; ++k) {
        const QvScreenCondition& c = n.conditions[k];
        if (!c.Holds(properties_[static_cast<unsigned>(c.property)][idx])) return 0;
      }
      return 1;
    case Node::RingSize:
      if (n.ringSize <= kMarkedRingSizeLimit) return RingSizeMarks(n.ringSize)[idx];
      // Larger sizes have no walk that marks all atoms at once, so each atom is asked on its own
      // and its answer is kept under the node's memo.
      return LazyAnswer(n.memo, idx, [&] { return QvAtomIsInRingSize(atomByIdx_[idx], n.ringSize); });
    case Node::Recursive:
      if (n.search->IsCompiled() && !n.search->NeedsSearch(*this)) {
        const std::uint32_t offset = RecursiveColumn(n);
        return (words_[offset + idx / 64] >> (idx % 64)) & 1u;
      }
      // The search itself, atom by atom as it is asked, for the warnings it gives.
      return LazyAnswer(n.memo, idx,
                        [&] { return n.expr->IsEquivalent(atomByIdx_[idx]) == QvExprTrue; });
    case Node::Whole:
      return test.onBonds ? n.expr->IsEquivalent(bondByIdx_[idx]).value
                          : n.expr->IsEquivalent(atomByIdx_[idx]).value;
  }
  return 0;
}

// Runs the compiled search of a recursive term once per binding and keeps the matching atoms as a
// column. Memos share answers_ with the test ids, so the two must never coincide. The count is
// left at 0 and is not to be read for these entries.
std::uint32_t QvScreenTarget::RecursiveColumn(const Node& node) {
  if (node.memo < answers_.size() && answers_[node.memo].generation == generation_)
    return answers_[node.memo].offset;
  // The column first, its bits after the search: the search may make columns of its own.
  const std::uint32_t offset = static_cast<std::uint32_t>(words_.size());
  words_.resize(words_.size() + atomWords_, 0);
  const QvScreenSearch& search = *node.search;
  if (search.UsesSmallSearch(*this)) {
    // Held in a local first, because the search may grow words_ and move the place the result goes
    // to.
    const std::uint64_t word = search.WordAtEachAtom(*this);
    words_[offset] = word;
  } else {
    search.MatchAtEachAtom(*this, [&](unsigned atom) {
      words_[offset + atom / 64] |= std::uint64_t{1} << (atom % 64);
    });
  }
  if (node.memo >= answers_.size()) answers_.resize(node.memo + 1);
  answers_[node.memo] = {generation_, offset, 0};
  return offset;
}

// Returns one mark per atom index: -1 for unknown, otherwise the answer. The pointer leads into
// lazy_ and is good only until another memo's marks are added. On return, fresh tells whether
// these marks were made by this call.
std::int8_t* QvScreenTarget::LazyMarks(unsigned memo, bool& fresh) {
  if (memo >= answers_.size()) answers_.resize(memo + 1);
  fresh = answers_[memo].generation != generation_;
  if (fresh) {
    answers_[memo] = {generation_, static_cast<std::uint32_t>(lazy_.size()), 0};
    lazy_.resize(lazy_.size() + atomByIdx_.size(), -1);
  }
  return lazy_.data() + answers_[memo].offset;
}

// Runs compute at most once per atom and binding, then answers from the mark. No pointer is held
// across compute, since a nested search may add marks.
template <class Compute>
int QvScreenTarget::LazyAnswer(unsigned memo, unsigned idx, Compute compute) {
  bool fresh = false;
  if (const std::int8_t known = LazyMarks(memo, fresh)[idx]; known >= 0) return known;
  const std::int8_t answer = compute() ? 1 : 0;
  LazyMarks(memo, fresh)[idx] = answer;  // asking may have moved the marks
  return answer;
}

// Builds for each atom the word of neighbours reached over a bond that passes bondTest. If atom 2
// has a passing bond to 5 and a failing one to 7, its word is 1 << 5, or 32. Neighbour indices
// must be below 64 for the shift. The returned pointer holds until the next set of words is added.
const std::uint64_t* QvScreenTarget::MakeNeighbourWords(const QvScreenTest& bondTest) {
  const std::uint32_t column = ColumnAnswer(bondTest).offset;
  if (bondTest.id >= neighbourAnswers_.size()) neighbourAnswers_.resize(bondTest.id + 1);
  Answer& answer = neighbourAnswers_[bondTest.id];
  answer = {generation_, static_cast<std::uint32_t>(neighbourWords_.size()), 0};
  neighbourWords_.resize(neighbourWords_.size() + atomByIdx_.size(), 0);
  const std::uint64_t* bonds = words_.data() + column;
  std::uint64_t* masks = neighbourWords_.data() + answer.offset;
  for (unsigned atom : atoms_) {
    std::uint64_t mask = 0;
    const Adjacent* nbr = adjacency_.data() + adjacencyStart_[atom];
    for (const Adjacent* end = nbr + adjacencyCount_[atom]; nbr != end; ++nbr)
      mask |= ((bonds[nbr->bond / 64] >> (nbr->bond % 64)) & 1u) << nbr->nbr;
    masks[atom] = mask;
  }
  return masks;
}

// The same kind of words for ring bonds, made on first use in a binding. They live in a fixed
// array of 64, so the pointer itself stays valid, but the content belongs to the current molecule.
const std::uint64_t* QvScreenTarget::RingNeighbourWords() {
  if (ringNeighbourGeneration_ != generation_) {
    ringNeighbourGeneration_ = generation_;
    for (unsigned atom = 0; atom < atomByIdx_.size() && atom < 64; ++atom) {
      std::uint64_t mask = 0;
      const Adjacent* nbr = adjacency_.data() + adjacencyStart_[atom];
      for (const Adjacent* end = nbr + adjacencyCount_[atom]; nbr != end; ++nbr)
        if (IsRingBond(nbr->bond)) mask |= std::uint64_t{1} << nbr->nbr;
      ringNeighbourWords_[atom] = mask;
    }
  }
  return ringNeighbourWords_;
}

std::uint64_t QvScreenTarget::RingAtomWord() const {
  const unsigned p = static_cast<unsigned>(QvScreenProperty::InRing);
  // Picks the column for InRing equal to 1 and returns its first word, which covers atoms 0 to 63
  // only.
  return propertyWords_[propertyAt_[p] + static_cast<unsigned>(1 - kKeptValues[p].lo)];
}

// ---- rings

unsigned QvScreenTarget::GetRingBondCount(unsigned atomIdx) const {
  unsigned count = 0;
  const Adjacent* nbr = adjacency_.data() + adjacencyStart_[atomIdx];
  for (const Adjacent* end = nbr + adjacencyCount_[atomIdx]; nbr != end; ++nbr)
    count += IsRingBond(nbr->bond) ? 1 : 0;
  return count;
}

const std::int8_t* QvScreenTarget::RingSizeMarks(unsigned size) {
  if (size < 3 || size > kMarkedRingSizeLimit) return nullptr;
  bool fresh = false;
  std::int8_t* marks = LazyMarks(MarkedRingSizeMemo(size), fresh);
  // MarkRingsOfSize fills all atoms in one go, so the first atom's mark tells whether the rest are
  // known. The marking must add no other marks to lazy_, because marks points into it.
  if (fresh || (!atoms_.empty() && marks[atoms_.front()] < 0)) MarkRingsOfSize(size, marks);
  return marks;
}

// The atoms in a ring of the given size as one word, for targets whose atom indices stay below 64.
// Sizes under 3 give 0. On small targets SmallCycles overwrites the empty entry just stamped, so
// its cycle list and this word are always made together.
std::uint64_t QvScreenTarget::RingSizeWord(unsigned size) {
  SizeWord& entry = ringSizeWords_[size];
  if (entry.generation == generation_) return entry.word;
  entry = {generation_, 0};
  if (small_ && size >= 3) {
    SmallCycles(size);  // lists the cycles and keeps their word
    return ringSizeWords_[size].word;
  }
  if (const std::int8_t* marks = RingSizeMarks(size))
    for (unsigned atom : atoms_)
      if (marks[atom] > 0) entry.word |= std::uint64_t{1} << atom;
  return entry.word;
}

void QvScreenTarget::MarkRingsOfSize(unsigned size, std::int8_t* marks) {
  // As QvAtomIsInRingSize for every atom at once: the atoms of the simple cycles of size
  // atoms over ring bonds, each cycle walked from its lowest atom through higher ones only,
  // and a walk going on only while it can still close in the steps left.
  for (unsigned atom : atoms_) marks[atom] = 0;
  // A simple cycle needs at least three atoms and cannot have more than the molecule; the marks
  // are already 0.
  if (size < 3 || size > NumAtoms()) return;
  if (small_) {
    const std::uint64_t word = RingSizeWord(size);
    for (unsigned atom : atoms_) marks[atom] = (word >> atom) & 1u;
    return;
  }
  std::vector<unsigned>& path = ringPath_;
  std::vector<unsigned>& distance = ringDistance_;
  std::vector<unsigned>& reached = ringReached_;
  std::vector<std::uint32_t>& next = ringNext_;
  constexpr unsigned kFar = std::numeric_limits<unsigned>::max();
  distance.assign(atomByIdx_.size(), kFar);
  std::vector<std::uint8_t>& onPath = ringOnPath_;
  onPath.assign(atomByIdx_.size(), 0);
  std::vector<std::uint8_t>& onCycle = ringOnCycle_;
  onCycle.assign(atomByIdx_.size(), 0);
  for (unsigned root : atoms_) {
    reached.assign(1, root);
    distance[root] = 0;
    for (std::size_t head = 0; head < reached.size(); ++head) {
      const unsigned atom = reached[head];
      // No atom of a cycle lies more than half its size from the root, so the search stops there.
      // For size 6, atoms at distance 3 are recorded but not followed further.
      if (distance[atom] * 2 >= size) continue;
      unsigned count = 0;
      const Adjacent* nbrs = GetNeighbours(atom, count);
      for (unsigned k = 0; k < count; ++k) {
        const unsigned other = nbrs[k].nbr;
        if (other > root && IsRingBond(nbrs[k].bond) && distance[other] == kFar) {
          distance[other] = distance[atom] + 1;
          reached.push_back(other);
        }
      }
    }
    // path and next are parallel stacks: next[k] is the position of the next neighbour to try for
    // path[k]. They grow and shrink together, which replaces recursion.
    path.assign(1, root);
    next.assign(1, 0);
    onPath[root] = 1;
    while (!path.empty()) {
      const unsigned atom = path.back();
      unsigned count = 0;
      const Adjacent* nbrs = GetNeighbours(atom, count);
      bool extended = false;
      while (next.back() < count) {
        const Adjacent& step = nbrs[next.back()++];
        if (!IsRingBond(step.bond)) continue;
        const unsigned steps = static_cast<unsigned>(path.size());  // atoms on the path
        // The path already has all its atoms, so the only useful step is the bond back to the
        // root; any other neighbour is passed over.
        if (steps == size) {
          if (step.nbr == root)
            for (unsigned on : path) onCycle[on] = 1;
          continue;
        }
        // The new atom would be number steps + 1 and has size - steps bonds left to reach the
        // root. For size 6 with 4 atoms on the path, it must be at distance 2 or less.
        if (step.nbr <= root || onPath[step.nbr] || distance[step.nbr] == kFar ||
            distance[step.nbr] > size - steps)
          continue;
        path.push_back(step.nbr);
        next.push_back(0);
        onPath[step.nbr] = 1;
        extended = true;
        break;
      }
      if (extended) continue;
      // Taken off the path once its neighbours are used up, so that other paths from the same root
      // may pass through it.
      onPath[atom] = 0;
      path.pop_back();
      next.pop_back();
    }
    // Only the atoms this root reached were changed, so resetting those restores kFar throughout
    // without a pass over the molecule.
    for (unsigned atom : reached) distance[atom] = kFar;
  }
  for (unsigned atom : atoms_) marks[atom] = onCycle[atom] && IsRingAtom(atom) ? 1 : 0;
}

// MarkRingsOfSize on a small target with sets of atoms as words: each cycle is walked from
// its lowest atom through higher ones only, a path going on only to atoms near enough the
// root to close in the steps left.
std::uint64_t QvScreenTarget::SmallRingsOfSize(unsigned size, std::vector<std::uint8_t>* cycles) {
  const unsigned n = static_cast<unsigned>(atomByIdx_.size());
  const std::uint64_t ringAtoms = RingAtomWord();
  if (ringAtoms == 0) return 0;
  const std::uint64_t* ringNbrs = RingNeighbourWords();
  // size is at most 64 here, as SmallCycles does not ask for more atoms than the target has, so
  // half fits the 33 entries of reach.
  const unsigned half = size / 2;  // no atom of such a cycle is farther from the root
  std::uint64_t onCycles = 0;
  std::uint64_t reach[33];  // reach[d]: within d steps of the root over higher atoms
  unsigned at[64];
  std::uint64_t candidates[64];
  // The root is the lowest atom of its cycle and needs two higher ones, so the last two indices
  // cannot be roots.
  for (unsigned root = 0; root + 2 < n; ++root) {
    // The bits above root: for root 3, (2 << 3) - 1 is 15, and its complement starts at bit 4.
    const std::uint64_t higher = ~((std::uint64_t{2} << root) - 1);
    // A cycle leaves the root by one higher neighbour and returns by another, so fewer than two
    // rule it out.
    if (QvCountWordBits(ringNbrs[root] & higher) < 2) continue;
    reach[0] = std::uint64_t{1} << root;
    for (unsigned d = 1; d <= half; ++d) {
      std::uint64_t grown = reach[d - 1];
      for (std::uint64_t frontier = reach[d - 1]; frontier != 0; frontier &= frontier - 1)
        grown |= ringNbrs[__builtin_ctzll(frontier)] & higher;
      reach[d] = grown;
    }
    at[0] = root;
    std::uint64_t onPath = std::uint64_t{1} << root;
    unsigned length = 1;  // atoms on the path
    candidates[0] = ringNbrs[root] & higher & reach[std::min(half, size - 1)];
    while (length > 0) {
      std::uint64_t& c = candidates[length - 1];
      // No candidates are left for the last atom, so it comes off the path and the atom before it
      // goes on with its own. Taking off the root ends the loop.
      if (c == 0) {
        onPath &= ~(std::uint64_t{1} << at[--length]);
        continue;
      }
      const unsigned next = static_cast<unsigned>(__builtin_ctzll(c));
      c &= c - 1;
      // The atom just drawn would complete the size. It is checked for a ring bond to the root but
      // not pushed, so the other candidates of the same path follow directly.
      if (length + 1 == size) {
        if ((ringNbrs[next] >> root) & 1u) {
          onCycles |= onPath | (std::uint64_t{1} << next);
          // Each cycle is met in both directions from its root: kept in one.
          if (cycles && at[1] < next) {
            for (unsigned k = 0; k < length; ++k)
              cycles->push_back(static_cast<std::uint8_t>(at[k]));
            cycles->push_back(static_cast<std::uint8_t>(next));
          }
        }
        continue;
      }
      at[length] = next;
      onPath |= std::uint64_t{1} << next;
      // After next is added, an atom placed behind it has size - length - 1 steps to the root. For
      // size 6 and length 3, next is the fourth atom and the fifth must lie within 2 steps.
      candidates[length] =
          ringNbrs[next] & higher & ~onPath & reach[std::min(half, size - length - 1)];
      ++length;
    }
  }
  return onCycles & ringAtoms;
}

// Lists the cycles of one size as runs of size atom indices, with nothing between them. The list
// is given out only up to 16384 entries, which is 2730 cycles of six atoms; beyond that the result
// is null, though the word in ringSizeWords_ is still complete. Small targets only.
const std::vector<std::uint8_t>* QvScreenTarget::SmallCycles(unsigned size) {
  // Beyond this many atoms of cycles the list serves less than the walks it would save.
  constexpr std::size_t kMaxCycleAtoms = 1u << 14;
  CycleList& list = smallCycles_[size];
  if (list.generation != generation_) {
    list.generation = generation_;
    list.atoms.clear();
    const std::uint64_t word = size <= NumAtoms() ? SmallRingsOfSize(size, &list.atoms) : 0;
    ringSizeWords_[size] = {generation_, word};
    list.complete = list.atoms.size() <= kMaxCycleAtoms;
  }
  return list.complete ? &list.atoms : nullptr;
}

// Returns the number of atoms in the largest group of cycles linked by shared atoms, with bit s of
// sizes asking for size s: 96 means sizes 5 and 6. A six-ring and a five-ring sharing two atoms
// give 9. One shared atom is enough to join. No cycle gives 0, and a list that is too long gives
// the largest unsigned value, which is not kept.
unsigned QvScreenTarget::LargestCycleGroup(std::uint32_t sizes) {
  CycleGroup* entry = nullptr;
  for (CycleGroup& kept : cycleGroups_) {
    if (kept.generation == generation_ && kept.sizes == sizes) return kept.atoms;
    if (!entry && kept.generation != generation_) entry = &kept;
  }
  // Groups are disjoint sets of three or more atoms: at most 21 on 64 atoms.
  std::uint64_t groups[32];
  unsigned count = 0;
  for (std::uint32_t bits = sizes; bits != 0; bits &= bits - 1) {
    const unsigned size = static_cast<unsigned>(__builtin_ctz(bits));
    const std::vector<std::uint8_t>* cycles = SmallCycles(size);
    if (!cycles) return std::numeric_limits<unsigned>::max();
    for (std::size_t at = 0; at + size <= cycles->size(); at += size) {
      std::uint64_t group = 0;
      for (unsigned k = 0; k < size; ++k) group |= std::uint64_t{1} << (*cycles)[at + k];
      // A merged group is replaced by the last one, so k stays put to test that one too. One pass
      // is enough: the kept groups are disjoint, so absorbing one cannot create an overlap with
      // another already passed.
      for (unsigned k = 0; k < count;) {
        if ((groups[k] & group) != 0) {
          group |= groups[k];
          groups[k] = groups[--count];
        } else {
          ++k;
        }
      }
      groups[count++] = group;
    }
  }
  unsigned largest = 0;
  for (unsigned k = 0; k < count; ++k) largest = std::max(largest, QvCountWordBits(groups[k]));
  // Stored only if a stale entry was found; with all entries in use for this molecule, the result
  // is simply worked out again next time.
  if (entry) *entry = {generation_, sizes, largest};
  return largest;
}

// Lends out the kept ring list for one size. When known comes back false the list is empty and the
// caller must fill it, because the next call already reports it as known. Sizes outside 3 to 30
// have no list and give null.
std::vector<QvAtomBondSet>* QvScreenTarget::RingsOfSize(unsigned size, bool& known) {
  known = false;
  if (size < 3 || size > 30) return nullptr;
  Rings& entry = rings_[size];
  known = entry.generation == generation_;
  if (!known) {
    entry.generation = generation_;
    entry.rings.clear();
  }
  return &entry.rings;
}

// Works like RingsOfSize with a stamp of its own, so count and list can be known independently.
// While known is false the number still belongs to an earlier molecule and has to be overwritten.
unsigned* QvScreenTarget::RingCount(unsigned size, bool& known) {
  known = false;
  if (size < 3 || size > 30) return nullptr;
  Rings& entry = rings_[size];
  known = entry.countGeneration == generation_;
  entry.countGeneration = generation_;
  return &entry.count;
}

// ---- facts of the molecule

bool QvScreenTarget::IsGridShaped() {
  if (gridShaped_ < 0) gridShaped_ = QvIsGridShapedTarget(*mol_) ? 1 : 0;
  return gridShaped_ == 1;
}

// Marks the neighbours of an atom a, then looks among the neighbours of each of them for another
// marked atom. The answer is kept for the binding.
bool QvScreenTarget::HasTriangle() {
  if (triangle_ >= 0) return triangle_ == 1;
  triangle_ = 0;
  // Each bond (a, b) with a < b: a common neighbour of a and b closes a triangle.
  std::vector<std::uint8_t>& marks = triangleMarks_;  // clear between uses
  if (marks.size() < atomByIdx_.size()) marks.resize(atomByIdx_.size(), 0);
  for (unsigned a : atoms_) {
    unsigned count = 0;
    const Adjacent* nbrs = GetNeighbours(a, count);
    for (unsigned k = 0; k < count; ++k) marks[nbrs[k].nbr] = 1;
    for (unsigned k = 0; k < count && triangle_ == 0; ++k) {
      const unsigned b = nbrs[k].nbr;
      // The bond was already examined from its lower atom.
      if (b < a) continue;
      unsigned far = 0;
      const Adjacent* next = GetNeighbours(b, far);
      for (unsigned j = 0; j < far; ++j)
        if (next[j].nbr != a && marks[next[j].nbr]) triangle_ = 1;
    }
    // Must run before the break: triangleMarks_ is reused without being cleared at the start.
    for (unsigned k = 0; k < count; ++k) marks[nbrs[k].nbr] = 0;
    if (triangle_ == 1) break;
  }
  return triangle_ == 1;
}

bool QvScreenTarget::HasHydrogens(bool explicitOnes) {
  signed char& known = explicitOnes ? explicitH_ : implicitH_;
  if (known < 0)
    known = (explicitOnes ? QvHasExplicitHydrogens(*mol_) : QvHasImplicitHydrogens(*mol_)) ? 1 : 0;
  return known == 1;
}

// True when the atom is a query atom whose expression certainly fixes the atomic number. An atom
// that is not a QvQAtomBase answers false, whatever its element.
bool QvScreenTarget::HasDefiniteElement(unsigned atomIdx) {
  std::int8_t& known = definiteElement_[atomIdx];
  if (known < 0) {
    const auto* atom = dynamic_cast<const QvQAtomBase*>(atomByIdx_[atomIdx]);
    int atomicNum = 0;
    known = atom && QvGetExprAtomicNum(QvGetQueryExpr(*atom), atomicNum) == QvExprTrue ? 1 : 0;
  }
  return known == 1;
}

// Returns the first of count consecutive slots. The atomic addition gives each caller a range of
// its own across threads: after a request for 3 that returns 0, the next one returns 3.
unsigned QvScreenTarget::NewSlots(unsigned count) {
  static std::atomic<unsigned> next{0};
  return next.fetch_add(count);
}

// ---- binding

std::size_t QvScreenTarget::HeldBytes() const {
  // Sums the scratch held by the arrays named here. The scope's destructor decides by this sum
  // whether to keep the target, so a new array that grows with the molecule belongs in the list.
  const auto bytes = [](const auto&... arrays) {
    return (std::size_t{0} + ... + QvSystem::QvScratchBytes(arrays));
  };
  std::size_t held = bytes(atoms_, atomByIdx_, bondByIdx_, bonds_, adjacencyStart_,
                           adjacencyCount_, adjacency_, hvyDegree_, presentAtoms_, presentBonds_,
                           propertyWords_, words_, atomTestWords_, bits_, lazy_, neighbourWords_,
                           ringPath_, ringDistance_, ringReached_, ringNext_, ringOnPath_,
                           ringOnCycle_, definiteElement_, triangleMarks_);
  for (const std::vector<int>& values : properties_) held += bytes(values);
  for (const CycleList& cycles : smallCycles_) held += bytes(cycles.atoms);
  for (const Rings& rings : rings_) held += bytes(rings.rings);
  return held;
}

namespace {

// A stack of targets: the first bound entries are in use and those after them wait for reuse.
// Holding them by pointer keeps their addresses fixed while the vector grows, which target_ and
// lastTarget depend on.
struct TargetPool {
  std::vector<std::unique_ptr<QvScreenTarget>> targets;
  unsigned bound = 0;
};

TargetPool& ThreadTargets() {
  thread_local TargetPool pool;
  return pool;
}

// The target last found or bound on this thread: every pattern of a screen asks for the same
// one, and a plain pointer needs none of the pool's first-use checks.
thread_local QvScreenTarget* lastTarget = nullptr;

}  // namespace

QvScreenTarget* QvScreenTarget::Find(const QvMolBase& mol) {
  // Molecules are told apart by address, not by content.
  if (lastTarget && lastTarget->mol_ == &mol) return lastTarget;
  TargetPool& pool = ThreadTargets();
  // Searches from the innermost binding outwards, so of two scopes on the same molecule the newer
  // one answers.
  for (unsigned k = pool.bound; k-- > 0;)
    if (pool.targets[k]->mol_ == &mol) return lastTarget = pool.targets[k].get();
  return nullptr;
}

QvScreenTargetScope::QvScreenTargetScope(const QvMolBase& mol) {
  TargetPool& pool = ThreadTargets();
  if (pool.bound == pool.targets.size()) pool.targets.emplace_back();
  std::unique_ptr<QvScreenTarget>& target = pool.targets[pool.bound++];
  // The entry is empty when it was just added or when an earlier scope gave up its oversized
  // target.
  if (!target) target = std::make_unique<QvScreenTarget>();
  target_ = target.get();
  target_->Bind(mol);
  lastTarget = target_;
}

// Scopes on a thread must end in the reverse order of their making, on the thread that made them.
// The entry at bound - 1 is taken to be this scope's own target.
QvScreenTargetScope::~QvScreenTargetScope() {
  target_->Unbind();
  TargetPool& pool = ThreadTargets();
  // A target grown past what a thread keeps goes with its molecule.
  if (target_->HeldBytes() > QvSystem::kQvKeptScratchBytes) pool.targets[pool.bound - 1].reset();
  --pool.bound;
  // An outer scope may hold the same molecule: the next Find looks again.
  lastTarget = nullptr;
}

}  // namespace QvChem

#include "chem/screens/screen_search.h"

#include <algorithm>
#include <limits>
#include <map>

#include "chem/perception/rings.h"       // QvDetermineRingSystems
#include "chem/smiles/expr_deduction.h"  // QvGetExprAtomicNum
#include "chem/smiles/matcher.h"         // kQvGridShapedMinAtoms
#include "chem/smiles/search_plan.h"
#include "foundation/error_handler.h"

namespace QvChem {

namespace {

constexpr unsigned kNoIndex = std::numeric_limits<unsigned>::max();
constexpr int kDefaultMaxMatches = 1024;
constexpr unsigned kMarkedRingSizeLimit = QvScreenTarget::kMarkedRingSizeLimit;
using Node = QvScreenTest::Node;

void WarnDefaultLimit() {
  QvSystem::QvErrorHandler::Warning("default number of matches limit reached in substructure search");
}

}  // namespace

// What a walk works in: kept by the target per nesting depth, so that no walk allocates.
struct QvScreenSearch::Scratch : QvScreenTarget::Kept {
  std::vector<unsigned> map;        // pattern atom index -> target atom index
  std::vector<std::uint8_t> used;   // by target atom index; all clear between searches
  std::vector<std::uint32_t> positions;
  std::vector<const std::uint64_t*> atomBits, bondBits;  // per step
  std::vector<unsigned> match, sorted;
  // The atom sets of the unique matches found so far, with an open-addressing index.
  std::vector<unsigned> sets;
  std::vector<std::uint64_t> slotHash;
  std::vector<std::uint32_t> slotSet, slotStamp;
  std::uint32_t stamp = 0;
  unsigned setCount = 0;
  std::vector<std::uint64_t> cycleSets;  // CountCycles
};

// ---- compiling

QvScreenSearch::QvScreenSearch(const QvSubSearch& search, bool anchored)
    : search_(search), anchored_(anchored) {
  if (!search.IsValid()) return;
  const QvSubSearchImpl& impl = search.GetImpl();
  if (!impl.componentGroups.empty() || !impl.reactionRoles.empty() ||
      !impl.atomStereoAtoms.empty() || !impl.neighbourElementAtoms.empty() ||
      !impl.bondStereoBonds.empty() || impl.hasHybridization)
    return;
  const std::vector<const QvSearchStep*>& steps =
      anchored ? impl.plans.anchoredSteps : impl.plans.matchSteps;
  if (steps.empty() || steps[0]->kind != QvSearchStepKind::Start) return;
  std::map<const QvScreenTest*, unsigned> atomCounts, bondCounts;
  constexpr unsigned kMaxIndex = 0xffffu;  // pattern atom indices in a step's 16 bits
  for (std::size_t k = 0; k < steps.size(); ++k) {
    const QvSearchStep& step = *steps[k];
    // One piece only, unless anchored: the identical-piece order of unique matching is not
    // repeated here.
    if (step.kind == QvSearchStepKind::Start && k > 0 && !anchored) return;
    if (step.first > kMaxIndex || step.second > kMaxIndex) return;
    Step compiled;
    StepTests tests;
    compiled.kind = static_cast<std::uint8_t>(step.kind);
    compiled.first = static_cast<std::uint16_t>(step.first);
    compiled.second = static_cast<std::uint16_t>(step.second);
    if (step.kind != QvSearchStepKind::Closure) {
      if (!step.atomExpr) return;
      tests.atom = &QvGetScreenTest(*step.atomExpr, false);
      compiled.atomId = tests.atom->id;
      ++atomCounts[tests.atom];
      gate_.featureMask |= tests.atom->features;
    }
    if (step.kind != QvSearchStepKind::Start) {
      if (!step.bondExpr) return;
      tests.bond = &QvGetScreenTest(*step.bondExpr, true);
      compiled.bondId = tests.bond->id;
      ++bondCounts[tests.bond];
      gate_.featureMask |= tests.bond->features;
    }
    steps_.push_back(compiled);
    stepTests_.push_back(tests);
  }
  // Rarest first: the pre-test stops sooner.
  std::map<unsigned, unsigned> elements;
  for (const QvAtomBase* atom : impl.plans.atoms) {
    atomOrder_.push_back(atom->GetIdx());
    atomSlots_ = std::max(atomSlots_, atom->GetIdx() + 1);
    int atomicNum = 0;
    if (QvGetExprAtomicNum(QvGetPatternExpr(*atom), atomicNum) == QvExprTrue && atomicNum >= 0)
      ++elements[static_cast<unsigned>(atomicNum)];
  }
  for (const auto& [atomicNum, count] : elements) {
    // One atom of an element below 63 is told by the element mask already.
    if (count > 1 || atomicNum >= 63) needs_.push_back({atomicNum, count, nullptr});
    gate_.elementMask |= QvScreenTarget::ElementBit(atomicNum);
  }
  std::sort(needs_.begin(), needs_.end(), [](const Need& a, const Need& b) {
    return QvElementRarity(a.id) < QvElementRarity(b.id);
  });
  testNeedsAt_ = static_cast<std::uint32_t>(needs_.size());
  for (const auto& counts : {atomCounts, bondCounts})
    for (const auto& [test, count] : counts) needs_.push_back({test->id, count, test});
  gate_.atoms = static_cast<std::uint32_t>(atomOrder_.size());
  std::vector<std::uint32_t> systems(std::max(1u, impl.pattern.GetMaxAtomIdx()), 0);
  if (!anchored && QvDetermineRingSystems(impl.pattern, systems.data()) > 0)
    gate_.gridAtoms = kQvGridShapedMinAtoms;
  gate_.matchesHydrogens = impl.matchesHydrogenAtoms;
  gate_.warnsHydrogens = impl.warnHydrogens && impl.matchesHydrogenAtoms != impl.hasMinHCountTerms;
  maxMatches_ = impl.maxMatches > 0 ? static_cast<unsigned>(impl.maxMatches) : 0;
  defaultLimit_ = impl.maxMatches == kDefaultMaxMatches;
  answerId_ = QvNewScreenSearchIds();
  if (!anchored) BreakSymmetry();
  const std::vector<std::uint32_t> cycleSizes = FindPatternCycles();
  FindStar();
  FindCycle();
  FindAlternatives();
  walksSmall_ = steps_.size() <= 64 && atomSlots_ <= 64 && MakeWalkSteps(cycleSizes);
  compiled_ = gate_.compiled = true;
}

QvScreenSearch::~QvScreenSearch() = default;

// Symmetry breaking for searches that only ask which atom sets match: when a permutation of
// the pattern's atoms keeps every atom test and every bond with its test, each match gives
// another with the same atoms, and only one of them need be walked. Ordering the target
// atoms of interchangeable pattern atoms (each atom of largest orbit before the rest of its
// orbit, then the same within its stabiliser) keeps exactly one match of each such family.
void QvScreenSearch::BreakSymmetry() {
  constexpr std::size_t kMaxAtoms = 32, kMaxAutomorphisms = 4096;
  const std::size_t n = atomOrder_.size();
  if (n < 2 || n > kMaxAtoms) return;
  // The pattern by atom position: tests of atoms and bonds.
  std::vector<unsigned> position(atomSlots_, kNoIndex);
  for (std::size_t k = 0; k < n; ++k) position[atomOrder_[k]] = static_cast<unsigned>(k);
  // Tests by id: one id per shared test.
  std::vector<std::uint32_t> atomTest(n, kNoTest);
  std::vector<std::vector<std::uint32_t>> bondTest(n, std::vector<std::uint32_t>(n, kNoTest));
  for (const Step& step : steps_) {
    if (step.kind == QvSearchStepKind::Start) atomTest[position[step.first]] = step.atomId;
    if (step.kind == QvSearchStepKind::Extend) atomTest[position[step.second]] = step.atomId;
    if (step.kind == QvSearchStepKind::Start) continue;
    const unsigned a = position[step.first], b = position[step.second];
    // Two bonds between the same atoms: leave such patterns alone.
    if (a == b || bondTest[a][b] != kNoTest) return;
    bondTest[a][b] = bondTest[b][a] = step.bondId;
  }
  // Every automorphism, by backtracking over the positions in order.
  std::vector<std::vector<unsigned>> automorphisms;
  std::vector<unsigned> image(n, kNoIndex);
  std::vector<std::uint8_t> taken(n, 0);
  std::vector<unsigned> next(n + 1, 0);
  std::size_t depth = 0;
  while (true) {
    if (depth == n) {
      automorphisms.push_back(image);
      if (automorphisms.size() > kMaxAutomorphisms) return;
      --depth;
      taken[image[depth]] = 0;
      image[depth] = kNoIndex;
      continue;
    }
    bool placed = false;
    while (next[depth] < n) {
      const unsigned candidate = next[depth]++;
      if (taken[candidate] || atomTest[candidate] != atomTest[depth]) continue;
      bool fits = true;
      for (std::size_t earlier = 0; earlier < depth && fits; ++earlier)
        fits = bondTest[depth][earlier] == bondTest[candidate][image[earlier]];
      if (!fits) continue;
      image[depth] = candidate;
      taken[candidate] = 1;
      placed = true;
      break;
    }
    if (placed) {
      next[++depth] = 0;
      continue;
    }
    if (depth == 0) break;
    --depth;
    taken[image[depth]] = 0;
    image[depth] = kNoIndex;
  }
  // Orbits and stabilisers: each condition puts one atom's target before another's.
  std::vector<std::pair<unsigned, unsigned>> before;  // positions (a, b): f(a) < f(b)
  while (automorphisms.size() > 1) {
    unsigned best = 0;
    std::size_t bestOrbit = 0;
    for (unsigned v = 0; v < n; ++v) {
      std::vector<std::uint8_t> inOrbit(n, 0);
      std::size_t size = 0;
      for (const auto& sigma : automorphisms)
        if (!inOrbit[sigma[v]]) {
          inOrbit[sigma[v]] = 1;
          ++size;
        }
      if (size > bestOrbit) {
        bestOrbit = size;
        best = v;
      }
    }
    std::vector<std::uint8_t> inOrbit(n, 0);
    for (const auto& sigma : automorphisms) inOrbit[sigma[best]] = 1;
    for (unsigned u = 0; u < n; ++u)
      if (u != best && inOrbit[u]) before.emplace_back(best, u);
    std::vector<std::vector<unsigned>> stabiliser;
    for (auto& sigma : automorphisms)
      if (sigma[best] == best) stabiliser.push_back(std::move(sigma));
    automorphisms = std::move(stabiliser);
  }
  if (before.empty()) return;
  // Each condition is checked by the step that places the later of its two atoms.
  std::vector<std::size_t> placedAt(n, 0);
  for (std::size_t k = 0; k < steps_.size(); ++k) {
    const Step& step = steps_[k];
    if (step.kind == QvSearchStepKind::Start) placedAt[position[step.first]] = k;
    if (step.kind == QvSearchStepKind::Extend) placedAt[position[step.second]] = k;
  }
  // The atom a step places must be greater (b placed later) or smaller than the other.
  std::vector<std::vector<Order>> orders(steps_.size());
  for (const auto& [a, b] : before) {
    const bool bLater = placedAt[b] > placedAt[a];
    orders[bLater ? placedAt[b] : placedAt[a]].push_back(
        {static_cast<std::uint16_t>(atomOrder_[bLater ? a : b]), bLater});
  }
  for (std::size_t k = 0; k < steps_.size(); ++k) {
    steps_[k].orderAt = static_cast<std::uint16_t>(orders_.size());
    steps_[k].orderCount = static_cast<std::uint8_t>(orders[k].size());
    orders_.insert(orders_.end(), orders[k].begin(), orders[k].end());
  }
  symmetric_ = true;
}

// Each closure step closes one cycle: its bond and the tree path (of the extend steps)
// between its two atoms. Cycles beyond the marked sizes, and closures of atoms bonded already
// (no cycle a target without parallel bonds must hold), are passed over.
std::vector<std::uint32_t> QvScreenSearch::FindPatternCycles() {
  const std::size_t slots = atomSlots_;
  std::vector<unsigned> parent(slots, kNoIndex), depth(slots, 0);
  std::vector<std::uint32_t> sizes(slots, 0);
  for (const Step& step : steps_) {
    if (step.kind != QvSearchStepKind::Extend) continue;
    if (step.first >= slots || step.second >= slots) return std::vector<std::uint32_t>(slots, 0);
    parent[step.second] = step.first;
    depth[step.second] = depth[step.first] + 1;
  }
  std::vector<unsigned> cycle;
  std::vector<std::vector<unsigned>> cycles;
  for (const Step& step : steps_) {
    if (step.kind != QvSearchStepKind::Closure) continue;
    unsigned a = step.first, b = step.second;
    if (a >= slots || b >= slots) return std::vector<std::uint32_t>(slots, 0);
    cycle.clear();
    while (a != b) {
      if (depth[a] < depth[b]) std::swap(a, b);
      if (parent[a] == kNoIndex) break;  // another piece: no tree path
      cycle.push_back(a);
      a = parent[a];
    }
    if (a != b) continue;
    cycle.push_back(a);
    if (cycle.size() < 3 || cycle.size() > kMarkedRingSizeLimit) continue;
    for (unsigned atom : cycle) sizes[atom] |= std::uint32_t{1} << cycle.size();
    cycles.push_back(cycle);
  }
  FindRingGroup(cycles);
  std::uint32_t counts[kMarkedRingSizeLimit + 1] = {};
  for (unsigned atom : atomOrder_)
    for (std::uint32_t bits = sizes[atom]; bits != 0; bits &= bits - 1)
      ++counts[__builtin_ctz(bits)];
  for (unsigned size = 3; size <= kMarkedRingSizeLimit; ++size)
    if (counts[size] != 0) ringSizeNeeds_.push_back({size, counts[size]});
  return sizes;
}

void QvScreenSearch::FindRingGroup(const std::vector<std::vector<unsigned>>& cycles) {
  if (cycles.size() < 2) return;
  // Cycles joined through shared atoms, as a union-find over the cycles.
  std::vector<unsigned> parent(cycles.size());
  for (unsigned k = 0; k < parent.size(); ++k) parent[k] = k;
  const auto root = [&](unsigned k) {
    while (parent[k] != k) k = parent[k] = parent[parent[k]];
    return k;
  };
  std::vector<unsigned> owner(atomSlots_, kNoIndex);
  for (unsigned k = 0; k < cycles.size(); ++k)
    for (unsigned atom : cycles[k]) {
      if (owner[atom] == kNoIndex)
        owner[atom] = k;
      else
        parent[root(owner[atom])] = root(k);
    }
  std::vector<unsigned> atoms(cycles.size(), 0), members(cycles.size(), 0);
  std::vector<std::uint32_t> sizes(cycles.size(), 0);
  for (unsigned atom = 0; atom < atomSlots_; ++atom)
    if (owner[atom] != kNoIndex) ++atoms[root(owner[atom])];
  for (unsigned k = 0; k < cycles.size(); ++k) {
    ++members[root(k)];
    sizes[root(k)] |= std::uint32_t{1} << cycles[k].size();
  }
  for (unsigned k = 0; k < cycles.size(); ++k)
    if (members[k] >= 2 && atoms[k] > ringGroupAtoms_) {
      ringGroupAtoms_ = atoms[k];
      ringGroupSizes_ = sizes[k];
    }
}

void QvScreenSearch::FindStar() {
  const std::size_t n = atomOrder_.size();
  if (anchored_ || n < 2 || steps_.size() != n) return;  // closures or several pieces
  const auto isTrue = [](const QvScreenTest* test) {
    return test && test->nodes.size() == 1 && test->nodes[0].op == Node::True;
  };
  // Tests alike: the same, or both true.
  const auto alike = [&](const QvScreenTest* a, const QvScreenTest* b) {
    return a == b || (isTrue(a) && isTrue(b));
  };
  // One start and n - 1 extensions, all of one centre atom: an end of every extension.
  std::vector<unsigned> ends(atomSlots_, 0);
  bool allTrue = true;
  for (std::size_t k = 0; k < steps_.size(); ++k) {
    const Step& step = steps_[k];
    const bool start = step.kind == QvSearchStepKind::Start;
    if (start != (k == 0) || !stepTests_[k].atom) return;
    allTrue = allTrue && isTrue(stepTests_[k].atom);
    if (start) continue;
    if (step.kind != QvSearchStepKind::Extend || !stepTests_[k].bond) return;
    if (!alike(stepTests_[k].bond, stepTests_[1].bond)) return;
    allTrue = allTrue && isTrue(stepTests_[k].bond);
    if (step.first >= atomSlots_ || step.second >= atomSlots_) return;
    ++ends[step.first];
    ++ends[step.second];
  }
  const auto centre = std::find(ends.begin(), ends.end(), n - 1);
  if (centre == ends.end()) return;
  // The step placing the centre, and the leaves' one test.
  std::size_t centreStep = steps_.size();
  const QvScreenTest* leafTest = nullptr;
  for (std::size_t k = 0; k < steps_.size(); ++k) {
    const Step& step = steps_[k];
    const unsigned placed = step.kind == QvSearchStepKind::Start ? step.first : step.second;
    if (placed == static_cast<unsigned>(centre - ends.begin()) && centreStep == steps_.size()) {
      centreStep = k;
      continue;
    }
    if (leafTest && !alike(stepTests_[k].atom, leafTest)) return;
    leafTest = stepTests_[k].atom;
    starLeafStep_ = static_cast<std::uint32_t>(k);
  }
  // With one leaf, the two atoms take each other's part: only alike they count as one.
  if (centreStep == steps_.size() || (n == 2 && !alike(stepTests_[centreStep].atom, leafTest)))
    return;
  starCentreStep_ = static_cast<std::uint32_t>(centreStep);
  starBondStep_ = 1;
  starAllTrue_ = allTrue;
  starLeaves_ = static_cast<unsigned>(n - 1);
}

void QvScreenSearch::FindCycle() {
  const std::size_t n = atomOrder_.size();
  if (anchored_ || n < 3 || n > kMarkedRingSizeLimit || steps_.size() != n + 1) return;
  // One piece of n atoms and n bonds, every atom on two of them: one cycle.
  std::vector<unsigned> degree(atomSlots_, 0);
  const std::uint32_t atomId = steps_[0].atomId, bondId = steps_[1].bondId;
  for (std::size_t k = 0; k < steps_.size(); ++k) {
    const Step& step = steps_[k];
    if (step.kind == QvSearchStepKind::Start) {
      if (k != 0) return;
      continue;
    }
    if (step.bondId != bondId || step.first >= atomSlots_ || step.second >= atomSlots_) return;
    if (step.kind != QvSearchStepKind::Closure && step.atomId != atomId) return;
    ++degree[step.first];
    ++degree[step.second];
  }
  for (unsigned atom : atomOrder_)
    if (degree[atom] != 2) return;
  cycleSize_ = static_cast<unsigned>(n);
}

void QvScreenSearch::FindAlternatives() {
  if (anchored_ || steps_.size() != 1) return;
  const QvScreenTest& test = *stepTests_[0].atom;
  bool any = false;
  for (const Node& node : test.nodes) {
    if (node.op != Node::Or && node.op != Node::Recursive) return;
    any |= node.op == Node::Recursive;
  }
  orOfRecursive_ = any && test.boolean;
}

bool QvScreenSearch::MakeWalkSteps(const std::vector<std::uint32_t>& cycleSizes) {
  // By step, the index of its bond test among bondTests_.
  std::vector<std::uint8_t> bondTestOf(steps_.size(), kNoBond);
  for (std::size_t k = 0; k < steps_.size(); ++k) {
    const QvScreenTest* bond = stepTests_[k].bond;
    if (!bond) continue;
    std::size_t b = 0;
    while (b < bondTests_.size() && bondTests_[b] != bond) ++b;
    if (b == kNoBond) return false;
    if (b == bondTests_.size()) bondTests_.push_back(bond);
    bondTestOf[k] = static_cast<std::uint8_t>(b);
  }
  // The distinct pattern neighbours of each atom: on a target without parallel bonds its
  // image has at least as many.
  std::vector<std::vector<unsigned>> patternNeighbours(atomSlots_);
  for (const Step& step : steps_) {
    if (step.kind == QvSearchStepKind::Start) continue;
    if (step.first >= atomSlots_ || step.second >= atomSlots_) return false;
    for (const auto& [from, to] : {std::pair{step.first, step.second}, {step.second, step.first}}) {
      std::vector<unsigned>& list = patternNeighbours[from];
      if (std::find(list.begin(), list.end(), to) == list.end()) list.push_back(to);
    }
  }
  const auto placedBy = [](const Step& step) {
    return step.kind == QvSearchStepKind::Start ? step.first : step.second;
  };
  // The walk depth of each pattern atom: its step among those that place an atom.
  std::vector<std::uint32_t> depthOfAtom(atomSlots_, 0);
  std::uint32_t depth = 0;
  for (const Step& step : steps_) {
    if (step.kind == QvSearchStepKind::Closure) continue;
    if (placedBy(step) >= atomSlots_) return false;
    depthOfAtom[placedBy(step)] = depth++;
  }
  // Each closure is checked by the step that places the later of its atoms.
  std::vector<std::vector<WalkClosure>> closures(depth);
  for (std::size_t k = 0; k < steps_.size(); ++k) {
    const Step& step = steps_[k];
    if (step.kind != QvSearchStepKind::Closure) continue;
    const bool secondLater = depthOfAtom[step.second] > depthOfAtom[step.first];
    closures[depthOfAtom[secondLater ? step.second : step.first]].push_back(
        {secondLater ? step.first : step.second, bondTestOf[k]});
  }
  for (std::size_t k = 0; k < steps_.size(); ++k) {
    const Step& source = steps_[k];
    if (source.kind == QvSearchStepKind::Closure) continue;
    const unsigned placed = placedBy(source);
    const std::vector<WalkClosure>& closing = closures[depthOfAtom[placed]];
    if (closing.size() > 0xff) return false;
    WalkStep step{};
    step.placed = static_cast<std::uint16_t>(placed);
    step.anchor = source.kind == QvSearchStepKind::Extend ? source.first : kNoAnchor;
    step.orderAt = source.orderAt;
    step.orderCount = source.orderCount;
    step.closureAt = static_cast<std::uint16_t>(walkClosures_.size());
    step.closureCount = static_cast<std::uint8_t>(closing.size());
    walkClosures_.insert(walkClosures_.end(), closing.begin(), closing.end());
    step.bondTest = bondTestOf[k];
    const WalkKind kind{
        source.atomId, cycleSizes[placed],
        static_cast<std::uint8_t>(std::min<std::size_t>(patternNeighbours[placed].size(),
                                                        QvScreenTarget::kNeighbourWordMax))};
    std::size_t at = 0;
    while (at < walkKinds_.size() &&
           (walkKinds_[at].atomId != kind.atomId || walkKinds_[at].sizes != kind.sizes ||
            walkKinds_[at].degree != kind.degree))
      ++at;
    if (at == walkKinds_.size()) walkKinds_.push_back(kind);
    step.kind = static_cast<std::uint8_t>(at);
    walkSteps_.push_back(step);
  }
  return !walkSteps_.empty();
}

// ---- answering

bool QvScreenSearch::PassesNeeds(QvScreenTarget& target) const {
  if (RulesOut(gate_, target)) return false;
  const Need* needs = needs_.data();
  for (std::uint32_t k = 0; k < testNeedsAt_; ++k)
    if (target.CountAtomsOfElement(needs[k].id) < needs[k].count) return false;
  for (const Need *need = needs + testNeedsAt_, *end = needs + needs_.size(); need != end; ++need)
    if (target.CountPassing(*need->test, need->id) < need->count) return false;
  return true;
}

unsigned QvScreenSearch::Search(QvScreenTarget& target, Mode mode,
                                const std::function<bool(const unsigned*)>* visit,
                                bool stopAtFirst) const {
  if (mode == Mode::Exists && orOfRecursive_) {
    bool found = false;
    if (ExistsAlternative(target, found)) return found ? 1 : 0;
  }
  if (!PassesNeeds(target)) return 0;
  // Ways that walk no match in QvSubSearch's order serve where only the atom sets matter.
  const bool setsOnly = mode == Mode::Exists || (mode == Mode::Unique && !visit);
  unsigned found = 0;
  if (setsOnly && starLeaves_ != 0 && CountStar(target, mode == Mode::Unique, found)) return found;
  if (setsOnly && UsesSmallSearch(target)) {
    if (cycleSize_ != 0 && CountCycles(target, mode == Mode::Unique, found)) return found;
    return SearchSmall(target, mode == Mode::Unique, nullptr);
  }
  return SearchByRun(target, mode, visit, stopAtFirst);
}

bool QvScreenSearch::ExistsAlternative(QvScreenTarget& target, bool& found) const {
  const QvScreenTest& test = *stepTests_[0].atom;
  if (!target.IsSmall() || target.NumAtoms() == 0 || RulesOut(gate_, target)) return false;
  // A column made already answers at once.
  if (target.IsColumnMade(test)) return false;
  found = false;
  for (const Node& node : test.nodes) {
    if (node.op != Node::Recursive) continue;
    const QvScreenSearch& term = *node.search;
    // Only where the column would take the term's answers from its walk on a small target.
    if (!term.IsCompiled() || term.NeedsSearch(target) || !term.UsesSmallSearch(target))
      return false;
    if (term.ExistsAnywhere(target)) return found = true;
  }
  return true;
}

bool QvScreenSearch::ExistsAnywhere(QvScreenTarget& target) const {
  if (!PassesNeeds(target)) return false;
  if (gate_.atoms == 1) return target.CountPassing(*stepTests_[0].atom) != 0;
  return SearchSmall(target, false, nullptr) != 0;
}

bool QvScreenSearch::CountStar(QvScreenTarget& target, bool count, unsigned& found) const {
  // Every leaf and bond passes the same test, so a match is a centre and starLeaves_
  // distinct neighbours passing them: one exists where an atom passing the centre's test has
  // that many. Distinct such choices may share their atom set only where two of its atoms
  // are bonded to all the others, which (with two or more leaves) makes a triangle; without
  // one, and without parallel bonds, the atom sets number the sum over centres of
  // C(passing neighbours, leaves) (half of it, for one leaf, centre and leaf being alike).
  if (target.HasParallelBonds()) return false;
  if (!starAllTrue_ && !UsesSmallSearch(target)) return false;
  const unsigned k = starLeaves_;
  if (count && k >= 2 && target.HasTriangle()) return false;
  // The centres and, by atom, the neighbours passing the leaf and bond tests, on small
  // targets; degrees where every test is true.
  std::uint64_t centres = 0, leaves = 0;
  const std::uint64_t* neighbours = nullptr;
  if (!starAllTrue_) {
    neighbours = target.NeighbourWords(*stepTests_[starBondStep_].bond);
    centres = target.AtomTestWord(steps_[starCentreStep_].atomId);
    leaves = target.AtomTestWord(steps_[starLeafStep_].atomId);
  }
  const auto passing = [&](unsigned atom) -> std::uint64_t {
    unsigned degree = 0;
    target.GetNeighbours(atom, degree);
    return starAllTrue_ ? degree
                        : QvCountWordBits(neighbours[atom] & leaves & ~(std::uint64_t{1} << atom));
  };
  const auto isCentre = [&](unsigned atom) {
    return starAllTrue_ || ((centres >> atom) & 1u) != 0;
  };
  if (!count) {
    found = 0;
    for (unsigned atom : target.GetAtomOrder())
      if (isCentre(atom) && passing(atom) >= k) {
        found = 1;
        break;
      }
    return true;
  }
  std::uint64_t total = 0;
  for (unsigned atom : target.GetAtomOrder()) {
    if (!isCentre(atom)) continue;
    const std::uint64_t degree = passing(atom);
    if (degree < k) continue;
    std::uint64_t ways = 1;
    for (unsigned j = 0; j < k; ++j) ways = ways * (degree - j) / (j + 1);
    total += ways;
  }
  if (k == 1) total /= 2;
  found = static_cast<unsigned>(maxMatches_ && total >= maxMatches_ ? maxMatches_ : total);
  if (defaultLimit_ && found == maxMatches_) WarnDefaultLimit();
  return true;
}

// The walk's matches of a one-cycle pattern are the target's cycles of its size whose atoms
// pass the atom test (and lie on ring atoms, as the walk's ring-size marks ask) and whose
// bonds pass the bond test, one per atom set. The target's cycles run over ring bonds, so
// they tell the matches only where every bond passing the test is a ring bond.
bool QvScreenSearch::CountCycles(QvScreenTarget& target, bool count, unsigned& found) const {
  const std::vector<std::uint8_t>* cycles = target.SmallCycles(cycleSize_);
  if (!cycles) return false;
  const std::uint64_t* masks = target.NeighbourWords(*stepTests_[1].bond);
  const std::uint64_t* ringNbrs = target.RingNeighbourWords();
  for (unsigned atom : target.GetAtomOrder())
    if ((masks[atom] & ~ringNbrs[atom]) != 0) return false;
  const std::uint64_t atomWord = target.AtomTestWord(steps_[0].atomId) & target.RingAtomWord();
  Scratch& x = target.TakeScratch<Scratch>();
  std::vector<std::uint64_t>& kept = x.cycleSets;
  kept.clear();
  found = 0;
  const std::uint8_t* atoms = cycles->data();
  for (const std::uint8_t *cycle = atoms, *end = atoms + cycles->size(); cycle != end;
       cycle += cycleSize_) {
    std::uint64_t set = 0;
    bool passes = true;
    for (unsigned k = 0; k < cycleSize_ && passes; ++k) {
      const unsigned next = cycle[k + 1 < cycleSize_ ? k + 1 : 0];
      set |= std::uint64_t{1} << cycle[k];
      passes = ((masks[cycle[k]] >> next) & 1u) != 0;
    }
    if (!passes || (set & ~atomWord) != 0) continue;
    if (!count) {
      found = 1;
      break;
    }
    kept.push_back(set);
  }
  if (count) {
    std::sort(kept.begin(), kept.end());
    found = static_cast<unsigned>(std::unique(kept.begin(), kept.end()) - kept.begin());
  }
  target.ReleaseScratch();
  // At the limit the walk's warning and stop apply: it answers.
  return !count || !maxMatches_ || found < maxMatches_;
}

// One backtracking search over the compiled steps, as QvSubSearch's matcher walks its plan:
// the same candidates in the same order, so that limited and first-found answers agree.
class QvScreenSearch::Run {
 public:
  // ordered: walk only the matches in symmetry-breaking order.
  Run(const QvScreenSearch& search, QvScreenTarget& target, bool ordered = false)
      : s_(search), t_(target), x_(target.TakeScratch<Scratch>()), ordered_(ordered) {
    const std::size_t n = s_.steps_.size();
    x_.map.assign(s_.atomSlots_, kNoIndex);
    if (x_.used.size() < t_.GetMaxAtomIdx()) x_.used.resize(t_.GetMaxAtomIdx(), 0);
    x_.positions.resize(n);
    x_.atomBits.resize(n);
    x_.bondBits.resize(n);
    // Every column the steps read, then their addresses: making one may move the others,
    // and none is made while the walk runs.
    for (const StepTests& tests : s_.stepTests_) {
      if (tests.atom) t_.Column(*tests.atom);
      if (tests.bond) t_.Column(*tests.bond);
    }
    for (std::size_t k = 0; k < n; ++k) {
      const StepTests& tests = s_.stepTests_[k];
      x_.atomBits[k] = tests.atom ? t_.Column(*tests.atom) : nullptr;
      x_.bondBits[k] = tests.bond ? t_.Column(*tests.bond) : nullptr;
    }
  }

  ~Run() {
    Clear();
    t_.ReleaseScratch();
  }

  // Forgets the atom sets of earlier unique matches.
  void StartUnique() {
    if (++x_.stamp == 0) {
      std::fill(x_.slotStamp.begin(), x_.slotStamp.end(), 0u);
      x_.stamp = 1;
    }
    x_.sets.clear();
    x_.setCount = 0;
  }

  // Takes back every placed atom.
  void Clear() {
    for (unsigned p : s_.atomOrder_) {
      if (x_.map[p] != kNoIndex) x_.used[x_.map[p]] = 0;
      x_.map[p] = kNoIndex;
    }
  }

  void Place(unsigned patternIdx, unsigned atomIdx) {
    x_.map[patternIdx] = atomIdx;
    x_.used[atomIdx] = 1;
  }

  // Walks steps[first..]; calls complete() at each full match, which returns true to stop.
  template <class Complete>
  void Walk(std::size_t first, Complete complete) {
    const std::size_t n = s_.steps_.size();
    std::size_t depth = first;
    bool entering = true;
    for (;;) {
      if (entering) {
        if (depth == n) {
          if (complete()) return;
          entering = false;
          continue;
        }
        if (s_.steps_[depth].kind == QvSearchStepKind::Closure) {
          if (Close(depth)) {
            ++depth;
          } else {
            entering = false;
          }
          continue;
        }
        x_.positions[depth] = 0;
      } else {
        if (depth == first) return;
        --depth;
        const Step& step = s_.steps_[depth];
        if (step.kind == QvSearchStepKind::Closure) continue;
        Unplace(step.kind == QvSearchStepKind::Start ? step.first : step.second);
      }
      if (PlaceNext(depth)) {
        ++depth;
        entering = true;
      } else {
        entering = false;
      }
    }
  }

  // The current match's target atoms in pattern atom order.
  const unsigned* Match() {
    x_.match.clear();
    for (unsigned p : s_.atomOrder_) x_.match.push_back(x_.map[p]);
    return x_.match.data();
  }

  // True when the current match covers an atom set not seen before in this search.
  bool IsNewAtomSet() {
    const std::size_t width = s_.atomOrder_.size();
    x_.sorted.assign(x_.match.begin(), x_.match.end());
    std::sort(x_.sorted.begin(), x_.sorted.end());
    std::uint64_t hash = 1469598103934665603ull;
    for (unsigned atom : x_.sorted) hash = (hash ^ atom) * 1099511628211ull;
    if (2 * (x_.setCount + 1) > x_.slotHash.size()) Grow(width);
    const std::size_t mask = x_.slotHash.size() - 1;
    for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
      if (x_.slotStamp[slot] != x_.stamp) {
        x_.slotStamp[slot] = x_.stamp;
        x_.slotHash[slot] = hash;
        x_.slotSet[slot] = static_cast<std::uint32_t>(x_.sets.size());
        x_.sets.insert(x_.sets.end(), x_.sorted.begin(), x_.sorted.end());
        ++x_.setCount;
        return true;
      }
      if (x_.slotHash[slot] == hash &&
          std::equal(x_.sorted.begin(), x_.sorted.end(), x_.sets.begin() + x_.slotSet[slot]))
        return false;
    }
  }

  bool TouchesUndefinedElement() {
    for (unsigned atom : x_.match)
      if (!t_.HasDefiniteElement(atom)) return true;
    return false;
  }

 private:
  void Unplace(unsigned patternIdx) {
    const unsigned atom = x_.map[patternIdx];
    if (atom != kNoIndex) x_.used[atom] = 0;
    x_.map[patternIdx] = kNoIndex;
  }

  static bool Bit(const std::uint64_t* bits, unsigned idx) { return (bits[idx / 64] >> (idx % 64)) & 1u; }

  // The symmetry-breaking order of the atom the step places against those placed before.
  bool InOrder(const Step& step, unsigned atom) const {
    for (const Order *o = s_.orders_.data() + step.orderAt, *end = o + step.orderCount; o != end;
         ++o)
      if ((atom > x_.map[o->other]) != o->greater) return false;
    return true;
  }

  bool Close(std::size_t depth) {
    const Step& step = s_.steps_[depth];
    const unsigned bgn = x_.map[step.first], end = x_.map[step.second];
    if (bgn == kNoIndex || end == kNoIndex) return false;
    unsigned count = 0;
    const QvScreenTarget::Adjacent* nbrs = t_.GetNeighbours(bgn, count);
    for (unsigned k = 0; k < count; ++k)
      if (nbrs[k].nbr == end) return Bit(x_.bondBits[depth], nbrs[k].bond);
    return false;
  }

  bool PlaceNext(std::size_t depth) {
    const Step& step = s_.steps_[depth];
    std::uint32_t& position = x_.positions[depth];
    const std::uint64_t* atomBits = x_.atomBits[depth];
    if (step.kind == QvSearchStepKind::Extend) {
      const unsigned anchor = x_.map[step.first];
      if (anchor == kNoIndex) return false;
      unsigned count = 0;
      const QvScreenTarget::Adjacent* nbrs = t_.GetNeighbours(anchor, count);
      const std::uint64_t* bondBits = x_.bondBits[depth];
      while (position < count) {
        const QvScreenTarget::Adjacent& next = nbrs[position++];
        if (x_.used[next.nbr] || !Bit(bondBits, next.bond) || !Bit(atomBits, next.nbr)) continue;
        if (ordered_ && !InOrder(step, next.nbr)) continue;
        Place(step.second, next.nbr);
        return true;
      }
      return false;
    }
    const unsigned maxIdx = t_.GetMaxAtomIdx();
    if (t_.AtomsInIndexOrder()) {
      // Candidates in index order are the set bits of the start test from the position on.
      const unsigned words = (maxIdx + 63) / 64;
      while (position < maxIdx) {
        unsigned word = position / 64;
        std::uint64_t bits = atomBits[word] & (~std::uint64_t{0} << (position % 64));
        while (bits == 0 && ++word < words) bits = atomBits[word];
        if (bits == 0) {
          position = maxIdx;
          return false;
        }
        const unsigned idx = word * 64 + static_cast<unsigned>(__builtin_ctzll(bits));
        position = idx + 1;
        if (x_.used[idx]) continue;
        Place(step.first, idx);
        return true;
      }
      return false;
    }
    const std::vector<unsigned>& atoms = t_.GetAtomOrder();
    while (position < atoms.size()) {
      const unsigned idx = atoms[position++];
      if (x_.used[idx] || !Bit(atomBits, idx)) continue;
      Place(step.first, idx);
      return true;
    }
    return false;
  }

  void Grow(std::size_t width) {
    const std::size_t size = std::max<std::size_t>(64, x_.slotHash.size() * 2);
    x_.slotHash.assign(size, 0);
    x_.slotSet.assign(size, 0);
    x_.slotStamp.assign(size, 0);
    if (++x_.stamp == 0) x_.stamp = 1;
    const std::size_t mask = size - 1;
    for (std::size_t at = 0; at + width <= x_.sets.size(); at += width) {
      std::uint64_t hash = 1469598103934665603ull;
      for (std::size_t k = 0; k < width; ++k) hash = (hash ^ x_.sets[at + k]) * 1099511628211ull;
      std::size_t slot = hash & mask;
      while (x_.slotStamp[slot] == x_.stamp) slot = (slot + 1) & mask;
      x_.slotStamp[slot] = x_.stamp;
      x_.slotHash[slot] = hash;
      x_.slotSet[slot] = static_cast<std::uint32_t>(at);
    }
  }

  const QvScreenSearch& s_;
  QvScreenTarget& t_;
  Scratch& x_;
  bool ordered_;
};

// The walk on a target of at most 64 atoms indexed 0 to n - 1, where sets of atoms are words:
// the candidates of a step are the anchor's neighbours across bonds passing the bond test, and
// passing the atom test, less the atoms in use and those the symmetry order rules out, all in
// one word. Candidates come in index order rather than bond order, so it serves only where
// the order of matches cannot matter: whether there is a match (anchored on one atom, or
// anywhere), and how many atom sets match.
unsigned QvScreenSearch::SearchSmall(QvScreenTarget& target, bool count,
                                     const std::function<bool(const unsigned*)>* visit,
                                     std::uint64_t* anchorWord) const {
  constexpr unsigned kMaxSteps = 64;
  const std::size_t n = walkSteps_.size();
  std::uint64_t sizeWords[kMarkedRingSizeLimit + 1];
  for (const RingSizeNeed& need : ringSizeNeeds_) {
    sizeWords[need.size] = target.RingSizeWord(need.size);
    if (QvCountWordBits(sizeWords[need.size]) < need.count) return 0;
  }
  if (ringGroupAtoms_ != 0 && target.LargestCycleGroup(ringGroupSizes_) < ringGroupAtoms_) return 0;
  std::uint64_t kindMask[kMaxSteps], candidates[kMaxSteps + 1];
  const WalkStep* walkSteps = walkSteps_.data();
  // Atoms with fewer neighbours than the pattern atom has bonds cannot take its place: cut
  // once here rather than met again at every placement. The pre-test made the atom tests'
  // words; a step no atom can take means no match, told before any neighbour word is made.
  bool empty = false;
  for (std::size_t k = 0; k < walkKinds_.size(); ++k) {
    const WalkKind& kind = walkKinds_[k];
    std::uint64_t mask = target.AtomTestWord(kind.atomId) & target.MinNeighbourWord(kind.degree);
    for (std::uint32_t bits = kind.sizes; bits != 0; bits &= bits - 1)
      mask &= sizeWords[__builtin_ctz(bits)];
    kindMask[k] = mask;
    empty |= mask == 0;
  }
  if (empty) return 0;
  // Every bond test's neighbour words first, then their addresses: making one may move the
  // others.
  const std::uint64_t* neighbours[kNoBond];
  for (const QvScreenTest* bondTest : bondTests_) target.NeighbourWords(*bondTest);
  for (std::size_t b = 0; b < bondTests_.size(); ++b)
    neighbours[b] = target.NeighbourWords(*bondTests_[b]);
  const WalkClosure* closures = walkClosures_.data();
  const Order* orders = orders_.data();
  Scratch* x = nullptr;
  if (count) {
    x = &target.TakeScratch<Scratch>();
    if (++x->stamp == 0) {
      std::fill(x->slotStamp.begin(), x->slotStamp.end(), 0u);
      x->stamp = 1;
    }
    if (x->slotHash.size() < 64) {
      x->slotHash.assign(64, 0);
      x->slotSet.assign(64, 0);
      x->slotStamp.assign(64, 0);
    }
  }
  const bool ordered = symmetric_;
  // The target atom placed for each pattern atom.
  unsigned map[kMaxSteps];
  // The atoms in use on entering each depth: placing an atom there starts from them, so
  // backing up only moves the depth. The end has no candidates.
  std::uint64_t usedBefore[kMaxSteps];
  candidates[n] = 0;
  // The walk from one anchor (or from none): what the search answers. Made for each way of
  // counting and ordering, so that the loop tests neither.
  const auto walk = [&]<bool kCount, bool kOrdered>(unsigned from) {
    std::uint64_t used = 0;
    std::size_t first = 0;
    if (from != kNoIndex) {
      map[walkSteps[0].placed] = from;
      used = std::uint64_t{1} << from;
      first = 1;
    }
    unsigned found = 0;
    std::size_t depth = first;
    for (;;) {
      // Entering depth: a full match, or the candidates to make.
      if (depth == n) {
        if (!kCount) return 1u;
        if (IsNewMask(*x, used, found)) {
          ++found;
          if (visit) {
            unsigned atoms[kMaxSteps];
            for (std::size_t k = 0; k < atomOrder_.size(); ++k) atoms[k] = map[atomOrder_[k]];
            if (!(*visit)(atoms)) return found;
          }
          if (maxMatches_ && found >= maxMatches_) return found;
        }
      } else {
        const WalkStep& step = walkSteps[depth];
        std::uint64_t c = kindMask[step.kind] & ~used;
        // A step with an anchor places across a bond: it has a bond test.
        if (step.anchor != kNoAnchor) c &= neighbours[step.bondTest][map[step.anchor]];
        if (step.closureCount != 0) {
          for (const WalkClosure *j = closures + step.closureAt, *end = j + step.closureCount;
               j != end; ++j)
            c &= neighbours[j->bondTest][map[j->other]];
        }
        if (kOrdered && step.orderCount != 0) {
          for (const Order *o = orders + step.orderAt, *end = o + step.orderCount; o != end;
               ++o) {
            const std::uint64_t upTo = (std::uint64_t{2} << map[o->other]) - 1;
            c &= o->greater ? ~upTo : upTo >> 1;
          }
        }
        candidates[depth] = c;
        usedBefore[depth] = used;
      }
      // Back up to the deepest depth with a candidate left, and place it.
      for (;;) {
        std::uint64_t& c = candidates[depth];
        if (c != 0) {
          const unsigned atom = static_cast<unsigned>(__builtin_ctzll(c));
          c &= c - 1;
          map[walkSteps[depth].placed] = atom;
          used = usedBefore[depth] | std::uint64_t{1} << atom;
          ++depth;
          break;
        }
        if (depth == first) return found;
        --depth;
      }
    }
  };
  // With anchorWord, the first step's test picks the anchors and the steps' words serve every
  // one of them. One call of each walk, so that it is compiled inline.
  std::uint64_t anchors = anchorWord ? kindMask[walkSteps[0].kind] : 0;
  unsigned found = 0;
  for (;;) {
    unsigned from = kNoIndex;
    if (anchorWord) {
      if (anchors == 0) return 0;
      from = static_cast<unsigned>(__builtin_ctzll(anchors));
      anchors &= anchors - 1;
    }
    if (count)
      found = ordered ? walk.template operator()<true, true>(from)
                      : walk.template operator()<true, false>(from);
    else
      found = ordered ? walk.template operator()<false, true>(from)
                      : walk.template operator()<false, false>(from);
    if (!anchorWord) break;
    if (found != 0) *anchorWord |= std::uint64_t{1} << from;
  }
  if (x) target.ReleaseScratch();
  if (count && defaultLimit_ && found == maxMatches_) WarnDefaultLimit();
  return found;
}

// Whether the atom set is new among the count so far, kept in an open-addressing table.
bool QvScreenSearch::IsNewMask(Scratch& x, std::uint64_t atoms, unsigned count) {
  if (2 * (count + 1) > x.slotHash.size()) {
    std::vector<std::uint64_t> kept;
    for (std::size_t k = 0; k < x.slotHash.size(); ++k)
      if (x.slotStamp[k] == x.stamp) kept.push_back(x.slotHash[k]);
    const std::size_t size = x.slotHash.size() * 2;
    x.slotHash.assign(size, 0);
    x.slotSet.assign(size, 0);
    x.slotStamp.assign(size, 0);
    for (std::uint64_t mask : kept) {
      std::size_t slot = (mask * 0x9E3779B97F4A7C15ull) >> 32 & (size - 1);
      while (x.slotStamp[slot] == x.stamp) slot = (slot + 1) & (size - 1);
      x.slotStamp[slot] = x.stamp;
      x.slotHash[slot] = mask;
    }
  }
  const std::size_t mask = x.slotHash.size() - 1;
  for (std::size_t slot = (atoms * 0x9E3779B97F4A7C15ull) >> 32 & mask;; slot = (slot + 1) & mask) {
    if (x.slotStamp[slot] != x.stamp) {
      x.slotStamp[slot] = x.stamp;
      x.slotHash[slot] = atoms;
      return true;
    }
    if (x.slotHash[slot] == atoms) return false;
  }
}

// Kept out of Search, whose other ways serve most calls and should not set up this one's
// frame.
[[gnu::noinline]] unsigned QvScreenSearch::SearchByRun(
    QvScreenTarget& target, Mode mode, const std::function<bool(const unsigned*)>* visit,
    bool stopAtFirst) const {
  // Symmetry breaking keeps every matching atom set but not the order in which they are met,
  // so only where the order cannot matter: whether there is a match, and how many atom sets
  // match on a molecule (the count stops at the limit either way).
  const bool ordered = symmetric_ && !target.HasParallelBonds() &&
                       (mode == Mode::Exists || (mode == Mode::Unique && !visit));
  Run run(*this, target, ordered);
  unsigned recorded = 0, counted = 0;
  if (mode == Mode::Exists) {
    run.Walk(0, [&] { return (counted = 1) != 0; });
    return counted;
  }
  run.StartUnique();
  // The matcher collects every unique match before the caller looks at them, so reaching
  // the default limit warns even where the first kept match would do.
  stopAtFirst = stopAtFirst && !defaultLimit_;
  run.Walk(0, [&] {
    if (maxMatches_ && recorded >= maxMatches_) return true;
    run.Match();
    if (!run.IsNewAtomSet()) return false;
    ++recorded;
    const bool keep = mode == Mode::Unique || !run.TouchesUndefinedElement();
    if (keep) {
      ++counted;
      if (visit && !(*visit)(run.Match())) return true;
      if (stopAtFirst) return true;
    }
    return maxMatches_ && recorded >= maxMatches_;
  });
  if (defaultLimit_ && recorded == maxMatches_) WarnDefaultLimit();
  return counted;
}

// A screen asks one pattern more than once (a list's patterns set their bits, then count for
// the remainder test): each answer is kept for the target, and no match means no count.
bool QvScreenSearch::Exists(QvScreenTarget& target) const {
  const std::int32_t known = target.KnownOf(answerId_).exists;
  if (known >= 0) return known == 1;
  const bool found = Search(target, Mode::Exists, nullptr, true) != 0;
  target.KnownOf(answerId_).exists = found;  // the search may have moved the entry
  return found;
}

unsigned QvScreenSearch::CountUnique(QvScreenTarget& target) const {
  const QvScreenTarget::Known& known = target.KnownOf(answerId_);
  if (known.exists == 0) return 0;
  if (known.count >= 0) return static_cast<unsigned>(known.count);
  const unsigned count = Search(target, Mode::Unique, nullptr, false);
  QvScreenTarget::Known& made = target.KnownOf(answerId_);  // the search may have moved it
  made.count = static_cast<std::int32_t>(count);
  made.exists = count != 0;
  return count;
}

bool QvScreenSearch::ExistsInQuery(QvScreenTarget& target) const {
  const std::int32_t known = target.KnownOf(answerId_ + 1).exists;
  if (known >= 0) return known == 1;
  const bool found = Search(target, Mode::UniqueInQuery, nullptr, true) != 0;
  target.KnownOf(answerId_ + 1).exists = found;
  return found;
}

unsigned QvScreenSearch::CountUniqueInQuery(QvScreenTarget& target) const {
  const QvScreenTarget::Known& known = target.KnownOf(answerId_ + 1);
  if (known.exists == 0) return 0;
  if (known.count >= 0) return static_cast<unsigned>(known.count);
  const unsigned count = Search(target, Mode::UniqueInQuery, nullptr, false);
  QvScreenTarget::Known& made = target.KnownOf(answerId_ + 1);
  made.count = static_cast<std::int32_t>(count);
  made.exists = count != 0;
  return count;
}

void QvScreenSearch::ForEachUnique(QvScreenTarget& target,
                                   const std::function<bool(const unsigned*)>& visit) const {
  Search(target, Mode::Unique, &visit, false);
}

void QvScreenSearch::ForEachAtomSet(QvScreenTarget& target,
                                    const std::function<bool(const unsigned*)>& visit) const {
  if (!PassesNeeds(target)) return;
  if (UsesSmallSearch(target)) {
    SearchSmall(target, true, &visit);
    return;
  }
  Search(target, Mode::Unique, &visit, false);
}

std::uint64_t QvScreenSearch::WordAtEachAtom(QvScreenTarget& target) const {
  if (!PassesNeeds(target)) return 0;
  if (gate_.atoms == 1) return target.Column(*stepTests_[0].atom)[0];
  std::uint64_t word = 0;
  SearchSmall(target, false, nullptr, &word);
  return word;
}

void QvScreenSearch::MatchAtEachAtom(QvScreenTarget& target,
                                     const std::function<void(unsigned)>& matched) const {
  // As QvSubSearch::AtomMatch: the first atom's test, then the rest of the pattern.
  if (!PassesNeeds(target)) return;
  const QvScreenTest& first = *stepTests_[0].atom;
  Run run(*this, target);
  for (unsigned atom : target.GetAtomOrder()) {
    if (!target.Passes(first, atom)) continue;
    bool found = gate_.atoms == 1;
    if (!found) {
      run.Place(steps_[0].first, atom);
      run.Walk(1, [&] { return found = true; });
      run.Clear();
    }
    if (found) matched(atom);
  }
}

}  // namespace QvChem

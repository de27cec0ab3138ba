#include "chem/screens/screen_search.h"

#include <algorithm>
#include <array>
#include <atomic>  // slots of kept results are handed out once each
#include <limits>
#include <map>
#include <mutex>  // the shared tests are made under one lock, taken again for recursive terms

#include "chem/model/atom_base.h"
#include "chem/model/bond_base.h"
#include "chem/model/query_molecule.h"
#include "chem/perception/hydrogens.h"  // QvHasExplicitHydrogens, QvHasImplicitHydrogens
#include "chem/perception/ring_sizes.h"  // QvAtomIsInRingSize
#include "chem/perception/rings.h"       // QvDetermineRingSystems
#include "chem/smiles/expr_deduction.h"
#include "chem/smiles/matcher.h"  // QvIsGridShapedTarget, kQvGridShapedMinAtoms
#include "chem/smiles/query_expr.h"
#include "chem/smiles/query_walkers.h"
#include "chem/smiles/search_plan.h"
#include "foundation/error_handler.h"

namespace QvChem {

// One atom or bond test, compiled from its expression into a tree whose leaves read the
// atom or bond properties the target keeps: the combinators and the common terms are answered
// here, ring-size terms and recursive terms (answered by compiled anchored searches) once per
// atom, and every other term by the expression's own IsEquivalent.
struct QvScreenTestClass {
  struct Node {
    enum Op : std::uint8_t {
      False, True, Undetermined, And, Or, Not, Whole, Recursive, RingSize,
      // atoms
      Element, AromElem, Aromatic, InRing, Charge, RingElem, AromRingElem, ElemCharge,
      MinDegree, ElemMinDegree, AromElemMinDegree, Degree,
      // bonds
      BondAromatic, BondInRing, DefaultEdge, BondOrder, RingBondOrder, AromBondOrder,
      AromOrBondOrder, RingDefaultEdge, AromRingBondOrder,
    };
    Op op = False;
    int a = 0, b = 0, c = 0;
    unsigned left = 0, right = 0;
    const QvExprBase* expr = nullptr;  // Whole; Recursive: the term, for its own answer
    std::unique_ptr<QvScreenSearch> search;  // Recursive
    unsigned memo = 0;  // Recursive, RingSize: id of the per-atom answers
  };
  unsigned id = 0;
  bool onBonds = false;
  bool boolean = false;  // never undetermined, and asking it has no side effects
  bool hasRecursive = false;
  // The QvScreenTarget feature bits every atom (bond) passing a boolean test holds.
  std::uint64_t features = 0;
  // A boolean test of combinators over terms the target keeps as words (and ring-size and
  // recursive terms) is answered on targets of one word by running its nodes in postfix
  // order, each term one word and each combinator one operation; empty for other tests.
  std::vector<std::uint16_t> postfix;
  std::unique_ptr<QvExprBase> expr;
  std::vector<Node> nodes;  // the root first
};

namespace {

constexpr unsigned kNone = std::numeric_limits<unsigned>::max();
constexpr int kDefaultMaxMatches = 1024;
// Ring-size terms up to this size are answered for all atoms by walking the cycles; larger
// ones atom by atom, where a walk over all cycles could take long.
constexpr unsigned kMarkedRingSizeLimit = 12;

using Node = QvScreenTestClass::Node;

// The atom properties of the feature bits, each with one bit per element class.
enum AtomFeature : unsigned {
  kAromaticAtom, kAliphaticAtom, kRingAtom, kChainAtom, kPositiveAtom, kNegativeAtom,
  kDegree3Atom, kDegree4Atom,
};
// The bond kinds, from QvScreenTarget::kBondFeatureBit on.
enum BondFeature : unsigned {
  kSingleBond, kDoubleBond, kTripleBond, kAromaticBond, kRingBond, kChainBond,
  kRingSingleBond, kRingDoubleBond, kChainSingleBond, kChainDoubleBond,
};

std::uint64_t AtomFeatureBit(unsigned feature, unsigned featureClass) {
  return std::uint64_t{1} << (feature * QvScreenTarget::kFeatureClasses + featureClass);
}

std::uint64_t BondFeatureBit(unsigned feature) {
  return std::uint64_t{1} << (QvScreenTarget::kBondFeatureBit + feature);
}

// What every atom passing a node holds: an element (or -1) and AtomFeature bits.
struct AtomFacts {
  int atomicNum = -1;
  unsigned features = 0;
};

unsigned DegreeFacts(int minimum) {
  return (minimum >= 3 ? 1u << kDegree3Atom : 0u) | (minimum >= 4 ? 1u << kDegree4Atom : 0u);
}

unsigned AromaticFacts(int aromatic) {
  return aromatic == 1 ? 1u << kAromaticAtom : aromatic == 0 ? 1u << kAliphaticAtom : 0u;
}

unsigned RingFacts(int ring) {
  return ring == 1 ? 1u << kRingAtom : ring == 0 ? 1u << kChainAtom : 0u;
}

unsigned ChargeFacts(int charge) {
  return charge > 0 ? 1u << kPositiveAtom : charge < 0 ? 1u << kNegativeAtom : 0u;
}

// For a boolean test (never undetermined): a passing atom passes both sides of an "and" and
// one side of an "or"; nothing is known through a "not" or a term answered elsewhere.
AtomFacts FactsOfAtomNode(const QvScreenTestClass& test, unsigned at) {
  const Node& node = test.nodes[at];
  switch (node.op) {
    case Node::And: {
      const AtomFacts left = FactsOfAtomNode(test, node.left);
      const AtomFacts right = FactsOfAtomNode(test, node.right);
      return {left.atomicNum >= 0 ? left.atomicNum : right.atomicNum,
              left.features | right.features};
    }
    case Node::Or: {
      const AtomFacts left = FactsOfAtomNode(test, node.left);
      const AtomFacts right = FactsOfAtomNode(test, node.right);
      return {left.atomicNum == right.atomicNum ? left.atomicNum : -1,
              left.features & right.features};
    }
    case Node::Element: return {node.a, 0};
    case Node::AromElem: return {node.a, AromaticFacts(node.b)};
    case Node::Aromatic: return {-1, AromaticFacts(node.a)};
    case Node::InRing: return {-1, RingFacts(node.a)};
    case Node::Charge: return {-1, ChargeFacts(node.a)};
    case Node::RingElem: return {node.a, RingFacts(node.b)};
    case Node::AromRingElem: return {node.a, AromaticFacts(node.b) | RingFacts(node.c)};
    case Node::ElemCharge: return {node.a, ChargeFacts(node.b)};
    case Node::MinDegree:
    case Node::Degree: return {-1, DegreeFacts(node.a)};
    case Node::ElemMinDegree: return {node.a, DegreeFacts(node.b)};
    case Node::AromElemMinDegree: return {node.a, AromaticFacts(node.b) | DegreeFacts(node.c)};
    default: return {};
  }
}

unsigned BondOrderFacts(int order) {
  return order >= 1 && order <= 3 ? 1u << (kSingleBond + static_cast<unsigned>(order) - 1) : 0u;
}

unsigned BondRingFacts(int ring) {
  return ring == 1 ? 1u << kRingBond : ring == 0 ? 1u << kChainBond : 0u;
}

// BondFeature bits every bond passing a node holds, as FactsOfAtomNode.
unsigned FactsOfBondNode(const QvScreenTestClass& test, unsigned at) {
  const Node& node = test.nodes[at];
  switch (node.op) {
    case Node::And: return FactsOfBondNode(test, node.left) | FactsOfBondNode(test, node.right);
    case Node::Or: return FactsOfBondNode(test, node.left) & FactsOfBondNode(test, node.right);
    case Node::BondAromatic: return node.a == 1 ? 1u << kAromaticBond : 0u;
    case Node::BondInRing: return BondRingFacts(node.a);
    case Node::BondOrder: return BondOrderFacts(node.a);
    case Node::RingBondOrder: return BondOrderFacts(node.a) | BondRingFacts(node.b);
    case Node::AromBondOrder:
      return BondOrderFacts(node.a) | (node.b == 1 ? 1u << kAromaticBond : 0u);
    case Node::AromRingBondOrder:
      return BondOrderFacts(node.a) | (node.b == 1 ? 1u << kAromaticBond : 0u) |
             BondRingFacts(node.c);
    default: return 0;
  }
}

// The bond kinds of a bond's order and ring membership together.
unsigned CombinedBondFacts(unsigned facts) {
  const auto has = [&](unsigned feature) { return (facts >> feature) & 1u; };
  if (has(kRingBond) && has(kSingleBond)) facts |= 1u << kRingSingleBond;
  if (has(kRingBond) && has(kDoubleBond)) facts |= 1u << kRingDoubleBond;
  if (has(kChainBond) && has(kSingleBond)) facts |= 1u << kChainSingleBond;
  if (has(kChainBond) && has(kDoubleBond)) facts |= 1u << kChainDoubleBond;
  return facts;
}

std::uint64_t FeaturesOfTest(const QvScreenTestClass& test) {
  if (!test.boolean || test.nodes.empty()) return 0;
  if (test.onBonds) {
    std::uint64_t features = 0;
    for (unsigned facts = CombinedBondFacts(FactsOfBondNode(test, 0)); facts != 0;
         facts &= facts - 1)
      features |= BondFeatureBit(static_cast<unsigned>(__builtin_ctz(facts)));
    return features;
  }
  const AtomFacts facts = FactsOfAtomNode(test, 0);
  const unsigned featureClass = QvScreenTarget::FeatureClass(facts.atomicNum);
  std::uint64_t features = 0;
  for (unsigned bits = facts.features; bits != 0; bits &= bits - 1)
    features |= AtomFeatureBit(static_cast<unsigned>(__builtin_ctz(bits)), featureClass);
  return features;
}

// The set bits of a word, inline: the build targets processors without a population count
// instruction, where the builtin is a library call, and columns are counted by the hundred
// per molecule.
inline unsigned CountBits(std::uint64_t word) {
  word -= (word >> 1) & 0x5555555555555555ull;
  word = (word & 0x3333333333333333ull) + ((word >> 2) & 0x3333333333333333ull);
  word = (word + (word >> 4)) & 0x0f0f0f0f0f0f0f0full;
  return static_cast<unsigned>((word * 0x0101010101010101ull) >> 56);
}

// The shared tests: one per distinct written expression, for the life of the process.
class TestRegistry {
 public:
  static TestRegistry& Instance() {
    static TestRegistry registry;
    return registry;
  }

  const QvScreenTestClass* Get(const QvExprBase& expr, bool onBonds) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    std::vector<std::int64_t> key{onBonds ? 1 : 0};
    std::unique_ptr<QvScreenTestClass> test;
    bool comparable = false;
    // Tests that compile to the same nodes answer alike, however they are written: the fused
    // terms of compact patterns ("[#6;R]" and the like) have no serial form, and without the
    // node key every pattern atom holding one would take a test (and a column) of its own.
    // Compiling a recursive term makes a search, so those are keyed by their serial form only.
    if (!QvExprHasKind(&expr, QvExprKind::Recurs)) {
      test = NewTest(expr, onBonds);
      comparable = NodeKey(*test, key);
    }
    if (!comparable) {
      key.resize(1);
      comparable = QvSerialiseExpr(&expr, key);
    }
    if (comparable) {
      auto found = byKey_.find(key);
      if (found != byKey_.end()) return found->second;
    }
    if (!test) test = NewTest(expr, onBonds);
    test->id = nextId_++;
    // Only stereo terms are undetermined; the symmetry class term warns when asked of a bond,
    // so it must be asked only where the expression would ask it.
    test->boolean = true;
    for (const Node& node : test->nodes)
      if (node.op == Node::Undetermined ||
          (node.op == Node::Whole && node.expr->GetExprType() == QvExprKind::SymClass))
        test->boolean = false;
    for (const Node& node : test->nodes) test->hasRecursive |= node.op == Node::Recursive;
    if (test->boolean) MakePostfix(*test);
    test->features = FeaturesOfTest(*test);
    const QvScreenTestClass* made = test.get();
    tests_.push_back(std::move(test));
    if (comparable) byKey_.emplace(std::move(key), made);
    return made;
  }

  // An id for a search's answers on a target (QvScreenTarget::known_), apart from the ids of
  // the tests' and terms' answers so that both tables stay dense.
  unsigned NewSearchId() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return nextSearchId_++;
  }

  // The id of the per-atom answers of ring-size terms of that size.
  unsigned RingSizeMemoId(int size) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return RingSizeMemo(size);
  }

 private:
  unsigned RingSizeMemo(int size) {
    auto [entry, added] = ringSizeMemos_.try_emplace(size, 0u);
    if (added) entry->second = nextId_++;
    return entry->second;
  }

  std::unique_ptr<QvScreenTestClass> NewTest(const QvExprBase& expr, bool onBonds) {
    auto test = std::make_unique<QvScreenTestClass>();
    test->onBonds = onBonds;
    test->expr.reset(expr.CreateCopy());
    Compile(*test, test->expr.get());
    return test;
  }

  // The compiled nodes in order, after a mark no serial form starts with; false when a term
  // is answered by the expression itself (or by a search), whose nodes do not tell it.
  static bool NodeKey(const QvScreenTestClass& test, std::vector<std::int64_t>& key) {
    key.push_back(-2);
    for (const Node& node : test.nodes) {
      if (node.op == Node::Whole || node.op == Node::Recursive) return false;
      key.insert(key.end(), {node.op, node.a, node.b, node.c, node.left, node.right});
    }
    return true;
  }

  // The postfix order of the nodes, when every node is a combinator or a term with a word.
  static void MakePostfix(QvScreenTestClass& test) {
    constexpr std::size_t kMaxDepth = 8;  // QvScreenTarget::WordColumn's stack
    std::vector<std::uint16_t> order;
    std::size_t depth = 0, deepest = 0;
    bool fits = test.nodes.size() < 0xffffu;
    const auto visit = [&](const auto& self, unsigned at) -> void {
      if (!fits) return;
      const Node& node = test.nodes[at];
      if (node.op == Node::And || node.op == Node::Or) {
        self(self, node.left);
        self(self, node.right);
        --depth;
      } else if (node.op == Node::Not) {
        self(self, node.left);
      } else {
        if (node.op == Node::Whole || node.op == Node::Undetermined) fits = false;
        deepest = std::max(deepest, ++depth);
      }
      order.push_back(static_cast<std::uint16_t>(at));
    };
    visit(visit, 0);
    if (fits && deepest <= kMaxDepth) test.postfix = std::move(order);
  }

  // Appends the node of expr (and of its children) and returns its position.
  unsigned Compile(QvScreenTestClass& test, const QvExprBase* expr) {
    const unsigned at = static_cast<unsigned>(test.nodes.size());
    test.nodes.emplace_back();
    if (!expr) return at;  // a missing term matches nothing
    Node& node = test.nodes[at];
    const unsigned kind = expr->GetExprType();
    // Terms of one kind only test atoms or only bonds, and say false of the other; those
    // answered here are listed per kind.
    if (test.onBonds) {
      switch (kind) {
        case QvExprKind::Const: node.op = Node::True; return at;
        case QvExprKind::Stereo: node.op = Node::Undetermined; return at;
        case QvExprKind::Aromatic:
          node.op = Node::BondAromatic;
          node.a = static_cast<const QvAromaticExpr&>(*expr).GetAromatic();
          return at;
        case QvExprKind::Ring:
          node.op = Node::BondInRing;
          node.a = static_cast<const QvRingExpr&>(*expr).GetRing();
          return at;
        case QvExprKind::DefaultEdge: node.op = Node::DefaultEdge; return at;
        case QvExprKind::BondOrder:
          node.op = Node::BondOrder;
          node.a = static_cast<const QvBondOrderExpr&>(*expr).GetOrder();
          return at;
        case QvExprKind::RingBondOrder: {
          const auto& term = static_cast<const QvRingBondOrderExpr&>(*expr);
          node.op = Node::RingBondOrder;
          node.a = term.GetOrder();
          node.b = term.GetRing();
          return at;
        }
        case QvExprKind::AromBondOrder: {
          const auto& term = static_cast<const QvAromBondOrderExpr&>(*expr);
          node.op = Node::AromBondOrder;
          node.a = term.GetOrder();
          node.b = term.GetAromatic();
          return at;
        }
        case QvExprKind::AromOrBondOrder: {
          const auto& term = static_cast<const QvAromOrBondOrderExpr&>(*expr);
          node.op = Node::AromOrBondOrder;
          node.a = term.GetOrder();
          node.b = term.GetAromatic();
          return at;
        }
        case QvExprKind::RingDefaultEdge:
          node.op = Node::RingDefaultEdge;
          node.a = static_cast<const QvRingDefaultEdgeExpr&>(*expr).GetRing();
          return at;
        case QvExprKind::AromRingBondOrder: {
          const auto& term = static_cast<const QvAromRingBondOrderExpr&>(*expr);
          node.op = Node::AromRingBondOrder;
          node.a = term.GetOrder();
          node.b = term.GetAromatic();
          node.c = term.GetRing();
          return at;
        }
        default: break;
      }
    } else {
      switch (kind) {
        case QvExprKind::Const: node.op = Node::True; return at;
        case QvExprKind::Stereo: node.op = Node::Undetermined; return at;
        case QvExprKind::Element:
          node.op = Node::Element;
          node.a = static_cast<const QvElementExpr&>(*expr).GetElem();
          return at;
        case QvExprKind::AromElem: {
          const auto& term = static_cast<const QvAromElemExpr&>(*expr);
          node.op = Node::AromElem;
          node.a = term.GetElem();
          node.b = term.GetAromatic();
          return at;
        }
        case QvExprKind::Aromatic:
          node.op = Node::Aromatic;
          node.a = static_cast<const QvAromaticExpr&>(*expr).GetAromatic();
          return at;
        case QvExprKind::Ring:
          node.op = Node::InRing;
          node.a = static_cast<const QvRingExpr&>(*expr).GetRing();
          return at;
        case QvExprKind::Charge:
          node.op = Node::Charge;
          node.a = static_cast<const QvChargeExpr&>(*expr).GetCharge();
          return at;
        case QvExprKind::RingElem: {
          const auto& term = static_cast<const QvRingElemExpr&>(*expr);
          node.op = Node::RingElem;
          node.a = term.GetElem();
          node.b = term.GetRing();
          return at;
        }
        case QvExprKind::AromRingElem: {
          const auto& term = static_cast<const QvAromRingElemExpr&>(*expr);
          node.op = Node::AromRingElem;
          node.a = term.GetElem();
          node.b = term.GetAromatic();
          node.c = term.GetRing();
          return at;
        }
        case QvExprKind::ElemCharge: {
          const auto& term = static_cast<const QvElemChargeExpr&>(*expr);
          node.op = Node::ElemCharge;
          node.a = term.GetElem();
          node.b = term.GetCharge();
          return at;
        }
        case QvExprKind::MinDegree:
          node.op = Node::MinDegree;
          node.a = static_cast<int>(static_cast<const QvMinDegreeExpr&>(*expr).GetMinimum());
          return at;
        case QvExprKind::ElemMinDegree: {
          const auto& term = static_cast<const QvElemMinDegreeExpr&>(*expr);
          node.op = Node::ElemMinDegree;
          node.a = term.GetElem();
          node.b = static_cast<int>(term.GetMinimum());
          return at;
        }
        case QvExprKind::AromElemMinDegree: {
          const auto& term = static_cast<const QvAromElemMinDegreeExpr&>(*expr);
          node.op = Node::AromElemMinDegree;
          node.a = term.GetElem();
          node.b = term.GetAromatic();
          node.c = static_cast<int>(term.GetMinimum());
          return at;
        }
        case QvExprKind::Degree:
          if (const auto* degree = dynamic_cast<const QvDegreeExpr*>(expr)) {
            node.op = Node::Degree;
            node.a = degree->GetCount();
            return at;
          }
          break;
        case QvExprKind::Size: {
          const auto& term = static_cast<const QvSizeExpr&>(*expr);
          const int size = term.GetSize();
          if (size == -1 || size == 0) {
            node.op = Node::InRing;
            node.a = size == -1;
            return at;
          }
          if (size < 3) return at;
          if (term.GetSmallest()) break;
          node.op = Node::RingSize;
          node.a = size;
          node.memo = RingSizeMemo(size);
          return at;
        }
        case QvExprKind::Recurs: {
          const QvSubSearch* search = static_cast<const QvRecursExpr&>(*expr).GetSearch();
          if (!search) return at;
          node.op = Node::Recursive;
          node.expr = expr;
          node.search = std::make_unique<QvScreenSearch>(*search, true);
          node.memo = nextId_++;
          return at;
        }
        default: break;
      }
    }
    if (kind == QvExprKind::And || kind == QvExprKind::Or || kind == QvExprKind::Not) {
      const QvExprBase* left = nullptr;
      const QvExprBase* right = nullptr;
      if (kind == QvExprKind::And) {
        left = static_cast<const QvAndExpr&>(*expr).GetLeft();
        right = static_cast<const QvAndExpr&>(*expr).GetRight();
      } else if (kind == QvExprKind::Or) {
        left = static_cast<const QvOrExpr&>(*expr).GetLeft();
        right = static_cast<const QvOrExpr&>(*expr).GetRight();
      } else {
        left = static_cast<const QvNotExpr&>(*expr).GetChild();
      }
      // Combinators with a missing operand match nothing.
      if (!left || (kind != QvExprKind::Not && !right)) return at;
      const unsigned l = Compile(test, left);
      const unsigned r = kind == QvExprKind::Not ? 0 : Compile(test, right);
      Node& combinator = test.nodes[at];  // the appends may have moved it
      combinator.op = kind == QvExprKind::And ? Node::And
                      : kind == QvExprKind::Or ? Node::Or
                                               : Node::Not;
      combinator.left = l;
      combinator.right = r;
      return at;
    }
    node.op = Node::Whole;
    node.expr = expr;
    return at;
  }

  std::recursive_mutex mutex_;
  std::map<std::vector<std::int64_t>, const QvScreenTestClass*> byKey_;
  std::map<int, unsigned> ringSizeMemos_;
  std::vector<std::unique_ptr<QvScreenTestClass>> tests_;
  unsigned nextId_ = 0;
  unsigned nextSearchId_ = 0;
};

}  // namespace

// ---- the target

struct QvScreenTarget::Scratch {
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
};

QvScreenTarget::QvScreenTarget() = default;
QvScreenTarget::~QvScreenTarget() = default;

void QvScreenTarget::Bind(const QvMolBase& mol) {
  mol_ = &mol;
  if (++generation_ == 0) {
    for (Answer& answer : answers_) answer.generation = 0;
    for (Answer& answer : neighbourAnswers_) answer.generation = 0;
    for (SizeWord& entry : ringSizeWords_) entry.generation = 0;
    ringNeighbourGeneration_ = 0;
    for (CycleList& entry : smallCycles_) entry.generation = 0;
    for (CycleGroup& entry : cycleGroups_) entry.generation = 0;
    for (SizeWord& entry : recursiveWords_) entry.generation = 0;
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
  std::fill(std::begin(elementCounts_), std::end(elementCounts_), 0u);
  elementMask_ = 0;
  atomicNum_.assign(maxAtom, 0);
  aromatic_.assign(maxAtom, 0);
  inRing_.assign(maxAtom, 0);
  charge_.assign(maxAtom, 0);
  explicitDegree_.assign(maxAtom, 0);
  hvyDegree_.assign(maxAtom, -1);
  bondOrder_.assign(maxBond, 0);
  bondAromatic_.assign(maxBond, 0);
  bondInRing_.assign(maxBond, 0);
  atomsInIndexOrder_ = true;
  hasParallelBonds_ = false;
  for (QvSystem::QvOwnedIter<QvAtomBase> atom(mol.GetAtoms()); atom->IsValid(); atom->Next()) {
    const QvAtomBase* a = atom->Target();
    const unsigned idx = a->GetIdx();
    if (idx >= maxAtom) continue;
    if (!atoms_.empty() && idx <= atoms_.back()) atomsInIndexOrder_ = false;
    atoms_.push_back(idx);
    atomByIdx_[idx] = a;
    ++elementCounts_[std::min(a->GetAtomicNum(), 255u)];
    elementMask_ |= ElementBit(a->GetAtomicNum());
    atomicNum_[idx] = static_cast<int>(a->GetAtomicNum());
    aromatic_[idx] = a->IsAromatic();
    inRing_[idx] = a->IsInRing();
    charge_[idx] = a->GetFormalCharge();
    explicitDegree_[idx] = static_cast<int>(a->GetExplicitDegree());
    adjacencyStart_[idx] = static_cast<std::uint32_t>(adjacency_.size());
    // The heavy degree as QvAtomBase counts it, read here with the bonds: the screens ask it
    // of most atoms, and the atom's own answer walks its bonds with an iterator of its own.
    int heavy = 0;
    for (QvSystem::QvOwnedIter<QvBondBase> bond(a->GetBonds()); bond->IsValid(); bond->Next()) {
      const QvBondBase* b = bond->Target();
      const QvAtomBase* nbr = b->GetNbr(a);
      if (nbr && !nbr->IsHydrogen()) ++heavy;
      const unsigned bondIdx = b->GetIdx();
      if (!nbr || nbr->GetIdx() >= maxAtom || bondIdx >= maxBond) continue;
      adjacency_.push_back({nbr->GetIdx(), bondIdx});
      if (!bondByIdx_[bondIdx]) {
        bondByIdx_[bondIdx] = b;
        bonds_.push_back(bondIdx);
        bondOrder_[bondIdx] = static_cast<int>(b->GetOrder());
        bondAromatic_[bondIdx] = b->IsAromatic();
        bondInRing_[bondIdx] = b->IsInRing();
      }
    }
    adjacencyCount_[idx] = static_cast<std::uint32_t>(adjacency_.size()) - adjacencyStart_[idx];
    hvyDegree_[idx] = heavy;
    for (std::uint32_t k = adjacencyStart_[idx]; k < adjacency_.size() && !hasParallelBonds_; ++k)
      for (std::uint32_t j = adjacencyStart_[idx]; j < k; ++j)
        if (adjacency_[j].nbr == adjacency_[k].nbr) hasParallelBonds_ = true;
  }
  atomCount_ = static_cast<std::uint32_t>(atoms_.size());
  atomWords_ = (maxAtom + 63) / 64;
  bondWords_ = (maxBond + 63) / 64;
  small_ = maxAtom <= 64 && atoms_.size() == maxAtom && atomsInIndexOrder_ && !hasParallelBonds_;
  std::fill(std::begin(minNeighbourWords_), std::end(minNeighbourWords_), 0);
  if (small_) {
    for (unsigned idx : atoms_) {
      const std::uint64_t bit = std::uint64_t{1} << idx;
      const unsigned top = std::min<unsigned>(adjacencyCount_[idx], kNeighbourWordMax);
      for (unsigned count = 0; count <= top; ++count) minNeighbourWords_[count] |= bit;
    }
  }
  presentAtoms_.assign(atomWords_, 0);
  presentBonds_.assign(bondWords_, 0);
  for (unsigned idx : atoms_) presentAtoms_[idx / 64] |= std::uint64_t{1} << (idx % 64);
  for (unsigned idx : bonds_) presentBonds_[idx / 64] |= std::uint64_t{1} << (idx % 64);
  // The atom words of the terms most tests are made of, on targets of one word.
  for (std::uint64_t kept = wordElements_; kept != 0; kept &= kept - 1)
    elementWords_[__builtin_ctzll(kept)] = 0;
  wordElements_ = 0;
  aromaticWord_ = ringWord_ = 0;
  std::fill(std::begin(minDegreeWords_), std::end(minDegreeWords_), 0);
  std::fill(std::begin(chargeWords_), std::end(chargeWords_), 0);
  bondAromaticWord_ = bondRingWord_ = 0;
  std::fill(std::begin(bondOrderWords_), std::end(bondOrderWords_), 0);
  if (bondWords_ == 1) {
    for (unsigned idx : bonds_) {
      const std::uint64_t bit = std::uint64_t{1} << idx;
      if (bondAromatic_[idx]) bondAromaticWord_ |= bit;
      if (bondInRing_[idx]) bondRingWord_ |= bit;
      const int order = bondOrder_[idx];
      if (order >= 0 && order <= kBondOrderWordMax) bondOrderWords_[order] |= bit;
    }
  }
  if (atomWords_ == 1) {
    for (unsigned idx : atoms_) {
      const std::uint64_t bit = std::uint64_t{1} << idx;
      if (aromatic_[idx]) aromaticWord_ |= bit;
      if (inRing_[idx]) ringWord_ |= bit;
      for (int degree = 1; degree <= std::min(explicitDegree_[idx], kDegreeWordMax); ++degree)
        minDegreeWords_[degree] |= bit;
      const int charge = charge_[idx];
      if (charge >= -kChargeWordMax && charge <= kChargeWordMax)
        chargeWords_[charge + kChargeWordMax] |= bit;
      const int atomicNum = atomicNum_[idx];
      if (atomicNum >= 0 && atomicNum < 63) {
        elementWords_[atomicNum] |= bit;
        wordElements_ |= std::uint64_t{1} << atomicNum;
      }
    }
  }
  MakeFeatureMask();
  words_.clear();
  lazy_.clear();
  neighbourWords_.clear();
  gridShaped_ = explicitH_ = implicitH_ = triangle_ = -1;
  definiteElement_.assign(maxAtom, -1);
  for (auto& scratch : scratch_)
    if (scratch->used.size() < maxAtom) scratch->used.resize(maxAtom, 0);
}

void QvScreenTarget::MakeFeatureMask() {
  // The facts of each element class first, spread into feature bits once.
  unsigned classFacts[kFeatureClasses] = {};
  for (unsigned idx : atoms_)
    classFacts[FeatureClass(atomicNum_[idx])] |=
        AromaticFacts(aromatic_[idx]) | RingFacts(inRing_[idx]) | ChargeFacts(charge_[idx]) |
        DegreeFacts(explicitDegree_[idx]);
  featureMask_ = 0;
  for (unsigned featureClass = 0; featureClass < kFeatureClasses; ++featureClass)
    classFacts[kAnyElementClass] |= classFacts[featureClass];
  for (unsigned featureClass = 0; featureClass < kFeatureClasses; ++featureClass)
    for (unsigned bits = classFacts[featureClass]; bits != 0; bits &= bits - 1)
      featureMask_ |= AtomFeatureBit(static_cast<unsigned>(__builtin_ctz(bits)), featureClass);
  unsigned bondFacts = 0;
  for (unsigned idx : bonds_)
    bondFacts |= CombinedBondFacts(BondOrderFacts(bondOrder_[idx]) |
                                   (bondAromatic_[idx] ? 1u << kAromaticBond : 0u) |
                                   BondRingFacts(bondInRing_[idx]));
  for (; bondFacts != 0; bondFacts &= bondFacts - 1)
    featureMask_ |= BondFeatureBit(static_cast<unsigned>(__builtin_ctz(bondFacts)));
}

void QvScreenTarget::Unbind() { mol_ = nullptr; }

QvScreenTarget::Scratch& QvScreenTarget::TakeScratch() {
  if (depth_ == scratch_.size()) scratch_.push_back(std::make_unique<Scratch>());
  Scratch& scratch = *scratch_[depth_++];
  if (scratch.used.size() < atomByIdx_.size()) scratch.used.resize(atomByIdx_.size(), 0);
  return scratch;
}

int QvScreenTarget::Evaluate(const QvScreenTestClass& test, unsigned node, unsigned idx) {
  // Each case answers as the expression class of the same name does.
  const Node& n = test.nodes[node];
  switch (n.op) {
    case Node::False: return 0;
    case Node::True: return 1;
    case Node::Undetermined: return 2;
    case Node::And: {
      // As QvAndExpr: anything but true on the left decides.
      const int left = Evaluate(test, n.left, idx);
      return left != 1 ? left : Evaluate(test, n.right, idx);
    }
    case Node::Or: {
      const int left = Evaluate(test, n.left, idx);
      if (left == 1) return 1;
      const int right = Evaluate(test, n.right, idx);
      if (right == 1) return 1;
      return left == 0 && right == 0 ? 0 : 2;
    }
    case Node::Not: {
      const int child = Evaluate(test, n.left, idx);
      return child == 2 ? 2 : 1 - child;
    }
    case Node::Whole:
      return test.onBonds ? n.expr->IsEquivalent(bondByIdx_[idx]).value
                          : n.expr->IsEquivalent(atomByIdx_[idx]).value;
    case Node::Recursive:
    case Node::RingSize: return MemoAnswer(test, node, idx);
    case Node::Element: return atomicNum_[idx] == n.a;
    case Node::AromElem: return atomicNum_[idx] == n.a && aromatic_[idx] == n.b;
    case Node::Aromatic: return aromatic_[idx] == n.a;
    case Node::InRing: return inRing_[idx] == n.a;
    case Node::Charge: return charge_[idx] == n.a;
    case Node::RingElem: return atomicNum_[idx] == n.a && inRing_[idx] == n.b;
    case Node::AromRingElem:
      return atomicNum_[idx] == n.a && aromatic_[idx] == n.b && inRing_[idx] == n.c;
    case Node::ElemCharge: return atomicNum_[idx] == n.a && charge_[idx] == n.b;
    case Node::MinDegree: return explicitDegree_[idx] >= n.a;
    case Node::ElemMinDegree: return atomicNum_[idx] == n.a && explicitDegree_[idx] >= n.b;
    case Node::AromElemMinDegree:
      return atomicNum_[idx] == n.a && aromatic_[idx] == n.b && explicitDegree_[idx] >= n.c;
    case Node::Degree: return explicitDegree_[idx] == n.a;
    case Node::BondAromatic: return bondAromatic_[idx] == n.a;
    case Node::BondInRing: return bondInRing_[idx] == n.a;
    case Node::DefaultEdge: return bondOrder_[idx] == 1 || bondAromatic_[idx];
    case Node::BondOrder: return bondOrder_[idx] == n.a;
    case Node::RingBondOrder: return bondOrder_[idx] == n.a && bondInRing_[idx] == n.b;
    case Node::AromBondOrder: return bondOrder_[idx] == n.a && bondAromatic_[idx] == n.b;
    case Node::AromOrBondOrder: return bondOrder_[idx] == n.a || (n.b && bondAromatic_[idx]);
    case Node::RingDefaultEdge:
      return bondAromatic_[idx] || (bondOrder_[idx] == 1 && bondInRing_[idx] == n.a);
    case Node::AromRingBondOrder:
      return bondOrder_[idx] == n.a && bondAromatic_[idx] == n.b && bondInRing_[idx] == n.c;
  }
  return 0;
}

int QvScreenTarget::MemoAnswer(const QvScreenTestClass& test, unsigned node, unsigned idx) {
  const Node& n = test.nodes[node];
  if (n.memo >= answers_.size()) answers_.resize(n.memo + 1);
  if (answers_[n.memo].generation != generation_) {
    answers_[n.memo] = {generation_, static_cast<std::uint32_t>(lazy_.size()), 0};
    lazy_.resize(lazy_.size() + atomByIdx_.size(), -1);
  }
  const std::uint32_t offset = answers_[n.memo].offset;
  if (lazy_[offset + idx] >= 0) return lazy_[offset + idx];
  if (n.op == Node::RingSize) {
    const unsigned size = static_cast<unsigned>(n.a);
    if (size <= kMarkedRingSizeLimit)
      MarkRingsOfSize(size, offset);
    else
      lazy_[offset + idx] = QvAtomIsInRingSize(atomByIdx_[idx], size) ? 1 : 0;
  } else if (n.search->IsCompiled() && !n.search->NeedsSearch(*this)) {
    // Every atom at once: one set-up of the anchored search, then a walk per atom.
    n.search->MatchAtEachAtom(*this, offset);
  } else {
    // The search itself, atom by atom as it is asked, for the warnings it gives.
    lazy_[offset + idx] = n.expr->IsEquivalent(atomByIdx_[idx]) == QvExprTrue ? 1 : 0;
  }
  return lazy_[offset + idx];
}

void QvScreenTarget::MarkRingsOfSize(unsigned size, std::uint32_t offset) {
  // As QvAtomIsInRingSize for every atom at once: the atoms of the simple cycles of size
  // atoms over ring bonds, each cycle walked from its lowest atom through higher ones only,
  // and a walk going on only while it can still close in the steps left.
  for (unsigned atom : atoms_) lazy_[offset + atom] = 0;
  if (size < 3 || size > NumAtoms()) return;
  if (small_ && size <= 64) {
    std::uint64_t word = 0;
    if (size <= kMarkedRingSizeLimit) {
      SmallCycles(size);  // lists the cycles and keeps their word
      word = ringSizeWords_[size].word;
    } else {
      word = SmallRingsOfSize(size);
    }
    for (unsigned atom : atoms_) lazy_[offset + atom] = (word >> atom) & 1u;
    return;
  }
  std::vector<unsigned>& path = ringPath_;
  std::vector<unsigned>& distance = ringDistance_;
  std::vector<unsigned>& reached = ringReached_;
  std::vector<std::uint32_t>& next = ringNext_;
  constexpr unsigned kFar = kNone;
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
      if (distance[atom] * 2 >= size) continue;
      unsigned count = 0;
      const Adjacent* nbrs = GetNeighbours(atom, count);
      for (unsigned k = 0; k < count; ++k) {
        const unsigned other = nbrs[k].nbr;
        if (other > root && bondInRing_[nbrs[k].bond] && distance[other] == kFar) {
          distance[other] = distance[atom] + 1;
          reached.push_back(other);
        }
      }
    }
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
        if (!bondInRing_[step.bond]) continue;
        const unsigned steps = static_cast<unsigned>(path.size());  // atoms on the path
        if (steps == size) {
          if (step.nbr == root)
            for (unsigned on : path) onCycle[on] = 1;
          continue;
        }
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
      onPath[atom] = 0;
      path.pop_back();
      next.pop_back();
    }
    for (unsigned atom : reached) distance[atom] = kFar;
  }
  for (unsigned atom : atoms_) lazy_[offset + atom] = onCycle[atom] && inRing_[atom] ? 1 : 0;
}

// MarkRingsOfSize on a small target with sets of atoms as words: each cycle is walked from
// its lowest atom through higher ones only, a path going on only to atoms near enough the
// root to close in the steps left.
std::uint64_t QvScreenTarget::SmallRingsOfSize(unsigned size, std::vector<std::uint8_t>* cycles) {
  const unsigned n = static_cast<unsigned>(atomByIdx_.size());
  if (ringWord_ == 0) return 0;
  std::uint64_t* ringNbrs = ringNeighbourWords_;
  if (ringNeighbourGeneration_ != generation_) {
    ringNeighbourGeneration_ = generation_;
    for (unsigned atom = 0; atom < n; ++atom) {
      std::uint64_t mask = 0;
      const Adjacent* nbr = adjacency_.data() + adjacencyStart_[atom];
      for (const Adjacent* end = nbr + adjacencyCount_[atom]; nbr != end; ++nbr)
        if (bondInRing_[nbr->bond]) mask |= std::uint64_t{1} << nbr->nbr;
      ringNbrs[atom] = mask;
    }
  }
  const unsigned half = size / 2;  // no atom of such a cycle is farther from the root
  std::uint64_t onCycles = 0;
  std::uint64_t reach[33];  // reach[d]: within d steps of the root over higher atoms
  unsigned at[64];
  std::uint64_t candidates[64];
  for (unsigned root = 0; root + 2 < n; ++root) {
    const std::uint64_t higher = ~((std::uint64_t{2} << root) - 1);
    if (CountBits(ringNbrs[root] & higher) < 2) continue;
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
      if (c == 0) {
        onPath &= ~(std::uint64_t{1} << at[--length]);
        continue;
      }
      const unsigned next = static_cast<unsigned>(__builtin_ctzll(c));
      c &= c - 1;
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
      candidates[length] =
          ringNbrs[next] & higher & ~onPath & reach[std::min(half, size - length - 1)];
      ++length;
    }
  }
  return onCycles & ringWord_;
}

const std::vector<std::uint8_t>* QvScreenTarget::SmallCycles(unsigned size) {
  // Beyond this many atoms of cycles the list costs more than the walks it saves.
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
    if (!cycles) return kNone;
    for (std::size_t at = 0; at + size <= cycles->size(); at += size) {
      std::uint64_t group = 0;
      for (unsigned k = 0; k < size; ++k) group |= std::uint64_t{1} << (*cycles)[at + k];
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
  for (unsigned k = 0; k < count; ++k) largest = std::max(largest, CountBits(groups[k]));
  if (entry) *entry = {generation_, sizes, largest};
  return largest;
}

bool QvScreenTarget::AnswersAsBits(const QvScreenTestClass& test) {
  if (!test.boolean) return false;
  if (!test.hasRecursive) return true;
  for (const Node& node : test.nodes)
    if (node.op == Node::Recursive && (!node.search->IsCompiled() || node.search->NeedsSearch(*this)))
      return false;
  return true;
}

// The word of a term on a target of one word, from the words made at binding; false for terms
// (and values) the words do not keep.
bool QvScreenTarget::OneWordTerm(const QvScreenTestClass& test, unsigned node,
                                 std::uint64_t& word) {
  const Node& n = test.nodes[node];
  if (!test.onBonds) {
    // One word per term from the words made at binding.
    const std::uint64_t present = presentAtoms_[0];
    const auto flag = [present](std::uint64_t bits, int wanted) {
      return wanted ? bits : ~bits & present;
    };
    const auto element = [this](int atomicNum) {
      return atomicNum >= 0 && atomicNum < 63 ? elementWords_[atomicNum] : 0;
    };
    // Atomic numbers, degrees and charges beyond the words are answered atom by atom below.
    const bool elementKept = n.a >= 0 && n.a < 63;
    const auto minDegree = [this](int degree) {
      return degree <= 0 ? presentAtoms_[0] : minDegreeWords_[degree];
    };
    const auto charge = [this](int value) { return chargeWords_[value + kChargeWordMax]; };
    const auto chargeKept = [](int value) {
      return value >= -kChargeWordMax && value <= kChargeWordMax;
    };
    bool made = true;
    switch (n.op) {
      case Node::Element: made = elementKept, word = element(n.a); break;
      case Node::AromElem:
        made = elementKept, word = element(n.a) & flag(aromaticWord_, n.b);
        break;
      case Node::Aromatic: word = flag(aromaticWord_, n.a); break;
      case Node::InRing: word = flag(ringWord_, n.a); break;
      case Node::RingElem: made = elementKept, word = element(n.a) & flag(ringWord_, n.b); break;
      case Node::AromRingElem:
        made = elementKept;
        word = element(n.a) & flag(aromaticWord_, n.b) & flag(ringWord_, n.c);
        break;
      case Node::Charge: made = chargeKept(n.a), word = made ? charge(n.a) : 0; break;
      case Node::ElemCharge:
        made = elementKept && chargeKept(n.b);
        word = made ? element(n.a) & charge(n.b) : 0;
        break;
      case Node::MinDegree: made = n.a <= kDegreeWordMax, word = made ? minDegree(n.a) : 0; break;
      case Node::ElemMinDegree:
        made = elementKept && n.b <= kDegreeWordMax;
        word = made ? element(n.a) & minDegree(n.b) : 0;
        break;
      case Node::AromElemMinDegree:
        made = elementKept && n.c <= kDegreeWordMax;
        word = made ? element(n.a) & flag(aromaticWord_, n.b) & minDegree(n.c) : 0;
        break;
      case Node::Degree:
        made = n.a >= 0 && n.a < kDegreeWordMax;
        word = made ? minDegree(n.a) & ~minDegree(n.a + 1) : 0;
        break;
      default: made = false;
    }
    return made;
  }
  {
    const std::uint64_t present = presentBonds_[0];
    const auto flag = [present](std::uint64_t bits, int wanted) {
      return wanted ? bits : ~bits & present;
    };
    const auto order = [this](int value) {
      return value >= 0 && value <= kBondOrderWordMax ? bondOrderWords_[value] : 0;
    };
    const bool orderKept = n.a >= 0 && n.a <= kBondOrderWordMax;
    bool made = true;
    switch (n.op) {
      case Node::BondAromatic: word = flag(bondAromaticWord_, n.a); break;
      case Node::BondInRing: word = flag(bondRingWord_, n.a); break;
      case Node::DefaultEdge: word = order(1) | bondAromaticWord_; break;
      case Node::BondOrder: made = orderKept, word = order(n.a); break;
      case Node::RingBondOrder:
        made = orderKept, word = order(n.a) & flag(bondRingWord_, n.b);
        break;
      case Node::AromBondOrder:
        made = orderKept, word = order(n.a) & flag(bondAromaticWord_, n.b);
        break;
      case Node::AromOrBondOrder:
        made = orderKept, word = order(n.a) | (n.b ? bondAromaticWord_ : 0);
        break;
      case Node::RingDefaultEdge:
        word = bondAromaticWord_ | (order(1) & flag(bondRingWord_, n.a));
        break;
      case Node::AromRingBondOrder:
        made = orderKept;
        word = order(n.a) & flag(bondAromaticWord_, n.b) & flag(bondRingWord_, n.c);
        break;
      default: made = false;
    }
    return made;
  }
}

void QvScreenTarget::EvaluateBits(const QvScreenTestClass& test, unsigned node, std::size_t out) {
  // A test without undetermined terms is two-valued: its combinators are bitwise.
  const Node& n = test.nodes[node];
  const unsigned words = test.onBonds ? bondWords_ : atomWords_;
  const std::vector<unsigned>& members = test.onBonds ? bonds_ : atoms_;
  auto set = [&](auto holds) {
    for (unsigned w = 0; w < words; ++w) bits_[out + w] = 0;
    for (unsigned idx : members)
      if (holds(idx)) bits_[out + idx / 64] |= std::uint64_t{1} << (idx % 64);
  };
  if (words == 1 && OneWordTerm(test, node, bits_[out])) return;
  switch (n.op) {
    case Node::And:
    case Node::Or: {
      EvaluateBits(test, n.left, out);
      const std::size_t other = bits_.size();
      bits_.resize(other + words);
      EvaluateBits(test, n.right, other);
      for (unsigned w = 0; w < words; ++w)
        bits_[out + w] = n.op == Node::And ? bits_[out + w] & bits_[other + w]
                                           : bits_[out + w] | bits_[other + w];
      bits_.resize(other);
      return;
    }
    case Node::Not: {
      EvaluateBits(test, n.left, out);
      const std::vector<std::uint64_t>& present = test.onBonds ? presentBonds_ : presentAtoms_;
      for (unsigned w = 0; w < words; ++w) bits_[out + w] = ~bits_[out + w] & present[w];
      return;
    }
    case Node::True: {
      const std::vector<std::uint64_t>& present = test.onBonds ? presentBonds_ : presentAtoms_;
      for (unsigned w = 0; w < words; ++w) bits_[out + w] = present[w];
      return;
    }
    case Node::False: return set([](unsigned) { return false; });
    case Node::Recursive:
    case Node::RingSize: {
      // The answers for every atom first: asking may run searches that grow bits_. The
      // first answer makes them all when the term is answered for all atoms at once.
      if (!members.empty()) MemoAnswer(test, node, members.front());
      std::uint32_t offset = answers_[n.memo].offset;
      for (unsigned idx : members)
        if (lazy_[offset + idx] < 0) {
          MemoAnswer(test, node, idx);
          offset = answers_[n.memo].offset;
        }
      return set([&](unsigned idx) { return lazy_[offset + idx] == 1; });
    }
    case Node::Element: return set([&](unsigned i) { return atomicNum_[i] == n.a; });
    case Node::AromElem:
      return set([&](unsigned i) { return atomicNum_[i] == n.a && aromatic_[i] == n.b; });
    case Node::Aromatic: return set([&](unsigned i) { return aromatic_[i] == n.a; });
    case Node::InRing: return set([&](unsigned i) { return inRing_[i] == n.a; });
    case Node::MinDegree: return set([&](unsigned i) { return explicitDegree_[i] >= n.a; });
    case Node::ElemMinDegree:
      return set([&](unsigned i) { return atomicNum_[i] == n.a && explicitDegree_[i] >= n.b; });
    case Node::BondInRing: return set([&](unsigned i) { return bondInRing_[i] == n.a; });
    case Node::BondOrder: return set([&](unsigned i) { return bondOrder_[i] == n.a; });
    default: return set([&](unsigned idx) { return Evaluate(test, node, idx) != 0; });
  }
}

bool QvScreenTarget::LeafWord(const QvScreenTestClass& test, unsigned node, std::uint64_t& word) {
  const Node& n = test.nodes[node];
  if (n.op == Node::False) return word = 0, true;
  if (n.op == Node::True) return word = test.onBonds ? presentBonds_[0] : presentAtoms_[0], true;
  if (n.op == Node::RingSize) {
    if (static_cast<unsigned>(n.a) > kMarkedRingSizeLimit) return false;
    word = RingSizeWord(static_cast<unsigned>(n.a));
    return true;
  }
  if (n.op == Node::Recursive) {
    if (!n.search->IsCompiled() || n.search->NeedsSearch(*this) || atoms_.empty()) return false;
    if (n.memo >= recursiveWords_.size()) recursiveWords_.resize(n.memo + 1);
    if (recursiveWords_[n.memo].generation == generation_) {
      word = recursiveWords_[n.memo].word;
      return true;
    }
    // On a small target the walk from every anchor answers as one word at once.
    const bool marked = n.memo < answers_.size() && answers_[n.memo].generation == generation_;
    if (!marked && n.search->UsesSmallSearch(*this)) {
      word = n.search->WordAtEachAtom(*this);
      recursiveWords_[n.memo] = {generation_, word};
      return true;
    }
    // Every atom's answer at once (the first answer makes them all), then as one word.
    MemoAnswer(test, node, atoms_.front());
    const std::int8_t* marks = lazy_.data() + answers_[n.memo].offset;
    word = 0;
    for (unsigned idx : atoms_) {
      if (marks[idx] < 0) return false;
      word |= static_cast<std::uint64_t>(marks[idx] == 1) << idx;
    }
    recursiveWords_[n.memo] = {generation_, word};
    return true;
  }
  return OneWordTerm(test, node, word);
}

bool QvScreenTarget::WordColumn(const QvScreenTestClass& test, std::uint64_t& word) {
  std::uint64_t stack[8];
  unsigned depth = 0;
  const std::uint64_t present = test.onBonds ? presentBonds_[0] : presentAtoms_[0];
  for (const std::uint16_t at : test.postfix) {
    const Node& n = test.nodes[at];
    switch (n.op) {
      case Node::And: --depth, stack[depth - 1] &= stack[depth]; break;
      case Node::Or: --depth, stack[depth - 1] |= stack[depth]; break;
      case Node::Not: stack[depth - 1] = ~stack[depth - 1] & present; break;
      default:
        if (!LeafWord(test, at, stack[depth])) return false;
        ++depth;
    }
  }
  word = stack[0];
  return depth == 1;
}

const QvScreenTarget::Answer& QvScreenTarget::Column(const QvScreenTestClass& test) {
  if (test.id >= answers_.size()) answers_.resize(test.id + 1);
  if (answers_[test.id].generation == generation_) return answers_[test.id];
  const Answer& made = MakeColumn(test);
  if (atomWords_ == 1 && !test.onBonds) {
    if (test.id >= atomTestWords_.size()) atomTestWords_.resize(test.id + 1);
    atomTestWords_[test.id] = words_[made.offset];
  }
  return made;
}

const QvScreenTarget::Answer& QvScreenTarget::MakeColumn(const QvScreenTestClass& test) {
  const unsigned wordCount = test.onBonds ? bondWords_ : atomWords_;
  unsigned count = 0;
  std::uint64_t word = 0;
  if (wordCount == 1 && !test.postfix.empty() && WordColumn(test, word)) {
    // Recursive terms may have grown the table meanwhile.
    if (test.id >= answers_.size()) answers_.resize(test.id + 1);
    answers_[test.id] = {generation_, static_cast<std::uint32_t>(words_.size()), CountBits(word)};
    words_.push_back(word);
    return answers_[test.id];
  }
  if (AnswersAsBits(test)) {
    const std::size_t out = bits_.size();
    bits_.resize(out + wordCount);
    EvaluateBits(test, 0, out);
    const std::uint32_t offset = static_cast<std::uint32_t>(words_.size());
    words_.insert(words_.end(), bits_.begin() + static_cast<std::ptrdiff_t>(out), bits_.end());
    bits_.resize(out);
    for (unsigned w = 0; w < wordCount; ++w) count += CountBits(words_[offset + w]);
    answers_[test.id] = {generation_, offset, count};
    return answers_[test.id];
  }
  const std::uint32_t offset = static_cast<std::uint32_t>(words_.size());
  words_.resize(words_.size() + wordCount, 0);
  for (unsigned idx : test.onBonds ? bonds_ : atoms_) {
    if (Evaluate(test, 0, idx) == 0) continue;
    // Nested searches of recursive terms may have grown the columns: index afresh.
    words_[offset + idx / 64] |= std::uint64_t{1} << (idx % 64);
    ++count;
  }
  // They may also have grown the answer table.
  answers_[test.id] = {generation_, offset, count};
  return answers_[test.id];
}

unsigned QvScreenTarget::NewSlots(unsigned count) {
  static std::atomic<unsigned> next{0};
  return next.fetch_add(count);
}

unsigned QvScreenTarget::RingSizeMarksMemo(unsigned size) {
  // The ids of the marked sizes, asked of the registry (under its lock) once.
  static const std::array<unsigned, kMarkedRingSizeLimit + 1> kMemos = [] {
    std::array<unsigned, kMarkedRingSizeLimit + 1> ids{};
    for (unsigned k = 3; k <= kMarkedRingSizeLimit; ++k)
      ids[k] = TestRegistry::Instance().RingSizeMemoId(static_cast<int>(k));
    return ids;
  }();
  return kMemos[size];
}

const std::int8_t* QvScreenTarget::RingSizeMarks(unsigned size) {
  if (size < 3 || size > kMarkedRingSizeLimit) return nullptr;
  const unsigned memo = RingSizeMarksMemo(size);
  if (memo >= answers_.size()) answers_.resize(memo + 1);
  if (answers_[memo].generation != generation_) {
    answers_[memo] = {generation_, static_cast<std::uint32_t>(lazy_.size()), 0};
    lazy_.resize(lazy_.size() + atomByIdx_.size(), -1);
    MarkRingsOfSize(size, answers_[memo].offset);
  } else if (!atoms_.empty() && lazy_[answers_[memo].offset + atoms_.front()] < 0) {
    MarkRingsOfSize(size, answers_[memo].offset);
  }
  return lazy_.data() + answers_[memo].offset;
}

std::uint64_t QvScreenTarget::RingSizeWord(unsigned size) {
  SizeWord& entry = ringSizeWords_[size];
  if (entry.generation == generation_) return entry.word;
  entry = {generation_, 0};
  if (small_ && size >= 3 && size <= kMarkedRingSizeLimit) {
    // The walk's word itself, unless the marks are made already.
    const unsigned memo = RingSizeMarksMemo(size);
    const bool marked = memo < answers_.size() && answers_[memo].generation == generation_ &&
                        (atoms_.empty() || lazy_[answers_[memo].offset + atoms_.front()] >= 0);
    if (!marked) {
      SmallCycles(size);
      return ringSizeWords_[size].word;
    }
  }
  if (const std::int8_t* marks = RingSizeMarks(size))
    for (unsigned atom : atoms_)
      if (marks[atom] > 0) entry.word |= std::uint64_t{1} << atom;
  return entry.word;
}

unsigned QvScreenTarget::GetRingBondCount(unsigned atomIdx) const {
  unsigned count = 0;
  const Adjacent* nbr = adjacency_.data() + adjacencyStart_[atomIdx];
  for (const Adjacent* end = nbr + adjacencyCount_[atomIdx]; nbr != end; ++nbr)
    count += bondInRing_[nbr->bond];
  return count;
}

const std::uint64_t* QvScreenTarget::NeighbourMasks(const QvScreenTestClass& bondTest) {
  const std::uint32_t offset = NeighbourOffset(bondTest);
  return neighbourWords_.data() + offset;
}

std::uint32_t QvScreenTarget::NeighbourOffset(const QvScreenTestClass& bondTest) {
  if (bondTest.id < neighbourAnswers_.size() &&
      neighbourAnswers_[bondTest.id].generation == generation_)
    return neighbourAnswers_[bondTest.id].offset;
  const std::uint32_t offset = Column(bondTest).offset;
  if (bondTest.id >= neighbourAnswers_.size()) neighbourAnswers_.resize(bondTest.id + 1);
  Answer& answer = neighbourAnswers_[bondTest.id];
  answer = {generation_, static_cast<std::uint32_t>(neighbourWords_.size()), 0};
  neighbourWords_.resize(neighbourWords_.size() + atomByIdx_.size(), 0);
  const std::uint64_t* bonds = words_.data() + offset;
  std::uint64_t* masks = neighbourWords_.data() + answer.offset;
  for (unsigned atom : atoms_) {
    std::uint64_t mask = 0;
    const Adjacent* nbr = adjacency_.data() + adjacencyStart_[atom];
    for (const Adjacent* end = nbr + adjacencyCount_[atom]; nbr != end; ++nbr)
      mask |= ((bonds[nbr->bond / 64] >> (nbr->bond % 64)) & 1u) << nbr->nbr;
    masks[atom] = mask;
  }
  return answer.offset;
}

bool QvScreenTarget::Passes(const QvScreenTestClass& test, unsigned idx) {
  const std::uint32_t offset = ColumnOffset(test, test.id);
  return (words_[offset + idx / 64] >> (idx % 64)) & 1u;
}

unsigned QvScreenTarget::CountPassing(const QvScreenTestClass& test) {
  if (test.id < answers_.size() && answers_[test.id].generation == generation_)
    return answers_[test.id].count;
  return Column(test).count;
}

QvScreenTarget::Known& QvScreenTarget::NewKnown(unsigned id) {
  if (id >= known_.size()) known_.resize(id + 1);
  Known& entry = known_[id];
  if (entry.generation != generation_) entry = {generation_, -1, -1};
  return entry;
}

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

unsigned* QvScreenTarget::RingCount(unsigned size, bool& known) {
  known = false;
  if (size < 3 || size > 30) return nullptr;
  Rings& entry = rings_[size];
  known = entry.countGeneration == generation_;
  entry.countGeneration = generation_;
  return &entry.count;
}

bool QvScreenTarget::IsGridShaped() {
  if (gridShaped_ < 0) gridShaped_ = QvIsGridShapedTarget(*mol_) ? 1 : 0;
  return gridShaped_ == 1;
}

bool QvScreenTarget::HasTriangle() {
  if (triangle_ >= 0) return triangle_ == 1;
  triangle_ = 0;
  // Each bond (a, b) with a < b: a common neighbour of a and b closes a triangle. The marks
  // are the scratch's used flags, clear between searches.
  std::vector<std::uint8_t>& marks = TakeScratch().used;
  for (unsigned a : atoms_) {
    unsigned count = 0;
    const Adjacent* nbrs = GetNeighbours(a, count);
    for (unsigned k = 0; k < count; ++k) marks[nbrs[k].nbr] = 1;
    for (unsigned k = 0; k < count && triangle_ == 0; ++k) {
      const unsigned b = nbrs[k].nbr;
      if (b < a) continue;
      unsigned far = 0;
      const Adjacent* next = GetNeighbours(b, far);
      for (unsigned j = 0; j < far; ++j)
        if (next[j].nbr != a && marks[next[j].nbr]) triangle_ = 1;
    }
    for (unsigned k = 0; k < count; ++k) marks[nbrs[k].nbr] = 0;
    if (triangle_ == 1) break;
  }
  ReleaseScratch();
  return triangle_ == 1;
}

bool QvScreenTarget::HasHydrogens(bool explicitOnes) {
  signed char& known = explicitOnes ? explicitH_ : implicitH_;
  if (known < 0)
    known = (explicitOnes ? QvHasExplicitHydrogens(*mol_) : QvHasImplicitHydrogens(*mol_)) ? 1 : 0;
  return known == 1;
}

bool QvScreenTarget::HasDefiniteElement(unsigned atomIdx) {
  std::int8_t& known = definiteElement_[atomIdx];
  if (known < 0) {
    const auto* atom = dynamic_cast<const QvQAtomBase*>(atomByIdx_[atomIdx]);
    int atomicNum = 0;
    known = atom && QvGetExprAtomicNum(QvGetQueryExpr(*atom), atomicNum) == QvExprTrue ? 1 : 0;
  }
  return known == 1;
}

namespace {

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
  if (lastTarget && lastTarget->mol_ == &mol) return lastTarget;
  TargetPool& pool = ThreadTargets();
  for (unsigned k = pool.bound; k-- > 0;)
    if (pool.targets[k]->mol_ == &mol) return lastTarget = pool.targets[k].get();
  return nullptr;
}

QvScreenTargetScope::QvScreenTargetScope(const QvMolBase& mol) {
  TargetPool& pool = ThreadTargets();
  if (pool.bound == pool.targets.size()) pool.targets.push_back(std::make_unique<QvScreenTarget>());
  target_ = pool.targets[pool.bound++].get();
  target_->Bind(mol);
  lastTarget = target_;
}

QvScreenTargetScope::~QvScreenTargetScope() {
  target_->Unbind();
  --ThreadTargets().bound;
  // An outer scope may hold the same molecule: the next Find looks again.
  lastTarget = nullptr;
}

// ---- compiled searches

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
  TestRegistry& registry = TestRegistry::Instance();
  std::map<const QvScreenTestClass*, unsigned> atomCounts, bondCounts;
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
      tests.atom = registry.Get(*step.atomExpr, false);
      compiled.atomId = tests.atom->id;
      ++atomCounts[tests.atom];
    }
    if (step.kind != QvSearchStepKind::Start) {
      if (!step.bondExpr) return;
      tests.bond = registry.Get(*step.bondExpr, true);
      compiled.bondId = tests.bond->id;
      ++bondCounts[tests.bond];
    }
    if (tests.atom) gate_.featureMask |= tests.atom->features;
    if (tests.bond) gate_.featureMask |= tests.bond->features;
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
  atomNeedsAt_ = static_cast<std::uint32_t>(needs_.size());
  for (const auto& [test, count] : atomCounts) {
    needs_.push_back({test->id, count, test});
  }
  bondNeedsAt_ = static_cast<std::uint32_t>(needs_.size());
  for (const auto& [test, count] : bondCounts) {
    needs_.push_back({test->id, count, test});
  }
  gate_.atoms = static_cast<std::uint32_t>(atomOrder_.size());
  std::vector<std::uint32_t> systems(std::max(1u, impl.pattern.GetMaxAtomIdx()), 0);
  if (!anchored && QvDetermineRingSystems(impl.pattern, systems.data()) > 0)
    gate_.gridAtoms = kQvGridShapedMinAtoms;
  gate_.matchesHydrogens = impl.matchesHydrogenAtoms;
  gate_.warnsHydrogens = impl.warnHydrogens && impl.matchesHydrogenAtoms != impl.hasMinHCountTerms;
  maxMatches_ = impl.maxMatches > 0 ? static_cast<unsigned>(impl.maxMatches) : 0;
  defaultLimit_ = impl.maxMatches == kDefaultMaxMatches;
  answerId_ = registry.NewSearchId();
  registry.NewSearchId();  // answerId_ + 1: the answers on query targets
  if (!anchored) BreakSymmetry();
  FindPatternCycles();
  FindStar();
  FindCycle();
  for (const StepTests& tests : stepTests_) {
    if (!tests.bond) {
      stepBondTests_.push_back(kNoBond);
      continue;
    }
    std::size_t b = 0;
    while (b < bondTests_.size() && bondTests_[b] != tests.bond) ++b;
    if (b == bondTests_.size()) bondTests_.push_back(tests.bond);
    stepBondTests_.push_back(static_cast<std::uint8_t>(std::min<std::size_t>(b, kNoBond)));
  }
  if (bondTests_.size() >= kNoBond) return;  // left uncompiled: more bond tests than indices
  // The distinct pattern neighbours of each atom: on a target without parallel bonds its
  // image has at least as many.
  std::vector<std::vector<unsigned>> patternNeighbours(atomSlots_);
  for (const Step& step : steps_) {
    if (step.kind == QvSearchStepKind::Start || step.first >= atomSlots_ ||
        step.second >= atomSlots_)
      continue;
    for (const auto& [from, to] : {std::pair{step.first, step.second}, {step.second, step.first}}) {
      std::vector<unsigned>& list = patternNeighbours[from];
      if (std::find(list.begin(), list.end(), to) == list.end()) list.push_back(to);
    }
  }
  for (const Step& step : steps_) {
    stepKinds_.push_back(step.kind);
    const unsigned placed = step.kind == QvSearchStepKind::Start ? step.first : step.second;
    placedAtoms_.push_back(static_cast<std::uint16_t>(placed));
    anchorAtoms_.push_back(step.first);
    orderStarts_.push_back(step.orderAt);
    const std::size_t degree = step.kind == QvSearchStepKind::Closure || placed >= atomSlots_
                                   ? 0
                                   : patternNeighbours[placed].size();
    placedDegrees_.push_back(static_cast<std::uint8_t>(
        std::min<std::size_t>(degree, QvScreenTarget::kNeighbourWordMax)));
  }
  orderStarts_.push_back(static_cast<std::uint16_t>(orders_.size()));
  MakeWalkSteps();
  if (!anchored && steps_.size() == 1 && !stepTests_[0].atom->postfix.empty()) {
    orOfRecursive_ = true;
    for (const std::uint16_t at : stepTests_[0].atom->postfix) {
      const Node& node = stepTests_[0].atom->nodes[at];
      if (node.op != Node::Or && (node.op != Node::Recursive || !node.search))
        orOfRecursive_ = false;
    }
  }
  walksSmall_ = steps_.size() <= 64 && atomSlots_ <= 64 && !walkSteps_.empty();
  compiled_ = gate_.compiled = true;
  if (anchored_) anywhere_ = std::make_unique<QvScreenSearch>(search, false);
}

void QvScreenSearch::MakeWalkSteps() {
  // The walk depth of each step that places an atom, and of each pattern atom.
  std::vector<std::uint32_t> depthOfStep(steps_.size(), 0);
  std::vector<std::uint32_t> depthOfAtom(atomSlots_ + 1, 0);
  std::uint32_t depth = 0;
  for (std::size_t k = 0; k < steps_.size(); ++k) {
    if (stepKinds_[k] == QvSearchStepKind::Closure) continue;
    depthOfStep[k] = depth;
    if (placedAtoms_[k] < depthOfAtom.size()) depthOfAtom[placedAtoms_[k]] = depth;
    ++depth;
  }
  std::vector<std::vector<WalkClosure>> closures(depth);
  for (std::size_t k = 0; k < steps_.size(); ++k) {
    if (stepKinds_[k] != QvSearchStepKind::Closure) continue;
    const std::uint16_t a = anchorAtoms_[k], b = placedAtoms_[k];
    if (a >= atomSlots_ || b >= atomSlots_) return;  // no small walk: left to the run
    const bool bLater = depthOfAtom[b] > depthOfAtom[a];
    closures[depthOfAtom[bLater ? b : a]].push_back({bLater ? a : b, stepBondTests_[k]});
  }
  for (std::size_t k = 0; k < steps_.size(); ++k) {
    if (stepKinds_[k] == QvSearchStepKind::Closure) continue;
    WalkStep step{};
    step.atomId = steps_[k].atomId;
    step.placed = placedAtoms_[k];
    step.anchor = stepKinds_[k] == QvSearchStepKind::Extend ? anchorAtoms_[k] : kNoAnchor;
    const std::size_t orderCount = orderStarts_[k + 1] - orderStarts_[k];
    const std::vector<WalkClosure>& closing = closures[depthOfStep[k]];
    if (orderCount > 0xff || closing.size() > 0xff) {
      walkSteps_.clear();  // no small walk: left to the run
      return;
    }
    step.orderAt = orderStarts_[k];
    step.orderCount = static_cast<std::uint8_t>(orderCount);
    step.closureAt = static_cast<std::uint16_t>(walkClosures_.size());
    step.closureCount = static_cast<std::uint8_t>(closing.size());
    walkClosures_.insert(walkClosures_.end(), closing.begin(), closing.end());
    step.degree = placedDegrees_[k];
    step.bondTest = stepBondTests_[k];
    walkSteps_.push_back(step);
  }
  std::vector<std::uint32_t> sizesOfStep(walkSteps_.size(), 0);
  for (RingSizeStep& ring : ringSizeSteps_) {
    ring.step = depthOfStep[ring.step];
    sizesOfStep[ring.step] |= ring.sizes;
  }
  for (std::size_t k = 0; k < walkSteps_.size(); ++k) {
    WalkStep& step = walkSteps_[k];
    const WalkKind kind{step.atomId, sizesOfStep[k], step.degree};
    std::size_t at = 0;
    while (at < walkKinds_.size() &&
           (walkKinds_[at].atomId != kind.atomId || walkKinds_[at].sizes != kind.sizes ||
            walkKinds_[at].degree != kind.degree))
      ++at;
    if (at == walkKinds_.size()) walkKinds_.push_back(kind);
    step.kind = static_cast<std::uint8_t>(at);
  }
}

void QvScreenSearch::FindStar() {
  const std::size_t n = atomOrder_.size();
  if (anchored_ || n < 2 || steps_.size() != n) return;  // closures or several pieces
  const auto isTrue = [](const QvScreenTestClass* test) {
    return test && test->nodes.size() == 1 && test->nodes[0].op == Node::True;
  };
  // Tests alike: the same, or both true.
  const auto alike = [&](const QvScreenTestClass* a, const QvScreenTestClass* b) {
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
  const QvScreenTestClass* leafTest = nullptr;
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

bool QvScreenSearch::CountStar(QvScreenTarget& target, bool count, unsigned& found) const {
  // Every leaf and bond passes the same test, so a match is a centre and starLeaves_
  // distinct neighbours passing them: one exists where an atom passing the centre's test has
  // that many. Distinct such choices may share their atom set only where two of its atoms
  // are bonded to all the others, which (with two or more leaves) makes a triangle; without
  // one, and without parallel bonds, the atom sets number the sum over centres of
  // C(passing neighbours, leaves) (half of it, for one leaf, centre and leaf being alike).
  if (target.hasParallelBonds_) return false;
  if (!starAllTrue_ && !UsesSmallSearch(target)) return false;
  const unsigned k = starLeaves_;
  if (count && k >= 2 && target.HasTriangle()) return false;
  // The centres and, by atom, the neighbours passing the leaf and bond tests, on small
  // targets; degrees where every test is true.
  std::uint64_t centres = 0, leaves = 0;
  const std::uint64_t* neighbours = nullptr;
  if (!starAllTrue_) {
    const Step& bondStep = steps_[starBondStep_];
    const std::uint32_t at =
        target.NeighbourOffset(*stepTests_[starBondStep_].bond, bondStep.bondId);
    neighbours = target.neighbourWords_.data() + at;
    const std::uint64_t* words = target.words_.data();
    centres = words[target.answers_[steps_[starCentreStep_].atomId].offset];
    leaves = words[target.answers_[steps_[starLeafStep_].atomId].offset];
  }
  const auto passing = [&](unsigned atom) -> std::uint64_t {
    return starAllTrue_ ? target.adjacencyCount_[atom]
                        : CountBits(neighbours[atom] & leaves & ~(std::uint64_t{1} << atom));
  };
  const auto isCentre = [&](unsigned atom) {
    return starAllTrue_ || ((centres >> atom) & 1u) != 0;
  };
  if (!count) {
    found = 0;
    for (unsigned atom : target.atoms_)
      if (isCentre(atom) && passing(atom) >= k) {
        found = 1;
        break;
      }
    return true;
  }
  std::uint64_t total = 0;
  for (unsigned atom : target.atoms_) {
    if (!isCentre(atom)) continue;
    const std::uint64_t degree = passing(atom);
    if (degree < k) continue;
    std::uint64_t ways = 1;
    for (unsigned j = 0; j < k; ++j) ways = ways * (degree - j) / (j + 1);
    total += ways;
  }
  if (k == 1) total /= 2;
  found = static_cast<unsigned>(maxMatches_ && total >= maxMatches_ ? maxMatches_ : total);
  if (defaultLimit_ && found == maxMatches_)
    QvSystem::QvErrorHandler::Warning(
        "default number of matches limit reached in substructure search");
  return true;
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

// The walk's matches of a one-cycle pattern are the target's cycles of its size whose atoms
// pass the atom test (and lie on ring atoms, as the walk's ring-size marks ask) and whose
// bonds pass the bond test, one per atom set. The target's cycles run over ring bonds, so
// they tell the matches only where every bond passing the test is a ring bond.
bool QvScreenSearch::CountCycles(QvScreenTarget& target, bool count, unsigned& found) const {
  const std::vector<std::uint8_t>* cycles = target.SmallCycles(cycleSize_);
  if (!cycles) return false;
  const std::uint32_t offset = target.NeighbourOffset(*stepTests_[1].bond, steps_[1].bondId);
  const std::uint64_t* masks = target.neighbourWords_.data() + offset;
  const unsigned n = target.NumAtoms();
  const std::uint64_t* ringNbrs = target.ringNeighbourWords_;
  for (unsigned atom = 0; atom < n; ++atom)
    if ((masks[atom] & ~ringNbrs[atom]) != 0) return false;
  const std::uint64_t atomWord =
      target.words_[target.answers_[steps_[0].atomId].offset] & target.ringWord_;
  std::vector<std::uint64_t>& kept = target.cycleMasks_;
  kept.clear();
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
      return true;
    }
    kept.push_back(set);
  }
  std::sort(kept.begin(), kept.end());
  found = static_cast<unsigned>(std::unique(kept.begin(), kept.end()) - kept.begin());
  // At the limit the walk's warning and stop apply: it answers.
  return !maxMatches_ || found < maxMatches_;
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
  std::vector<unsigned> position(atomSlots_, kNone);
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
  std::vector<unsigned> image(n, kNone);
  std::vector<std::uint8_t> taken(n, 0);
  std::vector<unsigned> next(n + 1, 0);
  std::size_t depth = 0;
  while (true) {
    if (depth == n) {
      automorphisms.push_back(image);
      if (automorphisms.size() > kMaxAutomorphisms) return;
      --depth;
      taken[image[depth]] = 0;
      image[depth] = kNone;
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
    image[depth] = kNone;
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
void QvScreenSearch::FindPatternCycles() {
  const std::size_t slots = atomSlots_;
  std::vector<unsigned> parent(slots, kNone), depth(slots, 0);
  std::vector<std::uint32_t> sizes(slots, 0);
  for (const Step& step : steps_) {
    if (step.kind != QvSearchStepKind::Extend) continue;
    if (step.first >= slots || step.second >= slots) return;
    parent[step.second] = step.first;
    depth[step.second] = depth[step.first] + 1;
  }
  std::vector<unsigned> cycle;
  std::vector<std::vector<unsigned>> cycles;
  for (const Step& step : steps_) {
    if (step.kind != QvSearchStepKind::Closure) continue;
    unsigned a = step.first, b = step.second;
    if (a >= slots || b >= slots) return;
    cycle.clear();
    while (a != b) {
      if (depth[a] < depth[b]) std::swap(a, b);
      if (parent[a] == kNone) break;  // another piece: no tree path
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
  for (std::size_t k = 0; k < steps_.size(); ++k) {
    const Step& step = steps_[k];
    if (step.kind == QvSearchStepKind::Closure) continue;
    const unsigned placed = step.kind == QvSearchStepKind::Start ? step.first : step.second;
    if (placed >= slots || sizes[placed] == 0) continue;
    ringSizeSteps_.push_back({static_cast<std::uint32_t>(k), sizes[placed]});
    for (std::uint32_t bits = sizes[placed]; bits != 0; bits &= bits - 1)
      ++counts[__builtin_ctz(bits)];
  }
  for (unsigned size = 3; size <= kMarkedRingSizeLimit; ++size)
    if (counts[size] != 0) ringSizeNeeds_.push_back({size, counts[size]});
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
  std::vector<unsigned> owner(atomSlots_, kNone);
  for (unsigned k = 0; k < cycles.size(); ++k)
    for (unsigned atom : cycles[k]) {
      if (owner[atom] == kNone)
        owner[atom] = k;
      else
        parent[root(owner[atom])] = root(k);
    }
  std::vector<unsigned> atoms(cycles.size(), 0), members(cycles.size(), 0);
  std::vector<std::uint32_t> sizes(cycles.size(), 0);
  for (unsigned atom = 0; atom < atomSlots_; ++atom)
    if (owner[atom] != kNone) ++atoms[root(owner[atom])];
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

bool QvScreenSearch::PassesNeeds(QvScreenTarget& target) const {
  if (RulesOut(gate_, target)) return false;
  const Need* needs = needs_.data();
  for (std::uint32_t k = 0; k < atomNeedsAt_; ++k)
    if (target.ElementCount(needs[k].id) < needs[k].count) return false;
  // The answers made already are read in place; making one may move the table.
  const QvScreenTarget::Answer* answers = target.answers_.data();
  std::size_t made = target.answers_.size();
  for (const Need *need = needs + atomNeedsAt_, *end = needs + needs_.size(); need != end; ++need) {
    unsigned passing = 0;
    if (need->id < made && answers[need->id].generation == target.generation_) {
      passing = answers[need->id].count;
    } else {
      passing = target.CountPassing(*need->test);
      answers = target.answers_.data();
      made = target.answers_.size();
    }
    if (passing < need->count) return false;
  }
  return true;
}

// One backtracking search over the compiled steps, as QvSubSearch's matcher walks its plan:
// the same candidates in the same order, so that limited and first-found answers agree.
class QvScreenSearch::Run {
 public:
  // ordered: walk only the matches in symmetry-breaking order.
  Run(const QvScreenSearch& search, QvScreenTarget& target, bool ordered = false)
      : s_(search), t_(target), x_(target.TakeScratch()), ordered_(ordered) {
    const std::size_t n = s_.steps_.size();
    x_.map.assign(s_.atomSlots_, kNone);
    x_.positions.resize(n);
    x_.atomBits.resize(n);
    x_.bondBits.resize(n);
    // The pre-test made every column the steps read; none is made while the walk runs, so
    // their addresses hold.
    const std::uint64_t* words = t_.words_.data();
    for (std::size_t k = 0; k < n; ++k) {
      const Step& step = s_.steps_[k];
      x_.atomBits[k] = step.atomId != kNoTest ? words + t_.answers_[step.atomId].offset : nullptr;
      x_.bondBits[k] = step.bondId != kNoTest ? words + t_.answers_[step.bondId].offset : nullptr;
    }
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

  ~Run() {
    Clear();
    t_.ReleaseScratch();
  }

  // Takes back every placed atom.
  void Clear() {
    for (unsigned p : s_.atomOrder_) {
      if (x_.map[p] != kNone) x_.used[x_.map[p]] = 0;
      x_.map[p] = kNone;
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
    if (atom != kNone) x_.used[atom] = 0;
    x_.map[patternIdx] = kNone;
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
    if (bgn == kNone || end == kNone) return false;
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
      if (anchor == kNone) return false;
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
    const std::vector<unsigned>& atoms = t_.atoms_;
    if (t_.atomsInIndexOrder_) {
      // Candidates in index order are the set bits of the start test from the position on.
      const unsigned words = t_.atomWords_;
      while (position < t_.atomByIdx_.size()) {
        unsigned word = position / 64;
        std::uint64_t bits = atomBits[word] & (~std::uint64_t{0} << (position % 64));
        while (bits == 0 && ++word < words) bits = atomBits[word];
        if (bits == 0) {
          position = static_cast<std::uint32_t>(t_.atomByIdx_.size());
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
  QvScreenTarget::Scratch& x_;
  bool ordered_;
};

// The walk on a target of at most 64 atoms indexed 0 to n - 1, where sets of atoms are words:
// the candidates of a step are the anchor's neighbours across bonds passing the bond test, and
// passing the atom test, less the atoms in use and those the symmetry order rules out, all in
// one word. Candidates come in index order rather than bond order, so it serves only where
// the order of matches cannot matter: whether there is a match (anchored on one atom, or
// anywhere), and how many atom sets match.
unsigned QvScreenSearch::SearchSmall(QvScreenTarget& target, bool count, unsigned anchor,
                                     const std::function<bool(const unsigned*)>* visit,
                                     std::int8_t* eachAnchor, std::uint64_t* anchorWord) const {
  constexpr unsigned kMaxSteps = 64;
  const std::size_t n = walkSteps_.size();
  std::uint64_t sizeWords[kMarkedRingSizeLimit + 1];
  for (const RingSizeNeed& need : ringSizeNeeds_) {
    sizeWords[need.size] = target.RingSizeWord(need.size);
    if (CountBits(sizeWords[need.size]) < need.count) return 0;
  }
  if (ringGroupAtoms_ != 0 && target.LargestCycleGroup(ringGroupSizes_) < ringGroupAtoms_) return 0;
  std::uint64_t kindMask[kMaxSteps], candidates[kMaxSteps + 1];
  const WalkStep* walkSteps = walkSteps_.data();
  // Atoms with fewer neighbours than the pattern atom has bonds cannot take its place: cut
  // once here rather than met again at every placement (a closure's degree is 0: every atom).
  // The pre-test made the atom tests' words; a step no atom can take means no match, told
  // before any neighbour mask is looked up or made.
  const std::uint64_t* testWords = target.atomTestWords_.data();
  bool empty = false;
  for (std::size_t k = 0; k < walkKinds_.size(); ++k) {
    const WalkKind& kind = walkKinds_[k];
    std::uint64_t mask = testWords[kind.atomId] & target.minNeighbourWords_[kind.degree];
    for (std::uint32_t bits = kind.sizes; bits != 0; bits &= bits - 1)
      mask &= sizeWords[__builtin_ctz(bits)];
    kindMask[k] = mask;
    empty |= mask == 0;
  }
  if (empty) return 0;
  // Every set of masks first, then their base: making one may move the others. Steps and
  // closures find their masks by their bond tests' offsets rather than by addresses set up
  // for every step beforehand: most walks end within their first steps.
  std::uint32_t neighbourAt[kMaxSteps];
  for (std::size_t b = 0; b < bondTests_.size(); ++b)
    neighbourAt[b] = target.NeighbourOffset(*bondTests_[b], bondTests_[b]->id);
  const std::uint64_t* masks = target.neighbourWords_.data();
  const WalkClosure* closures = walkClosures_.data();
  const Order* orders = orders_.data();
  QvScreenTarget::Scratch* x = nullptr;
  if (count) {
    x = &target.TakeScratch();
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
    if (from != kNone) {
      map[steps_[0].first] = from;
      used = std::uint64_t{1} << from;
      first = 1;
    }
    unsigned found = 0;
    std::size_t depth = first;
    for (;;) {
      // Entering depth: a full match, a closure to test, or the candidates to make.
      if (depth == n) {
        if (!kCount) return 1u;
        if (QvScreenTarget::IsNewMask(*x, used, found)) {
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
        if (step.anchor != kNoAnchor) c &= masks[neighbourAt[step.bondTest] + map[step.anchor]];
        if (step.closureCount != 0) {
          for (const WalkClosure *j = closures + step.closureAt, *end = j + step.closureCount;
               j != end; ++j)
            c &= masks[neighbourAt[j->bondTest] + map[j->other]];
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
  // With eachAnchor, the first step's test picks the anchors and the steps' words serve every
  // one of them. One call of each walk, so that it is compiled inline.
  const bool each = eachAnchor || anchorWord;
  std::uint64_t anchors = each ? kindMask[walkSteps[0].kind] : 0;
  unsigned found = 0;
  for (;;) {
    unsigned from = anchor;
    if (each) {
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
    if (!each) break;
    if (eachAnchor) eachAnchor[from] = found != 0 ? 1 : 0;
    if (anchorWord && found != 0) *anchorWord |= std::uint64_t{1} << from;
  }
  if (x) target.ReleaseScratch();
  if (count && defaultLimit_ && found == maxMatches_)
    QvSystem::QvErrorHandler::Warning("default number of matches limit reached in substructure search");
  return found;
}

// Whether the atom set is new among the count so far, kept in an open-addressing table.
bool QvScreenTarget::IsNewMask(Scratch& x, std::uint64_t atoms, unsigned count) {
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


bool QvScreenSearch::ExistsAlternative(QvScreenTarget& target, bool& found) const {
  const QvScreenTestClass& test = *stepTests_[0].atom;
  if (target.atomWords_ != 1 || target.atoms_.empty() || RulesOut(gate_, target)) return false;
  // A column made already answers at once.
  if (test.id < target.answers_.size() && target.answers_[test.id].generation == target.generation_)
    return false;
  found = false;
  for (const std::uint16_t at : test.postfix) {
    const Node& node = test.nodes[at];
    if (node.op != Node::Recursive) continue;
    const QvScreenSearch& term = *node.search;
    // Only where the column would take the term's word from its walk on a small target.
    if (!term.IsCompiled() || term.NeedsSearch(target) || !term.UsesSmallSearch(target))
      return false;
    if (node.memo >= target.recursiveWords_.size()) target.recursiveWords_.resize(node.memo + 1);
    QvScreenTarget::SizeWord& known = target.recursiveWords_[node.memo];
    if (known.generation == target.generation_) {
      if (known.word != 0) return found = true;
      continue;
    }
    if (node.memo < target.answers_.size() &&
        target.answers_[node.memo].generation == target.generation_)
      return false;  // the column reads the term's marks instead
    if (term.ExistsAnywhere(target)) return found = true;
    known = {target.generation_, 0};  // no anchor matches: the term's word is 0
  }
  return true;
}

bool QvScreenSearch::ExistsAnywhere(QvScreenTarget& target) const {
  // WordAtEachAtom != 0, stopping at the first anchor that matches: whether the pattern
  // matches at all, which the plan from its rarest atom tells in fewer steps.
  if (anywhere_ && anywhere_->IsCompiled() && anywhere_->UsesSmallSearch(target)) {
    if (!anywhere_->PassesNeeds(target)) return false;
    return anywhere_->SearchSmall(target, false, kNone, nullptr) != 0;
  }
  if (!PassesNeeds(target)) return false;
  const QvScreenTestClass& first = *stepTests_[0].atom;
  if (gate_.atoms == 1) return target.words_[target.ColumnOffset(first, first.id)] != 0;
  target.CountPassing(first);
  for (const RingSizeNeed& need : ringSizeNeeds_) target.RingSizeWord(need.size);
  return SearchSmall(target, false, kNone, nullptr) != 0;
}

unsigned QvScreenSearch::Search(QvScreenTarget& target, Mode mode,
                                const std::function<bool(const unsigned*)>* visit,
                                bool stopAtFirst) const {
  if (mode == Mode::Exists && orOfRecursive_) {
    bool found = false;
    if (ExistsAlternative(target, found)) return found ? 1 : 0;
  }
  if (!PassesNeeds(target)) return 0;
  if (starLeaves_ != 0 && (mode == Mode::Exists || (mode == Mode::Unique && !visit))) {
    unsigned found = 0;
    if (CountStar(target, mode == Mode::Unique, found)) return found;
  }
  if ((mode == Mode::Exists || (mode == Mode::Unique && !visit)) && UsesSmallSearch(target)) {
    unsigned found = 0;
    if (cycleSize_ != 0 && CountCycles(target, mode == Mode::Unique, found)) return found;
    return SearchSmall(target, mode == Mode::Unique, kNone, nullptr);
  }
  return SearchByRun(target, mode, visit, stopAtFirst);
}

// Kept out of Search, whose other ways are taken hundreds of times per molecule and should
// not set up this one's frame.
[[gnu::noinline]] unsigned QvScreenSearch::SearchByRun(
    QvScreenTarget& target, Mode mode, const std::function<bool(const unsigned*)>* visit,
    bool stopAtFirst) const {
  // Symmetry breaking keeps every matching atom set but not the order in which they are met,
  // so only where the order cannot matter: whether there is a match, and how many atom sets
  // match on a molecule (the count stops at the limit either way).
  const bool ordered = symmetric_ && !target.hasParallelBonds_ &&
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
  if (defaultLimit_ && recorded == maxMatches_)
    QvSystem::QvErrorHandler::Warning("default number of matches limit reached in substructure search");
  return counted;
}

// A screen asks one pattern more than once (a list's patterns set their bits, then count for
// the remainder test): each answer is kept for the target, and no match means no count.
bool QvScreenSearch::Exists(QvScreenTarget& target) const {
  const std::int32_t known = target.KnownOf(answerId_).exists;
  if (known >= 0) return known == 1;
  const bool found = Search(target, Mode::Exists, nullptr, true) != 0;
  // The search may have moved the table, not the entry's generation.
  target.known_[answerId_].exists = found;
  return found;
}

unsigned QvScreenSearch::CountUnique(QvScreenTarget& target) const {
  QvScreenTarget::Known* known = &target.KnownOf(answerId_);
  if (known->exists == 0) return 0;
  if (known->count < 0) {
    const unsigned count = Search(target, Mode::Unique, nullptr, false);
    known = &target.known_[answerId_];  // the search may have moved the table
    known->count = count;
    known->exists = count != 0;
  }
  return static_cast<unsigned>(known->count);
}

bool QvScreenSearch::ExistsInQuery(QvScreenTarget& target) const {
  if (target.KnownOf(answerId_ + 1).exists < 0) {
    const bool found = Search(target, Mode::UniqueInQuery, nullptr, true) != 0;
    target.KnownOf(answerId_ + 1).exists = found;  // the search may have moved the entry
  }
  return target.KnownOf(answerId_ + 1).exists == 1;
}

unsigned QvScreenSearch::CountUniqueInQuery(QvScreenTarget& target) const {
  QvScreenTarget::Known* known = &target.KnownOf(answerId_ + 1);
  if (known->exists == 0) return 0;
  if (known->count < 0) {
    const unsigned count = Search(target, Mode::UniqueInQuery, nullptr, false);
    known = &target.KnownOf(answerId_ + 1);
    known->count = count;
    known->exists = count != 0;
  }
  return static_cast<unsigned>(known->count);
}

void QvScreenSearch::ForEachUnique(QvScreenTarget& target,
                                   const std::function<bool(const unsigned*)>& visit) const {
  Search(target, Mode::Unique, &visit, false);
}

void QvScreenSearch::ForEachAtomSet(QvScreenTarget& target,
                                    const std::function<bool(const unsigned*)>& visit) const {
  if (!PassesNeeds(target)) return;
  if (UsesSmallSearch(target)) {
    SearchSmall(target, true, kNone, &visit);
    return;
  }
  Search(target, Mode::Unique, &visit, false);
}

std::uint64_t QvScreenSearch::WordAtEachAtom(QvScreenTarget& target) const {
  // MatchAtEachAtom's answers on a small target, bit by atom index.
  if (!PassesNeeds(target)) return 0;
  const QvScreenTestClass& first = *stepTests_[0].atom;
  if (gate_.atoms == 1) return target.words_[target.ColumnOffset(first, first.id)];
  target.CountPassing(first);
  for (const RingSizeNeed& need : ringSizeNeeds_) target.RingSizeWord(need.size);
  std::uint64_t word = 0;
  SearchSmall(target, false, kNone, nullptr, nullptr, &word);
  return word;
}

void QvScreenSearch::MatchAtEachAtom(QvScreenTarget& target, std::uint32_t offset) const {
  // As QvSubSearch::AtomMatch: the first atom's test, then the rest of the pattern.
  const bool possible = PassesNeeds(target);
  const QvScreenTestClass& first = *stepTests_[0].atom;
  for (unsigned atom : target.atoms_) target.lazy_[offset + atom] = 0;
  if (!possible) return;
  if (UsesSmallSearch(target)) {
    if (gate_.atoms == 1) {
      for (unsigned atom : target.atoms_)
        if (target.Passes(first, atom)) target.lazy_[offset + atom] = 1;
    } else {
      target.CountPassing(first);  // the first test's word picks the anchors
      // Marking ring sizes grows the per-atom answers: done before they are addressed.
      for (const RingSizeNeed& need : ringSizeNeeds_) target.RingSizeWord(need.size);
      SearchSmall(target, false, kNone, nullptr, target.lazy_.data() + offset);
    }
    return;
  }
  Run run(*this, target);
  for (unsigned atom : target.atoms_) {
    if (!target.Passes(first, atom)) continue;
    bool found = gate_.atoms == 1;
    if (!found) {
      run.Place(steps_[0].first, atom);
      run.Walk(1, [&] { return found = true; });
      run.Clear();
    }
    target.lazy_[offset + atom] = found ? 1 : 0;
  }
}

}  // namespace QvChem

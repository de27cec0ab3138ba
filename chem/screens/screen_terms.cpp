/*
 * Compiles atom and bond expressions into shared tests made of nodes, and condenses molecules and
 * tests into feature bits of one layout. Get looks an expression up by a key and, when no equal
 * one is held, compiles it, gives it an id, works out its features and stores it under one lock.
 * Compile turns an expression tree into positions in the test's node list, using Term for the
 * kinds expressed as property conditions. FactsOf serves both sides: FeaturesOfTest derives what a
 * passing atom or bond must hold, while QvScreenFeatureMask collects what a molecule's atoms and
 * bonds do hold. A test bit absent from the mask therefore means that nothing in the molecule
 * passes that test.
 */
#include "chem/screens/screen_terms.h"

#include <initializer_list>
#include <map>
#include <mutex>  // the shared tests are made under one lock, taken again for recursive terms

#include "chem/screens/screen_search.h"  // recursive terms compile their searches
#include "chem/smiles/query_walkers.h"   // QvExprHasKind

namespace QvChem {

namespace {

using Node = QvScreenTest::Node;
using P = QvScreenProperty;

// The atom facts and bond kinds of the feature bits.
enum AtomFact : unsigned {
  // The positions are part of the bit layout: eight atom facts times five element classes fill
  // bits 0 to 39, just below kBondFeatureBit. A ninth atom fact would run into the bond bits
  // unless that constant moves too.
  kAromaticAtom, kAliphaticAtom, kRingAtom, kChainAtom, kPositiveAtom, kNegativeAtom,
  kDegree3Atom, kDegree4Atom,
};
enum BondFact : unsigned {
  // The first three must stay in the order single, double, triple, because FactsOf reaches them by
  // adding the bond order minus one. The last four are never set by FactsOf; CombinedBondFacts
  // derives them. With ten kinds, bits 40 to 49 are used.
  kSingleBond, kDoubleBond, kTripleBond, kAromaticBond, kRingBond, kChainBond,
  kRingSingleBond, kRingDoubleBond, kChainSingleBond, kChainDoubleBond,
};
// Atom facts by element class (carbon, nitrogen, oxygen, sulfur, any element), then bond kinds.
constexpr unsigned kElementClasses = 5, kAnyElement = 4, kBondFeatureBit = 40;

// Other elements, and the -1 that stands for an unknown element in Facts, fall into the
// any-element class, so a test for fluorine asks for its facts of some atom of whatever element.
inline unsigned ElementClass(int atomicNum) {
  switch (atomicNum) {
    case 6: return 0;
    case 7: return 1;
    case 8: return 2;
    case 16: return 3;
    default: return kAnyElement;
  }
}

// The facts every atom or bond meeting the condition holds. Inline: a molecule's features are
// the facts of its atoms' and bonds' values, worked out at every binding.
[[gnu::always_inline]] inline unsigned FactsOf(const QvScreenCondition& c) {
  const auto flag = [&](unsigned ifOne, unsigned ifZero) {
    // Only an exact value yields a flag fact; a minimum of 0, for instance, would let both values
    // pass.
    if (c.atLeast) return 0u;
    return c.value == 1 ? 1u << ifOne : c.value == 0 ? 1u << ifZero : 0u;
  };
  switch (c.property) {
    case P::AtomicNum: return 0;
    case P::Aromatic: return flag(kAromaticAtom, kAliphaticAtom);
    case P::InRing: return flag(kRingAtom, kChainAtom);
    case P::Charge:
      if (c.atLeast) return 0;
      // The amount of charge is dropped and its sign kept: +1 and +2 give the same fact, and 0
      // gives none.
      return c.value > 0 ? 1u << kPositiveAtom : c.value < 0 ? 1u << kNegativeAtom : 0u;
    case P::Degree:
      // Degree facts hold for exact values and minimums alike, and they nest: 4 sets both bits, 3
      // the first one, 2 neither. An atom of degree 5 thus carries both bits and covers a test
      // asking for at least 3.
      return (c.value >= 3 ? 1u << kDegree3Atom : 0u) | (c.value >= 4 ? 1u << kDegree4Atom : 0u);
    case P::BondOrder:
      // The range check keeps the shift within the three order kinds; order 0 or 4 gives no fact
      // rather than a neighbouring kind's bit.
      return !c.atLeast && c.value >= 1 && c.value <= 3
                 ? 1u << (kSingleBond + static_cast<unsigned>(c.value) - 1)
                 : 0u;
    // There is no fact for a bond that is not aromatic, so a test for one asks nothing of the
    // mask.
    case P::BondAromatic: return !c.atLeast && c.value == 1 ? 1u << kAromaticBond : 0u;
    case P::BondInRing: return flag(kRingBond, kChainBond);
  }
  return 0;
}

// The bond kinds of order and ring membership together.
inline unsigned CombinedBondFacts(unsigned facts) {
  // This must run on the facts of one bond, or of one test, before they are merged with others.
  // Merged first, a ring single bond and a chain double bond would look like a ring double bond as
  // well.
  const auto has = [&](unsigned fact) { return (facts >> fact) & 1u; };
  if (has(kRingBond) && has(kSingleBond)) facts |= 1u << kRingSingleBond;
  if (has(kRingBond) && has(kDoubleBond)) facts |= 1u << kRingDoubleBond;
  if (has(kChainBond) && has(kSingleBond)) facts |= 1u << kChainSingleBond;
  if (has(kChainBond) && has(kDoubleBond)) facts |= 1u << kChainDoubleBond;
  return facts;
}

// The bit is fact * 5 + class: a ring atom (fact 2) that is nitrogen (class 1) gets bit 11, and a
// ring atom of any element gets bit 14.
std::uint64_t AtomFeatureBits(unsigned facts, unsigned elementClass) {
  std::uint64_t bits = 0;
  // Clearing the lowest set bit each round visits just the facts present and ends at once when
  // there are none.
  for (; facts != 0; facts &= facts - 1)
    bits |= std::uint64_t{1} << (static_cast<unsigned>(__builtin_ctz(facts)) * kElementClasses +
                                 elementClass);
  return bits;
}

std::uint64_t BondFeatureBits(unsigned facts) {
  std::uint64_t bits = 0;
  for (; facts != 0; facts &= facts - 1)
    bits |= std::uint64_t{1} << (kBondFeatureBit + static_cast<unsigned>(__builtin_ctz(facts)));
  return bits;
}

// What every atom (bond) passing a node of a boolean test holds: its element (or -1) and
// facts. A passing atom passes both sides of an "and" and one side of an "or"; nothing is
// known through a "not" or a term answered elsewhere.
struct Facts {
  // The value -1 means that the element is not fixed, which the "and" and "or" rules below rely
  // on.
  int atomicNum = -1;
  unsigned bits = 0;
};

// Walks the subtree from the given position. Leaving a fact out only weakens the filter, whereas
// claiming one that a passing atom may lack would reject molecules that match, so unhandled
// operators return nothing.
Facts FactsOfNode(const QvScreenTest& test, unsigned at) {
  const Node& node = test.nodes[at];
  switch (node.op) {
    case Node::And: {
      const Facts left = FactsOfNode(test, node.left), right = FactsOfNode(test, node.right);
      // Either side may fix the element, the left one taking precedence, and the facts add up:
      // "carbon" and "in a ring" give element 6 with the ring fact.
      return {left.atomicNum >= 0 ? left.atomicNum : right.atomicNum, left.bits | right.bits};
    }
    case Node::Or: {
      const Facts left = FactsOfNode(test, node.left), right = FactsOfNode(test, node.right);
      // Only what both sides agree on survives: aromatic carbon or aromatic nitrogen keeps the
      // aromatic fact but loses the element, so the test asks for an aromatic atom of any element.
      return {left.atomicNum == right.atomicNum ? left.atomicNum : -1, left.bits & right.bits};
    }
    case Node::Conditions: {
      Facts facts;
      for (unsigned k = 0; k < node.conditionCount; ++k) {
        const QvScreenCondition& c = node.conditions[k];
        // An atomic number has to be exact to fix the element; FactsOf returns no bits for it, so
        // it is recorded here.
        if (c.property == P::AtomicNum && !c.atLeast) facts.atomicNum = c.value;
        facts.bits |= FactsOf(c);
      }
      return facts;
    }
    default: return {};
  }
}

std::uint64_t FeaturesOfTest(const QvScreenTest& test) {
  // A test that can be undetermined asks for nothing, as undetermined counts as passing and no
  // fact would be certain.
  if (!test.boolean) return 0;
  // Position 0 is the root, since Compile appends a node before its operands.
  const Facts facts = FactsOfNode(test, 0);
  return test.onBonds ? BondFeatureBits(CombinedBondFacts(facts.bits))
                      : AtomFeatureBits(facts.bits, ElementClass(facts.atomicNum));
}

// The shared tests: one per distinct compiled expression, for the life of the process.
class TestRegistry {
 public:
  static TestRegistry& Instance() {
    static TestRegistry registry;
    return registry;
  }

  // Returns the held test with an equal key, or makes one. The lock is held throughout, so two
  // threads asking for the same new expression end up with one test and one id.
  const QvScreenTest& Get(const QvExprBase& expr, bool onBonds) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // The first entry separates atom tests from bond tests: the same ring term reads InRing on
    // atoms and BondInRing on bonds.
    std::vector<std::int64_t> key{onBonds ? 1 : 0};
    std::unique_ptr<QvScreenTest> test;
    bool comparable = false;
    // Tests that compile to the same nodes answer alike, however they are written: the fused
    // terms of compact patterns ("[#6;R]" and the like) have no serial form. Compiling a
    // recursive term makes a search, so those are keyed by their serial form only.
    if (!QvExprHasKind(&expr, QvExprKind::Recurs)) {
      test = NewTest(expr, onBonds);
      comparable = NodeKey(*test, key);
    }
    if (!comparable) {
      // NodeKey may have appended part of a key before giving up, so everything after the atom or
      // bond entry is dropped before the serial form is added.
      key.resize(1);
      comparable = QvSerialiseExpr(&expr, key);
    }
    // An expression with neither kind of key is never found again: each call makes a further test
    // with its own id, which stays in tests_. Callers gain by holding on to the reference.
    if (comparable) {
      auto found = byKey_.find(key);
      if (found != byKey_.end()) return *found->second;
    }
    // Reached without a test only for recursive expressions, whose compilation was put off until
    // the lookup had failed.
    if (!test) test = NewTest(expr, onBonds);
    // The id is taken after compiling, which may itself have drawn ids for recursive terms and
    // ring sizes from the same counter.
    test->id = nextId_++;
    // Only stereo terms are undetermined; the symmetry class term warns when asked of a bond,
    // so it must be asked only where the expression would ask it.
    test->boolean = true;
    for (const Node& node : test->nodes) {
      if (node.op == Node::Undetermined ||
          (node.op == Node::Whole && node.expr->GetExprType() == QvExprKind::SymClass))
        test->boolean = false;
      test->hasRecursive |= node.op == Node::Recursive;
    }
    // Must follow the loop above, because FeaturesOfTest reads the boolean flag settled there.
    test->features = FeaturesOfTest(*test);
    const QvScreenTest* made = test.get();
    tests_.push_back(std::move(test));
    if (comparable) byKey_.emplace(std::move(key), made);
    return *made;
  }

  // Reserves two consecutive ids and returns the lower: the first call gives 0 and the next 2.
  // They are counted apart from the test ids.
  unsigned NewSearchIds() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    nextSearchId_ += 2;
    return nextSearchId_ - 2;
  }

  // One memo per ring size, however many tests ask for it, so their answers can be shared. It
  // comes from the test id counter because a target keeps answers by test id and by memo in one
  // array, where the two must not collide.
  unsigned RingSizeMemo(unsigned size) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    auto [entry, added] = ringSizeMemos_.try_emplace(size, 0u);
    if (added) entry->second = nextId_++;
    return entry->second;
  }

 private:
  std::unique_ptr<QvScreenTest> NewTest(const QvExprBase& expr, bool onBonds) {
    auto test = std::make_unique<QvScreenTest>();
    test->onBonds = onBonds;
    // Nodes keep pointers into the expression, so the test compiles its own copy and does not
    // depend on how long the caller's expression lives.
    test->expr.reset(expr.CreateCopy());
    Compile(*test, test->expr.get());
    return test;
  }

  // The nodes in order, after a mark no serial form starts with; false when a term is
  // answered by the expression itself (or by a search), whose nodes do not tell it.
  static bool NodeKey(const QvScreenTest& test, std::vector<std::int64_t>& key) {
    key.push_back(-2);
    for (const Node& node : test.nodes) {
      if (node.op == Node::Whole || node.op == Node::Recursive) return false;
      // The condition count comes before the conditions, so node records of different length
      // cannot run together into equal keys. The memo is left out: it follows from the ring size,
      // which is in the key.
      key.insert(key.end(), {node.op, node.conditionCount, node.ringSize, node.left, node.right});
      for (unsigned k = 0; k < node.conditionCount; ++k) {
        const QvScreenCondition& c = node.conditions[k];
        key.insert(key.end(), {static_cast<std::int64_t>(c.property), c.atLeast, c.value});
      }
    }
    return true;
  }

  // Gives a position rather than a reference, as appending can move the nodes already there.
  static unsigned NewNode(QvScreenTest& test) {
    test.nodes.emplace_back();
    return static_cast<unsigned>(test.nodes.size() - 1);
  }

  // The conditions hold together: an atom or bond has to meet all of them. They are appended at
  // the node's count, so the node should be a fresh one.
  static unsigned Conditions(QvScreenTest& test, unsigned at,
                             std::initializer_list<QvScreenCondition> conditions) {
    Node& node = test.nodes[at];
    node.op = Node::Conditions;
    for (const QvScreenCondition& c : conditions) node.conditions[node.conditionCount++] = c;
    return at;
  }

  static unsigned Either(QvScreenTest& test, unsigned at,
                         std::initializer_list<QvScreenCondition> left,
                         std::initializer_list<QvScreenCondition> right) {
    const unsigned l = Conditions(test, NewNode(test), left);
    const unsigned r = Conditions(test, NewNode(test), right);
    // Taken only after both operands are appended, for an earlier reference could be left
    // dangling.
    Node& node = test.nodes[at];
    node.op = Node::Or;
    node.left = l;
    node.right = r;
    return at;
  }

  // The meaning of every term the screens answer themselves, in the target's properties:
  // each case answers as the expression class of its kind does. False for other kinds.
  static bool Term(QvScreenTest& test, unsigned at, const QvExprBase& expr) {
    const auto is = [&](std::initializer_list<QvScreenCondition> conditions) {
      Conditions(test, at, conditions);
      return true;
    };
    const auto either = [&](std::initializer_list<QvScreenCondition> left,
                            std::initializer_list<QvScreenCondition> right) {
      Either(test, at, left, right);
      return true;
    };
    const auto degree = [](unsigned minimum) {
      return QvScreenCondition{P::Degree, true, static_cast<int>(minimum)};
    };
    const unsigned kind = expr.GetExprType();
    // The two switches are kept apart because kinds such as Aromatic and Ring occur in both but
    // read different properties.
    if (test.onBonds) {
      switch (kind) {
        case QvExprKind::Aromatic:
          return is({{P::BondAromatic, false, static_cast<const QvAromaticExpr&>(expr).GetAromatic()}});
        case QvExprKind::Ring:
          return is({{P::BondInRing, false, static_cast<const QvRingExpr&>(expr).GetRing()}});
        case QvExprKind::DefaultEdge:
          return either({{P::BondOrder, false, 1}}, {{P::BondAromatic, false, 1}});
        case QvExprKind::BondOrder:
          return is({{P::BondOrder, false, static_cast<const QvBondOrderExpr&>(expr).GetOrder()}});
        case QvExprKind::RingBondOrder: {
          const auto& term = static_cast<const QvRingBondOrderExpr&>(expr);
          return is({{P::BondOrder, false, term.GetOrder()}, {P::BondInRing, false, term.GetRing()}});
        }
        case QvExprKind::AromBondOrder: {
          const auto& term = static_cast<const QvAromBondOrderExpr&>(expr);
          return is({{P::BondOrder, false, term.GetOrder()},
                     {P::BondAromatic, false, term.GetAromatic()}});
        }
        case QvExprKind::AromOrBondOrder: {
          const auto& term = static_cast<const QvAromOrBondOrderExpr&>(expr);
          if (!term.GetAromatic()) return is({{P::BondOrder, false, term.GetOrder()}});
          return either({{P::BondOrder, false, term.GetOrder()}}, {{P::BondAromatic, false, 1}});
        }
        // The ring condition binds to the single bond alone; an aromatic bond passes whatever the
        // ring flag asks.
        case QvExprKind::RingDefaultEdge:
          return either({{P::BondAromatic, false, 1}},
                        {{P::BondOrder, false, 1},
                         {P::BondInRing, false, static_cast<const QvRingDefaultEdgeExpr&>(expr).GetRing()}});
        case QvExprKind::AromRingBondOrder: {
          const auto& term = static_cast<const QvAromRingBondOrderExpr&>(expr);
          return is({{P::BondOrder, false, term.GetOrder()},
                     {P::BondAromatic, false, term.GetAromatic()},
                     {P::BondInRing, false, term.GetRing()}});
        }
        default: return false;
      }
    }
    switch (kind) {
      case QvExprKind::Element:
        return is({{P::AtomicNum, false, static_cast<const QvElementExpr&>(expr).GetElem()}});
      case QvExprKind::AromElem: {
        const auto& term = static_cast<const QvAromElemExpr&>(expr);
        return is({{P::AtomicNum, false, term.GetElem()}, {P::Aromatic, false, term.GetAromatic()}});
      }
      case QvExprKind::Aromatic:
        return is({{P::Aromatic, false, static_cast<const QvAromaticExpr&>(expr).GetAromatic()}});
      case QvExprKind::Ring:
        return is({{P::InRing, false, static_cast<const QvRingExpr&>(expr).GetRing()}});
      case QvExprKind::Charge:
        return is({{P::Charge, false, static_cast<const QvChargeExpr&>(expr).GetCharge()}});
      case QvExprKind::RingElem: {
        const auto& term = static_cast<const QvRingElemExpr&>(expr);
        return is({{P::AtomicNum, false, term.GetElem()}, {P::InRing, false, term.GetRing()}});
      }
      case QvExprKind::AromRingElem: {
        const auto& term = static_cast<const QvAromRingElemExpr&>(expr);
        return is({{P::AtomicNum, false, term.GetElem()},
                   {P::Aromatic, false, term.GetAromatic()},
                   {P::InRing, false, term.GetRing()}});
      }
      case QvExprKind::ElemCharge: {
        const auto& term = static_cast<const QvElemChargeExpr&>(expr);
        return is({{P::AtomicNum, false, term.GetElem()}, {P::Charge, false, term.GetCharge()}});
      }
      case QvExprKind::MinDegree:
        return is({degree(static_cast<const QvMinDegreeExpr&>(expr).GetMinimum())});
      case QvExprKind::ElemMinDegree: {
        const auto& term = static_cast<const QvElemMinDegreeExpr&>(expr);
        return is({{P::AtomicNum, false, term.GetElem()}, degree(term.GetMinimum())});
      }
      case QvExprKind::AromElemMinDegree: {
        const auto& term = static_cast<const QvAromElemMinDegreeExpr&>(expr);
        return is({{P::AtomicNum, false, term.GetElem()},
                   {P::Aromatic, false, term.GetAromatic()},
                   degree(term.GetMinimum())});
      }
      case QvExprKind::Degree:  // a kind two classes share
        // The kind does not tell which class this is, so the cast is checked; the other class is
        // left to answer for itself as a Whole node.
        if (const auto* term = dynamic_cast<const QvDegreeExpr*>(&expr))
          return is({{P::Degree, false, term->GetCount()}});
        return false;
      default: return false;
    }
  }

  // Appends the node of expr (and of its operands) and returns its position.
  unsigned Compile(QvScreenTest& test, const QvExprBase* expr) {
    const unsigned at = NewNode(test);
    if (!expr) return at;  // a missing term matches nothing
    const unsigned kind = expr->GetExprType();
    // Valid only until the next append; the combinators below look their node up again.
    Node& node = test.nodes[at];
    switch (kind) {
      case QvExprKind::Const: node.op = Node::True; return at;
      case QvExprKind::Stereo: node.op = Node::Undetermined; return at;
      case QvExprKind::Size: {
        if (test.onBonds) break;
        const auto& term = static_cast<const QvSizeExpr&>(*expr);
        const int size = term.GetSize();
        // Size -1 means any ring and 0 means none, so both become an InRing condition, with value
        // 1 and 0.
        if (size == -1 || size == 0) return Conditions(test, at, {{P::InRing, false, size == -1}});
        // No cycle has 1 or 2 atoms, so the node stays as created and matches nothing.
        if (size < 3) return at;
        // A term on the smallest ring is not the same as lying on some cycle of that size, so it
        // goes to the expression itself.
        if (term.GetSmallest()) break;
        node.op = Node::RingSize;
        node.ringSize = static_cast<unsigned>(size);
        node.memo = RingSizeMemo(static_cast<unsigned>(size));
        return at;
      }
      case QvExprKind::Recurs: {
        if (test.onBonds) break;
        const QvSubSearch* search = static_cast<const QvRecursExpr&>(*expr).GetSearch();
        if (!search) return at;
        node.op = Node::Recursive;
        node.expr = expr;
        // Each recursive node gets a memo of its own, unlike ring sizes, which share one.
        node.memo = nextId_++;
        auto compiled = std::make_unique<QvScreenSearch>(*search, true);
        test.nodes[at].search = std::move(compiled);  // the compilation may have made tests
        return at;
      }
      case QvExprKind::And:
      case QvExprKind::Or:
      case QvExprKind::Not: {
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
      default: break;
    }
    // Kinds that Term does not know, and those that left the switch by break, are answered by the
    // expression itself.
    if (Term(test, at, *expr)) return at;
    test.nodes[at].op = Node::Whole;
    test.nodes[at].expr = expr;
    return at;
  }

  // Guards the members below. It has to be recursive because compiling a ring-size term calls
  // RingSizeMemo while Get already holds it.
  std::recursive_mutex mutex_;
  std::map<std::vector<std::int64_t>, const QvScreenTest*> byKey_;
  std::map<unsigned, unsigned> ringSizeMemos_;
  // Owns the tests that byKey_ points to. They are held by pointer, so references handed out stay
  // valid as the vector grows.
  std::vector<std::unique_ptr<QvScreenTest>> tests_;
  unsigned nextId_ = 0;
  unsigned nextSearchId_ = 0;
};

}  // namespace

const QvScreenTest& QvGetScreenTest(const QvExprBase& expr, bool onBonds) {
  return TestRegistry::Instance().Get(expr, onBonds);
}

unsigned QvGetScreenRingSizeMemo(unsigned size) {
  return TestRegistry::Instance().RingSizeMemo(size);
}

unsigned QvNewScreenSearchIds() { return TestRegistry::Instance().NewSearchIds(); }

// The values are indexed by QvScreenProperty. A neutral aromatic ring carbon of degree 3 adds
// facts 0, 2 and 6 to class 0, which Bits turns into bits 0, 10 and 30, and 4, 14 and 34 for any
// element. Facts of different atoms merge within a class, so two set bits do not prove that one
// atom has both.
void QvScreenFeatureMask::AddAtom(const int* values) {
  const auto facts = [values](QvScreenProperty property) {
    return FactsOf({property, false, values[static_cast<unsigned>(property)]});
  };
  classFacts_[ElementClass(values[static_cast<unsigned>(P::AtomicNum)])] |=
      facts(P::Aromatic) | facts(P::InRing) | facts(P::Charge) | facts(P::Degree);
}

void QvScreenFeatureMask::AddBond(int order, int aromatic, int inRing) {
  // The facts are combined for this one bond before merging: a double bond in a ring gives bits
  // 41, 44 and 47.
  bondFacts_ |= CombinedBondFacts(FactsOf({P::BondOrder, false, order}) |
                                  FactsOf({P::BondAromatic, false, aromatic}) |
                                  FactsOf({P::BondInRing, false, inRing}));
}

std::uint64_t QvScreenFeatureMask::Bits() const {
  // An atom of any element holds what the atoms of each class hold.
  unsigned any = 0;
  for (unsigned k = 0; k < kElementClasses; ++k) any |= classFacts_[k];
  std::uint64_t bits = AtomFeatureBits(any, kAnyElement) | BondFeatureBits(bondFacts_);
  // The any-element class is skipped here, as its own facts are already part of the union above.
  for (unsigned k = 0; k < kAnyElement; ++k) bits |= AtomFeatureBits(classFacts_[k], k);
  return bits;
}

}  // namespace QvChem

// The atom and bond tests of compiled screen searches. Each distinct expression is compiled
// once for the process into a tree of combinators over terms; the terms the screens answer
// themselves are conditions on the properties a screen target keeps of every atom and bond,
// ring-size terms and recursive searches. What each expression term means in those words is
// written once, in screen_terms.cpp, and every way of answering a test reads it from here.

#ifndef QV_CHEM_SCREENS_SCREEN_TERMS_H
#define QV_CHEM_SCREENS_SCREEN_TERMS_H

#include <cstdint>
#include <memory>
#include <vector>

#include "chem/smiles/query_expr.h"

namespace QvChem {

class QvScreenSearch;

// What a screen target keeps of each atom or bond, by index.
enum class QvScreenProperty : std::uint8_t {
  AtomicNum, Aromatic, InRing, Charge, Degree,  // of atoms; Degree: the explicit degree
  BondOrder, BondAromatic, BondInRing,          // of bonds
};
inline constexpr unsigned kQvScreenPropertyCount = 8;
inline constexpr unsigned kQvScreenAtomPropertyCount = 5;  // the first ones

// One condition on a property: equal to the value or, with atLeast, no less than it.
struct QvScreenCondition {
  QvScreenProperty property = QvScreenProperty::AtomicNum;
  bool atLeast = false;
  int value = 0;

  bool Holds(int actual) const { return atLeast ? actual >= value : actual == value; }
};

// One atom or bond test, shared by every search that holds an expression compiling alike.
struct QvScreenTest {
  struct Node {
    enum Op : std::uint8_t {
      False, True,
      Undetermined,  // stereo: not told by the atom or bond alone
      And, Or, Not,  // as the expression classes of the same names
      Conditions,    // every condition holds
      RingSize,      // on a simple cycle of ringSize atoms over ring bonds
      Recursive,     // the anchored search matches with its first atom here
      Whole,         // the expression's own answer
    };
    Op op = False;
    std::uint8_t conditionCount = 0;
    QvScreenCondition conditions[3];
    unsigned ringSize = 0;
    unsigned left = 0, right = 0;  // And and Or: both operands; Not: left
    const QvExprBase* expr = nullptr;  // Whole; Recursive: the term, for its own answer
    std::unique_ptr<QvScreenSearch> search;  // Recursive
    unsigned memo = 0;  // Recursive, RingSize: the id of the answers kept per molecule
  };

  unsigned id = 0;  // of the column of answers a target keeps
  bool onBonds = false;
  // Never undetermined, and asking it has no side effects: answered for all atoms (bonds)
  // at once, word by word.
  bool boolean = false;
  bool hasRecursive = false;
  // Feature bits (QvScreenFeatureMask) every atom or bond passing a boolean test holds.
  std::uint64_t features = 0;
  std::unique_ptr<QvExprBase> expr;
  std::vector<Node> nodes;  // the root first, every node before its operands
};

// The shared test of an atom (bond) expression, made on first use.
const QvScreenTest& QvGetScreenTest(const QvExprBase& expr, bool onBonds);
// The id of the per-atom answers of ring-size terms of a size, shared by every test.
unsigned QvGetScreenRingSizeMemo(unsigned size);
// The first of two fresh ids of a search's answers on targets (on molecules, then on queries).
unsigned QvNewScreenSearchIds();

// Feature bits: an atom fact (aromatic, aliphatic, in a ring, in a chain, positive, negative,
// three or more explicit neighbours, four or more) of an atom of carbon, nitrogen, oxygen,
// sulfur or of any element, and bond kinds. A search needs the bits of its tests, a molecule
// holds those of its atoms and bonds: one test of two masks rules most searches out.
class QvScreenFeatureMask {
 public:
  // An atom's properties (the first kQvScreenAtomPropertyCount, by QvScreenProperty), a bond's
  // order, aromaticity and ring membership.
  void AddAtom(const int* values);
  void AddBond(int order, int aromatic, int inRing);
  std::uint64_t Bits() const;

 private:
  unsigned classFacts_[5] = {};
  unsigned bondFacts_ = 0;
};

}  // namespace QvChem

#endif

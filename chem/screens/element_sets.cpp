/*
 * Builds bit vectors indexed by atomic number, and pulls the recursive SMARTS patterns out of a
 * one-atom query's expression tree. A set comes either from turning on a few bits in an empty
 * vector or from filling a range and clearing the exceptions. Both public pattern functions run
 * the same breadth-first walk and differ only in the operator they follow and in whether NOT
 * children are tolerated. The collected pointers lead into the query, so they must not outlive it.
 */
#include "chem/screens/element_sets.h"

#include <initializer_list>
#include <memory>
#include <queue>

#include "chem/smiles/query_expr.h"
#include "chem/smiles/query_walkers.h"
#include "chem/smiles/subsearch.h"

namespace QvChem {

namespace {

QvSystem::QvBitVector Only(unsigned size, std::initializer_list<unsigned> elements) {
  QvSystem::QvBitVector set(size);
  for (unsigned z : elements) set.SetBitOn(z);
  return set;
}

// Both ends are included, so size has to be at least last + 1: 0 to 118 takes 119 bits. The
// exceptions must be cleared after the fill, which would otherwise turn them on again.
QvSystem::QvBitVector Range(unsigned first, unsigned last, unsigned size,
                            std::initializer_list<unsigned> except) {
  QvSystem::QvBitVector set(size);
  for (unsigned z = first; z <= last; ++z) set.SetBitOn(z);
  for (unsigned z : except) set.SetBitOff(z);
  return set;
}

// Compared with GetExprType(); the unchecked casts below rely on these values matching the node
// classes.
constexpr unsigned kExprAnd = 1;
constexpr unsigned kExprOr = 2;
constexpr unsigned kExprNot = 3;
constexpr unsigned kExprRecursive = 21;

const QvQMolBase* RecursivePattern(const QvExprBase* expr) {
  return &static_cast<const QvRecursExpr*>(expr)->GetSearch()->GetPattern();
}

// Walks the tree of kind-`kind` nodes breadth first, left child first, collecting recursive
// patterns; other children end the walk with nothing, except NOT children when skipNot.
unsigned CollectRecursive(std::vector<const QvQMolBase*>& out, const QvQMolBase& query,
                          unsigned kind, bool skipNot) {
  out.clear();
  if (query.NumAtoms() != 1) return 0;
  std::unique_ptr<QvSystem::QvIterBase<QvQAtomBase>> atom(query.GetQAtoms());
  if (!atom->IsValid()) return 0;
  const QvExprBase* root = QvGetQueryExpr(*atom->Target());
  if (!root) return 0;
  // A lone recursive SMARTS is an OR with one alternative; for AND it falls through to the kind
  // test and gives 0.
  if (root->GetExprType() == kExprRecursive && kind == kExprOr) {
    out.push_back(RecursivePattern(root));
    return 1;
  }
  if (root->GetExprType() != kind) return 0;
  std::queue<const QvExprBase*> nodes;
  nodes.push(root);
  while (!nodes.empty()) {
    const QvExprBase* node = nodes.front();
    nodes.pop();
    const QvExprBase* children[2];
    // Each queued node already has the wanted kind, by the root test or the child test, so kind
    // alone picks the cast.
    if (kind == kExprOr) {
      children[0] = static_cast<const QvOrExpr*>(node)->GetLeft();
      children[1] = static_cast<const QvOrExpr*>(node)->GetRight();
    } else {
      children[0] = static_cast<const QvAndExpr*>(node)->GetLeft();
      children[1] = static_cast<const QvAndExpr*>(node)->GetRight();
    }
    for (const QvExprBase* child : children) {
      // A null child reads as kind 0, which ends the walk with nothing.
      const unsigned childKind = child ? child->GetExprType() : 0;
      if (childKind == kExprRecursive) {
        out.push_back(RecursivePattern(child));
      } else if (childKind == kind) {
        // Nested operators wait their turn, so Or(Or(A, B), C) with recursive leaves gives C, A,
        // B.
        nodes.push(child);
      } else if (!(skipNot && childKind == kExprNot)) {
        // A partial list would misstate the expression, so patterns already found are dropped too.
        out.clear();
        return 0;
      }
    }
  }
  return static_cast<unsigned>(out.size());
}

}  // namespace

QvSystem::QvBitVector QvMakeElementSetNaMgFeZn() { return Only(118, {11, 12, 26, 30}); }
QvSystem::QvBitVector QvMakeElementSetNO() { return Only(118, {7, 8}); }
QvSystem::QvBitVector QvMakeElementSetNOS() { return Only(118, {7, 8, 16}); }
QvSystem::QvBitVector QvMakeElementSetNOPS() { return Only(118, {7, 8, 15, 16}); }
QvSystem::QvBitVector QvMakeElementSetOS() { return Only(118, {8, 16}); }

QvSystem::QvBitVector QvMakeUncommonElementSet() {
  return Range(0, 119, 120, {1, 5, 6, 7, 8, 9, 15, 16, 17, 35, 53});
}

QvSystem::QvBitVector QvMakeHeteroElementSet() { return Range(0, 118, 119, {1, 6}); }
QvSystem::QvBitVector QvMakeElementSetExceptHCNO() { return Range(0, 118, 119, {1, 6, 7, 8}); }
QvSystem::QvBitVector QvMakeElementSetExceptHCNOS() {
  return Range(0, 118, 119, {1, 6, 7, 8, 16});
}

QvSystem::QvBitVector QvMakeMetalElementSet() {
  return Range(1, 118, 119, {1, 2, 5, 6, 7, 8, 9, 10, 14, 15, 16, 17, 18, 33, 34, 35, 36, 52,
                             53, 54, 85, 86});
}

QvSystem::QvBitVector QvMakeOtherMetalElementSet() {
  QvSystem::QvBitVector set = QvMakeMetalElementSet();
  for (unsigned z : {11u, 12u, 26u, 30u}) set.SetBitOff(z);
  return set;
}

unsigned QvGetRecursiveOrAlternatives(std::vector<const QvQMolBase*>& out,
                                      const QvQMolBase& query) {
  return CollectRecursive(out, query, kExprOr, false);
}

unsigned QvGetRecursiveAndParts(std::vector<const QvQMolBase*>& out, const QvQMolBase& query) {
  // Skipping NOT is sound under AND, since the remaining parts must still hold; an AND of NOT
  // parts alone gives 0.
  return CollectRecursive(out, query, kExprAnd, true);
}

}  // namespace QvChem

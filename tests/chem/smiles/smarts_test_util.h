// Helpers of the SMARTS and expression tests: parsing into a fresh query, the expressions of
// its members, a compact text form of expression trees, and warning counts.

#ifndef QV_TESTS_CHEM_SMILES_SMARTS_TEST_UTIL_H
#define QV_TESTS_CHEM_SMILES_SMARTS_TEST_UTIL_H

#include <memory>
#include <string>
#include <vector>

#include "chem/model/mol_factory.h"
#include "chem/smiles/query_expr.h"
#include "chem/smiles/query_walkers.h"
#include "chem/smiles/smarts_parser.h"
#include "chem/smiles/subsearch.h"
#include "foundation/error_handler.h"

namespace QvSmartsTest {

using namespace QvChem;

// Returns the query even when parsing fails, so callers must look at ok before relying on its
// atoms. Passing null for ok discards the result.
inline std::unique_ptr<QvQMolBase> ParseQuery(const char* smarts, unsigned flags, bool* ok) {
  std::unique_ptr<QvQMolBase> query = QvNewQMolBasePtr();
  const bool parsed = QvParseSmarts(*query, smarts, flags);
  if (ok) *ok = parsed;
  return query;
}

// Takes ownership of the raw iterator and deletes it on return. The pointers in the vector still
// belong to the query, which must outlive them. The items keep the iterator's order, which is what
// the index arguments of the tests refer to.
template <class T>
std::vector<T*> Members(QvSystem::QvIterBase<T>* raw) {
  std::unique_ptr<QvSystem::QvIterBase<T>> iter(raw);
  std::vector<T*> items;
  for (; iter->IsValid(); iter->Next()) items.push_back(iter->Target());
  return items;
}

// The expression is borrowed from the query's atom and must not be deleted or used after the query
// is gone. An index out of range throws from at(), which gtest reports as a failed test.
inline const QvExprBase* AtomExpr(const QvQMolBase& query, std::size_t i) {
  return QvGetQueryExpr(*Members(query.GetQAtoms()).at(i));
}

inline const QvExprBase* BondExpr(const QvQMolBase& query, std::size_t i) {
  return QvGetQueryExpr(*Members(query.GetQBonds()).at(i));
}

// A compact form of a tree: AND(l,r), OR(l,r), NOT(c); terms by name and fields.
inline std::string Describe(const QvExprBase* e) {
  using std::to_string;
  // Lets a member without an expression show up as a text mismatch instead of a crash.
  if (!e) return "null";
  // The static_casts below trust the reported kind, so each case must name the class that returns
  // that kind. A new class sharing an existing kind needs a dynamic_cast, as in the Degree case.
  switch (e->GetExprType()) {
    // Children are written in stored order with no sorting or flattening, so the text shows the
    // exact shape of the tree. [C-,=C] style alternatives and their grouping can thus be told
    // apart: AND(AND(a,b),c) differs from AND(a,AND(b,c)). The recursion goes as deep as the tree.
    case QvExprKind::And: {
      const auto* n = static_cast<const QvAndExpr*>(e);
      return "AND(" + Describe(n->GetLeft()) + "," + Describe(n->GetRight()) + ")";
    }
    case QvExprKind::Or: {
      const auto* n = static_cast<const QvOrExpr*>(e);
      return "OR(" + Describe(n->GetLeft()) + "," + Describe(n->GetRight()) + ")";
    }
    case QvExprKind::Not:
      return "NOT(" + Describe(static_cast<const QvNotExpr*>(e)->GetChild()) + ")";
    // The constant's own value is not printed, so a constant term reads "*" whatever it holds.
    case QvExprKind::Const: return "*";
    case QvExprKind::Element: return "#" + to_string(static_cast<const QvElementExpr*>(e)->GetElem());
    // Carries element and aromaticity together, so an aliphatic carbon reads "aliph6", while a
    // plain element term for carbon reads "#6".
    case QvExprKind::AromElem: {
      const auto* t = static_cast<const QvAromElemExpr*>(e);
      return std::string(t->GetAromatic() ? "arom" : "aliph") + to_string(t->GetElem());
    }
    case QvExprKind::Aromatic: return static_cast<const QvAromaticExpr*>(e)->GetAromatic() ? "a" : "A";
    // A negative mass is printed with its sign: [13?C] gives "mass-13" where [13C] gives "mass13".
    case QvExprKind::Mass: return "mass" + to_string(static_cast<const QvMassExpr*>(e)->GetMass());
    case QvExprKind::HCount: {
      const auto* t = static_cast<const QvHCountExpr*>(e);
      // Prints the stored bounds unchanged, so [CH{2,}] reads H{2,-1} and [CH] reads H{-1,-1}.
      return "H{" + to_string(t->GetLow()) + "," + to_string(t->GetHigh()) + "}";
    }
    case QvExprKind::Charge: return "chg" + to_string(static_cast<const QvChargeExpr*>(e)->GetCharge());
    case QvExprKind::Connect: return "X" + to_string(static_cast<const QvConnectExpr*>(e)->GetCount());
    case QvExprKind::Degree:
      // Two classes report the Degree kind, so the kind alone cannot pick the cast. Whatever is
      // not a QvDegreeExpr is taken to be the heavy-degree class.
      if (const auto* d = dynamic_cast<const QvDegreeExpr*>(e)) return "D" + to_string(d->GetCount());
      return "hvyD" + to_string(static_cast<const QvHvyDegreeExpr*>(e)->GetCount());
    case QvExprKind::MinDegree:
      return "minD" + to_string(static_cast<const QvMinDegreeExpr*>(e)->GetMinimum());
    case QvExprKind::Implicit: return "h" + to_string(static_cast<const QvImplicitExpr*>(e)->GetCount());
    case QvExprKind::Ring: return static_cast<const QvRingExpr*>(e)->GetRing() ? "R" : "!R";
    case QvExprKind::Size: {
      const auto* t = static_cast<const QvSizeExpr*>(e);
      // The "s" suffix marks the smallest-ring flag, which is how the tests see whether that flag
      // was cleared.
      return "r" + to_string(t->GetSize()) + (t->GetSmallest() ? "s" : "");
    }
    case QvExprKind::RingBondCount:
      return "x" + to_string(static_cast<const QvRingBondCountExpr*>(e)->GetCount());
    case QvExprKind::Valence: return "v" + to_string(static_cast<const QvValenceExpr*>(e)->GetValence());
    case QvExprKind::Hyb: return "^" + to_string(static_cast<const QvHybExpr*>(e)->GetHyb());
    // The inner pattern is left out, so two different recursive terms read the same. A test that
    // cares about the content must go through GetSearch() and describe the inner atoms itself.
    case QvExprKind::Recurs: return "$()";
    case QvExprKind::Stereo: return "st" + to_string(static_cast<const QvStereoExpr*>(e)->GetStereo());
    case QvExprKind::DefaultEdge: return "dflt";
    case QvExprKind::BondOrder: return "o" + to_string(static_cast<const QvBondOrderExpr*>(e)->GetOrder());
    case QvExprKind::RingElem: {
      const auto* t = static_cast<const QvRingElemExpr*>(e);
      // The combined terms from here on print their ring and aromaticity fields as plain numbers
      // in a fixed order, unlike the single terms above, which use words or letters.
      return "ringElem(" + to_string(t->GetElem()) + "," + to_string(t->GetRing()) + ")";
    }
    case QvExprKind::AromRingElem: {
      const auto* t = static_cast<const QvAromRingElemExpr*>(e);
      return "aromRingElem(" + to_string(t->GetElem()) + "," + to_string(t->GetAromatic()) + "," +
             to_string(t->GetRing()) + ")";
    }
    case QvExprKind::ElemMinHCount: {
      const auto* t = static_cast<const QvElemMinHCountExpr*>(e);
      return "elemMinH(" + to_string(t->GetElem()) + "," + to_string(t->GetMinimum()) + ")";
    }
    case QvExprKind::ElemCharge: {
      const auto* t = static_cast<const QvElemChargeExpr*>(e);
      return "elemChg(" + to_string(t->GetElem()) + "," + to_string(t->GetCharge()) + ")";
    }
    case QvExprKind::ElemMinDegree: {
      const auto* t = static_cast<const QvElemMinDegreeExpr*>(e);
      return "elemMinD(" + to_string(t->GetElem()) + "," + to_string(t->GetMinimum()) + ")";
    }
    case QvExprKind::AromElemMinDegree: {
      const auto* t = static_cast<const QvAromElemMinDegreeExpr*>(e);
      return "aromElemMinD(" + to_string(t->GetElem()) + "," + to_string(t->GetAromatic()) + "," +
             to_string(t->GetMinimum()) + ")";
    }
    case QvExprKind::RingBondOrder: {
      const auto* t = static_cast<const QvRingBondOrderExpr*>(e);
      return "ringOrder(" + to_string(t->GetOrder()) + "," + to_string(t->GetRing()) + ")";
    }
    case QvExprKind::AromBondOrder: {
      const auto* t = static_cast<const QvAromBondOrderExpr*>(e);
      return "aromOrder(" + to_string(t->GetOrder()) + "," + to_string(t->GetAromatic()) + ")";
    }
    case QvExprKind::RingDefaultEdge:
      return "ringDflt(" + to_string(static_cast<const QvRingDefaultEdgeExpr*>(e)->GetRing()) + ")";
    case QvExprKind::AromRingBondOrder: {
      const auto* t = static_cast<const QvAromRingBondOrderExpr*>(e);
      return "aromRingOrder(" + to_string(t->GetOrder()) + "," + to_string(t->GetAromatic()) + "," +
             to_string(t->GetRing()) + ")";
    }
    case QvExprKind::HCountChange:
      return "dH" + to_string(static_cast<const QvHCountChangeExpr*>(e)->GetChange());
    case QvExprKind::FormalChargeChange:
      return "dChg" + to_string(static_cast<const QvFormalChargeChangeExpr*>(e)->GetChange());
    case QvExprKind::AtomParityChange:
      return "dPar" + to_string(static_cast<const QvAtomParityChangeExpr*>(e)->GetParity());
    // A kind without a case of its own still gives readable text, so a comparison fails with the
    // number of the unexpected kind.
    default:
      return "kind" + to_string(e->GetExprType());
  }
}

// Counts warnings issued while it lives.
class WarningCounter {
 public:
  // Records the current total, so warnings issued before construction are left out of Issued().
  WarningCounter() : start_(Count()) {}
  unsigned Issued() const { return Count() - start_; }

 private:
  // The total is shared by the whole program and is not reset here, so tests compare differences.
  // Any warning issued in the meantime counts, whichever code raised it.
  static unsigned Count() {
    return QvSystem::QvErrorHandler::GetMessageCount(QvSystem::QvErrorLevel::Warning);
  }
  unsigned start_;
};

// Keeps the expected parse-error chatter out of the test output.
class QuietWarnings {
 public:
  // Sets the reporting level to Error for as long as the object lives. It must be a named local
  // variable, since an unnamed temporary would end at once.
  QuietWarnings() : level_(QvSystem::QvErrorLevel::Error) {}

 private:
  QvSystem::QvScopedErrorLevel level_;
};

}  // namespace QvSmartsTest

#endif

// The match expression that query atoms and bonds own: the root of the expression tree the
// pattern parsers build and the matcher evaluates, with the three-valued result that
// matching and deduction share.

#ifndef QV_CHEM_MODEL_QUERY_EXPR_BASE_H
#define QV_CHEM_MODEL_QUERY_EXPR_BASE_H

#include <cstdint>

#include "foundation/type_id.h"

namespace QvChem {

class QvAtomBase;
class QvBondBase;

// False 0, True 1, Undetermined 2; compared by value, never by address.
struct QvExprTriState {
  std::int32_t value;

  // Kleene logic: Undetermined stays Undetermined unless the other side decides.
  constexpr QvExprTriState operator!() const {
    return QvExprTriState{value == 1 ? 0 : value == 0 ? 1 : 2};
  }
  constexpr QvExprTriState operator&&(const QvExprTriState& other) const {
    if (value == 0 || other.value == 0) return QvExprTriState{0};
    return QvExprTriState{value == 1 && other.value == 1 ? 1 : 2};
  }
  constexpr QvExprTriState operator||(const QvExprTriState& other) const {
    if (value == 1 || other.value == 1) return QvExprTriState{1};
    return QvExprTriState{value == 0 && other.value == 0 ? 0 : 2};
  }
  constexpr bool operator==(const QvExprTriState& other) const { return value == other.value; }
  constexpr bool operator!=(const QvExprTriState& other) const { return value != other.value; }
};

// The three shared results that matching hands out by reference.
inline constexpr QvExprTriState QvExprFalse{0};
inline constexpr QvExprTriState QvExprTrue{1};
inline constexpr QvExprTriState QvExprUndetermined{2};

// The shared object holding the value of t.
inline const QvExprTriState& QvExprResult(const QvExprTriState& t) {
  return t.value == 1 ? QvExprTrue : t.value == 0 ? QvExprFalse : QvExprUndetermined;
}

class QvExprBase {
 public:
  // Deletes the whole tree below this node.
  virtual ~QvExprBase() = default;
  // Whether a molecule bond or atom matches. Terms of the expression tree override both;
  // an expression that does not (a bare holder payload) matches nothing.
  virtual const QvExprTriState& IsEquivalent(const QvBondBase*) const { return QvExprFalse; }
  virtual const QvExprTriState& IsEquivalent(const QvAtomBase*) const { return QvExprFalse; }
  // A new, independently owned deep copy.
  virtual QvExprBase* CreateCopy() const = 0;
  // The kind number of the term class; 0 is no kind.
  virtual unsigned GetExprType() const { return 0; }

 protected:
  QvExprBase() = default;
  QvExprBase(const QvExprBase&) = default;
  QvExprBase& operator=(const QvExprBase&) = default;
};

}  // namespace QvChem

QV_CLASS_TYPE_NAME(QvChem::QvExprBase)

#endif

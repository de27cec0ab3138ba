// The match expression that query atoms and bonds own: the root of the expression tree the
// pattern parsers build and the matcher evaluates. The molecule model needs only deletion
// of a whole tree and a deep copy of it.

#ifndef QV_CHEM_MODEL_QUERY_EXPR_BASE_H
#define QV_CHEM_MODEL_QUERY_EXPR_BASE_H

#include "foundation/type_id.h"

namespace QvChem {

class QvExprBase {
 public:
  // Deletes the whole tree below this node.
  virtual ~QvExprBase() = default;
  // The match operations of the expression tree take their places between the destructor
  // and CreateCopy.

  // A new, independently owned deep copy.
  virtual QvExprBase* CreateCopy() const = 0;

 protected:
  QvExprBase() = default;
  QvExprBase(const QvExprBase&) = default;
  QvExprBase& operator=(const QvExprBase&) = default;
};

}  // namespace QvChem

QV_CLASS_TYPE_NAME(QvChem::QvExprBase)

#endif

// Query expressions as records: one "QvExprBase" record per expression node, its operands as
// nested records, and "QvQMolExprs" with the expressions of every query atom, then every query
// bond. The readers of a whole "QvQMolBase" record (the graph record, then the expressions)
// come with them, so that query molecules read back as what was written.

#ifndef QV_CHEM_BINARY_MOL_EXPR_RECORDS_H
#define QV_CHEM_BINARY_MOL_EXPR_RECORDS_H

#include "chem/binary/mol_record_fxn.h"
#include "chem/model/query_expr_base.h"
#include "chem/model/query_molecule.h"

namespace QvChem {

// Writes one record; kinds without a stored form (0, 30 and above) give the kind byte alone
// and a warning, values that do not fit their one-byte payload a warning.
QV_RECORD_WRITE_FXN(QvExprWriteFxn, QvExprBase, "QvExprBase");

// Builds a new expression from one record into the slot, which the caller owns afterwards
// (left as it was when nothing is built). 4 for a short body; a failing operand record gives
// its code, so an expression nested too deep is an error rather than a missing operand.
class QvExprReadFxn : public QvRecordReadFxn<QvExprReadFxn, QvExprBase*> {
 public:
  static constexpr const char* kTag = "QvExprBase";
  QvSystem::QvBReturn Read(QvPlatform::qvistream& in, QvExprBase*& slot, uint64_t length,
                           QvSystem::QvBinaryIOHandlerBase& handler) override;
};

// False, writing nothing, when a query atom or bond has no expression.
QV_RECORD_WRITE_FXN(QvQMolExprWriteFxn, QvQMolBase, "QvQMolExprs");
// Needs the atoms and bonds read before it; stops at the first failing expression record.
QV_RECORD_READ_FXN(QvQMolExprReadFxn, QvQMolBase, "QvQMolExprs");

// The whole "QvQMolBase" record: every sub-record read for the query molecule, unknown ones
// kept on it for the collecting writer to write back.
QV_RECORD_READ_FXN(QvQMolBaseReadFxn, QvQMolBase, "QvQMolBase");
// The embedded "QvMolBase" record of a query molecule, read by the graph-molecule readers.
QV_RECORD_READ_FXN(QvQMolGraphReadFxn, QvQMolBase, "QvMolBase");

}  // namespace QvChem

#endif

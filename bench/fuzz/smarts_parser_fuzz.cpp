// libFuzzer target for the SMARTS reader: every input is parsed into a search object with
// and without the rewriting passes, copied, and its expressions walked and deduced. Built by
// bench/fuzz/fuzz.sh.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "chem/model/mol_factory.h"
#include "chem/smiles/expr_deduction.h"
#include "chem/smiles/implied_terms.h"
#include "chem/smiles/query_walkers.h"
#include "chem/smiles/smarts_parser.h"
#include "chem/smiles/subsearch.h"
#include "foundation/error_handler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool silenced = [] {
    QvSystem::QvErrorHandler::SetErrorsFatal(false);
    return true;
  }();
  (void)silenced;
  QvSystem::QvScopedErrorLevel level(QvSystem::QvErrorLevel::Silent);
  const std::string text(reinterpret_cast<const char*>(data), size);

  QvChem::QvSubSearch search(text.c_str());
  QvChem::QvSubSearch copy(search);
  std::unique_ptr<QvChem::QvQMolBase> plain = QvChem::QvNewQMolBasePtr();
  if (QvChem::QvParseSmarts(*plain, text.c_str(), 0) && plain->IsValid()) {
    std::set<int> kinds;
    QvChem::QvCollectAtomExprKinds(*plain, kinds);
    QvChem::QvCollectBondExprKinds(*plain, kinds);
    QvChem::QvCountQueryExprTerms(*plain);
    QvSystem::QvBitVector organic(119);
    organic.SetBitOn(6);
    std::unique_ptr<QvSystem::QvIterBase<QvChem::QvQAtomBase>> atom(plain->GetQAtoms());
    for (; atom->IsValid(); atom->Next()) {
      const QvChem::QvExprBase* expr = QvChem::QvGetQueryExpr(*atom->Target());
      int value = 0;
      bool flag = false;
      QvChem::QvGetExprAtomicNum(expr, value);
      QvChem::QvGetExprHCount(expr, value, &flag);
      QvChem::QvGetExprAromaticity(expr, flag);
      QvChem::QvExprDemandsHalogen(expr);
      QvChem::QvGetExprAllowedElements(expr, organic, true);
    }
    if (QvChem::QvCheckQueryExpressions(*plain, nullptr)) QvChem::QvAddImpliedQueryTerms(*plain);
  }
  return 0;
}

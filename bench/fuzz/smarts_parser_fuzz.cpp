// libFuzzer target for the SMARTS reader: every input is parsed into a search object with
// and without the rewriting passes, copied, and its expressions walked and deduced; the
// query twins of every screen setter and feature test then count on it. Built by
// bench/fuzz/fuzz.sh.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "chem/model/mol_factory.h"
#include "chem/perception/rings.h"
#include "chem/screens/atom_paths.h"
#include "chem/screens/bond_setters.h"
#include "chem/screens/element_sets.h"
#include "chem/screens/element_setters.h"
#include "chem/screens/valence_setters.h"
#include "chem/smiles/expr_deduction.h"
#include "chem/smiles/implied_terms.h"
#include "chem/smiles/query_walkers.h"
#include "chem/smiles/smarts_parser.h"
#include "chem/smiles/subsearch.h"
#include "foundation/error_handler.h"

namespace {

// Every query count of the screen setters, as the creators call them on a prepared query.
void CountScreenFeatures(const QvChem::QvQMolBase& query) {
  using namespace QvChem;
  // Both sets are made once here and passed to several counts below. The results of the counts are
  // dropped, since this function only has to get through each call without a crash.
  const QvSystem::QvBitVector no = QvMakeElementSetNO();
  const QvSystem::QvBitVector uncommon = QvMakeUncommonElementSet();
  QvCountQueryTripleBonds(query);
  QvCountQueryAliphaticBonds(query, 2, 6, 0);
  QvCountQueryChainBonds(query, 0, 7, 0);
  QvCountQueryElementWithBondOrder(query, 7, 2, 1);
  QvCountQueryElementSetWithBondOrder(query, no, 2, 1);
  QvCountQueryElementWithHAndBondOrder(query, 6, 2, 2);
  QvCountQueryChargedElement(query, 1, 7);
  QvCountQueryChargedAtoms(query);
  QvCountQueryElement(query, 8);
  QvCountQueryElementSet(query, uncommon);
  QvCountQueryAromaticElement(query, 7);
  QvCountQueryAliphaticElement(query, 6);
  QvCountQueryRingElement(query, 6);
  // The halogen test is handed over as a function, so this count runs the same predicate family on
  // whole query atoms that the expression walk runs on bare expressions.
  QvCountQueryHalides(query, QvQueryAtomDemandsHalogen);
  QvCountQueryAdjacentElementBonds(query, no, no);
  QvCountQueryElementWithDegree(query, 7, 3);
  QvCountQueryElementWithExplicitDegree(query, 6, 4);
  QvCountQueryElementWithHCount(query, 7, 2);
  QvCountQueryElementWithMinHvyValence(query, 16, 6);
  QvCountQueryElementSetWithMinHvyValence(query, no, 2);
  QvCountQueryElementWithMinHCount(query, 7, 1);
  QvCountQueryRingElementWithMinHCount(query, 6, 1);
  // The list alternates atomic number and bond value and both starts and ends with an atom: 11
  // numbers make six atoms joined by five bonds.
  QvQueryHasAtomPath(query, {8, 2, 6, 0, 6, 0, 6, 0, 6, 2, 8});
  QvQueryHasAtomPath(query, {7, 1, 6, 2, 8});
  // A ring list ends with a bond value instead, so 12 numbers make six atoms and six bonds, the
  // last one closing the ring. The mask has a flag for each index below GetMaxAtomIdx, all set.
  QvQueryHasRingSequence(query, {6, 0, 6, 0, 6, 0, 6, 0, 6, 0, 7, 0},
                         std::vector<bool>(query.GetMaxAtomIdx(), true));
  // Here the bond value comes first in each pair, so {1, 7, 2, 8, 1, 8} describes three neighbours
  // of the centre atom, 7, 8 and 8.
  QvQueryHasAtomEnvironment(query, 6, {1, 7, 2, 8, 1, 8}, false);
  QvQueryHasAtomEnvironment(query, 7, {0, 6, 0, 6, 0, 6}, true);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A static initialiser runs once per process, so the setting is in place before the first input
  // is parsed and is not repeated for later ones.
  static const bool silenced = [] {
    QvSystem::QvErrorHandler::SetErrorsFatal(false);
    return true;
  }();
  (void)silenced;
  QvSystem::QvScopedErrorLevel level(QvSystem::QvErrorLevel::Silent);
  // The fuzzer's bytes have no terminator, so they are copied into a string. The parsers get
  // c_str(), so text after an embedded zero byte is not seen: the bytes C, 0, N are read as "C".
  const std::string text(reinterpret_cast<const char*>(data), size);

  QvChem::QvSubSearch search(text.c_str());
  // The copy is made without asking whether the search is valid, so copying and destroying a
  // search whose pattern failed to parse is exercised too.
  QvChem::QvSubSearch copy(search);
  std::unique_ptr<QvChem::QvQMolBase> plain = QvChem::QvNewQMolBasePtr();
  if (QvChem::QvParseSmarts(*plain, text.c_str(), 0) && plain->IsValid()) {
    std::set<int> kinds;
    QvChem::QvCollectAtomExprKinds(*plain, kinds);
    QvChem::QvCollectBondExprKinds(*plain, kinds);
    QvChem::QvCountQueryExprTerms(*plain);
    // 119 bits give the indices 0 to 118, enough to use an atomic number directly as the index.
    QvSystem::QvBitVector organic(119);
    organic.SetBitOn(6);
    std::unique_ptr<QvSystem::QvIterBase<QvChem::QvQAtomBase>> atom(plain->GetQAtoms());
    for (; atom->IsValid(); atom->Next()) {
      const QvChem::QvExprBase* expr = QvChem::QvGetQueryExpr(*atom->Target());
      // Both variables start afresh for each atom, because the getters' return values are ignored
      // and nothing tells whether they were filled.
      int value = 0;
      bool flag = false;
      QvChem::QvGetExprAtomicNum(expr, value);
      QvChem::QvGetExprHCount(expr, value, &flag);
      QvChem::QvGetExprAromaticity(expr, flag);
      QvChem::QvExprDemandsHalogen(expr);
      QvChem::QvGetExprAllowedElements(expr, organic, true);
    }
    // Order matters from here on. The walk above has to see the expressions as parsed, so implied
    // terms are added only afterwards, and rings are perceived before the ring counts ask for
    // them.
    if (QvChem::QvCheckQueryExpressions(*plain, nullptr)) {
      QvChem::QvAddImpliedQueryTerms(*plain);
      QvChem::QvPerceiveRings(*plain);
      CountScreenFeatures(*plain);
    }
  }
  return 0;
}

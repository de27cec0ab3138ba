/*
 * Forwards query calls from the molecule model through two process-wide function pointers, which
 * stay null until the install call fills them.
 */
#include "chem/model/query_services.h"

#include <atomic>  // installed once at start-up, read from any thread

namespace QvChem {

namespace {

// Constant-initialised, so a pointer stored by another file's static initialiser is not reset to
// null afterwards.
std::atomic<QvMarkSmartsMatchesService> markSmartsMatchesService{nullptr};
std::atomic<QvBuildQueryExpressionsService> buildQueryExpressionsService{nullptr};

}  // namespace

bool QvInstallQueryServices(QvMarkSmartsMatchesService markSmartsMatches,
                            QvBuildQueryExpressionsService buildQueryExpressions) {
  markSmartsMatchesService.store(markSmartsMatches);
  buildQueryExpressionsService.store(buildQueryExpressions);
  return true;
}

bool QvServiceMarkSmartsMatches(const QvMolBase& mol, const char* smarts,
                                std::vector<unsigned char>& flags) {
  // Loaded once, so the null test and the call use the same pointer even if an install runs in
  // between.
  const QvMarkSmartsMatchesService service = markSmartsMatchesService.load();
  return service != nullptr && service(mol, smarts, flags);
}

bool QvServiceBuildQueryExpressions(QvQMolBase& query, unsigned atomOptions, unsigned bondOptions) {
  const QvBuildQueryExpressionsService service = buildQueryExpressionsService.load();
  // With no service installed, the query is left untouched.
  return service != nullptr && service(query, atomOptions, bondOptions);
}

}  // namespace QvChem

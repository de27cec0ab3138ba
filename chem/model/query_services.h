// The services of the SMARTS and query layer that the molecule model calls: the bridgehead
// predicate matches a SMARTS pattern, a query molecule builds its expressions from atom and
// bond properties. That layer sits above this one, so it installs its functions here when it
// is linked (from a static initialiser). A service not installed does nothing and gives false.

#ifndef QV_CHEM_MODEL_QUERY_SERVICES_H
#define QV_CHEM_MODEL_QUERY_SERVICES_H

#include <vector>

namespace QvChem {

class QvMolBase;
class QvQMolBase;

using QvMarkSmartsMatchesService = bool (*)(const QvMolBase& mol, const char* smarts,
                                            std::vector<unsigned char>& flags);
using QvBuildQueryExpressionsService = bool (*)(QvQMolBase& query, unsigned atomOptions,
                                                unsigned bondOptions);

// Installs the layer's functions (null leaves a service absent); true, so that it can
// initialise a static.
bool QvInstallQueryServices(QvMarkSmartsMatchesService markSmartsMatches,
                            QvBuildQueryExpressionsService buildQueryExpressions);

// Sets flags[i] to 1 for every atom of index i (below flags.size()) that some match of the
// SMARTS pattern maps; false when the pattern does not parse.
bool QvServiceMarkSmartsMatches(const QvMolBase& mol, const char* smarts,
                                std::vector<unsigned char>& flags);
// Replaces every query atom's and bond's expression from the atom and bond properties.
bool QvServiceBuildQueryExpressions(QvQMolBase& query, unsigned atomOptions, unsigned bondOptions);

}  // namespace QvChem

#endif

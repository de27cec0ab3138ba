// Compiled SMARTS searches shared by every thread at once. A search keeps the state of a match
// in the frame of each call, never in the search object, so one list compiled per process
// serves all workers and a batch started on new threads pays nothing for its patterns.

#ifndef QV_FP_MORDRED_SHARED_SEARCHES_H
#define QV_FP_MORDRED_SHARED_SEARCHES_H

#include <memory>
#include <string>
#include <vector>

#include "chem/smiles/subsearch.h"

namespace QvFP {

using SharedSearchList = std::vector<std::unique_ptr<QvChem::QvSubSearch>>;

// One search per text, in order; null for a text that does not compile. Every search counts
// all of its matches (a count cut at the general limit would be stored as if it were true)
// and does not warn about hydrogens: the groups search hydrogen-suppressed copies on purpose.
SharedSearchList compile_shared_searches(const std::vector<std::string>& smarts);

}  // namespace QvFP

#endif

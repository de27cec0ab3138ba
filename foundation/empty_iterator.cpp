/*
 * Reports the dereference of an iterator without elements through the process-wide handler.
 */
#include "foundation/empty_iterator.h"

#include "foundation/error_handler.h"

namespace QvSystem {

void QvReportEmptyIterDereference() { QvErrorHandler::Error("Dereferencing empty iterator"); }

}  // namespace QvSystem

/*
 * Supplies the release text from one literal, as a new string per call.
 */
#include "foundation/version.h"

namespace QvSystem {

std::string QvGetVersionString() { return "2026.1.0"; }

}  // namespace QvSystem

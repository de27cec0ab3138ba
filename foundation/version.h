// The library's release text, stamped on the things it publishes (descriptor sources).

#ifndef QV_FOUNDATION_VERSION_H
#define QV_FOUNDATION_VERSION_H

#include <string>

namespace QvSystem {

std::string QvGetVersionString();

}  // namespace QvSystem

#endif

// How many bytes an input stream still holds, so that counts read from a file can be checked
// against the input before anything is allocated for them.

#ifndef QV_GRIDS_STREAM_BOUNDS_H
#define QV_GRIDS_STREAM_BOUNDS_H

#include <cstdint>

#include "foundation/byte_stream.h"

namespace QvSystem {

// The bytes after the read position, or UINT64_MAX when the stream cannot tell (a pipe or a
// decompressing stream reports no size).
inline uint64_t QvRemainingBytes(QvPlatform::qvistream& in) {
  const uint64_t total = in.IsSizeKnown() ? in.GetCachedSize() : in.size();
  if (total == 0) return UINT64_MAX;
  const int64_t at = in.tell();
  return at >= 0 && static_cast<uint64_t>(at) <= total ? total - static_cast<uint64_t>(at) : 0;
}

}  // namespace QvSystem

#endif  // QV_GRIDS_STREAM_BOUNDS_H

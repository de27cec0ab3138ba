// Whole-buffer compression by method name: "gz" (one gzip member, through the gzip streams)
// and "zstd" (one zstd frame at level 7, with one reusable context per thread).

#ifndef QV_FOUNDATION_COMPRESSION_H
#define QV_FOUNDATION_COMPRESSION_H

#include <cstdint>
#include <limits>
#include <string>

namespace QvPlatform {

// Replaces out by the compressed bytes. An unknown or null method empties out and gives false;
// a zstd failure gives false and leaves out unchanged.
bool QvCompressBuffer(std::string& out, const void* data, uint64_t length, const char* method);

// Appends the plain bytes to out. Damaged or cut-short data gives false with a warning (out then
// holds what was decoded before the damage), as does output beyond maxOutput bytes, which lets
// callers cap the expansion of data from outside. "gz" passes data that is not gzip through
// unchanged. An unknown or null method empties out and gives false.
bool QvDecompressBuffer(std::string& out, const void* data, uint64_t length, const char* method,
                        uint64_t maxOutput = std::numeric_limits<uint64_t>::max());

}  // namespace QvPlatform

#endif

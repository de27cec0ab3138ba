// libFuzzer target for the decompressors: every input is read as gzip data, through the gzip
// stream and as a whole buffer, and as a zstd frame, with an output cap; then compressed by
// both methods, which must give the input back. Built by bench/fuzz/fuzz.sh.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "foundation/byte_stream.h"
#include "foundation/compression.h"
#include "foundation/error_handler.h"
#include "foundation/gzip_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool silenced = [] {
    QvSystem::QvErrorHandler::SetErrorsFatal(false);
    return true;
  }();
  (void)silenced;
  QvSystem::QvScopedErrorLevel level(QvSystem::QvErrorLevel::Silent);
  constexpr uint64_t kCap = 1u << 22;  // deflate expands up to about 1000 times

  std::string out;
  for (const char* method : {"gz", "zstd"}) {
    out.clear();
    QvPlatform::QvDecompressBuffer(out, data, size, method, kCap);
  }
  if (size > 0) {
    QvPlatform::qvisstream source;
    source.openstring(data, size, false);
    QvPlatform::qvigzstream gz(&source, false);
    char buffer[4096];
    uint64_t total = 0;
    while (total < kCap) {
      const uint64_t got = gz.read(buffer, sizeof buffer);
      if (got == 0) break;
      total += got;
    }
    gz.seek(0);
    gz.get();
  }

  for (const char* method : {"gz", "zstd"}) {
    std::string packed;
    if (!QvPlatform::QvCompressBuffer(packed, data, size, method)) continue;
    std::string back;
    if (!QvPlatform::QvDecompressBuffer(back, packed.data(), packed.size(), method) ||
        back != std::string(reinterpret_cast<const char*>(data), size)) {
      std::fprintf(stderr, "broken promise: %s compression does not give the input back\n", method);
      std::abort();
    }
  }
  return 0;
}

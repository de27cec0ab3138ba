/*
 * Turns a whole memory buffer into compressed bytes and back, with gzip or zstd chosen by the
 * method name. The two public functions at the end turn away null data with a length, then hand
 * over to one function per format. Gzip runs through in-memory streams, while zstd uses a context
 * and an output area that each thread keeps between calls. Compressing replaces the output string;
 * decompressing appends to it under a byte limit.
 */
#include "foundation/compression.h"

#include <zstd.h>

#include <cstring>
#include <vector>

#include "foundation/byte_stream.h"
#include "foundation/error_handler.h"
#include "foundation/gzip_stream.h"

namespace QvPlatform {

namespace {

constexpr int kZstdLevel = 7;
// Frames written at kZstdLevel have a 2 MiB window, for which a decompressor takes about
// 2.5 MB; one grown past this by a frame with a larger window is not kept for the next call.
constexpr size_t kKeptDecompressorBytes = size_t{4} << 20;
constexpr uint64_t kGzReadChunk = 65536;

// One per thread, made on the thread's first use and freed when the thread ends.
struct ZstdCompressor {
  ZSTD_CCtx* context = ZSTD_createCCtx();
  std::vector<char> outArea = std::vector<char>(ZSTD_CStreamOutSize());
  ZstdCompressor() {
    // These settings outlast a call, because ZstdCompress resets only the session and not the
    // parameters.
    ZSTD_CCtx_setParameter(context, ZSTD_c_compressionLevel, kZstdLevel);
    ZSTD_CCtx_setParameter(context, ZSTD_c_contentSizeFlag, 0);
    ZSTD_CCtx_setParameter(context, ZSTD_c_checksumFlag, 0);
  }
  ~ZstdCompressor() { ZSTD_freeCCtx(context); }
};

struct ZstdDecompressor {
  ZSTD_DCtx* context = ZSTD_createDCtx();
  std::vector<char> outArea = std::vector<char>(ZSTD_DStreamOutSize());
  ~ZstdDecompressor() { ZSTD_freeDCtx(context); }
  // Swaps a context that has grown past 4194304 bytes for a fresh one. If that cannot be made,
  // context is null, which ZstdDecompressFrames tests.
  void Trim() {
    if (context == nullptr || ZSTD_sizeof_DCtx(context) <= kKeptDecompressorBytes) return;
    ZSTD_freeDCtx(context);
    context = ZSTD_createDCtx();
  }
};

ZstdCompressor& ThreadCompressor() {
  thread_local ZstdCompressor compressor;
  return compressor;
}

ZstdDecompressor& ThreadDecompressor() {
  thread_local ZstdDecompressor decompressor;
  return decompressor;
}

bool IsMethod(const char* method, const char* name) {
  return method && std::strcmp(method, name) == 0;
}

// Fills out from the sink even when writing failed, so only the return value tells whether the
// bytes are complete. HasFailed is asked last, after Release.
bool GzCompress(std::string& out, const void* data, uint64_t length) {
  qvosstream sink;
  qvogzstream gz(&sink, false);
  bool written = length == 0 || gz.write(data, length) == length;
  gz.Release();
  out = sink.GetString();
  return written && !gz.HasFailed();
}

// Feeds input with ZSTD_e_continue until all is taken, then repeats ZSTD_e_end until nothing is
// left to flush. With length 0 the first call already uses ZSTD_e_end, which gives a frame with no
// content.
bool ZstdCompress(std::string& out, const void* data, uint64_t length) {
  ZstdCompressor& z = ThreadCompressor();
  if (!z.context) return false;
  // A call that failed before leaves its frame behind; every call starts a new one.
  ZSTD_CCtx_reset(z.context, ZSTD_reset_session_only);
  // Collected apart from out, so that an error halfway leaves the caller's string as it was.
  std::string result;
  ZSTD_inBuffer input{data, static_cast<size_t>(length), 0};
  ZSTD_EndDirective mode = ZSTD_e_continue;
  for (;;) {
    if (input.pos == input.size) mode = ZSTD_e_end;
    ZSTD_outBuffer output{z.outArea.data(), z.outArea.size(), 0};
    size_t left = ZSTD_compressStream2(z.context, &output, &input, mode);
    if (ZSTD_isError(left)) {
      QvSystem::QvErrorHandler::Warning("QvCompressBuffer: zstd error: %s", ZSTD_getErrorName(left));
      return false;
    }
    result.append(z.outArea.data(), output.pos);
    if (mode == ZSTD_e_end && left == 0) break;
  }
  out = std::move(result);
  return true;
}

// Appends at most limit bytes; false once more would be needed.
bool AppendLimited(std::string& out, const char* bytes, size_t n, uint64_t& left) {
  // With 10 left, 8 bytes fit and leave 2; of the next 5 only 2 are appended and the result is
  // false. Filling the limit exactly still gives true.
  if (n > left) {
    out.append(bytes, left);
    left = 0;
    return false;
  }
  out.append(bytes, n);
  left -= n;
  return true;
}

void WarnLimit(uint64_t maxOutput) {
  QvSystem::QvErrorHandler::Warning("QvDecompressBuffer: output exceeds the limit of %llu bytes",
                                    static_cast<unsigned long long>(maxOutput));
}

bool GzDecompress(std::string& out, const void* data, uint64_t length, uint64_t maxOutput) {
  qvisstream source;
  source.openstring(data, length, false);
  qvigzstream gz(&source, false);
  uint64_t total = 0;
  for (;;) {
    size_t old = out.size();
    out.resize(old + kGzReadChunk);
    uint64_t got = gz.read(&out[old], kGzReadChunk);
    out.resize(old + got);
    total += got;
    // With a limit of 100000, two full chunks make total 131072, so the last 31072 bytes are cut
    // off and 100000 new ones remain.
    if (total > maxOutput) {
      out.resize(out.size() - (total - maxOutput));
      WarnLimit(maxOutput);
      return false;
    }
    if (got < kGzReadChunk) break;
  }
  if (gz.IsDamaged()) {
    QvSystem::QvErrorHandler::Warning("QvDecompressBuffer: damaged gz data");
    return false;
  }
  return true;
}

bool ZstdDecompressFrames(ZstdDecompressor& z, std::string& out, const void* data,
                          uint64_t length, uint64_t maxOutput) {
  if (!z.context) return false;
  ZSTD_DCtx_reset(z.context, ZSTD_reset_session_only);
  ZSTD_inBuffer input{data, static_cast<size_t>(length), 0};
  uint64_t left = maxOutput;
  for (;;) {
    ZSTD_outBuffer output{z.outArea.data(), z.outArea.size(), 0};
    size_t consumedBefore = input.pos;
    size_t hint = ZSTD_decompressStream(z.context, &output, &input);
    if (ZSTD_isError(hint)) {
      QvSystem::QvErrorHandler::Warning("QvDecompressBuffer: zstd error: %s",
                                        ZSTD_getErrorName(hint));
      return false;
    }
    if (!AppendLimited(out, z.outArea.data(), output.pos, left)) {
      WarnLimit(maxOutput);
      return false;
    }
    // hint 0: a frame is complete and flushed; another may follow.
    if (input.pos == input.size && hint == 0) return true;
    // A call with room left and all input taken has nothing more to give: the frame is cut.
    bool outputFull = output.pos == output.size;
    // While the output area comes back full, zstd may hold more decoded bytes, so used-up input
    // alone is no error. The second test stops a call that neither took nor gave anything from
    // repeating forever.
    if ((input.pos == input.size && !outputFull) ||
        (input.pos == consumedBefore && output.pos == 0)) {
      QvSystem::QvErrorHandler::Warning("QvDecompressBuffer: zstd data is cut short");
      return false;
    }
  }
}

bool ZstdDecompress(std::string& out, const void* data, uint64_t length, uint64_t maxOutput) {
  // Empty input would otherwise reach the loop and be reported as cut short.
  if (length == 0) return true;
  ZstdDecompressor& z = ThreadDecompressor();
  const bool done = ZstdDecompressFrames(z, out, data, length, maxOutput);
  // Runs after a failure too, since a rejected frame may already have made the context grow.
  z.Trim();
  return done;
}

}  // namespace

bool QvCompressBuffer(std::string& out, const void* data, uint64_t length, const char* method) {
  if (!data && length > 0) {
    out.clear();
    return false;
  }
  if (IsMethod(method, "gz")) return GzCompress(out, data, length);
  if (IsMethod(method, "zstd")) return ZstdCompress(out, data, length);
  out.clear();
  return false;
}

bool QvDecompressBuffer(std::string& out, const void* data, uint64_t length, const char* method,
                        uint64_t maxOutput) {
  if (!data && length > 0) {
    out.clear();
    return false;
  }
  if (IsMethod(method, "gz")) return GzDecompress(out, data, length, maxOutput);
  if (IsMethod(method, "zstd")) return ZstdDecompress(out, data, length, maxOutput);
  out.clear();
  return false;
}

}  // namespace QvPlatform

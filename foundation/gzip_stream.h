// Gzip streams: wrapper streams that read or write RFC 1952 members over zlib's raw deflate,
// with the member header and trailer handled here. Input that is not gzip passes through
// unchanged, so a reader need not know whether a file is compressed.

#ifndef QV_FOUNDATION_GZIP_STREAM_H
#define QV_FOUNDATION_GZIP_STREAM_H

#include <cstdint>

#include "foundation/file_stream.h"  // the wrapper stream bases

namespace QvPlatform {

// The zlib state of one gzip stream; defined with the streams so zlib stays out of headers.
struct QvGzState;

// Delivers the plain bytes of the gzip members (or plain data) read from a wrapped stream.
class qvigzstream : public qviwrapperstream {
 public:
  // An owned wrapped stream is deleted with the gzip stream.
  explicit qvigzstream(qvistream* wrapped = nullptr, bool owned = false);
  qvigzstream(const qvigzstream&) = delete;
  ~qvigzstream() override;

  // Backward seeks and size decompress again from the start of the data.
  bool seek(int64_t position) override;
  uint64_t size() override;
  bool fill() override;
  void OnRelease() override;

  // The data ended in damage (bad header, corrupt deflate data, CRC or length mismatch,
  // input cut short, or bytes after the last member that are no gzip member); what was
  // delivered before the damage stays delivered. Each is reported once as a warning.
  bool IsDamaged() const;

 private:
  QvGzState* state_;
};

// Compresses the bytes written to it into one gzip member on a wrapped stream. The member is
// finished (trailer written) by close, Release or destruction.
class qvogzstream : public qvowrapperstream {
 public:
  explicit qvogzstream(qvostream* wrapped = nullptr, bool owned = false);
  qvogzstream(const qvogzstream&) = delete;
  ~qvogzstream() override;

  bool seek(int64_t position) override;
  // The number of plain bytes written so far.
  uint64_t size() override;
  // Compresses whole buffers only, except while finishing.
  bool flush() override;
  void Finish() override;
  // A newly wrapped stream gets a new member.
  bool OnAttach(qvostream* stream) override;

  // Compression or a write to the wrapped stream failed, so the member is incomplete.
  bool HasFailed() const;

 private:
  QvGzState* state_;
  bool finishing_ = false;
};

}  // namespace QvPlatform

#endif

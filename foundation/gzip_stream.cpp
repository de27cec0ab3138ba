#include "foundation/gzip_stream.h"

#include <zlib.h>

#include <cstring>
#include <new>  // zlib's allocation hooks must not throw

#include "foundation/error_handler.h"  // damage and zlib failures are reported there
#include "foundation/scratch_array.h"  // zlib's working memory is kept per thread

namespace QvPlatform {

namespace {

constexpr uInt kCompressedSize = 16384;
constexpr uInt kPlainStep = 16384;  // plain bytes produced per decompression step
constexpr unsigned char kMagic0 = 0x1F;
constexpr unsigned char kMagic1 = 0x8B;
constexpr unsigned char kHeader[10] = {kMagic0, kMagic1, 8, 0, 0, 0, 0, 0, 0, 11};

// Header flag bits.
constexpr int kFlagHeaderCrc = 2;
constexpr int kFlagExtra = 4;
constexpr int kFlagName = 8;
constexpr int kFlagComment = 16;
constexpr int kFlagReserved = 0xE0;

// zlib's working memory comes from the per-thread scratch blocks. A deflate member takes
// about 270 KB in large blocks; handed back to the system after every small member (one per
// record of a molecule field), they cost far more than the compression itself.
voidpf ScratchAlloc(voidpf, uInt items, uInt size) {
  try {
    return QvSystem::QvScratchBegin(nullptr, QvSystem::QvScratchBlockBytes(size, items));
  } catch (const std::bad_alloc&) {
    return Z_NULL;
  }
}

void ScratchFree(voidpf, voidpf address) { QvSystem::QvScratchEnd(address); }

void UseScratchMemory(z_stream& zs) {
  zs.zalloc = ScratchAlloc;
  zs.zfree = ScratchFree;
  zs.opaque = Z_NULL;
}

}  // namespace

struct QvGzState {
  z_stream zs;
  int lastResult;
  int inputDone;
  bool initialised;
  bool ready;
  unsigned char* compressedBuffer;
  unsigned char* plainBuffer;
  int transparent;
  uint32_t crc;
  uint32_t memberLength;  // plain bytes of the current member, modulo 2^32
  bool damaged;
};

namespace {

void QvGzReset(QvGzState& s) {
  std::memset(&s.zs, 0, sizeof s.zs);
  s.zs.next_in = s.compressedBuffer;
  s.zs.next_out = s.plainBuffer;
  s.lastResult = Z_OK;
  s.inputDone = 0;
  s.initialised = false;
  s.ready = false;
  s.transparent = 0;
  s.crc = static_cast<uint32_t>(crc32(0, nullptr, 0));
  s.memberLength = 0;
  s.damaged = false;
}

QvGzState* NewState(unsigned char* plainBuffer) {
  auto* s = new QvGzState;
  s->compressedBuffer = new unsigned char[kCompressedSize];
  s->plainBuffer = plainBuffer;
  QvGzReset(*s);
  return s;
}

void DeleteState(QvGzState* s) {
  if (!s) return;
  delete[] s->compressedBuffer;
  delete s;
}

// Through the error handler, so callers that capture or count messages see them.
void ReportZlib(const char* what, const z_stream& zs) {
  if (zs.msg) QvSystem::QvErrorHandler::Warning("%s: %s", what, zs.msg);
  else QvSystem::QvErrorHandler::Warning("%s", what);
}

// Damage found in the data: reported once, and every later step fails.
void MarkDamaged(QvGzState& s, const char* what) {
  s.lastResult = Z_DATA_ERROR;
  if (!s.damaged) QvSystem::QvErrorHandler::Warning("qvigzstream %s", what);
  s.damaged = true;
}

void UpdateCrc(QvGzState& s, const unsigned char* bytes, uInt n) {
  s.crc = static_cast<uint32_t>(crc32(s.crc, bytes, n));
  s.memberLength += n;
}

// ---------------------------------------------------------------- reading

bool RefillCompressed(QvGzState& s, qvistream& in) {
  uint64_t got = in.read(s.compressedBuffer, kCompressedSize);
  if (got == 0) {
    s.inputDone = 1;
    return false;
  }
  s.zs.next_in = s.compressedBuffer;
  s.zs.avail_in = static_cast<uInt>(got);
  return true;
}

int GetByte(QvGzState& s, qvistream& in) {
  if (s.zs.avail_in == 0 && !RefillCompressed(s, in)) return -1;
  --s.zs.avail_in;
  return *s.zs.next_in++;
}

// 4 bytes, least significant first; false when the input ran out.
bool GetLong(QvGzState& s, qvistream& in, uint32_t& value) {
  value = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    int byte = GetByte(s, in);
    if (byte < 0) return false;
    value |= static_cast<uint32_t>(byte) << shift;
  }
  return true;
}

// Makes the first two bytes of the remaining input visible without consuming them.
void PeekTwo(QvGzState& s, qvistream& in) {
  if (s.zs.avail_in >= 2) return;
  if (s.zs.avail_in == 1) s.compressedBuffer[0] = *s.zs.next_in;
  uint64_t got = in.read(s.compressedBuffer + s.zs.avail_in, kCompressedSize - s.zs.avail_in);
  if (got == 0) s.inputDone = 1;
  s.zs.next_in = s.compressedBuffer;
  s.zs.avail_in += static_cast<uInt>(got);
}

// Reads a member header, or switches to passing the input through when it is not gzip.
void QvGzCheckHeader(QvGzState& s, qvistream& in) {
  PeekTwo(s, in);
  if (s.zs.avail_in == 0) {
    s.transparent = 1;
    s.lastResult = Z_STREAM_END;
    return;
  }
  if (s.zs.avail_in < 2 || s.zs.next_in[0] != kMagic0 || s.zs.next_in[1] != kMagic1) {
    s.transparent = 1;
    s.lastResult = Z_OK;
    return;
  }
  s.zs.next_in += 2;
  s.zs.avail_in -= 2;
  int method = GetByte(s, in);
  int flags = GetByte(s, in);
  if (method < 0 || flags < 0) {
    MarkDamaged(s, "header error: unexpected end of input");
    return;
  }
  if (method != Z_DEFLATED || (flags & kFlagReserved)) {
    MarkDamaged(s, "header error");
    return;
  }
  bool complete = true;
  for (int i = 0; i < 6 && complete; ++i) complete = GetByte(s, in) >= 0;
  if (complete && (flags & kFlagExtra)) {
    int low = GetByte(s, in);
    int high = GetByte(s, in);
    complete = low >= 0 && high >= 0;
    for (int left = complete ? low | high << 8 : 0; left > 0 && complete; --left)
      complete = GetByte(s, in) >= 0;
  }
  for (int flag : {kFlagName, kFlagComment}) {
    if (!complete || !(flags & flag)) continue;
    int byte;
    while ((byte = GetByte(s, in)) > 0) {}
    complete = byte == 0;
  }
  if (complete && (flags & kFlagHeaderCrc)) complete = GetByte(s, in) >= 0 && GetByte(s, in) >= 0;
  if (!complete) {
    MarkDamaged(s, "header error: unexpected end of input");
    return;
  }
  s.lastResult = Z_OK;
}

bool QvGzStartInflate(QvGzState& s, qvistream& in) {
  if (in.IsEndOfData()) return false;
  QvGzReset(s);
  if (!RefillCompressed(s, in)) return false;
  s.initialised = true;
  s.ready = true;
  UseScratchMemory(s.zs);
  if (inflateInit2(&s.zs, -MAX_WBITS) != Z_OK) {
    ReportZlib("qvigzstream init error", s.zs);
    if (inflateEnd(&s.zs) != Z_OK) ReportZlib("qvigzstream clear error", s.zs);
    s.initialised = false;
    s.ready = false;
    return false;
  }
  QvGzCheckHeader(s, in);
  return s.lastResult != Z_DATA_ERROR;
}

void QvGzEndInflate(QvGzState& s) {
  if (s.initialised && inflateEnd(&s.zs) != Z_OK) ReportZlib("qvigzstream clear error", s.zs);
  s.initialised = false;
  s.ready = false;
}

// Checks a member's trailer and looks for the next member.
void FinishMember(QvGzState& s, qvistream& in) {
  uint32_t storedCrc, storedLength;
  if (!GetLong(s, in, storedCrc) || !GetLong(s, in, storedLength)) {
    MarkDamaged(s, "trailer error: unexpected end of input");
    return;
  }
  if (storedCrc != s.crc) {
    MarkDamaged(s, "crc error");
    return;
  }
  if (storedLength != s.memberLength) {
    MarkDamaged(s, "length error");
    return;
  }
  // Another member may follow; anything else ends the data where the member ends, as
  // zlib's own reader does, and is reported rather than handed on as plain bytes.
  PeekTwo(s, in);
  if (s.zs.avail_in == 0) {
    s.lastResult = Z_STREAM_END;
    return;
  }
  if (s.zs.avail_in < 2 || s.zs.next_in[0] != kMagic0 || s.zs.next_in[1] != kMagic1) {
    // The data delivered stands, but the file is not what it claims to be.
    if (!s.damaged) QvSystem::QvErrorHandler::Warning("qvigzstream trailing bytes after the gzip data ignored");
    s.damaged = true;
    s.zs.avail_in = 0;
    s.inputDone = 1;
    s.lastResult = Z_STREAM_END;
    return;
  }
  QvGzCheckHeader(s, in);
  if (s.lastResult == Z_OK && !s.transparent) {
    inflateReset(&s.zs);
    s.crc = static_cast<uint32_t>(crc32(0, nullptr, 0));
    s.memberLength = 0;
  }
}

// Produces up to kPlainStep plain bytes at the start of the plain buffer; the count, or -1.
int QvGzInflateStep(QvGzState& s, qvistream& in) {
  if (s.lastResult < Z_OK) return -1;
  if (s.lastResult == Z_STREAM_END) return 0;
  if (s.zs.avail_in == 0 && (in.IsEndOfData() || !RefillCompressed(s, in))) {
    // The end of plain data is normal; inside a member it means the file was cut short.
    if (!s.transparent) MarkDamaged(s, "fill error: unexpected end of input");
    return -1;
  }
  if (s.transparent) {
    uInt n = std::min(s.zs.avail_in, kPlainStep);
    std::memcpy(s.plainBuffer, s.zs.next_in, n);
    s.zs.next_in += n;
    s.zs.avail_in -= n;
    return static_cast<int>(n);
  }
  s.zs.next_out = s.plainBuffer;
  s.zs.avail_out = kPlainStep;
  int result = inflate(&s.zs, Z_NO_FLUSH);
  uInt produced = kPlainStep - s.zs.avail_out;
  if (result == Z_STREAM_END) {
    UpdateCrc(s, s.plainBuffer, produced);
    FinishMember(s, in);
    return static_cast<int>(produced);
  }
  if (result != Z_OK) {
    if (!s.damaged) ReportZlib("qvigzstream fill error", s.zs);
    s.damaged = true;
    s.lastResult = result < Z_OK ? result : Z_DATA_ERROR;
    return -1;
  }
  UpdateCrc(s, s.plainBuffer, produced);
  return static_cast<int>(produced);
}

// ---------------------------------------------------------------- writing

void ReportWriteFailure(QvGzState& s) {
  if (!s.damaged) QvSystem::QvErrorHandler::Warning("qvogzstream write error");
  s.damaged = true;
  s.lastResult = Z_ERRNO;
}

bool QvGzStartDeflate(QvGzState& s) {
  std::memset(&s.zs, 0, sizeof s.zs);
  s.zs.next_out = s.compressedBuffer;
  s.zs.avail_out = kCompressedSize;
  UseScratchMemory(s.zs);
  if (deflateInit2(&s.zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) !=
      Z_OK) {
    ReportZlib("qvogzstream init error", s.zs);
    return false;
  }
  std::memcpy(s.compressedBuffer, kHeader, sizeof kHeader);
  s.zs.next_out = s.compressedBuffer + sizeof kHeader;
  s.zs.avail_out = kCompressedSize - sizeof kHeader;
  s.initialised = true;
  s.ready = true;
  return true;
}

// Writes the compressed bytes collected so far; false on a short write.
bool WritePending(QvGzState& s, qvostream& out) {
  uInt pending = static_cast<uInt>(s.zs.next_out - s.compressedBuffer);
  s.zs.next_out = s.compressedBuffer;
  s.zs.avail_out = kCompressedSize;
  return pending == 0 || out.write(s.compressedBuffer, pending) == pending;
}

bool QvGzDeflateBuffer(QvGzState& s, qvostream& out, const unsigned char* bytes, uInt n) {
  if (n == 0) return false;
  s.zs.next_in = const_cast<unsigned char*>(bytes);
  s.zs.avail_in = n;
  while (s.zs.avail_in > 0) {
    if (s.zs.avail_out == 0 && !WritePending(s, out)) {
      ReportWriteFailure(s);
      return false;
    }
    if (deflate(&s.zs, Z_NO_FLUSH) != Z_OK) {
      ReportZlib("qvogzstream flush error", s.zs);
      s.damaged = true;
      return false;
    }
  }
  s.crc = static_cast<uint32_t>(crc32(s.crc, bytes, n));
  s.memberLength += n;
  return true;
}

void QvGzFinishDeflate(QvGzState& s, qvostream& out) {
  if (!s.initialised) return;
  bool trailer = !s.damaged;
  for (bool done = false; trailer;) {
    if (!WritePending(s, out)) {
      ReportWriteFailure(s);
      trailer = false;
      break;
    }
    if (done) break;
    int result = deflate(&s.zs, Z_FINISH);
    done = s.zs.avail_out != 0 || result == Z_STREAM_END;
    if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) {
      // A member without its deflate end must not get a trailer that makes it look whole.
      ReportZlib("qvogzstream flush error", s.zs);
      s.damaged = true;
      trailer = false;
    }
  }
  if (trailer) {
    unsigned char bytes[8];
    for (int i = 0; i < 4; ++i) {
      bytes[i] = static_cast<unsigned char>(s.crc >> (8 * i));
      bytes[4 + i] = static_cast<unsigned char>(s.memberLength >> (8 * i));
    }
    // The member is only whole once it has reached the wrapped stream's sink.
    if (out.write(bytes, sizeof bytes) != sizeof bytes || !out.flush()) ReportWriteFailure(s);
  }
  if (deflateEnd(&s.zs) != Z_OK && trailer) ReportZlib("qvogzstream clear error", s.zs);
  s.initialised = false;
}

}  // namespace

// ---------------------------------------------------------------- qvigzstream

qvigzstream::qvigzstream(qvistream* stream, bool ownIt)
    : qviwrapperstream(stream, ownIt), state_(NewState(buffer)) {}

qvigzstream::~qvigzstream() {
  QvGzEndInflate(*state_);
  DeleteState(state_);
  state_ = nullptr;
}

bool qvigzstream::IsDamaged() const { return state_ && state_->damaged; }

void qvigzstream::OnRelease() {
  if (state_) QvGzEndInflate(*state_);
}

bool qvigzstream::fill() {
  if (!wrapped || !state_) {
    atEnd = true;
    return false;
  }
  QvGzState& s = *state_;
  offset += cur - buffer;
  cur = end = buffer;
  if (!s.ready && !QvGzStartInflate(s, *wrapped)) {
    atEnd = true;
    return false;
  }
  for (;;) {
    int produced = QvGzInflateStep(s, *wrapped);
    if (produced > 0) {
      end = buffer + produced;
      return true;
    }
    if (produced < 0 || s.lastResult == Z_STREAM_END || (s.inputDone && s.zs.avail_in == 0)) {
      atEnd = true;
      return false;
    }
  }
}

bool qvigzstream::seek(int64_t position) {
  if (!wrapped || !state_ || position < 0) return false;
  if (position < offset) {
    // Restarting anywhere but at the start would decode garbage.
    if (!wrapped->SeekInBuffer(0) && !wrapped->seek(0)) return false;
    QvGzEndInflate(*state_);
    offset = 0;
    cur = end = buffer;
    atEnd = false;
  }
  while (position >= offset + (end - buffer)) {
    cur = end;
    if (!fill()) return false;
  }
  cur = buffer + (position - offset);
  atEnd = false;
  return true;
}

uint64_t qvigzstream::size() {
  if (!wrapped || !state_) return 0;
  if (!state_->ready && !QvGzStartInflate(*state_, *wrapped)) return 0;
  int64_t position = tell();
  do {
    cur = end;
  } while (fill());
  uint64_t total = static_cast<uint64_t>(offset);
  seek(position);
  cachedSize = total;
  sizeKnown = true;
  return total;
}

// ---------------------------------------------------------------- qvogzstream

qvogzstream::qvogzstream(qvostream* stream, bool ownIt)
    : qvowrapperstream(stream, ownIt), state_(NewState(buffer)) {}

qvogzstream::~qvogzstream() {
  try {
    Finish();
  } catch (const QvIOError& error) {
    QvSystem::QvErrorHandler::Warning("Caught QvIOError during qvogzstream destruction: %s",
                                      error.what());
  }
  DeleteState(state_);
  state_ = nullptr;
}

bool qvogzstream::HasFailed() const { return state_ && state_->damaged; }

bool qvogzstream::seek(int64_t) { return false; }

uint64_t qvogzstream::size() { return static_cast<uint64_t>(tell()); }

bool qvogzstream::OnAttach(qvostream*) {
  if (state_ && !state_->initialised) QvGzReset(*state_);
  return true;
}

bool qvogzstream::flush() {
  if (!wrapped || !state_) return false;
  QvGzState& s = *state_;
  if (!s.ready) QvGzStartDeflate(s);
  if (!s.initialised) return false;
  if (cur != end && !finishing_) return true;
  uInt pending = static_cast<uInt>(cur - buffer);
  if (pending == 0) return true;
  offset += pending;
  if (!QvGzDeflateBuffer(s, *wrapped, buffer, pending)) {
    cur = end;
    atEnd = true;
    return false;
  }
  cur = buffer;
  return true;
}

void qvogzstream::Finish() {
  if (!wrapped || !state_) return;
  finishing_ = true;
  flush();
  QvGzFinishDeflate(*state_, *wrapped);
  finishing_ = false;
  // The member is complete: later writes are refused rather than silently buffered.
  cur = end = buffer;
  atEnd = true;
}

}  // namespace QvPlatform

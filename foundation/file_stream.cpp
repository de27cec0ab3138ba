#include "foundation/file_stream.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace QvPlatform {

namespace {

// Paths are handed to the system as they are: this platform's file names are UTF-8 already.
const char* NativePath(const char* path) { return path; }

// The system's broken-down local time. The report text names the call the system was built on.
bool LocalCalendarTime(std::time_t seconds, std::tm& out) {
  if (!localtime_r(&seconds, &out)) {
    std::perror("QvCurrentTime received error from localtime_s");
    return false;
  }
  return true;
}

ssize_t ReadRetrying(int fd, void* dst, size_t n) {
  ssize_t got;
  do {
    got = ::read(fd, dst, n);
  } while (got < 0 && errno == EINTR);
  return got;
}

// Writes all n bytes unless the system refuses; the number written.
size_t WriteFully(int fd, const unsigned char* src, size_t n) {
  size_t written = 0;
  while (written < n) {
    ssize_t put = ::write(fd, src + written, n - written);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) break;
    written += static_cast<size_t>(put);
  }
  return written;
}

// Never destroyed, so the standard streams outlive every static object that writes to them;
// the holder only flushes at exit.
template <class Stream>
union StandardStream {
  constexpr explicit StandardStream(int descriptor) : stream(descriptor) {}
  ~StandardStream() { FlushAtExit(stream); }
  Stream stream;

  static void FlushAtExit(qvifstream&) {}
  static void FlushAtExit(qvofstream& out) { out.flush(); }
};

constinit StandardStream<qvifstream> standardInput(0);
constinit StandardStream<qvofstream> standardOutput(1);
constinit StandardStream<qvofstream> standardError(2);

}  // namespace

constinit qvifstream& qvin = standardInput.stream;
constinit qvofstream& qvout = standardOutput.stream;
constinit qvofstream& qverr = standardError.stream;

// ---------------------------------------------------------------- qvifstream

qvifstream::qvifstream() = default;

qvifstream::~qvifstream() { CloseAndReset(); }

bool qvifstream::open(const char* name) {
  if (!name) return false;
  // A reused stream starts empty: no byte or position of the file it read before is kept.
  if (fd > 2) ::close(fd);
  fd = QvOpenFile(name, QvOpenReadFlags, QvOpenMode);
  cur = end = start = buffer;
  offset = 0;
  cachedSize = 0;
  sizeKnown = false;
  atEnd = fd == -1;
  return fd != -1;
}

bool qvifstream::close() {
  if (fd == 0) return false;
  if (fd > 2) ::close(fd);
  fd = -1;
  atEnd = true;
  return true;
}

bool qvifstream::fill() {
  if (fd == -1) return false;
  ssize_t got = ReadRetrying(fd, buffer, BufferSize);
  if (got > 0) {
    offset += cur - buffer;
    cur = buffer;
    end = buffer + got;
    return true;
  }
  cur = end = buffer;
  offset = 0;
  atEnd = true;
  return false;
}

bool qvifstream::seek(int64_t position) {
  if (fd == -1 || fd == 0) return false;
  if (::lseek(fd, position, SEEK_SET) < 0) return false;
  offset = position;
  cur = end = buffer;
  atEnd = false;
  return fill();
}

uint64_t qvifstream::size() {
  if (fd == -1 || fd == 0) return 0;
  // Measured without moving the descriptor, so the buffered bytes and the read position stay
  // valid (re-reading them would lose data on a pipe and rewind a stream at its end).
  struct stat info;
  cachedSize = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) ? info.st_size : 0;
  sizeKnown = true;
  return cachedSize;
}

// ---------------------------------------------------------------- qvofstream

qvofstream::qvofstream() = default;

qvofstream::~qvofstream() {
  try {
    FlushAndClose();
  } catch (const QvIOError& error) {
    qverr << "Caught QvIOError during qvofstream destruction: " << error.what() << qvendl;
  }
}

bool qvofstream::open(const char* name) { return OpenForWriting(name, QvOpenWriteFlags); }

bool qvofstream::OpenForWriting(const char* name, int flags) {
  // A stream still open hands what it buffered to its own file first; one closed before
  // drops what close left buffered and gets its whole buffer back (FlushAndClose leaves no
  // room). Bytes written to a new stream before its first open go to that file.
  if (fd != -1 || atEnd) FlushAndClose();
  fd = name ? QvOpenFile(name, flags, QvOpenMode) : -1;
  if (fd == -1) return false;
  atEnd = false;
  end = start + BufferSize;
  return true;
}

void qvofstream::close() {
  if (fd > 2) ::close(fd);
  atEnd = true;
  fd = -1;
}

bool qvofstream::flush() {
  if (fd == -1) return false;
  size_t pending = cur - buffer;
  size_t written = WriteFully(fd, buffer, pending);
  if (written < pending) atEnd = true;
  offset += written;
  cur = buffer;
  return !atEnd;
}

// ---------------------------------------------------------------- qviofstream

qviofstream::qviofstream() = default;

qviofstream::~qviofstream() { FlushAndClose(); }

bool qviofstream::open(const char* name) { return OpenForWriting(name, QvOpenReadWriteFlags); }

int64_t qviofstream::ReadAt(void* dst, int32_t n, uint64_t fileOffset) {
  return QvReadAtOffset(fd, dst, n, fileOffset);
}

// ---------------------------------------------------------------- qviwrapperstream

qviwrapperstream::qviwrapperstream(qvistream* stream, bool owned) { Wrap(stream, owned); }

qviwrapperstream::~qviwrapperstream() { Release(); }

bool qviwrapperstream::Wrap(qvistream* stream, bool ownIt) {
  if (stream != wrapped) {
    Release();
    wrapped = stream;
    owned = ownIt;
  }
  if (stream && !stream->IsEndOfData()) atEnd = !OnAttach(stream);
  return !atEnd;
}

void qviwrapperstream::Release() {
  OnRelease();
  if (owned) delete wrapped;
  sizeKnown = false;
  atEnd = true;
  wrapped = nullptr;
  owned = false;
  cur = end = buffer;
  offset = 0;
  cachedSize = 0;
}

void qviwrapperstream::OnRelease() {}
bool qviwrapperstream::OnAttach(qvistream*) { return true; }
bool qviwrapperstream::open(const char*) { return false; }

bool qviwrapperstream::close() {
  Release();
  return true;
}

bool qviwrapperstream::fill() {
  if (!wrapped) return false;
  uint64_t got = wrapped->read(buffer, BufferSize);
  if (got > 0) {
    offset += cur - buffer;
    cur = buffer;
    end = buffer + got;
    return true;
  }
  cur = end = buffer;
  atEnd = true;
  return false;
}

bool qviwrapperstream::seek(int64_t position) {
  if (!wrapped) return false;
  if (!wrapped->SeekInBuffer(position) && !wrapped->seek(position)) return false;
  offset = position;
  cur = end = buffer;
  atEnd = false;
  return fill();
}

uint64_t qviwrapperstream::size() {
  if (!wrapped) return 0;
  return wrapped->IsSizeKnown() ? wrapped->GetCachedSize() : wrapped->size();
}

// ---------------------------------------------------------------- qvowrapperstream

qvowrapperstream::qvowrapperstream(qvostream* stream, bool owned) { Wrap(stream, owned); }

qvowrapperstream::~qvowrapperstream() {
  try {
    Release();
  } catch (const QvIOError& error) {
    qverr << "Caught QvIOError during qvowrapperstream destruction: " << error.what() << qvendl;
  }
}

bool qvowrapperstream::Wrap(qvostream* stream, bool ownIt) {
  if (stream == wrapped) return !atEnd;
  Release();
  wrapped = stream;
  owned = ownIt;
  if (stream && (stream->Available() > 0 || !stream->IsAtEnd())) {
    end = buffer + BufferSize;
    atEnd = !OnAttach(stream);
  }
  return !atEnd;
}

void qvowrapperstream::Release() {
  Finish();
  if (wrapped) {
    wrapped->flush();
    if (owned) delete wrapped;
  }
  sizeKnown = false;
  atEnd = true;
  wrapped = nullptr;
  owned = false;
  cur = end = buffer;
  offset = 0;
  cachedSize = 0;
}

void qvowrapperstream::Finish() {}
bool qvowrapperstream::OnAttach(qvostream*) { return true; }
bool qvowrapperstream::open(const char*) { return false; }
void qvowrapperstream::close() { Release(); }

bool qvowrapperstream::flush() {
  if (!wrapped) return false;
  uint64_t pending = cur - buffer;
  // A refused write fails the flush even when the wrapped stream's own flush succeeds.
  bool written = pending == 0 || wrapped->write(buffer, pending) == pending;
  bool flushed = wrapped->flush();
  offset += pending;
  cur = buffer;
  return written && flushed;
}

bool qvowrapperstream::seek(int64_t position) {
  if (!wrapped) return false;
  flush();
  // Only the current position can be reached inside the wrapped buffer: moving its cur back
  // would drop bytes already written after that point.
  if (position != wrapped->tell() && !wrapped->seek(position)) return false;
  offset = position;
  return true;
}

uint64_t qvowrapperstream::size() {
  if (!wrapped) return 0;
  return wrapped->IsSizeKnown() ? wrapped->GetCachedSize() : wrapped->size();
}

// ---------------------------------------------------------------- helpers

int QvOpenFile(const char* path, int flags, int mode) {
  const char* native = NativePath(path);
  if (!native) return -1;
  // Close-on-exec keeps the library's descriptors out of child processes.
  return ::open(native, flags | O_CLOEXEC, mode);
}

bool QvDeleteFile(const char* path) {
  const char* native = NativePath(path);
  return native && ::unlink(native) == 0;
}

bool QvRemoveFile(const std::string& path) { return QvDeleteFile(path.c_str()); }

bool QvCurrentTime(std::tm& out) {
  std::time_t seconds = std::time(nullptr);
  if (seconds == static_cast<std::time_t>(-1)) return false;
  return LocalCalendarTime(seconds, out);
}

int64_t QvReadAtOffset(int fd, void* dst, int32_t n, uint64_t fileOffset) {
  if (fd < 0) {
    errno = EBADF;
    return -1;
  }
  if (n < 0) {
    errno = EIO;
    return -1;
  }
  // The read itself reports a closed descriptor: no separate check costs a call per read.
  ssize_t got;
  do {
    got = ::pread(fd, dst, static_cast<size_t>(n), static_cast<off_t>(fileOffset));
  } while (got < 0 && errno == EINTR);
  if (got < 0) {
    if (errno != EBADF) errno = EIO;
    return -1;
  }
  return got;
}

}  // namespace QvPlatform

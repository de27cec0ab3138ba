// File streams over descriptors, wrapper streams over other streams (the base of the gzip
// streams), the process-wide standard streams qvin, qvout and qverr, and the small file-system
// and clock helpers. Paths are UTF-8 throughout.

#ifndef QV_FOUNDATION_FILE_STREAM_H
#define QV_FOUNDATION_FILE_STREAM_H

#include <fcntl.h>    // the open flags QvOpenFile takes
#include <cstdint>
#include <ctime>      // the calendar record of QvCurrentTime
#include <stdexcept>  // QvIOError
#include <string>

#include "foundation/byte_stream.h"

namespace QvPlatform {

// The library's exception for stream I/O failures; output stream destructors catch it.
class QvIOError : public std::runtime_error {
 public:
  explicit QvIOError(const std::string& message) : std::runtime_error(message) {}
};

// The flag sets the file streams open with (this platform has no binary mode to add).
inline constexpr int QvOpenReadFlags = O_RDONLY;
inline constexpr int QvOpenWriteFlags = O_WRONLY | O_CREAT | O_TRUNC;
inline constexpr int QvOpenReadWriteFlags = O_RDWR | O_CREAT | O_TRUNC;
inline constexpr int QvOpenMode = 0644;

// Reads a file descriptor.
class qvifstream : public qvistream {
 public:
  qvifstream();
  // Reads an already open descriptor. Constant-initialisable for the standard input stream.
  constexpr explicit qvifstream(int descriptor) : qvistream(QvStaticInitTag{}), fd(descriptor) {}
  qvifstream(const qvifstream&) = delete;
  ~qvifstream() override;

  bool seek(int64_t position) override;
  uint64_t size() override;
  // Also on a stream that read another file: it then starts empty at position 0.
  bool open(const char* name) override;
  // Standard input is never closed: false for descriptor 0.
  bool close() override;
  bool fill() override;

 protected:
  int fd = -1;
};

// Writes a file descriptor.
class qvofstream : public qvostream {
 public:
  // Writable, without a descriptor until open.
  qvofstream();
  // Writes an already open descriptor; -1 gives a stream without room. Constant-initialisable
  // for the standard output and error streams.
  constexpr explicit qvofstream(int descriptor) : qvostream(QvStaticInitTag{}), fd(descriptor) {
    sizeKnown = false;
    if (fd == -1) {
      end = buffer;
      atEnd = true;
    }
  }
  qvofstream(const qvofstream&) = delete;
  ~qvofstream() override;

  // Also on a stream used before: one still open is flushed and closed first, and the new
  // file gets every byte written from now on.
  bool open(const char* name) override;
  // Descriptors 0-2 stay open.
  void close() override;
  bool flush() override;

 protected:
  bool OpenForWriting(const char* name, int flags);

  int fd = -1;
};

// Writes a file that it can also read back at absolute offsets.
class qviofstream : public qvofstream {
 public:
  qviofstream();
  ~qviofstream() override;

  bool open(const char* name) override;
  // Reads n bytes at fileOffset without touching the stream's buffer (flush first to see what
  // was written); the count read or -1 with errno set.
  int64_t ReadAt(void* dst, int32_t n, uint64_t fileOffset);
};

// Reads from another input stream; the base of the gzip input stream.
class qviwrapperstream : public qvistream {
 public:
  explicit qviwrapperstream(qvistream* stream = nullptr, bool owned = false);
  qviwrapperstream(const qviwrapperstream&) = delete;
  ~qviwrapperstream() override;

  bool seek(int64_t position) override;
  uint64_t size() override;
  bool open(const char* name) override;
  bool close() override;
  bool fill() override;
  // Called by Release before the wrapped stream is let go.
  virtual void OnRelease();
  // Called when a usable stream is attached; false leaves the wrapper at its end.
  virtual bool OnAttach(qvistream* stream);

  // Attaches stream (releasing a different previous one); deleted with the wrapper when owned.
  bool Wrap(qvistream* stream, bool owned);
  void Release();

 protected:
  qvistream* wrapped = nullptr;
  bool owned = false;
};

// Writes to another output stream; the base of the gzip output stream.
class qvowrapperstream : public qvostream {
 public:
  explicit qvowrapperstream(qvostream* stream = nullptr, bool owned = false);
  qvowrapperstream(const qvowrapperstream&) = delete;
  ~qvowrapperstream() override;

  bool seek(int64_t position) override;
  uint64_t size() override;
  bool open(const char* name) override;
  void close() override;
  bool flush() override;
  // Called by Release first: where a subclass writes out what it still holds.
  virtual void Finish();
  virtual bool OnAttach(qvostream* stream);

  bool Wrap(qvostream* stream, bool owned);
  void Release();

 protected:
  qvostream* wrapped = nullptr;
  bool owned = false;
};

// Standard input, output and error. They exist before any dynamic initialiser runs and are
// never destroyed (output is flushed at exit), so static objects may use them at any time.
// They are not synchronised.
extern qvifstream& qvin;
extern qvofstream& qvout;
extern qvofstream& qverr;

// Opens a UTF-8 path; the descriptor, or -1.
int QvOpenFile(const char* path, int flags, int mode);
// True when the file was deleted.
bool QvDeleteFile(const char* path);
bool QvRemoveFile(const std::string& path);
// The current local calendar time; false when the clock or the conversion fails.
bool QvCurrentTime(std::tm& out);
// One positioned read; the count read (short at the end of the file) or -1 with errno EBADF
// (no such descriptor) or EIO (the read failed).
int64_t QvReadAtOffset(int fd, void* dst, int32_t n, uint64_t fileOffset);

}  // namespace QvPlatform

#endif

// The library's own byte streams: every stream carries a 64 KiB buffer inside itself that input
// streams refill through `fill` and output streams empty through `flush`; line, word and typed
// text transfer, the string streams and big-endian block transfer sit on top.

#ifndef QV_FOUNDATION_BYTE_STREAM_H
#define QV_FOUNDATION_BYTE_STREAM_H

#include <cstddef>  // the size of class allocations
#include <cstdint>
#include <cstring>  // the buffered fast paths of read and write
#include <string>   // string streams, whole-rest extraction, line reading

namespace QvPlatform {

class qvistream;
class qvostream;

// Selects the constant-initialising constructors, used by the process-wide standard streams
// so that they exist before any dynamic initialiser of any translation unit runs.
struct QvStaticInitTag {};

// Root of all streams: the buffer, its pointers and the position counters.
// Invariants: start <= cur <= end; the stream position is cur - start + offset.
class qvstream {
 public:
  static constexpr uint64_t BufferSize = 65536;

  virtual bool seek(int64_t position);
  virtual uint64_t size();
  virtual int64_t tell();
  virtual ~qvstream();

  // Input: the source can supply nothing beyond what is buffered. Output: the sink failed or
  // is closed.
  bool IsAtEnd() const { return atEnd; }
  // Nothing buffered and the source exhausted: an input stream's end of data.
  bool IsEndOfData() const { return cur == end && atEnd; }
  bool IsSizeKnown() const { return sizeKnown; }
  // The source's total length, valid while IsSizeKnown.
  uint64_t GetCachedSize() const { return cachedSize; }
  // Input: bytes buffered and not yet delivered. Output: room left in the buffer.
  uint64_t Available() const { return end - cur; }
  // Bytes moved by the last read, write, getline, whole-rest extraction or stream-to-stream copy.
  uint64_t GetLastCount() const { return lastCount; }
  // Moves to a position held in the buffer without touching the source; false when the
  // position is not buffered. Wrapper streams reposition what they wrap through this.
  bool SeekInBuffer(int64_t position);

  qvstream& operator=(const qvstream&) = delete;

 protected:
  qvstream();
  // Zeroes the buffer so that the whole object can be constant-initialised.
  constexpr explicit qvstream(QvStaticInitTag) : buffer{}, cur(buffer), start(buffer), end(buffer) {}
  // Copies counters, flags and buffer bytes; the pointers are rebased on the copy's buffer.
  qvstream(const qvstream& other);

  unsigned char buffer[BufferSize];
  unsigned char* cur;
  unsigned char* start;
  unsigned char* end;
  uint64_t lastCount = 0;
  int64_t offset = 0;
  uint64_t cachedSize = 0;  // the source's total length, valid while sizeKnown
  bool sizeKnown = false;
  bool atEnd = false;
};

class qvistream : public qvstream {
 public:
  using Manipulator = qvistream& (*)(qvistream&);
  using VoidManipulator = void (*)(qvistream&);

  virtual bool open(const char* name) = 0;
  virtual bool close() = 0;
  // Makes more bytes available: on success cur = start < end and offset has grown by the
  // bytes consumed from the previous buffer.
  virtual bool fill() = 0;
  // Copies the rest of the input into out.
  virtual qvistream& operator>>(qvostream& out);
  virtual qvistream& operator>>(double& value);
  virtual qvistream& operator>>(float& value);
  virtual qvistream& operator>>(long& value);
  virtual qvistream& operator>>(int& value);
  virtual qvistream& operator>>(short& value);
  virtual qvistream& operator>>(unsigned long& value);
  virtual qvistream& operator>>(unsigned int& value);
  virtual qvistream& operator>>(unsigned short& value);
  // The whole rest of the input.
  virtual qvistream& operator>>(std::string& text);
  virtual qvistream& operator>>(char& value);
  virtual qvistream& operator>>(signed char& value);
  virtual qvistream& operator>>(unsigned char& value);
  virtual qvistream& operator>>(bool& value);
  virtual qvistream& operator>>(Manipulator manipulator);
  virtual qvistream& operator>>(VoidManipulator manipulator);

  // Bytes held in the buffer are handed out inline; only a refill leaves it.
  // The next byte as 0..255, or -1 at the end of the data.
  int get() { return cur != end ? *cur++ : GetRefilled(); }
  // The next byte without consuming it (refilling when the buffer is empty), or -1 at the
  // end of the data.
  int peek() { return HasByte() ? *cur : -1; }
  // Copies up to n bytes; fewer only when the source ran out.
  uint64_t read(void* dst, uint64_t n) {
    if (n == 0 || n > static_cast<uint64_t>(end - cur)) return ReadRefilling(dst, n);
    std::memcpy(dst, cur, n);
    cur += n;
    lastCount = n;
    return n;
  }
  // Replaces text by up to n bytes of the input.
  uint64_t read(std::string& text, uint64_t n);
  bool skip(int64_t n);
  // The Available() buffered bytes not yet delivered, for decoders that parse fixed fields in
  // place and then Consume what they used (n <= Available()).
  const unsigned char* Buffered() const { return cur; }
  void Consume(uint64_t n) { cur += n; }
  // Consumes through the end of the current line; false when nothing was left to read.
  bool skipline();
  // One line without its line end, its length in GetLastCount(); at most capacity - 1 bytes
  // are kept, the rest of a longer line is skipped. False when nothing was left to read.
  bool getline(char* out, uint64_t capacity);
  bool getline(std::string& out);
  // One word up to the next space byte; the reader behind the numeric extractions.
  bool ReadWord(char* out, uint64_t capacity);
  void CloseAndReset();
  bool reopen(const char* name);

 protected:
  qvistream();
  constexpr explicit qvistream(QvStaticInitTag tag) : qvstream(tag) { atEnd = true; }
  qvistream(const qvistream& other) = default;

 private:
  // True when a byte is buffered, refilling once if needed.
  bool HasByte() { return cur != end || (fill() && cur != end); }
  // get and read once the buffer does not hold what they want.
  int GetRefilled();
  uint64_t ReadRefilling(void* dst, uint64_t n);
  // After a carriage return: further carriage returns, then at most one line feed.
  void SkipLineEndAfterCR();
  // The next word in this thread's scratch buffer, or null at the end of the data.
  const char* ReadNumberWord();
};

class qvostream : public qvstream {
 public:
  using Manipulator = qvostream& (*)(qvostream&);
  using VoidManipulator = void (*)(qvostream&);

  // A plain output stream counts what it is given and drops it.
  qvostream();
  qvostream(const qvostream& other) = default;
  ~qvostream() override;

  virtual bool open(const char* name);
  virtual void close();
  // Hands the bytes from start to cur to the sink; true on success.
  virtual bool flush();
  // Copies the rest of in into this stream.
  virtual qvostream& operator<<(qvistream& in);
  virtual qvostream& operator<<(unsigned long long value);
  virtual qvostream& operator<<(double value);
  virtual qvostream& operator<<(float value);
  virtual qvostream& operator<<(unsigned long value);
  virtual qvostream& operator<<(long value);
  virtual qvostream& operator<<(unsigned int value);
  virtual qvostream& operator<<(int value);
  virtual qvostream& operator<<(unsigned short value);
  virtual qvostream& operator<<(short value);
  virtual qvostream& operator<<(char value);
  virtual qvostream& operator<<(signed char value);
  virtual qvostream& operator<<(unsigned char value);
  virtual qvostream& operator<<(bool value);
  // Up to the string's first zero byte; write() sends every byte.
  virtual qvostream& operator<<(const std::string& text);
  virtual qvostream& operator<<(const char* text);
  virtual qvostream& operator<<(const signed char* text);
  virtual qvostream& operator<<(const unsigned char* text);
  virtual qvostream& operator<<(Manipulator manipulator);
  virtual qvostream& operator<<(VoidManipulator manipulator);

  // Bytes that fit the buffer are placed inline; only a flush leaves it.
  // Returns n, or 0 for a null src or when a flush fails (bytes already placed stay placed).
  uint64_t write(const void* src, uint64_t n) {
    if (!src || n == 0 || n > static_cast<uint64_t>(end - cur)) return WriteFlushing(src, n);
    std::memcpy(cur, src, n);
    cur += n;
    lastCount = n;
    return n;
  }
  uint64_t write(const std::string& bytes) { return write(bytes.data(), bytes.size()); }
  // One byte, dropped when the buffer is full and cannot be flushed.
  void put(unsigned char byte) {
    if (cur != end) {
      *cur++ = byte;
    } else {
      PutFlushing(byte);
    }
  }
  // The Available() bytes of room in the buffer, for encoders that lay out fixed fields in
  // place and then Commit what they wrote (n <= Available()), as one write of n bytes.
  unsigned char* Room() { return cur; }
  void Commit(uint64_t n) {
    cur += n;
    lastCount = n;
  }
  void FlushAndClose();
  bool reopen(const char* name);

 protected:
  constexpr explicit qvostream(QvStaticInitTag tag) : qvstream(tag) {
    end = buffer + BufferSize;
    sizeKnown = true;
  }

 private:
  void PutText(const char* text, uint64_t length);
  // write and put once the buffer has no room for what they place.
  uint64_t WriteFlushing(const void* src, uint64_t n);
  void PutFlushing(unsigned char byte);
};

// Reads a byte range, in place or from its own copy.
class qvisstream : public qvistream {
 public:
  qvisstream();
  qvisstream(const qvisstream&) = delete;
  ~qvisstream() override;

  bool seek(int64_t position) override;
  uint64_t size() override;
  int64_t tell() override;
  bool open(const char* name) override;
  bool close() override;
  bool fill() override;
  // Called first by Reset.
  virtual void OnReset();

  void Reset();
  // Attaches length bytes, copied when copy is set, else read in place (the caller keeps them
  // alive). False, leaving the stream empty, for null or empty data.
  bool openstring(const void* data, uint64_t length, bool copy);
  bool openstring(const std::string& text);

 private:
  bool owned = false;
};

// Collects everything written into a string.
class qvosstream : public qvostream {
 public:
  qvosstream();
  qvosstream(const qvosstream& other) = default;
  ~qvosstream() override;

  bool open(const char* name) override;
  void close() override;
  bool flush() override;
  // Frees the collected bytes; buffer and counters stay as they are.
  virtual void ReleaseString();

  // Every byte written since construction or the last clear, in order.
  std::string GetString();
  // The same bytes, moved out without a copy; the stream is empty afterwards (as after clear).
  std::string TakeString();
  void clear();

 private:
  std::string overflow_;
};

// Writes a line feed and flushes.
qvostream& qvendl(qvostream& out);
// Writes one zero byte.
qvostream& qvends(qvostream& out);
qvostream& qvflush(qvostream& out);

}  // namespace QvPlatform

namespace QvSystem {

// count elements of elementSize bytes (1, 2, 4 or 8), big-endian in the stream. Returns the
// result of the last element's read (the byte count for size 1); 0 for a null dst or size 0.
int64_t QvReadBigEndianBlock(QvPlatform::qvistream& in, void* dst, uint64_t elementSize,
                             uint32_t count);
// Returns count * elementSize whatever the writes did; 0 for a null src or size 0.
uint64_t QvWriteBigEndianBlock(QvPlatform::qvostream& out, const void* src, uint64_t elementSize,
                               uint32_t count);

}  // namespace QvSystem

#endif

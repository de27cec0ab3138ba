// Reading one typed record: its reader is found on the handler by tag and object kind; a
// record no reader understands is kept, raw, on objects that carry generic data, so that
// their writers can emit it again unchanged.

#ifndef QV_RECORDS_RECORD_READER_H
#define QV_RECORDS_RECORD_READER_H

#include <atomic>  // the guards at the nesting limit are counted over all threads
#include <cstdint>
#include <cstring>  // tag fields are compared in word steps
#include <string>
#include <type_traits>  // objects without generic data drop unknown records
#include <vector>

#include "foundation/base.h"
#include "foundation/byte_stream.h"
#include "records/io_handler.h"
#include "records/record_decode.h"
#include "records/record_framing.h"

namespace QvSystem {

// The bytes of one record that no reader understood, with what is needed to write it back.
class QvUnknownQvBData {
 public:
  QvUnknownQvBData() = default;
  // Reads length bytes from in; when fewer arrive the holder stays empty (not valid).
  QvUnknownQvBData(QvPlatform::qvistream& in, QvTypeId typeId, uint64_t length,
                   const char* tagName, unsigned char code);
  QvUnknownQvBData(std::vector<unsigned char> bytes, QvTypeId typeId, std::string tagName,
                   unsigned char code);

  // At least one byte held.
  bool IsValid() const { return !bytes_.empty(); }
  const std::vector<unsigned char>& GetBytes() const { return bytes_; }
  // The object kind the record was read for.
  QvTypeId GetTypeId() const { return typeId_; }
  // As read: empty for a predefined code without a name.
  const std::string& GetTagName() const { return tagName_; }
  // The tag field's first byte: the predefined code, or 0 for a named tag.
  unsigned char GetCode() const { return code_; }

  // Writes the record back as it was read: tag field, length, bytes. False when a byte
  // could not be written.
  bool Write(QvPlatform::qvostream& out) const;

 private:
  std::vector<unsigned char> bytes_;
  QvTypeId typeId_ = 0;
  std::string tagName_;
  unsigned char code_ = 0;
};

// "QvUnknownQvBData": the tag under which held records live on an object.
const char* QvUnknownQvBDataTagName();
unsigned QvUnknownQvBDataTag();

// Appends a copy of the holder to the object's generic data; always true.
bool QvAddUnknownQvBData(const QvUnknownQvBData& holder, QvBase& object);
inline bool QvAddUnknownQvBData(QvBase& object, const QvUnknownQvBData& holder) {
  return QvAddUnknownQvBData(holder, object);
}
// The counterpart for kinds that carry no generic data: the record is dropped.
inline void QvBIgnoreUnknownRecord(const QvUnknownQvBData&) {}

// Writes back every record the object holds that was read for the kind typeId, in the
// order they were read. False when a write fell short.
bool QvBWriteUnknownRecords(QvPlatform::qvostream& out, const QvBase& object, QvTypeId typeId);

// ---- Nesting ----

// Records nest (objects inside generic data inside objects); each level costs stack, so
// input that nests deeper than this is refused rather than allowed to exhaust it.
constexpr unsigned kQvBMaxRecordNesting = 64;

// Set on the calling thread whenever a guard refuses a level, whichever writer or reader holds
// it: an outer write clears it first and fails as a whole when it is set afterwards, even if
// the writers in between ignored the inner failure.
bool& QvBNestingRefused();

namespace detail {
// What the calling thread keeps from record to record: the level it is inside, and its last
// reader and writer look-ups, since records mostly come in runs of one tag and kind. One
// block, so that a record finds all of it at once.
struct ThreadRecordState {
  // The longest tag field remembered: the code byte, a length byte and a 38-byte name.
  static constexpr unsigned kMaxTagField = 40;

  unsigned depth;
  // The reader answer for the tag field bytes readerTag under lookup generation
  // readerGeneration and kind readerId; nothing is remembered while readerGeneration is 0.
  uint64_t readerGeneration;
  QvTypeId readerId;
  void* reader;
  unsigned readerTagSize;
  unsigned char readerTag[kMaxTagField];
  uint64_t writerGeneration;
  QvTypeId writerId;
  void* writer;
};
extern thread_local constinit ThreadRecordState gThreadRecordState;

// The guards alive, over all threads, at a level where one more is refused. While there are
// none, a level is granted without looking at the calling thread's depth, which from inside
// a shared library costs a call. A thread sees its own changes of the count in order.
extern constinit std::atomic<unsigned> gGuardsAtNestingLimit;
}  // namespace detail

// Counts the record levels the calling thread is inside.
class QvBNestingGuard {
 public:
  // Every record read or written passes here, so the thread's counter is found once per
  // level and then changed in place.
  QvBNestingGuard() : counter_(&detail::gThreadRecordState.depth), depth_(++*counter_) {
    if (depth_ >= kQvBMaxRecordNesting) [[unlikely]]
      detail::gGuardsAtNestingLimit.fetch_add(1, std::memory_order_relaxed);
  }
  ~QvBNestingGuard() {
    if (depth_ >= kQvBMaxRecordNesting) [[unlikely]]
      detail::gGuardsAtNestingLimit.fetch_sub(1, std::memory_order_relaxed);
    --*counter_;
  }
  QvBNestingGuard(const QvBNestingGuard&) = delete;
  QvBNestingGuard& operator=(const QvBNestingGuard&) = delete;

  // True, after a warning, when this level is one too many.
  bool TooDeep() const { return depth_ > kQvBMaxRecordNesting && Refuse(); }

 private:
  // Warns and marks the thread's refusal; true.
  static bool Refuse();

  unsigned* counter_;
  unsigned depth_;
};

// Whether a guard made now on the calling thread would be granted its level, for readers
// that do a record's work without taking one.
inline bool QvBNestingLevelFree() {
  return detail::gGuardsAtNestingLimit.load(std::memory_order_relaxed) == 0 ||
         detail::gThreadRecordState.depth < kQvBMaxRecordNesting;
}

// ---- What the records inside an unpacked body may build ----

// A packed record unpacks to a bounded size, but some records build far more than their own
// bytes (conformers from a few bytes of torsions each). A reader that unpacks a body sets an
// allowance for the records inside it, in proportion to the packed bytes; readers that build
// much from little take what they will build from it first, and refuse when it does not
// suffice. Allowances nest (an inner one never exceeds what is left of the outer), and hold
// for the calling thread while in scope; with none set every amount is granted, since the
// input bytes then bound the work.
class QvBBuildAllowance {
 public:
  explicit QvBBuildAllowance(uint64_t bytes);
  ~QvBBuildAllowance();
  QvBBuildAllowance(const QvBBuildAllowance&) = delete;
  QvBBuildAllowance& operator=(const QvBBuildAllowance&) = delete;

  // Takes count times each bytes from the innermost allowance; false, taking nothing, when
  // that is more than is left.
  static bool Take(uint64_t count, uint64_t each);

 private:
  bool outerSet_;
  uint64_t outerLeft_;
  uint64_t granted_;
};

// ---- Streams over nested records ----

// An input stream over bytes held in memory (read in place), for the records nested in a
// record's body. Every stream carries a 64 KiB buffer, so instead of making one per body the
// calling thread keeps one per nesting level and reuses them; leases end in the reverse order
// of their start, as scopes do.
class QvBNestedStream {
 public:
  QvBNestedStream(const void* data, uint64_t size);
  ~QvBNestedStream();
  QvBNestedStream(const QvBNestedStream&) = delete;
  QvBNestedStream& operator=(const QvBNestedStream&) = delete;

  QvPlatform::qvistream& Get() { return *stream_; }
  // False for null or empty data: the stream is then at its end.
  bool IsOpen() const { return open_; }

 private:
  QvPlatform::qvisstream* stream_;
  bool open_;
};

// ---- Typed record reading and writing ----

namespace detail {
// Reads the tag and length of the next record. Success leaves name, code and length set.
QvBReturn ReadHead(QvPlatform::qvistream& in, char* name, unsigned char& code, uint64_t& length);
// The same, decoding a head that the stream's buffer holds whole where it lies.
inline QvBReturn ReadHeadInPlace(QvPlatform::qvistream& in, char* name, unsigned char& code,
                                 uint64_t& length) {
  if (const unsigned used = QvBDecode::HeadAt(in.Buffered(), in.Available(), kQvBMaxRecordLength,
                                              name, code, length)) {
    in.Consume(used);
    return QvBReturn::Success;
  }
  return ReadHead(in, name, code, length);
}
bool SameTag(const char* a, const char* b);
}  // namespace detail

namespace detail {
// The function object as the reader (writer) of kind T, or null when it is not one: a
// function object that claims the kind but is not one is passed over, never miscast.
template <class T>
void* AsReader(QvReadFxnBase* fxn) {
  return dynamic_cast<QvReadFxn<T>*>(fxn);
}
template <class T>
void* AsWriter(QvWriteFxnBase* fxn) {
  return dynamic_cast<QvWriteFxn<T>*>(fxn);
}

// Byte equality of two ranges of 1 to ThreadRecordState::kMaxTagField bytes, in word steps.
inline bool SameTagField(const unsigned char* a, const unsigned char* b, unsigned n) {
  if (n < 8) {
    for (unsigned k = 0; k < n; ++k)
      if (a[k] != b[k]) return false;
    return true;
  }
  uint64_t x, y;
  for (unsigned k = 0; k + 8 < n; k += 8) {
    std::memcpy(&x, a + k, 8);
    std::memcpy(&y, b + k, 8);
    if (x != y) return false;
  }
  std::memcpy(&x, a + n - 8, 8);
  std::memcpy(&y, b + n - 8, 8);
  return x == y;
}

// The handler's answer for the head, asked and remembered for the calling thread.
void* FindAndRememberReader(const QvBinaryIOHandlerBase& handler, QvTypeId id,
                            const QvBDecode::HeadView& head,
                            QvBinaryIOHandlerBase::ReaderResolver resolve);
void* FindAndRememberWriter(const QvBinaryIOHandlerBase& handler, QvTypeId id,
                            QvBinaryIOHandlerBase::WriterResolver resolve);

// The handler's answer for a head seen in place: the thread's last one while the handler's
// lookup generation, the kind and the tag field bytes are the same, so that a run of records
// of one tag asks the handler once.
inline void* FindReaderFor(const QvBinaryIOHandlerBase& handler, QvTypeId id,
                           const QvBDecode::HeadView& head,
                           QvBinaryIOHandlerBase::ReaderResolver resolve) {
  const ThreadRecordState& state = gThreadRecordState;
  const uint64_t generation = handler.GetLookupGeneration();
  if (generation != 0 && state.readerGeneration == generation && state.readerId == id &&
      state.readerTagSize == head.tagSize && SameTagField(state.readerTag, head.tag, head.tagSize))
    return state.reader;
  return FindAndRememberReader(handler, id, head, resolve);
}

// The thread's last reader answer, not null, when the size bytes at data start with the tag
// field it was given for under the handler's lookup generation and the kind, followed by a
// length field other than 0 and at most kQvBMaxRecordLength: such bytes are the head that
// HeadViewAt would see, for which FindReaderFor would give that answer. Sets the head's byte
// count and the length; null for anything else.
inline void* RememberedReaderAt(const QvBinaryIOHandlerBase& handler, QvTypeId id,
                                const unsigned char* data, uint64_t size, unsigned& headSize,
                                uint64_t& length) {
  const ThreadRecordState& state = gThreadRecordState;
  const unsigned tagSize = state.readerTagSize;
  if (state.reader == nullptr || state.readerGeneration == 0 ||
      state.readerGeneration != handler.GetLookupGeneration() || state.readerId != id ||
      size <= tagSize || !SameTagField(data, state.readerTag, tagSize))
    return nullptr;
  const unsigned lengthSize =
      QvBDecode::LengthAt(data + tagSize, size - tagSize, kQvBMaxRecordLength, length);
  if (lengthSize == 0 || length == 0) return nullptr;
  headSize = tagSize + lengthSize;
  return state.reader;
}

inline void* FindWriterFor(const QvBinaryIOHandlerBase& handler, QvTypeId id,
                           QvBinaryIOHandlerBase::WriterResolver resolve) {
  const ThreadRecordState& state = gThreadRecordState;
  const uint64_t generation = handler.GetLookupGeneration();
  if (generation != 0 && state.writerGeneration == generation && state.writerId == id)
    return state.writer;
  return FindAndRememberWriter(handler, id, resolve);
}
}  // namespace detail

// The first reader of the handler, in registration order, for the tag and kind T.
template <class T>
QvReadFxn<T>* QvBFindReader(const QvBinaryIOHandlerBase& handler, const char* tag) {
  return static_cast<QvReadFxn<T>*>(
      handler.FindReader(QvGetTypeId<T>(), tag, &detail::AsReader<T>));
}

// The first writer of the handler, in registration order, for kind T.
template <class T>
QvWriteFxn<T>* QvBFindWriter(const QvBinaryIOHandlerBase& handler) {
  return static_cast<QvWriteFxn<T>*>(
      detail::FindWriterFor(handler, QvGetTypeId<T>(), &detail::AsWriter<T>));
}

// Reads exactly one record into the object: 6 for an unreadable tag, 8 at the end of the
// stream, 9 for a zero or unreadable length or an unreadable unknown body, else the reader's
// result. A record without a reader is kept on objects with generic data and dropped on
// others; either way the result is 0.
template <class T>
QvBReturn QvBReadObject(QvPlatform::qvistream& in, T& object, QvBinaryIOHandlerBase& handler) {
  char name[kQvBTagBufferSize];
  unsigned char code = 0;
  uint64_t length = 0;
  QvReadFxn<T>* reader = nullptr;
  QvBDecode::HeadView head;
  unsigned headSize = 0;
  // Records come in runs of one tag: the head of the run's tag is not parsed again.
  if (void* remembered = detail::RememberedReaderAt(handler, QvGetTypeId<T>(), in.Buffered(),
                                                    in.Available(), headSize, length)) {
    reader = static_cast<QvReadFxn<T>*>(remembered);
    in.Consume(headSize);
  } else if (QvBDecode::HeadViewAt(in.Buffered(), in.Available(), kQvBMaxRecordLength, head)) {
    // The name is copied out only for a record that is kept unread.
    reader = static_cast<QvReadFxn<T>*>(
        detail::FindReaderFor(handler, QvGetTypeId<T>(), head, &detail::AsReader<T>));
    if (reader == nullptr)
      QvBDecode::CopyTagName(head.code, head.text, head.textSize, in.Buffered() + in.Available(),
                             name);
    code = head.code;
    length = head.length;
    in.Consume(head.size);
  } else {
    const QvBReturn result = detail::ReadHead(in, name, code, length);
    if (result != QvBReturn::Success) return result;
    reader = QvBFindReader<T>(handler, name);
  }

  if (reader != nullptr) {
    QvBNestingGuard guard;
    if (guard.TooDeep()) return QvBReturn::CheckFailed;
    return reader->Read(in, object, length, handler);
  }
  if constexpr (std::is_base_of_v<QvBase, T>) {
    QvUnknownQvBData holder(in, QvGetTypeId<T>(), length, name, code);
    if (!holder.IsValid()) return QvBReturn::ReadLengthFailed;
    QvAddUnknownQvBData(holder, object);
  } else {
    // Nothing could keep the bytes, so they are passed over without being held.
    if (!in.skip(static_cast<int64_t>(length))) return QvBReturn::ReadLengthFailed;
  }
  return QvBReturn::Success;
}

// The same operation under the name the molecule and grid record code uses.
template <class T>
QvBReturn QvBReadTypedRecord(QvPlatform::qvistream& in, T& object,
                             QvBinaryIOHandlerBase& handler) {
  return QvBReadObject<T>(in, object, handler);
}

// Writes the object with the handler's first writer of kind T; without one, with the
// default writer, which normally writes nothing and succeeds.
template <class T>
bool QvBWriteTypedRecord(QvPlatform::qvostream& out, const T& object,
                         QvBinaryIOHandlerBase& handler) {
  if (QvWriteFxn<T>* writer = QvBFindWriter<T>(handler)) {
    // Counted like the reading of the record, so nothing is written that a reader refuses.
    QvBNestingGuard guard;
    if (guard.TooDeep()) return false;
    return writer->Write(out, object, handler);
  }
  QvWriteFxnBase* fallback = handler.GetDefaultWriter();
  if (auto* writer = dynamic_cast<QvWriteFxn<T>*>(fallback)) return writer->Write(out, object, handler);
  if (auto* writer = dynamic_cast<QvDefaultWriteFxn*>(fallback)) return writer->Write(out, handler);
  return true;
}

}  // namespace QvSystem

QV_CLASS_TYPE_NAME(QvSystem::QvUnknownQvBData)

#endif

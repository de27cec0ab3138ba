// Reading one typed record: its reader is found on the handler by tag and object kind; a
// record no reader understands is kept, raw, on objects that carry generic data, so that
// their writers can emit it again unchanged.

#ifndef QV_RECORDS_RECORD_READER_H
#define QV_RECORDS_RECORD_READER_H

#include <cstdint>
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

// Counts the record levels the calling thread is inside.
class QvBNestingGuard {
 public:
  // Every record read or written passes here, so the thread's counter is found once per
  // level and then changed in place.
  QvBNestingGuard() : counter_(ThreadDepth()), depth_(++*counter_) {}
  ~QvBNestingGuard() { --*counter_; }
  QvBNestingGuard(const QvBNestingGuard&) = delete;
  QvBNestingGuard& operator=(const QvBNestingGuard&) = delete;

  // True, after a warning, when this level is one too many.
  bool TooDeep() const { return depth_ > kQvBMaxRecordNesting && Refuse(); }

 private:
  // The calling thread's level counter.
  static unsigned* ThreadDepth();
  // Warns and marks the thread's refusal; true.
  static bool Refuse();

  unsigned* counter_;
  unsigned depth_;
};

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
  return static_cast<QvWriteFxn<T>*>(handler.FindWriter(QvGetTypeId<T>(), &detail::AsWriter<T>));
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
  const QvBReturn head = detail::ReadHeadInPlace(in, name, code, length);
  if (head != QvBReturn::Success) return head;

  if (QvReadFxn<T>* reader = QvBFindReader<T>(handler, name)) {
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

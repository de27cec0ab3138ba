// The record function objects every record-owning subsystem builds its records from: the
// collecting writer (one record whose body is the records of its members, optionally
// compressed), the generic-data ("QvBasePOD") writers and readers, the group reader that
// reads a body as a run of records, and the writer of kept unknown records.

#ifndef QV_RECORDS_GENERIC_RECORD_FXNS_H
#define QV_RECORDS_GENERIC_RECORD_FXNS_H

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <typeinfo>
#include <vector>

#include "foundation/base.h"
#include "foundation/compression.h"
#include "records/generic_data_block.h"
#include "records/io_handler.h"
#include "records/record_framing.h"
#include "records/record_reader.h"

namespace QvSystem {

// Reads a body of length bytes; IncorrectSize when fewer arrive.
QvBReturn QvBReadBody(QvPlatform::qvistream& in, uint64_t length, std::vector<unsigned char>& body);

// Frames a finished body: tag, length (compressed with method when compress is set), bytes.
// False, writing nothing, when the body cannot be compressed or framed.
bool QvBWriteRecord(QvPlatform::qvostream& out, const char* tag, const void* body, uint64_t size,
                    bool compress, const char* method);
inline bool QvBWriteRecord(QvPlatform::qvostream& out, const char* tag, const std::string& body,
                           bool compress, const char* method) {
  return QvBWriteRecord(out, tag, body.data(), body.size(), compress, method);
}

// ---- Bodies written in place ----

// An output stream that keeps everything written in one piece of memory, grown as needed (the
// first 64 KiB are the stream's own buffer): a record body is written into it once and framed
// where it lies, and the bytes can be cut back or handed on without copies.
class QvBBodyStream final : public QvPlatform::qvostream {
 public:
  QvBBodyStream() = default;
  QvBBodyStream(const QvBBodyStream&) = delete;
  QvBBodyStream& operator=(const QvBBodyStream&) = delete;
  ~QvBBodyStream() override;

  bool open(const char*) override { return false; }
  void close() override {}
  // Makes room when the memory is full; the bytes stay where they are. False, with every
  // later write dropped, when no more memory could be had.
  bool flush() override;
  uint64_t size() override { return Size(); }
  int64_t tell() override { return static_cast<int64_t>(Size()); }

  uint64_t Size() const { return static_cast<uint64_t>(cur - start); }
  unsigned char* Data() { return start; }
  const unsigned char* Data() const { return start; }
  // True when a write was dropped for want of memory.
  bool Failed() const { return failed_; }
  // Keeps the first size bytes; size must not exceed Size().
  void Truncate(uint64_t size) { cur = start + size; }
  // Room for at least count more bytes without growing; false when it could not be had.
  bool Reserve(uint64_t count);
  // The same for room that is only likely to be needed: when it cannot be had, the stream
  // goes on as before and grows when the bytes come.
  bool ReserveLikely(uint64_t count);
  // The next count bytes, counted as written, for the caller to fill; null (with the write
  // dropped) when they could not be had.
  unsigned char* Claim(uint64_t count) {
    if (static_cast<uint64_t>(end - cur) < count && !Grow(Size() + count)) return nullptr;
    unsigned char* at = cur;
    cur += count;
    return at;
  }
  // Empties the stream; memory beyond keep bytes is given back.
  void Reset(uint64_t keep);

 private:
  bool Grow(uint64_t needed, bool failWithoutMemory = true);

  std::unique_ptr<unsigned char[]> heap_;
  uint64_t capacity_ = BufferSize;
  bool failed_ = false;
};

// A body stream of the calling thread's own for the lifetime of the lease; leases taken
// while one is held get other streams. Streams keep their memory (up to kQvKeptScratchBytes)
// for the next lease, so writing many records allocates nothing.
class QvBBodyStreamLease {
 public:
  QvBBodyStreamLease();
  ~QvBBodyStreamLease();
  QvBBodyStreamLease(const QvBBodyStreamLease&) = delete;
  QvBBodyStreamLease& operator=(const QvBBodyStreamLease&) = delete;
  QvBBodyStream& Get() { return *stream_; }

 private:
  QvBBodyStream* stream_;
};

// A byte buffer of the calling thread's own for the lifetime of the lease, for a record body
// read whole: as with body streams, leases taken while one is held get other buffers, and
// buffers keep their memory (up to kQvKeptScratchBytes) for the next lease.
class QvBBodyBytesLease {
 public:
  QvBBodyBytesLease();
  ~QvBBodyBytesLease();
  QvBBodyBytesLease(const QvBBodyBytesLease&) = delete;
  QvBBodyBytesLease& operator=(const QvBBodyBytesLease&) = delete;
  std::vector<unsigned char>& Get() { return *bytes_; }

 private:
  std::vector<unsigned char>* bytes_;
};

// Where a writer that may have to take back what it wrote puts its bytes: the output stream
// itself when it is a body stream, else a leased one, whose bytes Finish hands to out.
class QvBBodyTarget {
 public:
  // The class is final, so the exact type decides, without a cast search.
  explicit QvBBodyTarget(QvPlatform::qvostream& out)
      : out_(out),
        body_(typeid(out) == typeid(QvBBodyStream) ? static_cast<QvBBodyStream*>(&out) : nullptr) {
    if (body_ == nullptr) body_ = &lease_.emplace().Get();
    at_ = body_->Size();
  }
  QvBBodyStream& Get() { return *body_; }
  bool Wrote() const { return body_->Size() != at_; }
  // Takes back everything written since the target was made.
  void Undo() { body_->Truncate(at_); }
  // False when a write was dropped (what was written is then taken back) or out fails.
  bool Finish();

 private:
  QvPlatform::qvostream& out_;
  QvBBodyStream* body_;
  std::optional<QvBBodyStreamLease> lease_;
  uint64_t at_ = 0;
};

// A record framed in place at the end of a body stream: the tag is written at once with room
// for a length after it; the body follows. End puts the length in, moving the body when its
// length takes another number of bytes than the room: the room is that of the longest length,
// or of expected when the writer knows about how long the body will be (a large body then
// stays where it was written).
class QvBRecordInPlace {
 public:
  QvBRecordInPlace(QvBBodyStream& out, const char* tag, uint64_t expected = 0);
  // True when the record is complete, or when the body is empty (then nothing is kept).
  // False, keeping nothing, for a tag that cannot be written, a body beyond the 32-bit
  // length form or a dropped write.
  bool End();
  // Takes back the tag and everything written after it.
  void Drop() { out_.Truncate(at_); }

 private:
  QvBBodyStream& out_;
  uint64_t at_;
  uint64_t bodyAt_;
  unsigned room_ = 0;
  bool tagWritten_;
};

// Stores size bytes as a record kept for long: in kept's own memory when that fits them with
// little spare room (a record rewritten at about the same size allocates nothing), else in
// memory of exactly their size.
void QvBKeepRecord(std::string& kept, const void* data, uint64_t size);

// One record of tag whose body is what the members write, in order. Nothing is written when
// the members write nothing, or when one fails (then the result is false). The body is
// written once, in place in the output when that is a body stream.
template <class T>
class QvCollectWriteFxn : public QvWriteFxn<T> {
 public:
  explicit QvCollectWriteFxn(std::string tag, bool compress = false, std::string method = "gz")
      : tag_(std::move(tag)), compress_(compress), method_(std::move(method)) {}
  QvCollectWriteFxn(const QvCollectWriteFxn& other)
      : QvWriteFxn<T>(other), tag_(other.tag_), compress_(other.compress_), method_(other.method_) {
    for (const auto& member : other.members_) Append(*member);
  }
  QvCollectWriteFxn& operator=(const QvCollectWriteFxn&) = delete;

  const char* GetTag() const override { return tag_.c_str(); }
  QvTypeId GetTypeId() const override { return QvGetTypeId<T>(); }
  QvCollectWriteFxn* CreateCopy() const override { return new QvCollectWriteFxn(*this); }

  // Appends a copy of the member.
  void AddWriter(const QvWriteFxn<T>& member) { Append(member); }
  bool GetCompress() const { return compress_; }
  const std::string& GetMethod() const { return method_; }

  bool Write(QvPlatform::qvostream& out, const T& object, QvBinaryIOHandlerBase& handler) override {
    return WriteExpecting(out, object, handler, 0);
  }

 protected:
  // Write, for a writer that knows about how long the body will be: room for expected bytes
  // is made before the first member writes (0: no estimate).
  bool WriteExpecting(QvPlatform::qvostream& out, const T& object, QvBinaryIOHandlerBase& handler,
                      uint64_t expected) {
    QvBNestingGuard guard;
    if (guard.TooDeep()) return false;
    if (compress_) return WriteCompressed(out, object, handler);
    QvBBodyTarget target(out);
    // A little beyond the estimate: room left unused is never touched.
    if (expected != 0)
      target.Get().ReserveLikely(expected + expected / 16 + kQvBTagBufferSize + 10);
    QvBRecordInPlace record(target.Get(), tag_.c_str(), expected);
    for (const auto& member : members_) {
      if (!member->Write(target.Get(), object, handler)) {
        target.Undo();
        return false;
      }
    }
    return record.End() && target.Finish();
  }

 private:
  bool WriteCompressed(QvPlatform::qvostream& out, const T& object,
                       QvBinaryIOHandlerBase& handler) {
    QvBBodyStreamLease lease;
    QvBBodyStream& body = lease.Get();
    for (const auto& member : members_) {
      if (!member->Write(body, object, handler)) return false;
    }
    if (body.Failed()) return false;
    if (body.Size() == 0) return true;
    return QvBWriteRecord(out, tag_.c_str(), body.Data(), body.Size(), true, method_.c_str());
  }

  void Append(const QvWriteFxn<T>& member) {
    std::unique_ptr<QvWriteFxnBase> copy(member.CreateCopy());
    if (auto* typed = dynamic_cast<QvWriteFxn<T>*>(copy.get())) {
      copy.release();
      members_.emplace_back(typed);
    }
  }

  std::string tag_;
  bool compress_;
  std::string method_;
  std::vector<std::unique_ptr<QvWriteFxn<T>>> members_;
};

// The object's generic data as one "QvBasePOD" record, for objects of kind T.
template <class T>
class QvBaseWriteFxn : public QvWriteFxn<T> {
 public:
  const char* GetTag() const override { return "QvBasePOD"; }
  QvTypeId GetTypeId() const override { return QvGetTypeId<T>(); }
  QvBaseWriteFxn* CreateCopy() const override { return new QvBaseWriteFxn(*this); }
  bool Write(QvPlatform::qvostream& out, const T& object, QvBinaryIOHandlerBase& handler) override {
    return QvBWriteGenericData(out, object, "QvBasePOD", handler);
  }
};

// The same for plain QvBase objects.
class QvBasePODWriteFxn : public QvBaseWriteFxn<QvBase> {
 public:
  QvBasePODWriteFxn* CreateCopy() const override { return new QvBasePODWriteFxn(*this); }
};

// Reads a "QvBasePOD" record body into the generic data of an object of kind T.
template <class T>
class QvBasePODReadFxn : public QvReadFxn<T> {
 public:
  const char* GetTag() const override { return "QvBasePOD"; }
  QvTypeId GetTypeId() const override { return QvGetTypeId<T>(); }
  QvBasePODReadFxn* CreateCopy() const override { return new QvBasePODReadFxn(*this); }
  QvBReturn Read(QvPlatform::qvistream& in, T& object, uint64_t length,
                 QvBinaryIOHandlerBase& handler) override {
    return QvBReadGenericData(in, object, length, handler);
  }
};

// Reads the body of the record tag, for objects of kind T, as a run of records of kind U
// (a base of T or T itself): until the body is used up or a record gives a non-zero result,
// which is returned (0 for an empty body).
template <class T, class U>
class QvGroupReadFxn : public QvReadFxn<T> {
 public:
  explicit QvGroupReadFxn(const char* tag) : tag_(tag) {}
  const char* GetTag() const override { return tag_; }
  QvTypeId GetTypeId() const override { return QvGetTypeId<T>(); }
  QvGroupReadFxn* CreateCopy() const override { return new QvGroupReadFxn(*this); }
  QvBReturn Read(QvPlatform::qvistream& in, T& object, uint64_t length,
                 QvBinaryIOHandlerBase& handler) override {
    QvBBodyBytesLease lease;
    std::vector<unsigned char>& body = lease.Get();
    if (const QvBReturn read = QvBReadBody(in, length, body); read != QvBReturn::Success) {
      return read;
    }
    QvBNestedStream records(body.data(), body.size());
    QvBReturn result = QvBReturn::Success;
    while (result == QvBReturn::Success && !QvBAtEnd(records.Get())) {
      result = QvBReadObject<U>(records.Get(), object, handler);
    }
    return result;
  }

 private:
  const char* tag_;
};

// Writes back every record kept on the object that was read for kind T: the last member of
// the collecting writers of kinds that keep unknown records.
template <class T>
class QvUnknownDataWriteFxn : public QvWriteFxn<T> {
 public:
  const char* GetTag() const override { return ""; }
  QvTypeId GetTypeId() const override { return QvGetTypeId<T>(); }
  QvUnknownDataWriteFxn* CreateCopy() const override { return new QvUnknownDataWriteFxn(*this); }
  bool Write(QvPlatform::qvostream& out, const T& object, QvBinaryIOHandlerBase&) override {
    return QvBWriteUnknownRecords(out, object, QvGetTypeId<T>());
  }
};

}  // namespace QvSystem

#endif

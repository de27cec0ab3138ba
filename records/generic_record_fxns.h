// The record function objects every record-owning subsystem builds its records from: the
// collecting writer (one record whose body is the records of its members, optionally
// compressed), the generic-data ("QvBasePOD") writers and readers, the group reader that
// reads a body as a run of records, and the writer of kept unknown records.

#ifndef QV_RECORDS_GENERIC_RECORD_FXNS_H
#define QV_RECORDS_GENERIC_RECORD_FXNS_H

#include <cstdint>
#include <memory>  // scratch streams are 64 KiB objects: kept on the heap
#include <string>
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
bool QvBWriteRecord(QvPlatform::qvostream& out, const char* tag, const std::string& body,
                    bool compress, const char* method);

// One record of tag whose body is what the members write, in order. Nothing is written when
// the members write nothing, or when one fails (then the result is false).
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
    QvBNestingGuard guard;
    if (guard.TooDeep()) return false;
    auto scratch = std::make_unique<QvPlatform::qvosstream>();
    for (const auto& member : members_) {
      if (!member->Write(*scratch, object, handler)) return false;
    }
    const std::string body = scratch->GetString();
    if (body.empty()) return true;
    return QvBWriteRecord(out, tag_.c_str(), body, compress_, method_.c_str());
  }

 private:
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
    std::vector<unsigned char> body;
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

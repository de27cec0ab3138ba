// Whole objects inside generic data: the entry writer and reader pair that every object kind
// stored as a generic-data entry registers ("QvBase" + its class name), the annotation (an
// object that only carries generic data), and the setup functions of the annotation,
// container and header records.

#ifndef QV_RECORDS_ANNOTATION_H
#define QV_RECORDS_ANNOTATION_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/base.h"
#include "foundation/container.h"
#include "records/generic_record_fxns.h"
#include "records/io_handler.h"
#include "records/record_reader.h"

namespace QvSystem {

// Carries nothing but generic data; copying copies it.
class QvAnnotation : public QvBase {
 public:
  QvAnnotation() = default;
  QvAnnotation(const QvAnnotation&) = default;
  QvAnnotation& operator=(const QvAnnotation&) = default;
  ~QvAnnotation() override;

  QvTypeId GetTypeId() const override;
  bool IsTypeId(QvTypeId id) const override;
  QvAnnotation* CreateCopy() const override;
};

}  // namespace QvSystem

QV_CLASS_TYPE_NAME(QvSystem::QvAnnotation)

namespace QvSystem {

// Writes a generic-data entry holding one object of kind T as the record tag, whose body is
// the tag field of the entry's name and then the object's own record, written by the
// handler's first writer of kind R (T itself, or the object kind a handle T stands for).
// Entries of other kinds write nothing and succeed; when the object's writer fails, nothing
// is written and the result is false.
template <class T, class R = T>
class QvBaseQvBWriteFxn : public QvWriteOneFxn {
 public:
  explicit QvBaseQvBWriteFxn(std::string tag) : tag_(std::move(tag)) {}
  const char* GetTag() const override { return tag_.c_str(); }
  QvTypeId GetTypeId() const override { return QvGetTypeId<T>(); }
  QvBaseQvBWriteFxn* CreateCopy() const override { return new QvBaseQvBWriteFxn(*this); }

  bool Write(QvPlatform::qvostream& out, const QvBaseData& entry,
             QvBinaryIOHandlerBase& handler) override {
    const auto* held = dynamic_cast<const QvBaseDataT<T>*>(&entry);
    if (entry.GetTypeId() != QvGetTypeId<T>() || held == nullptr) return true;
    QvBBodyStreamLease lease;
    QvBBodyStream& body = lease.Get();
    QvBWriteTag(body, QvGetTagName(entry.GetTag()));
    const R& object = held->GetValue();
    if (!QvBWriteTypedRecord<R>(body, object, handler) || body.Failed()) return false;
    if (body.Size() > UINT32_MAX || !QvBWriteTag(out, GetTag())) return false;
    QvBWriteDataLength(out, static_cast<uint32_t>(body.Size()));
    return out.write(body.Data(), body.Size()) == body.Size();
  }

 private:
  std::string tag_;
};

// Reads such a record body and appends the object under the entry's name, read as a record
// of kind R. A body holding the name alone (an object that wrote nothing) gives an empty
// object.
template <class T, class R = T>
class QvBaseQvBReadFxn : public QvReadFxn<QvBase> {
 public:
  explicit QvBaseQvBReadFxn(std::string tag) : tag_(std::move(tag)) {}
  const char* GetTag() const override { return tag_.c_str(); }
  QvTypeId GetTypeId() const override { return QvGetTypeId<QvBase>(); }
  QvBaseQvBReadFxn* CreateCopy() const override { return new QvBaseQvBReadFxn(*this); }

  QvBReturn Read(QvPlatform::qvistream& in, QvBase& object, uint64_t length,
                 QvBinaryIOHandlerBase& handler) override {
    if (length == 0) return QvBReturn::Success;
    QvBBodyBytesLease lease;
    std::vector<unsigned char>& bytes = lease.Get();
    if (const QvBReturn read = QvBReadBody(in, length, bytes); read != QvBReturn::Success) {
      return read;
    }
    QvBNestedStream body(bytes.data(), bytes.size());
    if (!body.IsOpen()) return QvBReturn::Success;
    char name[kQvBTagBufferSize];
    if (!QvBReadTag(body.Get(), name)) {
      // The tag reader refuses a tag that ends the data, but leaves its name; a name field
      // cut before its first character names nothing.
      if (QvBAtEnd(body.Get()) && name[0] != '\0') object.AddData<T>(name, T());
      return QvBReturn::Success;
    }
    T value;
    R& record = value;
    const QvBReturn result = QvBReadObject<R>(body.Get(), record, handler);
    if (result == QvBReturn::Success) object.AddData<T>(name, std::move(value));
    return result;
  }

 private:
  std::string tag_;
};

// Registers the entry writer (as a write-one) and then the entry reader of kind T under tag.
template <class T, class R = T>
bool QvAddBaseDataIO(QvBinaryIOHandlerBase& handler, const std::string& tag) {
  const bool writer = handler.AddWriteOne(QvBaseQvBWriteFxn<T, R>(tag));
  const bool reader = handler.AddReader(QvBaseQvBReadFxn<T, R>(tag));
  return writer && reader;
}

// The annotation's generic data as one "QvBasePOD" record.
class QvAnnotationPODWriteFxn : public QvBaseWriteFxn<QvAnnotation> {
 public:
  QvAnnotationPODWriteFxn* CreateCopy() const override { return new QvAnnotationPODWriteFxn(*this); }
};

// The records of annotations: "QvAnnotation" (a "QvBasePOD" record inside) and the entry
// pair "QvBaseQvAnnotation". Registers the group reader, the generic-data reader, the
// collecting writer, the entry writer and the entry reader, in that order.
bool QvRegisterAnnotationIO(QvBinaryIOHandlerBase& handler);

// The records of containers ("QvContainer", entry pair "QvBaseQvContainer") and of headers
// ("QvHeader", "QvBaseQvHeader"), built the same way, for the setup of the molecule records.
bool QvRegisterContainerIO(QvBinaryIOHandlerBase& handler);
bool QvRegisterHeaderIO(QvBinaryIOHandlerBase& handler);

}  // namespace QvSystem

#endif

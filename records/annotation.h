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
// handler's first writer of kind T. Entries of other kinds write nothing and succeed.
template <class T>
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
    auto body = std::make_unique<QvPlatform::qvosstream>();
    QvBWriteTag(*body, QvGetTagName(entry.GetTag()));
    QvBWriteTag(out, GetTag());
    if (!QvBWriteTypedRecord<T>(*body, held->GetValue(), handler)) return false;
    const std::string bytes = body->GetString();
    if (bytes.size() > UINT32_MAX) return false;
    QvBWriteDataLength(out, static_cast<uint32_t>(bytes.size()));
    out.write(bytes);
    return true;
  }

 private:
  std::string tag_;
};

// Reads such a record body and appends the object under the entry's name. A body holding the
// name alone (an object that wrote nothing) gives an empty object.
template <class T>
class QvBaseQvBReadFxn : public QvReadFxn<QvBase> {
 public:
  explicit QvBaseQvBReadFxn(std::string tag) : tag_(std::move(tag)) {}
  const char* GetTag() const override { return tag_.c_str(); }
  QvTypeId GetTypeId() const override { return QvGetTypeId<QvBase>(); }
  QvBaseQvBReadFxn* CreateCopy() const override { return new QvBaseQvBReadFxn(*this); }

  QvBReturn Read(QvPlatform::qvistream& in, QvBase& object, uint64_t length,
                 QvBinaryIOHandlerBase& handler) override {
    if (length == 0) return QvBReturn::Success;
    std::vector<unsigned char> bytes;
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
    const QvBReturn result = QvBReadObject<T>(body.Get(), value, handler);
    if (result == QvBReturn::Success) object.AddData<T>(name, std::move(value));
    return result;
  }

 private:
  std::string tag_;
};

// Registers the entry writer (as a write-one) and then the entry reader of kind T under tag.
template <class T>
bool QvAddBaseDataIO(QvBinaryIOHandlerBase& handler, const std::string& tag) {
  const bool writer = handler.AddWriteOne(QvBaseQvBWriteFxn<T>(tag));
  const bool reader = handler.AddReader(QvBaseQvBReadFxn<T>(tag));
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

// Field-type handlers: one stateless object per value type of a data-flow field, giving its
// name and converting between the typed value, the stored bytes of a record and JSON text.
// Built-in types are reached by name through QvGetBuiltinFieldType, object types through
// the registry; both are made on first use, so nothing runs at load.
//
// Every type has a stored form: numbers, flags and the primitive vectors, which have no
// stored form of their own in older records, are written as compact integers, little-endian
// doubles, single bytes and counted sequences, and read back by ToJSON.

#ifndef QV_DATAFLOW_FIELD_TYPES_H
#define QV_DATAFLOW_FIELD_TYPES_H

#include <map>
#include <memory>  // cached values are shared
#include <optional>
#include <string>
#include <vector>

#include "chem/model/mol_handles.h"
#include "classicfp/fingerprint.h"
#include "dataflow/record.h"
#include "grids/skew_grid.h"

namespace QvDataFlow {

using QvBytes = std::vector<unsigned char>;

class QvFieldTypeHandler {
 public:
  virtual ~QvFieldTypeHandler() = default;
  // "null" (after a warning) for stored bytes that are truncated or malformed.
  virtual std::string ToJSON(const QvBytes& bytes) const = 0;
  // Empty bytes for a text that is not a value of the type.
  virtual QvBytes FromJSON(const std::string& text) const;
  // The caller guarantees that value points at the handler's value type.
  virtual QvBytes Encode(const void* value) const = 0;
  virtual std::string GetTypeName() const = 0;
  virtual bool IsObject() const = 0;
  virtual bool IsPrimitive() const = 0;
  // The stored bytes of a JSON text; none when the text is not a value of the type.
  virtual std::optional<QvBytes> ParseJSON(const std::string& text) const = 0;
};

// Value types that have a type name and empty conversions only.
struct QvRange {};
struct QvJSONObject {};
struct QvLinkObject {};

// Tag for the sequence types in QvFieldCodec.
template <class T>
struct QvVectorOf {};

// The conversions of one value type, specialised for each type in field_types.cpp.
template <class T>
struct QvFieldCodec;

#define QV_DATAFLOW_DECLARE_CODEC(Tag, ValueType)                \
  template <>                                                    \
  struct QvFieldCodec<Tag> {                                     \
    using Value = ValueType;                                     \
    static std::string Name();                                   \
    static bool IsObject();                                      \
    static bool IsPrimitive();                                   \
    static std::string ToJSON(const QvBytes& bytes);             \
    static std::optional<QvBytes> FromJSON(const std::string& text); \
    static QvBytes Encode(const Value& value);                   \
  };

QV_DATAFLOW_DECLARE_CODEC(long long, long long)
QV_DATAFLOW_DECLARE_CODEC(double, double)
QV_DATAFLOW_DECLARE_CODEC(std::string, std::string)
QV_DATAFLOW_DECLARE_CODEC(bool, bool)
QV_DATAFLOW_DECLARE_CODEC(QvBytes, QvBytes)
QV_DATAFLOW_DECLARE_CODEC(QvRange, QvRange)
QV_DATAFLOW_DECLARE_CODEC(QvJSONObject, QvJSONObject)
QV_DATAFLOW_DECLARE_CODEC(QvLinkObject, QvLinkObject)
QV_DATAFLOW_DECLARE_CODEC(QvVectorOf<long long>, std::vector<long long>)
QV_DATAFLOW_DECLARE_CODEC(QvVectorOf<double>, std::vector<double>)
QV_DATAFLOW_DECLARE_CODEC(QvVectorOf<std::string>, std::vector<std::string>)
QV_DATAFLOW_DECLARE_CODEC(QvVectorOf<bool>, std::vector<bool>)
QV_DATAFLOW_DECLARE_CODEC(QvVectorOf<QvBytes>, std::vector<QvBytes>)
QV_DATAFLOW_DECLARE_CODEC(QvRecord, QvRecord)
QV_DATAFLOW_DECLARE_CODEC(QvVectorOf<QvRecord>, std::vector<std::optional<QvRecord>>)
QV_DATAFLOW_DECLARE_CODEC(QvChem::QvMol, QvChem::QvMol)
QV_DATAFLOW_DECLARE_CODEC(QvVectorOf<QvChem::QvMol>, std::vector<std::optional<QvChem::QvMol>>)
QV_DATAFLOW_DECLARE_CODEC(QvTanager::QvFingerPrint, QvTanager::QvFingerPrint)
QV_DATAFLOW_DECLARE_CODEC(QvVectorOf<QvTanager::QvFingerPrint>,
                          std::vector<std::optional<QvTanager::QvFingerPrint>>)
QV_DATAFLOW_DECLARE_CODEC(QvSystem::QvScalarGrid, QvSystem::QvScalarGrid)
QV_DATAFLOW_DECLARE_CODEC(QvVectorOf<QvSystem::QvScalarGrid>,
                          std::vector<std::optional<QvSystem::QvScalarGrid>>)
QV_DATAFLOW_DECLARE_CODEC(QvSystem::QvSkewGrid, QvSystem::QvSkewGrid)
QV_DATAFLOW_DECLARE_CODEC(QvVectorOf<QvSystem::QvSkewGrid>,
                          std::vector<std::optional<QvSystem::QvSkewGrid>>)

#undef QV_DATAFLOW_DECLARE_CODEC

template <class Codec>
class QvCodecHandler : public QvFieldTypeHandler {
 public:
  using Value = typename Codec::Value;
  std::string ToJSON(const QvBytes& bytes) const override { return Codec::ToJSON(bytes); }
  QvBytes Encode(const void* value) const override {
    return Codec::Encode(*static_cast<const Value*>(value));
  }
  std::string GetTypeName() const override { return Codec::Name(); }
  bool IsObject() const override { return Codec::IsObject(); }
  bool IsPrimitive() const override { return Codec::IsPrimitive(); }
  std::optional<QvBytes> ParseJSON(const std::string& text) const override {
    return Codec::FromJSON(text);
  }
};

// A field holding one value of T.
template <class T>
class QvFieldType : public QvCodecHandler<QvFieldCodec<T>> {};

// A field holding a sequence of T (of optional T for the object types).
template <class T>
class QvVectorFieldType : public QvCodecHandler<QvFieldCodec<QvVectorOf<T>>> {};

// The link type converts as the JSON object type and differs only in its name.
template <>
class QvFieldType<QvLinkObject> : public QvFieldType<QvJSONObject> {
 public:
  using Value = QvLinkObject;
  std::string GetTypeName() const override { return QvFieldCodec<QvLinkObject>::Name(); }
};

// A second handler class of the molecule type: the same name and conversions as
// QvFieldType<QvChem::QvMol>, never registered.
class QvAltMolType : public QvFieldType<QvChem::QvMol> {};

// A field definition whose type is that of T's handler.
template <class T>
class QvField : public QvFieldBase {
 public:
  explicit QvField(std::string name, QvFieldMeta meta = {}, bool suppressValue = false,
                   bool definitionFlag = false)
      : QvFieldBase(std::move(name), std::move(meta), suppressValue, definitionFlag) {
    SetTypeName(QvFieldCodec<T>::Name());
  }
};

template <class T>
class QvVectorField : public QvFieldBase {
 public:
  explicit QvVectorField(std::string name, QvFieldMeta meta = {}, bool suppressValue = false,
                         bool definitionFlag = false)
      : QvFieldBase(std::move(name), std::move(meta), suppressValue, definitionFlag) {
    SetTypeName(QvFieldCodec<QvVectorOf<T>>::Name());
  }
};

// Typed values, cached in the record until it is flushed or written.
template <class T>
void QvSetValue(QvRecord& record, const QvField<T>& field, typename QvFieldCodec<T>::Value value) {
  using Value = typename QvFieldCodec<T>::Value;
  record.SetObject(field, std::make_shared<const Value>(std::move(value)));
}

template <class T>
void QvSetValue(QvRecord& record, const QvVectorField<T>& field,
                typename QvFieldCodec<QvVectorOf<T>>::Value value) {
  using Value = typename QvFieldCodec<QvVectorOf<T>>::Value;
  record.SetObject(field, std::make_shared<const Value>(std::move(value)));
}

// "Int", "String", "Float", "Blob", "Bool", "IntVec", "StringVec", "FloatVec", "BlobVec",
// "BoolVec", "Record", "RecordVec", "Range", "JSONObject", "Link".
const std::vector<std::string>& QvBuiltinFieldTypeNames();
bool QvIsBuiltinFieldTypeName(const std::string& name);
// The constant handler of a built-in name (exact match); null for every other name,
// "Range", "JSONObject" and "Link" included.
const QvFieldTypeHandler* QvGetBuiltinFieldType(const std::string& name);
// The handler a field of that type name is encoded with: built-in names through the
// built-in lookup, others through the registry.
const QvFieldTypeHandler* QvFindFieldType(const std::string& name);

// The handlers of the object types. The first use registers the molecule, fingerprint and
// grid types and their sequences at priority 0.
class QvFieldTypeRegistry {
 public:
  static QvFieldTypeRegistry& Instance();
  QvFieldTypeRegistry(const QvFieldTypeRegistry&) = delete;
  QvFieldTypeRegistry& operator=(const QvFieldTypeRegistry&) = delete;
  ~QvFieldTypeRegistry();

  // Takes ownership. The handler replaces the held one of its name only with a higher
  // priority (an unregistered name counts as -1); otherwise it is destroyed.
  void Register(QvFieldTypeHandler* handler, int priority);
  const QvFieldTypeHandler* Find(const std::string& name) const;
  int GetPriority(const std::string& name) const;

 private:
  QvFieldTypeRegistry() = default;
  std::map<std::string, QvFieldTypeHandler*> handlers_;
  std::map<std::string, int> priorities_;
};

}  // namespace QvDataFlow

#endif

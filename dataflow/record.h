// Data-flow records: named, typed fields with one value each, held as stored bytes or as a
// cached typed object that is encoded on demand, per-field and record metadata, child records
// under a field, and the "record.v1" byte form a record is written in.

#ifndef QV_DATAFLOW_RECORD_H
#define QV_DATAFLOW_RECORD_H

#include <cstdint>
#include <memory>  // the implementation, shared children and cached objects
#include <optional>
#include <string>
#include <vector>

#include "dataflow/meta.h"

namespace QvDataFlow {

class QvFieldBase {
 public:
  QvFieldBase() = default;
  QvFieldBase(std::string name, QvFieldMeta meta, bool suppressValue = false,
              bool definitionFlag = false);
  QvFieldBase(const QvFieldBase&) = default;
  QvFieldBase& operator=(const QvFieldBase&) = default;
  virtual ~QvFieldBase() = default;

  std::string GetName() const { return name_; }
  QvFieldMeta GetMeta() const { return meta_; }
  QvFieldMeta& Meta() { return meta_; }
  const QvFieldMeta& Meta() const { return meta_; }
  const std::string& GetTypeName() const { return typeName_; }
  const std::string& GetTypePrefix() const { return typePrefix_; }
  // "prefix:type", or the type name alone without a prefix.
  std::string GetFullTypeName() const;
  bool GetMatchByType() const { return matchByType_; }
  bool GetDefinitionFlag() const { return definitionFlag_; }
  bool GetSuppressValue() const { return suppressValue_; }

  void SetTypeName(std::string typeName) { typeName_ = std::move(typeName); }
  void SetTypePrefix(std::string prefix) { typePrefix_ = std::move(prefix); }
  void SetMatchByType(bool match) { matchByType_ = match; }

 private:
  std::string typeName_;
  std::string typePrefix_;
  bool matchByType_ = false;
  std::string name_;
  bool definitionFlag_ = false;
  bool suppressValue_ = false;
  QvFieldMeta meta_;
};

enum class QvFieldStatus : int {
  HasValue = 0,
  NoField = 1,
  NoValue = 2,
  NullValue = 3,
  TypeMismatch = 4,
  MetaMismatch = 5,
};

class QvRecordImpl;

class QvRecord {
 public:
  QvRecord();
  // The copy holds every cached object encoded into its bytes, keeps no object cache and
  // never carries the record-level "Flags.ID" value; the source is not changed.
  QvRecord(const QvRecord& other);
  QvRecord& operator=(const QvRecord& other);
  QvRecord(QvRecord&& other) noexcept;
  QvRecord& operator=(QvRecord&& other) noexcept;
  virtual ~QvRecord();
  // Called once per field by the children flush; for derived records.
  virtual void VisitField(QvFieldBase field);

  // Field definitions in ascending index order.
  std::vector<QvFieldBase> GetFields() const;
  std::string GetFieldKey(const QvFieldBase& field) const;
  // The stored field's index when the stored type name ends with the field's; else -1.
  int FindFieldIndex(const QvFieldBase& field) const;
  int NextFieldIndex(const QvFieldBase& field) const;
  QvFieldStatus CheckField(const QvFieldBase& field, bool strict) const;
  void AddField(const QvFieldBase& field, int index, bool null);
  bool RemoveField(const QvFieldBase& field);
  bool RemoveObject(int index);
  void FlushValue(const QvFieldBase& field);
  void FlushValues();

  // Typed access. A setter adds the field when it is missing, at NextFieldIndex.
  void SetBytes(const QvFieldBase& field, std::vector<std::uint8_t> bytes);
  void SetNull(const QvFieldBase& field);
  // The object is encoded by the field type's handler when the record is flushed or written;
  // it must be of that handler's value type (QvSetValue in field_types.h checks this).
  void SetObject(const QvFieldBase& field, std::shared_ptr<const void> object);
  // The stored bytes after flushing the field; none when it has no value or is null.
  std::optional<std::vector<std::uint8_t>> GetBytes(const QvFieldBase& field);
  // Stores the bytes the field type reads from a JSON text. False, after a warning that
  // names the field, when the text is not a value of that type; the record is then unchanged.
  bool SetFromJSON(const QvFieldBase& field, const std::string& json);
  // The JSON text of the field's value; "null" for a null or absent value.
  std::string GetJSON(const QvFieldBase& field);

  QvRecordMeta& Meta();
  const QvRecordMeta& Meta() const;
  void AddChild(const QvFieldBase& field, const std::string& key, std::shared_ptr<QvRecord> child);
  void AddNamedChild(const std::string& name, const std::string& key,
                     std::shared_ptr<QvRecord> child);
  // Written verbatim after the known blocks.
  void AddExtraBlock(std::vector<std::uint8_t> block);

  // The "record.v1" form. Flushes cached objects and rewrites the child bytes; child records
  // themselves are never changed (their key goes on the copy that is written).
  std::vector<std::uint8_t> ToBytes();
  void FlushChildren(const QvFieldBase& field);

 private:
  // The index of the field, filing it (or refiling it with the null flag) when needed.
  int FileField(const QvFieldBase& field, bool null);

  std::unique_ptr<QvRecordImpl> impl_;
};

// The field under which a child record carries its child key when it is written.
QvFieldBase QvChildKeyField();

// cint(count), then each record's complete form.
std::vector<std::uint8_t> QvEncodeRecords(std::vector<QvRecord>& records);
// cint(count), then null for an empty element or the record's complete form.
std::vector<std::uint8_t> QvEncodeOptionalRecords(const std::vector<std::optional<QvRecord>>& records);

}  // namespace QvDataFlow

#endif

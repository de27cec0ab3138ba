/*
 * Keeps a record's fields with their values, cached objects, metadata and child records, and
 * encodes records as nested archive blocks. A field's key leads to its entry in the field table,
 * and the entry's index joins it to the other per-field maps. Setters settle the index through
 * FileField, then store either bytes or an object; an object becomes bytes only when a read, a
 * copy or an encode needs them. ToBytes encodes the children first, which runs ToBytes on copies
 * of them, so nesting is handled by recursion. Reads may fill the byte cache, which is why
 * GetBytes and GetJSON are not const.
 */
#include "dataflow/record.h"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>
#include <typeinfo>  // only derived records visit every field

#include "dataflow/field_types.h"
#include "dataflow/meta_keys.h"
#include "foundation/byte_archive.h"
#include "foundation/error_handler.h"

namespace QvDataFlow {

namespace {

// The record-level "Flags.ID" key, which the copy constructor strips so that a duplicate does not
// carry the source's value.
constexpr std::uint32_t kRecordFlagsID = 0x01000001;

struct FieldEntry {
  int index = 0;
  QvFieldBase field;
  // Marks an explicit null, which is written out as such; a field that merely has no value gets no
  // data entry at all.
  bool null = false;
};

using ChildMap = std::map<std::string, std::shared_ptr<QvRecord>>;

struct CachedObject {
  // False while the object is newer than the bytes in values; FlushValue encodes it and sets this.
  bool clean = false;
  std::shared_ptr<const void> object;
};

// A stored type name holds a query's when it equals it or ends with it.
bool TypeMatches(const std::string& stored, const std::string& query) {
  // A stored "Chem.Mol" answers to "Mol", but a stored "Mol" does not answer to "Chem.Mol". An
  // empty query matches every stored type.
  return stored.size() >= query.size() &&
         stored.compare(stored.size() - query.size(), query.size(), query) == 0;
}

// Writes the index, the flag count and flags, then the value count and code/value pairs. Index 3
// with two flags and one value gives 3, 2, flag, flag, 1, code, value. The values go out raw, with
// no length added here, so they must already be in archive form.
void WriteMeta(QvSystem::QvArchiveWriter& writer, int index, const QvMeta& meta) {
  writer.WriteInt64(static_cast<std::int64_t>(index));
  const auto& flags = meta.GetFlags();
  writer.WriteInt64(flags.size());
  for (const std::uint32_t flag : flags) writer.WriteInt64(static_cast<std::int64_t>(flag));
  const std::vector<QvMetaEntry> values = meta.GetValues(0);
  writer.WriteInt64(values.size());
  for (const QvMetaEntry& entry : values) {
    writer.WriteInt64(static_cast<std::int64_t>(entry.first));
    writer.WriteRaw(entry.second);
  }
}

}  // namespace

class QvRecordImpl {
 public:
  // Looked up once per field when writing: hashed, not ordered.
  std::unordered_map<int, std::vector<std::uint8_t>> values;
  // Ordered by key, which fixes the order of the field blocks in ToBytes and decides which field
  // wins a match by type.
  std::map<std::string, FieldEntry> fields;
  QvRecordMeta meta;
  // The encoded form of children, rebuilt by FlushChildren and the only form of them that ToBytes
  // writes.
  std::map<int, std::vector<std::uint8_t>> childBytes;
  std::map<int, ChildMap> children;
  std::map<std::string, ChildMap> namedChildren;
  std::map<int, CachedObject> objects;
  // Appended unchanged after the record's own blocks, so each must already be a complete block.
  std::vector<std::vector<std::uint8_t>> extraBlocks;
  // Every index of the field table, so the largest is found without a scan.
  std::multiset<int> indices;

  // Adds or replaces a table entry and keeps indices in step; changing an entry's index anywhere
  // else would make NextFieldIndex work from a wrong maximum.
  void File(const std::string& key, FieldEntry entry) {
    const auto found = fields.find(key);
    if (found != fields.end()) {
      // Erasing through an iterator removes one occurrence. Erasing by value would also drop the
      // occurrences of other fields filed under the same index.
      indices.erase(indices.find(found->second.index));
      found->second = std::move(entry);
      indices.insert(found->second.index);
    } else {
      indices.insert(entry.index);
      fields.emplace(key, std::move(entry));
    }
  }
};

QvFieldBase::QvFieldBase(std::string name, QvFieldMeta meta, bool suppressValue,
                         bool definitionFlag)
    : name_(std::move(name)),
      definitionFlag_(definitionFlag),
      suppressValue_(suppressValue),
      meta_(std::move(meta)) {}

std::string QvFieldBase::GetFullTypeName() const {
  return typePrefix_.empty() ? typeName_ : typePrefix_ + ":" + typeName_;
}

QvRecord::QvRecord() : impl_(std::make_unique<QvRecordImpl>()) {}

QvRecord::QvRecord(const QvRecord& other)
    : impl_(std::make_unique<QvRecordImpl>(*other.impl_)) {
  // The order matters here: objects set through SetObject have no bytes yet, so they are encoded
  // before the cache is cleared. Child records are held by shared pointer and stay shared with the
  // source.
  impl_->meta.RemoveKey(kRecordFlagsID);
  FlushValues();
  impl_->objects.clear();
}

QvRecord& QvRecord::operator=(const QvRecord& other) {
  if (this != &other) {
    // Copying first leaves this record untouched if the copy throws; the swap cannot fail.
    QvRecord copy(other);
    std::swap(impl_, copy.impl_);
  }
  return *this;
}

QvRecord::QvRecord(QvRecord&& other) noexcept : impl_(std::move(other.impl_)) {
  // The methods use impl_ without a null test, so the moved-from record gets a fresh, empty one.
  other.impl_ = std::make_unique<QvRecordImpl>();
}

QvRecord& QvRecord::operator=(QvRecord&& other) noexcept {
  // The source ends up with this record's former contents rather than empty.
  std::swap(impl_, other.impl_);
  return *this;
}

QvRecord::~QvRecord() = default;

// The default does nothing. FlushChildren calls it for a derived record just before it encodes the
// children of the given field.
void QvRecord::VisitField(QvFieldBase) {}

std::vector<QvFieldBase> QvRecord::GetFields() const {
  std::vector<const FieldEntry*> entries;
  entries.reserve(impl_->fields.size());
  for (const auto& [key, entry] : impl_->fields) entries.push_back(&entry);
  // Sorting pointers avoids moving whole fields; fields that share an index stay in key order.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const FieldEntry* a, const FieldEntry* b) { return a->index < b->index; });
  std::vector<QvFieldBase> result;
  result.reserve(entries.size());
  for (const FieldEntry* entry : entries) result.push_back(entry->field);
  return result;
}

// With match by type, the first field in key order wins whose full type name is equal and whose
// metadata includes all of the query's. Without a match the name serves as the key, so a new field
// can be filed under it.
std::string QvRecord::GetFieldKey(const QvFieldBase& field) const {
  if (!field.GetMatchByType()) return field.GetName();
  const std::string typeName = field.GetFullTypeName();
  for (const auto& [key, entry] : impl_->fields) {
    if (entry.field.GetFullTypeName() == typeName && field.Meta().IsSubsetOf(entry.field.Meta())) {
      return key;
    }
  }
  return field.GetName();
}

// Gives -1 both for a missing field and for one whose stored type does not match; CheckField tells
// the two apart.
int QvRecord::FindFieldIndex(const QvFieldBase& field) const {
  const auto found = impl_->fields.find(GetFieldKey(field));
  if (found == impl_->fields.end()) return -1;
  return TypeMatches(found->second.field.GetTypeName(), field.GetTypeName()) ? found->second.index
                                                                             : -1;
}

// An existing field keeps its index. Otherwise the largest index plus one is taken: 1, 2 and 5
// give 6, and gaps are not refilled. Numbering starts at 1 because ToBytes writes the record's own
// metadata under index 0.
int QvRecord::NextFieldIndex(const QvFieldBase& field) const {
  const int index = FindFieldIndex(field);
  if (index > 0) return index;
  return impl_->indices.empty() ? 1 : *impl_->indices.rbegin() + 1;
}

// The tests run from the outside in, so the first obstacle is the one reported: no field, wrong
// type, lacking metadata, null, then no value. Metadata counts only when strict or when matching
// by type.
QvFieldStatus QvRecord::CheckField(const QvFieldBase& field, bool strict) const {
  strict = strict || field.GetMatchByType();
  const auto found = impl_->fields.find(GetFieldKey(field));
  if (found == impl_->fields.end()) return QvFieldStatus::NoField;
  const FieldEntry& entry = found->second;
  if (!TypeMatches(entry.field.GetTypeName(), field.GetTypeName())) {
    return QvFieldStatus::TypeMismatch;
  }
  if (strict && !field.Meta().IsSubsetOf(entry.field.Meta())) return QvFieldStatus::MetaMismatch;
  if (entry.null) return QvFieldStatus::NullValue;
  if (impl_->values.count(entry.index) != 0) return QvFieldStatus::HasValue;
  const auto cached = impl_->objects.find(entry.index);
  // No cache entry means nothing was ever set, whereas an entry holding a null pointer counts as a
  // null value.
  if (cached == impl_->objects.end()) return QvFieldStatus::NoValue;
  return cached->second.object ? QvFieldStatus::HasValue : QvFieldStatus::NullValue;
}

void QvRecord::AddField(const QvFieldBase& field, int index, bool null) {
  if (field.GetMatchByType()) {
    for (auto& [key, entry] : impl_->fields) {
      if (entry.index == index) {
        // A match by type adds its metadata to the field already at this index and leaves that
        // field's name and type alone.
        entry.field.Meta().Merge(field.Meta());
        return;
      }
    }
  }
  for (const std::uint32_t flag : field.Meta().GetFlags()) {
    const std::uint32_t mask = QvRecordFlagMask(flag);
    if (mask == 0) continue;
    for (auto& [key, entry] : impl_->fields) {
      // Collected first because RemoveFlag changes the set being iterated. The mask is full for
      // record-unique flags, so giving 0x04000001 to one field takes just that flag from the
      // others.
      std::vector<std::uint32_t> excluded;
      for (const std::uint32_t stored : entry.field.Meta().GetFlags()) {
        if ((stored & mask) == (flag & mask)) excluded.push_back(stored);
      }
      for (const std::uint32_t stored : excluded) entry.field.Meta().RemoveFlag(stored);
    }
  }
  impl_->File(GetFieldKey(field), FieldEntry{index, field, null});
}

// Finds the field by key without comparing types, which lets FileField clear away a field of
// another type.
bool QvRecord::RemoveField(const QvFieldBase& field) {
  const auto found = impl_->fields.find(GetFieldKey(field));
  if (found == impl_->fields.end()) return false;
  // Read before the erase below, which invalidates the iterator.
  const int index = found->second.index;
  impl_->values.erase(index);
  impl_->childBytes.erase(index);
  impl_->indices.erase(impl_->indices.find(index));
  impl_->fields.erase(found);
  RemoveObject(index);
  return true;
}

bool QvRecord::RemoveObject(int index) { return impl_->objects.erase(index) != 0; }

// Encodes a changed object into values. The handler receives an untyped pointer and is chosen by
// the field's type name, so the object must really be of that type. A null object is left alone
// and yields no bytes.
void QvRecord::FlushValue(const QvFieldBase& field) {
  const int index = FindFieldIndex(field);
  if (index < 0) return;
  const auto cached = impl_->objects.find(index);
  if (cached == impl_->objects.end() || cached->second.clean || !cached->second.object) return;
  if (const QvFieldTypeHandler* handler = QvFindFieldType(field.GetTypeName())) {
    impl_->values[index] = handler->Encode(cached->second.object.get());
  }
  cached->second.clean = true;
}

void QvRecord::FlushValues() {
  if (impl_->objects.empty()) return;
  for (const auto& [key, entry] : impl_->fields) FlushValue(entry.field);
}

// Returns the index to store under, creating the field if needed. When the field exists with a
// matching type, only its null mark changes and its stored metadata stays. With indices 1 and 2, a
// field at 1 that changes type is removed and refiled at 3; one at 2 gets 2 again, since the
// maximum has dropped to 1.
int QvRecord::FileField(const QvFieldBase& field, bool null) {
  // A value of another type replaces the field instead of leaving its old bytes behind.
  if (FindFieldIndex(field) < 0) RemoveField(field);
  const int index = NextFieldIndex(field);
  if (FindFieldIndex(field) == index) {
    const auto found = impl_->fields.find(GetFieldKey(field));
    if (found != impl_->fields.end() && found->second.null == null) return index;
    if (found != impl_->fields.end()) {
      found->second.null = null;
      return index;
    }
  }
  AddField(field, index, null);
  return index;
}

void QvRecord::SetBytes(const QvFieldBase& field, std::vector<std::uint8_t> bytes) {
  const int index = FileField(field, false);
  // A cached object left here would still count as the value, and a later flush could write its
  // encoding over the new bytes.
  RemoveObject(index);
  impl_->values[index] = std::move(bytes);
}

void QvRecord::SetNull(const QvFieldBase& field) {
  const int index = FileField(field, true);
  RemoveObject(index);
  impl_->values.erase(index);
}

void QvRecord::SetObject(const QvFieldBase& field, std::shared_ptr<const void> object) {
  const int index = FileField(field, false);
  // The old bytes must go, since CheckField and readers would otherwise take them for the value if
  // the object yields none.
  impl_->values.erase(index);
  impl_->objects[index] = CachedObject{false, std::move(object)};
}

// Gives nothing for a missing, null or valueless field; an empty vector is a real value of no
// bytes. The stored field, not the caller's, is flushed, so the handler follows the stored type.
std::optional<std::vector<std::uint8_t>> QvRecord::GetBytes(const QvFieldBase& field) {
  const auto found = impl_->fields.find(GetFieldKey(field));
  if (found == impl_->fields.end() || found->second.null) return std::nullopt;
  FlushValue(found->second.field);
  const auto value = impl_->values.find(found->second.index);
  if (value == impl_->values.end()) return std::nullopt;
  return value->second;
}

bool QvRecord::SetFromJSON(const QvFieldBase& field, const std::string& json) {
  const QvFieldTypeHandler* handler = QvFindFieldType(field.GetTypeName());
  if (handler == nullptr) {
    QvSystem::QvErrorHandler::Warning("Field '%s': no handler for type '%s'",
                                      field.GetName().c_str(), field.GetTypeName().c_str());
    return false;
  }
  // Parsing comes before any change, so text that is refused leaves the record as it was.
  std::optional<QvBytes> bytes = handler->ParseJSON(json);
  if (!bytes) {
    QvSystem::QvErrorHandler::Warning("Field '%s': the text is not a %s value",
                                      field.GetName().c_str(), field.GetTypeName().c_str());
    return false;
  }
  SetBytes(field, std::move(*bytes));
  return true;
}

std::string QvRecord::GetJSON(const QvFieldBase& field) {
  // The handler follows the type the caller asks for, not the stored one, so the two must agree
  // for the bytes to be read correctly.
  const QvFieldTypeHandler* handler = QvFindFieldType(field.GetTypeName());
  const std::optional<std::vector<std::uint8_t>> bytes = GetBytes(field);
  if (handler == nullptr || !bytes) return "null";
  return handler->ToJSON(*bytes);
}

QvRecordMeta& QvRecord::Meta() { return impl_->meta; }
const QvRecordMeta& QvRecord::Meta() const { return impl_->meta; }

void QvRecord::AddChild(const QvFieldBase& field, const std::string& key,
                        std::shared_ptr<QvRecord> child) {
  // Filing the field also clears a null mark. A second child under the same key replaces the
  // first.
  impl_->children[FileField(field, false)][key] = std::move(child);
}

void QvRecord::AddNamedChild(const std::string& name, const std::string& key,
                             std::shared_ptr<QvRecord> child) {
  impl_->namedChildren[name][key] = std::move(child);
}

void QvRecord::AddExtraBlock(std::vector<std::uint8_t> block) {
  impl_->extraBlocks.push_back(std::move(block));
}

// The field that carries a child's map key inside the encoded child, since the child list itself
// holds only records.
QvFieldBase QvChildKeyField() { return QvField<std::string>("__qv__key"); }

// Re-encodes the children of one field, or of the whole record when the field has an empty type
// name. With no children in memory it returns at once and leaves existing child bytes as they are.
void QvRecord::FlushChildren(const QvFieldBase& field) {
  if (impl_->children.empty() && impl_->namedChildren.empty()) return;
  // (index, field) pairs in ascending index order; only a derived record's VisitField needs
  // the fields without children.
  const bool visits = typeid(*this) != typeid(QvRecord);
  std::vector<std::pair<int, const QvFieldBase*>> targets;
  if (!field.GetTypeName().empty()) {
    targets.emplace_back(FindFieldIndex(field), &field);
  } else if (visits) {
    for (const auto& [key, entry] : impl_->fields) targets.emplace_back(entry.index, &entry.field);
    std::stable_sort(targets.begin(), targets.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
  } else {
    // Only indices with children or child bytes can change; both maps are in index order.
    std::set<int> touched;
    for (const auto& [index, children] : impl_->children) touched.insert(index);
    // Indices that have only bytes are included because the loop below erases the bytes of an
    // index with nothing to write.
    for (const auto& [index, bytes] : impl_->childBytes) touched.insert(index);
    for (const int index : touched) {
      // The null target is not dereferenced, as VisitField is called only when visits is true.
      if (impl_->indices.count(index) != 0) targets.emplace_back(index, nullptr);
    }
  }
  const QvFieldBase keyField = QvChildKeyField();
  for (const auto& [index, target] : targets) {
    if (visits) VisitField(*target);
    std::vector<QvRecord> written;
    const auto children = impl_->children.find(index);
    if (children != impl_->children.end()) {
      written.reserve(children->second.size());
      for (const auto& [key, child] : children->second) {
        if (!child || child->impl_->fields.empty()) continue;
        // The key goes on the copy: the child may be shared with other records and threads.
        QvRecord copy(*child);
        // A child may already use this name with another type; that field goes first so the key
        // can be stored as a string.
        if (copy.CheckField(keyField, false) == QvFieldStatus::TypeMismatch) {
          copy.RemoveField(keyField);
        }
        if (!keyField.GetSuppressValue()) {
          // The index is settled before AddField files the entry, and it reuses the index of a key
          // field the child already has. The key's characters are stored directly as the value,
          // without a handler.
          const int keyIndex = copy.NextFieldIndex(keyField);
          copy.impl_->values[keyIndex].assign(key.begin(), key.end());
          copy.AddField(keyField, keyIndex, false);
          copy.RemoveObject(keyIndex);
        }
        written.push_back(std::move(copy));
      }
    }
    if (written.empty()) {
      impl_->childBytes.erase(index);
    } else {
      // Encoding calls ToBytes on each copy, which flushes its own children in turn, so the child
      // graph must not contain a cycle.
      impl_->childBytes[index] = QvEncodeRecords(written);
    }
  }
}

std::vector<std::uint8_t> QvRecord::ToBytes() {
  // Must come first, because the children block below is written from childBytes alone.
  FlushChildren(QvFieldBase());
  QvSystem::QvArchiveWriter version("version");
  version.WriteString("1.0");

  // One pass over the field table fills the three per-field blocks, each in key order.
  QvSystem::QvArchiveWriter fields("fields");
  QvSystem::QvArchiveWriter meta("meta");
  QvSystem::QvArchiveWriter data("data");
  const bool flush = !impl_->objects.empty();
  for (const auto& [key, entry] : impl_->fields) {
    fields.WriteString(key);
    fields.WriteInt64(static_cast<std::int64_t>(entry.index));
    if (entry.field.GetTypePrefix().empty()) {
      fields.WriteString(entry.field.GetTypeName());
    } else {
      fields.WriteString(entry.field.GetFullTypeName());
    }
    fields.WriteBool(entry.field.GetDefinitionFlag());

    if (!entry.field.Meta().IsEmpty()) WriteMeta(meta, entry.index, entry.field.Meta());

    // Encodes a pending object before the lookup below, which would otherwise find no bytes and
    // leave the value out.
    if (flush) FlushValue(entry.field);
    if (entry.null) {
      data.WriteInt64(static_cast<std::int64_t>(entry.index));
      data.WriteNull();
      continue;
    }
    const auto value = impl_->values.find(entry.index);
    if (value == impl_->values.end()) continue;
    data.WriteInt64(static_cast<std::int64_t>(entry.index));
    data.WriteBytes(value->second);
  }
  // Index 0 marks the record's own metadata, apart from field indices, which NextFieldIndex starts
  // at 1.
  if (!impl_->meta.IsEmpty()) WriteMeta(meta, 0, impl_->meta);

  QvSystem::QvArchiveWriter children("children");
  for (const auto& [index, bytes] : impl_->childBytes) {
    children.WriteInt64(static_cast<std::int64_t>(index));
    children.WriteBytes(bytes);
  }

  QvSystem::QvArchiveWriter record("record.v1");
  for (const QvSystem::QvArchiveWriter* block : {&version, &fields, &meta, &data, &children}) {
    QvSystem::QvArchiveWriter::WriteBlock(*block, record);
  }
  for (const auto& block : impl_->extraBlocks) record.WriteRaw(block);
  std::vector<std::uint8_t> out;
  QvSystem::QvArchiveWriter::WriteBlock(record, out, true);
  return out;
}

// Writes the count, then the records back to back without separators, since each ToBytes result is
// already a block. The records are not const because encoding updates their caches.
std::vector<std::uint8_t> QvEncodeRecords(std::vector<QvRecord>& records) {
  QvSystem::QvArchiveWriter writer;
  writer.WriteInt64(records.size());
  for (QvRecord& record : records) writer.WriteRaw(record.ToBytes());
  return writer.TakeData();
}

std::vector<std::uint8_t> QvEncodeOptionalRecords(
    const std::vector<std::optional<QvRecord>>& records) {
  QvSystem::QvArchiveWriter writer;
  writer.WriteInt64(records.size());
  for (const std::optional<QvRecord>& record : records) {
    if (!record) {
      writer.WriteNull();
      continue;
    }
    // The records are const and ToBytes is not, so a copy is encoded; it lacks the "Flags.ID"
    // string. A list of A, absent, B gives 3, A, null, B, which keeps positions intact.
    QvRecord copy(*record);
    writer.WriteRaw(copy.ToBytes());
  }
  return writer.TakeData();
}

}  // namespace QvDataFlow

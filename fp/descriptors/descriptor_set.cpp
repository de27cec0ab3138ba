/*
 * Implements rows that either hold sorted keys with counts or hold one optional value per schema
 * column; a null schema_ marks the first form, and nearly every accessor branches on it. Raw keys
 * are counted first and then pass through FromCountedKeys, the one place where key/count rows are
 * validated. Schema-backed rows start in the builder, whose Set checks values as they arrive, so
 * Build and Subset can use the constructor that skips those checks. Both schema constructors
 * finish by deriving a spec for compact rows, which lets them answer the key/count accessors.
 */
#include "fp/descriptors/descriptor_set.h"

#include <cmath>
#include <limits>
#include <map>
#include <stdexcept>
#include <type_traits>  // one key-row constructor for the three key types
#include <utility>

namespace QvFP {

namespace {

// The key vector, the value type and the word of the messages, per key type.
template <class Key>
struct KeyTraits;
// kType is the value a spec must carry for keys of this C++ type. The primary template has no
// definition, so any other key type fails to compile.
template <>
struct KeyTraits<std::int64_t> {
  static constexpr DescriptorValueType kType = DescriptorValueType::Integer;
  static constexpr const char* kWord = "integer";
};
template <>
struct KeyTraits<double> {
  static constexpr DescriptorValueType kType = DescriptorValueType::Float;
  static constexpr const char* kWord = "float";
};
template <>
struct KeyTraits<std::string> {
  static constexpr DescriptorValueType kType = DescriptorValueType::String;
  static constexpr const char* kWord = "string";
};

// Must run before float keys are ordered: NaN compares false with everything, which would break
// the ordering std::map needs and the increasing-key test.
void CheckFinite(const std::vector<double>& keys) {
  for (const double key : keys)
    if (!std::isfinite(key)) throw std::invalid_argument("Descriptor float keys must be finite.");
}

// Distinct keys ascending with their numbers of occurrences. std::map keeps the first key
// of an equivalence class, so -0.0 met before 0.0 is the key stored.
template <class Key>
std::pair<std::vector<Key>, std::vector<std::uint32_t>> CountKeys(const std::vector<Key>& keys) {
  std::map<Key, std::uint32_t> counted;
  for (const Key& key : keys) {
    // try_emplace inserts a zero only for a new key and otherwise returns the existing count. Keys
    // 5, 3, 5 end as keys 3, 5 with counts 1, 2.
    std::uint32_t& count = counted.try_emplace(key, 0).first->second;
    // Tested before the increment, because an unsigned count would otherwise wrap to 0.
    if (count == std::numeric_limits<std::uint32_t>::max())
      throw std::overflow_error("Descriptor key count exceeds uint32 storage.");
    ++count;
  }
  std::pair<std::vector<Key>, std::vector<std::uint32_t>> result;
  result.first.reserve(counted.size());
  result.second.reserve(counted.size());
  for (auto& [key, count] : counted) {
    result.first.push_back(key);
    result.second.push_back(count);
  }
  return result;
}

// The shape is compared only if the column declares one; otherwise a value of any shape passes
// once its kind matches.
void CheckCell(const DescriptorDefinition& definition, const DescriptorValue& value) {
  if (value.Kind() != definition.value_kind)
    throw std::invalid_argument("Descriptor value kind does not match schema for " +
                                definition.name + ".");
  if (definition.shape && value.Shape() != *definition.shape)
    throw std::invalid_argument("Descriptor value shape does not match schema for " +
                                definition.name + ".");
}

template <class T>
std::uint64_t AddressOf(const T* pointer) {
  return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(pointer));
}

// data() on an empty vector may return a non-null pointer, so the empty case is mapped to null
// explicitly.
template <class T>
const T* DataOf(const std::vector<T>& values) {
  return values.empty() ? nullptr : values.data();
}

}  // namespace

// ---- key/count rows ----

template <class Key>
DescriptorSet DescriptorSet::FromCountedKeys(DescriptorSpec spec, std::vector<Key> keys,
                                             std::vector<std::uint32_t> counts) {
  using Traits = KeyTraits<Key>;
  if (spec.value_type != Traits::kType)
    throw std::invalid_argument(std::string("Descriptor ") + Traits::kWord +
                                " constructor requires matching value_type.");
  if constexpr (std::is_same_v<Key, double>) CheckFinite(keys);
  if (keys.size() != counts.size())
    throw std::invalid_argument("Descriptor keys and counts must have the same length.");
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (counts[i] == 0) throw std::invalid_argument("Descriptor counts must be positive.");
    // The negated comparison rejects equal keys as well as descending ones. For floats, -0.0
    // followed by 0.0 fails too, since neither is less than the other.
    if (i > 0 && !(keys[i - 1] < keys[i]))
      throw std::invalid_argument(std::string("Descriptor ") + Traits::kWord +
                                  " keys must be strictly increasing.");
  }
  DescriptorSet row;
  row.spec_ = std::move(spec);
  row.counts_ = std::move(counts);
  // if constexpr drops the two assignments whose types would not match. The other key vectors stay
  // empty, so equality can compare all three without asking for the type.
  if constexpr (std::is_same_v<Key, std::int64_t>) row.integer_keys_ = std::move(keys);
  if constexpr (std::is_same_v<Key, double>) row.float_keys_ = std::move(keys);
  if constexpr (std::is_same_v<Key, std::string>) row.string_keys_ = std::move(keys);
  return row;
}

DescriptorSet DescriptorSet::FromIntegers(DescriptorSpec spec,
                                          const std::vector<std::int64_t>& keys) {
  // Counting yields ascending distinct keys and counts of at least 1, so of the checks in
  // FromCountedKeys only the value type can still fail here.
  auto [distinct, counts] = CountKeys(keys);
  return FromCountedKeys(std::move(spec), std::move(distinct), std::move(counts));
}

DescriptorSet DescriptorSet::FromFloats(DescriptorSpec spec, const std::vector<double>& keys) {
  CheckFinite(keys);  // before the value type is looked at
  auto [distinct, counts] = CountKeys(keys);
  return FromCountedKeys(std::move(spec), std::move(distinct), std::move(counts));
}

DescriptorSet DescriptorSet::FromStrings(DescriptorSpec spec,
                                         const std::vector<std::string>& keys) {
  auto [distinct, counts] = CountKeys(keys);
  return FromCountedKeys(std::move(spec), std::move(distinct), std::move(counts));
}

DescriptorSet DescriptorSet::FromIntegerCounts(DescriptorSpec spec,
                                               const std::vector<std::int64_t>& keys,
                                               const std::vector<std::uint32_t>& counts) {
  // Passing the const references by value copies both vectors, so the caller's data is untouched.
  return FromCountedKeys(std::move(spec), keys, counts);
}

DescriptorSet DescriptorSet::FromFloatCounts(DescriptorSpec spec, const std::vector<double>& keys,
                                             const std::vector<std::uint32_t>& counts) {
  return FromCountedKeys(std::move(spec), keys, counts);
}

DescriptorSet DescriptorSet::FromStringCounts(DescriptorSpec spec,
                                              const std::vector<std::string>& keys,
                                              const std::vector<std::uint32_t>& counts) {
  return FromCountedKeys(std::move(spec), keys, counts);
}

// ---- schema-backed rows ----

DescriptorSet::DescriptorSet(DescriptorSchemaPtr schema, std::vector<DescriptorCell> cells,
                             std::string row_id) {
  if (!schema) throw std::invalid_argument("Descriptor set schema must not be null.");
  if (cells.size() != schema->Size())
    throw std::invalid_argument("Descriptor set value count must match schema size.");
  // Absent cells are skipped: a missing value is allowed in any column.
  for (std::size_t i = 0; i < cells.size(); ++i)
    if (cells[i]) CheckCell(schema->Definition(i), *cells[i]);
  schema_ = std::move(schema);
  cells_ = std::move(cells);
  row_id_ = std::move(row_id);
  // Needs schema_ and cells_ in place, because IsCompact reads both.
  SetCompactSpec();
}

// Does not compare the number of cells with the schema size; callers must pass exactly one cell
// per column, in column order.
DescriptorSet::DescriptorSet(DescriptorSchemaPtr schema, std::vector<DescriptorCell> cells,
                             std::string row_id, CheckedCells)
    : schema_(std::move(schema)), cells_(std::move(cells)), row_id_(std::move(row_id)) {
  SetCompactSpec();
}

// Rows that are not compact keep the default spec, which Spec and ValueType refuse to hand out. A
// row has no setters, so deriving this once at construction is enough.
void DescriptorSet::SetCompactSpec() {
  if (IsCompact()) {
    const DescriptorDefinition& column = schema_->Definition(0);
    // IsCompact has already ensured that the cell is present and of one of two kinds, so anything
    // but string keys means integer keys.
    spec_.value_type = cells_[0]->Kind() == DescriptorValueKind::CountedStringKeys
                           ? DescriptorValueType::String
                           : DescriptorValueType::Integer;
    spec_.source_name = column.source_name;
    spec_.source_type = column.source_type;
    spec_.source_version = column.source_version;
    spec_.parameters = column.parameters;
  }
}

const DescriptorSchema& DescriptorSet::Schema() const {
  if (!schema_) throw std::invalid_argument("Descriptor set does not have a schema.");
  return *schema_;
}

bool DescriptorSet::Has(const std::string& name) const {
  // Contains is asked first because IndexOf throws for an unknown name, while this method answers
  // false.
  if (!schema_ || !schema_->Contains(name)) return false;
  return cells_[schema_->IndexOf(name)].has_value();
}

// Key/count rows have no cells, so they answer false for each index.
bool DescriptorSet::Has(std::size_t index) const {
  return index < cells_.size() && cells_[index].has_value();
}

const DescriptorValue& DescriptorSet::Value(const std::string& name) const {
  return Value(Schema().IndexOf(name));
}

const DescriptorValue& DescriptorSet::Value(std::size_t index) const {
  // An index past the last column is reported as a missing value with std::invalid_argument, not
  // as std::out_of_range. An unknown name does give std::out_of_range, from IndexOf in the
  // overload above.
  if (!Has(index)) throw std::invalid_argument("Descriptor value is missing.");
  return *cells_[index];
}

DescriptorSet DescriptorSet::Subset(const std::vector<std::string>& names) const {
  const DescriptorSchema& schema = Schema();
  // Projecting first makes unknown or repeated names throw before any cell is copied. The cells
  // then follow the same name order, so each still sits under the definition it was checked
  // against, and the row id is carried over.
  DescriptorSchemaPtr projected = schema.Project(names);
  std::vector<DescriptorCell> cells;
  cells.reserve(names.size());
  for (const std::string& name : names) cells.push_back(cells_[schema.IndexOf(name)]);
  return DescriptorSet(std::move(projected), std::move(cells), row_id_, CheckedCells());
}

// Resolve keeps repeated indices, but the projection by name rejects duplicates: selecting column
// 2 twice throws std::invalid_argument.
DescriptorSet DescriptorSet::Subset(const DescriptorSelection& selection) const {
  const DescriptorSchema& schema = Schema();
  std::vector<std::string> names;
  for (const std::size_t index : selection.Resolve(schema))
    names.push_back(schema.Definition(index).name);
  return Subset(names);
}

// Counted float keys do not qualify, nor does a single column whose cell is absent. Such rows have
// no key/count view, and Size returns 1 for them, the column count.
bool DescriptorSet::IsCompact() const {
  if (!schema_ || cells_.size() != 1 || !cells_[0]) return false;
  const DescriptorValueKind kind = cells_[0]->Kind();
  return kind == DescriptorValueKind::CountedStringKeys ||
         kind == DescriptorValueKind::CountedIntegerKeys;
}

// ---- key/count view ----

void DescriptorSet::ThrowNotExposed(const char* what) {
  throw std::invalid_argument(std::string("Schema-backed descriptor rows do not expose ") + what +
                              ".");
}

void DescriptorSet::RequireKeyCountView(const char* what) const {
  if (!HasKeyCountView()) ThrowNotExposed(what);
}

const DescriptorSpec& DescriptorSet::Spec() const {
  RequireKeyCountView("DescriptorSpec");
  return spec_;
}

DescriptorValueType DescriptorSet::ValueType() const {
  RequireKeyCountView("DescriptorValueType");
  return spec_.value_type;
}

std::size_t DescriptorSet::Size() const {
  if (!schema_) {
    switch (spec_.value_type) {
      case DescriptorValueType::Integer: return integer_keys_.size();
      case DescriptorValueType::Float: return float_keys_.size();
      case DescriptorValueType::String: return string_keys_.size();
    }
    // Not reached by rows made here: the default spec says String, and FromCountedKeys accepts
    // only the three listed types.
    return 0;
  }
  if (IsCompact()) return Counts().size();
  return cells_.size();
}

std::uint64_t DescriptorSet::TotalCount() const {
  // Summed in 64 bits because two 32-bit counts can already exceed 32 bits. Counts throws for a
  // row without a key/count view.
  std::uint64_t total = 0;
  for (const std::uint32_t count : Counts()) total += count;
  return total;
}

const std::vector<std::string>& DescriptorSet::StringKeys() const {
  // A key/count row of another key type returns its empty vector here instead of throwing, whereas
  // a compact row of integer keys does throw.
  if (!schema_) return string_keys_;
  if (IsCompact() && cells_[0]->Kind() == DescriptorValueKind::CountedStringKeys)
    return cells_[0]->CountedStringKeys().keys;
  // Declared [[noreturn]], so the accessor may end here without returning a reference.
  ThrowNotExposed("string keys");
}

const std::vector<std::int64_t>& DescriptorSet::IntegerKeys() const {
  if (!schema_) return integer_keys_;
  if (IsCompact() && cells_[0]->Kind() == DescriptorValueKind::CountedIntegerKeys)
    return cells_[0]->CountedIntegerKeys().keys;
  ThrowNotExposed("integer keys");
}

const std::vector<double>& DescriptorSet::FloatKeys() const {
  if (!schema_) return float_keys_;
  // Compact rows never hold float keys, so each schema-backed row ends here.
  ThrowNotExposed("float keys");
}

const std::vector<std::uint32_t>& DescriptorSet::Counts() const {
  if (!schema_) return counts_;
  if (IsCompact()) {
    const DescriptorValue& value = *cells_[0];
    return value.Kind() == DescriptorValueKind::CountedStringKeys
               ? value.CountedStringKeys().counts
               : value.CountedIntegerKeys().counts;
  }
  ThrowNotExposed("key counts");
}

const std::uint32_t* DescriptorSet::CountData() const { return DataOf(Counts()); }
const std::int64_t* DescriptorSet::IntegerKeyData() const { return DataOf(IntegerKeys()); }
const double* DescriptorSet::FloatKeyData() const { return DataOf(FloatKeys()); }
std::uint64_t DescriptorSet::CountDataAddress() const { return AddressOf(CountData()); }
std::uint64_t DescriptorSet::IntegerKeyDataAddress() const { return AddressOf(IntegerKeyData()); }
std::uint64_t DescriptorSet::FloatKeyDataAddress() const { return AddressOf(FloatKeyData()); }

bool operator==(const DescriptorSet& a, const DescriptorSet& b) {
  // Uses SchemaPtr because Schema throws on a key/count row. A row with a schema and one without
  // are never equal, even if a compact row shows the same keys and counts.
  if (a.SchemaPtr() || b.SchemaPtr()) {
    if (!a.SchemaPtr() || !b.SchemaPtr()) return false;
    return SameDescriptorSchema(*a.SchemaPtr(), *b.SchemaPtr()) && a.RowId() == b.RowId() &&
           a.Cells() == b.Cells();
  }
  // Float keys compare with IEEE ==, as std::vector's == does element by element.
  return a.Spec() == b.Spec() && a.StringKeys() == b.StringKeys() &&
         a.IntegerKeys() == b.IntegerKeys() && a.FloatKeys() == b.FloatKeys() &&
         a.Counts() == b.Counts();
}

// ---- builder ----

DescriptorSetBuilder::DescriptorSetBuilder(DescriptorSchemaPtr schema,
                                           DescriptorPrerequisites available)
    : schema_(std::move(schema)), available_(available) {
  // Tests the member, since the parameter has already been moved from and is null by now.
  if (!schema_) throw std::invalid_argument("Descriptor set builder schema must not be null.");
  // Creates one empty optional per column, so a column that is never set is absent in the built
  // row.
  slots_.resize(schema_->Size());
}

void DescriptorSetBuilder::Set(const std::string& name, DescriptorValue value) {
  Set(schema_->IndexOf(name), std::move(value));
}

void DescriptorSetBuilder::Set(std::size_t index, DescriptorValue value) {
  // The lookup comes first, so a bad index throws std::out_of_range even when the value would be
  // dropped.
  const DescriptorDefinition& definition = schema_->Definition(index);
  // If the column needs bit 4 and only bit 1 is available, 4 & ~1 leaves 4 and the value is
  // dropped; the slot keeps what it had.
  if (!DescriptorPrerequisitesSatisfied(definition.prerequisites, available_)) return;
  // Checked before storing, so a rejected value leaves the slot as it was. A second accepted value
  // for the same column replaces the first.
  CheckCell(definition, value);
  // After the moving Build the slots are empty; they are recreated here on first use, before being
  // indexed.
  if (slots_.size() != schema_->Size()) slots_.resize(schema_->Size());
  slots_[index] = std::move(value);
}

DescriptorSet DescriptorSetBuilder::Build(std::string row_id) const& {
  // The slots were moved out and nothing was set since. This overload is const and cannot regrow
  // them, so it builds a row of absent cells of the right width.
  if (slots_.size() != schema_->Size())
    return DescriptorSet(schema_, std::vector<DescriptorCell>(schema_->Size()), std::move(row_id),
                         DescriptorSet::CheckedCells());
  return DescriptorSet(schema_, slots_, std::move(row_id), DescriptorSet::CheckedCells());
}

// The slots move into the row and are made again only if the builder is used again: a second
// full-width allocation per row would be freed unused by the usual one-row builder.
DescriptorSet DescriptorSetBuilder::Build(std::string row_id) && {
  std::vector<DescriptorCell> cells = std::move(slots_);
  // A moved-from vector is only guaranteed to be valid, not empty. Clearing it makes the size
  // tests in Set and the copying Build dependable.
  slots_.clear();
  // Changes nothing on the first call; on a repeated Build without Set in between it supplies the
  // absent cells, keeping one per column.
  cells.resize(schema_->Size());
  return DescriptorSet(schema_, std::move(cells), std::move(row_id), DescriptorSet::CheckedCells());
}

}  // namespace QvFP

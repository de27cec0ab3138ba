// Descriptor rows. One class, two forms: a schema-backed row (one optional value per column
// of a shared schema, made only by DescriptorSetBuilder) and a key/count row (sorted keys
// with positive counts under a DescriptorSpec). A one-column schema-backed row holding a
// counted-key value is "compact" and answers the key/count accessors as well.

#ifndef QV_FP_DESCRIPTORS_DESCRIPTOR_SET_H
#define QV_FP_DESCRIPTORS_DESCRIPTOR_SET_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fp/descriptors/descriptor_schema.h"
#include "fp/descriptors/descriptor_selection.h"
#include "fp/descriptors/descriptor_value.h"

namespace QvFP {

// The key type of a key/count row. The codes are exposed; never renumber.
enum class DescriptorValueType : std::uint32_t { Integer = 0, Float = 1, String = 2 };

// Where the keys of a key/count row come from.
struct DescriptorSpec {
  DescriptorValueType value_type = DescriptorValueType::String;
  std::string source_name;
  std::string source_type;
  std::string source_version;
  std::string parameters;

  friend bool operator==(const DescriptorSpec&, const DescriptorSpec&) = default;
};

using DescriptorCell = std::optional<DescriptorValue>;

class DescriptorSetBuilder;

class DescriptorSet {
 public:
  // A key/count row with value type String and no keys.
  DescriptorSet() = default;

  // Key/count rows from raw keys, each distinct key counted (0.0 and -0.0 are one key).
  static DescriptorSet FromIntegers(DescriptorSpec spec, const std::vector<std::int64_t>& keys);
  static DescriptorSet FromFloats(DescriptorSpec spec, const std::vector<double>& keys);
  static DescriptorSet FromStrings(DescriptorSpec spec, const std::vector<std::string>& keys);
  // Key/count rows from strictly increasing keys and their positive counts.
  static DescriptorSet FromIntegerCounts(DescriptorSpec spec,
                                         const std::vector<std::int64_t>& keys,
                                         const std::vector<std::uint32_t>& counts);
  static DescriptorSet FromFloatCounts(DescriptorSpec spec, const std::vector<double>& keys,
                                       const std::vector<std::uint32_t>& counts);
  static DescriptorSet FromStringCounts(DescriptorSpec spec, const std::vector<std::string>& keys,
                                        const std::vector<std::uint32_t>& counts);

  // Schema-backed access.
  const DescriptorSchema& Schema() const;
  const DescriptorSchemaPtr& SchemaPtr() const { return schema_; }
  const std::string& RowId() const { return row_id_; }
  const std::vector<DescriptorCell>& Cells() const { return cells_; }
  bool Has(const std::string& name) const;
  bool Has(std::size_t index) const;
  const DescriptorValue& Value(const std::string& name) const;
  const DescriptorValue& Value(std::size_t index) const;
  bool Bool(const std::string& name) const { return Value(name).AsBool(); }
  std::int64_t Int(const std::string& name) const { return Value(name).AsInt(); }
  double Float(const std::string& name) const { return Value(name).AsFloat(); }
  const std::string& String(const std::string& name) const { return Value(name).AsString(); }
  DescriptorSet Subset(const std::vector<std::string>& names) const;
  DescriptorSet Subset(const DescriptorSelection& selection) const;

  // A one-column schema-backed row whose present cell holds counted string or integer keys.
  bool IsCompact() const;
  // Key/count rows and compact rows; the key/count accessors below fail on every other row.
  bool HasKeyCountView() const { return !schema_ || IsCompact(); }

  // Key/count access.
  const DescriptorSpec& Spec() const;
  DescriptorValueType ValueType() const;
  // Keys of a key/count or compact row; the column count of any other schema-backed row.
  std::size_t Size() const;
  std::uint64_t TotalCount() const;
  const std::vector<std::string>& StringKeys() const;
  const std::vector<std::int64_t>& IntegerKeys() const;
  const std::vector<double>& FloatKeys() const;
  const std::vector<std::uint32_t>& Counts() const;
  // First elements, null when empty. Valid while the row lives unchanged.
  const std::uint32_t* CountData() const;
  const std::int64_t* IntegerKeyData() const;
  const double* FloatKeyData() const;
  std::uint64_t CountDataAddress() const;
  std::uint64_t IntegerKeyDataAddress() const;
  std::uint64_t FloatKeyDataAddress() const;

 private:
  friend class DescriptorSetBuilder;

  // A schema-backed row; checks every present cell against its column.
  DescriptorSet(DescriptorSchemaPtr schema, std::vector<DescriptorCell> cells, std::string row_id);
  // The same for cells already checked against these columns (builder slots, subsets).
  struct CheckedCells {};
  DescriptorSet(DescriptorSchemaPtr schema, std::vector<DescriptorCell> cells, std::string row_id,
                CheckedCells);
  void SetCompactSpec();

  template <class Key>
  static DescriptorSet FromCountedKeys(DescriptorSpec spec, std::vector<Key> keys,
                                       std::vector<std::uint32_t> counts);
  [[noreturn]] static void ThrowNotExposed(const char* what);
  void RequireKeyCountView(const char* what) const;

  DescriptorSpec spec_;
  std::vector<std::string> string_keys_;
  std::vector<std::int64_t> integer_keys_;
  std::vector<double> float_keys_;
  std::vector<std::uint32_t> counts_;
  DescriptorSchemaPtr schema_;
  std::vector<DescriptorCell> cells_;
  std::string row_id_;
};

// Schema-backed rows are equal over schemas of the same identifier and size, with equal row
// identifiers and cells; key/count rows over equal specs, keys and counts (row ids ignored).
bool operator==(const DescriptorSet& a, const DescriptorSet& b);

// The one way to make schema-backed rows: each value is checked against its column.
class DescriptorSetBuilder {
 public:
  explicit DescriptorSetBuilder(DescriptorSchemaPtr schema,
                                DescriptorPrerequisites available = kDescriptorPrerequisiteAll);

  void Set(const std::string& name, DescriptorValue value);
  // A value for a column whose prerequisites are not available is dropped unchecked.
  void Set(std::size_t index, DescriptorValue value);
  DescriptorPrerequisites AvailablePrerequisites() const { return available_; }
  const DescriptorSchema& Schema() const { return *schema_; }
  // The builder keeps its slots and may be filled further.
  DescriptorSet Build(std::string row_id = {}) const&;
  // Moves the slots into the row instead of copying them; every slot is then absent again.
  DescriptorSet Build(std::string row_id = {}) &&;

 private:
  DescriptorSchemaPtr schema_;
  std::vector<DescriptorCell> slots_;
  DescriptorPrerequisites available_;
};

}  // namespace QvFP

#endif

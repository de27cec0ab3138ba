// Descriptor schemas: the ordered, immutable column definitions of descriptor rows and
// batches, with name and group indices and the identifier by which holders decide that two
// schemas are the same (a 64-bit FNV-1a hash of a canonical text covering every field).

#ifndef QV_FP_DESCRIPTORS_DESCRIPTOR_SCHEMA_H
#define QV_FP_DESCRIPTORS_DESCRIPTOR_SCHEMA_H

#include <cstddef>
#include <cstdint>
#include <memory>   // schemas are shared as std::shared_ptr<const DescriptorSchema>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace QvFP {

// What a column or a value holds. The codes are stored and exposed; never renumber.
enum class DescriptorValueKind : std::uint32_t {
  Bool = 0,
  Int = 1,
  Float = 2,
  String = 3,
  FloatVector = 4,
  IntVector = 5,
  FloatMatrix = 6,
  IntMatrix = 7,
  CountedStringKeys = 8,
  CountedIntegerKeys = 9,
  CountedFloatKeys = 10,
  DenseBinaryFingerprint = 11,
  SparseBinaryFingerprint = 12,
  DenseCountFingerprint = 13,
  SparseCountFingerprint = 14,
};

// The kind's name as the canonical schema text writes it ("float", "counted_string_keys").
// Throws std::invalid_argument for a code outside 0 to 14.
const char* descriptor_value_kind_name(DescriptorValueKind kind);

// True for codes 0 to 14.
bool IsValidDescriptorValueKind(DescriptorValueKind kind);

// Bits an input molecule must already provide before a descriptor can be computed.
using DescriptorPrerequisites = std::uint32_t;
inline constexpr DescriptorPrerequisites kDescriptorPrerequisiteNone = 0;
inline constexpr DescriptorPrerequisites kDescriptorPrerequisiteGraph = 1;
inline constexpr DescriptorPrerequisites kDescriptorPrerequisiteCoordinates2D = 2;
inline constexpr DescriptorPrerequisites kDescriptorPrerequisiteCoordinates3D = 4;
inline constexpr DescriptorPrerequisites kDescriptorPrerequisiteAll = 0xFFFFFFFFu;

constexpr bool DescriptorPrerequisitesSatisfied(DescriptorPrerequisites required,
                                                DescriptorPrerequisites available) {
  return (required & ~available) == 0;
}
constexpr DescriptorPrerequisites MissingDescriptorPrerequisites(
    DescriptorPrerequisites required, DescriptorPrerequisites available) {
  return required & ~available;
}

// Dimensions of a matrix value; empty for scalars and vectors.
struct DescriptorShape {
  std::vector<std::uint64_t> dimensions;

  friend bool operator==(const DescriptorShape&, const DescriptorShape&) = default;
};

// One column.
struct DescriptorDefinition {
  std::string name;
  DescriptorValueKind value_kind = DescriptorValueKind::Float;
  std::string group;  // empty: no group
  std::string source_name;
  std::string source_type;
  std::string source_version;
  std::string parameters;
  std::string units;
  std::string description;
  DescriptorPrerequisites prerequisites = kDescriptorPrerequisiteNone;
  std::optional<DescriptorShape> shape;  // absent: no shape required
  // Columns of different sources with the same non-empty id compute the same value; the
  // calculator keeps only the first of them.
  std::string canonical_id;
};

class DescriptorSchema {
 public:
  // Validates and indexes the definitions; throws on the first bad one (see the .cpp).
  explicit DescriptorSchema(std::vector<DescriptorDefinition> definitions);

  std::size_t Size() const { return definitions_.size(); }
  // 16 lowercase hexadecimal digits.
  const std::string& SchemaId() const { return schema_id_; }
  const DescriptorDefinition& Definition(std::size_t index) const;
  const std::vector<DescriptorDefinition>& Definitions() const { return definitions_; }
  std::size_t IndexOf(const std::string& name) const;
  bool Contains(const std::string& name) const;
  // Indices of the group's columns, ascending; empty for the empty or an unknown group.
  std::vector<std::size_t> IndicesForGroup(const std::string& group) const;
  // The named definitions, in the order of the names, as a schema of its own.
  std::shared_ptr<const DescriptorSchema> Project(const std::vector<std::string>& names) const;

 private:
  std::vector<DescriptorDefinition> definitions_;
  std::unordered_map<std::string, std::size_t> name_index_;
  std::unordered_map<std::string, std::vector<std::size_t>> group_index_;
  std::string schema_id_;
};

using DescriptorSchemaPtr = std::shared_ptr<const DescriptorSchema>;

// Whether two schemas describe the same columns. The identifier is only a 64-bit hash, so the
// column count must agree too before anyone indexes cells of one by columns of the other.
bool SameDescriptorSchema(const DescriptorSchema& a, const DescriptorSchema& b);

class DescriptorSchemaBuilder {
 public:
  DescriptorSchemaBuilder() = default;
  // Appends without checking; Build checks.
  void Add(DescriptorDefinition definition);
  // A schema of a copy of the list; the builder keeps its list.
  DescriptorSchemaPtr Build() const;

 private:
  std::vector<DescriptorDefinition> definitions_;
};

// One column of a source's published table; the source adds its name and version.
struct DescriptorTableRow {
  std::string name;
  DescriptorValueKind value_kind = DescriptorValueKind::Float;
  std::string group;        // the source's prefix and the group name
  std::string source_type;  // the group name
  std::string parameters;   // compact JSON with sorted keys, or empty
  std::string description;  // bytes as published
  std::string canonical_id;
  DescriptorPrerequisites prerequisites = kDescriptorPrerequisiteNone;
};

// The schema of a source's table, every definition carrying the source's name and version.
DescriptorSchemaPtr build_schema_from_table(const std::vector<DescriptorTableRow>& table,
                                            const std::string& source_name,
                                            const std::string& source_version);

// IndexOf of each name, in order; throws std::out_of_range at the first unknown name.
std::vector<std::size_t> schema_indices_for_names(const DescriptorSchema& schema,
                                                  const std::vector<std::string>& names);

}  // namespace QvFP

#endif

/*
 * Turns a list of column definitions into an immutable schema that can be looked up by name and by
 * group. The constructor checks each definition while filling both indices and then hashes the
 * whole list into the identifier, so a finished schema has non-empty, unique names and valid
 * kinds. Project, the builder and the table function all end in that constructor and get the same
 * checks. The hash reads fields and columns in a fixed order, so reordering columns changes the
 * text it covers, and SameDescriptorSchema compares that identifier instead of visiting the
 * columns.
 */
#include "fp/descriptors/descriptor_schema.h"

#include <limits>
#include <stdexcept>
#include <utility>

namespace QvFP {

namespace {

// Indexed by the numeric kind code, so the order must follow the enum. These words also enter the
// hashed schema text: rewording one changes the identifier of each schema that uses that kind.
constexpr const char* kKindNames[] = {
    "bool",
    "int",
    "float",
    "string",
    "float_vector",
    "int_vector",
    "float_matrix",
    "int_matrix",
    "counted_string_keys",
    "counted_integer_keys",
    "counted_float_keys",
    "dense_binary_fingerprint",
    "sparse_binary_fingerprint",
    "dense_count_fingerprint",
    "sparse_count_fingerprint",
};
// Also the upper bound for valid codes: a new kind is rejected until its name is added to the
// table.
constexpr std::uint32_t kKindCount = sizeof(kKindNames) / sizeof(kKindNames[0]);

// 64-bit FNV-1a over the canonical text, fed piece by piece so the text is never built.
class CanonicalTextHash {
 public:
  void Bytes(std::string_view bytes) {
    for (const char c : bytes) {
      // Without the cast, a byte above 0x7f would be sign-extended where char is signed and flip
      // the upper hash bits, making identifiers differ between platforms.
      hash_ ^= static_cast<unsigned char>(c);
      hash_ *= 0x100000001b3ull;
    }
  }
  // Decimal digits with no terminator: 1 then 23 would hash like 12 then 3, so callers must put a
  // separator between numbers.
  void Number(std::uint64_t value) { Bytes(std::to_string(value)); }
  // Length-prefixed, so no byte of the string needs escaping.
  void Counted(const std::string& text) {
    // "float" is fed as 5:float and an empty string as 0:, so text cannot run over into the next
    // field.
    Number(text.size());
    Bytes(":");
    Bytes(text);
  }
  std::string Hex() const {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text(16, '0');
    // Fills from the right, lowest four bits last in the text; shift reaches 60 at i = 0. Leading
    // zeros stay, keeping the length at 16.
    for (int i = 15, shift = 0; i >= 0; --i, shift += 4) text[i] = kDigits[(hash_ >> shift) & 15];
    return text;
  }

 private:
  std::uint64_t hash_ = 0xcbf29ce484222325ull;
};

// The order of the segments is fixed by the stored identifiers: canonical_id comes before
// the prerequisites and the shape, unlike the field order of the record.
std::string ComputeSchemaId(const std::vector<DescriptorDefinition>& definitions) {
  CanonicalTextHash hash;
  hash.Bytes("qvfp-descriptor-schema-v1\n");
  for (const DescriptorDefinition& d : definitions) {
    hash.Counted(d.name);
    hash.Bytes("|");
    hash.Bytes(descriptor_value_kind_name(d.value_kind));
    hash.Bytes("|");
    for (const std::string* text : {&d.group, &d.source_name, &d.source_type, &d.source_version,
                                    &d.parameters, &d.units, &d.description, &d.canonical_id}) {
      hash.Counted(*text);
      hash.Bytes("|");
    }
    hash.Number(d.prerequisites);
    hash.Bytes("|");
    // An absent shape gives "-", which no dimension count can produce; dimensions 3 and 4 give
    // 2:3:4.
    if (!d.shape) {
      hash.Bytes("-");
    } else {
      hash.Number(d.shape->dimensions.size());
      for (const std::uint64_t dimension : d.shape->dimensions) {
        hash.Bytes(":");
        hash.Number(dimension);
      }
    }
    hash.Bytes("\n");
  }
  return hash.Hex();
}

void CheckShape(const DescriptorShape& shape) {
  if (shape.dimensions.empty())
    throw std::invalid_argument("Descriptor schema shape must not be empty.");
  std::uint64_t product = 1;
  for (const std::uint64_t dimension : shape.dimensions) {
    if (dimension == 0)
      throw std::invalid_argument("Descriptor schema shape dimensions must be positive.");
    // Dividing avoids the overflow it tests for: with product 2^63 and dimension 2, max / 2 is
    // 2^63 - 1, which is smaller, so it throws. The zero check above must stay first, or this
    // would divide by zero.
    if (std::numeric_limits<std::uint64_t>::max() / dimension < product)
      throw std::overflow_error("Descriptor schema shape is too large.");
    product *= dimension;
  }
}

}  // namespace

bool IsValidDescriptorValueKind(DescriptorValueKind kind) {
  return static_cast<std::uint32_t>(kind) < kKindCount;
}

const char* descriptor_value_kind_name(DescriptorValueKind kind) {
  if (!IsValidDescriptorValueKind(kind))
    throw std::invalid_argument("Descriptor value kind is invalid.");
  return kKindNames[static_cast<std::uint32_t>(kind)];
}

DescriptorSchema::DescriptorSchema(std::vector<DescriptorDefinition> definitions)
    : definitions_(std::move(definitions)) {
  name_index_.reserve(definitions_.size());
  for (std::size_t i = 0; i < definitions_.size(); ++i) {
    const DescriptorDefinition& d = definitions_[i];
    if (d.name.empty()) throw std::invalid_argument("Descriptor schema names must be non-empty.");
    if (!IsValidDescriptorValueKind(d.value_kind))
      throw std::invalid_argument("Descriptor value kind is invalid.");
    if (d.shape) CheckShape(*d.shape);
    // emplace leaves an existing entry alone and reports false, which is how a repeated name is
    // found.
    if (!name_index_.emplace(d.name, i).second)
      throw std::invalid_argument("Descriptor schema names must be unique.");
    // Since i only grows, each group's list comes out ascending without sorting.
    if (!d.group.empty()) group_index_[d.group].push_back(i);
  }
  schema_id_ = ComputeSchemaId(definitions_);
}

const DescriptorDefinition& DescriptorSchema::Definition(std::size_t index) const {
  if (index >= definitions_.size())
    throw std::out_of_range("Descriptor schema index is out of range.");
  return definitions_[index];
}

std::size_t DescriptorSchema::IndexOf(const std::string& name) const {
  const auto found = name_index_.find(name);
  if (found == name_index_.end())
    throw std::out_of_range("Descriptor schema name was not found.");
  return found->second;
}

bool DescriptorSchema::Contains(const std::string& name) const {
  return name_index_.find(name) != name_index_.end();
}

std::vector<std::size_t> DescriptorSchema::IndicesForGroup(const std::string& group) const {
  const auto found = group_index_.find(group);
  return found == group_index_.end() ? std::vector<std::size_t>() : found->second;
}

// An unknown name throws std::out_of_range from IndexOf; a repeated one passes this loop but
// throws std::invalid_argument in the constructor, as names must be unique.
DescriptorSchemaPtr DescriptorSchema::Project(const std::vector<std::string>& names) const {
  std::vector<DescriptorDefinition> projected;
  projected.reserve(names.size());
  for (const std::string& name : names) projected.push_back(definitions_[IndexOf(name)]);
  return std::make_shared<const DescriptorSchema>(std::move(projected));
}

bool SameDescriptorSchema(const DescriptorSchema& a, const DescriptorSchema& b) {
  return &a == &b || (a.Size() == b.Size() && a.SchemaId() == b.SchemaId());
}

void DescriptorSchemaBuilder::Add(DescriptorDefinition definition) {
  definitions_.push_back(std::move(definition));
}

DescriptorSchemaPtr DescriptorSchemaBuilder::Build() const {
  return std::make_shared<const DescriptorSchema>(definitions_);
}

std::vector<std::size_t> schema_indices_for_names(const DescriptorSchema& schema,
                                                  const std::vector<std::string>& names) {
  std::vector<std::size_t> indices;
  indices.reserve(names.size());
  for (const std::string& name : names) indices.push_back(schema.IndexOf(name));
  return indices;
}

// units and shape are not part of a table row and keep their defaults, so they enter the hash as
// an empty string and "-".
DescriptorSchemaPtr build_schema_from_table(const std::vector<DescriptorTableRow>& table,
                                            const std::string& source_name,
                                            const std::string& source_version) {
  std::vector<DescriptorDefinition> definitions;
  definitions.reserve(table.size());
  for (const DescriptorTableRow& row : table) {
    DescriptorDefinition definition;
    definition.name = row.name;
    definition.value_kind = row.value_kind;
    definition.group = row.group;
    definition.source_name = source_name;
    definition.source_type = row.source_type;
    definition.source_version = source_version;
    definition.parameters = row.parameters;
    definition.description = row.description;
    definition.prerequisites = row.prerequisites;
    definition.canonical_id = row.canonical_id;
    definitions.push_back(std::move(definition));
  }
  return std::make_shared<const DescriptorSchema>(std::move(definitions));
}

}  // namespace QvFP

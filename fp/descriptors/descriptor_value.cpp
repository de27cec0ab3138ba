/*
 * Builds typed descriptor values and reads them back. Each factory pairs a kind tag with the
 * variant alternative that holds its payload; the matrix and counted-key factories first check
 * their input and throw before a value exists. Accessors test the tag before touching the variant,
 * so a wrong request ends in an exception that names the expected kind. A vector and a matrix of
 * the same element type share one alternative, so the tag and the shape are what tell them apart.
 */
#include "fp/descriptors/descriptor_value.h"

#include <limits>
#include <stdexcept>
#include <utility>

namespace QvFP {

namespace {

// Requires the product of the dimensions to equal the number of flat values: {2, 3} needs exactly
// 6. An empty shape is refused because the product would stay at 1 and a single value would pass
// as a matrix without dimensions.
void CheckMatrix(const std::vector<std::uint64_t>& dimensions, std::size_t value_count) {
  if (dimensions.empty())
    throw std::invalid_argument("Descriptor matrix shape must not be empty.");
  std::uint64_t product = 1;
  for (const std::uint64_t dimension : dimensions) {
    if (dimension == 0)
      throw std::invalid_argument("Descriptor matrix dimensions must be positive.");
    // Tests for overflow before multiplying, since unsigned multiplication wraps silently. With
    // product 2^32 and dimension 2^32 the quotient is 2^32 - 1, which is less than the product, so
    // it throws. The zero test above must come first, or this would divide by zero.
    if (std::numeric_limits<std::uint64_t>::max() / dimension < product)
      throw std::overflow_error("Descriptor matrix shape is too large.");
    product *= dimension;
  }
  // Every dimension is at least 1 here, so the product is too, and an empty value list is refused
  // for every shape.
  if (product != value_count)
    throw std::invalid_argument("Descriptor matrix shape does not match value count.");
}

// Strings compare as unsigned bytes, which std::string's operator< does.
template <class Key>
void CheckCountedKeys(const char* prefix, const std::vector<Key>& keys,
                      const std::vector<std::uint32_t>& counts) {
  // The loop below indexes both vectors with the same i, so their lengths must agree before it
  // starts.
  if (keys.size() != counts.size())
    throw std::invalid_argument(std::string(prefix) +
                                " descriptor keys and counts must have the same length.");
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (counts[i] == 0)
      throw std::invalid_argument(std::string(prefix) + " descriptor counts must be positive.");
    // Comparing neighbours is enough to prove the whole order. The negated < refuses equal keys as
    // well as descending ones: {3, 5} passes, {3, 3} and {5, 3} throw, so a repeated key has to
    // arrive merged into one count.
    if (i > 0 && !(keys[i - 1] < keys[i]))
      throw std::invalid_argument(std::string(prefix) +
                                  " descriptor keys must be strictly increasing.");
  }
}

// Being noreturn, it lets an accessor go straight on to std::get after the kind test without an
// else branch.
[[noreturn]] void WrongKind(const char* word) {
  throw std::invalid_argument(std::string("Descriptor value is not ") + word + ".");
}

}  // namespace

// The variant comparison in DescriptorValue::operator== needs an == for each alternative, and this
// one serves the string-key payload. Order matters in both vectors, which is enough because
// factory-made keys are sorted.
bool operator==(const CountedStringKeyValues& a, const CountedStringKeyValues& b) {
  return a.keys == b.keys && a.counts == b.counts;
}

bool operator==(const CountedIntegerKeyValues& a, const CountedIntegerKeyValues& b) {
  return a.keys == b.keys && a.counts == b.counts;
}

// The argument's exact type selects the variant alternative, so it must stay bool to match what
// AsBool reads back.
DescriptorValue DescriptorValue::Bool(bool value) {
  return DescriptorValue(DescriptorValueKind::Bool, value);
}

DescriptorValue DescriptorValue::Int(std::int64_t value) {
  return DescriptorValue(DescriptorValueKind::Int, value);
}

DescriptorValue DescriptorValue::Float(double value) {
  return DescriptorValue(DescriptorValueKind::Float, value);
}

DescriptorValue DescriptorValue::String(std::string value) {
  return DescriptorValue(DescriptorValueKind::String, std::move(value));
}

// Takes the vector by value and moves it on, so a caller passing a temporary pays for no copy. An
// empty vector is accepted, and the shape keeps its default.
DescriptorValue DescriptorValue::FloatVector(std::vector<double> values) {
  return DescriptorValue(DescriptorValueKind::FloatVector, std::move(values));
}

DescriptorValue DescriptorValue::IntVector(std::vector<std::int64_t> values) {
  return DescriptorValue(DescriptorValueKind::IntVector, std::move(values));
}

DescriptorValue DescriptorValue::FloatMatrix(std::vector<std::uint64_t> dimensions,
                                             std::vector<double> values) {
  // The check has to run before the moves below, because it reads the dimensions and the value
  // count that those moves take away.
  CheckMatrix(dimensions, values.size());
  return DescriptorValue(DescriptorValueKind::FloatMatrix, std::move(values),
                         DescriptorShape{std::move(dimensions)});
}

DescriptorValue DescriptorValue::IntMatrix(std::vector<std::uint64_t> dimensions,
                                           std::vector<std::int64_t> values) {
  CheckMatrix(dimensions, values.size());
  return DescriptorValue(DescriptorValueKind::IntMatrix, std::move(values),
                         DescriptorShape{std::move(dimensions)});
}

DescriptorValue DescriptorValue::CountedStringKeys(std::vector<std::string> keys,
                                                   std::vector<std::uint32_t> counts) {
  // Checked while keys and counts are still intact; the moves below empty them.
  CheckCountedKeys("String-key", keys, counts);
  return DescriptorValue(DescriptorValueKind::CountedStringKeys,
                         CountedStringKeyValues{std::move(keys), std::move(counts)});
}

DescriptorValue DescriptorValue::CountedIntegerKeys(std::vector<std::int64_t> keys,
                                                    std::vector<std::uint32_t> counts) {
  CheckCountedKeys("Integer-key", keys, counts);
  return DescriptorValue(DescriptorValueKind::CountedIntegerKeys,
                         CountedIntegerKeyValues{std::move(keys), std::move(counts)});
}

bool DescriptorValue::AsBool() const {
  // Testing the kind first gives a std::invalid_argument with a readable message where std::get
  // alone would throw std::bad_variant_access.
  if (kind_ != DescriptorValueKind::Bool) WrongKind("bool");
  return std::get<bool>(storage_);
}

std::int64_t DescriptorValue::AsInt() const {
  if (kind_ != DescriptorValueKind::Int) WrongKind("int");
  return std::get<std::int64_t>(storage_);
}

double DescriptorValue::AsFloat() const {
  if (kind_ != DescriptorValueKind::Float) WrongKind("float");
  return std::get<double>(storage_);
}

// The reference points into this object's storage, so it must not be used after the value is
// destroyed or assigned to.
const std::string& DescriptorValue::AsString() const {
  if (kind_ != DescriptorValueKind::String) WrongKind("string");
  return std::get<std::string>(storage_);
}

const std::vector<std::int64_t>& DescriptorValue::AsIntVector() const {
  // Both kinds store the same alternative, so one std::get serves them. A caller that needs rows
  // and columns has to read Shape() as well.
  if (kind_ != DescriptorValueKind::IntVector && kind_ != DescriptorValueKind::IntMatrix)
    throw std::invalid_argument("Descriptor value is not an int vector or matrix.");
  return std::get<std::vector<std::int64_t>>(storage_);
}

const std::vector<double>& DescriptorValue::AsFloatVector() const {
  if (kind_ != DescriptorValueKind::FloatVector && kind_ != DescriptorValueKind::FloatMatrix)
    throw std::invalid_argument("Descriptor value is not a float vector or matrix.");
  return std::get<std::vector<double>>(storage_);
}

// Shares its name with the static factory; the empty argument list selects this accessor. In the
// result, counts[i] belongs to keys[i].
const CountedStringKeyValues& DescriptorValue::CountedStringKeys() const {
  if (kind_ != DescriptorValueKind::CountedStringKeys) WrongKind("counted string keys");
  return std::get<CountedStringKeyValues>(storage_);
}

const CountedIntegerKeyValues& DescriptorValue::CountedIntegerKeys() const {
  if (kind_ != DescriptorValueKind::CountedIntegerKeys) WrongKind("counted integer keys");
  return std::get<CountedIntegerKeyValues>(storage_);
}

// Storage alone is not enough: an IntVector {1, 2, 3, 4} and a 2x2 IntMatrix of the same numbers
// hold equal variants and differ in kind, while a 2x3 and a 3x2 matrix differ in shape.
bool DescriptorValue::operator==(const DescriptorValue& other) const {
  // The variant compares alternatives first, then payloads with their own ==, which for
  // doubles and vectors of doubles is IEEE equality (NaN never equal, 0.0 == -0.0).
  return kind_ == other.kind_ && shape_ == other.shape_ && storage_ == other.storage_;
}

}  // namespace QvFP

// Descriptor values: one immutable, typed cell of a descriptor row. Values are made only by
// validating factories and read only through accessors that refuse the wrong kind.

#ifndef QV_FP_DESCRIPTORS_DESCRIPTOR_VALUE_H
#define QV_FP_DESCRIPTORS_DESCRIPTOR_VALUE_H

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "fp/descriptors/descriptor_schema.h"  // DescriptorValueKind, DescriptorShape

namespace QvFP {

// Keys in strictly increasing byte order with counts of at least 1 (when made by a factory).
struct CountedStringKeyValues {
  std::vector<std::string> keys;
  std::vector<std::uint32_t> counts;
  std::size_t size() const { return keys.size(); }
};

// Keys in strictly increasing signed order with counts of at least 1 (when made by a factory).
struct CountedIntegerKeyValues {
  std::vector<std::int64_t> keys;
  std::vector<std::uint32_t> counts;
  std::size_t size() const { return keys.size(); }
};

bool operator==(const CountedStringKeyValues& a, const CountedStringKeyValues& b);
bool operator==(const CountedIntegerKeyValues& a, const CountedIntegerKeyValues& b);

// The alternatives in their stored order: kind FloatVector stores alternative 5 and kind
// IntVector alternative 4.
using DescriptorScalarStorage =
    std::variant<bool, std::int64_t, double, std::string, std::vector<std::int64_t>,
                 std::vector<double>, CountedStringKeyValues, CountedIntegerKeyValues>;

class DescriptorValue {
 public:
  static DescriptorValue Bool(bool value);
  static DescriptorValue Int(std::int64_t value);
  static DescriptorValue Float(double value);
  static DescriptorValue String(std::string value);
  static DescriptorValue FloatVector(std::vector<double> values);
  static DescriptorValue IntVector(std::vector<std::int64_t> values);
  // The values are flat; the product of the dimensions must equal their count.
  static DescriptorValue FloatMatrix(std::vector<std::uint64_t> dimensions,
                                     std::vector<double> values);
  static DescriptorValue IntMatrix(std::vector<std::uint64_t> dimensions,
                                   std::vector<std::int64_t> values);
  static DescriptorValue CountedStringKeys(std::vector<std::string> keys,
                                           std::vector<std::uint32_t> counts);
  static DescriptorValue CountedIntegerKeys(std::vector<std::int64_t> keys,
                                            std::vector<std::uint32_t> counts);

  DescriptorValueKind Kind() const { return kind_; }
  const DescriptorShape& Shape() const { return shape_; }
  const DescriptorScalarStorage& Storage() const { return storage_; }

  bool AsBool() const;
  std::int64_t AsInt() const;
  double AsFloat() const;
  const std::string& AsString() const;
  // Vector or matrix values; a matrix gives its flat values.
  const std::vector<std::int64_t>& AsIntVector() const;
  const std::vector<double>& AsFloatVector() const;
  const CountedStringKeyValues& CountedStringKeys() const;
  const CountedIntegerKeyValues& CountedIntegerKeys() const;

  // Doubles compare numerically: NaN equals nothing, +0.0 equals -0.0.
  bool operator==(const DescriptorValue& other) const;
  bool operator!=(const DescriptorValue& other) const { return !(*this == other); }

 private:
  DescriptorValue(DescriptorValueKind kind, DescriptorScalarStorage storage,
                  DescriptorShape shape = {})
      : kind_(kind), storage_(std::move(storage)), shape_(std::move(shape)) {}

  DescriptorValueKind kind_;
  DescriptorScalarStorage storage_;
  DescriptorShape shape_;
};

}  // namespace QvFP

#endif

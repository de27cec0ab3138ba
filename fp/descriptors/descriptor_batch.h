// Descriptor batches: many rows stored column by column for the kernels. A schema-backed
// batch keeps one typed value store and one validity store per scalar column; a legacy batch
// keeps key/count rows end to end in compressed-row form. The first row (or the constructor)
// fixes the form. ToNumericMatrix turns selected numeric columns into a dense row-major matrix.

#ifndef QV_FP_DESCRIPTORS_DESCRIPTOR_BATCH_H
#define QV_FP_DESCRIPTORS_DESCRIPTOR_BATCH_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fp/descriptors/descriptor_schema.h"
#include "fp/descriptors/descriptor_selection.h"
#include "fp/descriptors/descriptor_set.h"

namespace QvFP {

// One scalar column. Only the value vector of the column's kind grows; it has one entry per
// row, a missing value stored as 0, 0.0, false or the empty string.
struct DescriptorBatchColumn {
  DescriptorValueKind kind = DescriptorValueKind::Float;
  std::vector<std::uint8_t> validity;  // 1 present, 0 missing
  std::vector<std::int64_t> int_values;
  std::vector<double> float_values;
  std::vector<std::uint8_t> bool_values;
  std::vector<std::string> string_values;

  // Doubles compare with IEEE ==, so a present NaN makes two columns unequal.
  friend bool operator==(const DescriptorBatchColumn&, const DescriptorBatchColumn&) = default;
};

// Selected numeric columns, row-major; missing cells hold 0.0 with validity 0.
struct DescriptorNumericMatrix {
  std::vector<double> values;
  std::vector<std::uint8_t> validity;
  std::vector<std::string> names;
  std::size_t rows = 0;
  std::size_t columns = 0;
};

class DescriptorBatch {
 public:
  // Undecided: the first appended row fixes the form.
  DescriptorBatch() = default;
  // A legacy batch of rows under this spec.
  explicit DescriptorBatch(DescriptorSpec spec);
  static DescriptorBatch Empty(DescriptorSchemaPtr schema);
  static DescriptorBatch FromDescriptorSets(const std::vector<DescriptorSet>& rows);

  // Adds one row; on failure the batch is left as it was.
  void Append(const DescriptorSet& row);
  // Room for this many rows in total, so appending them does not reallocate.
  void Reserve(std::size_t rows);

  bool IsSchemaBacked() const { return schema_ != nullptr; }
  std::size_t Size() const;

  // Schema-backed access.
  const DescriptorSchemaPtr& Schema() const;
  const std::vector<std::string>& RowIds() const;
  const std::vector<DescriptorBatchColumn>& Columns() const;
  std::vector<double> FloatColumn(const std::string& name) const;
  std::vector<std::int64_t> IntColumn(const std::string& name) const;
  std::vector<std::uint8_t> BoolColumn(const std::string& name) const;
  std::vector<std::string> StringColumn(const std::string& name) const;
  std::vector<std::uint8_t> ColumnValidity(const std::string& name) const;
  DescriptorBatch Subset(const DescriptorSelection& selection) const;
  DescriptorNumericMatrix ToNumericMatrix(const DescriptorSelection& selection) const;

  // Legacy access.
  bool HasSpec() const { return has_spec_; }
  const DescriptorSpec& Spec() const;
  DescriptorValueType ValueType() const;
  const std::vector<std::string>& StringKeys() const;
  const std::vector<std::int64_t>& IntegerKeys() const;
  const std::vector<double>& FloatKeys() const;
  const std::vector<std::uint32_t>& Counts() const;
  const std::vector<std::uint64_t>& RowOffsets() const;
  std::size_t EntryCount() const;
  std::uint64_t RowOffset(std::size_t row) const;  // row may equal Size()
  std::uint64_t RowEntryCount(std::size_t row) const;
  // First elements, null when empty. Nothing tracks these pointers: they are invalid after
  // the next Append or Reserve, and when the batch is destroyed.
  const std::uint32_t* CountData() const;
  const std::uint64_t* RowOffsetData() const;
  const std::int64_t* IntegerKeyData() const;
  const double* FloatKeyData() const;
  std::uint64_t CountDataAddress() const;
  std::uint64_t RowOffsetDataAddress() const;
  std::uint64_t IntegerKeyDataAddress() const;
  std::uint64_t FloatKeyDataAddress() const;

  friend bool operator==(const DescriptorBatch& a, const DescriptorBatch& b);

 private:
  void SetUpColumns(const DescriptorSchemaPtr& schema);
  void AppendLegacy(const DescriptorSet& row);
  void AppendSchemaBacked(const DescriptorSet& row);
  void RequireSchema() const;
  void RequireLegacy() const;
  const DescriptorBatchColumn& ColumnOfKind(const std::string& name,
                                            DescriptorValueKind kind) const;

  DescriptorSpec spec_;
  std::vector<std::string> string_keys_;
  std::vector<std::int64_t> integer_keys_;
  std::vector<double> float_keys_;
  std::vector<std::uint32_t> counts_;
  std::vector<std::uint64_t> row_offsets_{0};
  bool has_spec_ = false;
  DescriptorSchemaPtr schema_;
  std::vector<std::string> row_ids_;
  std::vector<DescriptorBatchColumn> columns_;
};

}  // namespace QvFP

#endif

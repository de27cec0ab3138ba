/*
 * Collects descriptor rows into a batch held in one of two forms: typed columns with a validity
 * byte per cell, or compressed rows made of keys, counts and row offsets. A schema or spec given
 * up front fixes the form, otherwise the first appended row does, and later rows must agree with
 * it. An append that throws while storing cuts the vectors back to their former sizes, so the
 * batch keeps whole rows. Accessors of one form throw on a batch of the other, and the column form
 * can also be subset by column or exported as a row-major numeric matrix.
 */
#include "fp/descriptors/descriptor_batch.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <utility>

namespace QvFP {

namespace {

// Rows that answer the key/count accessors (key/count rows and compact rows) go to the
// compressed-row form; every other schema-backed row to the column stores.
bool AppendsAsSchemaBacked(const DescriptorSet& row) {
  // A schema alone does not decide the form: a row may have one and still answer the key accessors
  // that AppendLegacy reads.
  return row.SchemaPtr() && !row.HasKeyCountView();
}

// These are the kinds that have a value vector in a batch column. A kind added here also needs a
// case in VisitValues and in AppendSchemaBacked.
bool IsScalarKind(DescriptorValueKind kind) {
  return kind == DescriptorValueKind::Bool || kind == DescriptorValueKind::Int ||
         kind == DescriptorValueKind::Float || kind == DescriptorValueKind::String;
}

// Calls visit with the value vector of the column's kind (nothing for a non-scalar kind).
template <class Column, class Visit>
void VisitValues(Column& column, Visit&& visit) {
  // Column is a template parameter so that const and mutable columns share this one switch.
  switch (column.kind) {
    case DescriptorValueKind::Bool: visit(column.bool_values); break;
    case DescriptorValueKind::Int: visit(column.int_values); break;
    case DescriptorValueKind::Float: visit(column.float_values); break;
    case DescriptorValueKind::String: visit(column.string_values); break;
    default: break;
  }
}

std::size_t ValueCount(const DescriptorBatchColumn& column) {
  // A non-scalar column triggers no visit and so reports zero values.
  std::size_t count = 0;
  VisitValues(column, [&](const auto& values) { count = values.size(); });
  return count;
}

void ResizeValues(DescriptorBatchColumn& column, std::size_t rows) {
  // Validity and values change size together, because readers index both with the same row number.
  column.validity.resize(rows);
  VisitValues(column, [&](auto& values) { values.resize(rows); });
}

void ReserveValues(DescriptorBatchColumn& column, std::size_t rows) {
  column.validity.reserve(rows);
  VisitValues(column, [&](auto& values) { values.reserve(rows); });
}

template <class T>
const T* DataOf(const std::vector<T>& values) {
  // data() of an empty vector need not be null, so the empty case is made explicit and callers get
  // one fixed answer for it.
  return values.empty() ? nullptr : values.data();
}

template <class T>
std::uint64_t AddressOf(const T* pointer) {
  return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(pointer));
}

// Doubles hold every integer of magnitude up to 2^53 exactly.
bool FitsInDouble(std::int64_t value) {
  constexpr std::uint64_t kLimit = std::uint64_t{1} << 53;
  // Adding 2^53 in unsigned arithmetic maps the range -2^53 to 2^53 onto 0 to 2^54, so one
  // comparison tests both ends. The value -2^53 - 1 wraps to 2^64 - 1 and is refused.
  return static_cast<std::uint64_t>(value) + kLimit <= 2 * kLimit;
}

std::string ColumnMessage(const std::string& name, const char* tail) {
  return "Descriptor column '" + name + "' " + tail;
}

}  // namespace

// Setting has_spec_ at once means that even the first appended row is compared with this spec, and
// that schema-backed rows are refused.
DescriptorBatch::DescriptorBatch(DescriptorSpec spec) : spec_(std::move(spec)), has_spec_(true) {}

DescriptorBatch DescriptorBatch::Empty(DescriptorSchemaPtr schema) {
  DescriptorBatch batch;
  batch.SetUpColumns(schema);
  return batch;
}

DescriptorBatch DescriptorBatch::FromDescriptorSets(const std::vector<DescriptorSet>& rows) {
  // The result has neither schema nor spec, so the first row appended to it later still chooses
  // the form.
  if (rows.empty()) return DescriptorBatch();
  const DescriptorSet& first = rows.front();
  DescriptorBatch batch;
  // Only the first row is looked at to choose the form. A later row that does not fit makes Append
  // throw, and the half-filled local batch is dropped.
  if (AppendsAsSchemaBacked(first)) {
    batch.SetUpColumns(first.SchemaPtr());
    batch.Reserve(rows.size());
  } else {
    batch = DescriptorBatch(first.Spec());
    // The total lets keys and counts be reserved in one step. It affects capacity alone, as Append
    // tracks the real sizes itself.
    std::size_t entries = 0;
    for (const DescriptorSet& row : rows) entries += row.Size();
    batch.row_offsets_.reserve(rows.size() + 1);
    batch.counts_.reserve(entries);
    switch (batch.spec_.value_type) {
      case DescriptorValueType::Integer: batch.integer_keys_.reserve(entries); break;
      case DescriptorValueType::Float: batch.float_keys_.reserve(entries); break;
      case DescriptorValueType::String: batch.string_keys_.reserve(entries); break;
    }
  }
  for (const DescriptorSet& row : rows) batch.Append(row);
  return batch;
}

void DescriptorBatch::SetUpColumns(const DescriptorSchemaPtr& schema) {
  if (!schema) throw std::invalid_argument("Descriptor batch schema must not be null.");
  // The columns are built in a local vector and moved into the members after each kind has passed,
  // so a rejected schema leaves the batch as it was.
  std::vector<DescriptorBatchColumn> columns(schema->Size());
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const DescriptorValueKind kind = schema->Definition(i).value_kind;
    if (!IsValidDescriptorValueKind(kind))
      throw std::invalid_argument("Descriptor value kind is invalid.");
    if (!IsScalarKind(kind))
      throw std::invalid_argument("Descriptor batches currently support scalar columns only.");
    columns[i].kind = kind;
  }
  schema_ = schema;
  columns_ = std::move(columns);
}

// A batch with neither schema nor spec reserves nothing, because it is not yet known which vectors
// its rows will use.
void DescriptorBatch::Reserve(std::size_t rows) {
  if (schema_) {
    row_ids_.reserve(rows);
    for (DescriptorBatchColumn& column : columns_) ReserveValues(column, rows);
  } else if (has_spec_) {
    row_offsets_.reserve(rows + 1);
  }
}

void DescriptorBatch::Append(const DescriptorSet& row) {
  if (AppendsAsSchemaBacked(row))
    AppendSchemaBacked(row);
  else
    AppendLegacy(row);
}

void DescriptorBatch::AppendLegacy(const DescriptorSet& row) {
  if (schema_)
    throw std::invalid_argument("Cannot append legacy descriptor rows to a schema-backed batch.");
  const DescriptorSpec& rowSpec = row.Spec();
  if (has_spec_ && rowSpec != spec_)
    throw std::invalid_argument("Descriptor set spec does not match batch spec.");

  const bool hadSpec = has_spec_;
  // Before a spec is set the key vectors are all empty, so this gives 0 whichever value type the
  // default spec names.
  const std::size_t oldKeys = EntryCount();
  const std::size_t oldCounts = counts_.size();
  const std::size_t oldOffsets = row_offsets_.size();
  try {
    if (!has_spec_) {
      spec_ = rowSpec;
      has_spec_ = true;
    }
    std::size_t keys = 0;
    switch (spec_.value_type) {
      case DescriptorValueType::Integer: {
        const auto& rowKeys = row.IntegerKeys();
        integer_keys_.insert(integer_keys_.end(), rowKeys.begin(), rowKeys.end());
        keys = integer_keys_.size();
        break;
      }
      case DescriptorValueType::Float: {
        const auto& rowKeys = row.FloatKeys();
        float_keys_.insert(float_keys_.end(), rowKeys.begin(), rowKeys.end());
        keys = float_keys_.size();
        break;
      }
      case DescriptorValueType::String: {
        const auto& rowKeys = row.StringKeys();
        string_keys_.insert(string_keys_.end(), rowKeys.begin(), rowKeys.end());
        keys = string_keys_.size();
        break;
      }
    }
    const auto& rowCounts = row.Counts();
    counts_.insert(counts_.end(), rowCounts.begin(), rowCounts.end());
    // The offset is the key total after this row. With 3 keys before and 2 added it is 5, and
    // RowEntryCount later gets 5 - 3 = 2. An empty row repeats the previous offset.
    row_offsets_.push_back(keys);
  } catch (...) {
    // Only allocation can fail here; undo the partial row.
    switch (spec_.value_type) {
      case DescriptorValueType::Integer: integer_keys_.resize(oldKeys); break;
      case DescriptorValueType::Float: float_keys_.resize(oldKeys); break;
      case DescriptorValueType::String: string_keys_.resize(oldKeys); break;
    }
    counts_.resize(oldCounts);
    row_offsets_.resize(oldOffsets);
    // A spec taken over by this failed call is withdrawn, or the batch would stay tied to a row it
    // does not hold. This comes after the key vector is trimmed, because spec_ tells which vector
    // that is.
    if (!hadSpec) {
      spec_ = DescriptorSpec();
      has_spec_ = false;
    }
    throw;
  }
}

void DescriptorBatch::AppendSchemaBacked(const DescriptorSet& row) {
  if (has_spec_)
    throw std::invalid_argument("Cannot append schema-backed descriptor rows to a legacy batch.");
  // The first row brings the schema. A null one throws inside SetUpColumns, before anything is
  // stored.
  if (!schema_) SetUpColumns(row.SchemaPtr());
  if (!row.SchemaPtr()) throw std::invalid_argument("Descriptor set is not schema-backed.");
  // The identifier alone could collide; an equal column count keeps every cell index valid.
  if (!SameDescriptorSchema(*schema_, *row.SchemaPtr()))
    throw std::invalid_argument("Descriptor set schema does not match batch schema.");

  const std::size_t oldRows = row_ids_.size();
  const std::vector<DescriptorCell>& cells = row.Cells();
  try {
    row_ids_.push_back(row.RowId());
    for (std::size_t c = 0; c < columns_.size(); ++c) {
      DescriptorBatchColumn& column = columns_[c];
      const DescriptorCell& cell = cells[c];
      // A missing cell stores validity 0 and still pushes a placeholder of zero or an empty
      // string. All vectors thus stay as long as row_ids_, and only the validity byte tells a
      // missing value from a real zero.
      column.validity.push_back(cell ? 1 : 0);
      switch (column.kind) {
        case DescriptorValueKind::Bool:
          column.bool_values.push_back(cell && cell->AsBool() ? 1 : 0);
          break;
        case DescriptorValueKind::Int:
          column.int_values.push_back(cell ? cell->AsInt() : 0);
          break;
        case DescriptorValueKind::Float:
          column.float_values.push_back(cell ? cell->AsFloat() : 0.0);
          break;
        case DescriptorValueKind::String:
          column.string_values.push_back(cell ? cell->AsString() : std::string());
          break;
        default:
          throw std::invalid_argument("Descriptor batch column kind is not scalar.");
      }
    }
  } catch (...) {
    row_ids_.resize(oldRows);
    // When a cell throws, the columns before it are one entry longer than those after it, and its
    // own validity may be ahead of its values. Resizing each vector to the old row count trims the
    // long ones and leaves the others unchanged.
    for (DescriptorBatchColumn& column : columns_) ResizeValues(column, oldRows);
    throw;
  }
}

std::size_t DescriptorBatch::Size() const {
  if (schema_) return row_ids_.size();
  // There is one more boundary than there are rows, so offsets 0, 3, 4 describe two rows.
  return row_offsets_.empty() ? 0 : row_offsets_.size() - 1;
}

// ---- schema-backed access ----

void DescriptorBatch::RequireSchema() const {
  if (!schema_) throw std::invalid_argument("Descriptor batch does not have a schema.");
}

const DescriptorSchemaPtr& DescriptorBatch::Schema() const {
  RequireSchema();
  return schema_;
}

const std::vector<std::string>& DescriptorBatch::RowIds() const {
  if (!schema_)
    throw std::invalid_argument("Legacy descriptor batches do not expose row identifiers.");
  return row_ids_;
}

const std::vector<DescriptorBatchColumn>& DescriptorBatch::Columns() const {
  RequireSchema();
  return columns_;
}

// The kinds must be equal and nothing is converted, so asking for an Int column as Float throws.
const DescriptorBatchColumn& DescriptorBatch::ColumnOfKind(const std::string& name,
                                                           DescriptorValueKind kind) const {
  RequireSchema();
  const DescriptorBatchColumn& column = columns_[schema_->IndexOf(name)];
  if (column.kind != kind)
    throw std::invalid_argument("Descriptor column kind does not match requested type.");
  return column;
}

// Returns a copy that later appends do not affect. Missing cells appear as 0.0 and can be told
// apart only through ColumnValidity; the other typed getters work the same way with their own
// placeholders.
std::vector<double> DescriptorBatch::FloatColumn(const std::string& name) const {
  return ColumnOfKind(name, DescriptorValueKind::Float).float_values;
}

std::vector<std::int64_t> DescriptorBatch::IntColumn(const std::string& name) const {
  return ColumnOfKind(name, DescriptorValueKind::Int).int_values;
}

std::vector<std::uint8_t> DescriptorBatch::BoolColumn(const std::string& name) const {
  return ColumnOfKind(name, DescriptorValueKind::Bool).bool_values;
}

std::vector<std::string> DescriptorBatch::StringColumn(const std::string& name) const {
  return ColumnOfKind(name, DescriptorValueKind::String).string_values;
}

std::vector<std::uint8_t> DescriptorBatch::ColumnValidity(const std::string& name) const {
  RequireSchema();
  // Works for a column of whatever kind; 1 marks a present value and 0 a missing one.
  return columns_[schema_->IndexOf(name)].validity;
}

DescriptorBatch DescriptorBatch::Subset(const DescriptorSelection& selection) const {
  RequireSchema();
  const std::vector<std::size_t> indices = selection.Resolve(*schema_);
  std::vector<std::string> names;
  names.reserve(indices.size());
  for (const std::size_t index : indices) names.push_back(schema_->Definition(index).name);
  DescriptorBatch subset = Empty(schema_->Project(names));
  subset.row_ids_ = row_ids_;
  // Column i of the subset takes its data from source column indices[i], which relies on Project
  // keeping the names in the order given.
  for (std::size_t i = 0; i < indices.size(); ++i) subset.columns_[i] = columns_[indices[i]];
  return subset;
}

// Validates each selected column before the output is allocated, then fills it block by block.
// Bools become 1.0 or 0.0. Missing cells carry over their stored placeholder with validity 0, so a
// reader must check validity before using a value.
DescriptorNumericMatrix DescriptorBatch::ToNumericMatrix(
    const DescriptorSelection& selection) const {
  RequireSchema();
  const std::vector<std::size_t> indices = selection.Resolve(*schema_);
  DescriptorNumericMatrix matrix;
  matrix.rows = Size();
  matrix.columns = indices.size();
  matrix.names.reserve(indices.size());
  for (const std::size_t index : indices) {
    const std::string& name = schema_->Definition(index).name;
    matrix.names.push_back(name);
    const DescriptorBatchColumn& column = columns_[index];
    if (column.kind != DescriptorValueKind::Bool && column.kind != DescriptorValueKind::Int &&
        column.kind != DescriptorValueKind::Float)
      throw std::invalid_argument(ColumnMessage(name, "is not a numeric scalar column."));
    // The copy loops below index validity and values up to the row count without further checks,
    // so both lengths are settled here.
    if (column.validity.size() < matrix.rows || ValueCount(column) < matrix.rows)
      throw std::invalid_argument(
          ColumnMessage(name, "holds fewer values than the batch has rows."));
  }
  for (const std::size_t index : indices) {
    const DescriptorBatchColumn& column = columns_[index];
    if (column.kind != DescriptorValueKind::Int) continue;
    // A larger integer could be rounded silently: 2^53 + 1 would come out as 2^53. Missing cells
    // are passed over.
    for (std::size_t r = 0; r < matrix.rows; ++r)
      if (column.validity[r] && !FitsInDouble(column.int_values[r]))
        throw std::invalid_argument(
            ColumnMessage(schema_->Definition(index).name,
                          "contains an Int value whose magnitude exceeds 2^53."));
  }
  // Dividing the maximum by the column count tests the product without computing it, and the zero
  // test guards that division.
  if (matrix.columns != 0 &&
      matrix.rows > std::numeric_limits<std::size_t>::max() / matrix.columns)
    throw std::invalid_argument("Matrix dimension product is too large to index.");

  const std::size_t width = matrix.columns;
  matrix.values.resize(matrix.rows * width);
  matrix.validity.resize(matrix.rows * width);
  // An empty selection still reports the row count and has no values. Returning here also keeps
  // null data pointers out of the copy loops.
  if (width == 0) return matrix;
  // Blocks of rows: each column's slice is converted into a contiguous scratch (one kind
  // switch per slice), then the scratch is transposed so the output is written row by row.
  constexpr std::size_t kBlockRows = 64;
  // The scratch holds one column after another, 64 slots each, so row 5 of the block in column 2
  // sits at 2 * 64 + 5 = 133.
  std::vector<double> scratchValues(width * kBlockRows);
  std::vector<std::uint8_t> scratchValidity(width * kBlockRows);
  for (std::size_t first = 0; first < matrix.rows; first += kBlockRows) {
    // The last block may be short: 150 rows are handled as 64, 64 and 22.
    const std::size_t count = std::min(kBlockRows, matrix.rows - first);
    for (std::size_t c = 0; c < width; ++c) {
      const DescriptorBatchColumn& column = columns_[indices[c]];
      double* values = scratchValues.data() + c * kBlockRows;
      std::copy_n(column.validity.data() + first, count,
                  scratchValidity.data() + c * kBlockRows);
      switch (column.kind) {
        case DescriptorValueKind::Bool:
          for (std::size_t i = 0; i < count; ++i)
            values[i] = column.bool_values[first + i] ? 1.0 : 0.0;
          break;
        case DescriptorValueKind::Int:
          for (std::size_t i = 0; i < count; ++i)
            values[i] = static_cast<double>(column.int_values[first + i]);
          break;
        // Only Float can arrive here, since the checks above refused all kinds but Bool, Int and
        // Float.
        default:
          std::copy_n(column.float_values.data() + first, count, values);
          break;
      }
    }
    for (std::size_t i = 0; i < count; ++i) {
      // In a block starting at row 64 with three columns, i = 5 and c = 2 land at (64 + 5) * 3 + 2
      // = 209.
      double* rowValues = matrix.values.data() + (first + i) * width;
      std::uint8_t* rowValidity = matrix.validity.data() + (first + i) * width;
      for (std::size_t c = 0; c < width; ++c) {
        rowValues[c] = scratchValues[c * kBlockRows + i];
        rowValidity[c] = scratchValidity[c * kBlockRows + i];
      }
    }
  }
  return matrix;
}

// ---- legacy access ----

void DescriptorBatch::RequireLegacy() const {
  // Tests only that there is no schema, so a batch that has not yet taken a form also passes and
  // shows its empty vectors.
  if (schema_)
    throw std::invalid_argument(
        "Schema-backed descriptor batches do not expose legacy CSR storage.");
}

const DescriptorSpec& DescriptorBatch::Spec() const {
  RequireLegacy();
  return spec_;
}

DescriptorValueType DescriptorBatch::ValueType() const {
  RequireLegacy();
  return spec_.value_type;
}

const std::vector<std::string>& DescriptorBatch::StringKeys() const {
  RequireLegacy();
  return string_keys_;
}

const std::vector<std::int64_t>& DescriptorBatch::IntegerKeys() const {
  RequireLegacy();
  return integer_keys_;
}

const std::vector<double>& DescriptorBatch::FloatKeys() const {
  RequireLegacy();
  return float_keys_;
}

const std::vector<std::uint32_t>& DescriptorBatch::Counts() const {
  RequireLegacy();
  return counts_;
}

const std::vector<std::uint64_t>& DescriptorBatch::RowOffsets() const {
  RequireLegacy();
  return row_offsets_;
}

std::size_t DescriptorBatch::EntryCount() const {
  RequireLegacy();
  switch (spec_.value_type) {
    case DescriptorValueType::Integer: return integer_keys_.size();
    case DescriptorValueType::Float: return float_keys_.size();
    case DescriptorValueType::String: return string_keys_.size();
  }
  // Reached only if value_type holds something other than the three listed types.
  return 0;
}

std::uint64_t DescriptorBatch::RowOffset(std::size_t row) const {
  RequireLegacy();
  // An index equal to Size() is accepted, because the offset after the last row marks where that
  // row ends.
  if (row > Size()) throw std::out_of_range("Descriptor batch row offset index is out of range.");
  return row_offsets_[row];
}

std::uint64_t DescriptorBatch::RowEntryCount(std::size_t row) const {
  RequireLegacy();
  // Stricter than RowOffset, because the offset at row + 1 is read as well.
  if (row >= Size()) throw std::out_of_range("Descriptor batch row index is out of range.");
  return row_offsets_[row + 1] - row_offsets_[row];
}

// These pointers go straight into the batch's vectors and are null when the vector is empty. An
// append that reallocates the vector leaves them dangling.
const std::uint32_t* DescriptorBatch::CountData() const { return DataOf(Counts()); }
const std::uint64_t* DescriptorBatch::RowOffsetData() const { return DataOf(RowOffsets()); }
const std::int64_t* DescriptorBatch::IntegerKeyData() const { return DataOf(IntegerKeys()); }
const double* DescriptorBatch::FloatKeyData() const { return DataOf(FloatKeys()); }
// The address forms return the same pointers as integers and go stale under the same conditions.
std::uint64_t DescriptorBatch::CountDataAddress() const { return AddressOf(CountData()); }
std::uint64_t DescriptorBatch::RowOffsetDataAddress() const { return AddressOf(RowOffsetData()); }
std::uint64_t DescriptorBatch::IntegerKeyDataAddress() const {
  return AddressOf(IntegerKeyData());
}
std::uint64_t DescriptorBatch::FloatKeyDataAddress() const { return AddressOf(FloatKeyData()); }

bool operator==(const DescriptorBatch& a, const DescriptorBatch& b) {
  if (a.schema_ || b.schema_) {
    // A schema-backed batch never equals one without a schema, even when both have no rows.
    if (!a.schema_ || !b.schema_) return false;
    return SameDescriptorSchema(*a.schema_, *b.schema_) && a.row_ids_ == b.row_ids_ &&
           a.columns_ == b.columns_;
  }
  // has_spec_ takes part, so a batch created with a spec differs from one that has none yet,
  // though both are empty. Float keys compare by value, so a NaN key makes a batch unequal even to
  // its own copy.
  return a.has_spec_ == b.has_spec_ && a.spec_ == b.spec_ && a.string_keys_ == b.string_keys_ &&
         a.integer_keys_ == b.integer_keys_ && a.float_keys_ == b.float_keys_ &&
         a.counts_ == b.counts_ && a.row_offsets_ == b.row_offsets_;
}

}  // namespace QvFP

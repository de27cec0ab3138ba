/*
 * Collects the descriptor rows of one molecule after another into flat column arrays. A rows block
 * is checked when it is built. A batch starts from Empty, which makes one value array and one
 * validity array per schema column, and AppendMolecule then checks the block, reserves room,
 * copies the cells and closes the segment with a new offset. All row arrays of a batch therefore
 * keep the same length, and the last offset equals that length. An offset vector with no entry at
 * all marks a moved-from batch, while a fresh one holds a single 0.
 */
#include "fp/sources/atom_bond_batches.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace QvFP {

namespace {

using OptionalColumns = std::vector<std::vector<std::optional<double>>>;

// Runs in the constructor bodies, on members already filled, so a throw here means that no rows
// object comes into being. The null test has to come first because the next one dereferences the
// schema.
void CheckRowsBlock(const std::shared_ptr<const DescriptorSchema>& schema,
                    const OptionalColumns& columns, std::size_t rowCount,
                    const char* lengthMessage) {
  if (!schema) throw std::invalid_argument("Descriptor schema must not be null.");
  if (columns.size() != schema->Size())
    throw std::invalid_argument("Column count does not match descriptor schema size.");
  for (const auto& column : columns)
    if (column.size() != rowCount) throw std::invalid_argument(lengthMessage);
}

// Room for `extra` more entries without a reallocation during the writes; geometric growth
// keeps a batch built molecule by molecule linear in its rows.
template <class T>
void ReserveFor(std::vector<T>& values, std::size_t extra) {
  const std::size_t needed = values.size() + extra;
  // With size and capacity 100 and 3 extra entries this reserves 200, not 103, so the following
  // small appends find room. With size and capacity 10 and 25 extra it reserves 35, since doubling
  // would not be enough.
  if (needed > values.capacity()) values.reserve(std::max(needed, 2 * values.capacity()));
}

// Checks that are shared by both batch kinds; nothing is changed.
void CheckAppend(const std::shared_ptr<const DescriptorSchema>& batchSchema,
                 const std::shared_ptr<const DescriptorSchema>& blockSchema,
                 const OptionalColumns& columns, std::size_t rowCount,
                 const char* rowMessage) {
  // A default-constructed or moved-from batch has no schema, so appending to it ends here.
  if (!batchSchema || !blockSchema)
    throw std::invalid_argument("Descriptor schema must not be null.");
  // Ids are compared rather than pointers, so a block built on another schema object with the same
  // id is accepted.
  if (blockSchema->SchemaId() != batchSchema->SchemaId())
    throw std::invalid_argument("Descriptor set schema does not match batch schema.");
  // A molecule without rows skips the column checks; WriteColumns returns early for the same count
  // and so never indexes those columns.
  if (rowCount == 0) return;
  // The members of a rows block are public and may have changed since its constructor checked
  // them, so the shape is tested again before anything is written. The batch schema sets the bound
  // because it also fixed the number of value arrays that WriteColumns walks.
  for (std::size_t c = 0; c < batchSchema->Size(); ++c) {
    if (c >= columns.size() || c >= blockSchema->Size())
      throw std::out_of_range("Column index is out of range.");
    if (columns[c].size() != rowCount) throw std::out_of_range(rowMessage);
  }
}

// If an allocation throws halfway, some arrays have gained capacity but none has changed its
// contents, so the batch still reads as before.
void ReserveColumns(std::vector<std::vector<double>>& values,
                    std::vector<std::vector<std::uint8_t>>& validity, std::size_t rowCount) {
  for (auto& column : values) ReserveFor(column, rowCount);
  for (auto& column : validity) ReserveFor(column, rowCount);
}

// Only called after every reservation: push_back cannot throw here.
void WriteColumns(std::vector<std::vector<double>>& values,
                  std::vector<std::vector<std::uint8_t>>& validity,
                  const OptionalColumns& columns, std::size_t rowCount) {
  if (rowCount == 0) return;
  for (std::size_t c = 0; c < values.size(); ++c) {
    for (const std::optional<double>& cell : columns[c]) {
      // A missing cell still takes a slot, so that row k means the same atom or bond in every
      // column. The cells 1.5, missing, 0.0 become values 1.5, 0.0, 0.0 with validity 1, 0, 1;
      // only the validity array tells a missing value from a real zero.
      values[c].push_back(cell ? *cell : 0.0);
      validity[c].push_back(cell ? 1 : 0);
    }
  }
}

// An empty vector may return any pointer from data(), so absence is reported as a plain 0 instead.
std::uintptr_t AddressOf(const void* data, bool present) {
  return present ? reinterpret_cast<std::uintptr_t>(data) : 0;
}

// A missing schema counts as having no columns, so every index is rejected with the same
// exception.
std::size_t CheckedColumn(const DescriptorSchema* schema, std::size_t column) {
  if (!schema || column >= schema->Size()) throw std::out_of_range("Column index is out of range.");
  return column;
}

std::size_t SegmentRows(const std::vector<std::uint64_t>& offsets, std::size_t molecule) {
  // The empty test guards the subtraction, which would wrap around to a huge bound for an unsigned
  // size of 0.
  if (offsets.empty() || molecule >= offsets.size() - 1)
    throw std::out_of_range("Molecule index is out of range.");
  // Offsets 0, 3, 3, 5 describe three molecules with 3, 0 and 2 rows; index 3 has no closing
  // offset and is rejected above.
  return static_cast<std::size_t>(offsets[molecule + 1] - offsets[molecule]);
}

// Takes the schema by reference and only reads it, so callers must run this before they move the
// pointer into the batch. The inner vectors exist from the start, even with no rows, because
// WriteColumns indexes them without creating any.
template <class Batch>
void MakeEmptyColumns(const std::shared_ptr<const DescriptorSchema>& schema,
                      std::vector<std::vector<double>>& values,
                      std::vector<std::vector<std::uint8_t>>& validity) {
  if (!schema) throw std::invalid_argument("Descriptor schema must not be null.");
  values.assign(schema->Size(), {});
  validity.assign(schema->Size(), {});
}

}  // namespace

AtomDescriptorRows::AtomDescriptorRows(std::shared_ptr<const DescriptorSchema> schema_in,
                                       std::vector<std::uint32_t> atom_indices_in,
                                       std::vector<std::vector<std::optional<double>>> columns_in)
    : schema(std::move(schema_in)),
      atom_indices(std::move(atom_indices_in)),
      columns(std::move(columns_in)) {
  // The members are passed, not the parameters, which have been moved from by now.
  CheckRowsBlock(schema, columns, atom_indices.size(), "Column length does not match atom count.");
}

AtomDescriptorRows AtomDescriptorRows::Empty(std::shared_ptr<const DescriptorSchema> schema) {
  // Needed although the constructor tests for null as well, because Size() is called before the
  // constructor is reached.
  if (!schema) throw std::invalid_argument("Descriptor schema must not be null.");
  // Read ahead of the call below: arguments are evaluated in no fixed order, so the move could
  // otherwise empty the pointer before Size() is called.
  const std::size_t column_count = schema->Size();
  return AtomDescriptorRows(std::move(schema), {}, OptionalColumns(column_count));
}

BondDescriptorRows::BondDescriptorRows(
    std::shared_ptr<const DescriptorSchema> schema_in,
    std::vector<std::pair<std::uint32_t, std::uint32_t>> bonds_in,
    std::vector<std::vector<std::optional<double>>> columns_in)
    : schema(std::move(schema_in)), bonds(std::move(bonds_in)), columns(std::move(columns_in)) {
  CheckRowsBlock(schema, columns, bonds.size(), "Column length does not match bond count.");
}

BondDescriptorRows BondDescriptorRows::Empty(std::shared_ptr<const DescriptorSchema> schema) {
  if (!schema) throw std::invalid_argument("Descriptor schema must not be null.");
  // Taken before the move for the same reason as in the atom version.
  const std::size_t column_count = schema->Size();
  return BondDescriptorRows(std::move(schema), {}, OptionalColumns(column_count));
}

// ---- atom batch ----

AtomDescriptorBatch::AtomDescriptorBatch(AtomDescriptorBatch&& other) noexcept
    : schema_(std::move(other.schema_)),
      row_offsets_(std::move(other.row_offsets_)),
      atom_indices_(std::move(other.atom_indices_)),
      column_values_(std::move(other.column_values_)),
      column_validity_(std::move(other.column_validity_)) {
  // Leaves the offsets with no entry, not with the initial 0; the address accessors recognise a
  // moved-from batch by this.
  other.row_offsets_.clear();
  other.atom_indices_.clear();
  other.column_values_.clear();
  other.column_validity_.clear();
}

AtomDescriptorBatch& AtomDescriptorBatch::operator=(AtomDescriptorBatch&& other) noexcept {
  // Without this test a self-assignment would reach the clears below and wipe the batch.
  if (this != &other) {
    schema_ = std::move(other.schema_);
    row_offsets_ = std::move(other.row_offsets_);
    atom_indices_ = std::move(other.atom_indices_);
    column_values_ = std::move(other.column_values_);
    column_validity_ = std::move(other.column_validity_);
    other.schema_.reset();
    // Move assignment only promises a valid but unspecified source vector, so the empty state is
    // set explicitly.
    other.row_offsets_.clear();
    other.atom_indices_.clear();
    other.column_values_.clear();
    other.column_validity_.clear();
  }
  return *this;
}

AtomDescriptorBatch AtomDescriptorBatch::Empty(std::shared_ptr<const DescriptorSchema> schema) {
  AtomDescriptorBatch batch;
  // The offsets already hold their initial 0, so the batch counts zero molecules once its columns
  // exist.
  MakeEmptyColumns<AtomDescriptorBatch>(schema, batch.column_values_, batch.column_validity_);
  batch.schema_ = std::move(schema);
  return batch;
}

void AtomDescriptorBatch::AppendMolecule(const AtomDescriptorRows& rows) {
  const std::size_t rowCount = rows.atom_indices.size();
  CheckAppend(schema_, rows.schema, rows.columns, rowCount, "Atom index is out of range.");
  if (row_offsets_.empty()) row_offsets_.push_back(0);  // a moved-from batch given a schema
  // The closing offset gets its room up front too; otherwise its push_back could throw after the
  // rows had been written.
  ReserveFor(row_offsets_, 1);
  ReserveFor(atom_indices_, rowCount);
  ReserveColumns(column_values_, column_validity_, rowCount);
  atom_indices_.insert(atom_indices_.end(), rows.atom_indices.begin(), rows.atom_indices.end());
  WriteColumns(column_values_, column_validity_, rows.columns, rowCount);
  // Written last, as this is what makes the new rows count as a molecule. Offsets 0, 3 become 0,
  // 3, 5 after two atoms; a molecule without atoms repeats the last offset.
  row_offsets_.push_back(atom_indices_.size());
}

std::size_t AtomDescriptorBatch::SegmentAtomCount(std::size_t molecule) const {
  return SegmentRows(row_offsets_, molecule);
}

std::uintptr_t AtomDescriptorBatch::RowOffsetDataAddress() const {
  // Non-zero even for a batch without molecules, since the leading 0 offset is stored from the
  // start.
  return AddressOf(row_offsets_.data(), !row_offsets_.empty());
}

std::uintptr_t AtomDescriptorBatch::AtomIndexDataAddress() const {
  return AddressOf(atom_indices_.data(), !atom_indices_.empty());
}

std::uintptr_t AtomDescriptorBatch::ColumnDataAddress(std::size_t column) const {
  if (row_offsets_.empty()) return 0;  // moved from: nothing is left to point at
  // A default-constructed batch passes the test above because it holds an offset, but it has no
  // schema and so throws here.
  CheckedColumn(schema_.get(), column);
  // The atom indices stand in for the column, as both have one entry per row; before the first row
  // the address is 0.
  return AddressOf(column_values_[column].data(), !atom_indices_.empty());
}

std::uintptr_t AtomDescriptorBatch::ColumnValidityAddress(std::size_t column) const {
  if (row_offsets_.empty()) return 0;  // moved from: nothing is left to point at
  CheckedColumn(schema_.get(), column);
  return AddressOf(column_validity_[column].data(), !atom_indices_.empty());
}

const std::vector<double>& AtomDescriptorBatch::ColumnValues(std::size_t column) const {
  // Unlike the address accessors, this has no early return for a moved-from batch, which throws
  // because its schema is gone. The reference points into the batch itself.
  return column_values_.at(CheckedColumn(schema_.get(), column));
}

const std::vector<std::uint8_t>& AtomDescriptorBatch::ColumnValidity(std::size_t column) const {
  return column_validity_.at(CheckedColumn(schema_.get(), column));
}

// ---- bond batch ----

BondDescriptorBatch::BondDescriptorBatch(BondDescriptorBatch&& other) noexcept
    : schema_(std::move(other.schema_)),
      row_offsets_(std::move(other.row_offsets_)),
      bond_begin_indices_(std::move(other.bond_begin_indices_)),
      bond_end_indices_(std::move(other.bond_end_indices_)),
      column_values_(std::move(other.column_values_)),
      column_validity_(std::move(other.column_validity_)) {
  // Both index arrays are cleared together, because one emptiness test on the begin indices
  // answers for all row arrays.
  other.row_offsets_.clear();
  other.bond_begin_indices_.clear();
  other.bond_end_indices_.clear();
  other.column_values_.clear();
  other.column_validity_.clear();
}

BondDescriptorBatch& BondDescriptorBatch::operator=(BondDescriptorBatch&& other) noexcept {
  // Guards the clears below against self-assignment, as in the atom batch.
  if (this != &other) {
    schema_ = std::move(other.schema_);
    row_offsets_ = std::move(other.row_offsets_);
    bond_begin_indices_ = std::move(other.bond_begin_indices_);
    bond_end_indices_ = std::move(other.bond_end_indices_);
    column_values_ = std::move(other.column_values_);
    column_validity_ = std::move(other.column_validity_);
    other.schema_.reset();
    other.row_offsets_.clear();
    other.bond_begin_indices_.clear();
    other.bond_end_indices_.clear();
    other.column_values_.clear();
    other.column_validity_.clear();
  }
  return *this;
}

BondDescriptorBatch BondDescriptorBatch::Empty(std::shared_ptr<const DescriptorSchema> schema) {
  BondDescriptorBatch batch;
  MakeEmptyColumns<BondDescriptorBatch>(schema, batch.column_values_, batch.column_validity_);
  batch.schema_ = std::move(schema);
  return batch;
}

void BondDescriptorBatch::AppendMolecule(const BondDescriptorRows& rows) {
  const std::size_t rowCount = rows.bonds.size();
  CheckAppend(schema_, rows.schema, rows.columns, rowCount, "Bond index is out of range.");
  if (row_offsets_.empty()) row_offsets_.push_back(0);
  ReserveFor(row_offsets_, 1);
  ReserveFor(bond_begin_indices_, rowCount);
  // Begin and end indices live in separate arrays, so each needs its own reservation before the
  // loop can push without throwing.
  ReserveFor(bond_end_indices_, rowCount);
  ReserveColumns(column_values_, column_validity_, rowCount);
  // Splits each pair so that entry k of both arrays belongs to bond k, in the order of the block.
  for (const auto& [begin, end] : rows.bonds) {
    bond_begin_indices_.push_back(begin);
    bond_end_indices_.push_back(end);
  }
  WriteColumns(column_values_, column_validity_, rows.columns, rowCount);
  // Either index array would give this total, as they grow in step.
  row_offsets_.push_back(bond_begin_indices_.size());
}

std::size_t BondDescriptorBatch::SegmentBondCount(std::size_t molecule) const {
  return SegmentRows(row_offsets_, molecule);
}

std::uintptr_t BondDescriptorBatch::RowOffsetDataAddress() const {
  return AddressOf(row_offsets_.data(), !row_offsets_.empty());
}

std::uintptr_t BondDescriptorBatch::BondBeginDataAddress() const {
  return AddressOf(bond_begin_indices_.data(), !bond_begin_indices_.empty());
}

std::uintptr_t BondDescriptorBatch::BondEndDataAddress() const {
  return AddressOf(bond_end_indices_.data(), !bond_end_indices_.empty());
}

std::uintptr_t BondDescriptorBatch::ColumnDataAddress(std::size_t column) const {
  if (row_offsets_.empty()) return 0;  // moved from: nothing is left to point at
  CheckedColumn(schema_.get(), column);
  // Every column has one entry per bond, so the begin indices tell whether there is anything to
  // point at.
  return AddressOf(column_values_[column].data(), !bond_begin_indices_.empty());
}

std::uintptr_t BondDescriptorBatch::ColumnValidityAddress(std::size_t column) const {
  if (row_offsets_.empty()) return 0;  // moved from: nothing is left to point at
  CheckedColumn(schema_.get(), column);
  return AddressOf(column_validity_[column].data(), !bond_begin_indices_.empty());
}

const std::vector<double>& BondDescriptorBatch::ColumnValues(std::size_t column) const {
  // Throws for a moved-from batch, whose schema is null; cells with validity 0 read as 0.0 here.
  return column_values_.at(CheckedColumn(schema_.get(), column));
}

const std::vector<std::uint8_t>& BondDescriptorBatch::ColumnValidity(std::size_t column) const {
  return column_validity_.at(CheckedColumn(schema_.get(), column));
}

}  // namespace QvFP

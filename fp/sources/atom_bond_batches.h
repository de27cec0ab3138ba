// Per-atom and per-bond descriptor rows of many molecules in column form: one row per atom (or
// bond), the rows of one molecule contiguous as a segment, one value array and one validity
// array per schema column. The arrays are contiguous so that callers can view them by address.
//
// Addresses returned by the *Address accessors hold until the batch is next appended to, moved
// from or destroyed (a moved-from batch reports 0 for every address, of any column); whoever
// hands them out (the Python bindings) must keep the batch alive behind every view and must not
// append while views exist.

#ifndef QV_FP_SOURCES_ATOM_BOND_BATCHES_H
#define QV_FP_SOURCES_ATOM_BOND_BATCHES_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "fp/descriptors/descriptor_schema.h"

namespace QvFP {

// The rows of one molecule: one optional value per atom row and column (empty: missing).
struct AtomDescriptorRows {
  std::shared_ptr<const DescriptorSchema> schema;
  std::vector<std::uint32_t> atom_indices;
  std::vector<std::vector<std::optional<double>>> columns;

  // Throws std::invalid_argument for a null schema, a column count other than the schema's or
  // a column whose length is not the atom count.
  AtomDescriptorRows(std::shared_ptr<const DescriptorSchema> schema,
                     std::vector<std::uint32_t> atom_indices,
                     std::vector<std::vector<std::optional<double>>> columns);
  static AtomDescriptorRows Empty(std::shared_ptr<const DescriptorSchema> schema);
};

struct BondDescriptorRows {
  std::shared_ptr<const DescriptorSchema> schema;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> bonds;  // begin, end atom index
  std::vector<std::vector<std::optional<double>>> columns;

  BondDescriptorRows(std::shared_ptr<const DescriptorSchema> schema,
                     std::vector<std::pair<std::uint32_t, std::uint32_t>> bonds,
                     std::vector<std::vector<std::optional<double>>> columns);
  static BondDescriptorRows Empty(std::shared_ptr<const DescriptorSchema> schema);
};

class AtomDescriptorBatch {
 public:
  AtomDescriptorBatch() = default;
  AtomDescriptorBatch(const AtomDescriptorBatch&) = default;
  AtomDescriptorBatch& operator=(const AtomDescriptorBatch&) = default;
  // A moved-from batch is left without schema and with every vector empty.
  AtomDescriptorBatch(AtomDescriptorBatch&& other) noexcept;
  AtomDescriptorBatch& operator=(AtomDescriptorBatch&& other) noexcept;

  // Throws std::invalid_argument for a null schema.
  static AtomDescriptorBatch Empty(std::shared_ptr<const DescriptorSchema> schema);

  // Appends one segment with the strong guarantee: every check and allocation happens before
  // the first write. Cost is linear in the block's rows (amortised over appends).
  void AppendMolecule(const AtomDescriptorRows& rows);

  const DescriptorSchema* Schema() const { return schema_.get(); }
  std::size_t Size() const { return row_offsets_.empty() ? 0 : row_offsets_.size() - 1; }
  std::size_t AtomCount() const { return atom_indices_.size(); }
  std::size_t SegmentAtomCount(std::size_t molecule) const;

  std::uintptr_t RowOffsetDataAddress() const;
  std::uintptr_t AtomIndexDataAddress() const;
  std::uintptr_t ColumnDataAddress(std::size_t column) const;
  std::uintptr_t ColumnValidityAddress(std::size_t column) const;

  const std::vector<std::uint64_t>& RowOffsets() const { return row_offsets_; }
  const std::vector<std::uint32_t>& AtomIndices() const { return atom_indices_; }
  const std::vector<double>& ColumnValues(std::size_t column) const;
  const std::vector<std::uint8_t>& ColumnValidity(std::size_t column) const;

 private:
  std::shared_ptr<const DescriptorSchema> schema_;
  std::vector<std::uint64_t> row_offsets_{0};
  std::vector<std::uint32_t> atom_indices_;
  std::vector<std::vector<double>> column_values_;
  std::vector<std::vector<std::uint8_t>> column_validity_;
};

class BondDescriptorBatch {
 public:
  BondDescriptorBatch() = default;
  BondDescriptorBatch(const BondDescriptorBatch&) = default;
  BondDescriptorBatch& operator=(const BondDescriptorBatch&) = default;
  BondDescriptorBatch(BondDescriptorBatch&& other) noexcept;
  BondDescriptorBatch& operator=(BondDescriptorBatch&& other) noexcept;

  static BondDescriptorBatch Empty(std::shared_ptr<const DescriptorSchema> schema);

  void AppendMolecule(const BondDescriptorRows& rows);

  const DescriptorSchema* Schema() const { return schema_.get(); }
  std::size_t Size() const { return row_offsets_.empty() ? 0 : row_offsets_.size() - 1; }
  std::size_t BondCount() const { return bond_begin_indices_.size(); }
  std::size_t SegmentBondCount(std::size_t molecule) const;

  std::uintptr_t RowOffsetDataAddress() const;
  std::uintptr_t BondBeginDataAddress() const;
  std::uintptr_t BondEndDataAddress() const;
  std::uintptr_t ColumnDataAddress(std::size_t column) const;
  std::uintptr_t ColumnValidityAddress(std::size_t column) const;

  const std::vector<std::uint64_t>& RowOffsets() const { return row_offsets_; }
  const std::vector<std::uint32_t>& BondBeginIndices() const { return bond_begin_indices_; }
  const std::vector<std::uint32_t>& BondEndIndices() const { return bond_end_indices_; }
  const std::vector<double>& ColumnValues(std::size_t column) const;
  const std::vector<std::uint8_t>& ColumnValidity(std::size_t column) const;

 private:
  std::shared_ptr<const DescriptorSchema> schema_;
  std::vector<std::uint64_t> row_offsets_{0};
  std::vector<std::uint32_t> bond_begin_indices_;
  std::vector<std::uint32_t> bond_end_indices_;
  std::vector<std::vector<double>> column_values_;
  std::vector<std::vector<std::uint8_t>> column_validity_;
};

}  // namespace QvFP

#endif

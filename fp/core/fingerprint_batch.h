// Row batches of fingerprints that share one FingerprintSpec, stored contiguously so that
// the comparison kernels walk rows through raw pointers: dense rows back to back with one
// population count per row, counted and sparse rows in compressed-row form (entries of all
// rows concatenated, row r spanning offsets r to r + 1). Batches only grow; a refused
// append leaves the batch exactly as it was.

#ifndef QV_FP_CORE_FINGERPRINT_BATCH_H
#define QV_FP_CORE_FINGERPRINT_BATCH_H

#include <algorithm>  // std::max in the growth policy
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "fp/core/dense_fingerprint.h"
#include "fp/core/fingerprint_spec.h"
#include "fp/core/sparse_fingerprint.h"

namespace QvFP {

namespace detail {

[[noreturn]] void ThrowOutOfRange(const char* message);
[[noreturn]] void ThrowInvalidArgument(const char* message);

// Room for `extra` more elements, doubling the capacity when it runs out, so a batch built
// one row at a time copies each element a constant number of times.
template <typename T>
void ReserveGrowing(std::vector<T>& values, std::size_t extra) {
  const std::size_t needed = values.size() + extra;
  if (needed <= values.capacity()) return;
  values.reserve(std::max(needed, std::min(values.max_size(), values.capacity() * 2)));
}

// Spec, index vector and row offsets shared by the counted and the sparse batch; Traits
// names the batch in its messages.
template <class Traits>
class CompressedRowBatch {
 public:
  const FingerprintSpec& Spec() const { return spec_; }
  std::uint64_t SizeBits() const { return spec_.size_bits; }
  // A moved-from batch holds no offsets at all and has no rows.
  std::size_t Size() const { return offsets_.empty() ? 0 : offsets_.size() - 1; }
  std::size_t EntryCount() const { return indices_.size(); }

  // row may equal Size() to read the final offset.
  std::uint64_t RowOffset(std::size_t row) const {
    if (row >= offsets_.size()) ThrowOutOfRange(Traits::kOffsetMessage);
    return offsets_[row];
  }
  std::uint64_t RowEntryCount(std::size_t row) const {
    CheckRow(row);
    return offsets_[row + 1] - offsets_[row];
  }
  const std::uint32_t* RowIndices(std::size_t row) const {
    CheckRow(row);
    return offsets_[row] == offsets_[row + 1] ? nullptr : indices_.data() + offsets_[row];
  }

  const std::vector<std::uint32_t>& Indices() const { return indices_; }
  const std::vector<std::uint64_t>& RowOffsets() const { return offsets_; }
  const std::uint32_t* IndexData() const { return indices_.empty() ? nullptr : indices_.data(); }
  const std::uint64_t* RowOffsetData() const {
    return offsets_.empty() ? nullptr : offsets_.data();
  }
  std::uint64_t IndexDataAddress() const { return reinterpret_cast<std::uintptr_t>(IndexData()); }
  std::uint64_t RowOffsetDataAddress() const {
    return reinterpret_cast<std::uintptr_t>(RowOffsetData());
  }

 protected:
  CompressedRowBatch() = default;
  CompressedRowBatch(FingerprintSpec spec, FingerprintValueType required, const char* type_message)
      : spec_(std::move(spec)) {
    if (spec_.value_type != required) ThrowInvalidArgument(type_message);
  }

  // The checks every append runs before it touches storage.
  void CheckAppend(const FingerprintSpec& spec) const {
    if (spec != spec_) ThrowInvalidArgument(Traits::kSpecMessage);
    if (spec.size_bits == 0) ThrowInvalidArgument(Traits::kZeroWidthMessage);
  }
  // Reserves every vector first (the only step that can throw), so the copies that follow
  // cannot fail half way.
  void ReserveRow(std::size_t entries) {
    ReserveGrowing(indices_, entries);
    ReserveGrowing(offsets_, offsets_.empty() ? 2 : 1);
  }
  void PushRow(const std::vector<std::uint32_t>& indices) {
    if (offsets_.empty()) offsets_.push_back(0);
    indices_.insert(indices_.end(), indices.begin(), indices.end());
    offsets_.push_back(indices_.size());
  }
  void CheckRow(std::size_t row) const {
    if (row >= Size()) ThrowOutOfRange(Traits::kRowMessage);
  }
  bool SameRows(const CompressedRowBatch& other) const {
    return spec_ == other.spec_ && indices_ == other.indices_ && offsets_ == other.offsets_;
  }

  FingerprintSpec spec_;
  std::vector<std::uint32_t> indices_;
  std::vector<std::uint64_t> offsets_{0};
};

struct CountBatchTraits {
  static constexpr const char* kSpecMessage = "Count fingerprint spec does not match batch spec.";
  static constexpr const char* kZeroWidthMessage =
      "Cannot append zero-width count fingerprints to a batch.";
  static constexpr const char* kOffsetMessage = "Count batch row offset index is out of range.";
  static constexpr const char* kRowMessage = "Count batch row index is out of range.";
};

struct SparseBatchTraits {
  static constexpr const char* kSpecMessage = "Sparse fingerprint spec does not match batch spec.";
  static constexpr const char* kZeroWidthMessage =
      "Cannot append zero-width sparse fingerprints to a batch.";
  static constexpr const char* kOffsetMessage = "Sparse batch row offset index is out of range.";
  static constexpr const char* kRowMessage = "Sparse batch row index is out of range.";
};

}  // namespace detail

// Dense rows, row r occupying words r * WordsPerFingerprint() up to the next row.
class QvFPBatch {
 public:
  QvFPBatch() = default;
  // Throws std::invalid_argument unless the spec is Binary. A spec of 0 bits is allowed; such
  // a batch accepts no row.
  explicit QvFPBatch(FingerprintSpec spec);
  // Every fingerprint must share the first one's spec; an empty vector gives an empty batch.
  static QvFPBatch FromFingerprints(const std::vector<QvFP>& fingerprints);

  void Append(const QvFP& fingerprint);

  const FingerprintSpec& Spec() const { return spec_; }
  std::size_t Size() const { return pop_counts_.size(); }
  std::uint64_t SizeBits() const { return spec_.size_bits; }
  std::uint64_t WordsPerFingerprint() const { return words_per_row_; }
  std::size_t WordCount() const { return words_.size(); }
  const std::uint64_t* RowWords(std::size_t row) const {
    CheckRow(row);
    return words_.data() + row * words_per_row_;
  }
  const std::vector<std::uint64_t>& Words() const { return words_; }
  const std::vector<std::uint32_t>& PopCounts() const { return pop_counts_; }
  std::uint32_t PopCount(std::size_t row) const {
    CheckRow(row);
    return pop_counts_[row];
  }
  const std::uint64_t* WordData() const { return words_.empty() ? nullptr : words_.data(); }
  const std::uint32_t* PopCountData() const {
    return pop_counts_.empty() ? nullptr : pop_counts_.data();
  }
  std::uint64_t WordDataAddress() const { return reinterpret_cast<std::uintptr_t>(WordData()); }
  std::uint64_t PopCountDataAddress() const {
    return reinterpret_cast<std::uintptr_t>(PopCountData());
  }

 private:
  void CheckRow(std::size_t row) const {
    if (row >= pop_counts_.size()) detail::ThrowOutOfRange("Batch row index is out of range.");
  }
  // Throws when `rows` rows would hold more words than 64 bits count.
  void CheckRowCapacity(std::size_t rows) const;
  // Capacity for exactly `rows` rows in all, when there is less.
  void ReserveRows(std::size_t rows);

  FingerprintSpec spec_;
  std::uint64_t words_per_row_ = 0;
  std::vector<std::uint64_t> words_;
  std::vector<std::uint32_t> pop_counts_;
};

class QvFPCountBatch : public detail::CompressedRowBatch<detail::CountBatchTraits> {
 public:
  QvFPCountBatch() = default;
  explicit QvFPCountBatch(FingerprintSpec spec);
  static QvFPCountBatch FromFingerprints(const std::vector<QvFPCount>& fingerprints);

  // A fingerprint with no entries becomes an empty row.
  void Append(const QvFPCount& fingerprint);

  const std::uint32_t* RowCounts(std::size_t row) const {
    CheckRow(row);
    return offsets_[row] == offsets_[row + 1] ? nullptr : counts_.data() + offsets_[row];
  }
  const std::vector<std::uint32_t>& Counts() const { return counts_; }
  const std::uint32_t* CountData() const { return counts_.empty() ? nullptr : counts_.data(); }
  std::uint64_t CountDataAddress() const { return reinterpret_cast<std::uintptr_t>(CountData()); }

  friend bool operator==(const QvFPCountBatch& a, const QvFPCountBatch& b) {
    return a.SameRows(b) && a.counts_ == b.counts_;
  }
  friend bool operator!=(const QvFPCountBatch& a, const QvFPCountBatch& b) { return !(a == b); }

 private:
  std::vector<std::uint32_t> counts_;  // parallel to the indices
};

class QvFPSparseBatch : public detail::CompressedRowBatch<detail::SparseBatchTraits> {
 public:
  QvFPSparseBatch() = default;
  explicit QvFPSparseBatch(FingerprintSpec spec);
  static QvFPSparseBatch FromFingerprints(const std::vector<QvFPSparse>& fingerprints);

  // A fingerprint with no on bits becomes an empty row.
  void Append(const QvFPSparse& fingerprint);

  friend bool operator==(const QvFPSparseBatch& a, const QvFPSparseBatch& b) {
    return a.SameRows(b);
  }
  friend bool operator!=(const QvFPSparseBatch& a, const QvFPSparseBatch& b) { return !(a == b); }
};

}  // namespace QvFP

#endif

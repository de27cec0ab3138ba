/*
 * Builds the counted and sparse binary fingerprints and enforces the rules their readers rely on.
 * Both counted classes delegate to a shared base that checks the value type first and the arrays
 * second; the sparse class runs the same index checks itself. Arrays are moved into the members
 * only after the whole pass succeeds, so no fingerprint ever holds unchecked entries.
 */
#include "fp/core/sparse_fingerprint.h"

#include <stdexcept>
#include <utility>

namespace QvFP {

namespace detail {

void ThrowCountRow() { throw std::out_of_range("Count fingerprint row is out of range."); }

void ThrowSparseRow() { throw std::out_of_range("Sparse fingerprint row is out of range."); }

template <typename IndexT>
std::uint64_t CountFingerprintData<IndexT>::TotalCount() const {
  // The sum is 64 bits wide because two counts of 4294967295 already exceed 32 bits.
  std::uint64_t total = 0;
  for (const std::uint32_t count : counts_) total += count;
  return total;
}

template <typename IndexT>
CountFingerprintData<IndexT>::CountFingerprintData(FingerprintSpec spec, const char* type_message)
    : spec_(std::move(spec)) {
  if (spec_.value_type != FingerprintValueType::Counted) throw std::invalid_argument(type_message);
}

// One forward pass; each entry's checks run in a fixed order, so the message names the
// first fault of the earliest bad entry.
template <typename IndexT>
CountFingerprintData<IndexT>::CountFingerprintData(FingerprintSpec spec,
                                                   std::vector<IndexT> indices,
                                                   std::vector<std::uint32_t> counts,
                                                   const char* type_message)
    : CountFingerprintData(std::move(spec), type_message) {
  // The delegated constructor has already checked the value type, so that error wins over any
  // fault in the arrays. Lengths must match before the loop, which reads counts at every position
  // of indices.
  if (indices.size() != counts.size())
    throw std::invalid_argument("Count fingerprint indices and counts must have the same length.");
  for (std::size_t k = 0; k < indices.size(); ++k) {
    if (indices[k] >= spec_.size_bits)
      throw std::out_of_range("Count fingerprint index is out of range.");
    if (counts[k] == 0)
      throw std::invalid_argument("Count fingerprint sparse counts must be positive.");
    // Comparing neighbours is enough to exclude both disorder and duplicates: {3, 7, 7} fails at k
    // = 2. Range is tested first, so {3, 9, 7} with size 8 reports the 9 as out of range.
    if (k > 0 && indices[k - 1] >= indices[k])
      throw std::invalid_argument("Count fingerprint indices must be strictly increasing.");
  }
  indices_ = std::move(indices);
  counts_ = std::move(counts);
}

// The member templates are defined in this file and the header declares both instantiations
// extern, so a further index width needs a line in both places.
template class CountFingerprintData<std::uint32_t>;
template class CountFingerprintData<std::uint64_t>;

}  // namespace detail

namespace {

const char kCountMessage[] = "QvFPCount requires counted fingerprint metadata.";
const char kCount64Message[] = "QvFPCount64 requires counted fingerprint metadata.";

void CheckSparseBinary(const FingerprintSpec& spec) {
  if (spec.value_type != FingerprintValueType::Binary)
    throw std::invalid_argument("QvFPSparse requires binary fingerprint metadata.");
}

}  // namespace

QvFPCount::QvFPCount(FingerprintSpec spec) : CountFingerprintData(std::move(spec), kCountMessage) {}

QvFPCount::QvFPCount(FingerprintSpec spec, std::vector<std::uint32_t> indices,
                     std::vector<std::uint32_t> counts)
    : CountFingerprintData(std::move(spec), std::move(indices), std::move(counts), kCountMessage) {}

// The spec-only form names QvFPCount, as callers of both classes have always seen it.
QvFPCount64::QvFPCount64(FingerprintSpec spec)
    : CountFingerprintData(std::move(spec), kCountMessage) {}

QvFPCount64::QvFPCount64(FingerprintSpec spec, std::vector<std::uint64_t> indices,
                         std::vector<std::uint32_t> counts)
    : CountFingerprintData(std::move(spec), std::move(indices), std::move(counts),
                           kCount64Message) {}

// The check reads spec_ because the argument has already been moved from.
QvFPSparse::QvFPSparse(FingerprintSpec spec) : spec_(std::move(spec)) { CheckSparseBinary(spec_); }

QvFPSparse::QvFPSparse(FingerprintSpec spec, std::vector<std::uint32_t> indices)
    : spec_(std::move(spec)) {
  CheckSparseBinary(spec_);
  // An empty list passes and gives a fingerprint with no on bits.
  for (std::size_t k = 0; k < indices.size(); ++k) {
    if (indices[k] >= spec_.size_bits)
      throw std::out_of_range("Sparse fingerprint index is out of range.");
    if (k > 0 && indices[k - 1] >= indices[k])
      throw std::invalid_argument("Sparse fingerprint indices must be strictly increasing.");
  }
  indices_ = std::move(indices);
}

}  // namespace QvFP

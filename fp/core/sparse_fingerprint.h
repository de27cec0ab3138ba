// Fingerprints held as sorted identifier lists instead of dense words: counted fingerprints
// with 32-bit (folded) or 64-bit (raw feature) indices, and sparse binary fingerprints.
// Each validates its arrays once, when built, and is read-only afterwards: indices strictly
// increasing and below size_bits, counts at least 1.

#ifndef QV_FP_CORE_SPARSE_FINGERPRINT_H
#define QV_FP_CORE_SPARSE_FINGERPRINT_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fp/core/fingerprint_spec.h"

namespace QvFP {

namespace detail {

[[noreturn]] void ThrowCountRow();
[[noreturn]] void ThrowSparseRow();

// The storage and reads shared by the two counted types; only the index width and the
// name in the value-type message differ.
template <typename IndexT>
class CountFingerprintData {
 public:
  const FingerprintSpec& Spec() const { return spec_; }
  std::uint64_t SizeBits() const { return spec_.size_bits; }
  std::size_t NonzeroCount() const { return indices_.size(); }
  std::uint64_t TotalCount() const;

  const std::vector<IndexT>& Indices() const { return indices_; }
  const std::vector<std::uint32_t>& Counts() const { return counts_; }
  IndexT Index(std::size_t row) const {
    if (row >= indices_.size()) ThrowCountRow();
    return indices_[row];
  }
  std::uint32_t Count(std::size_t row) const {
    if (row >= counts_.size()) ThrowCountRow();
    return counts_[row];
  }
  const IndexT* IndexData() const { return indices_.empty() ? nullptr : indices_.data(); }
  const std::uint32_t* CountData() const { return counts_.empty() ? nullptr : counts_.data(); }
  std::uint64_t IndexDataAddress() const { return reinterpret_cast<std::uintptr_t>(IndexData()); }
  std::uint64_t CountDataAddress() const { return reinterpret_cast<std::uintptr_t>(CountData()); }

 protected:
  CountFingerprintData() = default;
  CountFingerprintData(FingerprintSpec spec, const char* type_message);
  CountFingerprintData(FingerprintSpec spec, std::vector<IndexT> indices,
                       std::vector<std::uint32_t> counts, const char* type_message);

  bool SameAs(const CountFingerprintData& other) const {
    return spec_ == other.spec_ && indices_ == other.indices_ && counts_ == other.counts_;
  }

 private:
  FingerprintSpec spec_;
  std::vector<IndexT> indices_;
  std::vector<std::uint32_t> counts_;
};

extern template class CountFingerprintData<std::uint32_t>;
extern template class CountFingerprintData<std::uint64_t>;

}  // namespace detail

// Counts over a folded bit range.
class QvFPCount : public detail::CountFingerprintData<std::uint32_t> {
 public:
  QvFPCount() = default;
  explicit QvFPCount(FingerprintSpec spec);
  QvFPCount(FingerprintSpec spec, std::vector<std::uint32_t> indices,
            std::vector<std::uint32_t> counts);

  friend bool operator==(const QvFPCount& a, const QvFPCount& b) { return a.SameAs(b); }
  friend bool operator!=(const QvFPCount& a, const QvFPCount& b) { return !a.SameAs(b); }
};

// Counts over raw 64-bit feature identifiers; size_bits is the identifier domain.
class QvFPCount64 : public detail::CountFingerprintData<std::uint64_t> {
 public:
  QvFPCount64() = default;
  explicit QvFPCount64(FingerprintSpec spec);
  QvFPCount64(FingerprintSpec spec, std::vector<std::uint64_t> indices,
              std::vector<std::uint32_t> counts);

  friend bool operator==(const QvFPCount64& a, const QvFPCount64& b) { return a.SameAs(b); }
  friend bool operator!=(const QvFPCount64& a, const QvFPCount64& b) { return !a.SameAs(b); }
};

// A binary fingerprint given by its on-bit identifiers.
class QvFPSparse {
 public:
  QvFPSparse() = default;
  explicit QvFPSparse(FingerprintSpec spec);
  QvFPSparse(FingerprintSpec spec, std::vector<std::uint32_t> indices);

  const FingerprintSpec& Spec() const { return spec_; }
  std::uint64_t SizeBits() const { return spec_.size_bits; }
  std::size_t CountOnBits() const { return indices_.size(); }
  const std::vector<std::uint32_t>& Indices() const { return indices_; }
  std::uint32_t Index(std::size_t row) const {
    if (row >= indices_.size()) detail::ThrowSparseRow();
    return indices_[row];
  }
  const std::uint32_t* IndexData() const { return indices_.empty() ? nullptr : indices_.data(); }
  std::uint64_t IndexDataAddress() const { return reinterpret_cast<std::uintptr_t>(IndexData()); }

  friend bool operator==(const QvFPSparse& a, const QvFPSparse& b) {
    return a.spec_ == b.spec_ && a.indices_ == b.indices_;
  }
  friend bool operator!=(const QvFPSparse& a, const QvFPSparse& b) { return !(a == b); }

 private:
  FingerprintSpec spec_;
  std::vector<std::uint32_t> indices_;
};

}  // namespace QvFP

#endif

// The dense binary fingerprint: bits in 64-bit words with a cached population count, so
// similarity kernels get every fingerprint's on-bit count without scanning its words.
// Bit i is bit i mod 64 (least significant first) of word i / 64; the bits of the final
// word above the size are always zero.

#ifndef QV_FP_CORE_DENSE_FINGERPRINT_H
#define QV_FP_CORE_DENSE_FINGERPRINT_H

#include <bit>  // std::popcount
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fp/core/fingerprint_spec.h"

namespace QvFP {

// Number of 64-bit words holding bitCount bits; written so that it cannot overflow.
constexpr std::uint64_t DenseWordCount(std::uint64_t bit_count) {
  return bit_count / 64 + (bit_count % 64 != 0 ? 1 : 0);
}

// The word mask keeping the used bits of the final word; all ones when every bit is used.
constexpr std::uint64_t DenseFinalWordMask(std::uint64_t bit_count) {
  return bit_count % 64 == 0 ? ~std::uint64_t{0} : (std::uint64_t{1} << (bit_count % 64)) - 1;
}

namespace detail {
[[noreturn]] void ThrowDenseBitIndex();
[[noreturn]] void ThrowDenseWordIndex();
}  // namespace detail

class QvFP {
 public:
  QvFP() = default;
  // All bits clear. Throws std::invalid_argument unless the spec is Binary.
  explicit QvFP(FingerprintSpec spec);
  // Takes the words over; their number must be DenseWordCount(spec.size_bits). Unused high
  // bits of the final word are cleared before the bits are counted.
  QvFP(FingerprintSpec spec, std::vector<std::uint64_t> words);

  const FingerprintSpec& Spec() const { return spec_; }
  std::uint64_t SizeBits() const { return spec_.size_bits; }
  std::size_t WordCount() const { return words_.size(); }
  const std::vector<std::uint64_t>& Words() const { return words_; }
  const std::uint64_t* WordData() const { return words_.empty() ? nullptr : words_.data(); }
  std::uint64_t WordDataAddress() const { return reinterpret_cast<std::uintptr_t>(WordData()); }

  std::uint64_t Word(std::size_t word_index) const {
    if (word_index >= words_.size()) detail::ThrowDenseWordIndex();
    return words_[word_index];
  }
  bool TestBit(std::uint64_t index) const {
    CheckBit(index);
    return (words_[index / 64] >> (index % 64)) & 1;
  }
  // Kept up to date by every change, so this never scans the words.
  std::uint64_t CountOnBits() const { return on_bits_; }

  void SetBit(std::uint64_t index) {
    CheckBit(index);
    std::uint64_t& word = words_[index / 64];
    const std::uint64_t bit = std::uint64_t{1} << (index % 64);
    on_bits_ += (word & bit) == 0;
    word |= bit;
  }
  void ClearBit(std::uint64_t index) {
    CheckBit(index);
    std::uint64_t& word = words_[index / 64];
    const std::uint64_t bit = std::uint64_t{1} << (index % 64);
    on_bits_ -= (word & bit) != 0;
    word &= ~bit;
  }
  // Stores a whole word; the unused high bits of the final word are dropped.
  void SetWord(std::size_t word_index, std::uint64_t value) {
    if (word_index >= words_.size()) detail::ThrowDenseWordIndex();
    if (word_index + 1 == words_.size()) value &= DenseFinalWordMask(spec_.size_bits);
    std::uint64_t& word = words_[word_index];
    on_bits_ = on_bits_ - std::popcount(word) + std::popcount(value);
    word = value;
  }
  // Clears the unused high bits of the final word; the cached count is left as it is.
  void MaskUnusedBits() {
    if (!words_.empty()) words_.back() &= DenseFinalWordMask(spec_.size_bits);
  }

  // The cached counts follow from the words and are not compared.
  friend bool operator==(const QvFP& a, const QvFP& b) {
    return a.spec_ == b.spec_ && a.words_ == b.words_;
  }
  friend bool operator!=(const QvFP& a, const QvFP& b) { return !(a == b); }

 private:
  void CheckBit(std::uint64_t index) const {
    if (index >= spec_.size_bits) detail::ThrowDenseBitIndex();
  }

  FingerprintSpec spec_;
  std::vector<std::uint64_t> words_;
  std::uint64_t on_bits_ = 0;
};

}  // namespace QvFP

#endif

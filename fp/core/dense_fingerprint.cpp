/*
 * Builds dense fingerprints, either blank or from given words, and holds the throw helpers behind
 * the inline accessors. Both constructors leave the word count, the masked final word and the
 * cached bit count in agreement, which later single-bit updates build on.
 */
#include "fp/core/dense_fingerprint.h"

#include <stdexcept>
#include <utility>

namespace QvFP {

namespace detail {

void ThrowDenseBitIndex() { throw std::out_of_range("Fingerprint bit index is out of range."); }

void ThrowDenseWordIndex() { throw std::out_of_range("Fingerprint word index is out of range."); }

}  // namespace detail

namespace {

void CheckBinary(const FingerprintSpec& spec) {
  if (spec.value_type != FingerprintValueType::Binary)
    throw std::invalid_argument("QvFP currently supports binary fingerprints only.");
}

}  // namespace

QvFP::QvFP(FingerprintSpec spec) : spec_(std::move(spec)) {
  CheckBinary(spec_);
  words_.assign(DenseWordCount(spec_.size_bits), 0);
}

QvFP::QvFP(FingerprintSpec spec, std::vector<std::uint64_t> words) : spec_(std::move(spec)) {
  CheckBinary(spec_);
  if (words.size() != DenseWordCount(spec_.size_bits))
    throw std::invalid_argument("Fingerprint word count does not match size_bits.");
  words_ = std::move(words);
  // Must precede the count: with 70 bits the second word keeps only its low 6 bits, and stray
  // higher ones would otherwise be counted.
  MaskUnusedBits();
  for (const std::uint64_t word : words_) on_bits_ += std::popcount(word);
}

}  // namespace QvFP

/*
 * Hands out a bit number for each feature description and sets such bits in a screen under various
 * conditions. A description gets its bit on first request and keeps it, so the order of first
 * requests decides the numbering, with the hash ranges registered ahead of the rest. The setters
 * share one helper that grows the vector when a bit lies past its end.
 */
#include "chem/screens/screen_bit_registry.h"

#include <stdexcept>

namespace QvChem {

QvScreenBitRegistry::QvScreenBitRegistry(unsigned bitCount, int hashRangeCount,
                                         int hashRangeWidth, const std::int32_t* bitOrder)
    : bitCount_(bitCount), hashRangeCount_(hashRangeCount), hashRangeWidth_(hashRangeWidth) {
  // The array must hold at least bitCount entries; it is copied, so the caller may release it
  // afterwards.
  if (bitOrder) bitOrder_.assign(bitOrder, bitOrder + bitCount);
  for (int i = 0; i < hashRangeCount_; ++i) {
    // With 4 ranges of width 8, the first description reads 4-11 and the second 12-19.
    const long long first = static_cast<long long>(hashRangeCount_) +
                            static_cast<long long>(i) * hashRangeWidth_;
    const long long last = first + hashRangeWidth_ - 1;
    GetBit("hash bit " + std::to_string(first) + "-" + std::to_string(last));
  }
}

unsigned QvScreenBitRegistry::GetBit(const std::string& description) {
  // Lookup and insertion happen under one lock, so threads asking for the same new description get
  // the same bit.
  std::lock_guard<std::mutex> guard(lock_);
  const auto found = bits_.find(description);
  if (found != bits_.end()) return found->second;
  unsigned bit = nextIndex_;
  if (!bitOrder_.empty()) {
    // Thrown before anything is stored, so known descriptions still resolve. Without an order the
    // index itself is the bit and no limit applies.
    if (nextIndex_ >= bitOrder_.size())
      throw std::logic_error("screen bit registry: more than " + std::to_string(bitCount_) +
                             " feature descriptions registered (\"" + description + "\")");
    bit = static_cast<unsigned>(bitOrder_[nextIndex_]);
  }
  bits_.emplace(description, bit);
  ++nextIndex_;
  return bit;
}

unsigned QvScreenBitRegistry::GetNextIndex() const {
  std::lock_guard<std::mutex> guard(lock_);
  return nextIndex_;
}

namespace {

void SetBit(QvSystem::QvBitVector& bits, unsigned bit) {
  if (bit >= bits.GetSize()) bits.SetSize(bit + 1);
  bits.SetBitOn(bit);
}

}  // namespace

void QvSetScreenBits(QvSystem::QvBitVector& bits, const std::vector<unsigned>& list) {
  for (unsigned bit : list) SetBit(bits, bit);
}

void QvSetScreenBitsFirstN(QvSystem::QvBitVector& bits, const std::vector<unsigned>& list,
                           unsigned n) {
  for (std::size_t k = 0; k < list.size() && k < n; ++k) SetBit(bits, list[k]);
}

void QvSetScreenBitIf(QvSystem::QvBitVector& bits, unsigned bit, bool flag) {
  if (flag) SetBit(bits, bit);
}

void QvSetScreenBitIfAtLeast(QvSystem::QvBitVector& bits, unsigned bit, unsigned count,
                             unsigned minimum) {
  if (count >= minimum) SetBit(bits, bit);
}

void QvSetScreenBitIfHistogramAtLeast(QvSystem::QvBitVector& bits, unsigned bit,
                                      const std::map<int, int>& histogram, int keyMinimum,
                                      int minimum) {
  unsigned sum = 0;
  // For counts 3, 1 and 2 at keys 2, 5 and 6, a keyMinimum of 5 gives 3.
  for (const auto& [key, count] : histogram)
    if (static_cast<unsigned>(key) >= static_cast<unsigned>(keyMinimum))
      sum += static_cast<unsigned>(count);
  if (sum >= static_cast<unsigned>(minimum)) SetBit(bits, bit);
}

}  // namespace QvChem

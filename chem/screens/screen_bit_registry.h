// The screen-bit registry: turns feature descriptions into bit positions through a type's
// bit-order table (the n-th distinct description gets entry n), and the small setters
// through which all screen code sets bits.

#ifndef QV_CHEM_SCREENS_SCREEN_BIT_REGISTRY_H
#define QV_CHEM_SCREENS_SCREEN_BIT_REGISTRY_H

#include <cstdint>
#include <map>
#include <mutex>  // registration is serialised
#include <string>
#include <vector>

#include "foundation/bit_vector.h"

namespace QvChem {

class QvScreenBitRegistry {
 public:
  // bitOrder holds bitCount entries, or is null: then the registration index is the bit.
  // Registers the hash-bit range descriptions first.
  QvScreenBitRegistry(unsigned bitCount, int hashRangeCount, int hashRangeWidth,
                      const std::int32_t* bitOrder);
  QvScreenBitRegistry(const QvScreenBitRegistry&) = delete;
  QvScreenBitRegistry& operator=(const QvScreenBitRegistry&) = delete;

  // The bit of the description, registering it when new. Throws std::logic_error when a new
  // description finds the bit-order table used up: a creator registers at most bit count.
  unsigned GetBit(const std::string& description);

  unsigned GetBitCount() const { return bitCount_; }
  unsigned GetNextIndex() const;

 private:
  unsigned bitCount_;
  int hashRangeCount_;
  int hashRangeWidth_;
  std::vector<std::int32_t> bitOrder_;
  unsigned nextIndex_ = 0;
  mutable std::mutex lock_;
  std::map<std::string, unsigned> bits_;
};

// Every setter grows the vector to bit + 1 bits first when the bit lies past its end, and
// never clears a bit.
void QvSetScreenBits(QvSystem::QvBitVector& bits, const std::vector<unsigned>& list);
// The first n bits of the list (all when n is at least its length).
void QvSetScreenBitsFirstN(QvSystem::QvBitVector& bits, const std::vector<unsigned>& list,
                           unsigned n);
void QvSetScreenBitIf(QvSystem::QvBitVector& bits, unsigned bit, bool flag);
void QvSetScreenBitIfAtLeast(QvSystem::QvBitVector& bits, unsigned bit, unsigned count,
                             unsigned minimum);
// Sets the bit when the counts of all keys >= keyMinimum (compared unsigned) sum to minimum.
void QvSetScreenBitIfHistogramAtLeast(QvSystem::QvBitVector& bits, unsigned bit,
                                      const std::map<int, int>& histogram, int keyMinimum,
                                      int minimum);

}  // namespace QvChem

#endif

// x mod d for one 32-bit divisor applied to many values, without a division instruction: the
// fingerprint generators fold every pair or path identifier by the same modulus.

#ifndef QV_FP_CORE_FAST_MODULUS_H
#define QV_FP_CORE_FAST_MODULUS_H

#include <cstdint>
#include <limits>

namespace QvFP {

// Exact for every 32-bit value and divisor (Lemire, Kaser and Kurz, "Faster remainder by direct
// computation", 2019): the fraction 2^64 / d is kept in 64 bits and the remainder read off the
// high half of its product with the fractional part of x / d.
class FastModulus {
 public:
  explicit constexpr FastModulus(std::uint32_t divisor)
      : divisor_(divisor), inverse_(std::numeric_limits<std::uint64_t>::max() / divisor + 1) {}

  constexpr std::uint32_t operator()(std::uint32_t value) const {
    const std::uint64_t fraction = inverse_ * value;
    return static_cast<std::uint32_t>((static_cast<unsigned __int128>(fraction) * divisor_) >> 64);
  }
  constexpr std::uint32_t Divisor() const { return divisor_; }

 private:
  std::uint32_t divisor_;
  std::uint64_t inverse_;
};

}  // namespace QvFP

#endif

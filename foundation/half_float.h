// The 16-bit IEEE binary16 value in which coordinates can be stored compactly.
// Conversion to half rounds to nearest with ties away from zero; records depend on the
// exact bits, so the rounding must not be changed to the IEEE default.

#ifndef QV_FOUNDATION_HALF_FLOAT_H
#define QV_FOUNDATION_HALF_FLOAT_H

#include <cstdint>

namespace QvPlatform {

class QvHalfFloat {
 public:
  QvHalfFloat() = default;
  // Implicit like the built-in number types, so coordinate templates can treat it as one.
  QvHalfFloat(float value);
  QvHalfFloat(double value);  // through float first, so it may differ from direct rounding
  QvHalfFloat(int value);     // through float first

  operator float() const { return BitsToFloat(HalfBitsToFloat(bits_)); }

  uint16_t GetBits() const { return bits_; }
  static QvHalfFloat FromBits(uint16_t bits);

  // Raises the floating-point overflow flag for finite values beyond the half range.
  static uint16_t FloatBitsToHalf(uint32_t floatBits);
  // Exact: every half value is a float value.
  static uint32_t HalfBitsToFloat(uint16_t halfBits);

 private:
  static float BitsToFloat(uint32_t bits);

  uint16_t bits_ = 0;
};

}  // namespace QvPlatform

#endif

#include "foundation/half_float.h"

#include <cstring>  // bit copies between float and its pattern

namespace QvPlatform {

namespace {

uint32_t FloatToBits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// A real float overflow at run time, so callers see the same processor flags
// (overflow and inexact) as any other arithmetic that leaves the range.
void RaiseFloatOverflow() {
  volatile float value = 1e10f;
  for (int i = 0; i < 10; ++i) value = value * value;
}

}  // namespace

QvHalfFloat::QvHalfFloat(float value) : bits_(FloatBitsToHalf(FloatToBits(value))) {}

QvHalfFloat::QvHalfFloat(double value) : QvHalfFloat(static_cast<float>(value)) {}

QvHalfFloat::QvHalfFloat(int value) : QvHalfFloat(static_cast<float>(value)) {}

QvHalfFloat QvHalfFloat::FromBits(uint16_t bits) {
  QvHalfFloat half;
  half.bits_ = bits;
  return half;
}

float QvHalfFloat::BitsToFloat(uint32_t bits) {
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

uint16_t QvHalfFloat::FloatBitsToHalf(uint32_t floatBits) {
  const uint32_t sign = (floatBits >> 16) & 0x8000u;
  int32_t exponent = static_cast<int32_t>((floatBits >> 23) & 0xFFu) - 112;
  uint32_t fraction = floatBits & 0x7FFFFFu;

  if (exponent <= 0) {
    // Too small even for the half's subnormals: the sign is dropped, as records expect.
    if (exponent < -10) return 0;
    fraction = (fraction | 0x800000u) >> (1 - exponent);
    if (fraction & 0x1000u) fraction += 0x2000u;
    // A carry out of the fraction lands in the exponent: the smallest normal half.
    return static_cast<uint16_t>(sign | (fraction >> 13));
  }

  if (exponent == 143) {
    if (fraction == 0) return static_cast<uint16_t>(sign | 0x7C00u);
    uint32_t top = fraction >> 13;
    if (top == 0) top = 1;  // keep a NaN a NaN rather than an infinity
    return static_cast<uint16_t>(sign | 0x7C00u | top);
  }

  if (fraction & 0x1000u) {
    fraction += 0x2000u;
    if (fraction & 0x800000u) {
      fraction = 0;
      ++exponent;
    }
  }
  if (exponent > 30) {
    RaiseFloatOverflow();
    return static_cast<uint16_t>(sign | 0x7C00u);
  }
  return static_cast<uint16_t>(sign | (static_cast<uint32_t>(exponent) << 10) |
                               (fraction >> 13));
}

uint32_t QvHalfFloat::HalfBitsToFloat(uint16_t halfBits) {
  const uint32_t sign = static_cast<uint32_t>(halfBits & 0x8000u) << 16;
  const uint32_t exponent = (halfBits >> 10) & 0x1Fu;
  uint32_t fraction = halfBits & 0x3FFu;

  if (exponent == 0) {
    if (fraction == 0) return sign;
    uint32_t shifts = 0;
    while ((fraction & 0x400u) == 0) {
      fraction <<= 1;
      ++shifts;
    }
    return sign | ((113 - shifts) << 23) | ((fraction & 0x3FFu) << 13);
  }
  if (exponent == 31) return sign | 0x7F800000u | (fraction << 13);
  return sign | ((exponent + 112) << 23) | (fraction << 13);
}

}  // namespace QvPlatform

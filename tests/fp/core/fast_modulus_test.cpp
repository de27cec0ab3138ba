/*
 * Checks that FastModulus, built once for a divisor, gives the same remainder as the % operator
 * for chosen edge values and for seeded random 32-bit values.
 */
#include "fp/core/fast_modulus.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

namespace QvFP {
namespace {

// Against the division instruction, at the edges of both ranges and on random values.
TEST(FastModulusTest, AgreesWithDivision) {
  const std::uint32_t edges[] = {0, 1, 2, 3, 511, 512, 2047, 2048, 8388608, 134217727,
                                 0x7FFFFFFF, 0x80000000, 0xFFFFFFFE, 0xFFFFFFFF};
  std::mt19937 random(7);
  // The divisors run from 1, where each remainder is 0, through powers of two and their neighbours
  // to the largest 32-bit value.
  for (const std::uint32_t divisor : {1u, 2u, 3u, 7u, 512u, 1021u, 2048u, 2049u, 2097152u,
                                      1073741823u, 0x80000001u, 0xFFFFFFFEu, 0xFFFFFFFFu}) {
    SCOPED_TRACE(divisor);
    const FastModulus fold(divisor);
    for (const std::uint32_t value : edges) ASSERT_EQ(fold(value), value % divisor) << value;
    for (int i = 0; i < 20000; ++i) {
      const std::uint32_t value = random();
      ASSERT_EQ(fold(value), value % divisor) << value;
    }
  }
}

}  // namespace
}  // namespace QvFP

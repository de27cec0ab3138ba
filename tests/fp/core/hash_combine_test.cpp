#include "fp/core/hash_combine.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace QvFP {
namespace {

// Expected values worked out with explicit 32-bit masking, independently of the code.
TEST(HashCombineTest, ArithmeticIsThirtyTwoBit) {
  struct Case {
    std::uint32_t seed, value, expected;
    const char* why;
  };
  const Case cases[] = {
      {0, 6, 0x9E3779BF, "fresh seed"},
      {0xFFFFFFFF, 0xFFFFFFFF, 0x21C88688, "every sum and shift wraps"},
      {0x12345678, static_cast<std::uint32_t>(-1), 0x3DEE7B2E, "negative value, two's complement"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(hash_combine(c.seed, c.value), c.expected);
  }
  EXPECT_EQ(hash_pair(12, 3), 0xCD94B0A8u);
  EXPECT_NE(hash_pair(12, 3), hash_pair(3, 12));
}

// A methyl carbon's connectivity terms (element, degree, hydrogens, charge, mass delta) hash to
// the radius-0 identifier RDKit gives it.
TEST(HashCombineTest, ChainGivesKnownIdentifier) {
  std::uint32_t id = 0;
  for (const std::uint32_t term : {6u, 4u, 3u, 0u, 0u}) id = hash_combine(id, term);
  EXPECT_EQ(id, 2246728737u);
}

}  // namespace
}  // namespace QvFP

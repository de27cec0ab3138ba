// The 32-bit combining step the circular, atom-pair and torsion generators hash their
// invariants with. Identifiers must agree bit for bit with other toolkits', so the
// arithmetic is fixed at 32 bits: a wider seed would give different identifiers.

#ifndef QV_FP_CORE_HASH_COMBINE_H
#define QV_FP_CORE_HASH_COMBINE_H

#include <cstdint>

namespace QvFP {

// Signed values enter as their two's-complement pattern: pass static_cast<uint32_t>(v).
constexpr std::uint32_t hash_combine(std::uint32_t seed, std::uint32_t value) {
  return seed ^ (value + 0x9E3779B9u + (seed << 6) + (seed >> 2));
}

// The hash of an ordered pair, each element combined into a fresh seed in turn.
constexpr std::uint32_t hash_pair(std::uint32_t first, std::uint32_t second) {
  return hash_combine(hash_combine(0, first), second);
}

}  // namespace QvFP

#endif

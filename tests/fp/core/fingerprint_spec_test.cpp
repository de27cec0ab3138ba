/*
 * Pins down when two fingerprint specs are equal, what a default-constructed spec holds, and how
 * containers treat a value type outside the enumeration. The equality test is driven by a table:
 * each row edits two copies of one base spec and states whether they must still match. The refusal
 * test hands one bad spec to the constructors of the dense, count, sparse and batch containers and
 * expects std::invalid_argument from each.
 */
#include "fp/core/fingerprint_spec.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "fp/core/dense_fingerprint.h"
#include "fp/core/fingerprint_batch.h"
#include "fp/core/sparse_fingerprint.h"

namespace QvFP {
namespace {

// Leaves value_type and both type id fields at their defaults (Binary, false, 0), so the row that
// only raises the flag compares id 0 with id 0 and isolates the flag itself.
FingerprintSpec MorganLike() {
  FingerprintSpec spec;
  spec.size_bits = 2048;
  spec.source_name = "RDKit-compatible";
  spec.source_type = "Morgan";
  spec.source_version = "Morgan-2026.03.1";
  spec.parameters = "radius=2;num_bits=2048";
  return spec;
}

TEST(FingerprintSpecTest, EqualityComparesEveryFieldButAnUnflaggedTypeId) {
  struct Case {
    const char* why;
    std::function<void(FingerprintSpec&)> changeA, changeB;
    bool equal;
  };
  // For the side a row leaves at the base value, which makes the other side's edit the only
  // difference.
  const auto none = [](FingerprintSpec&) {};
  const Case cases[] = {
      {"identical", none, none, true},
      {"type ids differ, both unflagged", [](FingerprintSpec& s) { s.source_type_id = 101; },
       [](FingerprintSpec& s) { s.source_type_id = 102; }, true},
      {"type ids differ, both flagged",
       [](FingerprintSpec& s) { s.has_source_type_id = true, s.source_type_id = 101; },
       [](FingerprintSpec& s) { s.has_source_type_id = true, s.source_type_id = 102; }, false},
      {"type ids equal, both flagged",
       [](FingerprintSpec& s) { s.has_source_type_id = true, s.source_type_id = 7; },
       [](FingerprintSpec& s) { s.has_source_type_id = true, s.source_type_id = 7; }, true},
      {"only one flagged, ids equal", [](FingerprintSpec& s) { s.has_source_type_id = true; }, none,
       false},
      {"size", [](FingerprintSpec& s) { s.size_bits = 1024; }, none, false},
      {"value type", [](FingerprintSpec& s) { s.value_type = FingerprintValueType::Counted; }, none,
       false},
      {"source name", [](FingerprintSpec& s) { s.source_name = "Trelvan"; }, none, false},
      {"source type", [](FingerprintSpec& s) { s.source_type = "TopologicalAtomPair"; }, none,
       false},
      {"source version", [](FingerprintSpec& s) { s.source_version = "Morgan-2026.03.2"; }, none,
       false},
      {"trailing separator", [](FingerprintSpec& s) { s.parameters += ";"; }, none, false},
      {"items reordered", [](FingerprintSpec& s) { s.parameters = "num_bits=2048;radius=2"; }, none,
       false},
      // Byte strings, not C strings: an embedded NUL is part of the text.
      {"embedded NUL", [](FingerprintSpec& s) { s.parameters.push_back('\0'); }, none, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    FingerprintSpec a = MorganLike(), b = MorganLike();
    c.changeA(a);
    c.changeB(b);
    // Both operand orders are checked because the one-sided rows change only a; an operator that
    // looked at just one operand's flag could pass in one order and fail in the other.
    EXPECT_EQ(a == b, c.equal);
    EXPECT_EQ(b == a, c.equal);
    EXPECT_EQ(a != b, !c.equal);
  }
  EXPECT_EQ(FingerprintSpec(), FingerprintSpec());
}

TEST(FingerprintSpecTest, DefaultIsEmptyBinary) {
  const FingerprintSpec spec;
  EXPECT_EQ(spec.size_bits, 0u);
  EXPECT_EQ(spec.value_type, FingerprintValueType::Binary);
  EXPECT_TRUE(spec.source_name.empty() && spec.source_type.empty() && spec.source_version.empty() &&
              spec.parameters.empty());
  EXPECT_FALSE(spec.has_source_type_id);
  EXPECT_EQ(spec.source_type_id, 0u);
}

// A value type outside the enumeration can be stored; every container then refuses it.
TEST(FingerprintSpecTest, UnknownValueTypeIsRefusedByEveryContainer) {
  FingerprintSpec spec;
  // A nonzero size, so that a size of zero cannot be what gets refused.
  spec.size_bits = 8;
  spec.value_type = static_cast<FingerprintValueType>(7);
  EXPECT_EQ(static_cast<int>(spec.value_type), 7);
  // Each construction is wrapped in a lambda so that it runs inside its own EXPECT_THROW. The
  // single-fingerprint types appear twice, since the constructor that takes initial contents must
  // check the value type as well.
  const std::function<void()> builds[] = {
      [&] { QvFP fp(spec); },
      [&] { QvFP fp(spec, {0}); },
      [&] { QvFPCount fp(spec); },
      [&] { QvFPCount fp(spec, {}, {}); },
      [&] { QvFPCount64 fp(spec); },
      [&] { QvFPCount64 fp(spec, {}, {}); },
      [&] { QvFPSparse fp(spec); },
      [&] { QvFPSparse fp(spec, {}); },
      [&] { QvFPBatch batch(spec); },
      [&] { QvFPCountBatch batch(spec); },
      [&] { QvFPSparseBatch batch(spec); },
  };
  for (const auto& build : builds) EXPECT_THROW(build(), std::invalid_argument);
}

}  // namespace
}  // namespace QvFP

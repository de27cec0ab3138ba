/*
 * Checks the default Morgan options, the rules and order of their validation, the summing of
 * profile times and the independence of what result objects hand out. Validation is driven by a
 * table: a row edits freshly made default options and gives either the exact message expected or
 * null for acceptance. The tests share no state, so they can run in any order.
 */
#include "fp/core/morgan_options.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <vector>

#include "tests/fp/core/throws.h"

namespace QvFP {
namespace {

TEST(MorganOptionsTest, Defaults) {
  const MorganOptions options;
  EXPECT_EQ(options.radius, 2u);
  EXPECT_EQ(options.num_bits, 2048u);
  // Joined with || so that a single flag defaulting to true fails the check; the && below does the
  // same for flags that must default to true.
  EXPECT_FALSE(options.use_chirality || options.use_features || options.only_nonzero_invariants ||
               options.include_redundant_environments || options.count_simulation);
  EXPECT_TRUE(options.use_bond_types && options.include_ring_membership);
  EXPECT_EQ(options.count_bounds, (std::vector<std::uint32_t>{1, 2, 4, 8}));
}

TEST(MorganOptionsTest, ValidationChecksInOrder) {
  const char kBits[] = "Morgan num_bits must be greater than zero.";
  const char kEmpty[] = "Morgan count_bounds cannot be empty when count simulation is enabled.";
  const char kSize[] = "Morgan count_bounds size must be smaller than num_bits.";
  struct Case {
    const char* why;
    std::function<void(MorganOptions&)> change;
    const char* message;  // null: valid
  };
  // The rows pin the order as well as the rules: with zero bits and cleared bounds together, the
  // bit message must win. The size limit is strict, so four bounds fail with 4 bits and pass with
  // 5. Without count simulation the bounds are not checked: ten of them pass with 2 bits.
  const Case cases[] = {
      {"defaults", [](MorganOptions&) {}, nullptr},
      {"one bit", [](MorganOptions& o) { o.num_bits = 1; }, nullptr},
      {"zero bits", [](MorganOptions& o) { o.num_bits = 0; }, kBits},
      {"zero bits before the bounds",
       [](MorganOptions& o) { o.num_bits = 0, o.count_simulation = true, o.count_bounds.clear(); },
       kBits},
      {"four bounds in four bits",
       [](MorganOptions& o) { o.count_simulation = true, o.num_bits = 4; }, kSize},
      {"four bounds in five bits",
       [](MorganOptions& o) { o.count_simulation = true, o.num_bits = 5; }, nullptr},
      {"no bounds", [](MorganOptions& o) { o.count_simulation = true, o.count_bounds.clear(); },
       kEmpty},
      {"no bounds, no simulation", [](MorganOptions& o) { o.count_bounds.clear(); }, nullptr},
      {"many bounds, no simulation",
       [](MorganOptions& o) { o.num_bits = 2, o.count_bounds.assign(10, 0); }, nullptr},
      {"bounds unordered, zero and repeated",
       [](MorganOptions& o) {
         // Only the number of bounds matters to validation; order, zeros and repeats are accepted.
         o.count_simulation = true, o.count_bounds = {8, 0, 0, 3};
       },
       nullptr},
      {"any radius", [](MorganOptions& o) { o.radius = 4294967295u; }, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    MorganOptions options;
    c.change(options);
    // Taken after the edit, so the comparison below shows that validation leaves the bounds as
    // given, on success and on failure.
    const MorganOptions before = options;
    if (c.message == nullptr) {
      EXPECT_NO_THROW(validate_morgan_options(options));
    } else {
      EXPECT_TRUE(QvFPTest::Throws<std::invalid_argument>([&] { validate_morgan_options(options); },
                                                          c.message));
    }
    EXPECT_EQ(options.count_bounds, before.count_bounds);
  }
}

TEST(MorganOptionsTest, ProfileTotal) {
  MorganGenerationProfile profile;
  EXPECT_EQ(profile.TotalSeconds(), 0.0);
  EXPECT_EQ(profile.atom_count + profile.bond_count + profile.event_count + profile.on_bit_count,
            0u);
  // Distinct powers of two add up exactly in a double, so EXPECT_EQ is fit here, and a time left
  // out or added twice would change the sum: 0.5 + 0.25 + 0.125 + 1 + 2 + 4 = 7.875.
  profile.graph_seconds = 0.5;
  profile.invariant_seconds = 0.25;
  profile.radius_zero_seconds = 0.125;
  profile.neighborhood_seconds = 1.0;
  profile.duplicate_seconds = 2.0;
  profile.bit_folding_seconds = 4.0;
  EXPECT_EQ(profile.TotalSeconds(), 7.875);
}

TEST(MorganOptionsTest, ResultsHandOutIndependentCopies) {
  FingerprintSpec spec;
  spec.size_bits = 64;
  QvFPMappingSet mapping;
  mapping.AddEnvironmentMapping(0, 3, 1, 0);
  QvFP fp(spec);
  fp.SetBit(3);
  const MorganFingerprintResult result(fp, mapping);

  // Both copies are changed, then the result is read again: it must still hold bit 3 alone.
  QvFP copy = result.Fingerprint();
  copy.SetBit(9);
  QvFPMappingSet mappingCopy = result.Mapping();
  mappingCopy.AddEnvironmentMapping(0, 9, 2, 1);
  EXPECT_EQ(result.Fingerprint(), fp);
  EXPECT_EQ(result.Mapping().BitIds(0), std::vector<std::uint64_t>{3});

  EXPECT_EQ(MorganSparseFingerprintResult().Fingerprint(), QvFPSparse());
  EXPECT_TRUE(MorganSparseCountFingerprintResult().Mapping().BitIds(0).empty());
  spec.value_type = FingerprintValueType::Counted;
  // One index, 5, with count 2: the total is the sum of counts, 2, not the number of entries.
  const MorganCountFingerprintResult counts(QvFPCount(spec, {5}, {2}), QvFPMappingSet());
  EXPECT_EQ(counts.Fingerprint().TotalCount(), 2u);
}

}  // namespace
}  // namespace QvFP

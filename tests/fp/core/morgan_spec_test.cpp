/*
 * Pins the parameter texts and fingerprint specs derived from Morgan options. The expected texts
 * are written out in full, so a change in key order, spelling or number format shows up as a
 * failure. The spec tests then compare against the text functions instead of repeating the
 * strings, which ties each spec to the text for its own kind of output.
 */
#include "fp/core/morgan_spec.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace QvFP {
namespace {

TEST(MorganSpecTest, DefaultTexts) {
  const MorganOptions options;
  EXPECT_EQ(morgan_binary_parameters(options),
            "radius=2;num_bits=2048;use_chirality=false;use_features=false;use_bond_types=true;"
            "only_nonzero_invariants=false;include_ring_membership=true;"
            "include_redundant_environments=false;count_simulation=false;count_bounds=1,2,4,8");
  // The three raw-id texts share this part and differ only in the output suffix, which keeps their
  // parameters distinct for equal options.
  const std::string flags =
      "radius=2;use_chirality=false;use_features=false;use_bond_types=true;"
      "only_nonzero_invariants=false;include_ring_membership=true;"
      "include_redundant_environments=false";
  EXPECT_EQ(morgan_sparse_binary_parameters(options), flags + ";output=sparse_binary");
  EXPECT_EQ(morgan_sparse_count_parameters(options), flags + ";output=sparse_count");
  EXPECT_EQ(morgan_descriptor_parameters(options), flags + ";output=descriptors");
}

// Turns every option away from its default, so a value that was fixed in the text instead of read
// from the options would be caught.
TEST(MorganSpecTest, TextsFollowTheirOptions) {
  MorganOptions options;
  options.radius = 3;
  options.num_bits = 1024;
  options.use_chirality = options.use_features = options.only_nonzero_invariants = true;
  options.use_bond_types = options.include_ring_membership = false;
  options.include_redundant_environments = options.count_simulation = true;
  // Out of order and with a zero: the text must list the bounds as given, "8,0", without sorting
  // or dropping.
  options.count_bounds = {8, 0};
  EXPECT_EQ(morgan_binary_parameters(options),
            "radius=3;num_bits=1024;use_chirality=true;use_features=true;use_bond_types=false;"
            "only_nonzero_invariants=true;include_ring_membership=false;"
            "include_redundant_environments=true;count_simulation=true;count_bounds=8,0");
  options.count_bounds.clear();
  // The last 14 characters are exactly the length of ";count_bounds=", so an empty list must keep
  // its key and put nothing after it.
  EXPECT_EQ(morgan_binary_parameters(options).substr(morgan_binary_parameters(options).size() - 14),
            ";count_bounds=");

  // The raw-id texts do not depend on num_bits, count simulation or the bounds.
  MorganOptions other = options;
  // Changes just the three options that the raw-id texts leave out. The binary text does hold
  // them, so it must differ, for instance in num_bits=7 against 1024.
  other.num_bits = 7;
  other.count_simulation = false;
  other.count_bounds = {1};
  EXPECT_EQ(morgan_sparse_binary_parameters(other), morgan_sparse_binary_parameters(options));
  EXPECT_EQ(morgan_sparse_count_parameters(other), morgan_sparse_count_parameters(options));
  EXPECT_EQ(morgan_descriptor_parameters(other), morgan_descriptor_parameters(options));
  EXPECT_NE(morgan_binary_parameters(other), morgan_binary_parameters(options));
}

TEST(MorganSpecTest, Specs) {
  MorganOptions options;
  options.num_bits = 512;
  const FingerprintSpec binary = morgan_binary_spec(options, FingerprintValueType::Binary);
  EXPECT_EQ(binary.size_bits, 512u);
  EXPECT_EQ(binary.value_type, FingerprintValueType::Binary);
  EXPECT_EQ(binary.source_name, "RDKit-compatible");
  EXPECT_EQ(binary.source_type, "Morgan");
  EXPECT_EQ(binary.source_version, "Morgan-2026.03.1");
  EXPECT_EQ(binary.parameters, morgan_binary_parameters(options));
  EXPECT_FALSE(binary.has_source_type_id);

  FingerprintSpec counted = morgan_binary_spec(options, FingerprintValueType::Counted);
  EXPECT_NE(counted, binary);
  // With the value type made equal the specs must match, which shows that the binary and counted
  // forms share size, source and parameters, and that equality takes the value type into account.
  counted.value_type = FingerprintValueType::Binary;
  EXPECT_EQ(counted, binary);  // differ only in value type

  const FingerprintSpec sparse = morgan_sparse_binary_spec(options);
  const FingerprintSpec sparseCounts = morgan_sparse_count_spec(options);
  // Raw ids are not folded, so the size is the largest 64-bit value and not num_bits, although
  // that was set to 512 above.
  EXPECT_EQ(sparse.size_bits, std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(sparseCounts.size_bits, std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(sparse.value_type, FingerprintValueType::Binary);
  EXPECT_EQ(sparseCounts.value_type, FingerprintValueType::Counted);
  EXPECT_EQ(sparse.parameters, morgan_sparse_binary_parameters(options));
  EXPECT_EQ(sparseCounts.parameters, morgan_sparse_count_parameters(options));
  EXPECT_EQ(sparse.source_version, "Morgan-2026.03.1");
}

}  // namespace
}  // namespace QvFP

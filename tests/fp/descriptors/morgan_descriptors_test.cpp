/*
 * Tests the Morgan fingerprint packed as a descriptor row with a single "morgan" column of integer
 * keys and counts. The schema and spec must describe the same source and parameters, and the row
 * must match the sparse counted fingerprint generated from the same molecule and options. Options
 * that the generator cannot honour have to be refused with a fixed message.
 */
#include "fp/descriptors/morgan_descriptors.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "fp/core/morgan_generator.h"
#include "fp/core/morgan_spec.h"
#include "fp/descriptors/descriptor_schema.h"
#include "fp/descriptors/descriptor_set.h"
#include "fp/descriptors/descriptor_value.h"
#include "tests/fp/core/fingerprint_test_util.h"
#include "tests/fp/core/throws.h"

namespace QvFP {
namespace {

using QvFPTest::Mol;

TEST(MorganDescriptorsTest, SchemaAndSpec) {
  MorganOptions options;
  options.radius = 3;
  const DescriptorSchemaPtr schema = morgan_descriptor_schema(options);
  ASSERT_EQ(schema->Size(), 1u);
  const DescriptorDefinition& column = schema->Definition(0);
  EXPECT_EQ(column.name, "morgan");
  EXPECT_EQ(column.value_kind, DescriptorValueKind::CountedIntegerKeys);
  EXPECT_EQ(column.group, "raw");
  EXPECT_EQ(column.source_name, "QvFP");
  EXPECT_EQ(column.source_type, "Morgan");
  EXPECT_EQ(column.source_version, "Morgan-2026.03.1");
  // The column and the spec below must both carry this same parameter text, so the two
  // descriptions cannot drift apart.
  EXPECT_EQ(column.parameters, morgan_descriptor_parameters(options));
  EXPECT_TRUE(column.units.empty() && column.description.empty() && column.canonical_id.empty());
  EXPECT_EQ(column.prerequisites, kDescriptorPrerequisiteNone);
  EXPECT_FALSE(column.shape.has_value());

  // Built anew each time, but the same schema; other options make another one.
  const DescriptorSchemaPtr again = morgan_descriptor_schema(options);
  // The pointers differ, so schemas have to be compared by SchemaId and not by address.
  EXPECT_NE(again, schema);
  EXPECT_EQ(again->SchemaId(), schema->SchemaId());
  EXPECT_NE(morgan_descriptor_schema(MorganOptions())->SchemaId(), schema->SchemaId());

  const DescriptorSpec spec = morgan_descriptor_spec(options);
  EXPECT_EQ(spec.value_type, DescriptorValueType::Integer);
  EXPECT_EQ(spec.source_name, "QvFP");
  EXPECT_EQ(spec.source_type, "Morgan");
  EXPECT_EQ(spec.source_version, "Morgan-2026.03.1");
  EXPECT_EQ(spec.parameters, column.parameters);
}

// The row holds the sparse counted output's raw ids and counts; ids at or above 2^31 stay
// positive as 64-bit keys.
TEST(MorganDescriptorsTest, RowHoldsRawIdCounts) {
  // The empty SMILES checks that a molecule without atoms still yields a row with the column
  // present.
  for (const char* smiles : {"c1ccccc1", "CC(=O)Nc1ccc(O)cc1", ""}) {
    SCOPED_TRACE(smiles);
    auto mol = Mol(smiles);
    const DescriptorSet row = MakeMorganDescriptors(*mol, MorganOptions());
    const QvFPCount counts = MakeMorganSparseCountFingerprint(*mol, MorganOptions());
    EXPECT_TRUE(row.Has("morgan"));
    EXPECT_TRUE(row.RowId().empty());
    const CountedIntegerKeyValues& value = row.Value("morgan").CountedIntegerKeys();
    // The range constructor widens each id on its own. Passing through a signed 32-bit type would
    // turn 2763854213 into -1531113083.
    EXPECT_EQ(value.keys, std::vector<std::int64_t>(counts.Indices().begin(), counts.Indices().end()));
    EXPECT_EQ(value.counts, counts.Counts());
  }
  const DescriptorSet benzene = MakeMorganDescriptors(*Mol("c1ccccc1"), MorganOptions());
  EXPECT_EQ(benzene.Value("morgan").CountedIntegerKeys().keys,
            (std::vector<std::int64_t>{98513984, 2763854213, 3218693969}));
  // num_bits shapes nothing in the row.
  MorganOptions oneBit;
  // Folding to one bit would merge the three benzene ids into one, so an equal row shows that the
  // ids are stored unfolded.
  oneBit.num_bits = 1;
  EXPECT_EQ(MakeMorganDescriptors(*Mol("c1ccccc1"), oneBit).Value("morgan"), benzene.Value("morgan"));
}

TEST(MorganDescriptorsTest, Refusals) {
  auto mol = Mol("CCO");
  MorganOptions simulated;
  simulated.count_simulation = true;
  EXPECT_TRUE(QvFPTest::Throws<std::invalid_argument>(
      [&] { MakeMorganDescriptors(*mol, simulated); },
      "Morgan count simulation is only supported for binary fingerprints."));
  // Zero is refused even though the bit count does not affect the row, so callers must still pass
  // valid options.
  MorganOptions noBits;
  noBits.num_bits = 0;
  EXPECT_TRUE(QvFPTest::Throws<std::invalid_argument>(
      [&] { MakeMorganDescriptors(*mol, noBits); }, "Morgan num_bits must be greater than zero."));
}

}  // namespace
}  // namespace QvFP

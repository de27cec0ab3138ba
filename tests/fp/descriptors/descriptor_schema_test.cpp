/*
 * Pins down how a descriptor schema is checked, identified and searched. Small helpers make column
 * definitions and turn a list of them into either a schema identifier or an expected construction
 * error, so that many checks state just an input and its outcome. Identifiers are first held
 * against fixed strings and then against each other, to show which changes alter them. Later tests
 * use the identifier as the measure of equality when a schema is projected, built step by step or
 * compared with another.
 */
#include "fp/descriptors/descriptor_schema.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "descriptor_test_util.h"

namespace {

using QvFP::DescriptorDefinition;
using QvFP::DescriptorSchema;
using QvFP::DescriptorSchemaBuilder;
using QvFP::DescriptorShape;
using QvFP::DescriptorValueKind;

// An empty group, the default, means the column belongs to no group.
DescriptorDefinition Column(std::string name, DescriptorValueKind kind = DescriptorValueKind::Float,
                            std::string group = {}) {
  DescriptorDefinition d;
  d.name = std::move(name);
  d.value_kind = kind;
  d.group = std::move(group);
  return d;
}

// Does not check the dimensions, so that empty or zero ones reach the schema constructor, which
// has to refuse them.
DescriptorDefinition Shaped(std::string name, std::vector<std::uint64_t> dimensions) {
  DescriptorDefinition d = Column(std::move(name), DescriptorValueKind::FloatMatrix);
  d.shape = DescriptorShape{std::move(dimensions)};
  return d;
}

// Goes through the real constructor, so the definitions must be valid or this throws before there
// is an identifier.
std::string IdOf(std::vector<DescriptorDefinition> definitions) {
  return DescriptorSchema(std::move(definitions)).SchemaId();
}

// The error type is a parameter because an oversized shape raises overflow_error while the other
// faults raise invalid_argument.
template <class Error>
void ExpectError(std::vector<DescriptorDefinition> definitions, const std::string& message) {
  QvDescriptorTest::ExpectThrowMessage<Error>(
      [&] { DescriptorSchema schema(std::move(definitions)); }, message);
}

// Identifiers are stored by callers, so they are fixed forever. The expected values come from
// schema_id_golden.py beside this file, an independent writer of the canonical text.
TEST(DescriptorSchemaTest, IdentifiersAreTheGoldenFnvHashes) {
  DescriptorDefinition mw = Column("MW", DescriptorValueKind::Float, "g");
  mw.prerequisites = QvFP::kDescriptorPrerequisiteGraph;
  const DescriptorDefinition m = Shaped("M", {2, 3});
  // A schema without columns has an identifier too, and projecting onto no names must give this
  // same one.
  EXPECT_EQ(IdOf({}), "41f1af5af42683f6");
  EXPECT_EQ(IdOf({mw}), "a0f458a5c4aa6d54");
  EXPECT_EQ(IdOf({m}), "68de9d8f4a0812fb");
  EXPECT_EQ(IdOf({mw, m}), "eab7f5afcc3810d9");

  // Entry k belongs to the kind whose numeric value is k. Renumbering the enumerators would pair
  // kinds with the wrong entries here.
  const char* byKind[] = {
      "a7931360e08534cd", "1eca86caaa2ce7d2", "6e8933f287886a47", "ca56b9763f717f32",
      "c6708a19293ccd79", "1482bc7817b56952", "ef572fe9a9d3b05b", "4015e683c3ed54dc",
      "e9f7620badbf739c", "c325db3ff76c8149", "5975c4632550ffc9", "a4677bb06d9210b7",
      "3d297a50260c8314", "ec2b4880affcfb49", "8c259c48f9252430",
  };
  for (std::uint32_t kind = 0; kind < 15; ++kind) {
    SCOPED_TRACE(kind);
    EXPECT_EQ(IdOf({Column("c", static_cast<DescriptorValueKind>(kind))}), byKind[kind]);
  }

  struct ShapeCase {
    std::vector<std::uint64_t> dimensions;
    const char* id;
  };
  // The last case uses 2^32 as a dimension, which does not fit in 32 bits, so a narrowed dimension
  // would change the text that is hashed.
  const ShapeCase shapes[] = {
      {{3}, "8c8cbc94a2276942"},
      {{2, 3}, "ed437fc06413276d"},
      {{1, 1, 1}, "7a42b37b11235aa6"},
      {{std::uint64_t{1} << 32, (std::uint64_t{1} << 32) - 1}, "df7df76a9cd03fd7"},
  };
  for (const ShapeCase& c : shapes) EXPECT_EQ(IdOf({Shaped("c", c.dimensions)}), c.id);

  // Every string field, bytes the text uses as separators inside them, and all prerequisites.
  DescriptorDefinition full = Column("logP", DescriptorValueKind::Float, "crippen");
  full.source_name = "RDKit";
  full.source_type = "RDKit";
  full.source_version = "RDKit-2026.03.3";
  full.parameters = "a=1;b=2";
  full.units = "log units";
  full.description = "Wildman|Crippen\nlogP";
  full.canonical_id = "quantity:logp";
  full.prerequisites = QvFP::kDescriptorPrerequisiteAll;
  EXPECT_EQ(IdOf({full}), "cc0287aafe55c843");
  // Lengths count bytes: U+00E9 is two bytes in UTF-8.
  EXPECT_EQ(IdOf({Column("\xc3\xa9", DescriptorValueKind::Bool)}), "f842aa6f610a03d9");
}

TEST(DescriptorSchemaTest, EveryFieldAndTheOrderChangeTheIdentifier) {
  const DescriptorDefinition base = Column("a", DescriptorValueKind::Float, "g");
  const std::string baseId = IdOf({base});
  EXPECT_EQ(IdOf({base}), baseId);  // built separately, same definitions

  // Each copy changes one field. An untouched copy would equal the base and fail, so the count of
  // 12 and the assignments below must stay in step when a field is added.
  std::vector<DescriptorDefinition> variants(12, base);
  variants[0].name = "b";
  variants[1].value_kind = DescriptorValueKind::Int;
  variants[2].group = "h";
  variants[3].source_name = "s";
  variants[4].source_type = "s";
  variants[5].source_version = "s";
  variants[6].parameters = "s";
  variants[7].units = "s";
  variants[8].description = "s";
  variants[9].prerequisites = 2;
  variants[10].shape = DescriptorShape{{1}};
  variants[11].canonical_id = "s";
  for (std::size_t i = 0; i < variants.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NE(IdOf({variants[i]}), baseId);
  }
  // The same text moved between two fields must not collide.
  DescriptorDefinition inUnits = base, inDescription = base;
  inUnits.units = "x";
  inDescription.description = "x";
  EXPECT_NE(IdOf({inUnits}), IdOf({inDescription}));
  // Swapping two columns gives another identifier, which matters because cells are addressed by
  // position.
  EXPECT_NE(IdOf({Column("a"), Column("b")}), IdOf({Column("b"), Column("a")}));
}

TEST(DescriptorSchemaTest, ConstructionChecksInOrder) {
  using std::invalid_argument;
  // Valid kinds run from 0 to 14, so 15 is the first value past the end.
  const auto badKind = static_cast<DescriptorValueKind>(15);
  ExpectError<invalid_argument>({Column("")}, "Descriptor schema names must be non-empty.");
  // Both the name and the kind are bad here. The message about the name shows that it is tested
  // first.
  ExpectError<invalid_argument>({Column("", badKind)},
                                "Descriptor schema names must be non-empty.");
  ExpectError<invalid_argument>({Column("a", badKind)}, "Descriptor value kind is invalid.");
  // Depending on the enum's underlying type, -1 is negative or a large value; either way it must
  // be refused.
  ExpectError<invalid_argument>({Column("a", static_cast<DescriptorValueKind>(-1))},
                                "Descriptor value kind is invalid.");
  // The kind is tested before uniqueness.
  ExpectError<invalid_argument>({Column("a"), Column("a", badKind)},
                                "Descriptor value kind is invalid.");
  ExpectError<invalid_argument>({Column("a"), Column("a")},
                                "Descriptor schema names must be unique.");
  ExpectError<invalid_argument>({Shaped("a", {})}, "Descriptor schema shape must not be empty.");
  ExpectError<invalid_argument>({Shaped("a", {0})},
                                "Descriptor schema shape dimensions must be positive.");
  // The zero is in second place, so checking the first dimension alone would miss it.
  ExpectError<invalid_argument>({Shaped("a", {2, 0})},
                                "Descriptor schema shape dimensions must be positive.");
  // 2^32 times 2^32 is 2^64, one more than the largest 64-bit unsigned value. With big - 1 the
  // product is 2^64 - 2^32, which fits and is accepted below.
  const std::uint64_t big = std::uint64_t{1} << 32;
  ExpectError<std::overflow_error>({Shaped("a", {big, big})},
                                   "Descriptor schema shape is too large.");
  EXPECT_NO_THROW(DescriptorSchema({Shaped("a", {big, big - 1})}));
  // A shape is accepted on a scalar column.
  DescriptorDefinition shapedScalar = Column("s", DescriptorValueKind::Int);
  shapedScalar.shape = DescriptorShape{{3}};
  EXPECT_NO_THROW(DescriptorSchema({shapedScalar}));

  // Asking for the name of an invalid kind throws too, so callers get no placeholder text.
  EXPECT_THROW(QvFP::descriptor_value_kind_name(badKind), invalid_argument);
  EXPECT_STREQ(QvFP::descriptor_value_kind_name(DescriptorValueKind::CountedStringKeys),
               "counted_string_keys");
}

TEST(DescriptorSchemaTest, LookupsAndGroups) {
  // Columns 0 and 3 share g1, column 2 is alone in g2, and b and e have no group.
  const DescriptorSchema schema({Column("a", DescriptorValueKind::Float, "g1"), Column("b"),
                                 Column("c", DescriptorValueKind::Int, "g2"),
                                 Column("d", DescriptorValueKind::Float, "g1"), Column("e")});
  EXPECT_EQ(schema.Size(), 5u);
  EXPECT_EQ(schema.IndexOf("d"), 3u);
  EXPECT_TRUE(schema.Contains("e"));
  EXPECT_FALSE(schema.Contains("A"));  // case matters
  EXPECT_EQ(schema.Definition(2).value_kind, DescriptorValueKind::Int);
  EXPECT_EQ(schema.IndicesForGroup("g1"), (std::vector<std::size_t>{0, 3}));
  // Although b and e carry an empty group, asking for the empty name does not collect them.
  EXPECT_TRUE(schema.IndicesForGroup("").empty());
  EXPECT_TRUE(schema.IndicesForGroup("none").empty());
  QvDescriptorTest::ExpectThrowMessage<std::out_of_range>(
      [&] { schema.IndexOf("A"); }, "Descriptor schema name was not found.");
  // With five columns the last valid index is 4, so 5 tests the exact boundary.
  QvDescriptorTest::ExpectThrowMessage<std::out_of_range>(
      [&] { schema.Definition(5); }, "Descriptor schema index is out of range.");
  // Results follow the order of the names and keep repeats: e, a, e gives 4, 0, 4. Project differs
  // here, as it refuses a repeated name.
  EXPECT_EQ(QvFP::schema_indices_for_names(schema, {"e", "a", "e"}),
            (std::vector<std::size_t>{4, 0, 4}));
  // One unknown name fails the whole lookup, with no partial result for the valid one.
  EXPECT_THROW(QvFP::schema_indices_for_names(schema, {"a", "zz"}), std::out_of_range);

  const DescriptorSchema empty({});
  EXPECT_EQ(empty.Size(), 0u);
  EXPECT_FALSE(empty.Contains("a"));
  EXPECT_THROW(empty.IndexOf("a"), std::out_of_range);
}

TEST(DescriptorSchemaTest, ProjectionKeepsDefinitionsAndRecomputesTheIdentifier) {
  const DescriptorSchema schema({Column("a", DescriptorValueKind::Float, "g"), Column("b"),
                                 Column("c", DescriptorValueKind::Int, "g")});
  // The new order follows the requested names, so c moves from index 2 to 0 and b stays at 1.
  const auto projected = schema.Project({"c", "b"});
  EXPECT_EQ(projected->Size(), 2u);
  EXPECT_EQ(projected->Definition(0).value_kind, DescriptorValueKind::Int);
  // Group indices refer to the projected schema: c is now at 0, and a, the other member of g, is
  // gone.
  EXPECT_EQ(projected->IndicesForGroup("g"), (std::vector<std::size_t>{0}));
  // The identifier equals that of a schema built directly from the same definitions, so it carries
  // no trace of the projection.
  EXPECT_EQ(projected->SchemaId(), IdOf({Column("c", DescriptorValueKind::Int, "g"), Column("b")}));
  EXPECT_EQ(schema.Project({"a", "b", "c"})->SchemaId(), schema.SchemaId());
  EXPECT_EQ(schema.Project({})->SchemaId(), "41f1af5af42683f6");
  EXPECT_THROW(schema.Project({"a", "x"}), std::out_of_range);
  // A repeated name is refused with the same message as in direct construction, because a schema
  // cannot hold two columns of one name.
  QvDescriptorTest::ExpectThrowMessage<std::invalid_argument>(
      [&] { schema.Project({"a", "a"}); }, "Descriptor schema names must be unique.");
}

TEST(DescriptorSchemaTest, BuilderKeepsItsListAcrossBuildsAndFailures) {
  DescriptorSchemaBuilder builder;
  builder.Add(Column("a"));
  const auto first = builder.Build();
  // Add accepts the duplicate; uniqueness is tested in Build. The throw also shows that the first
  // Build left its column in the list, since a single a would have been valid.
  builder.Add(Column("a"));
  EXPECT_THROW(builder.Build(), std::invalid_argument);
  // The schema built earlier is unaffected by columns added to the builder afterwards.
  EXPECT_EQ(first->Size(), 1u);

  DescriptorSchemaBuilder other;
  other.Add(Column("a"));
  other.Add(Column("b"));
  EXPECT_EQ(other.Build()->SchemaId(), IdOf({Column("a"), Column("b")}));
}

TEST(DescriptorSchemaTest, PrerequisiteBitsAndSchemaIdentity) {
  // The first argument holds the required bits and the second the available ones. Requiring
  // nothing is satisfied even when nothing is available.
  EXPECT_TRUE(QvFP::DescriptorPrerequisitesSatisfied(0, 0));
  // 3 is bits 1 and 2, so the required bit 4 is missing.
  EXPECT_FALSE(QvFP::DescriptorPrerequisitesSatisfied(4, 3));
  EXPECT_TRUE(QvFP::DescriptorPrerequisitesSatisfied(5, QvFP::kDescriptorPrerequisiteAll));
  // 5 is bits 4 and 1. Taking away the available 1 leaves 4 as the missing part.
  EXPECT_EQ(QvFP::MissingDescriptorPrerequisites(5, 1), 4u);

  // a and b are separate objects with equal definitions, so sameness must rest on content and not
  // on address.
  const DescriptorSchema a({Column("x")});
  const DescriptorSchema b({Column("x")});
  const DescriptorSchema c({Column("y")});
  EXPECT_TRUE(QvFP::SameDescriptorSchema(a, b));
  EXPECT_FALSE(QvFP::SameDescriptorSchema(a, c));
}

}  // namespace

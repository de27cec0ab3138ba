/*
 * Checks the descriptor row, which comes in two forms: cells filled by a DescriptorSetBuilder over
 * a schema, and sorted keys with counts made by the static factories. The builder tests cover
 * absent cells, reuse after Build, and the order in which Set checks its input. The remaining
 * tests cover the key and count view, which a one-column row of counted keys also answers, then
 * equality between rows and projection onto fewer columns. Small helpers build the schemas and
 * specs, and failures are matched on exact type and message.
 */
#include "fp/descriptors/descriptor_set.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "descriptor_test_util.h"

namespace {

using QvDescriptorTest::ExpectThrowMessage;
using QvFP::DescriptorDefinition;
using QvFP::DescriptorSchemaPtr;
using QvFP::DescriptorSet;
using QvFP::DescriptorSetBuilder;
using QvFP::DescriptorSpec;
using QvFP::DescriptorValue;
using QvFP::DescriptorValueKind;
using QvFP::DescriptorValueType;

DescriptorDefinition Column(std::string name,
                            DescriptorValueKind kind = DescriptorValueKind::Float) {
  DescriptorDefinition d;
  d.name = std::move(name);
  d.value_kind = kind;
  return d;
}

// Each call allocates a new schema, so two calls with equal definitions give different pointers;
// the equality test depends on that to show that rows compare schemas by content.
DescriptorSchemaPtr SchemaOf(std::vector<DescriptorDefinition> definitions) {
  return std::make_shared<const QvFP::DescriptorSchema>(std::move(definitions));
}

DescriptorSchemaPtr ThreeFloats() { return SchemaOf({Column("a"), Column("b"), Column("c")}); }

DescriptorSpec SpecOf(DescriptorValueType type) {
  DescriptorSpec spec;
  spec.value_type = type;
  spec.source_name = "src";
  return spec;
}

TEST(DescriptorSetBuilderTest, BuildsRowsWithAbsentCells) {
  DescriptorSetBuilder builder(ThreeFloats());
  builder.Set(1, DescriptorValue::Float(2.5));
  const DescriptorSet row = builder.Build("mol-1");
  // Has answers false, without throwing, for an empty cell, an unknown name and an index past the
  // last column alike. Value below is stricter: an empty cell and index 3 both give the
  // missing-value error, while an unknown name gives the schema's own out_of_range.
  EXPECT_FALSE(row.Has(0));
  EXPECT_TRUE(row.Has(1));
  EXPECT_FALSE(row.Has("c"));
  EXPECT_FALSE(row.Has("zz"));
  EXPECT_FALSE(row.Has(7));
  EXPECT_EQ(row.Size(), 3u);
  EXPECT_EQ(row.RowId(), "mol-1");
  EXPECT_EQ(row.Float("b"), 2.5);
  ExpectThrowMessage<std::invalid_argument>([&] { row.Value(0); }, "Descriptor value is missing.");
  ExpectThrowMessage<std::invalid_argument>([&] { row.Value(3); }, "Descriptor value is missing.");
  ExpectThrowMessage<std::out_of_range>([&] { row.Value("zz"); },
                                        "Descriptor schema name was not found.");
  ExpectThrowMessage<std::invalid_argument>([&] { row.Int("b"); }, "Descriptor value is not int.");
  // Schema-backed rows that are not compact refuse the key/count view.
  ExpectThrowMessage<std::invalid_argument>(
      [&] { row.Spec(); }, "Schema-backed descriptor rows do not expose DescriptorSpec.");
  ExpectThrowMessage<std::invalid_argument>(
      [&] { row.ValueType(); }, "Schema-backed descriptor rows do not expose DescriptorValueType.");
  ExpectThrowMessage<std::invalid_argument>(
      [&] { row.TotalCount(); }, "Schema-backed descriptor rows do not expose key counts.");
  ExpectThrowMessage<std::invalid_argument>(
      [&] { row.FloatKeyData(); }, "Schema-backed descriptor rows do not expose float keys.");

  // The builder keeps its slots: a later value and a second Build.
  builder.Set("b", DescriptorValue::Float(3.0));
  builder.Set("a", DescriptorValue::Float(1.0));
  const DescriptorSet second = builder.Build();
  EXPECT_EQ(second.Float("b"), 3.0);
  EXPECT_TRUE(second.Has(0));
  // The first row holds its own cells, so filling column 0 in the builder after its Build does not
  // reach it.
  EXPECT_FALSE(row.Has(0));
}

TEST(DescriptorSetBuilderTest, MovingBuildLeavesAnEmptyUsableBuilder) {
  DescriptorSetBuilder builder(ThreeFloats());
  builder.Set("a", DescriptorValue::Float(1.0));
  const DescriptorSet first = std::move(builder).Build();
  EXPECT_TRUE(first.Has("a"));
  // Using the builder after the move is intended: a moving Build must leave it with three empty
  // cells, so the count stays 3 and no old value may show. The last line checks the count again
  // after another moving Build.
  const DescriptorSet empty = builder.Build();
  EXPECT_EQ(empty.Cells().size(), 3u);
  EXPECT_FALSE(empty.Has("a") || empty.Has("b") || empty.Has("c"));
  builder.Set("c", DescriptorValue::Float(3.0));
  const DescriptorSet second = std::move(builder).Build();
  EXPECT_EQ(second.Cells().size(), 3u);
  EXPECT_FALSE(second.Has("a"));
  EXPECT_EQ(second.Float("c"), 3.0);
  EXPECT_EQ(std::move(builder).Build().Cells().size(), 3u);
}

TEST(DescriptorSetBuilderTest, SetChecksInOrderAndFailuresLeaveTheSlot) {
  DescriptorDefinition needs3D = Column("shape3d", DescriptorValueKind::FloatVector);
  needs3D.prerequisites = QvFP::kDescriptorPrerequisiteCoordinates3D;
  DescriptorDefinition vector3 = Column("v3", DescriptorValueKind::FloatVector);
  vector3.shape = QvFP::DescriptorShape{{3}};
  DescriptorDefinition matrix3 = Column("m3", DescriptorValueKind::IntMatrix);
  matrix3.shape = QvFP::DescriptorShape{{3}};
  const DescriptorSchemaPtr schema = SchemaOf({Column("f"), needs3D, vector3, matrix3});

  // With only graph data available, a value for a column that needs 3D coordinates is ignored: Set
  // returns normally and the cell stays absent. This is decided before the kind check, which is
  // why an Int for a FloatVector column raises no error.
  DescriptorSetBuilder graphOnly(schema, QvFP::kDescriptorPrerequisiteGraph);
  EXPECT_EQ(graphOnly.AvailablePrerequisites(), QvFP::kDescriptorPrerequisiteGraph);
  graphOnly.Set("shape3d", DescriptorValue::Int(1));  // dropped unchecked, even the wrong kind
  EXPECT_FALSE(graphOnly.Build().Has("shape3d"));
  DescriptorSetBuilder everything(schema);
  everything.Set("shape3d", DescriptorValue::FloatVector({1}));
  EXPECT_TRUE(everything.Build().Has("shape3d"));

  everything.Set("f", DescriptorValue::Float(1.0));
  ExpectThrowMessage<std::invalid_argument>([&] { everything.Set("f", DescriptorValue::Int(2)); },
                                            "Descriptor value kind does not match schema for f.");
  // The schema asks for shape {3}. A FloatVector of three values has the right length but carries
  // no dimensions, so it is refused, while the IntMatrix below has the explicit shape {3} and
  // passes.
  ExpectThrowMessage<std::invalid_argument>(
      [&] { everything.Set("v3", DescriptorValue::FloatVector({1, 2, 3})); },
      "Descriptor value shape does not match schema for v3.");
  everything.Set("m3", DescriptorValue::IntMatrix({3}, {1, 2, 3}));
  ExpectThrowMessage<std::out_of_range>([&] { everything.Set(4, DescriptorValue::Float(1)); },
                                        "Descriptor schema index is out of range.");
  ExpectThrowMessage<std::out_of_range>([&] { everything.Set("x", DescriptorValue::Float(1)); },
                                        "Descriptor schema name was not found.");
  const DescriptorSet row = everything.Build();
  EXPECT_EQ(row.Float("f"), 1.0);  // the failed Set left the earlier value
  EXPECT_TRUE(row.Has("m3"));
  EXPECT_FALSE(row.Has("v3"));

  ExpectThrowMessage<std::invalid_argument>([] { DescriptorSetBuilder builder(nullptr); },
                                            "Descriptor set builder schema must not be null.");
}

TEST(DescriptorSetTest, KeyCountFactoriesCountAndValidate) {
  // Keys are sorted and merged: 5, 1, 5 becomes keys 1, 5 with counts 1, 2. Size is the number of
  // distinct keys, 2, and TotalCount the sum of the counts, 3.
  const DescriptorSet ints = DescriptorSet::FromIntegers(SpecOf(DescriptorValueType::Integer),
                                                         {5, 1, 5});
  EXPECT_EQ(ints.IntegerKeys(), (std::vector<std::int64_t>{1, 5}));
  EXPECT_EQ(ints.Counts(), (std::vector<std::uint32_t>{1, 2}));
  EXPECT_EQ(ints.Size(), 2u);
  EXPECT_EQ(ints.TotalCount(), 3u);
  EXPECT_EQ(ints.Spec().source_name, "src");
  // An integer set answers questions about other key types without throwing: the string list is
  // empty, the float pointer null and its address 0. Schema-backed rows throw instead.
  EXPECT_TRUE(ints.StringKeys().empty());
  EXPECT_EQ(ints.IntegerKeyData(), ints.IntegerKeys().data());
  EXPECT_EQ(ints.FloatKeyData(), nullptr);
  EXPECT_EQ(ints.FloatKeyDataAddress(), 0u);
  ExpectThrowMessage<std::invalid_argument>([&] { ints.Schema(); },
                                            "Descriptor set does not have a schema.");

  // 0.0 and -0.0 are one key, stored as the first met.
  const DescriptorSet zeros =
      DescriptorSet::FromFloats(SpecOf(DescriptorValueType::Float), {-0.0, 2.0, 0.0});
  ASSERT_EQ(zeros.FloatKeys().size(), 2u);
  // 0.0 and -0.0 compare equal, so only the sign bit shows which of them was kept. Here -0.0 came
  // first, and the merged key has count 2.
  EXPECT_TRUE(std::signbit(zeros.FloatKeys()[0]));
  EXPECT_EQ(zeros.Counts(), (std::vector<std::uint32_t>{2, 1}));

  const DescriptorSet strings =
      DescriptorSet::FromStrings(SpecOf(DescriptorValueType::String), {"b", "B", "b"});
  EXPECT_EQ(strings.StringKeys(), (std::vector<std::string>{"B", "b"}));
  const DescriptorSet none = DescriptorSet::FromStringCounts(DescriptorSpec(), {}, {});
  EXPECT_EQ(none.CountData(), nullptr);
  EXPECT_EQ(none.CountDataAddress(), 0u);
  EXPECT_EQ(none.Size(), 0u);

  using std::invalid_argument;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const DescriptorSpec floatSpec = SpecOf(DescriptorValueType::Float);
  // The factory call is wrapped in a function so that it runs inside ExpectThrowMessage, not while
  // the table is built.
  struct Case {
    const char* why;
    std::function<void()> make;
    const char* message;
  };
  const Case cases[] = {
      {"integer keys under a string spec",
       [] { DescriptorSet::FromIntegers(SpecOf(DescriptorValueType::String), {1}); },
       "Descriptor integer constructor requires matching value_type."},
      {"finiteness before the value type",
       [=] {
         // Both the spec and the second key are wrong; the message shows that the keys are checked
         // for finiteness first.
         DescriptorSet::FromFloats(SpecOf(DescriptorValueType::String), {1.0, nan});
       },
       "Descriptor float keys must be finite."},
      {"infinite counted key", [=] { DescriptorSet::FromFloatCounts(floatSpec, {INFINITY}, {1}); },
       "Descriptor float keys must be finite."},
      {"string keys under an integer spec",
       [] { DescriptorSet::FromStringCounts(SpecOf(DescriptorValueType::Integer), {}, {}); },
       "Descriptor string constructor requires matching value_type."},
      {"equal float keys",
       [=] {
         DescriptorSet::FromFloatCounts(floatSpec, {1.0, 1.0}, {1, 1});
       },
       "Descriptor float keys must be strictly increasing."},
      {"lengths",
       [=] {
         DescriptorSet::FromFloatCounts(floatSpec, {1.0, 2.0}, {1});
       },
       "Descriptor keys and counts must have the same length."},
      {"zero count",
       [] {
         // Two rules are broken at once: the count at position 0 is zero and the keys 2, 1
         // decrease. The order can first fail at position 1, and the zero count at position 0 is
         // what gets reported.
         DescriptorSet::FromIntegerCounts(SpecOf(DescriptorValueType::Integer), {2, 1}, {0, 1});
       },
       "Descriptor counts must be positive."},
      {"decreasing strings",
       [] {
         DescriptorSet::FromStringCounts(SpecOf(DescriptorValueType::String), {"b", "a"}, {1, 1});
       },
       "Descriptor string keys must be strictly increasing."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ExpectThrowMessage<invalid_argument>(c.make, c.message);
  }
}

TEST(DescriptorSetTest, CompactRowsAnswerTheKeyCountView) {
  DescriptorDefinition column = Column("morgan", DescriptorValueKind::CountedIntegerKeys);
  column.source_name = "Morgan";
  column.source_type = "Morgan";
  column.source_version = "Morgan-2026.03.1";
  column.parameters = "radius=2";
  const DescriptorSchemaPtr schema = SchemaOf({column});

  DescriptorSetBuilder builder(schema);
  builder.Set(0, DescriptorValue::CountedIntegerKeys({7, 9}, {1, 4}));
  // With one column whose cell holds counted keys, the row is compact and answers the key and
  // count view. Size gives the 2 keys rather than the 1 column, TotalCount is 1 + 4, and Spec is
  // filled from the column definition.
  const DescriptorSet row = builder.Build();
  EXPECT_TRUE(row.IsCompact());
  EXPECT_EQ(row.ValueType(), DescriptorValueType::Integer);
  EXPECT_EQ(row.IntegerKeys(), (std::vector<std::int64_t>{7, 9}));
  EXPECT_EQ(row.TotalCount(), 5u);
  EXPECT_EQ(row.Size(), 2u);
  EXPECT_EQ(row.Spec().source_version, "Morgan-2026.03.1");
  EXPECT_EQ(row.Spec().parameters, "radius=2");
  EXPECT_EQ(row.CountData(), row.Counts().data());
  ExpectThrowMessage<std::invalid_argument>(
      [&] { row.StringKeys(); }, "Schema-backed descriptor rows do not expose string keys.");
  ExpectThrowMessage<std::invalid_argument>(
      [&] { row.FloatKeys(); }, "Schema-backed descriptor rows do not expose float keys.");

  // The same schema with an empty cell is not compact: Size falls back to the 1 column, and Spec
  // throws although the definition holds the source data.
  const DescriptorSet absent = DescriptorSetBuilder(schema).Build();
  EXPECT_FALSE(absent.IsCompact());
  EXPECT_EQ(absent.Size(), 1u);
  ExpectThrowMessage<std::invalid_argument>(
      [&] { absent.Spec(); }, "Schema-backed descriptor rows do not expose DescriptorSpec.");

  DescriptorSetBuilder strings(SchemaOf({Column("k", DescriptorValueKind::CountedStringKeys)}));
  strings.Set(0, DescriptorValue::CountedStringKeys({"a"}, {3}));
  const DescriptorSet stringRow = strings.Build();
  EXPECT_EQ(stringRow.ValueType(), DescriptorValueType::String);
  ExpectThrowMessage<std::invalid_argument>(
      [&] { stringRow.IntegerKeys(); },
      "Schema-backed descriptor rows do not expose integer keys.");
}

TEST(DescriptorSetTest, EqualityComparesSchemaIdentifiersRowIdsAndCells) {
  // Only column 0 is filled, so the rows built here differ just in schema, value or row id,
  // whichever the caller varies.
  auto rowOver = [](const DescriptorSchemaPtr& schema, double value, std::string id) {
    DescriptorSetBuilder builder(schema);
    builder.Set(0, DescriptorValue::Float(value));
    return builder.Build(std::move(id));
  };
  const DescriptorSchemaPtr first = ThreeFloats();
  const DescriptorSchemaPtr second = ThreeFloats();  // built separately, same definitions
  EXPECT_EQ(rowOver(first, 1.0, "x"), rowOver(second, 1.0, "x"));
  EXPECT_NE(rowOver(first, 1.0, "x"), rowOver(second, 1.0, "y"));
  EXPECT_NE(rowOver(first, 1.0, "x"), rowOver(first, 2.0, "x"));
  // NaN is unequal to itself, so two rows built the same way from it differ. Code that searches
  // for a row by equality cannot find one holding NaN.
  EXPECT_NE(rowOver(first, NAN, "x"), rowOver(first, NAN, "x"));
  // Only the name of the third column differs, and its cell is empty in both rows; the schema
  // alone makes them unequal.
  EXPECT_NE(rowOver(first, 1.0, "x"),
            rowOver(SchemaOf({Column("a"), Column("b"), Column("d")}), 1.0, "x"));

  const DescriptorSpec spec = SpecOf(DescriptorValueType::Integer);
  const DescriptorSet keys = DescriptorSet::FromIntegers(spec, {1, 2});
  EXPECT_EQ(keys, DescriptorSet::FromIntegerCounts(spec, {1, 2}, {1, 1}));
  EXPECT_NE(keys, DescriptorSet::FromIntegerCounts(spec, {1, 2}, {1, 2}));
  DescriptorSpec otherSource = spec;
  otherSource.source_name = "other";
  EXPECT_NE(keys, DescriptorSet::FromIntegers(otherSource, {1, 2}));
  // A set without a schema and a schema-backed row differ, and both operand orders are tried since
  // either side may lack the schema.
  EXPECT_NE(keys, rowOver(first, 1.0, ""));
  EXPECT_NE(rowOver(first, 1.0, ""), keys);
}

TEST(DescriptorSetTest, SubsetProjectsTheSchemaAndKeepsCells) {
  DescriptorSetBuilder builder(SchemaOf({Column("a"), Column("b"), Column("c"),
                                         Column("k", DescriptorValueKind::CountedStringKeys)}));
  builder.Set("b", DescriptorValue::Float(2.0));
  builder.Set("k", DescriptorValue::CountedStringKeys({"x"}, {2}));
  const DescriptorSet row = builder.Build("id");

  // The subset takes the order of the names, c then b, and keeps cells as they are: c stays absent
  // and b is still 2.0. The row id is carried over.
  const DescriptorSet subset = row.Subset(std::vector<std::string>{"c", "b"});
  EXPECT_EQ(subset.Schema().Size(), 2u);
  EXPECT_FALSE(subset.Has("c"));
  EXPECT_EQ(subset.Float("b"), 2.0);
  EXPECT_EQ(subset.RowId(), "id");
  EXPECT_EQ(subset, row.Subset(QvFP::DescriptorSelection::Indices({2, 1})));

  EXPECT_EQ(row.Subset(std::vector<std::string>{}).Cells().size(), 0u);
  // Narrowed to its one counted-key column, the row is compact and so offers the key and count
  // view.
  EXPECT_TRUE(row.Subset(std::vector<std::string>{"k"}).IsCompact());
  // A selection itself may repeat a name, but the projected schema may not, so the repeat is
  // refused here.
  ExpectThrowMessage<std::invalid_argument>(
      [&] { row.Subset(std::vector<std::string>{"a", "a"}); },
      "Descriptor schema names must be unique.");
  ExpectThrowMessage<std::out_of_range>([&] { row.Subset(std::vector<std::string>{"q"}); },
                                        "Descriptor schema name was not found.");
  // A default-constructed set has no schema to project, so even an empty list of names is refused.
  ExpectThrowMessage<std::invalid_argument>(
      [] { DescriptorSet().Subset(std::vector<std::string>{}); },
      "Descriptor set does not have a schema.");
}

}  // namespace

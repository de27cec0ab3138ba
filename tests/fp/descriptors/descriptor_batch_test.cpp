/*
 * These tests pin how a descriptor batch collects rows in one of two forms. Schema-backed batches
 * hold one typed array per column with a validity byte per cell and a row identifier per row,
 * while legacy batches hold sorted keys and counts as compressed rows under one spec. The
 * constructor or the first accepted row decides the form, and later rows must match it. Column
 * reads, subsets and the numeric matrix work on the first form, and key, count and offset reads on
 * the second. A refused append leaves the batch as it was.
 */
#include "fp/descriptors/descriptor_batch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "descriptor_test_util.h"

namespace {

using QvDescriptorTest::ExpectThrowMessage;
using QvFP::DescriptorBatch;
using QvFP::DescriptorDefinition;
using QvFP::DescriptorSchemaPtr;
using QvFP::DescriptorSelection;
using QvFP::DescriptorSet;
using QvFP::DescriptorSetBuilder;
using QvFP::DescriptorSpec;
using QvFP::DescriptorValue;
using QvFP::DescriptorValueKind;
using QvFP::DescriptorValueType;
using std::invalid_argument;

// Takes the columns in order and gives each definition just a name and a kind, leaving the other
// fields at their defaults.
DescriptorSchemaPtr SchemaOf(std::vector<std::pair<std::string, DescriptorValueKind>> columns) {
  std::vector<DescriptorDefinition> definitions;
  for (auto& [name, kind] : columns) {
    DescriptorDefinition d;
    d.name = name;
    d.value_kind = kind;
    definitions.push_back(std::move(d));
  }
  return std::make_shared<const QvFP::DescriptorSchema>(std::move(definitions));
}

// Columns f (Float), i (Int), b (Bool), s (String).
DescriptorSchemaPtr MixedSchema() {
  // Each call builds a new schema object. Two calls therefore give different pointers with equal
  // definitions, which the tests use to show that schemas are compared by content.
  return SchemaOf({{"f", DescriptorValueKind::Float},
                   {"i", DescriptorValueKind::Int},
                   {"b", DescriptorValueKind::Bool},
                   {"s", DescriptorValueKind::String}});
}

// Fills all four cells. Rows with missing cells are built directly from a DescriptorSetBuilder
// instead.
DescriptorSet MixedRow(const DescriptorSchemaPtr& schema, std::string id, double f, std::int64_t i,
                       bool b, std::string s) {
  DescriptorSetBuilder builder(schema);
  builder.Set("f", DescriptorValue::Float(f));
  builder.Set("i", DescriptorValue::Int(i));
  builder.Set("b", DescriptorValue::Bool(b));
  builder.Set("s", DescriptorValue::String(std::move(s)));
  return builder.Build(std::move(id));
}

// Columns f, b and s stay missing, so a test can look at the Int column alone.
DescriptorSet RowWithInt(const DescriptorSchemaPtr& schema, std::int64_t value) {
  DescriptorSetBuilder builder(schema);
  builder.Set("i", DescriptorValue::Int(value));
  return builder.Build();
}

// The spec for legacy rows. Two batches or rows agree on it only if the whole spec is equal, so a
// test changes one field to get a mismatch.
DescriptorSpec IntegerSpec() {
  DescriptorSpec spec;
  spec.value_type = DescriptorValueType::Integer;
  spec.source_name = "pairs";
  return spec;
}

TEST(DescriptorBatchTest, TheFirstRowOrTheConstructorFixesTheForm) {
  // With no row to look at, the batch is neither schema-backed nor tied to a spec.
  const DescriptorBatch empty = DescriptorBatch::FromDescriptorSets({});
  EXPECT_EQ(empty.Size(), 0u);
  EXPECT_FALSE(empty.IsSchemaBacked());
  EXPECT_FALSE(empty.HasSpec());

  const DescriptorSchemaPtr schema = MixedSchema();
  DescriptorBatch batch;
  // This first row turns the undecided batch into a schema-backed one.
  batch.Append(MixedRow(schema, "r0", 1.0, 2, true, "x"));
  EXPECT_TRUE(batch.IsSchemaBacked());
  const DescriptorSchemaPtr other = SchemaOf({{"f", DescriptorValueKind::Float}});
  ExpectThrowMessage<invalid_argument>([&] { batch.Append(DescriptorSetBuilder(other).Build()); },
                                       "Descriptor set schema does not match batch schema.");
  ExpectThrowMessage<invalid_argument>(
      [&] { batch.Append(DescriptorSet::FromIntegers(IntegerSpec(), {1})); },
      "Cannot append legacy descriptor rows to a schema-backed batch.");
  // Both refused rows must leave no trace, or the column arrays would have unequal lengths.
  EXPECT_EQ(batch.Size(), 1u);
  // A separately built schema with the same definitions is the same schema.
  batch.Append(MixedRow(MixedSchema(), "r1", 3.0, 4, false, "y"));
  EXPECT_EQ(batch.RowIds(), (std::vector<std::string>{"r0", "r1"}));

  // Here the constructor fixes the legacy form before any row arrives, so the very first append
  // can already be refused.
  DescriptorBatch legacy(IntegerSpec());
  ExpectThrowMessage<invalid_argument>(
      [&] { legacy.Append(DescriptorSetBuilder(schema).Build()); },
      "Cannot append schema-backed descriptor rows to a legacy batch.");
  DescriptorSpec otherSpec = IntegerSpec();
  // Value type and source still match; a difference in the parameters text is enough to refuse the
  // row.
  otherSpec.parameters = "p";
  ExpectThrowMessage<invalid_argument>(
      [&] { legacy.Append(DescriptorSet::FromIntegers(otherSpec, {1})); },
      "Descriptor set spec does not match batch spec.");
  EXPECT_EQ(legacy.Size(), 0u);

  // Column setup refuses non-scalar columns and leaves the batch undecided.
  const DescriptorSchemaPtr vectors = SchemaOf({{"f", DescriptorValueKind::Float},
                                                {"v", DescriptorValueKind::FloatVector}});
  // The vector column is found while the columns are being set up. If the batch kept a half-made
  // form after that, the legacy row appended below would be refused.
  DescriptorBatch undecided;
  ExpectThrowMessage<invalid_argument>(
      [&] { undecided.Append(DescriptorSetBuilder(vectors).Build()); },
      "Descriptor batches currently support scalar columns only.");
  EXPECT_FALSE(undecided.IsSchemaBacked());
  undecided.Append(DescriptorSet::FromIntegers(IntegerSpec(), {1}));
  EXPECT_TRUE(undecided.HasSpec());
  ExpectThrowMessage<invalid_argument>([] { DescriptorBatch::Empty(nullptr); },
                                       "Descriptor batch schema must not be null.");
}

// Two schemas whose 64-bit identifiers collide (found by a collision search over the free
// bytes of a description): one column, and two columns. Rows of one must never be read with
// the columns of the other.
TEST(DescriptorBatchTest, SchemasWithCollidingIdentifiersAreNotMixed) {
  DescriptorDefinition a;
  a.name = "a";
  a.description = std::string("\xde\x3e\xc4\xe3\x23\x95\x12\x4a", 8);
  DescriptorDefinition a2;
  a2.name = "a";
  DescriptorDefinition b;
  b.name = "b";
  b.description = std::string("\xba\x01\x11\xb6\xb1\xd2\xfe\xaa", 8);
  const auto one = std::make_shared<const QvFP::DescriptorSchema>(std::vector{a});
  const auto two = std::make_shared<const QvFP::DescriptorSchema>(std::vector{a2, b});
  // The collision is the precondition of this test: without it, a comparison of identifiers alone
  // would also pass.
  ASSERT_EQ(one->SchemaId(), two->SchemaId());
  // The fixed text pins the identifier calculation. If that changes, the two descriptions no
  // longer collide and a new pair is needed.
  EXPECT_EQ(one->SchemaId(), "15839c0960f82a1c");
  // The comparison has to look at the definitions themselves, because equal identifiers do not
  // prove equal schemas.
  EXPECT_FALSE(QvFP::SameDescriptorSchema(*one, *two));

  DescriptorBatch batch = DescriptorBatch::Empty(two);
  // The row is set by index, and index 0 exists in both schemas under the same name. Just the full
  // schema comparison can keep it out of the batch.
  DescriptorSetBuilder builder(one);
  builder.Set(0, DescriptorValue::Float(1.0));
  ExpectThrowMessage<invalid_argument>([&] { batch.Append(builder.Build()); },
                                       "Descriptor set schema does not match batch schema.");
  EXPECT_EQ(batch.Size(), 0u);
  EXPECT_NE(builder.Build(), DescriptorSetBuilder(two).Build());
  // Both batches are empty, so the schema is the one thing that can tell them apart.
  EXPECT_NE(DescriptorBatch::Empty(one), DescriptorBatch::Empty(two));
}

TEST(DescriptorBatchTest, LegacyRowsAreStoredAsCompressedRows) {
  DescriptorBatch batch(IntegerSpec());
  // The input is sorted and repeats are merged: 9, 4, 4, 7 becomes keys 4, 7, 9 with counts 2, 1,
  // 1, so the row has three entries.
  batch.Append(DescriptorSet::FromIntegers(IntegerSpec(), {9, 4, 4, 7}));
  EXPECT_EQ(batch.RowOffsets(), (std::vector<std::uint64_t>{0, 3}));
  EXPECT_EQ(batch.EntryCount(), 3u);
  EXPECT_EQ(batch.RowEntryCount(0), 3u);
  // There is one more offset than there are rows. Index 1 is valid for a single row and marks its
  // end.
  EXPECT_EQ(batch.RowOffset(1), 3u);
  ExpectThrowMessage<std::out_of_range>([&] { batch.RowOffset(2); },
                                        "Descriptor batch row offset index is out of range.");
  // The entry count needs the offset after the row as well, so its index limit is one lower than
  // that of RowOffset.
  ExpectThrowMessage<std::out_of_range>([&] { batch.RowEntryCount(1); },
                                        "Descriptor batch row index is out of range.");
  // A row without keys adds no entry but still repeats the last offset, which keeps later rows at
  // their right index.
  batch.Append(DescriptorSet::FromIntegers(IntegerSpec(), {}));
  batch.Append(DescriptorSet::FromIntegers(IntegerSpec(), {1}));
  // Row r covers the entries from offset r up to offset r + 1: row 1 is 3 to 3 and empty, and row
  // 2 is 3 to 4 and holds the key 1.
  EXPECT_EQ(batch.RowOffsets(), (std::vector<std::uint64_t>{0, 3, 3, 4}));
  EXPECT_EQ(batch.IntegerKeys(), (std::vector<std::int64_t>{4, 7, 9, 1}));
  EXPECT_EQ(batch.Counts(), (std::vector<std::uint32_t>{2, 1, 1, 1}));
  EXPECT_EQ(batch.IntegerKeyData(), batch.IntegerKeys().data());
  // A key type that the batch does not hold has address 0.
  EXPECT_EQ(batch.FloatKeyDataAddress(), 0u);
  ExpectThrowMessage<invalid_argument>(
      [&] { batch.RowIds(); }, "Legacy descriptor batches do not expose row identifiers.");
  ExpectThrowMessage<invalid_argument>([&] { batch.FloatColumn("f"); },
                                       "Descriptor batch does not have a schema.");

  // Compact one-column rows join compressed-row batches with the spec of their column.
  DescriptorDefinition column;
  column.name = "morgan";
  column.value_kind = DescriptorValueKind::CountedStringKeys;
  column.source_name = "Morgan";
  const auto compactSchema = std::make_shared<const QvFP::DescriptorSchema>(
      std::vector<DescriptorDefinition>{column});
  std::vector<DescriptorSet> rows;
  for (const char* key : {"a", "b"}) {
    DescriptorSetBuilder builder(compactSchema);
    // Both rows contain the key c, so the joined list shows whether keys are merged within a row
    // or across rows.
    builder.Set(0, DescriptorValue::CountedStringKeys({key, "c"}, {1, 2}));
    rows.push_back(builder.Build());
  }
  const DescriptorBatch compact = DescriptorBatch::FromDescriptorSets(rows);
  // Although these rows carry a schema, a single counted-key column is stored in the compressed
  // form.
  EXPECT_FALSE(compact.IsSchemaBacked());
  EXPECT_EQ(compact.Spec().source_name, "Morgan");
  // Keys stay separate per row, so c appears twice.
  EXPECT_EQ(compact.StringKeys(), (std::vector<std::string>{"a", "c", "b", "c"}));
  EXPECT_EQ(compact.Size(), 2u);
}

TEST(DescriptorBatchTest, ColumnsKeepMissingCellsApart) {
  const DescriptorSchemaPtr schema = MixedSchema();
  // The third row has an identifier but no cell set, so each column gets a placeholder for it.
  std::vector<DescriptorSet> rows = {MixedRow(schema, "a", 1.5, 1, true, "x"),
                                     MixedRow(schema, "b", 2.5, 2, false, "y"),
                                     DescriptorSetBuilder(schema).Build("c")};
  const DescriptorBatch batch = DescriptorBatch::FromDescriptorSets(rows);
  EXPECT_EQ(batch.Size(), 3u);
  EXPECT_EQ(batch.FloatColumn("f"), (std::vector<double>{1.5, 2.5, 0.0}));
  // A missing Float is stored as 0.0, which is also a legal value. The validity byte is what tells
  // the two apart.
  EXPECT_EQ(batch.ColumnValidity("f"), (std::vector<std::uint8_t>{1, 1, 0}));
  EXPECT_EQ(batch.IntColumn("i"), (std::vector<std::int64_t>{1, 2, 0}));
  // False and missing are both stored as 0 here, so this array cannot be read without the
  // validity.
  EXPECT_EQ(batch.BoolColumn("b"), (std::vector<std::uint8_t>{1, 0, 0}));
  EXPECT_EQ(batch.StringColumn("s"), (std::vector<std::string>{"x", "y", ""}));
  ExpectThrowMessage<invalid_argument>([&] { batch.IntColumn("f"); },
                                       "Descriptor column kind does not match requested type.");
  // An unknown name is an out_of_range error, while a known column of the wrong kind is an
  // invalid_argument.
  ExpectThrowMessage<std::out_of_range>([&] { batch.ColumnValidity("q"); },
                                        "Descriptor schema name was not found.");
  ExpectThrowMessage<invalid_argument>(
      [&] { batch.Counts(); },
      "Schema-backed descriptor batches do not expose legacy CSR storage.");

  // The subset takes its column order from the selection, so s comes first, and it keeps the row
  // identifiers and validity.
  const DescriptorBatch subset = batch.Subset(DescriptorSelection::Names({"s", "f"}));
  EXPECT_EQ(subset.Schema()->Definition(0).name, "s");
  EXPECT_EQ(subset.RowIds(), batch.RowIds());
  EXPECT_EQ(subset.FloatColumn("f"), batch.FloatColumn("f"));
  EXPECT_EQ(subset.ColumnValidity("s"), batch.ColumnValidity("s"));
  // Selecting a column twice would put its name into the new schema twice, and the schema refuses
  // that.
  ExpectThrowMessage<invalid_argument>(
      [&] { batch.Subset(DescriptorSelection::Indices({0, 0})); },
      "Descriptor schema names must be unique.");
  EXPECT_EQ(DescriptorBatch::Empty(schema).Columns().size(), 4u);
}

TEST(DescriptorBatchTest, NumericMatrixIsRowMajorWithValidity) {
  const DescriptorSchemaPtr schema = MixedSchema();
  // More rows than one copy block, with a missing cell now and then.
  DescriptorBatch batch;
  for (int r = 0; r < 700; ++r) {
    DescriptorSetBuilder builder(schema);
    // Rows 3, 10, 17 and so on leave f missing. The gap moves through the matrix, so a copy that
    // loses its place at a block edge would show.
    if (r % 7 != 3) builder.Set("f", DescriptorValue::Float(r + 0.5));
    builder.Set("i", DescriptorValue::Int(-r));
    builder.Set("b", DescriptorValue::Bool(r % 2 == 0));
    batch.Append(builder.Build(std::to_string(r)));
  }
  const QvFP::DescriptorNumericMatrix matrix =
      batch.ToNumericMatrix(DescriptorSelection::Names({"b", "f", "i"}));
  EXPECT_EQ(matrix.rows, 700u);
  EXPECT_EQ(matrix.columns, 3u);
  EXPECT_EQ(matrix.names, (std::vector<std::string>{"b", "f", "i"}));
  // 700 rows of 3 columns make 2100 cells. The test stops on another size because the loop below
  // indexes without a bounds check.
  ASSERT_EQ(matrix.values.size(), 2100u);
  for (int r = 0; r < 700; ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(matrix.values[r * 3 + 0], r % 2 == 0 ? 1.0 : 0.0);
    // Cell (r, c) is at r * 3 + c. For r = 3 the missing f cell is at index 10, with value 0.0 and
    // validity 0; for r = 4 index 13 holds 4.5.
    EXPECT_EQ(matrix.values[r * 3 + 1], r % 7 == 3 ? 0.0 : r + 0.5);
    EXPECT_EQ(matrix.validity[r * 3 + 1], r % 7 == 3 ? 0 : 1);
    EXPECT_EQ(matrix.values[r * 3 + 2], -r);
    EXPECT_EQ(matrix.validity[r * 3 + 2], 1);
  }

  const auto noColumns = batch.ToNumericMatrix(DescriptorSelection::Names({}));
  // The row count survives an empty selection even though there are no values from which it could
  // be derived.
  EXPECT_EQ(noColumns.rows, 700u);
  EXPECT_EQ(noColumns.columns, 0u);
  EXPECT_TRUE(noColumns.values.empty());
  ExpectThrowMessage<invalid_argument>(
      [&] { batch.ToNumericMatrix(DescriptorSelection::Names({"f", "s"})); },
      "Descriptor column 's' is not a numeric scalar column.");
  ExpectThrowMessage<invalid_argument>(
      [] { DescriptorBatch(IntegerSpec()).ToNumericMatrix(DescriptorSelection::Names({})); },
      "Descriptor batch does not have a schema.");
}

TEST(DescriptorBatchTest, NumericMatrixRefusesIntsThatDoublesCannotHold) {
  const DescriptorSchemaPtr schema = MixedSchema();
  // A double has 53 significant bits, so 2^53 is exact, but 2^53 + 1 would round back to 2^53 and
  // two different values would become equal.
  const std::int64_t limit = std::int64_t{1} << 53;
  struct Case {
    std::int64_t value;
    bool accepted;
  };
  // The limit is included on both sides. INT64_MIN needs its own case because its magnitude does
  // not fit in an int64, so negating it before the comparison would overflow.
  const Case cases[] = {{limit, true},       {-limit, true},
                        {limit + 1, false},  {-limit - 1, false},
                        {INT64_MIN, false},  {INT64_MAX, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    DescriptorBatch batch;
    // The acceptable first row makes the check look beyond row 0 to find the bad value.
    batch.Append(RowWithInt(schema, 1));
    batch.Append(RowWithInt(schema, c.value));
    const auto select = DescriptorSelection::Names({"i"});
    if (c.accepted)
      EXPECT_EQ(batch.ToNumericMatrix(select).values[1], static_cast<double>(c.value));
    else
      ExpectThrowMessage<invalid_argument>(
          [&] { batch.ToNumericMatrix(select); },
          "Descriptor column 'i' contains an Int value whose magnitude exceeds 2^53.");
  }
  // Missing cells are not tested (they hold 0 anyway), and other columns are not looked at.
  DescriptorBatch batch;
  batch.Append(DescriptorSetBuilder(schema).Build());
  // This value would be refused if column i were selected; asking for f alone must not fail
  // because of it.
  batch.Append(RowWithInt(schema, INT64_MAX));
  EXPECT_NO_THROW(batch.ToNumericMatrix(DescriptorSelection::Names({"f"})));
}

TEST(DescriptorBatchTest, Equality) {
  const DescriptorSchemaPtr schema = MixedSchema();
  const auto batchOf = [&](std::vector<DescriptorSet> rows) {
    return DescriptorBatch::FromDescriptorSets(rows);
  };
  const DescriptorBatch a = batchOf({MixedRow(schema, "a", 1, 1, true, "x")});
  // The second row uses a separately built schema, so equality cannot rest on the schema pointer.
  EXPECT_EQ(a, batchOf({MixedRow(MixedSchema(), "a", 1, 1, true, "x")}));
  // The cells are identical here and the row identifier alone differs.
  EXPECT_NE(a, batchOf({MixedRow(schema, "b", 1, 1, true, "x")}));
  EXPECT_NE(a, batchOf({MixedRow(schema, "a", 1, 1, false, "x")}));
  const DescriptorBatch withNan = batchOf({MixedRow(schema, "a", NAN, 1, true, "x")});
  const DescriptorBatch copy = withNan;
  // NaN is unequal to itself, and the batch comparison keeps that rule: a batch holding a NaN
  // differs even from its own copy.
  EXPECT_NE(withNan, copy);

  const DescriptorBatch legacy = batchOf({DescriptorSet::FromIntegers(IntegerSpec(), {1, 2})});
  // Keys are sorted when a row is made, so the order of the input integers is lost and the batches
  // are equal.
  EXPECT_EQ(legacy, batchOf({DescriptorSet::FromIntegers(IntegerSpec(), {2, 1})}));
  // The keys are the same, but the repeated 2 has count 2, so the counts are compared too.
  EXPECT_NE(legacy, batchOf({DescriptorSet::FromIntegers(IntegerSpec(), {1, 2, 2})}));
  EXPECT_NE(legacy, a);
  // Both are empty, yet one is already bound to a spec and the other is undecided, and that is a
  // difference.
  EXPECT_NE(DescriptorBatch(IntegerSpec()), DescriptorBatch());
  EXPECT_EQ(DescriptorBatch(), DescriptorBatch::FromDescriptorSets({}));
}

}  // namespace

/*
 * Checks the columnar batches that gather atom and bond descriptor rows of many molecules into one
 * set of buffers. A rows block pairs a schema with indices and optional-valued columns; appending
 * it adds one segment to the batch, and the row offsets record where each segment ends. The tests
 * read the result back through vector accessors and through raw buffer addresses. They also pin
 * down which error each kind of bad input raises, that a refused append changes nothing, and what
 * a moved-from batch reports.
 */
#include "fp/sources/atom_bond_batches.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using QvFP::AtomDescriptorBatch;
using QvFP::AtomDescriptorRows;
using QvFP::BondDescriptorBatch;
using QvFP::BondDescriptorRows;
using QvFP::DescriptorDefinition;
using QvFP::DescriptorSchema;
using Column = std::vector<std::optional<double>>;

// Names are the prefix plus the column number, so MakeSchema(2) gives c0 and c1. Two calls with
// equal arguments give separate objects with equal definitions, which the append test relies on.
std::shared_ptr<const DescriptorSchema> MakeSchema(std::size_t columns,
                                                   const std::string& prefix = "c") {
  std::vector<DescriptorDefinition> definitions;
  for (std::size_t i = 0; i < columns; ++i) {
    DescriptorDefinition definition;
    definition.name = prefix + std::to_string(i);
    definition.source_name = "test";
    definitions.push_back(definition);
  }
  return std::make_shared<const DescriptorSchema>(std::move(definitions));
}

// Rows whose value in column c for atom row a is 10 * c + a + first, or missing where asked.
AtomDescriptorRows MakeAtomRows(const std::shared_ptr<const DescriptorSchema>& schema,
                                std::vector<std::uint32_t> atoms, double first,
                                std::optional<std::size_t> missingRow = {}) {
  std::vector<Column> columns(schema->Size());
  // An empty missingRow equals no row number, so by default no value is dropped; otherwise that
  // row is missing in every column. With first = 100, column 1 and row 1 give 10 + 1 + 100 = 111.
  for (std::size_t c = 0; c < columns.size(); ++c)
    for (std::size_t a = 0; a < atoms.size(); ++a)
      columns[c].push_back(missingRow == a ? std::nullopt
                                           : std::optional<double>(10.0 * c + a + first));
  // The atoms may be moved only here, after the loops above have used their count.
  return AtomDescriptorRows(schema, std::move(atoms), std::move(columns));
}

// Turns a buffer address back into a typed pointer. T must be the buffer's element type, and the
// pointer must not be kept across an append, which may reallocate the buffer.
template <class T>
const T* At(std::uintptr_t address) {
  return reinterpret_cast<const T*>(address);
}

TEST(AtomBondBatchesTest, EmptyBatchAddressesAndRangeErrors) {
  const auto schema = MakeSchema(8);
  const AtomDescriptorBatch batch = AtomDescriptorBatch::Empty(schema);
  EXPECT_EQ(batch.Size(), 0u);
  EXPECT_EQ(batch.AtomCount(), 0u);
  EXPECT_EQ(batch.Schema(), schema.get());
  // Even without molecules the offsets hold one entry, 0, so their address is real while the index
  // and column addresses are 0. The check must stop the test on failure because the next line
  // reads through the address.
  ASSERT_NE(batch.RowOffsetDataAddress(), 0u);
  EXPECT_EQ(*At<std::uint64_t>(batch.RowOffsetDataAddress()), 0u);
  EXPECT_EQ(batch.AtomIndexDataAddress(), 0u);
  for (std::size_t c = 0; c < 8; ++c) {
    EXPECT_EQ(batch.ColumnDataAddress(c), 0u);
    EXPECT_EQ(batch.ColumnValidityAddress(c), 0u);
  }
  // Columns run from 0 to 7, so 8 is the first bad index. It must throw rather than return 0,
  // which already means an existing column without data.
  try {
    batch.ColumnDataAddress(8);
    FAIL();
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "Column index is out of range.");
  }
  EXPECT_THROW(batch.ColumnValidityAddress(8), std::out_of_range);
  try {
    batch.SegmentAtomCount(0);
    FAIL();
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "Molecule index is out of range.");
  }
  // Without a schema there are no columns at all.
  EXPECT_THROW(AtomDescriptorBatch().ColumnDataAddress(0), std::out_of_range);
  EXPECT_THROW(AtomDescriptorBatch::Empty(nullptr), std::invalid_argument);
}

TEST(AtomBondBatchesTest, SegmentsAreContiguousAndMissingValuesAreZeroWithValidityZero) {
  const auto schema = MakeSchema(2);
  AtomDescriptorBatch batch = AtomDescriptorBatch::Empty(schema);
  // Row 1 is missing in both columns of the first molecule.
  batch.AppendMolecule(MakeAtomRows(schema, {4, 5, 6}, 0.0, 1));
  batch.AppendMolecule(AtomDescriptorRows::Empty(schema));
  batch.AppendMolecule(MakeAtomRows(schema, {0, 1}, 100.0));

  // The empty molecule in the middle still counts as a segment, so positions in the batch keep
  // matching positions in the input.
  EXPECT_EQ(batch.Size(), 3u);
  EXPECT_EQ(batch.AtomCount(), 5u);
  // Segment m spans offsets m to m + 1, so three segments need four entries: 3, 0 and 2 rows add
  // up to 0, 3, 3, 5.
  EXPECT_EQ(batch.RowOffsets(), (std::vector<std::uint64_t>{0, 3, 3, 5}));
  EXPECT_EQ(batch.SegmentAtomCount(1), 0u);  // an empty segment repeats the offset
  EXPECT_EQ(batch.SegmentAtomCount(2), 2u);
  // Atom indices are stored as the rows gave them and are not renumbered across segments.
  const std::uint32_t* indices = At<std::uint32_t>(batch.AtomIndexDataAddress());
  EXPECT_EQ(std::vector<std::uint32_t>(indices, indices + 5),
            (std::vector<std::uint32_t>{4, 5, 6, 0, 1}));
  // Column 1 holds 10 * 1 + a for the first molecule, with 0.0 stored for its missing row 1, and
  // 10 + a + 100 for the last one.
  const double* values = At<double>(batch.ColumnDataAddress(1));
  const std::uint8_t* validity = At<std::uint8_t>(batch.ColumnValidityAddress(1));
  EXPECT_EQ(std::vector<double>(values, values + 5),
            (std::vector<double>{10.0, 0.0, 12.0, 110.0, 111.0}));
  EXPECT_EQ(std::vector<std::uint8_t>(validity, validity + 5),
            (std::vector<std::uint8_t>{1, 0, 1, 1, 1}));
  // A present 0.0 stays valid.
  AtomDescriptorBatch zeros = AtomDescriptorBatch::Empty(schema);
  // Both columns end up storing 0.0 here; only the validity byte tells the present zero from the
  // missing value.
  zeros.AppendMolecule(AtomDescriptorRows(schema, {0}, {Column{0.0}, Column{std::nullopt}}));
  EXPECT_EQ(zeros.ColumnValidity(0), (std::vector<std::uint8_t>{1}));
  EXPECT_EQ(zeros.ColumnValidity(1), (std::vector<std::uint8_t>{0}));
}

TEST(AtomBondBatchesTest, RowsBlocksCheckTheirShape) {
  const auto schema = MakeSchema(8);
  struct Case {
    std::size_t columns;
    std::size_t shortColumn;  // 8: none
    const char* message;
  };
  const Case cases[] = {
      {7, 8, "Column count does not match descriptor schema size."},
      {8, 3, "Column length does not match atom count."},
  };
  for (const Case& c : cases) {
    std::vector<Column> columns(c.columns, Column(2, 1.0));
    // With seven columns the marker 8 is out of range and nothing is shortened, so only the column
    // count is wrong. In the second case column 3 keeps one value for two atoms.
    if (c.shortColumn < columns.size()) columns[c.shortColumn].pop_back();
    try {
      AtomDescriptorRows(schema, {0, 1}, columns);
      FAIL() << c.message;
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
  // One bond needs one value in each column, and column 0 has none.
  std::vector<Column> bondColumns(8, Column(1, 1.0));
  bondColumns[0].clear();
  try {
    BondDescriptorRows(schema, {{0, 1}}, bondColumns);
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Column length does not match bond count.");
  }
  try {
    // Atoms and columns are empty too, so the null schema is the only thing left to complain
    // about.
    AtomDescriptorRows(nullptr, {}, {});
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Descriptor schema must not be null.");
  }
}

TEST(AtomBondBatchesTest, AppendChecksSchemasAndLeavesTheBatchUnchanged) {
  const auto schema = MakeSchema(2);
  // A default-constructed batch has no schema, so it cannot accept rows even when the rows
  // themselves are well formed.
  AtomDescriptorBatch unset;
  try {
    unset.AppendMolecule(MakeAtomRows(schema, {0}, 0.0));
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Descriptor schema must not be null.");
  }
  EXPECT_EQ(unset.Size(), 0u);

  AtomDescriptorBatch batch = AtomDescriptorBatch::Empty(schema);
  batch.AppendMolecule(MakeAtomRows(schema, {0, 1}, 0.0));
  // The names become other0 and other1, so comparing column counts alone would let this block
  // through.
  const auto other = MakeSchema(2, "other");  // same column count, other columns
  try {
    batch.AppendMolecule(MakeAtomRows(other, {0}, 0.0));
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Descriptor set schema does not match batch schema.");
  }
  // A block whose public columns were edited after construction is refused as a whole.
  AtomDescriptorRows broken = MakeAtomRows(schema, {0, 1, 2}, 0.0);
  // Column 1 now has two values for three atoms, after the constructor's shape check has passed.
  // Column 0 is still complete, so an append that wrote columns one by one before checking would
  // leave five values in column 0 and two in column 1. The sizes below show that nothing was
  // written.
  broken.columns[1].pop_back();
  EXPECT_THROW(batch.AppendMolecule(broken), std::out_of_range);
  EXPECT_EQ(batch.Size(), 1u);
  EXPECT_EQ(batch.AtomCount(), 2u);
  EXPECT_EQ(batch.ColumnValues(0).size(), 2u);
  EXPECT_EQ(batch.ColumnValues(1).size(), 2u);

  // Another schema object with the same identifier is the same schema.
  batch.AppendMolecule(MakeAtomRows(MakeSchema(2), {7}, 0.0));
  EXPECT_EQ(batch.Size(), 2u);
}

TEST(AtomBondBatchesTest, MovedFromBatchesReportNothing) {
  const auto schema = MakeSchema(3);
  AtomDescriptorBatch atoms = AtomDescriptorBatch::Empty(schema);
  atoms.AppendMolecule(MakeAtomRows(schema, {0, 1}, 0.0));
  const std::uintptr_t address = atoms.ColumnDataAddress(0);
  AtomDescriptorBatch taken(std::move(atoms));
  EXPECT_EQ(taken.ColumnDataAddress(0), address);  // the storage moved, not copied
  // Reading the source after the move is deliberate: the batch defines that state as empty and
  // without a schema.
  EXPECT_EQ(atoms.Size(), 0u);
  EXPECT_EQ(atoms.AtomCount(), 0u);
  EXPECT_EQ(atoms.Schema(), nullptr);
  EXPECT_EQ(atoms.RowOffsetDataAddress(), 0u);
  EXPECT_EQ(atoms.AtomIndexDataAddress(), 0u);
  // The loop runs past the three columns the batch had. After a move each of these indices answers
  // 0, whereas a default-constructed batch throws already for column 0.
  for (std::size_t c = 0; c < 5; ++c) {
    EXPECT_EQ(atoms.ColumnDataAddress(c), 0u);
    EXPECT_EQ(atoms.ColumnValidityAddress(c), 0u);
  }
  EXPECT_THROW(atoms.SegmentAtomCount(0), std::out_of_range);

  BondDescriptorBatch bonds = BondDescriptorBatch::Empty(schema);
  bonds.AppendMolecule(BondDescriptorRows(schema, {{0, 1}, {1, 0}}, std::vector<Column>(3, Column(2, 1.0))));
  BondDescriptorBatch target;
  // The atom batch above was move-constructed; this covers move assignment, which must reset the
  // source in the same way.
  target = std::move(bonds);
  EXPECT_EQ(target.BondCount(), 2u);
  EXPECT_EQ(bonds.Size(), 0u);
  EXPECT_EQ(bonds.Schema(), nullptr);
  EXPECT_EQ(bonds.RowOffsetDataAddress(), 0u);
  EXPECT_EQ(bonds.BondBeginDataAddress(), 0u);
  EXPECT_EQ(bonds.BondEndDataAddress(), 0u);
  EXPECT_EQ(bonds.ColumnDataAddress(0), 0u);
  EXPECT_EQ(bonds.ColumnValidityAddress(0), 0u);
}

TEST(AtomBondBatchesTest, BondBatchKeepsBothEndsOfEveryRow) {
  const auto schema = MakeSchema(1);
  BondDescriptorBatch batch = BondDescriptorBatch::Empty(schema);
  // Each direction of a bond is a row of its own, so 0-1 and 1-0 can carry different values, here
  // 1.0 and a missing one.
  batch.AppendMolecule(BondDescriptorRows(schema, {{0, 1}, {1, 0}}, {Column{1.0, std::nullopt}}));
  batch.AppendMolecule(BondDescriptorRows::Empty(schema));
  batch.AppendMolecule(BondDescriptorRows(schema, {{2, 3}}, {Column{3.0}}));
  EXPECT_EQ(batch.Size(), 3u);
  EXPECT_EQ(batch.BondCount(), 3u);
  EXPECT_EQ(batch.RowOffsets(), (std::vector<std::uint64_t>{0, 2, 2, 3}));
  EXPECT_EQ(batch.BondBeginIndices(), (std::vector<std::uint32_t>{0, 1, 2}));
  EXPECT_EQ(batch.BondEndIndices(), (std::vector<std::uint32_t>{1, 0, 3}));
  EXPECT_EQ(batch.ColumnValues(0), (std::vector<double>{1.0, 0.0, 3.0}));
  EXPECT_EQ(batch.ColumnValidity(0), (std::vector<std::uint8_t>{1, 0, 1}));
  EXPECT_EQ(batch.SegmentBondCount(0), 2u);
  std::vector<Column> broken{Column{1.0}};
  BondDescriptorRows rows(schema, {{0, 1}}, broken);
  // The bond is added after construction, so the block lists two bonds but its column has one
  // value. The append must notice this and leave the three stored rows alone.
  rows.bonds.emplace_back(1, 2);
  try {
    batch.AppendMolecule(rows);
    FAIL();
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "Bond index is out of range.");
  }
  EXPECT_EQ(batch.BondCount(), 3u);
}

// Appending one molecule after another must not copy what is already there: the capacity
// grows geometrically, so the number of reallocations stays logarithmic in the rows.
TEST(AtomBondBatchesTest, AppendingManyMoleculesReallocatesRarely) {
  const auto schema = MakeSchema(2);
  AtomDescriptorBatch batch = AtomDescriptorBatch::Empty(schema);
  const AtomDescriptorRows rows = MakeAtomRows(schema, {0, 1, 2}, 0.0);
  int reallocations = 0;
  std::uintptr_t last = 0;
  for (int i = 0; i < 20000; ++i) {
    batch.AppendMolecule(rows);
    // The first append moves the address from 0 to a real buffer, so the first allocation is
    // counted as well.
    if (batch.ColumnDataAddress(0) != last) ++reallocations;
    last = batch.ColumnDataAddress(0);
  }
  EXPECT_EQ(batch.AtomCount(), 60000u);
  // Doubling from 3 rows passes 60000 after 15 steps (3 * 2^15 = 98304), and growth by half takes
  // about 25, so both stay below 40. Reserving exactly three more rows per append could move the
  // buffer thousands of times.
  EXPECT_LT(reallocations, 40);
}

}  // namespace

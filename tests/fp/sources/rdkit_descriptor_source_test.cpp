// The RDKit-compatible schema, its group registry and driver: row order and groups, which
// groups a request runs, and the source's agreement with the driver.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "fp/sources/rdkit_descriptor_schema.h"
#include "fp/sources/rdkit_descriptor_source.h"
#include "fp/sources/rdkit_group_registry.h"
#include "tests/fp/descriptors/descriptor_test_util.h"
#include "tests/support/molecules.h"

namespace {

// Pins the layout of the 213-row descriptor schema, then checks the two things built on it: a
// registry that splits the same rows into eleven run groups, and a source object that must give
// the same rows as the free driver function. Requests travel as names turned into row indices, and
// the registry turns those into an ordered list of groups to run. The schema and the registry are
// shared objects, so several tests compare addresses instead of contents. Row numbers here are
// schema positions, while registry positions are a separate numbering with different group sizes.
const auto Smiles = QvTest::PerceivedMolFromSmiles;

const QvFP::DescriptorSchema& Schema() { return *QvFP::RDKitDescriptorSchema(); }

// Both ends of a run are included, so {{5, 9}, {14, 16}} gives 5, 6, 7, 8, 9, 14, 15, 16. Runs are
// written in ascending order because the result is compared element by element with the schema's
// own index list.
std::vector<std::size_t> Rows(std::initializer_list<std::pair<std::size_t, std::size_t>> runs) {
  std::vector<std::size_t> rows;
  for (const auto& [first, last] : runs)
    for (std::size_t row = first; row <= last; ++row) rows.push_back(row);
  return rows;
}

TEST(RDKitDescriptorSchemaTest, RowsGroupsAndCommonFields) {
  const QvFP::DescriptorSchema& schema = Schema();
  // This stops the test on a wrong size, since the lookups by row number further down reach up to
  // row 212.
  ASSERT_EQ(schema.Size(), 213u);
  std::map<QvFP::DescriptorValueKind, int> kinds;
  std::set<std::string> withCanonicalId;
  for (const QvFP::DescriptorDefinition& d : schema.Definitions()) {
    SCOPED_TRACE(d.name);
    ++kinds[d.value_kind];
    EXPECT_EQ(d.source_name, "RDKit");
    EXPECT_EQ(d.source_version, "RDKit-2026.03.3");
    // The group is derived from the source type: "VSA" as type goes with "rdkit:VSA" as group.
    EXPECT_EQ("rdkit:" + d.source_type, d.group);
    EXPECT_EQ(d.description, d.name);
    EXPECT_TRUE(d.parameters.empty() && d.units.empty());
    EXPECT_EQ(d.prerequisites, 0u);
    EXPECT_FALSE(d.shape.has_value());
    // Collecting name and identifier together lets one set comparison show both that
    // HeavyAtomCount has its identifier and that no other row has one.
    if (!d.canonical_id.empty()) withCanonicalId.insert(d.name + " " + d.canonical_id);
  }
  EXPECT_EQ(kinds[QvFP::DescriptorValueKind::Int], 110);
  EXPECT_EQ(kinds[QvFP::DescriptorValueKind::Float], 103);
  EXPECT_EQ(withCanonicalId, (std::set<std::string>{"HeavyAtomCount quantity:heavy_atom_count"}));

  const std::pair<const char*, std::vector<std::size_t>> groups[] = {
      {"rdkit:EState", Rows({{0, 3}})},
      {"rdkit:Composite", Rows({{4, 4}})},
      {"rdkit:CountsWeights",
       Rows({{5, 9}, {14, 16}, {101, 104}, {108, 108}, {112, 116}, {118, 118}, {122, 124}})},
      {"rdkit:PartialCharge", Rows({{10, 13}})},
      {"rdkit:BCUT2D", Rows({{17, 24}})},
      {"rdkit:Connectivity", Rows({{25, 44}})},
      {"rdkit:SurfacePolarity", Rows({{45, 45}, {80, 80}})},
      {"rdkit:VSA", Rows({{46, 79}, {81, 100}})},
      {"rdkit:RingCounts",
       Rows({{105, 107}, {109, 111}, {117, 117}, {119, 121}, {125, 125}})},
      {"rdkit:Crippen", Rows({{126, 127}})},
      {"rdkit:Fragments", Rows({{128, 212}})},
  };
  // Int rows per group, in the order above; every other row is Float.
  const std::size_t ints[] = {0, 0, 14, 0, 0, 0, 0, 0, 11, 0, 85};
  // g steps through ints in parallel with groups, so a group added to or moved in one table needs
  // the same change in the other. The int counts add up as 14 + 11 + 85 = 110, the total checked
  // above.
  std::size_t covered = 0, g = 0;
  for (const auto& [group, rows] : groups) {
    EXPECT_EQ(schema.IndicesForGroup(group), rows) << group;
    std::size_t intRows = 0;
    for (const std::size_t row : rows)
      intRows += schema.Definition(row).value_kind == QvFP::DescriptorValueKind::Int;
    EXPECT_EQ(intRows, ints[g++]) << group;
    covered += rows.size();
  }
  // A row has a single group, so the index lists cannot overlap. Reaching 213 therefore means that
  // no row belongs to a group left out of the table.
  EXPECT_EQ(covered, 213u);

  // Numbered runs sort by the bytes of the whole name.
  const std::pair<std::size_t, const char*> positions[] = {
      {0, "MaxAbsEStateIndex"}, {4, "qed"},          {24, "BCUT2D_MRLOW"},  {25, "AvgIpc"},
      {46, "PEOE_VSA1"},        {47, "PEOE_VSA10"},  {52, "PEOE_VSA2"},     {59, "PEOE_VSA9"},
      {60, "SMR_VSA1"},         {61, "SMR_VSA10"},   {68, "SMR_VSA9"},      {69, "SlogP_VSA1"},
      {72, "SlogP_VSA12"},      {79, "SlogP_VSA8"},  {81, "EState_VSA1"},   {91, "VSA_EState1"},
      {100, "VSA_EState9"},     {102, "HeavyAtomCount"}, {124, "Phi"},     {125, "RingCount"},
      {128, "fr_Al_COO"},       {138, "fr_C_O"},     {139, "fr_C_O_noCOO"},
      {211, "fr_unbrch_alkane"},
      {212, "fr_urea"},
  };
  // Byte order puts PEOE_VSA10 to PEOE_VSA14 at rows 47 to 51, ahead of PEOE_VSA2 at row 52,
  // because '1' sorts before '2'. The three names tried after this have no row, and looking them
  // up must throw rather than return some index.
  for (const auto& [index, name] : positions) EXPECT_EQ(schema.Definition(index).name, name);
  for (const char* left_out : {"SMR_VSA8", "SlogP_VSA9", "EState_VSA11"})
    QvDescriptorTest::ExpectThrowMessage<std::out_of_range>(
        [&] { schema.IndexOf(left_out); }, "Descriptor schema name was not found.");
}

// The row test spells out only some names, so this identifier is what notices a change in the
// remaining ones.
TEST(RDKitDescriptorSchemaTest, SchemaIdentifierIsPinned) {
  // Any change of a name, kind, text or order of the 213 rows changes this value.
  EXPECT_EQ(Schema().SchemaId(), "bc7caed3668e93f2");
}

// IndexOf throws on an unknown name, so a misspelt column fails the test instead of quietly
// yielding a smaller request.
QvFP::ColumnRequest Request(const std::vector<std::string>& names) {
  std::vector<std::uint64_t> indices;
  for (const std::string& name : names) indices.push_back(Schema().IndexOf(name));
  return QvFP::ColumnRequest::FromIndices(indices);
}

TEST(RDKitGroupRegistryTest, GroupsAndTheirRunOrders) {
  const QvFP::RDKitGroupRegistry& registry = QvFP::rdkit_group_registry();
  // The loop below indexes counts by registry position, so a wrong registry size has to end the
  // test first.
  ASSERT_EQ(registry.Size(), QvFP::kRDKitGroupCount);
  const std::size_t counts[] = {21, 11, 21, 2, 2, 4, 4, 54, 85, 8, 1};
  std::set<std::size_t> seen;
  for (std::size_t i = 0; i < registry.Size(); ++i) {
    EXPECT_EQ(registry[i].columns.size(), counts[i]) << i;
    // Only group 7, the VSA group, depends on another one: group 6 has to run before it.
    EXPECT_EQ(registry[i].dependencies, i == 7 ? std::vector<int>{6} : std::vector<int>{}) << i;
    seen.insert(registry[i].columns.begin(), registry[i].columns.end());
  }
  // The counts above add up to 213 as well, so 213 distinct columns mean that the groups are
  // disjoint and leave no row out.
  EXPECT_EQ(seen.size(), 213u);
  // The VSA group stores its families in ascending bin number, unlike the schema rows.
  const std::vector<std::size_t>& vsa = registry[7].columns;
  const std::pair<std::size_t, const char*> vsaOrder[] = {
      {0, "SlogP_VSA1"}, {8, "SlogP_VSA10"}, {10, "SlogP_VSA12"}, {11, "SMR_VSA1"},
      {18, "SMR_VSA9"},  {19, "SMR_VSA10"},  {20, "PEOE_VSA1"},   {34, "EState_VSA1"},
      {44, "VSA_EState1"}, {53, "VSA_EState10"}};
  for (const auto& [position, name] : vsaOrder)
    EXPECT_EQ(Schema().Definition(vsa[position]).name, name);
  // The fragment group has its own order too: it starts with fr_C_O, which is schema row 138, and
  // ends with fr_HOCCN, while the schema ends with fr_urea.
  const std::vector<std::size_t>& fragments = registry[8].columns;
  EXPECT_EQ(Schema().Definition(fragments.front()).name, "fr_C_O");
  EXPECT_EQ(Schema().Definition(fragments[79]).name, "fr_ArN");
  EXPECT_EQ(Schema().Definition(fragments.back()).name, "fr_HOCCN");
  EXPECT_EQ(Schema().Definition(registry[2].columns.back()).name, "Phi");

  // Asking for one VSA column brings in group 6 through the dependency and places it first. Phi
  // pulls in nothing else, and in the full request group 6 still appears once.
  EXPECT_EQ(registry.RunOrder(Request({"VSA_EState3"})), (std::vector<std::size_t>{6, 7}));
  EXPECT_EQ(registry.RunOrder(Request({"Phi"})), (std::vector<std::size_t>{2}));
  EXPECT_EQ(registry.RunOrder(Request({"qed", "MolWt"})), (std::vector<std::size_t>{0, 10}));
  EXPECT_EQ(registry.RunOrder(QvFP::ColumnRequest::All()),
            (std::vector<std::size_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  // Index 213 is one past the last row, so it selects no group and the order is empty instead of
  // an error.
  EXPECT_TRUE(registry.RunOrder(QvFP::ColumnRequest::FromIndices({213})).empty());
}

TEST(RDKitDescriptorSourceTest, SourceAndDriverAgree) {
  const QvFP::RDKitDescriptorSource source;
  // Comparing addresses shows that source and driver share one schema object, which is stricter
  // than two equal schemas.
  EXPECT_EQ(source.Schema().get(), QvFP::RDKitDescriptorSchema().get());
  const auto mol = Smiles("CC(=O)Nc1ccc(O)cc1");
  const QvFP::DescriptorSet row = source.Compute(*mol);
  EXPECT_EQ(row.SchemaPtr().get(), QvFP::RDKitDescriptorSchema().get());
  EXPECT_TRUE(row == QvFP::MakeRDKitDescriptors(*mol));
  QvFP::ComputeContext context(*mol);
  // The route through a context supplied by the caller must give the same row as the route that
  // takes only a molecule.
  EXPECT_TRUE(source.ComputeWithContext(context.Molecule(), context,
                                        QvFP::ColumnRequest::All()) == row);
}

TEST(RDKitGroupRegistryTest, OneRegistryAndSchemaAlsoWhenFirstAskedFromManyThreads) {
  // Both vectors get their full size before the threads start. Each thread writes only its own
  // slot, so no lock is needed, and the slots are read only after the joins.
  std::vector<const QvFP::RDKitGroupRegistry*> registries(8);
  std::vector<const QvFP::DescriptorSchema*> schemas(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < registries.size(); ++i)
    threads.emplace_back([&, i] {
      registries[i] = &QvFP::rdkit_group_registry();
      schemas[i] = QvFP::RDKitDescriptorSchema().get();
    });
  for (std::thread& thread : threads) thread.join();
  for (std::size_t i = 0; i < registries.size(); ++i) {
    EXPECT_EQ(registries[i], registries[0]);
    EXPECT_EQ(schemas[i], schemas[0]);
  }
  // The registry must refer to the shared schema object itself, so that its column numbers and the
  // schema's rows cannot drift apart.
  EXPECT_EQ(registries[0]->Schema().get(), schemas[0]);
}

}  // namespace

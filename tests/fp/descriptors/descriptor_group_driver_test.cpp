// The group driver on a small hand-made registry: selection, dependency closure and order,
// gated storing, and the registry checks; plus the typed setters of the gated builder.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "fp/descriptors/descriptor_group_driver.h"
#include "tests/fp/descriptors/descriptor_test_util.h"
#include "tests/support/molecules.h"

namespace {

const auto Smiles = QvTest::PerceivedMolFromSmiles;

// State passed to the compute function of each group. The tests never hold a RunLog themselves, so
// group 1 writes the log's length into b0 to make the run order visible in a row.
struct RunLog {
  std::vector<int> groups;
};
using Group = QvFP::DescriptorGroup<RunLog>;
using Registry = QvFP::DescriptorGroupRegistry<RunLog>;

// Columns a0 a1 (group 0), b0 (group 1), c0 (group 2, an Int needing 3D coordinates) and d,
// which no group fills.
QvFP::DescriptorSchemaPtr ToySchema() {
  QvFP::DescriptorSchemaBuilder builder;
  // The position in this list is the index that groups and requests use: a0 is 0, a1 is 1, b0 is
  // 2, c0 is 3 and d is 4.
  for (const char* name : {"a0", "a1", "b0", "c0", "d"}) {
    QvFP::DescriptorDefinition d;
    d.name = name;
    if (d.name == "c0") {
      d.value_kind = QvFP::DescriptorValueKind::Int;
      d.prerequisites = QvFP::kDescriptorPrerequisiteCoordinates3D;
    }
    builder.Add(std::move(d));
  }
  return builder.Build();
}

// Builds a group whose behaviour follows from its id; ids above 2 only log that they ran.
Group Make(int id, std::vector<std::size_t> columns, std::vector<int> dependencies) {
  Group group;
  group.id = id;
  group.columns = std::move(columns);
  group.dependencies = std::move(dependencies);
  // The id is captured by value because the function is called after Make has returned.
  group.compute = [id](const QvChem::QvMolBase&, QvFP::ComputeContext&, RunLog& log,
                       const QvFP::ColumnRequest&, QvFP::RequestGatedBuilder& builder) {
    // Logged before storing, so b0 counts group 1 itself: after groups 2, 0 and 3 it becomes 4.
    log.groups.push_back(id);
    // Both columns are set whatever was requested. The gated builder discards the unwanted one,
    // which is how a request for a1 alone leaves a0 absent.
    if (id == 0) builder.SetFloat("a0", 1.5), builder.SetFloat("a1", 2.5);
    if (id == 1) builder.SetFloat("b0", static_cast<double>(log.groups.size()));
    if (id == 2) builder.SetInt("c0", 3);
  };
  return group;
}

// Group 0 needs group 2 (a later one); group 1 needs group 3, which fills no column.
Registry ToyRegistry() {
  return Registry(ToySchema(), {Make(0, {0, 1}, {2}), Make(1, {2}, {3}), Make(2, {3}, {}),
                                Make(3, {}, {})});
}

// Returns the planned group order without running any group, so these checks need no molecule.
std::vector<std::size_t> Order(const Registry& registry, std::vector<std::uint64_t> columns) {
  return registry.RunOrder(QvFP::ColumnRequest::FromIndices(std::move(columns)));
}

TEST(DescriptorGroupDriverTest, RequestsRunTheirGroupsAfterTheirDependencies) {
  const Registry registry = ToyRegistry();
  // Column 1 belongs to group 0, which needs group 2, so group 2 comes first although its id is
  // higher and its own column was not asked for.
  EXPECT_EQ(Order(registry, {1}), (std::vector<std::size_t>{2, 0}));
  EXPECT_EQ(Order(registry, {2}), (std::vector<std::size_t>{3, 1}));
  // The order of the requested columns has no effect. Group 0 is placed first and pulls in group
  // 2, then group 1 pulls in group 3, giving the same plan as a request for all columns.
  EXPECT_EQ(Order(registry, {2, 0, 1}), (std::vector<std::size_t>{2, 0, 3, 1}));
  EXPECT_EQ(registry.RunOrder(QvFP::ColumnRequest::All()), (std::vector<std::size_t>{2, 0, 3, 1}));
  EXPECT_TRUE(Order(registry, {4}).empty());
  EXPECT_TRUE(Order(registry, {}).empty());
  // Indices past the schema, here 5 and 2^31, are ignored and do not throw.
  EXPECT_TRUE(Order(registry, {5, 1u << 31}).empty());
}

TEST(DescriptorGroupDriverTest, RowsHoldRequestedColumnsWithAvailablePrerequisites) {
  const Registry registry = ToyRegistry();
  const auto mol = Smiles("C");
  QvFP::ComputeContext context(*mol);
  const QvFP::DescriptorSet some = registry.Compute(
      *mol, context, QvFP::ColumnRequest::FromIndices({1, 2}), QvFP::kDescriptorPrerequisiteGraph);
  EXPECT_FALSE(some.Has("a0"));
  EXPECT_EQ(some.Float("a1"), 2.5);
  EXPECT_EQ(some.Float("b0"), 4.0);  // groups 2, 0, 3 and 1 ran, in that order
  EXPECT_FALSE(some.Has("c0"));      // group 2 ran for group 0 only

  // Requesting all columns does not override prerequisites: c0 is withheld because only the graph
  // is declared available.
  const QvFP::DescriptorSet flat = registry.Compute(*mol, context, QvFP::ColumnRequest::All(),
                                                    QvFP::kDescriptorPrerequisiteGraph);
  EXPECT_TRUE(flat.Has("a0") && flat.Has("b0"));
  EXPECT_FALSE(flat.Has("c0"));  // needs coordinates the molecule lacks
  // Same molecule and context as before. Only the prerequisite argument changed, so that argument
  // decides whether c0 is stored.
  const QvFP::DescriptorSet solid = registry.Compute(*mol, context, QvFP::ColumnRequest::All(),
                                                     QvFP::kDescriptorPrerequisiteAll);
  EXPECT_EQ(solid.Int("c0"), 3);
  // A requested column that no group fills stays absent and is not an error.
  EXPECT_FALSE(solid.Has("d"));
}

TEST(DescriptorGroupDriverTest, GroupFailuresLeaveTheCall) {
  const auto mol = Smiles("C");
  QvFP::ComputeContext context(*mol);
  Group empty = Make(1, {2}, {});
  // An empty std::function throws bad_function_call when it is called, so this group fails only if
  // it is run.
  empty.compute = nullptr;
  Group wrongKind = Make(2, {3}, {});
  wrongKind.compute = [](const QvChem::QvMolBase&, QvFP::ComputeContext&, RunLog&,
                         const QvFP::ColumnRequest&, QvFP::RequestGatedBuilder& builder) {
    // c0 is an Int column, so storing a float must fail on its kind.
    builder.SetFloat("c0", 1.0);
  };
  // The registry accepts both broken groups, since it does not inspect their compute functions.
  // None of the groups depends on another, so each request below runs exactly one of them.
  const Registry registry(ToySchema(), {Make(0, {0, 1}, {}), empty, wrongKind});
  const QvFP::DescriptorPrerequisites all = QvFP::kDescriptorPrerequisiteAll;
  EXPECT_THROW(registry.Compute(*mol, context, QvFP::ColumnRequest::FromIndices({2}), all),
               std::bad_function_call);
  QvDescriptorTest::ExpectThrowMessage<std::invalid_argument>(
      [&] { registry.Compute(*mol, context, QvFP::ColumnRequest::FromIndices({3}), all); },
      "Descriptor value kind does not match schema for c0.");
  // Column 0 needs group 0 alone, so the broken groups are not reached.
  EXPECT_NO_THROW(registry.Compute(*mol, context, QvFP::ColumnRequest::FromIndices({0}), all));
}

TEST(DescriptorGroupDriverTest, InconsistentRegistriesAreRefused) {
  const auto refused = [](std::vector<Group> groups, const char* message) {
    QvDescriptorTest::ExpectThrowMessage<std::invalid_argument>(
        [&] { Registry(ToySchema(), std::move(groups)); }, message);
  };
  // The second group sits at position 1 but has id 2. Dependencies refer to groups by id, so id
  // and position have to agree.
  refused({Make(0, {0}, {}), Make(2, {1}, {})},
          "Descriptor group id must equal its registry position.");
  // Column indices run from 0 to 4, so 5 is the first one outside.
  refused({Make(0, {0, 5}, {})}, "Descriptor group column is outside the schema.");
  refused({Make(0, {0, 1}, {}), Make(1, {1}, {})},
          "Descriptor group column belongs to two groups.");
  refused({Make(0, {0}, {1})}, "Descriptor group dependency names an unknown group.");
  // A dependency cycle cannot loop the ordering.
  const Registry cycle(ToySchema(), {Make(0, {0}, {1}), Make(1, {2}, {0})});
  // Group 0 needs group 1, which needs group 0 again. The group already being placed is not
  // entered a second time, so 1 is placed first and then 0.
  EXPECT_EQ(Order(cycle, {0}), (std::vector<std::size_t>{1, 0}));
}

TEST(DescriptorGroupDriverTest, GatedBuilderStoresBooleansAndFullWidthCounts) {
  QvFP::DescriptorSchemaBuilder schemaBuilder;
  for (const auto kind : {QvFP::DescriptorValueKind::Int, QvFP::DescriptorValueKind::Bool}) {
    QvFP::DescriptorDefinition d;
    d.name = kind == QvFP::DescriptorValueKind::Int ? "count" : "flag";
    d.value_kind = kind;
    schemaBuilder.Add(std::move(d));
  }
  const QvFP::ColumnRequest all = QvFP::ColumnRequest::All();
  QvFP::RequestGatedBuilder builder(schemaBuilder.Build(), all);
  // 2^32 + 5 would shrink to 5 if it passed through 32 bits, so reading back the full number
  // proves the width is kept.
  const std::int64_t wide = (std::int64_t{1} << 32) + 5;
  builder.SetInt("count", wide);
  builder.SetBool("flag", true);
  const QvFP::DescriptorSet row = std::move(builder).Build();
  EXPECT_EQ(row.Int("count"), wide);
  EXPECT_TRUE(row.Bool("flag"));
  // Reuses the schema of the finished row with a fresh builder, where a boolean for the Int column
  // is refused and not stored as 1.
  QvFP::RequestGatedBuilder other(row.SchemaPtr(), all);
  QvDescriptorTest::ExpectThrowMessage<std::invalid_argument>(
      [&] { other.SetBool("count", true); },
      "Descriptor value kind does not match schema for count.");
}

TEST(DescriptorGroupDriverTest, NumberedNamesAndGroupColumns) {
  // Both bounds are included and numbers are not zero-padded, so 9 to 11 gives three names. An
  // optional suffix goes after the number.
  EXPECT_EQ(QvFP::numbered_column_names("MPC", 9, 11),
            (std::vector<std::string>{"MPC9", "MPC10", "MPC11"}));
  EXPECT_EQ(QvFP::numbered_column_names("Xp-", 0, 1, "dv"),
            (std::vector<std::string>{"Xp-0dv", "Xp-1dv"}));
  // A first number above the last gives an empty list, not an error.
  EXPECT_TRUE(QvFP::numbered_column_names("x", 2, 1).empty());
  QvFP::DescriptorSchemaBuilder builder;
  // Only the first element spells out std::pair; the others take their type from it.
  for (const auto& [name, group] : {std::pair{"p", "g1"}, {"q", "g2"}, {"r", "g1"}, {"s", ""}}) {
    QvFP::DescriptorDefinition d;
    d.name = name;
    d.group = group;
    builder.Add(std::move(d));
  }
  const auto schema = builder.Build();
  // Groups come out in the order they are asked for, with schema order inside each: g2 gives 1, g1
  // gives 0 and 2, and the unknown group adds nothing.
  EXPECT_EQ(QvFP::group_column_indices(*schema, {"g2", "g1", "none"}),
            (std::vector<std::size_t>{1, 0, 2}));
}

}  // namespace

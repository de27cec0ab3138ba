// The Mordred group registry and driver: which groups a request runs and in what order, what
// reaches the row, the coordinate prerequisites offered, and failures inside groups.

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "chem/model/graph_molecule.h"
#include "fp/mordred/mordred_descriptor_schema.h"
#include "fp/mordred/mordred_descriptor_source.h"
#include "fp/mordred/mordred_group_registry.h"
#include "tests/fp/descriptors/descriptor_test_util.h"
#include "tests/support/molecules.h"

namespace {

// Checks the step from a column request to a filled row: named columns become schema indices, the
// registry turns them into an ordered list of groups, and the driver runs those groups and keeps
// what was asked for and can be computed. Tests that need known output or failures copy the
// registry's groups, swap their compute functions and build a local registry, which leaves the
// shared one as it was. Molecules come from SMILES, and a ComputeContext is built from the same
// molecule that is then passed to Compute.
const auto Smiles = QvTest::PerceivedMolFromSmiles;

// Builds a request from column names by way of their schema indices. An empty list gives a request
// for no columns, which is the opposite of ColumnRequest::All().
QvFP::ColumnRequest Request(const std::vector<std::string>& names) {
  const auto schema = QvFP::MordredDescriptorSchema();
  std::vector<std::uint64_t> indices;
  for (const std::string& name : names) indices.push_back(schema->IndexOf(name));
  return QvFP::ColumnRequest::FromIndices(indices);
}

std::vector<std::size_t> RunOrder(const QvFP::ColumnRequest& request) {
  return QvFP::mordred_group_registry().RunOrder(request);
}

TEST(MordredGroupRegistryTest, GroupsCoverEveryColumnOnce) {
  const QvFP::MordredGroupRegistry& registry = QvFP::mordred_group_registry();
  ASSERT_EQ(registry.Size(), QvFP::kMordredGroupCount);
  // Expected column count by group id. Entry 38 is 0: that group has no columns of its own and is
  // there for the groups that depend on it.
  const std::size_t counts[] = {52, 2,  21,  3,   32, 24, 4,  1,  1,   1,  21, 12, 12, 12,
                                14, 104, 24, 19, 2,  2,  606, 42, 2,  4, 1,  138, 45, 316,
                                1,  1,  21, 20,  1,   13, 9,  11, 9, 10, 0, 12, 160, 41};
  // Must be fatal, because the loop below indexes counts with registry positions.
  ASSERT_EQ(std::size(counts), registry.Size());
  std::set<std::size_t> seen;
  for (std::size_t i = 0; i < registry.Size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(registry[i].id, static_cast<int>(i));
    EXPECT_EQ(registry[i].columns.size(), counts[i]);
    seen.insert(registry[i].columns.begin(), registry[i].columns.end());
  }
  // The counts above add up to 1826, so a set of that size also proves that no column sits in two
  // groups; a shared column would make the set smaller.
  EXPECT_EQ(seen.size(), 1826u);
  const auto& schema = *registry.Schema();
  // First and last columns pin the order inside a group and the borders between groups, which the
  // counts alone would not catch.
  EXPECT_EQ(schema.Definition(registry[4].columns.front()).name, "Xp-0d");
  EXPECT_EQ(schema.Definition(registry[4].columns.back()).name, "AXp-7dv");
  EXPECT_EQ(schema.Definition(registry[5].columns.front()).name, "Xch-3d");
  EXPECT_EQ(schema.Definition(registry[41].columns.back()).name, "RPSA");
  // Dependencies are group ids, and those listed here are lower than the id of the group that
  // needs them, so running in ascending order computes them first.
  EXPECT_EQ(registry[3].dependencies, (std::vector<int>{0, 2}));
  EXPECT_EQ(registry[26].dependencies, (std::vector<int>{25}));
  EXPECT_EQ(registry[34].dependencies, (std::vector<int>{32}));
  EXPECT_EQ(registry[40].dependencies, (std::vector<int>{38}));
  // Compares pointers: the registry must share the one schema object, not hold an equal copy.
  EXPECT_EQ(registry.Schema().get(), QvFP::MordredDescriptorSchema().get());
}

TEST(MordredGroupRegistryTest, RequestsChooseTheirGroupsAndDependencies) {
  // Kier1 is in group 3, which pulls in groups 0 and 2 although none of their columns is
  // requested.
  EXPECT_EQ(RunOrder(Request({"Kier1"})), (std::vector<std::size_t>{0, 2, 3}));
  std::vector<std::string> morse;
  for (const auto* d : {"Mor01", "Mor17se", "Mor32p"}) morse.push_back(d);
  // Three columns of group 40 select it once, and its dependency 38 runs although it has no
  // columns that a request could name.
  EXPECT_EQ(RunOrder(Request(morse)), (std::vector<std::size_t>{38, 40}));
  EXPECT_EQ(RunOrder(Request({"RNCG"})), (std::vector<std::size_t>{19}));
  // PNSA1 is named first, yet group 19 leads: the order follows group ids, not the order of the
  // names.
  EXPECT_EQ(RunOrder(Request({"PNSA1", "RPCG"})), (std::vector<std::size_t>{19, 38, 41}));
  EXPECT_EQ(RunOrder(Request({"VSA_EState2", "ETA_eta"})),
            (std::vector<std::size_t>{25, 26, 32, 36}));
  std::vector<std::size_t> all(42);
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
  // A request for everything also lists group 38, which has no columns.
  EXPECT_EQ(RunOrder(QvFP::ColumnRequest::All()), all);
  // Indices outside the schema belong to no group.
  EXPECT_TRUE(RunOrder(QvFP::ColumnRequest::FromIndices({})).empty());
  // Valid indices end at 1825, so 1826 is the first one outside the schema.
  EXPECT_TRUE(RunOrder(QvFP::ColumnRequest::FromIndices({1826, 99999})).empty());
}

// The Mordred registry with every group storing a value of the right kind in all its columns.
QvFP::MordredGroupRegistry FillingRegistry() {
  // Works on a copy of the groups. Only the compute functions are replaced; ids, columns and
  // dependencies stay real, so group selection behaves as in the shared registry.
  std::vector<QvFP::MordredGroup> groups = QvFP::mordred_group_registry().Groups();
  // Each function captures its own copy of the column list, because it outlives this loop and the
  // groups vector is moved into the new registry.
  for (QvFP::MordredGroup& group : groups)
    group.compute = [columns = group.columns](const QvChem::QvMolBase&, QvFP::ComputeContext&,
                                              QvFP::MordredGroupArtifacts&,
                                              const QvFP::ColumnRequest&,
                                              QvFP::RequestGatedBuilder& builder) {
      const auto schema = QvFP::MordredDescriptorSchema();
      // Stores all columns of the group and ignores the request on purpose, so that any filtering
      // seen in a row is the work of the builder and the driver.
      for (const std::size_t column : columns) {
        const QvFP::DescriptorDefinition& d = schema->Definition(column);
        // The setter has to match the column's kind. The values 7, true and 0.5 are fixed markers
        // that tests can recognise.
        if (d.value_kind == QvFP::DescriptorValueKind::Int) builder.SetInt(d.name, 7);
        if (d.value_kind == QvFP::DescriptorValueKind::Bool) builder.SetBool(d.name, true);
        if (d.value_kind == QvFP::DescriptorValueKind::Float) builder.SetFloat(d.name, 0.5);
      }
    };
  return QvFP::MordredGroupRegistry(QvFP::MordredDescriptorSchema(), std::move(groups));
}

// Lists the set columns in schema order, so expected lists must be in schema order too, whatever
// order the request used.
std::vector<std::string> PresentNames(const QvFP::DescriptorSet& row) {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < row.Schema().Size(); ++i)
    if (row.Has(i)) names.push_back(row.Schema().Definition(i).name);
  return names;
}

TEST(MordredDriverTest, RowHoldsOnlyRequestedColumnsWhosePrerequisitesAreMet) {
  const QvFP::MordredGroupRegistry registry = FillingRegistry();
  const auto mol = Smiles("CCO");
  QvFP::ComputeContext context(*mol);
  const QvFP::DescriptorPrerequisites flat = QvFP::mordred_available_prerequisites(*mol);
  // A molecule read from SMILES has no coordinates, so the graph is all it offers.
  EXPECT_EQ(flat, QvFP::kDescriptorPrerequisiteGraph);

  // Kier1's dependencies run and store their columns, but the request drops them.
  EXPECT_EQ(PresentNames(registry.Compute(*mol, context, Request({"Kier1"}), flat)),
            (std::vector<std::string>{"Kier1"}));
  // An unmet prerequisite leaves the column unset; it is not an error.
  EXPECT_TRUE(PresentNames(registry.Compute(*mol, context, Request({"Mor01", "Mor32p"}), flat))
                  .empty());
  // The check is made for each column's needs, not for the request as a whole: RNCG survives next
  // to the dropped PNSA1.
  EXPECT_EQ(PresentNames(registry.Compute(*mol, context, Request({"RNCG", "PNSA1"}), flat)),
            (std::vector<std::string>{"RNCG"}));
  // The driver goes by the prerequisites passed in. This molecule still has no 3D coordinates, but
  // the filling functions do not read any.
  const QvFP::DescriptorPrerequisites solid =
      QvFP::kDescriptorPrerequisiteGraph | QvFP::kDescriptorPrerequisiteCoordinates3D;
  EXPECT_EQ(PresentNames(registry.Compute(*mol, context, Request({"Mor01", "Mor32p"}), solid)),
            (std::vector<std::string>{"Mor01", "Mor32p"}));

  const QvFP::DescriptorSet all =
      registry.Compute(*mol, context, QvFP::ColumnRequest::All(), flat);
  // 213 is 12 + 160 + 41, the sizes of groups 39 to 41 in the count table, which leaves 1613
  // columns for a flat molecule.
  EXPECT_EQ(PresentNames(all).size(), 1826u - 213u);
  EXPECT_TRUE(all.Bool("Lipinski"));
  // 7 is the filler from FillingRegistry, not an atom count of ethanol.
  EXPECT_EQ(all.Int("nAtom"), 7);
  EXPECT_TRUE(PresentNames(registry.Compute(*mol, context, Request({}), flat)).empty());
}

TEST(MordredDriverTest, FullWidthCountsSurviveTheGatedBuilder) {
  // Distance sums of disconnected molecules carry the 1e8 sentinel well past 32 bits.
  const QvFP::ColumnRequest all = QvFP::ColumnRequest::All();
  QvFP::RequestGatedBuilder builder(QvFP::MordredDescriptorSchema(), all);
  // 2^32 + 5 = 4294967301. Cut to 32 bits it would read 5, so a narrowing anywhere between setter
  // and getter shows up.
  const std::int64_t wide = (std::int64_t{1} << 32) + 5;
  const char* const names[] = {"WPath", "ECIndex", "Diameter", "Radius", "DetourIndex", "TMPC10"};
  for (const char* name : names) builder.SetInt(name, wide);
  builder.SetInt("MPC2", 300000000);
  // Build is called on an rvalue and uses the builder up; set everything before this line.
  const QvFP::DescriptorSet row = std::move(builder).Build();
  for (const char* name : names) EXPECT_EQ(row.Int(name), wide) << name;
  EXPECT_EQ(row.Int("MPC2"), 300000000);
}

TEST(MordredDriverTest, FailuresInsideGroupsReachTheCaller) {
  const auto mol = Smiles("CC");
  QvFP::ComputeContext context(*mol);
  std::vector<QvFP::MordredGroup> groups = QvFP::mordred_group_registry().Groups();
  // A misspelt name fails even though nobody asked for that column.
  groups[1].compute = [](const QvChem::QvMolBase&, QvFP::ComputeContext&,
                         QvFP::MordredGroupArtifacts&, const QvFP::ColumnRequest&,
                         QvFP::RequestGatedBuilder& builder) { builder.SetFloat("MW ", 1.0); };
  // Group 2 is a dependency of Kier1's group 3, so this tests an exception from a group whose
  // columns were not requested.
  groups[2].compute = [](const QvChem::QvMolBase&, QvFP::ComputeContext&,
                         QvFP::MordredGroupArtifacts&, const QvFP::ColumnRequest&,
                         QvFP::RequestGatedBuilder&) { throw std::runtime_error("group failed"); };
  // An empty std::function is accepted when the registry is built and throws
  // std::bad_function_call only once the group is run.
  groups[6].compute = nullptr;
  const QvFP::MordredGroupRegistry registry(QvFP::MordredDescriptorSchema(), std::move(groups));
  const QvFP::DescriptorPrerequisites graph = QvFP::kDescriptorPrerequisiteGraph;
  // The name is looked up before the request filters the value. Otherwise the bad name would be
  // dropped silently as a column that was not requested.
  QvDescriptorTest::ExpectThrowMessage<std::out_of_range>(
      [&] { registry.Compute(*mol, context, Request({"AMW"}), graph); },
      "Descriptor schema name was not found.");
  QvDescriptorTest::ExpectThrowMessage<std::runtime_error>(
      [&] { registry.Compute(*mol, context, Request({"Kier1"}), graph); }, "group failed");
  EXPECT_THROW(registry.Compute(*mol, context, Request({"Zagreb1"}), graph),
               std::bad_function_call);
  // Groups that the request does not need never run.
  EXPECT_NO_THROW(registry.Compute(*mol, context, Request({"VAdjMat"}), graph));
}

TEST(MordredDriverTest, CoordinatePrerequisitesFollowTheExactDimension) {
  auto mol = Smiles("CO");
  EXPECT_EQ(QvFP::mordred_available_prerequisites(*mol), QvFP::kDescriptorPrerequisiteGraph);
  // Changing the dimension is enough to change what is offered; no atom position is touched here.
  mol->SetDimension(3);
  EXPECT_TRUE(QvFP::has_coordinates_of_dimension(*mol, 3));
  EXPECT_FALSE(QvFP::has_coordinates_of_dimension(*mol, 2));
  EXPECT_EQ(QvFP::mordred_available_prerequisites(*mol),
            QvFP::kDescriptorPrerequisiteGraph | QvFP::kDescriptorPrerequisiteCoordinates3D);
  // The two coordinate flags exclude each other: a 3D molecule does not also count as 2D, and
  // going back to 2 removes the 3D flag.
  mol->SetDimension(2);
  EXPECT_EQ(QvFP::mordred_available_prerequisites(*mol),
            QvFP::kDescriptorPrerequisiteGraph | QvFP::kDescriptorPrerequisiteCoordinates2D);
  // Without atoms there are no coordinates, whatever the dimension says.
  QvChem::QvGraphMolecule empty;
  empty.SetDimension(3);
  EXPECT_FALSE(QvFP::has_coordinates_of_dimension(empty, 3));
}

TEST(MordredDescriptorSourceTest, SourceAndDriverAgree) {
  const QvFP::MordredDescriptorSource source;
  EXPECT_EQ(source.Schema().get(), QvFP::MordredDescriptorSchema().get());
  const auto mol = Smiles("O=[N+]([O-])c1ccccc1");
  const QvFP::DescriptorSet row = source.Compute(*mol);
  EXPECT_EQ(row.SchemaPtr().get(), QvFP::MordredDescriptorSchema().get());
  // Both entry points must give equal rows, first for the full set and then for a request with a
  // context.
  EXPECT_TRUE(row == QvFP::MakeMordredDescriptors(*mol));
  QvFP::ComputeContext context(*mol);
  // The molecule is taken from the context so that both arguments describe the same one.
  EXPECT_TRUE(source.ComputeWithContext(context.Molecule(), context, Request({"nAtom"})) ==
              QvFP::MakeMordredDescriptors(context.Molecule(), context, Request({"nAtom"})));
}

TEST(MordredGroupRegistryTest, OneRegistryObjectAlsoWhenFirstAskedFromManyThreads) {
  // Sized before the threads start, so each thread writes its own element and no lock or
  // reallocation is involved.
  std::vector<const QvFP::MordredGroupRegistry*> seen(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < seen.size(); ++i)
    threads.emplace_back([&seen, i] { seen[i] = &QvFP::mordred_group_registry(); });
  // All threads must be joined before the slots are read.
  for (std::thread& thread : threads) thread.join();
  for (const QvFP::MordredGroupRegistry* registry : seen) EXPECT_EQ(registry, seen[0]);
}

}  // namespace

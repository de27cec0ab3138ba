/*
 * Checks the property descriptor source on small molecules: its eleven-column schema, the values
 * it computes and which columns stay absent. The tests share one const source, except the last,
 * which makes its own so that a DescriptorCalculator can hold it too. Molecules come mostly from
 * SMILES, but also from an empty graph and from rings built atom by atom; a row is computed from
 * each and read by column name or index. The column order pinned by the schema test matters to the
 * other tests, since index 4 stands for TopologicalPSA there.
 */
#include "fp/sources/property_source.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fp/descriptors/molecular_mass.h"
#include "tests/support/molecules.h"
#include "tests/support/warnings.h"

namespace {

const auto Printed = QvTest::Warnings;
const auto Smiles = QvTest::PerceivedMolFromSmiles;

const QvFP::TrelvanPropertyDescriptorSource kSource;

double Float(const QvFP::DescriptorSet& row, const char* name) {
  return row.Float(name);
}
std::int64_t Int(const QvFP::DescriptorSet& row, const char* name) {
  return row.Int(name);
}

TEST(PropertySourceTest, Schema) {
  const QvFP::DescriptorSchemaPtr schema = kSource.Schema();
  // The pointers are compared, not the schemas behind them, so both calls have to hand out the
  // same schema object.
  EXPECT_EQ(schema, QvFP::build_property_schema());
  const char* const names[] = {"MolecularWeight", "AverageMolecularWeight", "HeavyAtomCount",
                               "TotalAtomCount", "TopologicalPSA", "LipinskiHBD", "HBA",
                               "XLogP", "FractionCsp3", "AromaticRingCount",
                               "RotatableBondCount"};
  // Entry i belongs to names[i]; a new column has to be placed in both arrays and in the counts of
  // 11.
  const bool isFloat[] = {true, true, false, false, true, false, false, true, true, false, false};
  ASSERT_EQ(schema->Size(), 11u);
  for (std::size_t i = 0; i < 11; ++i) {
    const QvFP::DescriptorDefinition& d = schema->Definition(i);
    SCOPED_TRACE(d.name);
    EXPECT_EQ(d.name, names[i]);
    EXPECT_EQ(d.value_kind, isFloat[i] ? QvFP::DescriptorValueKind::Float
                                       : QvFP::DescriptorValueKind::Int);
    EXPECT_EQ(d.group, "trelvan:properties");
    EXPECT_EQ(d.source_name, "Trelvan");
    EXPECT_EQ(d.source_type, "");
    EXPECT_EQ(d.source_version, "2026.1.0");
    EXPECT_EQ(d.prerequisites, 0u);
    EXPECT_FALSE(d.shape.has_value());
    // Columns 0 to 6, MolecularWeight to HBA, carry a canonical id; from XLogP at index 7 onwards
    // it is empty.
    EXPECT_EQ(d.canonical_id.empty(), i >= 7);
  }
  EXPECT_EQ(schema->Definition(4).canonical_id, "quantity:topological_psa");
  EXPECT_EQ(schema->IndicesForGroup("trelvan:properties").size(), 11u);
}

TEST(PropertySourceTest, BenzeneRow) {
  const QvFP::DescriptorSet row = kSource.Compute(*Smiles("c1ccccc1"));
  // 72 + 6.04695 = 78.04695. The average is this mass divided by the 12 atoms, hydrogens included,
  // which gives about 6.50391.
  const double mass = 6 * 12.0 + 6 * 1.00782503223;
  EXPECT_NEAR(Float(row, "MolecularWeight"), mass, 1e-6);
  EXPECT_NEAR(Float(row, "AverageMolecularWeight"), mass / 12, 1e-6);
  EXPECT_EQ(Int(row, "HeavyAtomCount"), 6);
  EXPECT_EQ(Int(row, "TotalAtomCount"), 12);
  EXPECT_EQ(Float(row, "TopologicalPSA"), 0.0);
  EXPECT_EQ(Int(row, "HBA"), 0);
  EXPECT_EQ(Int(row, "LipinskiHBD"), 0);
  // The terms add up to -0.127 + 2.088 + 0.336 = 2.297; the tolerance leaves room for
  // single-precision sums.
  EXPECT_NEAR(Float(row, "XLogP"), -0.127 + 6 * 0.348 + 6 * 0.056, 2e-6);
  EXPECT_EQ(Float(row, "FractionCsp3"), 0.0);
  EXPECT_EQ(Int(row, "AromaticRingCount"), 1);
  EXPECT_EQ(Int(row, "RotatableBondCount"), 0);
}

TEST(PropertySourceTest, EmptyMoleculeRow) {
  const QvFP::DescriptorSet row = kSource.Compute(QvChem::QvGraphMolecule());
  for (const char* name : {"MolecularWeight", "AverageMolecularWeight", "TopologicalPSA"})
    EXPECT_EQ(Float(row, name), 0.0) << name;
  for (const char* name : {"HeavyAtomCount", "TotalAtomCount", "LipinskiHBD", "HBA",
                           "AromaticRingCount", "RotatableBondCount"})
    EXPECT_EQ(Int(row, name), 0) << name;
  // With no atoms only the constant term is left. It is a float widened to double, so an exact
  // comparison with the double -0.127 would fail.
  EXPECT_EQ(Float(row, "XLogP"), static_cast<double>(-0.127f));
  // A fraction over no carbons is NaN here and the column is still present.
  EXPECT_TRUE(std::isnan(Float(row, "FractionCsp3")));
}

TEST(PropertySourceTest, ValuesAsReported) {
  // 26.02 + 17.07 in single precision, rounded to hundredths.
  EXPECT_EQ(Float(kSource.Compute(*Smiles("CC(N)=O")), "TopologicalPSA"), 43.09);
  // The context rewrites the neutral nitro group into its charge-separated form first.
  EXPECT_EQ(Float(kSource.Compute(*Smiles("CN(=O)=O")), "TopologicalPSA"), 43.14);
}

TEST(PropertySourceTest, UntypedAtomLeavesOnlyXLogPOut) {
  QvFP::DescriptorSet row;
  // Parsing and computing both run inside the capture, and the row is assigned by reference so
  // that it can be checked afterwards.
  const std::string printed = Printed([&] { row = kSource.Compute(*Smiles("CB(C)C")); });
  EXPECT_NE(printed.find("has no specific XLog type."), std::string::npos) << printed;
  const QvFP::DescriptorSchema& schema = *kSource.Schema();
  for (std::size_t i = 0; i < schema.Size(); ++i)
    EXPECT_EQ(row.Has(i), schema.Definition(i).name != "XLogP") << schema.Definition(i).name;
}

TEST(PropertySourceTest, OnlyRequestedColumns) {
  const auto mol = Smiles("CC(N)=O");
  QvFP::ComputeContext context(*mol);
  // Only index 4 is requested; the other ten columns must be absent rather than filled with zeros.
  const QvFP::DescriptorSet row = kSource.ComputeWithContext(
      context.Molecule(), context, QvFP::ColumnRequest::FromIndices({4}));
  for (std::size_t i = 0; i < 11; ++i) EXPECT_EQ(row.Has(i), i == 4) << i;
  EXPECT_TRUE(QvFP::property_column_requested(QvFP::ColumnRequest::FromIndices({4}),
                                              *kSource.Schema(), "TopologicalPSA"));
}

// A molecule built by hand gets the counts of its structure, not of its empty flags: the
// ring and aromatic counts read the context's perceived copy.
TEST(PropertySourceTest, UnperceivedInputIsCountedFromItsStructure) {
  // Builds a six-ring without perceiving it. With alternate set, bonds 0, 2 and 4 are double and
  // each carbon has one hydrogen (benzene); otherwise all bonds are single with two hydrogens
  // (cyclohexane). Either way each carbon reaches valence 4.
  const auto ring = [](bool alternate) {
    auto mol = std::make_unique<QvChem::QvGraphMolecule>();
    std::vector<QvChem::QvAtomBase*> atoms;
    for (unsigned i = 0; i < 6; ++i) {
      atoms.push_back(mol->NewAtom(6));
      atoms.back()->SetImplicitHCount(alternate ? 1 : 2);
    }
    for (unsigned i = 0; i < 6; ++i)
      mol->NewBond(atoms[i], atoms[(i + 1) % 6], alternate && i % 2 == 0 ? 2 : 1);
    return mol;
  };
  const QvFP::DescriptorSet cyclohexane = kSource.Compute(*ring(false));
  EXPECT_EQ(Int(cyclohexane, "RotatableBondCount"), 0);
  EXPECT_EQ(Int(cyclohexane, "AromaticRingCount"), 0);
  const QvFP::DescriptorSet benzene = kSource.Compute(*ring(true));
  EXPECT_EQ(Int(benzene, "AromaticRingCount"), 1);
  EXPECT_EQ(Int(benzene, "RotatableBondCount"), 0);
  // Whole rows are compared, so the alternating ring and the aromatic SMILES must agree beyond the
  // two counts above.
  EXPECT_EQ(benzene, kSource.Compute(*Smiles("c1ccccc1")));
}

TEST(PropertySourceTest, ThroughTheDescriptorCalculator) {
  const auto source = std::make_shared<const QvFP::TrelvanPropertyDescriptorSource>();
  const QvFP::DescriptorCalculator calculator({QvFP::DescriptorSourceEntry(source)});
  ASSERT_EQ(calculator.Schema().Size(), 11u);
  const auto mol = Smiles("CCOC(=O)c1ccccc1N");
  const QvFP::DescriptorSet merged = calculator.Compute(*mol);
  const QvFP::DescriptorSet alone = source->Compute(*mol);
  for (std::size_t i = 0; i < 11; ++i) {
    // Values are looked up by name in both rows, so the comparison does not depend on equal column
    // positions.
    const std::string& name = calculator.Schema().Definition(i).name;
    ASSERT_TRUE(merged.Has(name)) << name;
    EXPECT_EQ(merged.Value(name), alone.Value(name)) << name;
  }
}

}  // namespace

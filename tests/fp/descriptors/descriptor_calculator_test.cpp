/*
 * Checks how a calculator merges the columns of several descriptor sources into one schema and
 * then fills rows over it. A counting source, given a name prefix so that two instances can sit
 * side by side, computes real values from a molecule and records its runs. Collisions, bad
 * selections and null sources surface while the calculator is being built; later steps compute
 * single rows or batches and read the run counter to see which sources were asked to work. A final
 * source breaks the contract between a source's schema and its rows, which only shows at compute
 * time.
 */
#include "fp/descriptors/descriptor_calculator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "descriptor_test_util.h"
#include "fp/descriptors/molecular_mass.h"
#include "tests/support/molecules.h"

namespace {

using QvDescriptorTest::ExpectThrowMessage;
const auto Smiles = QvTest::PerceivedMolFromSmiles;
using QvFP::DescriptorCalculator;
using QvFP::DescriptorSelection;
using QvFP::DescriptorSourceEntry;

// A small source: heavy-atom count, a weight tagged with a canonical id, and Crippen logP
// from the shared context. It counts how often it runs.
class CountingSource : public QvFP::DescriptorSource {
 public:
  // Two sources left on the default weightId share their weight column in a merge; passing another
  // id keeps both weights.
  explicit CountingSource(std::string prefix, std::string weightId = "quantity:test_weight")
      : prefix_(std::move(prefix)) {
    QvFP::DescriptorSchemaBuilder builder;
    for (const char* name : {"Heavy", "Weight", "LogP"}) {
      QvFP::DescriptorDefinition d;
      d.name = prefix_ + name;
      d.source_name = prefix_ + "source";
      d.value_kind = std::string(name) == "Heavy" ? QvFP::DescriptorValueKind::Int
                                                  : QvFP::DescriptorValueKind::Float;
      // Weight is the one column that can be merged across sources. Heavy and LogP carry no id, so
      // they are told apart by name alone.
      if (std::string(name) == "Weight") d.canonical_id = weightId;
      builder.Add(std::move(d));
    }
    schema_ = builder.Build();
  }
  QvFP::DescriptorSchemaPtr Schema() const override { return schema_; }
  QvFP::DescriptorSet ComputeWithContext(const QvChem::QvMolBase& mol,
                                         QvFP::ComputeContext& context,
                                         const QvFP::ColumnRequest& request) const override {
    // Counted before any work, so a run that fails later would still show.
    ++runs;
    // The gate drops values for columns outside the request, so the setters below need no checks
    // of their own.
    QvFP::RequestGatedBuilder builder(schema_, request);
    builder.Set(prefix_ + "Heavy", QvFP::DescriptorValue::Int(QvFP::count_heavy_atoms(mol)));
    builder.SetFloat(prefix_ + "Weight", QvFP::molecular_weight(mol));
    double logp = 0;
    for (const double value : context.CrippenContributions().logp) logp += value;
    // With no heavy atoms LogP stays unset instead of becoming 0, which gives the absent cell
    // tested for the empty molecule.
    if (QvFP::count_heavy_atoms(mol) > 0) builder.SetFloat(prefix_ + "LogP", logp);
    return std::move(builder).Build();
  }
  // Mutable because the compute method is const, and atomic so that the count stays exact even if
  // runs overlap on several threads.
  mutable std::atomic<int> runs{0};

 private:
  std::string prefix_;
  QvFP::DescriptorSchemaPtr schema_;
};

std::vector<std::string> Names(const QvFP::DescriptorSchema& schema) {
  std::vector<std::string> names;
  for (const auto& d : schema.Definitions()) names.push_back(d.name);
  return names;
}

TEST(DescriptorCalculatorTest, MergesColumnsAndDeduplicatesByCanonicalId) {
  const auto a = std::make_shared<CountingSource>("a");
  const auto b = std::make_shared<CountingSource>("b");
  const DescriptorCalculator calculator({DescriptorSourceEntry(a), DescriptorSourceEntry(b)});
  // b's weight computes the same quantity as a's, so only a's is kept.
  EXPECT_EQ(Names(calculator.Schema()),
            (std::vector<std::string>{"aHeavy", "aWeight", "aLogP", "bHeavy", "bLogP"}));
  const auto mol = Smiles("CCO");
  const QvFP::DescriptorSet row = calculator.Compute(*mol);
  EXPECT_EQ(row.Int("aHeavy"), 3);
  EXPECT_DOUBLE_EQ(row.Float("aWeight"), QvFP::molecular_weight(*mol));
  // Exact equality holds because both sources add the same contributions in the same order.
  EXPECT_EQ(row.Float("aLogP"), row.Float("bLogP"));
  // Compares pointers: the row shares the calculator's schema object, not just an equal copy.
  EXPECT_EQ(row.SchemaPtr(), calculator.SchemaPtr());

  // Two entries of one source: the tagged column is taken once, the first untagged collides.
  ExpectThrowMessage<std::invalid_argument>(
      [&] { DescriptorCalculator({DescriptorSourceEntry(a), DescriptorSourceEntry(a)}); },
      "Descriptor name collision: 'aHeavy' from source 'asource' collides with an earlier "
      "source; tag them with a shared canonical_id or narrow one out.");
  // A selection naming a column twice: skipped when tagged, a collision otherwise.
  const DescriptorCalculator twice(
      {DescriptorSourceEntry(a, DescriptorSelection::Names({"aWeight", "aWeight"}))});
  EXPECT_EQ(twice.Schema().Size(), 1u);
  EXPECT_THROW(DescriptorCalculator(
                   {DescriptorSourceEntry(a, DescriptorSelection::Names({"aLogP", "aLogP"}))}),
               std::invalid_argument);
  ExpectThrowMessage<std::invalid_argument>([] { DescriptorCalculator({DescriptorSourceEntry()}); },
                                            "DescriptorCalculator source must not be null.");
  // An unknown name in a selection is an out_of_range error at construction, unlike the
  // invalid_argument of a collision.
  EXPECT_THROW(DescriptorCalculator({DescriptorSourceEntry(a, DescriptorSelection::Names({"x"}))}),
               std::out_of_range);
}

TEST(DescriptorCalculatorTest, SourcesRunOnlyForTheirColumns) {
  const auto a = std::make_shared<CountingSource>("a");
  const auto b = std::make_shared<CountingSource>("b", "quantity:other");
  // A group that matches nothing selects zero columns without an error, while an unknown column
  // name throws.
  const DescriptorCalculator calculator(
      {DescriptorSourceEntry(a, DescriptorSelection::Names({"aLogP"})),
       DescriptorSourceEntry(b, DescriptorSelection::Group("no such group"))});
  const QvFP::DescriptorSet row = calculator.Compute(*Smiles("c1ccccc1"));
  EXPECT_EQ(a->runs.load(), 1);
  EXPECT_EQ(b->runs.load(), 0);  // contributes no column, never runs
  EXPECT_EQ(calculator.Schema().Size(), 1u);
  // The merged row holds what the source could compute; the rest is absent.
  EXPECT_FALSE(calculator.Compute(*Smiles("")).Has(0));

  // A calculator without sources is legal. Its rows have no cells, yet a batch still yields one
  // row per pointer, even when a pointer is repeated.
  const DescriptorCalculator empty({});
  EXPECT_EQ(empty.Compute(*Smiles("C")).Cells().size(), 0u);
  const auto mol = Smiles("C");
  EXPECT_EQ(empty.CalculateBatch({mol.get(), mol.get()}).Size(), 2u);
}

TEST(DescriptorCalculatorTest, CalculateBatchKeepsOrderAndChecksPointersFirst) {
  const auto a = std::make_shared<CountingSource>("a");
  const DescriptorCalculator calculator({DescriptorSourceEntry(a)});
  // mols holds raw pointers, so owned must keep the molecules alive until the last calculation.
  std::vector<std::unique_ptr<QvChem::QvGraphMolecule>> owned;
  std::vector<const QvChem::QvMolBase*> mols;
  // A chain of n carbons has n heavy atoms, so each value reveals its input position: row 0 must
  // hold 1 and row 39 must hold 40.
  for (int n = 1; n <= 40; ++n) {
    owned.push_back(Smiles(std::string(n, 'C')));
    mols.push_back(owned.back().get());
  }
  const QvFP::DescriptorBatch batch = calculator.CalculateBatch(mols);
  ASSERT_EQ(batch.Size(), 40u);
  const std::vector<std::int64_t> heavy = batch.IntColumn("aHeavy");
  for (int n = 1; n <= 40; ++n) EXPECT_EQ(heavy[n - 1], n);
  EXPECT_EQ(batch.FloatColumn("aLogP")[3], calculator.Compute(*mols[3]).Float("aLogP"));
  EXPECT_EQ(calculator.CalculateBatch({}).Size(), 0u);

  // The batches above raised the counter. If it is still 0 after the throw, the null in third
  // place was found before the two valid molecules ahead of it were computed.
  a->runs = 0;
  ExpectThrowMessage<std::invalid_argument>(
      [&] { calculator.CalculateBatch({mols[0], mols[1], nullptr, mols[3]}); },
      "DescriptorCalculator::CalculateBatch molecule pointers must not be null.");
  EXPECT_EQ(a->runs.load(), 0);
}

// A source whose rows come over another schema would have its cells read by wrong columns.
class WrongSchemaSource : public CountingSource {
 public:
  WrongSchemaSource() : CountingSource("w") {}
  QvFP::DescriptorSet ComputeWithContext(const QvChem::QvMolBase&, QvFP::ComputeContext&,
                                         const QvFP::ColumnRequest&) const override {
    // This row's schema has the same number and kinds of columns as the declared one and differs
    // only in names, such as otherHeavy against wHeavy, so comparing sizes would not reveal the
    // mismatch.
    return QvFP::DescriptorSetBuilder(CountingSource("other").Schema()).Build();
  }
};

TEST(DescriptorCalculatorTest, RowsOverAnotherSchemaAreRefused) {
  const DescriptorCalculator calculator(
      {DescriptorSourceEntry(std::make_shared<WrongSchemaSource>())});
  ExpectThrowMessage<std::invalid_argument>([&] { calculator.Compute(*Smiles("C")); },
                                            "DescriptorSource returned a row over another schema.");
}

}  // namespace

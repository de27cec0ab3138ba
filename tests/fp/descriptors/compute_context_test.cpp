/*
 * These tests cover the per-molecule context that descriptor code shares and the gate that limits
 * which columns are stored. A context works on its own copy of the molecule, rewrites nitro groups
 * there, and fills each tested cache on first request. Asking for the BCUT2D values fills the
 * charges, Crippen contributions and heavy-atom graph on the way. The gated builder stores a cell
 * if its column is in the request and otherwise drops it.
 */
#include "fp/descriptors/compute_context.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "descriptor_test_util.h"
#include "fp/descriptors/molecule_walk.h"
#include "tests/support/molecules.h"

namespace {

const auto Smiles = QvTest::PerceivedMolFromSmiles;

TEST(ComputeContextTest, NitroGroupsAreChargeSeparatedOnTheWorkingCopyOnly) {
  const auto nitro = Smiles("CN(=O)=O");
  QvFP::ComputeContext context(*nitro);
  const auto atoms = QvFP::molecule_atoms(context.Molecule());
  // Nitrogen takes +1 and the first oxygen -1, so the total charge stays 0. The second oxygen
  // keeps its double bond and stays neutral.
  EXPECT_EQ(atoms[1]->GetFormalCharge(), 1);
  EXPECT_EQ(atoms[2]->GetFormalCharge(), -1);
  EXPECT_EQ(atoms[3]->GetFormalCharge(), 0);
  const auto original = QvFP::molecule_atoms(*nitro);
  EXPECT_EQ(original[1]->GetFormalCharge(), 0);
  EXPECT_EQ(original[2]->GetFormalCharge(), 0);
  // Only a neutral nitrogen with exactly two such oxygens is rewritten.
  for (const char* untouched : {"C[N+](=O)[O-]", "CN=O", "CN(=O)(=O)=O"}) {
    const auto mol = Smiles(untouched);
    QvFP::ComputeContext other(*mol);
    int charges = 0;
    // Charged atoms are counted rather than charges summed, since +1 and -1 would cancel and hide
    // a rewrite.
    for (const auto* atom : QvFP::molecule_atoms(other.Molecule()))
      charges += atom->GetFormalCharge() != 0;
    // The first molecule is written with its two charges already in place, and they must survive
    // unchanged.
    const int before = std::string(untouched) == "C[N+](=O)[O-]" ? 2 : 0;
    EXPECT_EQ(charges, before) << untouched;
  }
}

TEST(ComputeContextTest, CachesFillOnceAndBcutFillsItsInputs) {
  const auto mol = Smiles("c1ccccc1O");
  QvFP::ComputeContext context(*mol);
  // This call comes first so that the inputs have to be filled by it and not by the getters below.
  const QvFP::BCUT2DResult& bcut = context.BCUT2DValues();
  EXPECT_TRUE(bcut.valid);
  // The inputs were filled on the way; asking again returns the same objects.
  const auto* charges = &context.GasteigerCharges();
  const auto* crippen = &context.CrippenContributions();
  const auto* graph = &context.HeavyAtomGraph();
  // Six ring carbons and one oxygen give 7 entries; hydrogens have none of their own.
  EXPECT_EQ(charges->charges.size(), 7u);
  EXPECT_EQ(crippen->logp.size(), 7u);
  EXPECT_EQ(graph->atoms.size(), 7u);
  // Equal addresses show that the stored object is returned and not a recalculated one.
  EXPECT_EQ(&context.GasteigerCharges(), charges);
  EXPECT_EQ(&context.BCUT2DValues(), &bcut);
  EXPECT_EQ(context.DistanceMatrix().size(), 7u);
  EXPECT_EQ(context.EStateIndices().size(), 7u);
  EXPECT_EQ(context.LabuteASAContributions().size(), 7u);
  EXPECT_TRUE(context.PerceivedMolecule()->NumAtoms() == 7);

  // An empty molecule must give empty results without an exception, and an invalid BCUT2D result.
  const auto empty = Smiles("");
  QvFP::ComputeContext nothing(*empty);
  EXPECT_TRUE(nothing.HeavyAtomGraph().atoms.empty());
  EXPECT_TRUE(nothing.DistanceMatrix().empty());
  EXPECT_TRUE(nothing.EStateIndices().empty());
  EXPECT_TRUE(nothing.GasteigerCharges().charges.empty());
  EXPECT_TRUE(nothing.CrippenContributions().logp.empty());
  EXPECT_TRUE(nothing.LabuteASAContributions().empty());
  EXPECT_FALSE(nothing.BCUT2DValues().valid);
  // A failed Labute calculation is cached as an empty vector.
  const auto dummies = Smiles("**");
  QvFP::ComputeContext failed(*dummies);
  EXPECT_TRUE(failed.LabuteASAContributions().empty());
}

TEST(ComputeContextTest, RequestsAndGatedStoring) {
  // An empty index list requests no column at all, which differs from All().
  const QvFP::ColumnRequest none = QvFP::ColumnRequest::FromIndices({});
  // Order and repeats in the index list have no effect on membership.
  const QvFP::ColumnRequest some = QvFP::ColumnRequest::FromIndices({2, 0, 2});
  EXPECT_FALSE(none.Includes(0));
  EXPECT_TRUE(some.Includes(0) && some.Includes(2) && !some.Includes(1));
  EXPECT_TRUE(QvFP::ColumnRequest::All().Includes(123456));

  std::vector<QvFP::DescriptorDefinition> definitions(3);
  definitions[0].name = "a";
  definitions[1].name = "b";
  definitions[2].name = "c";
  const auto schema = std::make_shared<const QvFP::DescriptorSchema>(definitions);
  QvFP::RequestGatedBuilder builder(schema, some);
  builder.SetFloat("a", 1.0);
  builder.SetFloat("b", 2.0);  // not requested: dropped
  // The name is looked up before the request is applied, so a misspelled column still throws
  // instead of being dropped silently.
  QvDescriptorTest::ExpectThrowMessage<std::out_of_range>([&] { builder.SetFloat("zz", 1.0); },
                                                          "Descriptor schema name was not found.");
  const QvFP::DescriptorSet row = std::move(builder).Build();
  EXPECT_TRUE(row.Has("a"));
  EXPECT_FALSE(row.Has("b"));
}

}  // namespace

/*
 * These tests pin the compact one-column descriptor rows made from atom pairs and topological
 * torsions. A molecule and an options object go into a Make function, and the resulting row is
 * read both through its column value and through its row-wide key view. The schema and spec
 * builders take the same options, and their parameters text feeds the schema identifier. The last
 * test shows which option checks still apply when a row is built rather than a folded fingerprint.
 */
#include "fp/descriptors/atom_pair_torsion_descriptors.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "fp/descriptors/descriptor_schema.h"
#include "fp/descriptors/descriptor_set.h"
#include "fp/descriptors/descriptor_value.h"
#include "tests/fp/core/fingerprint_test_util.h"
#include "tests/fp/core/throws.h"

namespace QvFP {
namespace {

using QvFPTest::Mol;
using Keys = std::vector<std::string>;
using Counts = std::vector<std::uint32_t>;

// Both rows are compact one-column rows whose key/count view is the column's keys.
TEST(AtomPairTorsionDescriptorsTest, RowsOfCountedKeyTexts) {
  // Keys and counts are parallel lists, so the count at a position belongs to the key at that
  // position.
  struct Case {
    const char* smiles;
    bool torsions;
    Keys keys;
    Counts counts;
  };
  // CCO has three atoms and so three pairs: two at distance 1 and one at distance 2, the middle
  // number of each key. Benzene has six four-atom paths around its ring, all with one key, hence a
  // single count of 6. CCC has no path of four atoms and gives an empty row, as the empty molecule
  // does for pairs.
  const Case cases[] = {
      {"CCO", false, {"33_1_34", "33_2_97", "34_1_97"}, {1, 1, 1}},
      {"", false, {}, {}},
      {"CCCC", true, {"32_32_32_32"}, {1}},
      {"c1ccccc1", true, {"41_40_40_41"}, {6}},
      {"CCC", true, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smiles);
    const auto mol = Mol(c.smiles);
    const DescriptorSet row = c.torsions
                                  ? MakeTopologicalTorsionsDescriptors(*mol, TopologicalTorsionsOptions())
                                  : MakeAtomPairDescriptors(*mol, AtomPairOptions());
    const char* column = c.torsions ? "topological_torsions" : "atom_pair";
    // The row-wide key view below belongs to the compact form, so the test stops here if the row
    // has another form.
    ASSERT_TRUE(row.IsCompact());
    EXPECT_TRUE(row.RowId().empty());
    const CountedStringKeyValues& value = row.Value(column).CountedStringKeys();
    EXPECT_EQ(row.StringKeys(), value.keys);
    EXPECT_EQ(row.ValueType(), DescriptorValueType::String);
    EXPECT_EQ(row.Spec().source_name, "QvFP");
    EXPECT_EQ(value.keys, c.keys);
    EXPECT_EQ(value.counts, c.counts);
  }
  // Keys sort as text: in dodecane "33_10_34" comes before "33_11_33" and "33_1_34".
  const DescriptorSet row = MakeAtomPairDescriptors(*Mol("CCCCCCCCCCCC"), AtomPairOptions());
  const Keys& dodecane = row.StringKeys();
  // This guards the begin() + 3 below, which would run past the end of a shorter list.
  ASSERT_GT(dodecane.size(), 2u);
  // The fifth character decides the order: '0' sorts before '1', and both digits sort before '_'
  // in ASCII.
  EXPECT_EQ(Keys(dodecane.begin(), dodecane.begin() + 3), (Keys{"33_10_34", "33_11_33", "33_1_34"}));
}

TEST(AtomPairTorsionDescriptorsTest, SchemasAndSpecs) {
  const AtomPairOptions pairs;
  const DescriptorSpec pairSpec = atom_pair_descriptor_spec(pairs);
  EXPECT_EQ(pairSpec.value_type, DescriptorValueType::String);
  EXPECT_EQ(pairSpec.source_name, "QvFP");
  EXPECT_EQ(pairSpec.source_type, "TopologicalAtomPair");
  EXPECT_EQ(pairSpec.source_version, "TopologicalAtomPair-1.1.0");
  // This text is part of what the schema identifier is computed from, so a change in its wording
  // or field order also changes the identifiers.
  EXPECT_EQ(pairSpec.parameters, "min_distance=1;max_distance=30;use_chirality=false;output=descriptors");
  const auto pairSchema = atom_pair_descriptor_schema(pairs);
  ASSERT_EQ(pairSchema->Size(), 1u);
  const DescriptorDefinition& pairColumn = pairSchema->Definition(0);
  EXPECT_EQ(pairColumn.name, "atom_pair");
  EXPECT_EQ(pairColumn.value_kind, DescriptorValueKind::CountedStringKeys);
  EXPECT_EQ(pairColumn.group, "raw");
  EXPECT_EQ(pairColumn.source_type, "TopologicalAtomPair");
  EXPECT_EQ(pairColumn.parameters, pairSpec.parameters);
  EXPECT_EQ(pairColumn.description, "Topological Atom Pair counted string keys.");
  EXPECT_EQ(pairColumn.prerequisites, kDescriptorPrerequisiteGraph);
  EXPECT_FALSE(pairColumn.shape.has_value());
  EXPECT_TRUE(pairColumn.units.empty() && pairColumn.canonical_id.empty());

  const TopologicalTorsionsOptions torsions;
  const DescriptorSpec torsionSpec = topological_torsions_descriptor_spec(torsions);
  EXPECT_EQ(torsionSpec.source_type, "TopologicalTorsions");
  EXPECT_EQ(torsionSpec.source_version, "TopologicalTorsions-1.0.0");
  EXPECT_EQ(torsionSpec.parameters, "torsion_atom_count=4;use_chirality=false;output=descriptors");
  const auto torsionSchema = topological_torsions_descriptor_schema(torsions);
  ASSERT_EQ(torsionSchema->Size(), 1u);
  const DescriptorDefinition& torsionColumn = torsionSchema->Definition(0);
  EXPECT_EQ(torsionColumn.name, "topological_torsions");
  EXPECT_EQ(torsionColumn.description, "Topological Torsions counted path-code keys.");
  EXPECT_EQ(torsionColumn.prerequisites, kDescriptorPrerequisiteGraph);

  // The identifier follows the parameters text: chirality and path length change it, the
  // options the row does not depend on do not.
  const auto id = [](const TopologicalTorsionsOptions& o) {
    // A new schema is built on each call, so the comparisons below are between identifiers and not
    // between shared objects.
    return topological_torsions_descriptor_schema(o)->SchemaId();
  };
  TopologicalTorsionsOptions other = torsions;
  other.num_bits = 1024;
  other.count_simulation = false;
  EXPECT_EQ(id(other), id(torsions));
  other.use_chirality = true;
  EXPECT_NE(id(other), id(torsions));
  // Going back to the defaults leaves path length as the single difference, so the chirality set
  // above cannot explain the new identifier.
  other = torsions;
  other.torsion_atom_count = 5;
  EXPECT_NE(id(other), id(torsions));
  AtomPairOptions chiralPairs;
  chiralPairs.use_chirality = true;
  EXPECT_NE(atom_pair_descriptor_schema(chiralPairs)->SchemaId(), atom_pair_descriptor_schema(pairs)->SchemaId());
}

// The rows take the option checks of the raw outputs only.
TEST(AtomPairTorsionDescriptorsTest, OptionChecks) {
  const auto mol = Mol("CCCC");
  AtomPairOptions pairs;
  // Zero bits and empty count bounds concern folding into a bit vector. A row lists its keys
  // unfolded, so neither value stops it.
  pairs.num_bits = 0;
  pairs.count_bounds.clear();
  EXPECT_NO_THROW(MakeAtomPairDescriptors(*mol, pairs));
  // The zero bit count is still in place here, and the message proves that the distance mode is
  // what gets refused.
  pairs.use_2d = false;
  EXPECT_TRUE(QvFPTest::Throws<std::invalid_argument>(
      [&] { MakeAtomPairDescriptors(*mol, pairs); },
      "Distance Atom Pair requires existing 3D coordinates and is not implemented yet."));
  TopologicalTorsionsOptions torsions;
  torsions.num_bits = 0;
  torsions.count_bounds.clear();
  EXPECT_NO_THROW(MakeTopologicalTorsionsDescriptors(*mol, torsions));
  // The path length shapes the keys themselves, so the row builder has to reject zero although it
  // accepts zero bits.
  torsions.torsion_atom_count = 0;
  EXPECT_TRUE(QvFPTest::Throws<std::invalid_argument>(
      [&] { MakeTopologicalTorsionsDescriptors(*mol, torsions); },
      "Topological Torsions torsion_atom_count must be greater than zero."));
}

}  // namespace
}  // namespace QvFP

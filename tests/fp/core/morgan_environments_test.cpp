#include "fp/core/morgan_environments.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <vector>

#include "chem/model/graph_molecule.h"
#include "foundation/error_handler.h"
#include "tests/fp/core/fingerprint_test_util.h"
#include "tests/fp/core/throws.h"

namespace QvFP {

void PrintTo(const MorganEnvironmentEvent& e, std::ostream* os) {
  *os << "(atom " << e.atom_index << ", radius " << e.radius << ", " << e.raw_id << ", "
      << e.folded_id << ")";
}

namespace {

using Events = std::vector<MorganEnvironmentEvent>;
using QvFPTest::Mol;

MorganOptions Radius(std::uint32_t radius) {
  MorganOptions options;
  options.radius = radius;
  return options;
}

// Ethanol's environments in emission order, as RDKit 2022.09 gives them: radius 0 in atom
// order, then the layer in candidate order (bond set, then raw id).
const Events kEthanol = {
    {0, 0, 2246728737, 1057}, {1, 0, 2245384272, 80},   {2, 0, 864662311, 807},
    {0, 1, 3542456614, 294},  {2, 1, 1535166686, 222},  {1, 1, 4018048386, 1410},
};

TEST(MorganEnvironmentsTest, EthanolEvents) {
  EXPECT_EQ(collect_morgan_events(*Mol("CCO"), MorganOptions(), 2048), kEthanol);
  // Radius 2 adds nothing: every radius-2 set repeats the whole molecule, seen at radius 1.
  EXPECT_EQ(collect_morgan_events(*Mol("CCO"), Radius(5), 2048), kEthanol);
}

// Atom indices with a gap: events name the molecule's own indices, and the environments are
// those of the same molecule without the gap.
TEST(MorganEnvironmentsTest, EventsReportMoleculeIndices) {
  auto mol = Mol("NCCO");
  std::unique_ptr<QvSystem::QvIterBase<QvChem::QvAtomBase>> atoms(mol->GetAtoms());
  mol->DeleteAtom(atoms->Target());
  atoms.reset(mol->GetAtoms());
  atoms->Target()->SetImplicitHCount(3);  // now ethanol
  Events expected = kEthanol;
  for (MorganEnvironmentEvent& event : expected) ++event.atom_index;
  EXPECT_EQ(collect_morgan_events(*mol, MorganOptions(), 2048), expected);
}

TEST(MorganEnvironmentsTest, SmallMolecules) {
  struct Case {
    const char* smiles;
    MorganOptions options;
    Events events;  // folded ids: raw ids (modulus 0)
    const char* why;
  };
  const Case cases[] = {
      {"", MorganOptions(), {}, "no atoms"},
      {"[Na+].[Cl-]", Radius(3), {{0, 0, 3737048253, 3737048253}, {1, 0, 3855292234, 3855292234}},
       "no bonds: radius 0 only"},
      {"CC", MorganOptions(),
       {{0, 0, 2246728737, 2246728737}, {1, 0, 2246728737, 2246728737},
        {0, 1, 3545175291, 3545175291}},
       "both atoms reach the one bond; the smaller raw id, then position, survives"},
      {"CC(C)(C)C", Radius(0),
       {{0, 0, 2246728737, 2246728737}, {1, 0, 2245277810, 2245277810},
        {2, 0, 2246728737, 2246728737}, {3, 0, 2246728737, 2246728737},
        {4, 0, 2246728737, 2246728737}},
       "radius 0: one event per atom"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(collect_morgan_events(*Mol(c.smiles), c.options, 0), c.events);
  }
}

// With features and only nonzero invariants, the carbons of propanol match no feature: they
// emit nothing at any radius, but their bonds and invariants still reach the oxygen's
// environments (RDKit 2022.09's ids).
TEST(MorganEnvironmentsTest, ZeroInvariantAtomsContributeWithoutEmitting) {
  MorganOptions options;
  options.use_features = true;
  options.only_nonzero_invariants = true;
  const Events expected = {{3, 0, 3, 3}, {3, 1, 3205496825, 3205496825}, {3, 2, 3963401368, 3963401368}};
  EXPECT_EQ(collect_morgan_events(*Mol("CCCO"), options, 0), expected);
}

// Kept redundant environments: no atom dies by a duplicate, so every atom with bonds emits
// once per layer, long after its set has stopped growing.
TEST(MorganEnvironmentsTest, RedundantEnvironmentsEmitEveryLayer) {
  MorganOptions options = Radius(6);
  options.include_redundant_environments = true;
  const Events events = collect_morgan_events(*Mol("CCO.[Na+]"), options, 0);
  ASSERT_EQ(events.size(), 4u + 6u * 3u);
  for (std::uint32_t layer = 1; layer <= 6; ++layer)
    for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(events[4 + (layer - 1) * 3 + k].radius, layer);
}

// Any radius is accepted; the layers stop once no atom that could still emit is live, and
// the output is what the full run would give. Zero-invariant atoms stay live for ever, but
// emit nothing, so they do not keep the walk going either. (Without the stop each of these
// calls would run four billion empty layers.)
TEST(MorganEnvironmentsTest, HugeRadiusEndsOnceNothingCanBeEmitted) {
  const std::uint32_t huge = 4294967295u;
  auto steroid = Mol("CC12CCC3C(CCC4=CC(=O)CCC34C)C1CCC2O");
  EXPECT_EQ(collect_morgan_events(*steroid, Radius(huge), 1024),
            collect_morgan_events(*steroid, Radius(40), 1024));
  MorganOptions zeroFeatures = Radius(huge);
  zeroFeatures.use_features = true;
  zeroFeatures.only_nonzero_invariants = true;
  EXPECT_TRUE(collect_morgan_events(*Mol("CCCCCCCC"), zeroFeatures, 0).empty());
  std::vector<std::uint64_t> words(DenseWordCount(2048), 0);
  std::vector<std::uint64_t> words40(words.size(), 0);
  set_morgan_bits(*steroid, Radius(huge), 2048, words);
  set_morgan_bits(*steroid, Radius(40), 2048, words40);
  EXPECT_EQ(words, words40);

  // The reservation counts only layers that can emit and stays below its cap.
  EXPECT_EQ(morgan_event_reservation(*steroid, Radius(2)), 21u * 3u);
  EXPECT_EQ(morgan_event_reservation(*steroid, Radius(huge)), 21u * (24u + 1u));
  MorganOptions redundant = Radius(huge);
  redundant.include_redundant_environments = true;
  EXPECT_EQ(morgan_event_reservation(*steroid, redundant), std::size_t{1} << 20);
}

TEST(MorganEnvironmentsTest, BitArrayMustHoldTheModulus) {
  auto mol = Mol("CCO");
  std::vector<std::uint64_t> words(2, 0);
  EXPECT_TRUE(QvFPTest::Throws<std::invalid_argument>(
      [&] { set_morgan_bits(*mol, MorganOptions(), 0, words); },
      "Morgan bit modulus must be greater than zero."));
  EXPECT_TRUE(QvFPTest::Throws<std::invalid_argument>(
      [&] { set_morgan_bits(*mol, MorganOptions(), 129, words); },
      "Morgan bit array is too small for the modulus."));
  EXPECT_NO_THROW(set_morgan_bits(*mol, MorganOptions(), 128, words));
}

// The direct bit path sets exactly the folded ids the event path lists.
TEST(MorganEnvironmentsTest, BitsMatchEvents) {
  for (const char* smiles : {"CCO", "c1ccccc1C(=O)N", "CC12CCC3C(CCC4=CC(=O)CCC34C)C1CCC2O"}) {
    SCOPED_TRACE(smiles);
    auto mol = Mol(smiles);
    std::vector<std::uint64_t> words(DenseWordCount(1000), 0);
    set_morgan_bits(*mol, Radius(3), 1000, words);
    std::vector<std::uint64_t> expected(words.size(), 0);
    for (const MorganEnvironmentEvent& event : collect_morgan_events(*mol, Radius(3), 1000))
      expected[event.folded_id / 64] |= std::uint64_t{1} << (event.folded_id % 64);
    EXPECT_EQ(words, expected);
  }
}

// The two ways of holding bond sets give the same events in the same order, on every NCI
// molecule of rdkit-data and under the options that change which environments survive.
TEST(MorganEnvironmentsTest, BondSetListsMatchRows) {
  std::ifstream in("/usr/share/RDKit/Data/NCI/first_5K.smi");
  if (!in) GTEST_SKIP() << "rdkit-data's NCI file is absent";
  QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Error);
  std::vector<MorganOptions> variants(4, Radius(3));
  variants[1].include_redundant_environments = true;
  variants[2].use_bond_types = false;
  variants[3].use_features = variants[3].only_nonzero_invariants = true;
  std::string line;
  unsigned molecules = 0;
  while (std::getline(in, line)) {
    auto mol = Mol(line.substr(0, line.find_first_of(" \t")));
    ++molecules;
    for (std::size_t v = 0; v < variants.size(); ++v) {
      // Features are slow to match; a tenth of the molecules is enough for them.
      if (v == 3 && molecules % 10 != 0) continue;
      Events rows;
      Events lists;
      detail::morgan_environment_events(*mol, variants[v], 0, rows, nullptr, detail::BondSetLayout::Rows);
      detail::morgan_environment_events(*mol, variants[v], 0, lists, nullptr, detail::BondSetLayout::Lists);
      ASSERT_EQ(rows, lists) << line << " variant " << v;
    }
  }
  EXPECT_GT(molecules, 4900u);
}

}  // namespace
}  // namespace QvFP

/*
 * Checks the Morgan fingerprint entry points against known RDKit bits and against one another.
 * Dense, count, sparse and sparse-count outputs, their variants with mappings, the generator
 * object and the profiler run on small molecules. collect_morgan_events is the common reference:
 * it tells how many environments there are and which bit each one folds to. Count simulation is
 * exercised through the dense outputs, and the other outputs must refuse it.
 */
#include "fp/core/morgan_generator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <stdexcept>
#include <vector>

#include "fp/core/morgan_spec.h"
#include "tests/fp/core/fingerprint_test_util.h"
#include "tests/fp/core/throws.h"

namespace QvFP {
namespace {

using QvFPTest::Entries;
using QvFPTest::Mol;
using QvFPTest::OnBits;
using Bits = std::vector<std::uint64_t>;

MorganOptions CountSimulation() {
  MorganOptions options;
  options.count_simulation = true;
  return options;
}

// Bits as RDKit 2022.09 gives them (count simulation with its default bounds 1, 2, 4, 8).
TEST(MorganGeneratorTest, KnownFingerprints) {
  struct Case {
    const char* smiles;
    Bits bits, simulated;
  };
  // With four bounds an id folds to one of 2048 / 4 = 512 groups and owns bits 4 * group to 4 *
  // group + 3. Ethanol's bit 1410 becomes group 1410 % 512 = 386, and its count of 1 meets only
  // the first bound, giving bit 1544. Benzene's bit 389 gives bits 1556, 1557 and 1558, because
  // its count of 6 meets 1, 2 and 4 but not 8.
  const Case cases[] = {
      {"CCO", {80, 222, 294, 807, 1057, 1410}, {132, 320, 888, 1176, 1180, 1544}},
      {"c1ccccc1", {389, 1088, 1873}, {256, 257, 258, 1348, 1349, 1350, 1556, 1557, 1558}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smiles);
    auto mol = Mol(c.smiles);
    EXPECT_EQ(OnBits(MakeMorganFingerprint(*mol, MorganOptions())), c.bits);
    EXPECT_EQ(OnBits(MakeMorganFingerprint(*mol, CountSimulation())), c.simulated);
  }
  // The raw ids behind the three bits above: 98513984 % 2048 = 1088, 2763854213 gives 389 and
  // 3218693969 gives 1873. Each counts 6, once for every equivalent ring atom.
  const QvFPTest::EntryList benzene = {
      {98513984, 6}, {2763854213, 6}, {3218693969, 6}};
  EXPECT_EQ(Entries(MakeMorganSparseCountFingerprint(*Mol("c1ccccc1"), MorganOptions())), benzene);
}

// RDKit 2025.03 and 2026.09 give these bits; RDKit before 2025.03 tested for chirality only
// after an atom had been marked, and differs.
TEST(MorganGeneratorTest, Chirality) {
  QvChem::QvGraphMolecule mol;
  // The bracket hydrogen has to be folded away first; left as an atom it would add environments
  // that the expected bits do not contain.
  QvFPTest::ReadAsRdkitDoes(mol, "C[C@@H](CC)CCC");
  MorganOptions options;
  options.use_chirality = true;
  EXPECT_EQ(OnBits(MakeMorganFingerprint(mol, options)),
            (Bits{1, 80, 283, 294, 364, 599, 739, 794, 1057, 1544, 1824, 2002, 2045}));
}

TEST(MorganGeneratorTest, GeneratorMatchesFreeFunction) {
  auto mol = Mol("CC(=O)Nc1ccc(O)cc1");
  for (const MorganOptions& options : {MorganOptions(), CountSimulation()}) {
    const MorganGenerator generator(options);
    EXPECT_EQ(generator.Options().count_simulation, options.count_simulation);
    // The spec follows from the options alone, so the generator can report it before it has seen a
    // molecule.
    EXPECT_EQ(generator.Spec(), morgan_binary_spec(options, FingerprintValueType::Binary));
    const QvFP fp = generator.Fingerprint(*mol);
    EXPECT_EQ(fp, MakeMorganFingerprint(*mol, options));
    EXPECT_EQ(fp.Spec(), generator.Spec());
    EXPECT_EQ(MakeMorganFingerprintWithMapping(*mol, options).Fingerprint(), fp);
    // The profiler has to end with the same bits as the normal path, under both option sets.
    EXPECT_EQ(ProfileMorganFingerprintStages(*mol, options).on_bit_count, fp.CountOnBits());
  }
}

// Without count simulation every set bit maps exactly the environments folded onto it; with
// it, every set bit of a folded id's group maps all of that id's environments.
TEST(MorganGeneratorTest, Mappings) {
  auto mol = Mol("c1ccccc1O");
  MorganOptions options;
  options.num_bits = 64;  // small enough to fold environments together
  const std::vector<MorganEnvironmentEvent> events = collect_morgan_events(*mol, options, 64);
  const MorganFingerprintResult result = MakeMorganFingerprintWithMapping(*mol, options);
  const QvFPMappingSet mapping = result.Mapping();
  // OnBits walks upwards from bit 0, so this also requires the mapping to list its bits in
  // ascending order without repeats.
  EXPECT_EQ(mapping.BitIds(0), OnBits(result.Fingerprint()));
  std::size_t mapped = 0;
  for (const std::uint64_t bit : mapping.BitIds(0)) {
    for (const QvFPBitEnvironment& environment : mapping.EnvironmentsForBit(0, bit)) {
      ++mapped;
      bool found = false;
      // Several events can share a bit at this size, so atom and radius are needed to tell them
      // apart.
      for (const MorganEnvironmentEvent& event : events)
        found |= event.folded_id == bit && event.atom_index == environment.AtomId() &&
                 event.radius == environment.Radius();
      EXPECT_TRUE(found) << bit;
    }
  }
  // The search above would still pass if the mapping left environments out. Each event folds onto
  // exactly one bit here, so the environments summed over all bits must equal the number of
  // events.
  EXPECT_EQ(mapped, events.size());

  const MorganFingerprintResult simulated = MakeMorganFingerprintWithMapping(*Mol("c1ccccc1"), CountSimulation());
  const QvFPMappingSet groups = simulated.Mapping();
  EXPECT_EQ(groups.BitIds(0), OnBits(simulated.Fingerprint()));
  // Benzene's three ids fall into different groups and have six environments each. Every set bit
  // of a group lists all six, whichever bound it stands for.
  for (const std::uint64_t bit : groups.BitIds(0)) EXPECT_EQ(groups.EnvironmentsForBit(0, bit).size(), 6u);

  // Counted and sparse mappings are keyed like their fingerprints' indices.
  const MorganCountFingerprintResult counted = MakeMorganCountFingerprintWithMapping(*mol, options);
  // The options still fold to 64 bits, which limits the counted indices; the two sparse outputs
  // below keep raw ids instead.
  EXPECT_EQ(counted.Mapping().BitIds32(0), counted.Fingerprint().Indices());
  const MorganSparseFingerprintResult sparse = MakeMorganSparseFingerprintWithMapping(*mol, options);
  EXPECT_EQ(sparse.Mapping().BitIds32(0), sparse.Fingerprint().Indices());
  const MorganSparseCountFingerprintResult sparseCounts =
      MakeMorganSparseCountFingerprintWithMapping(*mol, options);
  EXPECT_EQ(sparseCounts.Mapping().BitIds32(0), sparseCounts.Fingerprint().Indices());
  EXPECT_EQ(sparseCounts.Fingerprint(), MakeMorganSparseCountFingerprint(*mol, options));
}

TEST(MorganGeneratorTest, CountSimulationFolding) {
  auto mol = Mol("CC(=O)Nc1ccc(O)cc1");
  MorganOptions options = CountSimulation();
  options.num_bits = 10;  // four bounds: groups of 4 over 10 / 4 = 2 folded ids
  const Bits bits = OnBits(MakeMorganFingerprint(*mol, options));
  // Fatal on failure, because back() on an empty vector is undefined.
  ASSERT_FALSE(bits.empty());
  // The last of the two groups ends at bit 7, so bits 8 and 9 are left over and can never be set.
  // The list ascends, so its last entry is the highest.
  EXPECT_LT(bits.back(), 8u);
  // Bounds are tested in their stored order; 0 is always met, 100 never here.
  options.num_bits = 2048;
  options.count_bounds = {100, 0};
  // Two bounds make groups of two bits, with bound 100 at the even bit and bound 0 at the odd one.
  // Sorting the bounds first would swap them and set even bits.
  for (const std::uint64_t bit : OnBits(MakeMorganFingerprint(*mol, options))) EXPECT_EQ(bit % 2, 1u);
}

TEST(MorganGeneratorTest, CountsAndSparseOutputs) {
  auto mol = Mol("CC(=O)Nc1ccc(O)cc1");
  // Modulus 0 leaves the ids unfolded, but only the number of events is used here, and folding
  // does not change that.
  const std::size_t events = collect_morgan_events(*mol, MorganOptions(), 0).size();
  const QvFPCount counted = MakeMorganCountFingerprint(*mol, MorganOptions());
  // Ids that fold onto the same index add their counts, so no event is lost from the total.
  EXPECT_EQ(counted.TotalCount(), events);
  EXPECT_EQ(counted.Spec(), morgan_binary_spec(MorganOptions(), FingerprintValueType::Counted));
  MorganOptions oneBit;
  oneBit.num_bits = 1;
  const QvFPCount folded = MakeMorganCountFingerprint(*mol, oneBit);
  // With a single bit every id folds to index 0, and that one entry holds the count of all events.
  EXPECT_EQ(Entries(folded), (QvFPTest::EntryList{{0, events}}));

  // Raw-id outputs ignore num_bits and carry the whole 64-bit identifier domain.
  const QvFPCount rawCounts = MakeMorganSparseCountFingerprint(*mol, oneBit);
  EXPECT_EQ(rawCounts.Indices(), MakeMorganSparseCountFingerprint(*mol, MorganOptions()).Indices());
  EXPECT_EQ(rawCounts.TotalCount(), events);
  const QvFPSparse sparse = MakeMorganSparseFingerprint(*mol, oneBit);
  EXPECT_EQ(sparse.Indices(), rawCounts.Indices());
  // The nominal size is the largest 64-bit value, since 2^64 itself does not fit in the type.
  EXPECT_EQ(sparse.SizeBits(), std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(sparse.Spec(), morgan_sparse_binary_spec(oneBit));
  EXPECT_EQ(rawCounts.Spec(), morgan_sparse_count_spec(oneBit));
}

TEST(MorganGeneratorTest, EmptyMolecule) {
  auto mol = Mol("");
  const QvFP dense = MakeMorganFingerprint(*mol, MorganOptions());
  // A molecule without atoms still gets a fingerprint of full size, with no bit set.
  EXPECT_EQ(dense.SizeBits(), 2048u);
  EXPECT_EQ(dense.CountOnBits(), 0u);
  EXPECT_EQ(MakeMorganFingerprint(*mol, CountSimulation()).CountOnBits(), 0u);
  EXPECT_EQ(MakeMorganSparseFingerprint(*mol, MorganOptions()).CountOnBits(), 0u);
  EXPECT_EQ(MakeMorganCountFingerprint(*mol, MorganOptions()).NonzeroCount(), 0u);
  EXPECT_EQ(MakeMorganSparseCountFingerprint(*mol, MorganOptions()).NonzeroCount(), 0u);
  const MorganGenerationProfile profile = ProfileMorganFingerprintStages(*mol, MorganOptions());
  EXPECT_EQ(profile.event_count, 0u);
  EXPECT_EQ(profile.on_bit_count, 0u);
}

// Option errors come first; then every output but the dense binary ones refuses count
// simulation before generating anything.
TEST(MorganGeneratorTest, Refusals) {
  auto mol = Mol("CCO");
  const char kSimulation[] = "Morgan count simulation is only supported for binary fingerprints.";
  const std::function<void(const MorganOptions&)> refusing[] = {
      [&](const MorganOptions& o) { MakeMorganCountFingerprint(*mol, o); },
      [&](const MorganOptions& o) { MakeMorganCountFingerprintWithMapping(*mol, o); },
      [&](const MorganOptions& o) { MakeMorganSparseFingerprint(*mol, o); },
      [&](const MorganOptions& o) { MakeMorganSparseFingerprintWithMapping(*mol, o); },
      [&](const MorganOptions& o) { MakeMorganSparseCountFingerprint(*mol, o); },
      [&](const MorganOptions& o) { MakeMorganSparseCountFingerprintWithMapping(*mol, o); },
  };
  // Breaks two rules at once, so the message that comes back shows which check ran first.
  MorganOptions noBits = CountSimulation();
  noBits.num_bits = 0;
  for (const auto& call : refusing) {
    EXPECT_TRUE(QvFPTest::Throws<std::invalid_argument>([&] { call(CountSimulation()); }, kSimulation));
    EXPECT_TRUE(QvFPTest::Throws<std::invalid_argument>(
        [&] { call(noBits); }, "Morgan num_bits must be greater than zero."));
  }
  // The dense outputs accept count simulation, so here the empty list of bounds is the only error
  // left to report.
  MorganOptions noBounds = CountSimulation();
  noBounds.count_bounds.clear();
  const char kNoBounds[] = "Morgan count_bounds cannot be empty when count simulation is enabled.";
  // The braces matter: MorganGenerator(noBounds); would declare a new variable named noBounds
  // instead of passing the options.
  EXPECT_TRUE(QvFPTest::Throws<std::invalid_argument>([&] { MorganGenerator{noBounds}; }, kNoBounds));
  EXPECT_TRUE(QvFPTest::Throws<std::invalid_argument>(
      [&] { MakeMorganFingerprintWithMapping(*mol, noBounds); }, kNoBounds));
  EXPECT_TRUE(QvFPTest::Throws<std::invalid_argument>(
      [&] { ProfileMorganFingerprintStages(*mol, noBounds); }, kNoBounds));
}

TEST(MorganGeneratorTest, ProfileCountsTheGeneration) {
  auto mol = Mol("CC(=O)Nc1ccc(O)cc1");
  for (const MorganOptions& options : {MorganOptions(), CountSimulation()}) {
    const MorganGenerationProfile profile = ProfileMorganFingerprintStages(*mol, options);
    // Implicit hydrogens are not counted: the 11 heavy atoms need 10 bonds to connect them, and
    // the ring closure adds the eleventh.
    EXPECT_EQ(profile.atom_count, 11u);
    EXPECT_EQ(profile.bond_count, 11u);
    // Count simulation changes how counts become bits, not which environments exist, so one
    // reference serves both option sets.
    EXPECT_EQ(profile.event_count, collect_morgan_events(*mol, options, 0).size());
    EXPECT_EQ(profile.on_bit_count, MakeMorganFingerprint(*mol, options).CountOnBits());
    // Timings vary from run to run, so only a positive total can be required.
    EXPECT_GT(profile.TotalSeconds(), 0.0);
  }
}

}  // namespace
}  // namespace QvFP

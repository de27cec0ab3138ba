/*
 * Checks atom pair fingerprints from the single pair identifier up to the folded, sparse, counted
 * and key-text outputs. Most tests build a small molecule from SMILES, run one or more output
 * functions on it and compare the result with literals or with a second molecule that must give
 * the same answer. The key texts show atom codes and distances directly, so the tests of pair
 * selection, hydrogens and chirality read those instead of bits. Other tests cover the option
 * checks, the specification texts, the stage profile and memory use on a very large chain. Each
 * test builds its own molecules and options, so none depends on another having run.
 */
#include "fp/core/atom_pair.h"

#include <gtest/gtest.h>
#include <sys/resource.h>  // setrlimit: the large-molecule run gets a bounded address space

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "chem/model/graph_molecule.h"
#include "chem/smiles/smiles_parser.h"
#include "tests/fp/core/fingerprint_test_util.h"
#include "tests/fp/core/throws.h"

namespace QvFP {
namespace {

using QvFPTest::EntryList;
using QvFPTest::IndexList;
using QvFPTest::Mol;
using QvFPTest::Throws;

// Ethanol as the heavy-atom chain C1-C2-O: atom codes 33, 34 and 97, pairs (C1,C2,1),
// (C1,O,2) and (C2,O,1). Every output form with the default options.
TEST(AtomPairTest, EthanolInEveryOutputForm) {
  // The raw code packs the distance into the low 5 bits, the smaller atom code from bit 5 and the
  // larger from bit 14: 1 + 33 * 32 + 34 * 16384 = 558113. The calls below that pass the larger
  // code first show that argument order does not matter.
  EXPECT_EQ(atom_pair_identifier(33, 34, 1, false, kAtomPairRawCode), 558113u);
  EXPECT_EQ(atom_pair_identifier(34, 33, 1, false, kAtomPairHash), 4217255263u);
  EXPECT_EQ(atom_pair_identifier(97, 33, 2, false, kAtomPairRawCode), 1590306u);
  EXPECT_EQ(atom_pair_identifier(33, 97, 2, false, kAtomPairHash), 4217255391u);
  EXPECT_EQ(atom_pair_identifier(34, 97, 1, false, kAtomPairHash), 4217292175u);

  const auto ethanol = Mol("CCO");
  AtomPairOptions options;
  // With four count bounds the 2048 bits form 512 slots of four. The hash 4217255263 falls in slot
  // 4217255263 % 512 = 351, and a count of 1 reaches only the first bound, so bit 4 * 351 = 1404
  // is set.
  EXPECT_EQ(QvFPTest::OnBits(MakeAtomPairFingerprint(*ethanol, options)), (IndexList{1404, 1596, 1916}));
  // The sparse form uses the same slots over 8388608 bits, which leaves 2097152 of them:
  // 4217255263 % 2097152 = 1979743, times 4 gives 7918972.
  EXPECT_EQ(QvFPTest::Indices(MakeAtomPairSparseFingerprint(*ethanol, options)),
            (IndexList{7918972, 7919484, 8066620}));
  // Counted output needs no slots, so the hash folds over all 2048 positions: 4217255263 % 2048 =
  // 1375.
  EXPECT_EQ(QvFPTest::Entries(MakeAtomPairCountFingerprint(*ethanol, options)),
            (EntryList{{1375, 1}, {1423, 1}, {1503, 1}}));
  // The indices here are the raw codes, not hashes, so atom codes and distance can be read back
  // from them.
  EXPECT_EQ(QvFPTest::Entries(MakeAtomPairSparseCountFingerprint(*ethanol, options)),
            (EntryList{{558113, 1}, {1590306, 1}, {1590337, 1}}));
  // A key is the smaller atom code, the distance and the larger atom code. An atom code adds the
  // neighbour count, 8 for each pi electron and 32 times the element class, so the middle carbon
  // is 2 + 32 = 34 and the oxygen 1 + 3 * 32 = 97.
  const KeyTextCounts keys = atom_pair_key_counts(*ethanol, options);
  EXPECT_EQ(keys.keys, (std::vector<std::string>{"33_1_34", "33_2_97", "34_1_97"}));
  EXPECT_EQ(keys.counts, (std::vector<std::uint32_t>{1, 1, 1}));

  // Without count simulation a pair sets one bit at its hash modulo the full size, so the bits
  // equal the indices of the counted form above.
  options.count_simulation = false;
  EXPECT_EQ(QvFPTest::OnBits(MakeAtomPairFingerprint(*ethanol, options)), (IndexList{1375, 1423, 1503}));
  EXPECT_EQ(QvFPTest::Indices(MakeAtomPairSparseFingerprint(*ethanol, options)),
            (IndexList{6174047, 6174175, 6210959}));
}

TEST(AtomPairTest, SpecificationsAndTexts) {
  AtomPairOptions options;
  const FingerprintSpec binary = atom_pair_binary_spec(options);
  EXPECT_EQ(binary.size_bits, 2048u);
  EXPECT_EQ(binary.value_type, FingerprintValueType::Binary);
  EXPECT_EQ(binary.source_name, "RDKit-compatible");
  EXPECT_EQ(binary.source_type, "TopologicalAtomPair");
  EXPECT_EQ(binary.source_version, "TopologicalAtomPair-1.1.0");
  EXPECT_FALSE(binary.has_source_type_id);
  EXPECT_EQ(binary.parameters,
            "min_distance=1;max_distance=30;num_bits=2048;use_chirality=false;count_simulation=true;"
            "count_bounds=1,2,4,8");

  // A molecule without atoms is enough here, because the specification follows from the options
  // alone.
  const auto empty = Mol("");
  EXPECT_EQ(MakeAtomPairFingerprint(*empty, options).Spec(), binary);
  const FingerprintSpec counted = MakeAtomPairCountFingerprint(*empty, options).Spec();
  EXPECT_EQ(counted.value_type, FingerprintValueType::Counted);
  // Count simulation reads false although the options have it on, since the counted form stores
  // real counts. The bounds are still written out.
  EXPECT_EQ(counted.parameters,
            "min_distance=1;max_distance=30;num_bits=2048;use_chirality=false;count_simulation=false;"
            "count_bounds=1,2,4,8");
  const FingerprintSpec sparse = MakeAtomPairSparseFingerprint(*empty, options).Spec();
  // 8388608 is 2 to the power 23: 5 bits of distance and two atom codes of 9 bits each.
  EXPECT_EQ(sparse.size_bits, 8388608u);
  EXPECT_EQ(sparse.value_type, FingerprintValueType::Binary);
  EXPECT_EQ(sparse.parameters,
            "min_distance=1;max_distance=30;use_chirality=false;count_simulation=true;"
            "count_bounds=1,2,4,8;output=sparse_binary");
  const FingerprintSpec sparseCount = MakeAtomPairSparseCountFingerprint(*empty, options).Spec();
  EXPECT_EQ(sparseCount.size_bits, 8388608u);
  EXPECT_EQ(sparseCount.value_type, FingerprintValueType::Counted);
  // Neither count simulation nor bounds appear, as they have no effect on this form.
  EXPECT_EQ(sparseCount.parameters, "min_distance=1;max_distance=30;use_chirality=false;output=sparse_count");
  EXPECT_EQ(sparseCount.source_version, "TopologicalAtomPair-1.1.0");

  options.use_chirality = true;
  options.count_bounds = {};
  options.min_distance = 2;
  options.max_distance = 7;
  // Chirality widens each atom code from 9 to 11 bits, so the space grows to 5 + 11 + 11 = 27
  // bits, or 134217728.
  EXPECT_EQ(atom_pair_sparse_count_spec(options).size_bits, 134217728u);
  EXPECT_EQ(atom_pair_sparse_binary_spec(options).size_bits, 134217728u);
  // The text functions only describe the options. Empty bounds with count simulation on are
  // written as they are, although the fingerprint functions refuse that combination.
  EXPECT_EQ(atom_pair_binary_parameters(options),
            "min_distance=2;max_distance=7;num_bits=2048;use_chirality=true;count_simulation=true;"
            "count_bounds=");
  EXPECT_EQ(atom_pair_descriptor_parameters(options),
            "min_distance=2;max_distance=7;use_chirality=true;output=descriptors");
}

// Each function runs its own checks in its own order; the first failure is reported.
TEST(AtomPairTest, OptionChecksInOrder) {
  const auto mol = Mol("CCO");
  using Make = std::function<void(const AtomPairOptions&)>;
  // The wrappers give functions with different results one signature, so that a table can list
  // them together. Results are dropped, because only the exception counts. The table keeps
  // pointers to these wrappers, so they must outlive it.
  const Make dense = [&](const AtomPairOptions& o) { MakeAtomPairFingerprint(*mol, o); };
  // Constructing the generator is enough to run its checks; no molecule is needed.
  const Make generator = [&](const AtomPairOptions& o) { AtomPairGenerator{o}; };
  const Make profile = [&](const AtomPairOptions& o) { ProfileAtomPairFingerprintStages(*mol, o); };
  const Make count = [&](const AtomPairOptions& o) { MakeAtomPairCountFingerprint(*mol, o); };
  const Make sparse = [&](const AtomPairOptions& o) { MakeAtomPairSparseFingerprint(*mol, o); };
  const Make sparseCount = [&](const AtomPairOptions& o) { MakeAtomPairSparseCountFingerprint(*mol, o); };
  const Make keys = [&](const AtomPairOptions& o) { atom_pair_key_counts(*mol, o); };

  const char* kNumBits = "Atom Pair num_bits must be greater than zero.";
  const char* kMinMax = "Atom Pair min_distance cannot exceed max_distance.";
  const char* kMax = "Atom Pair max_distance must be smaller than 31.";
  const char* k3d = "Distance Atom Pair requires existing 3D coordinates and is not implemented yet.";
  const char* kEmpty = "Atom Pair count_bounds cannot be empty when count simulation is enabled.";
  const char* kBoundsBits = "Atom Pair count_bounds size must be smaller than num_bits.";
  const char* kBoundsSparse = "Atom Pair count_bounds size must be smaller than sparse fingerprint size.";

  // An outcome pairs a wrapper with the message it must throw, or with nullptr where the options
  // must be accepted.
  struct Case {
    const char* why;
    std::function<void(AtomPairOptions&)> edit;
    QvFPTest::OptionOutcomes<AtomPairOptions> outcomes;
  };
  // Where several options are bad at once, the expected message shows which check comes first:
  // num_bits, then min against max, then the upper limit on max. The bound checks compare with the
  // size of the output being made, so 3000 bounds fail against 2048 bits but pass for the sparse
  // form with its 8388608.
  const std::vector<Case> cases = {
      {"num_bits 0 before min > max",
       [](AtomPairOptions& o) { o.num_bits = 0, o.min_distance = 5, o.max_distance = 4; },
       {{&dense, kNumBits}, {&generator, kNumBits}, {&profile, kNumBits}, {&count, kNumBits},
        {&sparse, kMinMax}, {&sparseCount, kMinMax}, {&keys, kMinMax}}},
      {"num_bits 0 shapes only the folded outputs", [](AtomPairOptions& o) { o.num_bits = 0; },
       {{&count, kNumBits}, {&sparse, nullptr}, {&sparseCount, nullptr}, {&keys, nullptr}}},
      {"min > max before max >= 31",
       [](AtomPairOptions& o) { o.min_distance = 40, o.max_distance = 31; },
       {{&dense, kMinMax}, {&count, kMinMax}, {&sparse, kMinMax}, {&keys, kMinMax}}},
      {"max 31", [](AtomPairOptions& o) { o.max_distance = 31; },
       {{&dense, kMax}, {&count, kMax}, {&sparse, kMax}, {&sparseCount, kMax}, {&keys, kMax}}},
      {"max 30", [](AtomPairOptions& o) { o.max_distance = 30; }, {{&dense, nullptr}}},
      {"use_2d off wins over empty bounds",
       [](AtomPairOptions& o) { o.use_2d = false, o.count_bounds.clear(); },
       {{&dense, k3d}, {&count, k3d}, {&sparse, k3d}, {&sparseCount, k3d}, {&keys, k3d}}},
      {"empty bounds matter only with count simulation", [](AtomPairOptions& o) { o.count_bounds.clear(); },
       {{&dense, kEmpty}, {&sparse, kEmpty}, {&profile, kEmpty}, {&count, nullptr},
        {&sparseCount, nullptr}, {&keys, nullptr}}},
      {"empty bounds without count simulation",
       [](AtomPairOptions& o) { o.count_bounds.clear(), o.count_simulation = false; },
       {{&dense, nullptr}, {&sparse, nullptr}}},
      {"as many bounds as bits", [](AtomPairOptions& o) { o.num_bits = 4, o.count_bounds = {1, 2, 3, 4}; },
       {{&dense, kBoundsBits}, {&sparse, nullptr}}},
      {"one bound fewer than bits", [](AtomPairOptions& o) { o.num_bits = 4, o.count_bounds = {1, 2, 3}; },
       {{&dense, nullptr}}},
      {"3000 bounds with 2048 bits", [](AtomPairOptions& o) { o.count_bounds.assign(3000, 1); },
       {{&dense, kBoundsBits}, {&sparse, nullptr}}},
      {"as many bounds as the sparse size", [](AtomPairOptions& o) { o.count_bounds.assign(8388608, 1); },
       {{&sparse, kBoundsSparse}}},
      {"the same bounds with the chiral sparse size",
       [](AtomPairOptions& o) { o.count_bounds.assign(8388608, 1), o.use_chirality = true; },
       {{&sparse, nullptr}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Fresh defaults for each case, so that one edit cannot leak into the next.
    AtomPairOptions options;
    c.edit(options);
    QvFPTest::ExpectOptionOutcomes(options, c.outcomes);
  }
}

// Distances, fragments, explicit hydrogens and holes in the atom index space, read through the
// descriptor keys, which spell out the atom codes and distances of the kept pairs.
TEST(AtomPairTest, WhichPairsAreKept) {
  // Both distance limits are inclusive, and the keys are the complete expected list, so an extra
  // pair fails as well as a missing one.
  struct Case {
    const char* smiles;
    std::uint32_t minDistance, maxDistance;
    std::vector<std::string> keys;
    const char* why;
  };
  // In the formaldehyde case the carbon has three neighbours and one pi electron: 3 + 8 + 32 = 43.
  // The oxygen is 1 + 8 + 96 = 105 and a hydrogen 1 + 15 * 32 = 481.
  const Case cases[] = {
      {"", 1, 30, {}, "no atoms"},
      {"C", 1, 30, {}, "one atom"},
      {"CC.OO", 1, 30, {"33_1_33", "97_1_97"}, "no pair across fragments"},
      {"CCO", 0, 30, {"33_1_34", "33_2_97", "34_1_97"}, "min 0 is min 1"},
      {"CCCC", 2, 2, {"33_2_34"}, "min = max keeps that distance only"},
      {"CCCC", 3, 30, {"33_3_33"}, "longest only"},
      {"C1CC1", 1, 30, {"34_1_34"}, "three pairs in a ring, one key"},
      {"[H]C([H])=O", 1, 30, {"105_2_481", "43_1_105", "43_1_481", "481_2_481"},
       "hydrogen atoms pair as class 15 and count in their neighbour's degree"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    AtomPairOptions options;
    options.min_distance = c.minDistance;
    options.max_distance = c.maxDistance;
    const KeyTextCounts keys = atom_pair_key_counts(*Mol(c.smiles), options);
    std::vector<std::string> expected = c.keys;
    // Keys come back in text order, not numeric order, so 105_2_481 stands before 43_1_105.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(keys.keys, expected);
  }
}

// Hydrogen atoms of the molecule add to their neighbour's explicit degree and explicit valence
// alike, so the pi count of a double-bonded carbon stays 1 (ethylene's carbon is code 43 with
// hydrogen atoms, 41 without). Subtracting the hydrogen neighbours a second time would give 35.
TEST(AtomPairTest, ExplicitHydrogensKeepThePiCount) {
  const KeyTextCounts keys = atom_pair_key_counts(*QvFPTest::MolWithHydrogens("C=C"), AtomPairOptions());
  EXPECT_EQ(keys.keys, (std::vector<std::string>{"43_1_43", "43_1_481", "43_2_481", "481_2_481",
                                                  "481_3_481"}));
  // The counts add up to 15, which is the number of pairs among six atoms: one C-C, four C-H over
  // one bond, four C-H over two, two H-H on the same carbon and four H-H across the double bond.
  EXPECT_EQ(keys.counts, (std::vector<std::uint32_t>{1, 4, 4, 2, 4}));
  EXPECT_EQ(atom_pair_key_counts(*Mol("C=C"), AtomPairOptions()).keys,
            (std::vector<std::string>{"41_1_41"}));
}

// Molecules of up to 64 atoms take a bit-set search, larger ones a queue: a small fragment and
// a 60-carbon chain, alone (bit sets) and together (73 atoms, queue), count the same pairs.
TEST(AtomPairTest, SmallAndLargeMoleculeSearchesAgree) {
  const std::string aspirin = "CC(=O)Oc1ccccc1C(=O)O";
  // This part has 61 atoms, so it stays within the 64-atom limit alone and passes it once
  // aspirin's 13 atoms are added.
  const std::string chain = "OC" + std::string(58, 'C') + "N";
  // At 30 the chain still has pairs beyond the limit, while 4 also cuts off pairs inside aspirin,
  // so both searches must stop at the same depth.
  for (const std::uint32_t maxDistance : {30u, 4u}) {
    SCOPED_TRACE(maxDistance);
    AtomPairOptions options;
    options.max_distance = maxDistance;
    options.min_distance = 2;
    std::map<std::string, std::uint32_t> apart;
    for (const std::string& part : {aspirin, chain}) {
      const KeyTextCounts keys = atom_pair_key_counts(*Mol(part), options);
      // Both parts can produce the same key, so their counts are summed. The joined result below
      // has each key once and can be assigned directly.
      for (std::size_t i = 0; i < keys.keys.size(); ++i) apart[keys.keys[i]] += keys.counts[i];
    }
    // The dot keeps the parts unbonded. No pair crosses between them and no atom code changes, so
    // the joined counts must equal the sum.
    const KeyTextCounts together = atom_pair_key_counts(*Mol(aspirin + "." + chain), options);
    std::map<std::string, std::uint32_t> joined;
    for (std::size_t i = 0; i < together.keys.size(); ++i) joined[together.keys[i]] = together.counts[i];
    EXPECT_EQ(joined, apart);
  }
}

TEST(AtomPairTest, DeletedAtomsLeaveHolesThatTakePartInNothing) {
  auto mol = Mol("C(Cl)CO");
  // The caller owns the iterator. It starts on the first carbon, so one step reaches the chlorine.
  std::unique_ptr<QvSystem::QvIterBase<QvChem::QvAtomBase>> atoms(mol->GetAtoms());
  atoms->Next();
  ASSERT_EQ(atoms->Target()->GetAtomicNum(), 17u);
  mol->DeleteAtom(atoms->Target());
  // Makes sure that deletion left an unused index behind. If the molecule renumbered its atoms,
  // the comparisons below would pass without testing a hole.
  ASSERT_GT(mol->GetMaxAtomIdx(), mol->NumAtoms());
  const AtomPairOptions options;
  const auto ethanol = Mol("CCO");
  // Losing the chlorine also lowers its carbon's neighbour count, so the codes are again 33, 34
  // and 97 as in ethanol.
  EXPECT_EQ(MakeAtomPairFingerprint(*mol, options), MakeAtomPairFingerprint(*ethanol, options));
  EXPECT_EQ(QvFPTest::Entries(MakeAtomPairSparseCountFingerprint(*mol, options)),
            QvFPTest::Entries(MakeAtomPairSparseCountFingerprint(*ethanol, options)));
}

// A bond without atoms reads as a bond to an index beyond the molecule's atoms.
TEST(AtomPairTest, BondWithoutAtomsIsRefused) {
  auto mol = Mol("CCO");
  // The molecule itself accepts such a bond, so the exception has to come from the fingerprint
  // code.
  ASSERT_NE(mol->NewBond(nullptr, nullptr, 1), nullptr);
  const char* message = "Trelvan bond references an atom outside molecule storage.";
  EXPECT_TRUE(Throws<std::runtime_error>([&] { MakeAtomPairFingerprint(*mol, AtomPairOptions()); }, message));
  EXPECT_TRUE(Throws<std::runtime_error>(
      [&] { MakeAtomPairSparseCountFingerprint(*mol, AtomPairOptions()); }, message));
}

TEST(AtomPairTest, CountSimulationBitsAndRepeatedPairs) {
  const auto propane = Mol("CCC");  // (33,33,2) once, (33,34,1) twice
  AtomPairOptions options;
  const std::uint32_t twice = atom_pair_identifier(33, 34, 1, false, kAtomPairHash);
  const std::uint32_t once = atom_pair_identifier(33, 33, 2, false, kAtomPairHash);
  // The expected entries are arranged by the smaller and larger hash, so the test need not spell
  // out which of the two pairs comes first.
  EXPECT_EQ(QvFPTest::Entries(MakeAtomPairCountFingerprint(*propane, options)),
            (EntryList{{std::min(twice, once) % 2048, twice < once ? 2u : 1u},
                       {std::max(twice, once) % 2048, twice < once ? 1u : 2u}}));
  // Default bounds 1, 2, 4, 8: a count of 2 sets the first two bits of its slot.
  const IndexList simulated = {4 * (once % 512), 4 * (twice % 512), 4 * (twice % 512) + 1};
  // OnBits is compared as an ascending list, while the list above is written pair by pair. For the
  // repeated pair, slot 351 gives bits 1404 and 1405.
  IndexList sorted = simulated;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(QvFPTest::OnBits(MakeAtomPairFingerprint(*propane, options)), sorted);

  // Unsorted bounds and a bound of 0: bounds 8, 0 set the second bit of every counted slot.
  options.count_bounds = {8, 0};
  // Each bound is tested on its own at its own position. Two bounds leave 1024 slots of two bits;
  // no count here reaches 8, but each reaches 0, so the repeated pair sets bit 2 * (1375 % 1024) +
  // 1 = 703.
  const IndexList secondBits = {2 * (std::min(once, twice) % 1024) + 1, 2 * (std::max(once, twice) % 1024) + 1};
  EXPECT_EQ(QvFPTest::OnBits(MakeAtomPairFingerprint(*propane, options)), secondBits);

  // 2049 bits fold modulo 512 like 2048: the last bit is never set.
  options.count_bounds = {1, 2, 4, 8};
  // The slot count is a whole-number division, 2049 / 4 = 512, so the slots cover bits 0 to 2047.
  options.num_bits = 2049;
  const QvFP wide = MakeAtomPairFingerprint(*Mol("CCCCCCCCCC(C)(C)CCCCO"), options);
  // 32 words of 64 bits hold 2048 bits, so the one extra bit takes a 33rd word.
  EXPECT_EQ(wide.Words().size(), 33u);
  EXPECT_FALSE(wide.TestBit(2048));
}

// With chirality a pair of atoms without a stereocentre keeps its hash, but its raw code moves
// hi from bit 14 to bit 16; an S centre adds 2 << 9 to its atom code.
TEST(AtomPairTest, ChiralityCodes) {
  EXPECT_EQ(atom_pair_identifier(33, 34, 1, true, kAtomPairHash),
            atom_pair_identifier(33, 34, 1, false, kAtomPairHash));
  // The smaller code keeps its place at bit 5 but now takes 11 bits, which pushes the larger one
  // to bit 16: 1 + 1056 + 34 * 65536 = 2229281.
  EXPECT_EQ(atom_pair_identifier(33, 34, 1, true, kAtomPairRawCode), 1 | 33u << 5 | 34u << 16);

  AtomPairOptions chiral;
  chiral.use_chirality = true;
  const auto keysOf = [](const char* smiles, const AtomPairOptions& options) {
    return atom_pair_key_counts(*QvFPTest::MolAsRdkitReads(smiles), options).keys;
  };
  // Compares whole keys, so 33_1_35 does not match a longer key that begins the same way.
  const auto has = [](const std::vector<std::string>& keys, const char* key) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
  };
  // Alanine's alpha carbon is code 35 (three neighbours, sp3, carbon); S adds 1024, R 512.
  const auto plain = keysOf("N[C@@H](C)C(=O)O", AtomPairOptions());
  const auto s = keysOf("N[C@@H](C)C(=O)O", chiral);
  const auto r = keysOf("N[C@H](C)C(=O)O", chiral);
  EXPECT_TRUE(has(plain, "33_1_35") && has(plain, "35_1_65"));
  // The smaller code comes first in a key. The plain centre, 35, stands before the nitrogen's 65,
  // but with the S mark it becomes 35 + 1024 = 1059 and moves behind it.
  EXPECT_TRUE(has(s, "33_1_1059") && has(s, "65_1_1059") && !has(s, "33_1_35"));
  EXPECT_TRUE(has(r, "33_1_547") && has(r, "65_1_547"));
  // The mark relabels the centre without adding or removing pairs, so the number of distinct keys
  // stays the same.
  EXPECT_EQ(s.size(), plain.size());
  // A centre written without a configuration gets no mark, so turning chirality on changes
  // nothing.
  EXPECT_EQ(keysOf("NC(C)C(=O)O", chiral), plain);
}

// A molecule read without aromaticity perception is perceived on a private copy; the caller's
// molecule keeps its flags and gives the same fingerprint as the perceived molecule.
TEST(AtomPairTest, UnperceivedMoleculeIsPerceivedOnACopy) {
  QvChem::QvGraphMolecule kekule;
  QvChem::QvParseSmiles(kekule, "C1=CC=CC=C1O", QvChem::QvSmilesParserOptions());
  // Guards the premise: if parsing had already perceived aromaticity, the test would never reach
  // the private copy.
  ASSERT_FALSE(kekule.HasPerceived(QvChem::QvPerceived::Aromaticity));
  const AtomPairOptions options;
  EXPECT_EQ(MakeAtomPairFingerprint(kekule, options), MakeAtomPairFingerprint(*Mol("c1ccccc1O"), options));
  EXPECT_FALSE(kekule.HasPerceived(QvChem::QvPerceived::Aromaticity));
  std::unique_ptr<QvSystem::QvIterBase<QvChem::QvAtomBase>> atoms(kekule.GetAtoms());
  // The molecule-wide flag and the flags on the atoms are separate, so both are checked for
  // changes.
  for (; atoms->IsValid(); atoms->Next()) EXPECT_FALSE(atoms->Target()->IsAromatic());
}

TEST(AtomPairTest, ProfileMatchesTheFingerprint) {
  const auto mol = Mol("CC(=O)Oc1ccccc1C(=O)O");
  // Count simulation changes how many bits are set, but not how many pairs are found, so the event
  // count is the same in both rounds.
  for (const bool simulate : {false, true}) {
    SCOPED_TRACE(simulate);
    AtomPairOptions options;
    options.count_simulation = simulate;
    const AtomPairGenerationProfile profile = ProfileAtomPairFingerprintStages(*mol, options);
    EXPECT_EQ(profile.atom_count, 13u);
    EXPECT_EQ(profile.event_count, 78u);  // 13 atoms in one fragment, all within 30 bonds
    EXPECT_EQ(profile.on_bit_count, MakeAtomPairFingerprint(*mol, options).CountOnBits());
    EXPECT_DOUBLE_EQ(profile.TotalSeconds(),
                     profile.molecule_preparation_seconds + profile.graph_seconds +
                         profile.atom_code_seconds + profile.distance_seconds +
                         profile.pair_enumeration_seconds + profile.bit_folding_seconds);
    // Timings vary between runs, so nothing more than a positive total can be required.
    EXPECT_GT(profile.TotalSeconds(), 0.0);
  }
}

// Caps the process's address space at 2 GB beyond what it uses now, runs every pair-collecting
// output on the molecule and exits 0 when each saw the expected number of kept pairs.
[[noreturn]] void RunWithBoundedMemory(const QvChem::QvMolBase& mol, std::uint64_t kept,
                                       std::size_t distinctKeys) {
  // The first number in statm is the process's total virtual size in pages. If it cannot be read,
  // pages stays 0 and the cap is 2 GB in total.
  long pages = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
    std::fclose(statm);
  }
  // Counts pages as 4096 bytes. The 2 GB of headroom is far too little for a table of all 1.25
  // billion pairs at even 4 bytes each, which would need 5 GB.
  const rlim_t cap = static_cast<rlim_t>(pages) * 4096 + (rlim_t{2} << 30);
  const rlimit limit{cap, cap};
  setrlimit(RLIMIT_AS, &limit);
  const AtomPairOptions options;
  const QvFPCount counts = MakeAtomPairSparseCountFingerprint(mol, options);
  const AtomPairGenerationProfile profile = ProfileAtomPairFingerprintStages(mol, options);
  // Folding can merge different pairs into one index but adds their counts, so the folded total
  // still equals the kept pairs. The sparse binary form holds no counts, so it only has to be
  // non-empty.
  const bool right = counts.TotalCount() == kept && profile.event_count == kept &&
                     !MakeAtomPairSparseFingerprint(mol, options).Indices().empty() &&
                     MakeAtomPairCountFingerprint(mol, options).TotalCount() == kept &&
                     atom_pair_key_counts(mol, options).keys.size() == distinctKeys;
  // Ends the process here, because the lowered limit would otherwise stay in force for whatever
  // ran next.
  std::exit(right ? 0 : 1);
}

// A chain of 50,000 carbons has about 1.5 million pairs within 30 bonds, and 1.25 billion
// pairs in all: memory must follow the kept pairs.
TEST(AtomPairTest, LargeMoleculeMemoryFollowsKeptPairs) {
  constexpr unsigned kAtoms = 50000;
  QvChem::QvGraphMolecule chain;
  QvChem::QvAtomBase* previous = nullptr;
  for (unsigned i = 0; i < kAtoms; ++i) {
    QvChem::QvAtomBase* atom = chain.NewAtom(6);
    if (previous != nullptr) chain.NewBond(previous, atom, 1);
    previous = atom;
  }
  // A chain has no rings and no aromatic atoms, so both can be marked as perceived without running
  // the perception.
  chain.SetPerceived(QvChem::QvPerceived::Rings | QvChem::QvPerceived::Aromaticity, true);
  std::uint64_t kept = 0;
  // A chain of n atoms has n - d pairs at distance d, so the sum is 30 * 50000 - 465 = 1499535.
  for (unsigned d = 1; d <= 30; ++d) kept += kAtoms - d;
  // Per distance: end to end (33_d_33, only at the chain's length), end to inner, inner to inner.
  const std::size_t distinctKeys = 30 * 2;

  // This style starts the test program anew for the child process, which builds the chain again
  // before it reaches the statement below.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The memory cap applies to the child process alone. A failed allocation or a wrong count there
  // ends in something other than exit code 0, and the empty pattern accepts any error output.
  EXPECT_EXIT(RunWithBoundedMemory(chain, kept, distinctKeys), testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace QvFP

/*
 * Tests the topological torsion generator from path codes up to finished fingerprints. Small
 * molecules with hand-checkable paths fix the hash, the packed code, the text key and each output
 * form, while other tests cover specifications, option checks, count simulation and changed
 * molecules. KeyCounts reduces a result to a map from key to count, which most path comparisons
 * use. ReferenceWalk recomputes that map by a slower walk that remembers each bond set, and the
 * generator must agree with it over many ring systems and path lengths.
 */
#include "fp/core/topological_torsions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "chem/model/graph_molecule.h"
#include "foundation/error_handler.h"
#include "fp/core/stereo_codes.h"
#include "fp/core/topological_atoms.h"
#include "tests/fp/core/fingerprint_test_util.h"
#include "tests/fp/core/throws.h"

namespace QvFP {
namespace {

using QvFPTest::EntryList;
using QvFPTest::IndexList;
using QvFPTest::Mol;
using QvFPTest::Throws;
using Keys = std::vector<std::string>;

// Leaves the remaining options at their defaults: 2048 bits and count simulation with bounds 1, 2,
// 4, 8.
TopologicalTorsionsOptions PathLength(std::uint32_t atoms, bool chirality = false) {
  TopologicalTorsionsOptions options;
  options.torsion_atom_count = atoms;
  options.use_chirality = chirality;
  return options;
}

// Pairs the parallel key and count arrays into a map, so that comparisons ignore the order of the
// arrays; KeysSortAsText checks that order separately.
std::map<std::string, std::uint32_t> KeyCounts(const QvChem::QvMolBase& mol,
                                               const TopologicalTorsionsOptions& options) {
  const KeyTextCounts keys = topological_torsions_key_counts(mol, options);
  std::map<std::string, std::uint32_t> counts;
  for (std::size_t i = 0; i < keys.keys.size(); ++i) counts[keys.keys[i]] = keys.counts[i];
  return counts;
}

// Butane and benzene with implicit hydrogens, default options, in every output form.
TEST(TopologicalTorsionsTest, ButaneAndBenzeneInEveryOutputForm) {
  // An end carbon has stored code 31 plus 1 for being an end, and an inner one has 32, so all four
  // codes are equal.
  const std::uint32_t butaneCodes[] = {32, 32, 32, 32};
  EXPECT_EQ(torsion_path_hash(butaneCodes, 4), 1335820303u);
  // Each code fills a 9-bit field, the first one lowest: 32 * (1 + 2^9 + 2^18 + 2^27) =
  // 4303372320.
  EXPECT_EQ(torsion_path_packed_code(butaneCodes, 4, 9), 4303372320u);
  EXPECT_EQ(torsion_path_key(butaneCodes, 4), "32_32_32_32");
  const std::uint32_t benzeneCodes[] = {41, 40, 40, 41};
  EXPECT_EQ(torsion_path_hash(benzeneCodes, 4), 1257332227u);
  EXPECT_EQ(torsion_path_packed_code(benzeneCodes, 4, 9), 5513433129u);

  struct Case {
    const char* smiles;
    IndexList bits, simulatedBits, sparse, simulatedSparse;
    EntryList counted, packed;
    Keys keys;
  };
  // Plain bits are the hash modulo 2048: 1335820303 gives 15. With simulation, four bounds leave
  // 512 slots; benzene's hash gives slot 3, and its count of 6 reaches bounds 1, 2 and 4 but not
  // 8, hence bits 12, 13 and 14. The sparse form uses 4294967295 / 4 = 1073741823 slots:
  // 1335820303 leaves 262078480, times 4 is 1048313920.
  const Case cases[] = {
      {"CCCC", {15}, {60}, {1335820303}, {1048313920}, {{15, 1}}, {{4303372320, 1}}, {"32_32_32_32"}},
      {"c1ccccc1", {1539}, {12, 13, 14}, {1257332227}, {734361616, 734361617, 734361618},
       {{1539, 6}}, {{5513433129, 6}}, {"41_40_40_41"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smiles);
    const auto mol = Mol(c.smiles);
    TopologicalTorsionsOptions options;
    EXPECT_EQ(QvFPTest::OnBits(MakeTopologicalTorsionsFingerprint(*mol, options)), c.simulatedBits);
    EXPECT_EQ(QvFPTest::Indices(MakeTopologicalTorsionsSparseFingerprint(*mol, options)), c.simulatedSparse);
    // Simulation is still switched on here, yet the counted forms must give true counts: six paths
    // in benzene, one for each ring bond as the middle.
    EXPECT_EQ(QvFPTest::Entries(MakeTopologicalTorsionsCountFingerprint(*mol, options)), c.counted);
    EXPECT_EQ(QvFPTest::Entries(MakeTopologicalTorsionsSparseCountFingerprint(*mol, options)), c.packed);
    EXPECT_EQ(topological_torsions_key_counts(*mol, options).keys, c.keys);
    options.count_simulation = false;
    EXPECT_EQ(QvFPTest::OnBits(MakeTopologicalTorsionsFingerprint(*mol, options)), c.bits);
    EXPECT_EQ(QvFPTest::Indices(MakeTopologicalTorsionsSparseFingerprint(*mol, options)), c.sparse);
  }
}

// Which paths are taken: rings closed at their lowest-indexed atom, no walk back onto an inner
// atom, nothing through hydrogen atoms or across fragments.
TEST(TopologicalTorsionsTest, WhichPathsAreTaken) {
  struct Case {
    const char* smiles;
    std::uint32_t pathAtoms;
    std::map<std::string, std::uint32_t> keys;
    const char* why;
  };
  // Sp3 carbon codes here are 30 plus the number of neighbours, hydrogen atoms included, plus 1 at
  // a path end. In cyclobutane each chain of four leaves out one of the four ring bonds, hence a
  // count of 4.
  const Case cases[] = {
      {"C1CC1", 4, {{"33_32_32_33", 1}}, "a ring of three as one closed path"},
      {"C1CC1", 3, {{"33_32_33", 3}}, "no ring closes on three atoms"},
      {"CC1CC1", 5, {}, "the only full walk comes back to an inner atom"},
      {"C", 1, {{"31", 1}}, "one atom, an end"},
      {"[H]C([H])([H])[H]", 1, {{"35", 1}, {"480", 4}}, "hydrogen atoms count as one-atom paths"},
      {"[H]C([H])([H])[H]", 2, {}, "but lie on no longer path"},
      {"CC", 2, {{"32_32", 1}}, "one bond"},
      {"[H]C([H])([H])C([H])([H])[H]", 2, {{"35_35", 1}}, "hydrogen atoms raise the degree part"},
      {"CCCC.CCCC", 4, {{"32_32_32_32", 2}}, "one path per fragment"},
      {"CCC.CC", 4, {}, "fragments too short"},
      {"", 4, {}, "no atoms"},
      {"BC", 2, {{"32_32", 1}}, "boron of code 1 wraps to 31, then 32 at an end"},
      {"C1CCC1", 5, {{"33_32_32_32_33", 1}}, "a ring of four, path of five"},
      {"C1CCC1", 4, {{"33_32_32_33", 4}}, "its four chains of four"},
      {"CC(C)(C)C", 4, {}, "a star has no chain of four"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Comparing whole maps makes an unexpected key fail as surely as a missing one.
    EXPECT_EQ(KeyCounts(*Mol(c.smiles), PathLength(c.pathAtoms)), c.keys);
  }
  const std::uint32_t methane[] = {31};
  EXPECT_EQ(torsion_path_hash(methane, 1), 2654435800u);
  const std::uint32_t cyclopropane[] = {33, 32, 32, 33};
  EXPECT_EQ(torsion_path_hash(cyclopropane, 4), 1335425095u);
}

// Position codes keep the chirality code in bits 9-10, and the direction is chosen on those
// unfolded codes: an S centre (code 2) at the end of a bond to fluorine gives 34 + 1024 = 1058,
// which is larger than fluorine's 128, so the path is read from the fluorine.
TEST(TopologicalTorsionsTest, ChiralityStaysAboveTheCodeAndChoosesTheDirection) {
  const auto mol = QvFPTest::MolAsRdkitReads("F[C@@H](Cl)Br");
  std::unique_ptr<QvSystem::QvIterBase<QvChem::QvAtomBase>> atoms(mol->GetAtoms());
  for (; atoms->IsValid(); atoms->Next())
    if (atoms->Target()->GetAtomicNum() == 6) {
      // Confirms the S label first, because the expected 1058 rests on it: S maps to chirality
      // code 2, and 2 << 9 is 1024.
      ASSERT_EQ(cip_atom_stereo_code(*mol, *atoms->Target()), 1u);  // S
    }
  const auto keys = KeyCounts(*mol, PathLength(2, true));
  EXPECT_EQ(keys.count("128_1058"), 1u);
  // 36 is 1058 modulo 511; this key would appear if the codes were folded before the direction was
  // chosen.
  EXPECT_EQ(keys.count("36_128"), 0u);
  const std::uint32_t codes[] = {128, 1058};
  const auto packed = QvFPTest::Entries(MakeTopologicalTorsionsSparseCountFingerprint(*mol, PathLength(2, true)));
  // With chirality a field is 11 bits wide, 9 for the code and 2 for the chirality, so the second
  // code is shifted by 11. The first code read, fluorine's 128, takes the lowest field.
  EXPECT_NE(std::find(packed.begin(), packed.end(), std::make_pair(std::uint64_t{128 | 1058 << 11}, 1u)),
            packed.end());
  // The hash reads each code modulo 511, where 1058 is 36.
  const std::uint32_t folded[] = {128, 36};
  EXPECT_EQ(torsion_path_hash(codes, 2), torsion_path_hash(folded, 2));

  // Without a stereocentre on the path, keys and hashes are those without chirality; the packed
  // code has its fields 11 bits apart.
  const auto butane = Mol("CCCC");
  EXPECT_EQ(KeyCounts(*butane, PathLength(4, true)), KeyCounts(*butane, PathLength(4)));
  EXPECT_EQ(MakeTopologicalTorsionsCountFingerprint(*butane, PathLength(4, true)).Indices(),
            MakeTopologicalTorsionsCountFingerprint(*butane, PathLength(4)).Indices());
  // The same four codes of 32 as without chirality, now at shifts 0, 11, 22 and 33; the 64-bit
  // operands keep the upper two from overflowing int.
  EXPECT_EQ(QvFPTest::Entries(MakeTopologicalTorsionsSparseCountFingerprint(*butane, PathLength(4, true))),
            (EntryList{{32 | 32 << 11 | std::uint64_t{32} << 22 | std::uint64_t{32} << 33, 1}}));
}

TEST(TopologicalTorsionsTest, SizesSpecificationsAndTexts) {
  struct Size {
    std::uint32_t pathAtoms;
    bool chirality;
    std::uint64_t domain;
    std::uint32_t sparse;
  };
  // The domain is 2 to the power of path atoms times field width: 3 atoms give 2^27 without
  // chirality and 2^33 with it. The sparse size is the same number capped at 4294967295, the
  // largest 32-bit value. Seven plain atoms give 2^63, which still fits in 64 bits.
  const Size sizes[] = {
      {1, false, 512, 512},           {1, true, 2048, 2048},
      {2, false, 262144, 262144},     {2, true, 4194304, 4194304},
      {3, false, 134217728, 134217728}, {3, true, 8589934592, 4294967295},
      {4, false, 68719476736, 4294967295}, {5, true, 36028797018963968, 4294967295},
      {7, false, 9223372036854775808u, 4294967295},
  };
  for (const Size& s : sizes) {
    SCOPED_TRACE(s.pathAtoms);
    const TopologicalTorsionsOptions options = PathLength(s.pathAtoms, s.chirality);
    EXPECT_EQ(topological_torsions_raw_domain(options), s.domain);
    EXPECT_EQ(topological_torsions_sparse_size(options), s.sparse);
    EXPECT_EQ(topological_torsions_sparse_count_spec(options).size_bits, s.domain);
    EXPECT_EQ(topological_torsions_sparse_binary_spec(options).size_bits, s.sparse);
  }

  const TopologicalTorsionsOptions options;
  // A molecule without atoms is enough here, as the expected specifications follow from the
  // options alone.
  const auto empty = Mol("");
  const FingerprintSpec binary = MakeTopologicalTorsionsFingerprint(*empty, options).Spec();
  EXPECT_EQ(binary.size_bits, 2048u);
  EXPECT_EQ(binary.source_name, "RDKit-compatible");
  EXPECT_EQ(binary.source_type, "TopologicalTorsions");
  EXPECT_EQ(binary.source_version, "TopologicalTorsions-1.0.0");
  EXPECT_EQ(binary.parameters,
            "torsion_atom_count=4;num_bits=2048;use_chirality=false;count_simulation=true;"
            "count_bounds=1,2,4,8");
  // Count simulation is on in the options, but the counted text must say false, since that output
  // ignores it.
  const FingerprintSpec counted = MakeTopologicalTorsionsCountFingerprint(*empty, options).Spec();
  EXPECT_EQ(counted.value_type, FingerprintValueType::Counted);
  EXPECT_EQ(counted.parameters,
            "torsion_atom_count=4;num_bits=2048;use_chirality=false;count_simulation=false;"
            "count_bounds=1,2,4,8");
  // The sparse text leaves out num_bits, because the size of this form comes from the path length
  // and chirality.
  const FingerprintSpec sparse = MakeTopologicalTorsionsSparseFingerprint(*empty, options).Spec();
  EXPECT_EQ(sparse.size_bits, 4294967295u);
  EXPECT_EQ(sparse.value_type, FingerprintValueType::Binary);
  EXPECT_EQ(sparse.parameters,
            "torsion_atom_count=4;use_chirality=false;count_simulation=true;count_bounds=1,2,4,8;"
            "output=sparse_binary");
  const QvFPCount64 raw = MakeTopologicalTorsionsSparseCountFingerprint(*empty, options);
  EXPECT_EQ(raw.NonzeroCount(), 0u);
  EXPECT_EQ(raw.Spec().value_type, FingerprintValueType::Counted);
  EXPECT_EQ(raw.Spec().parameters, "torsion_atom_count=4;use_chirality=false;output=sparse_count");

  TopologicalTorsionsOptions other = PathLength(5, true);
  // Simulation with empty bounds is refused when building a dense fingerprint, but the text
  // functions run no such check and write an empty list.
  other.count_bounds = {};
  EXPECT_EQ(topological_torsions_binary_parameters(other),
            "torsion_atom_count=5;num_bits=2048;use_chirality=true;count_simulation=true;count_bounds=");
  EXPECT_EQ(topological_torsions_descriptor_parameters(other),
            "torsion_atom_count=5;use_chirality=true;output=descriptors");
}

TEST(TopologicalTorsionsTest, OptionChecksInOrder) {
  const auto mol = Mol("CCCC");
  using Make = std::function<void(const TopologicalTorsionsOptions&)>;
  // One callable per output form, all over the same butane. The table below stores their
  // addresses, so they must outlive it.
  const Make dense = [&](const TopologicalTorsionsOptions& o) { MakeTopologicalTorsionsFingerprint(*mol, o); };
  const Make count = [&](const TopologicalTorsionsOptions& o) { MakeTopologicalTorsionsCountFingerprint(*mol, o); };
  const Make sparse = [&](const TopologicalTorsionsOptions& o) { MakeTopologicalTorsionsSparseFingerprint(*mol, o); };
  const Make raw = [&](const TopologicalTorsionsOptions& o) { MakeTopologicalTorsionsSparseCountFingerprint(*mol, o); };
  const Make keys = [&](const TopologicalTorsionsOptions& o) { topological_torsions_key_counts(*mol, o); };

  const char* kZero = "Topological Torsions torsion_atom_count must be greater than zero.";
  const char* kEight = "Topological Torsions torsion_atom_count must be smaller than 8.";
  const char* kChiral =
      "Topological Torsions chirality requires torsion_atom_count small enough that "
      "torsion_atom_count * 11 does not exceed 64 bits.";
  const char* kNumBits = "Topological Torsions num_bits must be greater than zero.";
  const char* kEmpty = "Topological Torsions count_bounds cannot be empty when count simulation is enabled.";
  const char* kBoundsBits = "Topological Torsions count_bounds size must be smaller than num_bits.";
  const char* kBoundsSparse =
      "Topological Torsions count_bounds size must be smaller than sparse fingerprint size.";

  // An edit applied to default options, with the outcome for the listed outputs: a message for a
  // refusal, null for success. Outputs not listed are not checked for that row.
  struct Case {
    const char* why;
    std::function<void(TopologicalTorsionsOptions&)> edit;
    QvFPTest::OptionOutcomes<TopologicalTorsionsOptions> outcomes;
  };
  // The length limits follow from 64-bit packing: 7 * 9 = 63 fits and 8 * 9 = 72 does not; with
  // chirality 5 * 11 = 55 fits and 6 * 11 = 66 does not. Rows that break two rules show the order
  // of checks. With num_bits 0 and no bounds, the dense form reports num_bits, the sparse form
  // reports the bounds since it does not use num_bits, and the raw counts and keys use neither.
  const std::vector<Case> cases = {
      {"path length 0 before num_bits 0", [](auto& o) { o.torsion_atom_count = 0, o.num_bits = 0; },
       {{&dense, kZero}, {&count, kZero}, {&sparse, kZero}, {&raw, kZero}, {&keys, kZero}}},
      {"path length 8", [](auto& o) { o.torsion_atom_count = 8; },
       {{&dense, kEight}, {&count, kEight}, {&sparse, kEight}, {&raw, kEight}, {&keys, kEight}}},
      {"path length 7", [](auto& o) { o.torsion_atom_count = 7; }, {{&dense, nullptr}, {&raw, nullptr}}},
      {"chirality with 6", [](auto& o) { o.torsion_atom_count = 6, o.use_chirality = true; },
       {{&dense, kChiral}, {&count, kChiral}, {&sparse, kChiral}, {&raw, kChiral}, {&keys, kChiral}}},
      {"chirality with 5", [](auto& o) { o.torsion_atom_count = 5, o.use_chirality = true; },
       {{&dense, nullptr}, {&raw, nullptr}}},
      {"num_bits 0 before empty bounds", [](auto& o) { o.num_bits = 0, o.count_bounds.clear(); },
       {{&dense, kNumBits}, {&count, kNumBits}, {&sparse, kEmpty}, {&raw, nullptr}, {&keys, nullptr}}},
      {"counted output ignores count simulation", [](auto& o) { o.count_bounds.clear(); },
       {{&dense, kEmpty}, {&count, nullptr}}},
      {"as many bounds as bits", [](auto& o) { o.num_bits = 3, o.count_bounds = {1, 2, 3}; },
       {{&dense, kBoundsBits}, {&sparse, nullptr}}},
      {"one bound fewer", [](auto& o) { o.num_bits = 3, o.count_bounds = {1, 2}; }, {{&dense, nullptr}}},
      {"512 bounds, sparse size 512",
       [](auto& o) { o.torsion_atom_count = 1, o.count_bounds.assign(512, 1); }, {{&sparse, kBoundsSparse}}},
      {"511 bounds, sparse size 512",
       [](auto& o) { o.torsion_atom_count = 1, o.count_bounds.assign(511, 1); }, {{&sparse, nullptr}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Fresh options for each row keep one edit from leaking into the next.
    TopologicalTorsionsOptions options;
    c.edit(options);
    QvFPTest::ExpectOptionOutcomes(options, c.outcomes);
  }
}

TEST(TopologicalTorsionsTest, CountSimulationAndFolding) {
  const auto benzene = Mol("c1ccccc1");
  TopologicalTorsionsOptions options;
  // Bounds 8, 1 set the second bit of a slot for any count and the first only from 8 on.
  options.count_bounds = {8, 1};
  // Two bounds in 2048 bits leave 1024 slots. The hash falls in slot 515, and the count of 6
  // misses bound 8 but meets bound 1, so just bit 2 * 515 + 1 = 1031 is set.
  EXPECT_EQ(QvFPTest::OnBits(MakeTopologicalTorsionsFingerprint(*benzene, options)),
            (IndexList{2 * (1257332227u % 1024) + 1}));
  // Bounds 0 and 7 in 3 bits leave one base slot; its count of 6 meets the bound 0 only.
  options.count_bounds = {0, 7};
  options.num_bits = 3;
  EXPECT_EQ(QvFPTest::OnBits(MakeTopologicalTorsionsFingerprint(*benzene, options)), (IndexList{0}));
  // 2049 bits with four bounds fold modulo 512: the last bit is never set.
  options = TopologicalTorsionsOptions();
  options.num_bits = 2049;
  // 2049 / 4 rounds down to 512 slots, which cover bits 0 to 2047.
  EXPECT_FALSE(MakeTopologicalTorsionsFingerprint(*Mol("CCCCCCCCCCCC(C)(C)CCCC"), options).TestBit(2048));

  // With a path length of 1, 511 bounds leave one base slot holding every atom.
  options = PathLength(1);
  // The sparse size for one atom is 512, and 512 / 511 rounds down to one slot, so bit i stands
  // for bound i alone. Butane's two end atoms and two inner atoms have different codes but share
  // that slot, giving a count of 4.
  options.count_bounds.assign(511, 1);
  options.count_bounds[3] = 5;
  const QvFPSparse sparse = MakeTopologicalTorsionsSparseFingerprint(*Mol("CCCC"), options);
  // Of 511 bounds, 510 are 1 and are met; the one raised to 5 is the single gap, so position 3 of
  // the list holds index 4.
  EXPECT_EQ(sparse.Indices().size(), 510u);
  EXPECT_EQ(sparse.Indices()[3], 4u);  // bound 3 (5) is not reached by a count of 4

  // Without chirality and with paths of four or more atoms, the sparse index is the hash.
  options = PathLength(5);
  options.count_simulation = false;
  EXPECT_EQ(MakeTopologicalTorsionsSparseFingerprint(*Mol("CCCCC"), options).Indices(),
            (std::vector<std::uint32_t>{[] {
              const std::uint32_t codes[] = {32, 32, 32, 32, 32};
              return torsion_path_hash(codes, 5);
            }()}));
}

// Keys sort as text, not as numbers: "128_..." before "32_...".
TEST(TopologicalTorsionsTest, KeysSortAsText) {
  // The fragments are given in the order 32, 128, 40, so the expected order cannot come from the
  // input order.
  const KeyTextCounts keys = topological_torsions_key_counts(*Mol("CCCC.FCCF.C=CC=C"), TopologicalTorsionsOptions());
  EXPECT_TRUE(std::is_sorted(keys.keys.begin(), keys.keys.end()));
  EXPECT_EQ(keys.keys, (Keys{"128_32_32_128", "32_32_32_32", "40_40_40_40"}));
}

TEST(TopologicalTorsionsTest, DeletedAtomsLeaveHolesThatTakePartInNothing) {
  auto mol = Mol("C(Cl)CCC");
  std::unique_ptr<QvSystem::QvIterBase<QvChem::QvAtomBase>> atoms(mol->GetAtoms());
  // Steps to the second atom, the chlorine, so that the hole lies between remaining atoms and not
  // at the end.
  atoms->Next();
  mol->DeleteAtom(atoms->Target());
  // Makes sure the deletion really left an unused index; if the atoms were renumbered, the
  // comparison below would prove nothing.
  ASSERT_GT(mol->GetMaxAtomIdx(), mol->NumAtoms());
  for (const std::uint32_t n : {1u, 2u, 4u}) {
    SCOPED_TRACE(n);
    // Length 1 shows that the hole is not counted as an atom, and the longer paths that the
    // chlorine's bond is gone and the first carbon's code is that of a plain chain end.
    EXPECT_EQ(KeyCounts(*mol, PathLength(n)), KeyCounts(*Mol("CCCC"), PathLength(n)));
  }
}

// The path walk as first written down: neighbour lists with every bond (ordinals counted over
// all bonds, bonds to hydrogen left out but counted), one ordered set of sorted bond-ordinal
// vectors shared by all start atoms, a path's bond set recorded before its repeated-atom test.
// The generator's walk keeps no set; both must take the same paths.
std::map<std::string, std::uint32_t> ReferenceWalk(const QvChem::QvMolBase& source,
                                                   const TopologicalTorsionsOptions& options) {
  const PerceivedMolecule perceived(source);
  const QvChem::QvMolBase& mol = perceived.Mol();
  const unsigned slots = mol.GetMaxAtomIdx();
  // Indexed by stored atom index; an entry left null is a hole, and the loops below skip it.
  std::vector<const QvChem::QvAtomBase*> atoms(slots, nullptr);
  std::vector<std::vector<std::pair<std::uint32_t, std::uint32_t>>> nbrs(slots);
  std::unique_ptr<QvSystem::QvIterBase<QvChem::QvAtomBase>> ai(mol.GetAtoms());
  for (; ai->IsValid(); ai->Next()) atoms[ai->Target()->GetIdx()] = ai->Target();
  std::unique_ptr<QvSystem::QvIterBase<QvChem::QvBondBase>> bi(mol.GetBonds());
  for (std::uint32_t ordinal = 0; bi->IsValid(); bi->Next(), ++ordinal) {
    const unsigned b = bi->Target()->GetBgnIdx(), e = bi->Target()->GetEndIdx();
    // The increment stands in the loop header, so continue still advances the ordinal past a
    // skipped bond.
    if (atoms[b]->GetAtomicNum() == 1 || atoms[e]->GetAtomicNum() == 1) continue;
    nbrs[b].emplace_back(e, ordinal);
    nbrs[e].emplace_back(b, ordinal);
  }
  std::vector<std::uint32_t> stored(slots, 0), chirality(slots, 0);
  for (unsigned i = 0; i < slots; ++i) {
    if (atoms[i] == nullptr) continue;
    // Unsigned subtraction may wrap, and the later modulo 511 makes use of it: boron's code 1
    // becomes 4294967295, which is 31 modulo 511, because 2^32 leaves 32.
    stored[i] = topological_atom_code(*atoms[i], perceived.IsSp3(*atoms[i])) - 2;
    if (options.use_chirality) chirality[i] = atom_pair_chirality_code(cip_atom_stereo_code(mol, *atoms[i]));
  }

  const unsigned n = options.torsion_atom_count;
  // Shared by all start atoms. An open path is found once from each end with the same bonds, so
  // the second finding is dropped. A closed ring is found from each of its atoms, and the one
  // started at the lowest index is kept.
  std::set<std::vector<std::uint32_t>> seen;
  std::map<std::string, std::uint32_t> keys;
  std::vector<std::uint32_t> path;
  // Called with a full path. It reads the path without changing it, because the walk goes on from
  // there.
  const auto accept = [&] {
    std::vector<std::uint32_t> bonds;
    for (std::size_t i = 0; i + 1 < path.size(); ++i)
      for (const auto& [nbr, ordinal] : nbrs[path[i]])
        if (nbr == path[i + 1]) {
          bonds.push_back(ordinal);
          break;
        }
    std::sort(bonds.begin(), bonds.end());
    // A path of one atom has no bonds; without the test for n > 1, the first atom's empty set
    // would reject all later atoms.
    if (n > 1 && !seen.insert(bonds).second) return;
    // Position 0 is left out of the count, so a path may end where it began, as a closed ring
    // does, but may not end on an inner atom. For CC1CC1 and five atoms, the walk from the methyl
    // group comes back to the atom at position 1 and is dropped here.
    for (std::size_t i = 1; i < path.size(); ++i)
      if (std::count(path.begin() + 1, path.end(), path[i]) > 1) return;
    std::vector<std::uint32_t> codes;
    // The modulo leaves at most 510 and the end mark adds 1, so the sum fits in 9 bits and cannot
    // touch the chirality in bits 9 and 10. The single atom of a path of one is both ends but gets
    // the mark once.
    for (std::size_t i = 0; i < path.size(); ++i)
      codes.push_back((stored[path[i]] % 511 + (i == 0 || i + 1 == path.size())) | chirality[path[i]] << 9);
    // Compares the codes from the ends inwards, and the first unequal pair decides: {1058, 128} is
    // turned into {128, 1058}. A sequence that reads the same both ways stays as it is.
    for (std::size_t i = 0, j = codes.size() - 1; i < j; ++i, --j) {
      if (codes[i] == codes[j]) continue;
      if (codes[i] > codes[j]) std::reverse(codes.begin(), codes.end());
      break;
    }
    ++keys[torsion_path_key(codes.data(), codes.size())];
  };
  // Extends the path depth first and undoes each step, so the path is unchanged when the call
  // returns. It is a std::function because the lambda has to call itself.
  const std::function<void()> extend = [&] {
    if (path.size() == n) return accept();
    const std::uint32_t last = path.back();
    for (const auto& [next, ordinal] : nbrs[last]) {
      const bool onPath = std::find(path.begin(), path.end(), next) != path.end();
      // An atom already on the path is allowed just as the last step, and not when it is the one
      // before the current atom. With n = 4 and path {0, 1, 2}, atom 0 closes a ring of three
      // while atom 1 would walk straight back. With n = 3, path {0, 1} could return to 0 only over
      // the bond it came by, so no ring closes. The size test comes first and guarantees two atoms
      // for the last lookup.
      if (onPath && !(n > 2 && path.size() == n - 1 && next != path[path.size() - 2])) continue;
      path.push_back(next);
      extend();
      path.pop_back();
    }
  };
  // Ascending order matters: it makes the lowest-indexed atom the first to record a ring's bond
  // set, and so the atom that gets the end mark at both ends.
  for (unsigned r = 0; r < slots; ++r) {
    if (atoms[r] == nullptr) continue;
    path = {r};
    extend();
  }
  return keys;
}

TEST(TopologicalTorsionsTest, WalkTakesThePathsOfTheSeenSetWalk) {
  QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Silent);  // perception warns about metals
  std::vector<std::string> smiles = {
      "C12C3C4C1C5C2C3C45",            // cubane: rings of four sharing every bond
      "C1C2CC3CC1CC(C2)C3",            // adamantane
      "C1CC2(C1)CC2",                  // spiro rings of four and three
      "C12CC1C2",                      // bicyclobutane
      "c1ccc2c(c1)ccc1ccccc12",        // phenanthrene
      "C1CCCCC1C1CC1.C1CCC1",          // fragments
      "[H]C1([H])C([H])=C1",
      "F[C@@H](Cl)C[C@H](O)C1CC1",
  };
  const std::filesystem::path nci = "/usr/share/RDKit/Data/NCI/first_5K.smi";
  // The file is optional; where it cannot be opened, the test runs on the structures listed above
  // alone.
  if (std::ifstream in{nci}) {
    std::string line;
    // Keeps the text before the first space or tab; a line with neither is kept whole, since
    // find_first_of then returns npos.
    for (unsigned i = 0; i < 600 && std::getline(in, line); ++i) smiles.push_back(line.substr(0, line.find_first_of(" \t")));
  }
  for (const std::string& text : smiles) {
    SCOPED_TRACE(text);
    const auto mol = QvFPTest::MolAsRdkitReads(text);
    // Covers all lengths accepted without chirality; 5, used after the loop, is the longest
    // accepted with it.
    for (std::uint32_t n = 1; n <= 7; ++n) {
      SCOPED_TRACE(n);
      ASSERT_EQ(KeyCounts(*mol, PathLength(n)), ReferenceWalk(*mol, PathLength(n)));
    }
    ASSERT_EQ(KeyCounts(*mol, PathLength(5, true)), ReferenceWalk(*mol, PathLength(5, true)));
  }
}

TEST(TopologicalTorsionsTest, BondWithoutAtomsIsRefused) {
  auto mol = Mol("CCCC");
  // The bond is created with no end atoms, and the generator must throw instead of following the
  // null ends.
  ASSERT_NE(mol->NewBond(nullptr, nullptr, 1), nullptr);
  EXPECT_TRUE(Throws<std::runtime_error>(
      [&] { MakeTopologicalTorsionsFingerprint(*mol, TopologicalTorsionsOptions()); },
      "Trelvan bond references an atom outside molecule storage."));
}

// A second bond between the same two atoms gives the same bond set and no second path.
TEST(TopologicalTorsionsTest, RepeatedBondsGiveNoSecondPath) {
  auto mol = Mol("CCCC");
  std::unique_ptr<QvSystem::QvIterBase<QvChem::QvAtomBase>> atoms(mol->GetAtoms());
  QvChem::QvAtomBase* first = atoms->Target();
  atoms->Next();
  mol->NewBond(first, atoms->Target(), 1);
  // Butane has three bonds; the fourth confirms that the molecule really stored the duplicate.
  ASSERT_EQ(mol->NumBonds(), 4u);
  for (const std::uint32_t n : {2u, 3u, 4u}) {
    SCOPED_TRACE(n);
    // The duplicate may still change the atom codes, so the expected keys come from ReferenceWalk
    // on the same molecule and not from plain butane.
    EXPECT_EQ(KeyCounts(*mol, PathLength(n)), ReferenceWalk(*mol, PathLength(n)));
  }
}

}  // namespace
}  // namespace QvFP

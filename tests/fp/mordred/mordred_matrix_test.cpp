// The element tables, the spectrum summary, and the adjacency, distance, detour, Barysz and
// BCUT groups on hand-built graphs and small molecules.

#include <gtest/gtest.h>

#include <cmath>

#include "fp/descriptors/compute_context.h"
#include "fp/mordred/atomic_properties.h"
#include "fp/mordred/matrix_spectra.h"
#include "fp/mordred/mordred_descriptor_source.h"
#include "tests/fp/mordred/mordred_graph_test_util.h"
#include "tests/support/molecules.h"

namespace {

// Checks the numbers behind the matrix descriptors from the bottom up: element tables first, then
// eigenvalue summaries of small and large matrices, then longest paths and their step budget, and
// last the same quantities as columns of a full descriptor row. Hand-built graphs allow exact
// expected values, worked out by hand or from closed forms, while SMILES molecules show how the
// parts combine. A missing element value or a disconnected graph appears as an empty optional, an
// invalid spectrum or an unset column, not as zero.
const auto Smiles = QvTest::PerceivedMolFromSmiles;
using QvMordredTest::Chain;
using QvMordredTest::Graph;
using QvMordredTest::Ring;

TEST(MordredAtomicPropertiesTest, TablesKeepTheirGaps) {
  // The atomic number has a value even for 0; the property tables below have none.
  EXPECT_DOUBLE_EQ(*QvFP::element_atomic_number(0), 0.0);
  for (auto accessor : {QvFP::element_atomic_mass, QvFP::element_vdw_volume,
                        QvFP::element_sanderson_en, QvFP::element_pauling_en,
                        QvFP::element_allred_rochow_en, QvFP::element_polarizability,
                        QvFP::element_ionization_potential})
    EXPECT_FALSE(accessor(0));
  // These are sphere volumes, 4/3 pi r^3: a radius of 1.1 gives 5.575 and 1.7 gives 20.580.
  EXPECT_NEAR(*QvFP::element_vdw_volume(1), 5.575280, 1e-6);
  EXPECT_NEAR(*QvFP::element_vdw_volume(6), 20.579526, 1e-6);
  // A gap must stay an empty optional. A zero in its place would pass for a real property value.
  for (unsigned z : {2u, 43u, 57u, 73u, 78u, 79u}) EXPECT_FALSE(QvFP::element_sanderson_en(z)) << z;
  EXPECT_DOUBLE_EQ(*QvFP::element_sanderson_en(74), 0.98);
  EXPECT_FALSE(QvFP::element_sanderson_en(84));
  for (unsigned z : {2u, 10u, 18u, 61u, 63u, 65u, 70u, 86u})
    EXPECT_FALSE(QvFP::element_pauling_en(z)) << z;
  EXPECT_DOUBLE_EQ(*QvFP::element_pauling_en(102), 1.3);
  for (unsigned z : {2u, 36u, 54u, 58u, 71u}) EXPECT_FALSE(QvFP::element_allred_rochow_en(z)) << z;
  EXPECT_DOUBLE_EQ(*QvFP::element_allred_rochow_en(85), 1.9);
  EXPECT_FALSE(QvFP::element_ionization_potential(85));
  EXPECT_DOUBLE_EQ(*QvFP::element_ionization_potential(104), 6.0);
  // This table has holes near its end: 119 has a value while 118 and 120 have none, so a plain
  // upper bound on the atomic number cannot replace the lookup.
  EXPECT_DOUBLE_EQ(*QvFP::element_polarizability(119), 24.26);
  EXPECT_DOUBLE_EQ(*QvFP::element_polarizability(112), 4.06);
  for (unsigned z : {103u, 111u, 113u, 118u, 120u}) EXPECT_FALSE(QvFP::element_polarizability(z));
  EXPECT_DOUBLE_EQ(*QvFP::element_atomic_mass(110), 271.0);
  EXPECT_FALSE(QvFP::element_atomic_mass(111));
  // carbon_value must equal the table entry for carbon. If the two drift apart, the Barysz matrix
  // of a saturated hydrocarbon no longer equals its distance matrix.
  for (const QvFP::BaryszProperty& p : QvFP::barysz_properties())
    EXPECT_DOUBLE_EQ(*p.element_accessor(6), p.carbon_value) << p.name;

  // Hydrogen: dv 0, s = 1 / d; without a heavy neighbour s is undefined.
  EXPECT_DOUBLE_EQ(*QvFP::atom_valence_delta({1, 0, 0, 1}), 0.0);
  EXPECT_DOUBLE_EQ(*QvFP::atom_intrinsic_state({1, 0, 0, 1}), 1.0);
  // s divides by the number of heavy neighbours, the last field, which is 0 here.
  EXPECT_FALSE(QvFP::atom_intrinsic_state({1, 0, 0, 0}));
  // With Z electrons, Zv of them valence, and h hydrogens, dv = (Zv - h) / (Z - Zv - 1). Chlorine
  // gives 7 / (17 - 7 - 1) = 7/9, and oxygen below gives 6 / (8 - 6 - 1) = 6.
  EXPECT_DOUBLE_EQ(*QvFP::atom_valence_delta({17, 0, 0, 1}), 7.0 / 9.0);
  EXPECT_DOUBLE_EQ(*QvFP::atom_valence_delta({8, 0, 0, 1}), 6.0);
}

TEST(MordredSpectrumTest, SmallMatrices) {
  // A 1 x 1 matrix has its entry as its only eigenvalue. The empty last argument means no bonds.
  const QvFP::MatrixSpectrum one = QvFP::compute_matrix_spectrum({0.7}, 1, {});
  ASSERT_TRUE(one.valid);
  EXPECT_DOUBLE_EQ(one.SpAbs, 0.7);
  EXPECT_DOUBLE_EQ(one.SpDiam, 0.0);
  EXPECT_DOUBLE_EQ(one.LogEE, std::log(1.0 + std::exp(0.7)));
  EXPECT_DOUBLE_EQ(one.SM1, 0.7);
  EXPECT_DOUBLE_EQ(one.VE1, 1.0);
  // VE3 is log(n / 10 * VE1), here log(1 / 10 * 1).
  EXPECT_DOUBLE_EQ(one.VE3, std::log(0.1));
  // Without bonds the VR sum is 0 and has no logarithm, so VR3 is unset.
  EXPECT_FALSE(one.VR3);

  // The eigenvalues are 1 and -1, and the leading vector is (1, 1) / sqrt(2). Its entries add up
  // to sqrt(2), and the single bond contributes 1 / sqrt(1/2), also sqrt(2).
  const QvFP::MatrixSpectrum ethane = QvFP::adjacency_matrix_spectrum(Chain(2));
  ASSERT_TRUE(ethane.valid);
  EXPECT_NEAR(ethane.SpMax, 1.0, 1e-12);
  EXPECT_NEAR(ethane.SpAbs, 2.0, 1e-12);
  EXPECT_NEAR(ethane.SpAD, 2.0, 1e-12);
  EXPECT_NEAR(ethane.VE1, std::sqrt(2.0), 1e-12);
  EXPECT_NEAR(ethane.VR1, std::sqrt(2.0), 1e-12);
  EXPECT_NEAR(*ethane.VR3, std::log(0.2 * std::sqrt(2.0)), 1e-12);

  const QvFP::HeavyAtomGraph propane = Chain(3);
  const QvFP::MatrixSpectrum d =
      QvFP::distance_matrix_spectrum(propane, QvFP::topological_distance_matrix(propane));
  // The distance matrix of a three-atom chain has eigenvalues 1 + sqrt(3), 1 - sqrt(3) and -2, so
  // the spread is 1 + sqrt(3) + 2.
  EXPECT_NEAR(d.SpMax, 1.0 + std::sqrt(3.0), 1e-12);
  EXPECT_NEAR(d.SpDiam, 3.0 + std::sqrt(3.0), 1e-12);

  // Two separate atoms are disconnected and give no spectrum.
  EXPECT_FALSE(QvFP::adjacency_matrix_spectrum(Graph(2, {})).valid);
  EXPECT_FALSE(QvFP::adjacency_matrix_spectrum(Graph(0, {})).valid);
  // The empty graph counts as not connected, a single atom as connected.
  EXPECT_FALSE(QvFP::graph_is_connected(Graph(0, {})));
  EXPECT_TRUE(QvFP::graph_is_connected(Graph(1, {})));
}

// Past the smallest sizes the spectrum comes from the reduction and inverse iteration: a chain
// of n atoms has eigenvalues 2 cos(k pi / (n + 1)) and leading vector
// sqrt(2 / (n + 1)) sin(r pi / (n + 1)).
TEST(MordredSpectrumTest, LargeChainMatchesTheClosedForm) {
  // Must stay above kJacobiMatrixAtoms, or the test would run the small-matrix method instead.
  const std::size_t n = QvFP::kJacobiMatrixAtoms + 21;
  const QvFP::MatrixSpectrum s = QvFP::adjacency_matrix_spectrum(Chain(n));
  ASSERT_TRUE(s.valid);
  const double step = M_PI / static_cast<double>(n + 1);
  double absSum = 0.0, ve1 = 0.0, vr1 = 0.0;
  for (std::size_t k = 1; k <= n; ++k) absSum += std::fabs(2.0 * std::cos(k * step));
  // r counts from 0 here, while the closed form counts from 1.
  const auto u = [&](std::size_t r) { return std::sqrt(2.0 / (n + 1)) * std::sin((r + 1) * step); };
  for (std::size_t r = 0; r < n; ++r) ve1 += u(r);
  // One term for each of the n - 1 bonds of the chain.
  for (std::size_t r = 1; r < n; ++r) vr1 += 1.0 / std::sqrt(u(r - 1) * u(r));
  EXPECT_NEAR(s.SpMax, 2.0 * std::cos(step), 1e-12);
  // A chain is bipartite, so its spectrum is symmetric about 0 and the spread is twice the largest
  // eigenvalue.
  EXPECT_NEAR(s.SpDiam, 4.0 * std::cos(step), 1e-12);
  EXPECT_NEAR(s.SpAbs, absSum, 1e-10);
  EXPECT_NEAR(s.VE1, ve1, 1e-9);
  // The tolerance is relative because the small vector entries at the chain ends make vr1 large
  // and magnify their errors.
  EXPECT_NEAR(s.VR1, vr1, 1e-7 * vr1);
}

TEST(MordredDetourTest, LongestPathsAndBudget) {
  const QvFP::DetourSpectrum ring = QvFP::detour_matrix_spectrum(Ring(6));
  ASSERT_TRUE(ring.valid);
  // Longest paths in the ring: 5 for the 6 neighbour pairs, 4 for the 6 pairs two apart, 3 for the
  // 3 opposite pairs.
  EXPECT_EQ(ring.detour_index, 6 * 5 + 6 * 4 + 3 * 3);  // 63
  // SM1 is the trace, and the diagonal of a detour matrix is zero.
  EXPECT_DOUBLE_EQ(ring.spectrum.SM1, 0.0);

  // Acyclic: the detour matrix is the distance matrix.
  const QvFP::HeavyAtomGraph tree = Graph(5, {{0, 1}, {1, 2}, {1, 3}, {3, 4}});
  const QvFP::DetourSpectrum detour = QvFP::detour_matrix_spectrum(tree);
  const QvFP::MatrixSpectrum distance =
      QvFP::distance_matrix_spectrum(tree, QvFP::topological_distance_matrix(tree));
  EXPECT_NEAR(detour.spectrum.SpMax, distance.SpMax, 1e-12);
  EXPECT_NEAR(detour.spectrum.VR1, distance.VR1, 1e-12);
  // Terms in pair order 0-1, 0-2, 0-3, 0-4, 1-2 and so on, 18 in total.
  EXPECT_EQ(detour.detour_index, 1 + 2 + 2 + 3 + 1 + 1 + 2 + 2 + 3 + 1);

  // Two triangles joined by a bond: pairs across take the long way round to the bridge.
  const QvFP::HeavyAtomGraph twin =
      Graph(6, {{0, 1}, {1, 2}, {2, 0}, {2, 3}, {3, 4}, {4, 5}, {5, 3}});
  const auto matrix = QvFP::compute_detour_matrix(twin, QvFP::kDetourStepLimit);
  ASSERT_TRUE(matrix);
  EXPECT_DOUBLE_EQ((*matrix)[0 * 6 + 5], 2 + 1 + 2);  // 0-1-2, 2-3, 3-4-5
  // The bridge is the only path between its two ends, so the triangles cannot lengthen it.
  EXPECT_DOUBLE_EQ((*matrix)[2 * 6 + 3], 1);

  // The budget: exactly the steps a ring of six needs pass, one fewer fails.
  std::int64_t needed = 0;
  // Finds the smallest budget that works, so the test does not depend on a fixed step count.
  for (std::int64_t limit = 1; limit < 1000; ++limit)
    if (QvFP::compute_detour_matrix(Ring(6), limit)) {
      needed = limit;
      break;
    }
  // Zero means that no limit below 1000 was enough.
  ASSERT_GT(needed, 0);
  EXPECT_TRUE(QvFP::detour_matrix_spectrum(Ring(6), needed).valid);
  EXPECT_FALSE(QvFP::detour_matrix_spectrum(Ring(6), needed - 1).valid);
}

// Blocks that do not join over one atom give no matrix rather than a search without end.
TEST(MordredDetourTest, BrokenBlockListGivesNoMatrix) {
  // One budget is passed to all the searches of this test.
  QvFP::DetourSearchBudget budget;
  const std::size_t n = 4;
  std::vector<QvFP::BlockDetour> blocks;
  blocks.push_back(*QvFP::block_longest_paths({{0, 1}}, n, budget));
  blocks.push_back(*QvFP::block_longest_paths({{2, 3}}, n, budget));
  EXPECT_FALSE(QvFP::merge_block_detours(blocks, n));
  // Sharing two atoms is no articulation either.
  blocks[1] = *QvFP::block_longest_paths({{0, 1}, {1, 2}, {0, 2}}, n, budget);
  // The bond 0-1 and the triangle 0-1-2 have both atoms 0 and 1 in common.
  EXPECT_FALSE(QvFP::merge_block_detours(blocks, n));
  // Bonds 0-1 and 1-2 meet in atom 1 alone, so they can be merged. The atom count drops to 3
  // because the blocks now cover atoms 0 to 2.
  blocks[1] = *QvFP::block_longest_paths({{1, 2}}, n, budget);
  EXPECT_TRUE(QvFP::merge_block_detours(blocks, 3));
}

TEST(MordredMatrixGroupsTest, ThroughTheSource) {
  const QvFP::DescriptorSet methane = QvFP::MakeMordredDescriptors(*Smiles("C"));
  EXPECT_DOUBLE_EQ(methane.Float("SpAbs_A"), 0.0);
  // The matrix is a single 0, so LogEE is log(1 + e^0) = log(2).
  EXPECT_DOUBLE_EQ(methane.Float("LogEE_A"), std::log(2.0));
  EXPECT_FALSE(methane.Has("VR3_A"));
  EXPECT_EQ(methane.Int("DetourIndex"), 0);
  EXPECT_DOUBLE_EQ(methane.Float("BCUTZ-1h"), 6.0);
  EXPECT_DOUBLE_EQ(methane.Float("BCUTd-1l"), 0.0);
  // The BCUTs columns need the intrinsic state, which is undefined for an atom without heavy
  // neighbours.
  EXPECT_FALSE(methane.Has("BCUTs-1h"));
  EXPECT_FALSE(methane.Has("BCUTs-1l"));

  const QvFP::DescriptorSet ethane = QvFP::MakeMordredDescriptors(*Smiles("CC"));
  // The matrix has 6 on the diagonal and 0.11 off it, so its eigenvalues are 6 + 0.11 and 6 -
  // 0.11.
  EXPECT_NEAR(ethane.Float("BCUTZ-1h"), 6.11, 1e-12);
  EXPECT_NEAR(ethane.Float("BCUTZ-1l"), 5.89, 1e-12);

  // Bond orders play no part in the adjacency and distance spectra.
  const QvFP::DescriptorSet benzene = QvFP::MakeMordredDescriptors(*Smiles("c1ccccc1"));
  const QvFP::DescriptorSet cyclohexane = QvFP::MakeMordredDescriptors(*Smiles("C1CCCCC1"));
  for (const char* column : {"SpMax_A", "VE1_A", "SpAbs_D", "VR1_D", "SpMax_Dt"})
    EXPECT_NEAR(benzene.Float(column), cyclohexane.Float(column), 1e-12) << column;
  // The same 63 as for the hand-built ring of six.
  EXPECT_EQ(cyclohexane.Int("DetourIndex"), 63);
  // Saturated hydrocarbons: every Barysz matrix is the distance matrix.
  for (const char* p : {"Z", "m", "v", "se", "pe", "are", "p", "i"}) {
    EXPECT_NEAR(cyclohexane.Float(std::string("SpMax_Dz") + p), cyclohexane.Float("SpMax_D"),
                1e-9) << p;
    // A diagonal entry is 1 - carbon value / atom value, which is 0 for carbon.
    EXPECT_NEAR(cyclohexane.Float(std::string("SM1_Dz") + p), 0.0, 1e-12) << p;
  }

  const QvFP::DescriptorSet methanol = QvFP::MakeMordredDescriptors(*Smiles("CO"));
  // Carbon adds 0 and oxygen 1 - 6/8 = 0.25.
  EXPECT_DOUBLE_EQ(methanol.Float("SM1_DzZ"), 0.25);

  // He has no electronegativities and At no ionization potential: only those go unset.
  const QvFP::DescriptorSet helium = QvFP::MakeMordredDescriptors(*Smiles("C[He]"));
  EXPECT_FALSE(helium.Has("SpMax_Dzse"));
  EXPECT_FALSE(helium.Has("SpMax_Dzpe"));
  EXPECT_TRUE(helium.Has("SpMax_DzZ"));
  const QvFP::DescriptorSet astatine = QvFP::MakeMordredDescriptors(*Smiles("C[At]"));
  EXPECT_FALSE(astatine.Has("SpMax_Dzi"));
  EXPECT_TRUE(astatine.Has("SpMax_Dzp"));
  const QvFP::DescriptorSet platinum = QvFP::MakeMordredDescriptors(*Smiles("C[Pt]"));
  // Platinum, Z = 78, is a gap in the Sanderson table but not in the Pauling table.
  EXPECT_FALSE(platinum.Has("SpMax_Dzse"));
  EXPECT_TRUE(platinum.Has("SpMax_Dzpe"));

  // A salt: no matrix column at all.
  const QvFP::DescriptorSet salt = QvFP::MakeMordredDescriptors(*Smiles("CC(=O)[O-].[Na+]"));
  // The list spans the adjacency, distance, detour, Barysz and BCUT groups, since a disconnected
  // molecule must leave each of them unset.
  for (const char* column : {"SpMax_A", "SpMax_D", "SpMax_Dt", "DetourIndex", "SpMax_DzZ",
                             "BCUTZ-1h", "BCUTc-1l"})
    EXPECT_FALSE(salt.Has(column)) << column;
}

}  // namespace

// The Kallisto-compatible computations: working form, coordination numbers, the dense solver
// and EEQ charges, the D4 table and polarizabilities, Sterimol values, and the two sources.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "chem/model/graph_molecule.h"
#include "fp/descriptors/molecule_walk.h"
#include "fp/sources/d4_reference_table.h"
#include "fp/sources/kallisto_d4.h"
#include "fp/sources/kallisto_eeq.h"
#include "fp/sources/kallisto_molecule.h"
#include "fp/sources/kallisto_sources.h"
#include "fp/sources/kallisto_sterimol.h"

namespace {

using namespace QvFP;

// One atom of a test molecule: z is the atomic number, so the third coordinate is called z3.
struct AtomInput {
  unsigned z;
  double x, y, z3;  // Angstrom
  int charge = 0;
};

// A 3D molecule of the given atoms, bonded as listed (atom positions, single bonds).
QvChem::QvGraphMolecule Build(const std::vector<AtomInput>& atoms,
                              const std::vector<std::pair<int, int>>& bonds = {},
                              unsigned dimension = 3) {
  QvChem::QvGraphMolecule mol;
  // Keeps the atoms in input order so that bonds can name them by position.
  std::vector<QvChem::QvAtomBase*> made;
  for (const AtomInput& a : atoms) {
    QvChem::QvAtomBase* atom = mol.NewAtom(a.z);
    atom->SetFormalCharge(a.charge);
    mol.SetCoords(atom, a.x, a.y, a.z3);
    made.push_back(atom);
  }
  for (const auto& [i, j] : bonds) mol.NewBond(made[i], made[j], 1);
  // The dimension is set apart from the coordinates, so passing 2 gives a molecule that counts as
  // flat whatever its z values are.
  mol.SetDimension(dimension);
  return mol;
}

// The first hydrogen lies on the x axis and the second at the bond angle in the xy plane, both at
// distance r. The optional formal charge goes on the oxygen.
QvChem::QvGraphMolecule Water(int charge = 0) {
  const double r = 0.9572, angle = 104.52 * std::numbers::pi / 180.0;
  return Build({{8, 0, 0, 0, charge}, {1, r, 0, 0}, {1, r * std::cos(angle), r * std::sin(angle), 0}},
               {{0, 1}, {0, 2}});
}

// Staggered ethane with explicit hydrogens.
QvChem::QvGraphMolecule Ethane() {
  std::vector<AtomInput> atoms = {{6, 0, 0, 0}, {6, 1.54, 0, 0}};
  std::vector<std::pair<int, int>> bonds = {{0, 1}};
  // Each turn adds one hydrogen to each carbon, the second one turned by 60 degrees to make the
  // staggered form. Carbon 0 gets atoms 2, 4 and 6, carbon 1 gets 3, 5 and 7: eight atoms and
  // seven bonds in all.
  for (int k = 0; k < 3; ++k) {
    const double phi = 2 * std::numbers::pi * k / 3;
    atoms.push_back({1, -0.36, 1.03 * std::cos(phi), 1.03 * std::sin(phi)});
    bonds.emplace_back(0, static_cast<int>(atoms.size()) - 1);
    atoms.push_back({1, 1.90, 1.03 * std::cos(phi + std::numbers::pi / 3),
                     1.03 * std::sin(phi + std::numbers::pi / 3)});
    bonds.emplace_back(1, static_cast<int>(atoms.size()) - 1);
  }
  return Build(atoms, bonds);
}

// Carbons only, alternately 0.25 above and below the plane.
QvChem::QvGraphMolecule Cyclohexane() {
  std::vector<AtomInput> atoms;
  std::vector<std::pair<int, int>> bonds;
  for (int k = 0; k < 6; ++k) {
    const double phi = 2 * std::numbers::pi * k / 6;
    atoms.push_back({6, 1.52 * std::cos(phi), 1.52 * std::sin(phi), (k % 2) ? 0.25 : -0.25});
    // The remainder closes the ring by bonding carbon 5 to carbon 0, so no bond here is acyclic.
    bonds.emplace_back(k, (k + 1) % 6);
  }
  return Build(atoms, bonds);
}

TEST(KallistoMoleculeTest, RefusedMoleculesGiveFormsThatAreNotUsable) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* why;
    QvChem::QvGraphMolecule mol;
  };
  // Each case breaks one requirement. Radon is element 86, so 87 is the first one refused.
  Case cases[] = {
      {"2D", Build({{6, 0, 0, 0}, {6, 1.5, 0, 0}}, {}, 2)},
      {"no atoms", Build({})},
      {"dummy atom", Build({{6, 0, 0, 0}, {0, 1.5, 0, 0}})},
      {"beyond radon", Build({{6, 0, 0, 0}, {87, 1.5, 0, 0}})},
      {"NaN coordinate", Build({{6, 0, 0, 0}, {6, 1.5, nan, 0}})},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.why);
    KallistoMolecule form = build_kallisto_molecule(c.mol, std::nullopt);
    EXPECT_FALSE(form.usable);
    // A refused form still reports the atom count of its molecule, although its arrays are empty.
    // Callers must therefore test usable and not the count.
    EXPECT_EQ(form.atom_count, c.mol.NumAtoms());
    EXPECT_TRUE(form.atomic_numbers.empty());
    // The functions that take a form answer an unusable one with an empty result instead of
    // throwing, so a batch can carry on after a bad molecule.
    EXPECT_TRUE(kallisto_coordination_numbers(form, "erf").empty());
    EXPECT_TRUE(kallisto_proximity_shells(form, {2, 3}).empty());
    EXPECT_TRUE(kallisto_eeq_charges(form).empty());
    EXPECT_TRUE(kallisto_d4_polarizabilities(form).empty());
    EXPECT_EQ(compute_kallisto_atom_descriptors(c.mol, std::nullopt).atom_indices.size(), 0u);
  }
}

TEST(KallistoMoleculeTest, CoordinationNumbersFollowTheCountingFunctions) {
  // Build takes Angstrom while the form holds Bohr, so 1.4 Bohr is converted here and comes back
  // as about 1.4 in form.coordinates.
  const auto pair = Build({{1, 0, 0, 0}, {1, 0, 0, 1.4 * kKallistoBohrInAngstrom}});
  KallistoMolecule form = build_kallisto_molecule(pair, std::nullopt);
  ASSERT_TRUE(form.usable);
  // The molecule keeps single-precision coordinates: the formulas use the stored distance.
  const double d = form.coordinates[1][2];
  EXPECT_NEAR(d, 1.4, 1e-6);
  // At d = r both the erf and the exp form give one half. At d = 1.4 the pair is closer than that,
  // and both come to about 0.919.
  const double r = 1.61256616;
  const double erfTerm = 0.5 * (1 + std::erf(-7.5 * (d - r) / r));
  // The cov count is the erf count times a weight, which is about 0.981 for this pair.
  const double weight = 4.10451 * std::exp(-19.08857 * 19.08857 / 254.55531485519995);
  const struct {
    const char* cntype;
    double expected;
  } cases[] = {
      {"exp", 1 / (1 + std::exp(-16 * (r / d - 1)))},
      {"erf", erfTerm},
      {"cov", weight * erfTerm},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cntype);
    const std::vector<double> cn = kallisto_coordination_numbers(form, c.cntype);
    // Each atom counts only the other one, so both numbers must equal the single pair term.
    ASSERT_EQ(cn.size(), 2u);
    EXPECT_NEAR(cn[0], c.expected, 1e-14);
    EXPECT_NEAR(cn[1], c.expected, 1e-14);
  }
  // Names are matched with their case, so "ERF" is unknown, and the message repeats what was
  // passed.
  try {
    kallisto_coordination_numbers(form, "ERF");
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Unknown cntype: ERF (expected erf, cov, or exp)");
  }
  // Beyond sqrt(800) Bohr nothing is counted.
  const auto far = Build({{6, 0, 0, 0}, {6, 29.0 * kKallistoBohrInAngstrom, 0, 0}});
  // The square root of 800 is about 28.28, so 29 Bohr lies just outside. The comparison is with
  // exact zeros: the pair must be left out, not merely contribute a tiny tail.
  KallistoMolecule farForm = build_kallisto_molecule(far, std::nullopt);
  for (const char* cntype : {"erf", "cov", "exp"})
    EXPECT_EQ(kallisto_coordination_numbers(farForm, cntype), (std::vector<double>{0, 0}));
  EXPECT_EQ(kallisto_proximity_shells(farForm, {2, 3}), (std::vector<double>{0, 0}));
}

TEST(KallistoMoleculeTest, TotalChargeIsTheFormalSumUnlessGiven) {
  // The formal charges 1 - 1 - 1 give -1. An explicit 0 must win over that sum, so 0 is not the
  // same as no value.
  const auto ion = Build({{7, 0, 0, 0, 1}, {8, 1.3, 0, 0, -1}, {8, 0, 1.3, 0, -1}});
  EXPECT_EQ(build_kallisto_molecule(ion, std::nullopt).total_charge, -1);
  EXPECT_EQ(build_kallisto_molecule(ion, 0).total_charge, 0);
}

TEST(KallistoSolverTest, EliminationCases) {
  // The first pivot is 0, so the rows must be swapped: y = 2 and x = 3, returned in the order of
  // the unknowns.
  EXPECT_EQ(solve_dense_linear_system({0, 1, 1, 0}, {2, 3}, 2), (std::vector<double>{3, 2}));
  // The matrix is a scaled identity and could be inverted, but the pivot limit of 1e-12 is
  // absolute and refuses it.
  EXPECT_FALSE(solve_dense_linear_system({1e-13, 0, 0, 1e-13}, {1, 1}, 2).has_value());
  // Zero equations do have a solution, the empty vector, which is different from the missing
  // result that stands for a singular system.
  const auto none = solve_dense_linear_system({}, {}, 0);
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->empty());
  // A NaN column never wins the pivot search, so the system stays singular.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(solve_dense_linear_system({nan, 0, nan, 0}, {1, 1}, 2).has_value());
  try {
    solve_dense_linear_system({1, 2, 3}, {1, 2}, 2);
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Matrix a size must be n*n");
  }
  try {
    solve_dense_linear_system({1, 0, 0, 1}, {1}, 2);
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Vector b size must be n");
  }
}

// Elimination exactly as written: every update applied at its pivot step.
std::optional<std::vector<double>> PlainSolve(std::vector<double> a, std::vector<double> b,
                                              std::size_t n) {
  for (std::size_t k = 0; k < n; ++k) {
    std::size_t p = k;
    // A NaN on the diagonal starts as -1, so an ordinary entry below it can still take over. NaN
    // entries further down lose by themselves because a comparison with NaN is false.
    double largest = std::isnan(a[k * n + k]) ? -1.0 : std::abs(a[k * n + k]);
    for (std::size_t r = k + 1; r < n; ++r) {
      // The strict comparison keeps the topmost of equally large candidates.
      if (std::abs(a[r * n + k]) > largest) {
        largest = std::abs(a[r * n + k]);
        p = r;
      }
    }
    // This also refuses a column of nothing but NaN, for which largest is still -1.
    if (!(largest >= 1e-12)) return std::nullopt;
    // The condition p != k skips the swap when the pivot row is already in place; swapping b[k]
    // with itself then changes nothing.
    for (std::size_t m = 0; m < n && p != k; ++m) std::swap(a[k * n + m], a[p * n + m]);
    std::swap(b[k], b[p]);
    for (std::size_t j = k + 1; j < n; ++j) {
      // The factor must be taken before the inner loop, whose first step overwrites a[j * n + k].
      const double f = a[j * n + k] / a[k * n + k];
      for (std::size_t m = k; m < n; ++m) a[j * n + m] -= f * a[k * n + m];
      b[j] -= f * b[k];
    }
  }
  // Back substitution from the last row up. The solution replaces b in place, so b[m] for m > i
  // already holds finished unknowns. The decrement inside the condition lets the unsigned index
  // stop after row 0.
  for (std::size_t i = n; i-- > 0;) {
    for (std::size_t m = i + 1; m < n; ++m) b[i] -= a[i * n + m] * b[m];
    b[i] /= a[i * n + i];
  }
  return b;
}

// Floating-point subtraction depends on its order, so a solver that groups its updates must still
// apply them to each entry in the plain order to pass. Near equality would not show a changed
// order.
TEST(KallistoSolverTest, BlockedUpdatesGiveThePlainEliminationsBits) {
  std::uint64_t seed = 2463534242ull;
  // A fixed xorshift sequence mapped to steps of 1e-6 from -1 to 1: a remainder of 0 gives -1 and
  // 2000000 gives 1.
  const auto next = [&seed] {
    seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17;
    return double(seed % 2000001) / 1000000.0 - 1.0;
  };
  // The sizes 31, 32, 33, 64 and 97 lie on a multiple of 32 or one away from it; 1 and 2 are the
  // smallest systems.
  for (std::size_t n : {1, 2, 31, 32, 33, 64, 97, 150}) {
    std::vector<double> a(n * n), b(n);
    for (double& v : a) v = next();
    for (double& v : b) v = next();
    // Shrinks one entry in each row. Since 7 divides none of these sizes, the entries fall in
    // different columns, starting with the first diagonal entry.
    for (std::size_t i = 0; i < n; ++i) a[i * n + (i * 7) % n] *= 1e-3;  // pivots move rows
    const auto blocked = solve_dense_linear_system(a, b, n);
    const auto plain = PlainSolve(a, b, n);
    // The two must also agree on which systems to refuse.
    ASSERT_EQ(blocked.has_value(), plain.has_value()) << n;
    if (blocked) {
      EXPECT_EQ(*blocked, *plain) << n;  // bit for bit
    }
  }
}

TEST(KallistoChargesTest, WaterAndSingleAtoms) {
  const auto water = Water();
  KallistoMolecule form = build_kallisto_molecule(water, std::nullopt);
  const std::vector<double> q = form.EEQCharges();
  ASSERT_EQ(q.size(), 3u);
  // The oxygen draws negative charge, and the two hydrogens share the opposite amount equally by
  // symmetry.
  EXPECT_NEAR(q[0], -0.6305, 5e-4);
  EXPECT_NEAR(q[1], 0.3153, 5e-4);
  EXPECT_NEAR(q[1], q[2], 1e-7);  // single-precision coordinates
  EXPECT_NEAR(q[0] + q[1] + q[2], 0.0, 1e-12);
  // The total given here replaces the formal sum of 0, and the atomic charges must add up to it.
  KallistoMolecule anion = build_kallisto_molecule(water, -1);
  const std::vector<double> qa = kallisto_eeq_charges(anion);
  ASSERT_EQ(qa.size(), 3u);
  EXPECT_NEAR(qa[0] + qa[1] + qa[2], -1.0, 1e-12);

  // A lone atom has nobody to share with, so the constraint on the total fixes its charge,
  // whatever the element.
  for (int charge : {-1, 0, 2}) {
    KallistoMolecule single = build_kallisto_molecule(Build({{17, 1, 2, 3}}), charge);
    EXPECT_NEAR(kallisto_eeq_charges(single).at(0), charge, 1e-12);
  }
  // Two atoms at one place: the Coulomb entry is NaN and the charges are missing.
  KallistoMolecule clash = build_kallisto_molecule(Build({{6, 0, 0, 0}, {8, 0, 0, 0}}), 0);
  EXPECT_TRUE(kallisto_eeq_charges(clash).empty());
  EXPECT_TRUE(kallisto_d4_polarizabilities(clash).empty());
  // With no polarizabilities there is nothing to convert, so the unknown set name is not reported.
  EXPECT_TRUE(van_der_waals_radii_from_polarizabilities(clash, "no such set").empty());
}

// The imported table against the rows the column definition fixes.
TEST(KallistoD4Test, ReferenceTableRows) {
  // Listed from element 1 to 86, so element z is at counts[z - 1], while the table itself is
  // indexed by z.
  const int counts[86] = {2, 1, 2, 3, 5, 7, 5, 4, 2, 1, 2, 3, 4, 5, 4, 3, 2, 1, 2, 3, 3, 3,
                          3, 4, 3, 3, 4, 4, 2, 2, 3, 5, 4, 3, 2, 1, 2, 3, 3, 3, 3, 4, 3, 3,
                          4, 3, 2, 2, 4, 5, 4, 3, 2, 1, 2, 3, 3, 1, 2, 2, 2, 2, 2, 2, 2, 2,
                          2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 5, 3, 2, 2, 4, 5, 4, 3, 2, 1};
  for (int z = 1; z <= 86; ++z) EXPECT_EQ(D4::reference_count[z], counts[z - 1]) << z;
  // One expected table row: element z and reference r, followed by the values stored at [r][z] in
  // the separate arrays. The polarizability array has a further leading index, for which 0 is used
  // here.
  struct Row {
    int z, r, system;
    double hcount, charge, secondary, scale, cn, alpha;
  };
  // In the rows below with a nonzero hcount, secondary equals -charge / (hcount * scale). Carbon
  // row 3, for example, gives 0.22250854670718 / (4 * 0.5) = 0.11125427335359.
  const Row rows[] = {
      {1, 0, 1, 0.0, 0.0, 0.0, 1.0, 0.0, 5.054016},
      {1, 1, 1, 0.0, 0.0, 0.0, 0.5, 0.8943405, 5.441516},
      {6, 0, 1, 0.0, 0.0, 0.0, 1.0, 0.0, 12.355534},
      {6, 1, 1, 1.0, -0.17123705791311, 0.17123705791311, 1.0, 0.9179641, 14.548281},
      {6, 2, 1, 2.0, -0.14210003554128, 0.14210003554128, 0.5, 1.9096952, 23.011623},
      {6, 3, 1, 4.0, -0.22250854670718, 0.11125427335359, 0.5, 2.8401677, 27.453764},
      {6, 4, 1, 6.0, -0.25653918216622, 0.08551306072207, 0.5, 3.7567914, 28.335276},
      {6, 5, 1, 6.0, -0.10441353918078, 0.10441353918078, 0.1666667, 3.0308558, 68.583259},
      {6, 6, 2, 1.0, 0.21030312699251, -0.21030312699251, 1.0, 0.8555886, 7.74025},
      {8, 0, 1, 0.0, 0.0, 0.0, 1.0, 0.0, 5.196709},
      {8, 1, 1, 1.0, -0.35471470167212, 0.35471470167212, 1.0, 0.803398, 7.294157},
      {8, 2, 1, 2.0, -0.5988152606046, 0.2994076303023, 1.0, 1.609851, 9.371584},
      {8, 3, 1, 0.0, 0.0, 0.0, 0.5, 0.9794547, 10.397587},
      {10, 0, 1, 0.0, 0.0, 0.0, 1.0, 0.0, 2.622794},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.z) + "/" + std::to_string(row.r));
    EXPECT_EQ(D4::secondary_system[row.r][row.z], row.system);
    EXPECT_DOUBLE_EQ(D4::hydrogen_count[row.r][row.z], row.hcount);
    EXPECT_DOUBLE_EQ(D4::reference_charge[row.r][row.z], row.charge);
    EXPECT_DOUBLE_EQ(D4::secondary_charge[row.r][row.z], row.secondary);
    EXPECT_DOUBLE_EQ(D4::reference_scale[row.r][row.z], row.scale);
    EXPECT_DOUBLE_EQ(D4::reference_cn[row.r][row.z], row.cn);
    EXPECT_DOUBLE_EQ(D4::reference_polarizability[0][row.r][row.z], row.alpha);
  }
  const double first[4] = {5.441516, 68.583259, 13.892858, 12.939042};
  const double last[4] = {0.019788, 0.324202, 0.080934, 0.101558};
  // Four systems have values, and slots 4 to 7 must be zero. The leading indices 0 and 22 are
  // checked against the first and last lists.
  for (int s = 0; s < 8; ++s) {
    EXPECT_DOUBLE_EQ(D4::secondary_polarizability[0][s], s < 4 ? first[s] : 0.0);
    EXPECT_DOUBLE_EQ(D4::secondary_polarizability[22][s], s < 4 ? last[s] : 0.0);
  }
  // Scans every reference slot of each element, not just the slots that reference_count marks as
  // used.
  double largest = 0;
  for (int r = 0; r < D4::kReferences; ++r)
    for (int z = 1; z <= 86; ++z) largest = std::max(largest, D4::reference_cn[r][z]);
  // dftd4's molybdenum hydride, 10.7785...; kallisto-1.0.10 tabulates it as 10.779109.
  EXPECT_NEAR(largest, 10.779109, 1e-3);
}

TEST(KallistoD4Test, NeonAndTheRadiusSets) {
  // Neon has a single reference, and a lone neutral atom has neither neighbours nor charge, so the
  // result must be the table value itself.
  KallistoMolecule neon = build_kallisto_molecule(Build({{10, 0, 0, 0}}), std::nullopt);
  const std::vector<double> alpha = kallisto_d4_polarizabilities(neon);
  ASSERT_EQ(alpha.size(), 1u);
  EXPECT_NEAR(alpha[0], 2.622794, 1e-12);
  // The radius is 2.54 times the seventh root of the polarizability: 2.622794 gives about 1.1477
  // and so 2.9151. For neon both radius sets must agree on it.
  const double radius = 2.54 * std::pow(2.622794, 1.0 / 7.0);
  EXPECT_NEAR(radius, 2.9151, 1e-4);
  for (const char* set : {"rahm", "truhlar"})
    EXPECT_NEAR(van_der_waals_radii_from_polarizabilities(neon, set).at(0), radius, 1e-12);
  try {
    van_der_waals_radii_from_polarizabilities({1}, {1.0}, "Rahm");
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(),
                 "van_der_waals_radii_from_polarizabilities: vdwtype must be 'rahm' or "
                 "'truhlar', got 'Rahm'");
  }
  // Empty input returns before the set name is looked at, so the bad name does not throw here as
  // it does above.
  EXPECT_TRUE(van_der_waals_radii_from_polarizabilities({}, {}, "Rahm").empty());
  // Two elements with one polarizability give an empty result, not an exception.
  EXPECT_TRUE(van_der_waals_radii_from_polarizabilities({1, 1}, {1.0}, "rahm").empty());
  // Charged atoms scale their references; the values stay finite and positive.
  KallistoMolecule water = build_kallisto_molecule(Water(), std::nullopt);
  for (const double value : kallisto_d4_polarizabilities(water)) {
    EXPECT_TRUE(std::isfinite(value));
    EXPECT_GT(value, 0.0);
  }
}

TEST(KallistoSterimolTest, TwoAtomsOnAnyAxis) {
  // The list includes the negative x direction and one almost equal to it, where the rotation that
  // brings the axis onto x needs a special case.
  const std::array<double, 3> directions[] = {
      {1, 0, 0}, {-1, 0, 0}, {0, 0, -1}, {0.48, -0.6, 0.64}, {-1, 1e-9, 0}};
  // Seen from atom 0, the far sphere ends at 2.3 + 2.2 = 4.5; seen from atom 1, it ends at 2.3 +
  // 3.1 = 5.4. Both centres lie on the axis, so the width is the larger radius, 3.1, in all
  // directions and B1 equals B5.
  const double d = 2.3, ra = 3.1, rb = 2.2;
  for (const auto& u : directions) {
    const double norm = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    const std::vector<std::array<double, 3>> xyz = {
        {1.0, 2.0, 3.0}, {1.0 + d * u[0] / norm, 2.0 + d * u[1] / norm, 3.0 + d * u[2] / norm}};
    for (const auto& [a, b, first, second] :
         {std::array<double, 4>{0, 1, ra, rb}, std::array<double, 4>{1, 0, rb, ra}}) {
      const std::vector<double> radii = {ra, rb};
      // The indices travel in an array of doubles beside the radii, hence the casts back.
      const auto values = sterimol_parameters(xyz, radii, static_cast<std::size_t>(a),
                                              static_cast<std::size_t>(b));
      EXPECT_NEAR(values[0], std::max(first, d + second), 1e-12);
      EXPECT_NEAR(values[1], std::max(ra, rb), 1e-12);
      EXPECT_NEAR(values[2], std::max(ra, rb), 1e-12);
    }
  }
  // Two atoms at one point define no axis, which gives three NaN values instead of an exception.
  const auto same = sterimol_parameters({{0, 0, 0}, {0, 0, 0}}, {1, 1}, 0, 1);
  EXPECT_TRUE(std::isnan(same[0]) && std::isnan(same[1]) && std::isnan(same[2]));
}

// The scan written out plainly, every atom at every angle.
std::array<double, 3> PlainSterimol(const std::vector<std::array<double, 3>>& xyz,
                                    const std::vector<double>& radii, std::size_t a,
                                    std::size_t b) {
  std::array<double, 3> u;
  double f = 0;
  for (int k = 0; k < 3; ++k) f += (xyz[b][k] - xyz[a][k]) * (xyz[b][k] - xyz[a][k]);
  for (int k = 0; k < 3; ++k) u[k] = (xyz[b][k] - xyz[a][k]) / std::sqrt(f);
  // An unnormalized quaternion that turns the unit axis u onto +x: w is 1 plus the dot product,
  // and (x, y, z) is the cross product of u with the x axis.
  double w = 1 + u[0], x = 0, y = u[2], z = -u[1];
  // When u points almost along -x, all four parts shrink towards zero and the division by q would
  // lose its meaning. A half turn about an axis perpendicular to u is used instead; for u = (-1,
  // 0, 0) that is the y axis.
  if (1 + u[0] < 1e-6 && std::hypot(u[0], u[1]) >= 1e-6) {
    x = u[1];
    y = -u[0];
    z = 0;
  }
  const double q = std::sqrt(w * w + x * x + y * y + z * z);
  w /= q, x /= q, y /= q, z /= q;
  // The usual rotation matrix of a unit quaternion, valid only after the division by q above.
  const double m[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)},
                          {2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)},
                          {2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)}};
  std::vector<std::array<double, 3>> t(xyz.size());
  for (std::size_t i = 0; i < xyz.size(); ++i)
    for (int r = 0; r < 3; ++r) {
      t[i][r] = 0;
      // Positions are taken relative to atom a before the rotation, so a lies at the origin, b on
      // the positive x axis, and the yz plane is across the bond.
      for (int c = 0; c < 3; ++c) t[i][r] += m[r][c] * (xyz[i][c] - xyz[a][c]);
    }
  const double tb = std::sqrt(t[b][0] * t[b][0] + t[b][1] * t[b][1] + t[b][2] * t[b][2]);
  double L = -INFINITY, B1 = INFINITY, B5 = -INFINITY;
  // L is the farthest any sphere reaches along the axis, measured from atom a.
  for (std::size_t i = 0; i < xyz.size(); ++i)
    L = std::max(L, (t[b][0] * t[i][0] + t[b][1] * t[i][1] + t[b][2] * t[i][2]) / tb + radii[i]);
  // The step is 2 * pi / 359, so the last of the 360 angles comes round to the first direction
  // again.
  for (int l = 0; l < 360; ++l) {
    const double theta = l * 0.01750190893364787;
    // In each direction the outermost sphere sets the reach. B1 is the smallest reach over all
    // angles and B5 the largest.
    double reach = -INFINITY;
    for (std::size_t i = 0; i < xyz.size(); ++i)
      reach = std::max(reach, std::cos(theta) * t[i][1] + std::sin(theta) * t[i][2] + radii[i]);
    B1 = std::min(B1, reach);
    B5 = std::max(B5, reach);
  }
  return {L, B1, B5};
}

TEST(KallistoSterimolTest, ScanMatchesThePlainScanOnRandomClouds) {
  std::uint64_t seed = 88172645463325252ull;
  const auto next = [&seed] {  // xorshift: the same cloud on every platform
    seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17;
    return double(seed % 1000000) / 1000000.0;
  };
  for (int cloud = 0; cloud < 20; ++cloud) {
    std::vector<std::array<double, 3>> xyz(60);
    std::vector<double> radii(60);
    for (std::size_t i = 0; i < xyz.size(); ++i) {
      // Sixty centres in a cube from -10 to 10, with radii from 1 up to 4, so that many spheres
      // hide behind others.
      xyz[i] = {20 * next() - 10, 20 * next() - 10, 20 * next() - 10};
      radii[i] = 1 + 3 * next();
    }
    // The two atoms always differ: equality would need 6 * cloud + 3 to be a multiple of 60, but
    // it is odd.
    const std::size_t a = cloud % 60, b = (cloud * 7 + 3) % 60;
    const auto fast = sterimol_parameters(xyz, radii, a, b);
    const auto plain = PlainSterimol(xyz, radii, a, b);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(fast[k], plain[k], 1e-12) << cloud << " " << k;
  }
}

TEST(KallistoSterimolTest, MoleculeEntryRefusesWhatItCannotEvaluate) {
  const auto ethane = Ethane();
  // An atom paired with itself has no axis, and ethane's atoms are numbered 0 to 7, so 8 is the
  // first index out of range.
  EXPECT_FALSE(KallistoSterimol(ethane, 0, 0).has_value());
  EXPECT_FALSE(KallistoSterimol(ethane, 0, 8).has_value());
  auto flat = Ethane();
  flat.SetDimension(2);
  EXPECT_FALSE(KallistoSterimol(flat, 0, 1).has_value());
  const auto values = KallistoSterimol(ethane, 0, 1);
  ASSERT_TRUE(values.has_value());
  // The values are in Bohr. L must exceed the bond length because the radius of the second carbon
  // is added to its distance.
  EXPECT_GT((*values)[0], 1.54 / kKallistoBohrInAngstrom);
  EXPECT_LE((*values)[1], (*values)[2]);
  // Formal charges play no part: the charge model always runs neutral here.
  auto charged = Ethane();
  QvFP::molecule_atoms(charged)[0]->SetFormalCharge(1);
  const auto again = KallistoSterimol(charged, 0, 1);
  // The comparison is exact, so the formal charge may not reach the calculation at all.
  EXPECT_EQ(*again, *values);
}

TEST(KallistoSourcesTest, SchemasAndColumnNames) {
  EXPECT_EQ(KallistoAtomColumnNames(),
            (std::vector<std::string>{"cn_erf", "cn_cov", "cn_exp", "prox", "eeq", "alp",
                                      "vdw_rahm", "vdw_truhlar"}));
  EXPECT_EQ(KallistoBondColumnNames(),
            (std::vector<std::string>{"sterimol_L", "sterimol_B1", "sterimol_B5"}));
  // Repeated calls must return the same schema object, not just an equal one.
  EXPECT_EQ(KallistoAtomDescriptorSchema().get(), KallistoAtomDescriptorSchema().get());
  // Index 5 is alp in the list of names above, so the order of names and definitions must stay the
  // same.
  const DescriptorDefinition& alp = KallistoAtomDescriptorSchema()->Definition(5);
  EXPECT_EQ(alp.units, "Bohr^3");
  EXPECT_EQ(alp.source_version, "kallisto-1.0.10");
  EXPECT_EQ(alp.prerequisites, kDescriptorPrerequisiteCoordinates3D);
  EXPECT_EQ(KallistoBondDescriptorSchema()->Definition(0).description,
            "Sterimol L: maximum projection along bond axis + vdW");
}

TEST(KallistoSourcesTest, AtomBatchSegmentsAndFailures) {
  const auto water = Water();
  auto flat = Water();
  flat.SetDimension(2);
  const auto single = Build({{6, 0, 0, 0}});
  KallistoAtomDescriptorSource source;
  // The flat water cannot be evaluated. It keeps its place as an empty segment, so the later
  // molecule stays at index 2.
  const AtomDescriptorBatch batch = source.CalculateBatch({&water, &flat, &single});
  ASSERT_EQ(batch.Size(), 3u);
  EXPECT_EQ(batch.SegmentAtomCount(0), 3u);
  EXPECT_EQ(batch.SegmentAtomCount(1), 0u);
  EXPECT_EQ(batch.SegmentAtomCount(2), 1u);
  // The four rows are three atoms of water and the lone carbon.
  for (std::size_t c = 0; c < 8; ++c)
    EXPECT_EQ(batch.ColumnValidity(c), (std::vector<std::uint8_t>{1, 1, 1, 1}));
  // Row 3 is the carbon. Without neighbours its three coordination numbers and prox are zero, but
  // still valid.
  for (std::size_t c = 0; c < 4; ++c) EXPECT_EQ(batch.ColumnValues(c)[3], 0.0);  // lone atom

  try {
    // One null pointer rejects the whole call, even after a usable molecule.
    source.CalculateBatch({&water, nullptr});
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(),
                 "KallistoAtomDescriptorSource::CalculateBatch molecule pointers must not be null.");
  }
  try {
    KallistoBondDescriptorSource().CalculateBatch({nullptr});
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(),
                 "KallistoBondDescriptorSource::CalculateBatch molecule pointers must not be null.");
  }
  // An empty input still gives a batch with the full schema, so the columns are known even without
  // rows.
  const AtomDescriptorBatch none = source.CalculateBatch({});
  EXPECT_EQ(none.Size(), 0u);
  EXPECT_EQ(none.Schema(), KallistoAtomDescriptorSchema().get());

  // A failed charge model leaves the charge-derived columns missing, the counts present.
  const auto clash = Build({{6, 0, 0, 0}, {8, 0, 0, 0}});
  const AtomDescriptorBatch broken = MakeKallistoAtomDescriptorBatch(clash);
  // Columns 0 to 3 depend on the geometry alone; 4 to 7 need the charges, which fail for two atoms
  // at one place.
  for (std::size_t c = 0; c < 8; ++c)
    EXPECT_EQ(broken.ColumnValidity(c)[0], c < 4 ? 1 : 0) << c;
}

TEST(KallistoSourcesTest, TotalChargeSetting) {
  // The formal charges cancel, so the default total is 0, and the explicit setting below must
  // override that.
  const auto zwitterion = Build({{7, 0, 0, 0, 1}, {8, 1.4, 0, 0, -1}, {1, -0.5, 0.9, 0}});
  // Adds up column 4, the eeq charges, over all rows.
  const auto sumOf = [](const AtomDescriptorBatch& batch) {
    double sum = 0;
    for (const double q : batch.ColumnValues(4)) sum += q;
    return sum;
  };
  EXPECT_NEAR(sumOf(MakeKallistoAtomDescriptorBatch(zwitterion)), 0.0, 1e-12);
  KallistoAtomDescriptorSource cation;
  cation.total_charge = 1;
  EXPECT_NEAR(sumOf(cation.CalculateBatch({&zwitterion})), 1.0, 1e-12);
}

TEST(KallistoSourcesTest, BondRowsCoverAcyclicBondsInBothDirections) {
  const auto ethane = Ethane();
  const BondDescriptorBatch batch = MakeKallistoBondDescriptorBatch(ethane);
  // Seven bonds, each listed in both directions, give 14 rows.
  ASSERT_EQ(batch.BondCount(), 14u);
  // Rows come in pairs, with the reverse direction straight after the forward one.
  for (std::size_t row = 0; row < 14; row += 2) {
    EXPECT_EQ(batch.BondBeginIndices()[row], batch.BondEndIndices()[row + 1]);
    EXPECT_EQ(batch.BondEndIndices()[row], batch.BondBeginIndices()[row + 1]);
  }
  for (std::size_t c = 0; c < 3; ++c)
    for (const std::uint8_t valid : batch.ColumnValidity(c)) EXPECT_EQ(valid, 1);
  // All bonds here are in the ring, so the molecule adds an empty segment while ethane after it
  // keeps its 14 rows.
  const auto ring = Cyclohexane();
  const BondDescriptorBatch ringBatch = KallistoBondDescriptorSource().CalculateBatch({&ring, &ethane});
  EXPECT_EQ(ringBatch.Size(), 2u);
  EXPECT_EQ(ringBatch.SegmentBondCount(0), 0u);
  EXPECT_EQ(ringBatch.SegmentBondCount(1), 14u);
}

// Above the charge-model limit the rows are listed and their charge-derived values missing.
TEST(KallistoSourcesTest, LargeMoleculesSkipTheChargeModel) {
  std::vector<AtomInput> atoms;
  std::vector<std::pair<int, int>> bonds;
  // One atom more than the charge model accepts.
  const int n = static_cast<int>(kKallistoMaxChargeAtoms) + 1;
  for (int i = 0; i < n; ++i) {
    // A chain of alternating carbon and hydrogen; x grows by 1.1 per atom, so no two atoms
    // coincide and only the size can stop the charge model.
    atoms.push_back({i % 2 ? 1u : 6u, 1.1 * i, 0.3 * (i % 3), 0});
    if (i > 0) bonds.emplace_back(i - 1, i);
  }
  const auto chain = Build(atoms, bonds);
  const AtomDescriptorBatch rows = MakeKallistoAtomDescriptorBatch(chain);
  ASSERT_EQ(rows.AtomCount(), static_cast<std::size_t>(n));
  // The coordination number of an atom in the middle is still calculated, because that step needs
  // no charges.
  EXPECT_EQ(rows.ColumnValidity(0)[n / 2], 1);
  for (std::size_t c = 4; c < 8; ++c) EXPECT_EQ(rows.ColumnValidity(c)[n / 2], 0) << c;
  const BondDescriptorBatch bondRows = MakeKallistoBondDescriptorBatch(chain);
  // A chain of n atoms has n - 1 acyclic bonds, listed in both directions. Their Sterimol values
  // are missing because the radii depend on the charges.
  ASSERT_EQ(bondRows.BondCount(), 2u * (n - 1));
  for (std::size_t c = 0; c < 3; ++c) EXPECT_EQ(bondRows.ColumnValidity(c)[7], 0);
}

}  // namespace

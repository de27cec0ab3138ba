/*
 * Supplies element and atom property values and reduces symmetric matrices to numbers drawn from
 * their eigenvalues. A value that does not exist travels as an empty optional from the table
 * lookup up through the atom functions. The matrix part picks its solver by size: Jacobi rotations
 * up to kJacobiMatrixAtoms, above that a tridiagonal reduction with QL, and rotations again if
 * that gives up. When the leading eigenvector is needed too, the large path gets it by inverse
 * iteration from the largest eigenvalue. The two property lists are built at first use and stay
 * constant.
 */
#include "fp/mordred/atomic_properties.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <cstddef>
#include <memory>

#include "chem/model/atom_base.h"
#include "fp/descriptors/gasteiger_charges.h"

namespace QvFP {

namespace {

// By atomic number; -1 marks an element without a value.
constexpr double kAtomicMass[111] = {
    -1, 1.008, 4.002602, 6.94, 9.012182, 10.81, 12.011, 14.007, 15.999, 18.9984032, 20.1797,
    22.98976928, 24.305, 26.9815386, 28.085, 30.973762, 32.06, 35.45, 39.948, 39.0983, 40.078,
    44.955912, 47.867, 50.9415, 51.9961, 54.938045, 55.845, 58.933195, 58.6934, 63.546, 65.38,
    69.723, 72.63, 74.9216, 78.96, 79.904, 83.798, 85.4678, 87.62, 88.90585, 91.224, 92.90638,
    95.96, 98.0, 101.07, 102.9055, 106.42, 107.8682, 112.411, 114.818, 118.71, 121.76, 127.6,
    126.90447, 131.293, 132.9054519, 137.327, 138.90547, 140.116, 140.90765, 144.242, 145.0,
    150.36, 151.964, 157.25, 158.92535, 162.5, 164.93032, 167.259, 168.93421, 173.054, 174.9668,
    178.49, 180.94788, 183.84, 186.207, 190.23, 192.217, 195.084, 196.966569, 200.59, 204.38,
    207.2, 208.9804, 210.0, 210.0, 222.0, 223.0, 226.0, 227.0, 232.03806, 231.03588, 238.02891,
    237.0, 244.0, 243.0, 247.0, 247.0, 251.0, 252.0, 257.0, 258.0, 259.0, 262.0, 261.0, 262.0,
    266.0, 264.0, 269.0, 268.0, 271.0,
};

// By atomic number; -1 marks an element without a value.
constexpr double kVdwRadius[104] = {
    -1, 1.1, 1.4, 1.82, 1.53, 1.92, 1.7, 1.55, 1.52, 1.47, 1.54, 2.27, 1.73, 1.84, 2.1, 1.8, 1.8,
    1.75, 1.88, 2.75, 2.31, 2.15, 2.11, 2.07, 2.06, 2.05, 2.04, 2.0, 1.97, 1.96, 2.01, 1.87, 2.11,
    1.85, 1.9, 1.85, 2.02, 3.03, 2.49, 2.32, 2.23, 2.18, 2.17, 2.16, 2.13, 2.1, 2.1, 2.11, 2.18,
    1.93, 2.17, 2.06, 2.06, 1.98, 2.16, 3.43, 2.68, 2.43, 2.42, 2.4, 2.39, 2.38, 2.36, 2.35, 2.34,
    2.33, 2.31, 2.3, 2.29, 2.27, 2.26, 2.24, 2.23, 2.22, 2.18, 2.16, 2.16, 2.13, 2.13, 2.14, 2.23,
    1.96, 2.02, 2.07, 1.97, 2.02, 2.2, 3.48, 2.83, 2.47, 2.45, 2.43, 2.41, 2.39, 2.43, 2.44, 2.45,
    2.44, 2.45, 2.45, 2.45, 2.46, 2.46, 2.46,
};

// By atomic number; -1 marks an element without a value.
constexpr double kSandersonEN[84] = {
    -1, 2.592, -1, 0.67, 1.81, 2.275, 2.746, 3.194, 3.654, 4.0, 4.5, 0.56, 1.318, 1.714, 2.138,
    2.515, 2.957, 3.475, 3.31, 0.445, 0.946, 1.02, 1.09, 1.39, 1.66, 2.2, 2.2, 2.56, 1.94, 2.033,
    2.223, 2.419, 2.618, 2.816, 3.014, 3.219, 2.91, 0.312, 0.721, 0.65, 0.9, 1.42, 1.15, -1, -1,
    -1, -1, 1.826, 1.978, 2.138, 2.298, 2.458, 2.618, 2.778, 2.34, 0.22, 0.651, -1, -1, -1, -1,
    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0.98, -1, -1, -1, -1, -1, 2.195, 2.246,
    2.291, 2.342,
};

// By atomic number; -1 marks an element without a value.
constexpr double kPaulingEN[103] = {
    -1, 2.2, -1, 0.98, 1.57, 2.04, 2.55, 3.04, 3.44, 3.98, -1, 0.93, 1.31, 1.61, 1.9, 2.19, 2.58,
    3.16, -1, 0.82, 1.0, 1.36, 1.54, 1.63, 1.66, 1.55, 1.83, 1.88, 1.91, 1.9, 1.65, 1.81, 2.01,
    2.18, 2.55, 2.96, 3.0, 0.82, 0.95, 1.22, 1.33, 1.6, 2.16, 1.9, 2.2, 2.28, 2.2, 1.93, 1.69,
    1.78, 1.96, 2.05, 2.1, 2.66, 2.6, 0.79, 0.89, 1.1, 1.12, 1.13, 1.14, -1, 1.17, -1, 1.2, -1,
    1.22, 1.23, 1.24, 1.25, -1, 1.27, 1.3, 1.5, 2.36, 1.9, 2.2, 2.2, 2.28, 2.54, 2.0, 1.62, 2.33,
    2.02, 2.0, 2.2, -1, 0.7, 0.9, 1.1, 1.3, 1.5, 1.38, 1.36, 1.28, 1.3, 1.3, 1.3, 1.3, 1.3, 1.3,
    1.3, 1.3,
};

// By atomic number; -1 marks an element without a value.
constexpr double kAllredRochowEN[86] = {
    -1, 2.2, -1, 0.97, 1.47, 2.01, 2.5, 3.07, 3.5, 4.1, -1, 1.01, 1.23, 1.47, 1.74, 2.06, 2.44,
    2.83, -1, 0.91, 1.04, 1.2, 1.32, 1.45, 1.56, 1.6, 1.64, 1.7, 1.75, 1.75, 1.66, 1.82, 2.02,
    2.2, 2.48, 2.74, -1, 0.89, 0.99, 1.11, 1.22, 1.23, 1.3, 1.36, 1.42, 1.45, 1.35, 1.42, 1.46,
    1.49, 1.72, 1.82, 2.01, 2.21, -1, 0.86, 0.97, 1.08, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
    -1, -1, -1, -1, 1.23, 1.33, 1.4, 1.46, 1.52, 1.55, 1.44, 1.42, 1.44, 1.44, 1.55, 1.67, 1.76,
    1.9,
};

// By atomic number; -1 marks an element without a value.
constexpr double kPolarizability[120] = {
    -1, 0.666793, 0.2050522, 24.33, 5.6, 3.03, 1.67, 1.1, 0.802, 0.557, 0.39432, 24.11, 10.6, 6.8,
    5.53, 3.63, 2.9, 2.18, 1.6411, 43.06, 22.8, 17.8, 14.6, 12.4, 11.6, 9.4, 8.4, 7.5, 6.8, 6.2,
    5.75, 8.12, 5.84, 4.31, 3.77, 3.05, 2.4844, 47.24, 23.5, 22.7, 17.9, 15.7, 12.8, 11.4, 9.6,
    8.6, 4.8, 6.78, 7.36, 10.2, 7.84, 6.6, 5.5, 5.35, 4.044, 59.42, 39.7, 31.1, 29.6, 28.2, 31.4,
    30.1, 28.8, 27.7, 23.5, 25.5, 24.5, 23.6, 22.7, 21.8, 20.9, 21.9, 16.2, 13.1, 11.1, 9.7, 8.5,
    7.6, 6.5, 5.8, 5.02, 7.6, 7.01, 7.4, 6.8, 6.0, 5.3, 48.6, 38.3, 32.1, 32.1, 25.4, 24.9, 24.8,
    24.5, 23.3, 23.0, 22.7, 20.5, 19.7, 23.8, 18.2, 16.4, -1, -1, -1, -1, -1, -1, -1, -1, -1,
    4.06, -1, 4.59, -1, -1, -1, -1, 24.26,
};

// By atomic number; -1 marks an element without a value.
constexpr double kIonizationPotential[105] = {
    -1, 13.598443, 24.587387, 5.391719, 9.3227, 8.29802, 11.2603, 14.5341, 13.61805, 17.4228,
    21.56454, 5.139076, 7.646235, 5.985768, 8.15168, 10.48669, 10.36001, 12.96763, 15.75961,
    4.3406633, 6.11316, 6.56149, 6.82812, 6.74619, 6.76651, 7.43402, 7.9024, 7.88101, 7.6398,
    7.72638, 9.394199, 5.999301, 7.89943, 9.7886, 9.75239, 11.8138, 13.99961, 4.177128, 5.69485,
    6.2173, 6.6339, 6.75885, 7.09243, 7.28, 7.3605, 7.4589, 8.3369, 7.57623, 8.99382, 5.78636,
    7.34392, 8.60839, 9.0096, 10.45126, 12.12984, 3.893905, 5.211664, 5.5769, 5.5387, 5.473,
    5.525, 5.582, 5.6437, 5.67038, 6.1498, 5.8638, 5.9389, 6.0215, 6.1077, 6.18431, 6.25416,
    5.42586, 6.82507, 7.54957, 7.86403, 7.83352, 8.43823, 8.96702, 8.9588, 9.22553, 10.4375,
    6.108194, 7.41663, 7.2855, 8.414, -1, 10.7485, 4.072741, 5.278423, 5.17, 6.3067, 5.89, 6.1941,
    6.2657, 6.026, 5.9738, 5.9914, 6.1979, 6.2817, 6.42, 6.5, 6.58, 6.65, 4.9, 6.0,
};
// N is the table's own length, so tables of different lengths share one bound check. With the 84
// entries of kSandersonEN, z = 84 is past the end and z = 2 holds -1; both come back absent. Entry
// 0 is -1 in these tables, so atomic number 0 has no value either.
template <std::size_t N>
std::optional<double> Lookup(const double (&table)[N], unsigned atomicNumber) {
  if (atomicNumber >= N || table[atomicNumber] < 0.0) return std::nullopt;
  return table[atomicNumber];
}

constexpr double kFourThirdsPi = 4.1887902047863905;

// ((Zv - q) - h) / ((Z - q) - (Zv - q) - 1); absent without an outer-shell count or for a zero
// denominator.
std::optional<double> ValenceDelta(unsigned z, int charge, unsigned hydrogens) {
  // Hydrogen skips the formula: with one outer electron its denominator would be 1 - 1 - 1 = -1.
  if (z == 1) return 0.0;
  const std::optional<int> outer = outer_shell_electrons(z);
  if (!outer) return std::nullopt;
  const double q = charge;
  const double zv = *outer;
  // The charge cancels here, leaving Z - Zv - 1. Carbon with 4 outer electrons gives 6 - 4 - 1 =
  // 1, so with three hydrogens and no charge the result is (4 - 3) / 1 = 1; chlorine with 7 gives
  // 17 - 7 - 1 = 9, so without hydrogens it is 7 / 9.
  const double denominator = (z - q) - (zv - q) - 1.0;
  if (denominator == 0.0) return std::nullopt;
  // zv - q is a double, so subtracting the unsigned hydrogen count can go below zero without
  // wrapping.
  return ((zv - q) - hydrogens) / denominator;
}

// An atom without heavy neighbours has no value, which also keeps the division defined. For carbon
// with dv = 1 and one heavy neighbour, n is 2 and the result is (1 * 1 * 1 + 1) / 1 = 2.
std::optional<double> IntrinsicState(unsigned z, double degree, std::optional<double> dv) {
  if (degree == 0.0 || !dv) return std::nullopt;
  const double n = principal_quantum_number(z);
  return ((2.0 / n) * (2.0 / n) * *dv + 1.0) / degree;
}

}  // namespace

// Needs no table and is never absent; it returns an optional so that its signature fits the
// function column of barysz_properties.
std::optional<double> element_atomic_number(unsigned z) { return static_cast<double>(z); }
std::optional<double> element_atomic_mass(unsigned z) { return Lookup(kAtomicMass, z); }
std::optional<double> element_vdw_radius(unsigned z) { return Lookup(kVdwRadius, z); }
// Volume of a sphere with the tabulated radius. Carbon's 1.7 gives 4.18879 * 4.913 = 20.5795, the
// figure barysz_properties holds for "v".
std::optional<double> element_vdw_volume(unsigned z) {
  const std::optional<double> r = Lookup(kVdwRadius, z);
  if (!r) return std::nullopt;
  return kFourThirdsPi * *r * *r * *r;
}
std::optional<double> element_sanderson_en(unsigned z) { return Lookup(kSandersonEN, z); }
std::optional<double> element_pauling_en(unsigned z) { return Lookup(kPaulingEN, z); }
std::optional<double> element_allred_rochow_en(unsigned z) { return Lookup(kAllredRochowEN, z); }
std::optional<double> element_polarizability(unsigned z) { return Lookup(kPolarizability, z); }
std::optional<double> element_ionization_potential(unsigned z) {
  return Lookup(kIonizationPotential, z);
}

// Each bound is the atomic number that closes a period. Zero falls into the first, so the result
// is at least 1 and IntrinsicState can divide by it.
unsigned principal_quantum_number(unsigned z) {
  if (z <= 2) return 1;
  if (z <= 10) return 2;
  if (z <= 18) return 3;
  if (z <= 36) return 4;
  if (z <= 54) return 5;
  if (z <= 86) return 6;
  return 7;
}

// The record versions feed stored counts into the same formulas that the QvAtomBase versions below
// feed from a live atom, so a change to a formula reaches both.
std::optional<double> atom_valence_delta(const AtomPropertyRecord& atom) {
  return ValenceDelta(static_cast<unsigned>(atom.atomic_number), atom.formal_charge,
                      atom.total_h_count);
}
std::optional<double> atom_sigma_delta(const AtomPropertyRecord& atom) {
  return static_cast<double>(atom.heavy_degree);
}
std::optional<double> atom_intrinsic_state(const AtomPropertyRecord& atom) {
  return IntrinsicState(static_cast<unsigned>(atom.atomic_number), atom.heavy_degree,
                        atom_valence_delta(atom));
}

// Walks the neighbours and counts those that are not hydrogen, so explicit hydrogens do not change
// the result. A null iterator counts as no neighbours; the resulting 0 makes the intrinsic state
// absent.
double sigma_delta(const QvChem::QvAtomBase& atom) {
  unsigned count = 0;
  std::unique_ptr<QvSystem::QvIterBase<QvChem::QvAtomBase>> nbrs(atom.GetAtoms());
  for (; nbrs && nbrs->IsValid(); nbrs->Next())
    if (!nbrs->Target()->IsHydrogen()) ++count;
  return count;
}

std::optional<double> valence_delta(const QvChem::QvAtomBase& atom) {
  return ValenceDelta(atom.GetAtomicNum(), atom.GetFormalCharge(), atom.GetTotalHCount());
}

// The number in each entry is carbon's value of that property and equals what the function beside
// it returns for z = 6, for example 12.011 for "m". A change to a table's carbon entry has to be
// repeated here.
const std::vector<BaryszProperty>& barysz_properties() {
  static const std::vector<BaryszProperty> properties = {
      {"Z", 6.0, element_atomic_number},
      {"m", 12.011, element_atomic_mass},
      {"v", 20.579526276115534, element_vdw_volume},
      {"se", 2.746, element_sanderson_en},
      {"pe", 2.55, element_pauling_en},
      {"are", 2.5, element_allred_rochow_en},
      {"p", 1.67, element_polarizability},
      {"i", 11.2603, element_ionization_potential},
  };
  return properties;
}

// The number beside each key is the index atom_property_value switches on, so the two must change
// together. Index 0, "c", has no case there and comes back absent from that function.
const std::vector<BcutProperty>& bcut_properties() {
  static const std::vector<BcutProperty> properties = {
      {"c", 0}, {"dv", 1}, {"d", 2},   {"s", 3},   {"Z", 4},  {"m", 5},
      {"v", 6}, {"se", 7}, {"pe", 8},  {"are", 9}, {"p", 10}, {"i", 11},
  };
  return properties;
}

std::optional<double> atom_property_value(const QvChem::QvAtomBase& atom, unsigned index) {
  const unsigned z = atom.GetAtomicNum();
  switch (index) {
    case 1: return valence_delta(atom);
    case 2: return sigma_delta(atom);
    case 3: return IntrinsicState(z, sigma_delta(atom), valence_delta(atom));
    case 4: return element_atomic_number(z);
    case 5: return element_atomic_mass(z);
    case 6: return element_vdw_volume(z);
    case 7: return element_sanderson_en(z);
    case 8: return element_pauling_en(z);
    case 9: return element_allred_rochow_en(z);
    case 10: return element_polarizability(z);
    case 11: return element_ionization_potential(z);
    default: return std::nullopt;
  }
}

double matrix_trace(const std::vector<double>& matrix, std::size_t n) {
  double trace = 0.0;
  for (std::size_t i = 0; i < n; ++i) trace += matrix[i * n + i];
  return trace;
}

namespace {

// The unit eigenvector of the largest eigenvalue by inverse iteration on A - sigma I, sigma
// just above that eigenvalue; the matrices here have a simple largest eigenvalue.
std::optional<std::vector<double>> LeadingEigenvector(const std::vector<double>& a, std::size_t n,
                                                      double largest) {
  // The shift is relative for large eigenvalues and absolute for small ones: 250 moves by 2.5e-7,
  // 0.5 by 1e-9. Exactly at the eigenvalue the matrix would be singular; just above it, a solve
  // stretches the wanted direction by about one over the shift.
  const double sigma = largest + 1e-9 * std::max(1.0, std::fabs(largest));
  std::vector<double> lu(a);
  for (std::size_t i = 0; i < n; ++i) lu[i * n + i] -= sigma;
  std::vector<std::size_t> pivot(n);
  // LU factorisation in place with partial pivoting: the multipliers end up below the diagonal,
  // the upper factor on and above it. Whole rows are swapped, earlier multipliers included, which
  // is why the solve below can replay all the swaps before its forward pass.
  for (std::size_t k = 0; k < n; ++k) {
    std::size_t p = k;
    for (std::size_t i = k + 1; i < n; ++i)
      if (std::fabs(lu[i * n + k]) > std::fabs(lu[p * n + k])) p = i;
    pivot[k] = p;
    if (p != k)
      for (std::size_t j = 0; j < n; ++j) std::swap(lu[k * n + j], lu[p * n + j]);
    const double diagonal = lu[k * n + k];
    // A pivot that cannot be divided by ends the attempt, and Decompose then turns to the
    // rotations.
    if (diagonal == 0.0 || !std::isfinite(diagonal)) return std::nullopt;
    for (std::size_t i = k + 1; i < n; ++i) {
      const double factor = lu[i * n + k] / diagonal;
      lu[i * n + k] = factor;
      if (factor == 0.0) continue;
      double* row = &lu[i * n];
      const double* pivotRow = &lu[k * n];
      for (std::size_t j = k + 1; j < n; ++j) row[j] -= factor * pivotRow[j];
    }
  }
  std::vector<double> x(n, 1.0 / std::sqrt(static_cast<double>(n)));
  // Each pass solves with the stored factors and normalises. A component whose eigenvalue lies
  // 0.01 below the largest shrinks by about 1e-7 per pass relative to the wanted one when the
  // shift is 1e-9, so three passes are plenty. The start vector needs some part along the wanted
  // direction.
  for (int iteration = 0; iteration < 3; ++iteration) {
    for (std::size_t k = 0; k < n; ++k) std::swap(x[k], x[pivot[k]]);
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t j = 0; j < i; ++j) x[i] -= lu[i * n + j] * x[j];
    for (std::size_t i = n; i-- > 0;) {
      for (std::size_t j = i + 1; j < n; ++j) x[i] -= lu[i * n + j] * x[j];
      x[i] /= lu[i * n + i];
    }
    double norm = 0.0;
    for (double v : x) norm += v * v;
    norm = std::sqrt(norm);
    // Written as a negation so that a NaN norm is rejected too.
    if (!(norm > 0.0) || !std::isfinite(norm)) return std::nullopt;
    for (double& v : x) v /= norm;
  }
  return x;
}

// Eigenvalues of a symmetric matrix, ascending: Householder reduction to tridiagonal form,
// then implicit QL with a deflation test against the matrix norm, which cannot stall on the
// tiny eigenvalues of wide-ranging spectra.
std::optional<std::vector<double>> LargeMatrixEigenvalues(std::vector<double> a, std::size_t n) {
  for (double value : a)
    if (!std::isfinite(value)) return std::nullopt;
  std::vector<double> d(n, 0.0), e(n, 0.0);
  // Clears the rows from the last upwards, each with one reflection. The reduction reads and
  // updates the lower triangle only, so the upper one goes stale.
  for (std::size_t i = n; i-- > 1;) {
    const std::size_t l = i - 1;
    double h = 0.0, scale = 0.0;
    if (l > 0) {
      for (std::size_t k = 0; k <= l; ++k) scale += std::fabs(a[i * n + k]);
      // A row of zeros needs no reflection. Otherwise dividing by the sum of magnitudes keeps the
      // squares in h away from overflow and underflow.
      if (scale == 0.0) {
        e[i] = a[i * n + l];
      } else {
        for (std::size_t k = 0; k <= l; ++k) {
          a[i * n + k] /= scale;
          h += a[i * n + k] * a[i * n + k];
        }
        double f = a[i * n + l];
        // g takes the sign opposite to f, so f - g adds magnitudes and loses no digits. For a row
        // (3, 4) the scale is 7, h = 25/49, f = 4/7 and g = -5/7; e[i] becomes -5, h becomes 45/49
        // and the last element 9/7.
        const double g = f >= 0.0 ? -std::sqrt(h) : std::sqrt(h);
        e[i] = scale * g;
        h -= f * g;
        a[i * n + l] = f - g;
        f = 0.0;
        // Computes A u / h into the part of e not yet in use. Row j of the symmetric matrix is
        // read along the row up to the diagonal, then down column j, so the upper triangle is
        // never touched.
        for (std::size_t j = 0; j <= l; ++j) {
          double sum = 0.0;
          for (std::size_t k = 0; k <= j; ++k) sum += a[j * n + k] * a[i * n + k];
          for (std::size_t k = j + 1; k <= l; ++k) sum += a[k * n + j] * a[i * n + k];
          e[j] = sum / h;
          f += e[j] * a[i * n + j];
        }
        const double hh = f / (h + h);
        for (std::size_t j = 0; j <= l; ++j) {
          const double fj = a[i * n + j];
          const double gj = e[j] - hh * fj;
          // Stored before the inner loop, which needs the corrected e[k] for all k up to and
          // including j.
          e[j] = gj;
          for (std::size_t k = 0; k <= j; ++k) a[j * n + k] -= fj * e[k] + gj * a[i * n + k];
        }
      }
    } else {
      e[i] = a[i * n + l];
    }
    d[i] = h;
  }
  for (std::size_t i = 0; i < n; ++i) d[i] = a[i * n + i];
  // Moves the off-diagonal down one place, so that e[i] couples d[i] with d[i + 1], as the QL loop
  // expects.
  for (std::size_t i = 1; i < n; ++i) e[i - 1] = e[i];
  if (n > 0) e[n - 1] = 0.0;
  double norm = 0.0;
  for (std::size_t i = 0; i < n; ++i) norm = std::max(norm, std::fabs(d[i]) + std::fabs(e[i]));
  // One threshold for the whole matrix: with a norm of 1000 it is about 2.2e-13. Measured against
  // two tiny neighbouring diagonal entries instead, an off-diagonal left by rounding might never
  // count as zero.
  const double tiny = std::numeric_limits<double>::epsilon() * norm;
  for (std::size_t l = 0; l < n; ++l) {
    for (int iteration = 0;; ++iteration) {
      std::size_t m = l;
      // Finds the end of the unreduced block that starts at l. When m stays at l, d[l] is
      // decoupled from the rest and is an eigenvalue.
      for (; m + 1 < n; ++m)
        if (std::fabs(e[m]) <= tiny) break;
      if (m == l) break;
      // The limit holds per eigenvalue; an empty result sends the callers to the Jacobi rotations.
      if (iteration == 200) return std::nullopt;
      // Wilkinson shift from the top 2 x 2 of the block. With both diagonal entries 2 and e[l] =
      // 1, g is 0 and r is 1, so the shift is 2 - 1 / (0 + 1) = 1, an eigenvalue of that 2 x 2.
      // copysign gives r the sign of g, so their sum cannot cancel to zero.
      double g = (d[l + 1] - d[l]) / (2.0 * e[l]);
      double r = std::hypot(g, 1.0);
      g = d[m] - d[l] + e[l] / (g + std::copysign(r, g));
      double sn = 1.0, c = 1.0, p = 0.0;
      std::size_t i = m;
      bool underflow = false;
      // Chases the rotation from m - 1 up to l. The comparison uses i before the decrement, so the
      // body never sees an index below l.
      while (i-- > l) {
        double f = sn * e[i];
        const double b = c * e[i];
        r = std::hypot(f, g);
        e[i + 1] = r;
        // Both f and g vanished, so the divisions by r are impossible. The pending p is taken off,
        // the block is cut at m, and the search for a split starts again, counted as one more
        // iteration.
        if (r == 0.0) {
          d[i + 1] -= p;
          e[m] = 0.0;
          underflow = true;
          break;
        }
        sn = f / r;
        c = g / r;
        g = d[i + 1] - p;
        r = (d[i] - g) * sn + 2.0 * c * b;
        p = sn * r;
        d[i + 1] = g + p;
        g = c * r - b;
      }
      if (underflow) continue;
      d[l] -= p;
      e[l] = g;
      e[m] = 0.0;
    }
  }
  // QL leaves the eigenvalues in no guaranteed order, while the callers take the first and last as
  // the extremes.
  std::sort(d.begin(), d.end());
  return d;
}

// Eigenvalues in the order the spectrum reads them, the positions of the smallest and the
// largest, and the unit eigenvector of the largest.
struct Decomposition {
  std::vector<double> eigenvalues;
  std::size_t kmin = 0, kmax = 0;
  std::vector<double> leading;
};

// The large path hands the solver a copy, because the untouched matrix is still needed for the
// eigenvector and, if either step fails, for the rotations.
std::optional<Decomposition> Decompose(std::vector<double> matrix, std::size_t n) {
  Decomposition d;
  if (n > kJacobiMatrixAtoms) {
    std::optional<std::vector<double>> values = LargeMatrixEigenvalues(matrix, n);
    std::optional<std::vector<double>> leading;
    if (values) leading = LeadingEigenvector(matrix, n, values->back());
    if (values && leading) {
      d.eigenvalues = std::move(*values);  // ascending
      d.kmin = 0;
      d.kmax = n - 1;
      d.leading = std::move(*leading);
      return d;
    }
    // Rotations still converge where the reduction gives up.
  }
  {
    const SymmetricEigenResult eigen = symmetric_eigen_decomposition(std::move(matrix), n);
    if (!eigen.converged) return std::nullopt;
    d.eigenvalues = eigen.eigenvalues;
    // Jacobi results are unsorted, so the extremes are searched for. Ties go to the first position
    // for the smallest and the last for the largest: 1, 3, 3 gives kmin 0 and kmax 2, as in the
    // ascending case above.
    for (std::size_t k = 0; k < n; ++k) {
      if (d.eigenvalues[k] < d.eigenvalues[d.kmin]) d.kmin = k;
      if (d.eigenvalues[k] >= d.eigenvalues[d.kmax]) d.kmax = k;
    }
    d.leading.resize(n);
    // Eigenvectors are columns of a row-major matrix, hence the stride of n.
    for (std::size_t r = 0; r < n; ++r) d.leading[r] = eigen.eigenvectors[r * n + d.kmax];
    return d;
  }
}

}  // namespace

// valid is set only at the very end, so callers must test it: after a failed decomposition SM1 is
// already filled although the rest is not. The trace has to be taken before the matrix is moved
// away.
MatrixSpectrum compute_matrix_spectrum(std::vector<double> matrix, std::size_t n,
                                       const std::vector<std::pair<std::size_t, std::size_t>>& bonds) {
  MatrixSpectrum s;
  if (n == 0 || matrix.size() != n * n) return s;
  s.SM1 = matrix_trace(matrix, n);
  const std::optional<Decomposition> d = Decompose(std::move(matrix), n);
  if (!d) return s;
  const std::vector<double>& lambda = d->eigenvalues;
  double sum = 0.0;
  for (std::size_t k = 0; k < n; ++k) sum += lambda[k];
  const double mean = sum / static_cast<double>(n);
  for (std::size_t k = 0; k < n; ++k) {
    s.SpAbs += std::fabs(lambda[k]);
    s.SpAD += std::fabs(lambda[k] - mean);
  }
  s.SpMAD = s.SpAD / static_cast<double>(n);
  s.SpMax = lambda[d->kmax];
  s.SpDiam = lambda[d->kmax] - lambda[d->kmin];
  // LogEE is log(1 + sum of exp(lambda)) with exp(a) factored out, so an eigenvalue of 1000 does
  // not overflow; the starting exp(-a) is the 1. Eigenvalues 1 and -1 give 1 + log(0.3679 + 1 +
  // 0.1353) = 1.4076, the same as log(1 + 2.7183 + 0.3679).
  const double a = std::max(s.SpMax, 0.0);
  double exponentials = std::exp(-a);
  for (std::size_t k = 0; k < n; ++k) exponentials += std::exp(lambda[k] - a);
  s.LogEE = a + std::log(exponentials);
  // An eigenvector's sign is arbitrary; the magnitudes and pairwise products below do not depend
  // on it.
  const std::vector<double>& u = d->leading;
  for (std::size_t r = 0; r < n; ++r) s.VE1 += std::fabs(u[r]);
  s.VE2 = s.VE1 / static_cast<double>(n);
  s.VE3 = std::log(0.1 * static_cast<double>(n) * s.VE1);
  // Adds 1 / sqrt(u[i] * u[j]) per bond, with the pair holding row indices of the matrix. Two
  // atoms with entries 0.7071 contribute 1 / sqrt(0.5) = 1.4142.
  for (const auto& [i, j] : bonds) s.VR1 += std::pow(u[i] * u[j], -0.5);
  s.VR2 = s.VR1 / static_cast<double>(n);
  const double scaled = 0.1 * static_cast<double>(n) * s.VR1;
  // The test also fails for NaN, which a negative product above would produce.
  if (scaled > 0.0) s.VR3 = std::log(scaled);
  s.valid = true;
  return s;
}

// Returns (smallest, largest). The rotations need a scan for both ends, the large solver delivers
// them sorted, and it works on a copy so that the rotations can still take over.
std::optional<std::pair<double, double>> extreme_eigenvalues(std::vector<double> matrix,
                                                             std::size_t n) {
  if (n == 0) return std::nullopt;
  if (n <= kJacobiMatrixAtoms) {
    const SymmetricEigenResult eigen = symmetric_eigen_decomposition(std::move(matrix), n);
    if (!eigen.converged) return std::nullopt;
    return std::make_pair(*std::min_element(eigen.eigenvalues.begin(), eigen.eigenvalues.end()),
                          *std::max_element(eigen.eigenvalues.begin(), eigen.eigenvalues.end()));
  }
  if (const std::optional<std::vector<double>> values = LargeMatrixEigenvalues(matrix, n))
    return std::make_pair(values->front(), values->back());
  const SymmetricEigenResult eigen = symmetric_eigen_decomposition(std::move(matrix), n);
  if (!eigen.converged) return std::nullopt;
  return std::make_pair(*std::min_element(eigen.eigenvalues.begin(), eigen.eigenvalues.end()),
                        *std::max_element(eigen.eigenvalues.begin(), eigen.eigenvalues.end()));
}

// Breadth-first search from atom 0. An atom is marked when queued, so it enters the queue once,
// and the final queue length is the number of atoms reached. An empty graph counts as not
// connected.
bool graph_is_connected(const HeavyAtomGraph& graph) {
  const std::size_t n = graph.adjacency.size();
  if (n == 0) return false;
  std::vector<char> seen(n, 0);
  std::vector<std::size_t> queue{0};
  seen[0] = 1;
  for (std::size_t head = 0; head < queue.size(); ++head)
    for (const auto& [next, weight] : graph.adjacency[queue[head]])
      if (!seen[next]) {
        seen[next] = 1;
        queue.push_back(next);
      }
  return queue.size() == n;
}

// Turns the graph's bonds into the index pairs compute_matrix_spectrum takes, in the same order.
std::vector<std::pair<std::size_t, std::size_t>> bond_pairs(const HeavyAtomGraph& graph) {
  std::vector<std::pair<std::size_t, std::size_t>> pairs;
  pairs.reserve(graph.bonds.size());
  for (const auto& [a, b] : graph.bonds) pairs.push_back({a, b});
  return pairs;
}

}  // namespace QvFP

// Element property tables, the per-atom vertex values (valence delta, sigma delta, intrinsic
// state), and the spectral summary that the matrix groups reduce their matrices to.

#ifndef QV_FP_MORDRED_ATOMIC_PROPERTIES_H
#define QV_FP_MORDRED_ATOMIC_PROPERTIES_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "chem/model/atom_base.h"
#include "fp/descriptors/heavy_atom_graph.h"
#include "fp/descriptors/symmetric_eigen.h"

namespace QvFP {

// Absent for an element without a value; Z is defined for every atomic number.
std::optional<double> element_atomic_number(unsigned atomicNumber);
std::optional<double> element_atomic_mass(unsigned atomicNumber);
std::optional<double> element_vdw_radius(unsigned atomicNumber);  // 1 to 103
std::optional<double> element_vdw_volume(unsigned atomicNumber);  // (4/3) pi r^3
std::optional<double> element_sanderson_en(unsigned atomicNumber);
std::optional<double> element_pauling_en(unsigned atomicNumber);
std::optional<double> element_allred_rochow_en(unsigned atomicNumber);
std::optional<double> element_polarizability(unsigned atomicNumber);
std::optional<double> element_ionization_potential(unsigned atomicNumber);

unsigned principal_quantum_number(unsigned atomicNumber);

struct AtomPropertyRecord {
  std::int32_t atomic_number = 0;
  std::int32_t formal_charge = 0;
  std::uint32_t total_h_count = 0;
  std::uint32_t heavy_degree = 0;
};
std::optional<double> atom_valence_delta(const AtomPropertyRecord& atom);
std::optional<double> atom_sigma_delta(const AtomPropertyRecord& atom);
std::optional<double> atom_intrinsic_state(const AtomPropertyRecord& atom);

// Non-hydrogen neighbours, as a double.
double sigma_delta(const QvChem::QvAtomBase& atom);
// 0 for hydrogen; absent without an outer-shell electron count or for a zero denominator.
std::optional<double> valence_delta(const QvChem::QvAtomBase& atom);

using ElementAccessor = std::optional<double> (*)(unsigned);

struct BaryszProperty {
  const char* name;
  double carbon_value;
  ElementAccessor element_accessor;
};
const std::vector<BaryszProperty>& barysz_properties();

struct BcutProperty {
  const char* name;
  unsigned index;  // what atom_property_value takes; 0 is the Gasteiger charge
};
const std::vector<BcutProperty>& bcut_properties();

// Indices 1 dv, 2 d, 3 s, 4 Z, 5 m, 6 v, 7 se, 8 pe, 9 are, 10 p, 11 i; others are absent.
std::optional<double> atom_property_value(const QvChem::QvAtomBase& atom, unsigned index);

struct MatrixSpectrum {
  double SpAbs = 0, SpMax = 0, SpDiam = 0, SpAD = 0, SpMAD = 0, LogEE = 0, SM1 = 0;
  double VE1 = 0, VE2 = 0, VE3 = 0, VR1 = 0, VR2 = 0;
  std::optional<double> VR3;
  bool valid = false;
};

// Up to this size matrices are decomposed by Jacobi rotations; larger ones by Householder
// reduction and QL, with the leading eigenvector from inverse iteration, faster at the same
// accuracy. The largest eigenvalue of the matrices here (non-negative off the diagonal,
// connected graph) is simple, so its eigenvector is unique up to a sign that no column depends
// on. Where the reduction gives up, rotations take over.
inline constexpr std::size_t kJacobiMatrixAtoms = 2;

double matrix_trace(const std::vector<double>& matrix, std::size_t n);
// Spectrum of the symmetric n x n row-major matrix; VR sums run over the bond pairs.
MatrixSpectrum compute_matrix_spectrum(std::vector<double> matrix, std::size_t n,
                                       const std::vector<std::pair<std::size_t, std::size_t>>& bonds);
// The smallest and the largest eigenvalue of a symmetric matrix.
std::optional<std::pair<double, double>> extreme_eigenvalues(std::vector<double> matrix,
                                                             std::size_t n);
bool graph_is_connected(const HeavyAtomGraph& graph);
std::vector<std::pair<std::size_t, std::size_t>> bond_pairs(const HeavyAtomGraph& graph);

}  // namespace QvFP

#endif

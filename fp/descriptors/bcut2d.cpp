#include "fp/descriptors/bcut2d.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "chem/model/element_data.h"
#include "fp/descriptors/symmetric_eigen.h"

namespace QvFP {

namespace {

constexpr double kWeights[] = {
    0,       1.008,   4.003,   6.941,   9.012,   10.812,  12.011,  14.007,  15.999,  18.998,
    20.18,   22.99,   24.305,  26.982,  28.086,  30.974,  32.067,  35.453,  39.948,  39.098,
    40.078,  44.956,  47.867,  50.944,  51.996,  54.938,  55.845,  58.933,  58.693,  63.546,
    65.39,   69.723,  72.61,   74.922,  78.96,   79.904,  83.8,    85.468,  87.62,   88.906,
    91.224,  92.906,  95.94,   98,      101.07,  102.906, 106.42,  107.868, 112.412, 114.818,
    118.711, 121.76,  127.6,   126.904, 131.29,  132.905, 137.328, 138.906, 140.116, 140.908,
    144.24,  145,     150.36,  151.964, 157.25,  158.925, 162.5,   164.93,  167.26,  168.934,
    173.04,  174.967, 178.49,  180.948, 183.84,  186.207, 190.23,  192.217, 195.078, 196.967,
    200.59,  204.383, 207.2,   208.98,  209,     210,     222,     223,     226,     227,
    232.038, 231.036, 238.029, 237,     244,     243,     247,     247,     251,     252,
    257,     258,     259,     262,     267,     268,     269,     270,     269,     278,
    281,     281,     285,     284,     289,     288,     293,     292,     294,
};

template <class Indices>
std::unordered_map<std::uint32_t, std::size_t> PositionsByIndex(const Indices& indices) {
  std::unordered_map<std::uint32_t, std::size_t> positions;
  positions.reserve(indices.size());
  for (std::size_t i = 0; i < indices.size(); ++i) positions.emplace(indices[i], i);
  return positions;
}

}  // namespace

double bcut_atomic_weight(unsigned atomicNum) {
  return atomicNum < sizeof(kWeights) / sizeof(kWeights[0]) ? kWeights[atomicNum] : 0.0;
}

BurdenEigenvalues burden_matrix_eigenvalues(const HeavyAtomGraph& graph,
                                            const std::vector<double>& property) {
  const std::size_t n = graph.atoms.size();
  if (property.size() != n) return {};
  std::vector<double> matrix(n * n, 0.001);
  for (std::size_t i = 0; i < n; ++i) {
    matrix[i * n + i] = property[i];
    for (const auto& [j, weight] : graph.adjacency[i])
      if (i < j) matrix[i * n + j] = matrix[j * n + i] = 1.0 / std::sqrt(weight);
  }
  // Only the extreme eigenvalues are needed: the tridiagonal QL solver finds them about ten
  // times faster than the Jacobi decomposition, and agrees with it to rounding.
  const std::optional<std::vector<double>> eigenvalues =
      symmetric_eigenvalues(std::move(matrix), n);
  BurdenEigenvalues result;
  if (!eigenvalues || eigenvalues->empty()) return result;
  result.low = eigenvalues->front();
  result.high = eigenvalues->back();
  result.ok = true;
  return result;
}

BCUT2DResult compute_bcut2d(const HeavyAtomGraph& graph, const GasteigerChargeResult& charges,
                            const CrippenAtomContributions& crippen) {
  const std::size_t n = graph.atoms.size();
  BCUT2DResult invalid;
  if (n == 0) return invalid;
  // Per-atom results whose vectors disagree in length cannot be joined.
  if (charges.charges.size() != charges.atom_indices.size() ||
      crippen.logp.size() != crippen.atom_indices.size() ||
      crippen.mr.size() != crippen.atom_indices.size())
    return invalid;
  for (const QvChem::QvAtomBase* atom : graph.atoms)
    if (!is_known_element_symbol(atom->GetAtomicNum())) return invalid;
  const auto chargeAt = PositionsByIndex(charges.atom_indices);
  const auto crippenAt = PositionsByIndex(crippen.atom_indices);
  std::vector<double> mass(n), charge(n), logp(n, 0.0), mr(n, 0.0);
  for (std::size_t k = 0; k < n; ++k) {
    const QvChem::QvAtomBase& atom = *graph.atoms[k];
    mass[k] = atom.GetIsotope() != 0
                  ? QvChem::QvGetIsotopicWeight(atom.GetAtomicNum(), atom.GetIsotope())
                  : bcut_atomic_weight(atom.GetAtomicNum());
    const auto c = chargeAt.find(atom.GetIdx());
    if (c == chargeAt.end() || !std::isfinite(charges.charges[c->second])) return invalid;
    charge[k] = charges.charges[c->second];
    const auto p = crippenAt.find(atom.GetIdx());
    if (p != crippenAt.end()) {
      logp[k] = crippen.logp[p->second];
      mr[k] = crippen.mr[p->second];
    }
  }
  BCUT2DResult result;
  double* slots[4][2] = {{&result.mass_high, &result.mass_low},
                         {&result.charge_high, &result.charge_low},
                         {&result.logp_high, &result.logp_low},
                         {&result.mr_high, &result.mr_low}};
  const std::vector<double>* properties[4] = {&mass, &charge, &logp, &mr};
  for (int i = 0; i < 4; ++i) {
    const BurdenEigenvalues values = burden_matrix_eigenvalues(graph, *properties[i]);
    if (!values.ok) return invalid;
    *slots[i][0] = values.high;
    *slots[i][1] = values.low;
  }
  result.valid = true;
  return result;
}

}  // namespace QvFP

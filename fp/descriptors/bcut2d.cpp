/*
 * Computes the highest and lowest eigenvalues of Burden matrices, whose diagonal holds an atomic
 * property and whose off-diagonal entries reflect the bonds between heavy atoms. Two small access
 * types give the object graph and the compact graph the same interface, so one template serves
 * both. It joins the per-atom charges and Crippen values to the heavy atoms by atom index, fills
 * four matrices and solves them together. A separate function does the same for a single matrix
 * with a property supplied by the caller.
 */
#include "fp/descriptors/bcut2d.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

#include "chem/model/element_data.h"
#include "foundation/kept_scratch.h"
#include "fp/descriptors/symmetric_eigen.h"

namespace QvFP {

namespace {

// Indexed by atomic number, from 0 to 118; entry 6, for example, is carbon's 12.011.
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

// The position of the first entry of each atom index, found by binary search in a table of
// (index, position) pairs sorted once.
class PositionTable {
 public:
  template <class Indices>
  void Assign(const Indices& indices) {
    pairs_.resize(indices.size());
    for (std::size_t i = 0; i < indices.size(); ++i) pairs_[i] = {indices[i], i};
    std::sort(pairs_.begin(), pairs_.end());
  }
  // kNone when the index is absent.
  std::size_t Find(std::uint32_t index) const {
    // Pairs sort by index and then position, and searching for position 0 lands on the first of
    // any duplicates. Indices 4, 2, 4 become (2,1), (4,0), (4,2), so Find(4) gives 0.
    const auto it = std::lower_bound(pairs_.begin(), pairs_.end(),
                                     std::pair<std::uint32_t, std::size_t>{index, 0});
    return it != pairs_.end() && it->first == index ? it->second : kNone;
  }
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  auto ScratchParts() const { return std::tie(pairs_); }

 private:
  std::vector<std::pair<std::uint32_t, std::size_t>> pairs_;
};

// The heavy atoms and weighted adjacency of either graph form, for the shared calculation.
struct HeavyGraphAccess {
  const HeavyAtomGraph& graph;
  std::size_t NumAtoms() const { return graph.atoms.size(); }
  unsigned AtomicNum(std::size_t k) const { return graph.atoms[k]->GetAtomicNum(); }
  unsigned Isotope(std::size_t k) const { return graph.atoms[k]->GetIsotope(); }
  std::uint32_t Index(std::size_t k) const { return graph.atoms[k]->GetIdx(); }
  template <class F>
  void ForEachNeighbour(std::size_t k, F&& f) const {
    for (const auto& [j, weight] : graph.adjacency[k]) f(static_cast<std::size_t>(j), weight);
  }
};

// Here k counts heavy atoms only. AtomPositions turns it into a position in the full graph, while
// Index gives the atom's own index, the one the charge and Crippen results are joined by.
struct CompactGraphAccess {
  const CompactGraph& graph;
  const CompactHeavyGraph& heavy;
  std::size_t NumAtoms() const { return heavy.NumAtoms(); }
  const CompactAtom& Atom(std::size_t k) const { return graph.Atom(heavy.AtomPositions()[k]); }
  unsigned AtomicNum(std::size_t k) const { return Atom(k).atomic_num; }
  unsigned Isotope(std::size_t k) const { return Atom(k).isotope; }
  std::uint32_t Index(std::size_t k) const { return Atom(k).index; }
  template <class F>
  void ForEachNeighbour(std::size_t k, F&& f) const {
    for (const CompactHeavyGraph::Neighbour& next : heavy.Neighbours(k))
      f(static_cast<std::size_t>(next.atom), next.weight);
  }
};

struct BcutScratch {
  PositionTable charge_at, crippen_at;
  std::vector<double> properties[4];  // mass, charge, logp, mr
  LockstepEigenvalues eigen;

  auto ScratchParts() const { return std::tie(charge_at, crippen_at, properties, eigen); }
};

// Returns the default result unless every step succeeds: at least one heavy atom, result vectors
// of matching length, known elements, a finite charge for each atom and four solved matrices. With
// a single atom each matrix is just its property, so high and low coincide.
template <class Graph>
BCUT2DResult ComputeBcut2d(const Graph& graph, const GasteigerChargeResult& charges,
                           const CrippenAtomContributions& crippen) {
  const std::size_t n = graph.NumAtoms();
  BCUT2DResult invalid;
  if (n == 0) return invalid;
  // Per-atom results whose vectors disagree in length cannot be joined.
  if (charges.charges.size() != charges.atom_indices.size() ||
      crippen.logp.size() != crippen.atom_indices.size() ||
      crippen.mr.size() != crippen.atom_indices.size())
    return invalid;
  for (std::size_t k = 0; k < n; ++k)
    if (!is_known_element_symbol(graph.AtomicNum(k))) return invalid;
  // Kept per thread within kQvKeptScratchBytes: the matrices alone take 32 bytes per atom pair.
  thread_local BcutScratch scratch;
  const QvSystem::QvScratchScope trim(scratch);
  scratch.charge_at.Assign(charges.atom_indices);
  scratch.crippen_at.Assign(crippen.atom_indices);
  std::vector<double>& mass = scratch.properties[0];
  std::vector<double>& charge = scratch.properties[1];
  std::vector<double>& logp = scratch.properties[2];
  std::vector<double>& mr = scratch.properties[3];
  // The scratch vectors still hold values from an earlier call. Mass and charge are written for
  // each atom before use, so resizing is enough; logp and mr must be zeroed, because an atom
  // without a Crippen entry is skipped below and keeps 0.
  mass.resize(n);
  charge.resize(n);
  logp.assign(n, 0.0);
  mr.assign(n, 0.0);
  for (std::size_t k = 0; k < n; ++k) {
    const unsigned z = graph.AtomicNum(k);
    const unsigned isotope = graph.Isotope(k);
    mass[k] = isotope != 0 ? QvChem::QvGetIsotopicWeight(z, isotope) : bcut_atomic_weight(z);
    const std::size_t c = scratch.charge_at.Find(graph.Index(k));
    // A missing or non-finite charge makes the whole result invalid, whereas a missing Crippen
    // entry merely counts as zero.
    if (c == PositionTable::kNone || !std::isfinite(charges.charges[c])) return invalid;
    charge[k] = charges.charges[c];
    const std::size_t p = scratch.crippen_at.Find(graph.Index(k));
    if (p != PositionTable::kNone) {
      logp[k] = crippen.logp[p];
      mr[k] = crippen.mr[p];
    }
  }
  // The four Burden matrices differ only on the diagonal and are solved together.
  LockstepEigenvalues& eigen = scratch.eigen;
  eigen.Reset(n);
  // Fills the part below the diagonal with the value for unbonded pairs. This has to come before
  // the bond loop, which overwrites the bonded ones.
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t k = 0; k < i; ++k)
      for (int m = 0; m < 4; ++m) eigen.At(m, i, k) = 0.001;
  for (std::size_t i = 0; i < n; ++i) {
    for (int m = 0; m < 4; ++m) eigen.At(m, i, i) = scratch.properties[m][i];
    graph.ForEachNeighbour(i, [&](std::size_t j, double weight) {
      // A bond appears in the lists of both its atoms; taking it from the lower position alone
      // writes it once, at row j and column i, below the diagonal.
      if (i >= j) return;
      // A weight of 1 gives 1 and a weight of 2 about 0.707, so heavier weights give smaller
      // entries.
      const double offDiagonal = 1.0 / std::sqrt(weight);
      for (int m = 0; m < 4; ++m) eigen.At(m, j, i) = offDiagonal;
    });
  }
  eigen.Solve();
  BCUT2DResult result;
  // The rows follow the order of properties: mass, charge, logp, mr. Each pair is high then low,
  // matching back() and front() of eigenvalues read as ascending.
  double* slots[4][2] = {{&result.mass_high, &result.mass_low},
                         {&result.charge_high, &result.charge_low},
                         {&result.logp_high, &result.logp_low},
                         {&result.mr_high, &result.mr_low}};
  for (int m = 0; m < 4; ++m) {
    // One failed matrix discards the values already stored for the others.
    if (!eigen.Ok(m)) return invalid;
    *slots[m][0] = eigen.Eigenvalues(m).back();
    *slots[m][1] = eigen.Eigenvalues(m).front();
  }
  result.valid = true;
  return result;
}

}  // namespace

// Numbers beyond the table give 0 instead of reading past its end.
double bcut_atomic_weight(unsigned atomic_num) {
  return atomic_num < sizeof(kWeights) / sizeof(kWeights[0]) ? kWeights[atomic_num] : 0.0;
}

// property is matched to the graph's atoms by position, not by atom index, and a length mismatch
// returns the default result. Unlike the shared calculation, this fills both halves of a full n by
// n matrix. ok is set only when the solver returns at least one eigenvalue.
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
  // Only the extreme eigenvalues are needed, which the tridiagonal QL solver finds without
  // the eigenvectors; it agrees with the Jacobi decomposition to rounding.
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
  return ComputeBcut2d(HeavyGraphAccess{graph}, charges, crippen);
}

BCUT2DResult compute_bcut2d_of_graph(const CompactGraph& graph, const CompactHeavyGraph& heavy,
                                     const GasteigerChargeResult& charges,
                                     const CrippenAtomContributions& crippen) {
  return ComputeBcut2d(CompactGraphAccess{graph, heavy}, charges, crippen);
}

}  // namespace QvFP

/*
 * Computes complexity indices of a heavy-atom graph with dense matrices and an entropy helper.
 * Balaban's J and the Bertz index both read a row-major distance matrix, which must come from the
 * same graph, so one matrix can serve both. The Ipc values need no distances; they come from the
 * characteristic polynomial of the adjacency matrix. Distances and polynomial each hold n x n
 * doubles, and the distance step takes cubic time, so cost grows quickly with the number of atoms.
 */
#include "fp/sources/rdkit_graph_complexity.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <unordered_map>

namespace QvFP {

namespace {

// Shannon entropy in bits of the values taken as weights: {2, 2} gives 1 and {4} gives 0. An empty
// or all-zero input returns 0 instead of dividing by zero.
template <class Values>
double Entropy(const Values& values) {
  double sum = 0.0;
  for (const double x : values) sum += x;
  if (sum == 0.0) return 0.0;
  double entropy = 0.0;
  for (const double x : values) {
    const double p = x / sum;
    // Zero weights are skipped because 0 * log2(0) would be NaN.
    if (p > 0) entropy -= p * std::log2(p);
  }
  return entropy;
}

// Atoms whose sorted distance rows (the first 100 entries) agree to four decimals share a
// class, numbered from 1 in order of first appearance. Distances are sums of 1, 1/2, 1/3 and
// 2/3, never halfway between two four-decimal texts, so rounding to 1e-4 decides the same as
// comparing the four-decimal texts; every infinity compares equal.
std::vector<std::uint32_t> SymmetryClasses(std::size_t n, const std::vector<double>& distances) {
  struct KeyHash {
    std::size_t operator()(const std::vector<std::int64_t>& key) const {
      std::size_t h = key.size();
      for (const std::int64_t v : key) h = h * 1000003u ^ static_cast<std::size_t>(v);
      return h;
    }
  };
  // Rounding an infinity to an integer has no defined result, so unreachable atoms get a marker of
  // their own.
  constexpr std::int64_t kInfinite = std::numeric_limits<std::int64_t>::max();
  std::unordered_map<std::vector<std::int64_t>, std::uint32_t, KeyHash> seen;
  std::vector<std::uint32_t> classes(n);
  std::vector<double> row(n);
  for (std::size_t i = 0; i < n; ++i) {
    std::copy(distances.begin() + i * n, distances.begin() + (i + 1) * n, row.begin());
    // The whole row is sorted before it is cut, so the key holds the 100 smallest distances rather
    // than the first 100 by atom index.
    std::sort(row.begin(), row.end());
    const std::size_t kept = std::min<std::size_t>(n, 100);
    std::vector<std::int64_t> key(kept);
    for (std::size_t j = 0; j < kept; ++j)
      key[j] = std::isinf(row[j]) ? kInfinite : std::llround(row[j] * 10000.0);
    // The new number is worked out before the insertion, so the first key gets 1. For a key
    // already present, emplace changes nothing and returns the entry with its old class.
    const auto [it, added] =
        seen.emplace(std::move(key), static_cast<std::uint32_t>(seen.size() + 1));
    classes[i] = it->second;
  }
  return classes;
}

}  // namespace

std::vector<double> rdkit_bond_order_distance_matrix(const HeavyAtomGraph& graph) {
  const std::size_t n = graph.adjacency.size();
  std::vector<double> d(n * n, std::numeric_limits<double>::infinity());
  for (std::size_t i = 0; i < n; ++i) {
    d[i * n + i] = 0.0;
    // A bond of weight 2 has length 0.5. The minimum keeps the shorter length if a neighbour is
    // listed twice.
    for (const auto& [j, w] : graph.adjacency[i]) d[i * n + j] = std::min(d[i * n + j], 1.0 / w);
  }
  // Floyd-Warshall: after step k, each entry is the shortest path whose inner atoms have indices
  // up to k. The k loop must therefore stay outermost.
  for (std::size_t k = 0; k < n; ++k) {
    const double* rowK = &d[k * n];
    for (std::size_t i = 0; i < n; ++i) {
      const double dik = d[i * n + k];
      if (std::isinf(dik)) continue;  // nothing passes through k from i
      double* rowI = &d[i * n];
      for (std::size_t j = 0; j < n; ++j)
        if (rowI[j] > dik + rowK[j]) rowI[j] = dik + rowK[j];
    }
  }
  return d;
}

// For a six-ring with weights of 1.5, bonds are 2/3 long and each row sums to 6. Six bonds add 1/6
// each, so the sum is 1, and with q = 6 and mu = 2 the result is 3. Between separate fragments the
// row sums are infinite, so the bond terms vanish.
double rdkit_balaban_j(const HeavyAtomGraph& graph, const std::vector<double>& distances) {
  const std::size_t n = graph.adjacency.size();
  if (n == 0) return 0.0;
  std::vector<double> rowSums(n, 0.0);
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < n; ++j) rowSums[i] += distances[i * n + j];
  double sum = 0.0;
  for (const auto& [a, b] : graph.bonds) sum += 1.0 / std::sqrt(rowSums[a] * rowSums[b]);
  // Signed arithmetic is needed because q can be smaller than n. Two fragments without rings have
  // q = n - 2, so mu is 0 and the division must be skipped.
  const std::int32_t q = static_cast<std::int32_t>(graph.bonds.size());
  const std::int32_t mu = q - static_cast<std::int32_t>(n) + 2;
  return mu != 0 ? static_cast<double>(q) / mu * sum : 0.0;
}

// Adds an atom-type term and a bond-connection term. Connections are grouped by the symmetry
// classes of the atoms involved, so equivalent ones pool their weight before the entropy is taken.
double rdkit_bertz_ct(const HeavyAtomGraph& graph, const std::vector<double>& distances) {
  const std::size_t n = graph.adjacency.size();
  if (n < 2) return 0.0;
  const std::vector<std::uint32_t> classes = SymmetryClasses(n, distances);
  std::map<int, double> atomTypes;
  // Two-class keys end in 0, which sorts them before the three-class keys they begin.
  std::map<std::array<std::uint32_t, 3>, double> connections;
  std::vector<std::pair<std::uint64_t, double>> sorted;
  for (std::size_t g = 0; g < n; ++g) {
    atomTypes[static_cast<int>(graph.atoms[g]->GetAtomicNum())] += 1.0;
    sorted = graph.adjacency[g];
    // A fixed neighbour order makes the floating-point sums independent of how the adjacency list
    // was filled.
    std::sort(sorted.begin(), sorted.end(),
              [](const auto& x, const auto& y) { return x.first < y.first; });
    const std::uint32_t v = classes[g];
    for (std::size_t e = 0; e < sorted.size(); ++e) {
      const auto [a, w] = sorted[e];
      const std::uint32_t G = classes[a];
      // The test a > g takes each bond from one end only. A multiple bond adds w(w - 1)/2: 1 for a
      // double bond, 3 for a triple and 0.375 for weight 1.5.
      if (w > 1 && a > g) connections[{std::min(G, v), std::max(G, v), 0}] += (w - 1) * w * 0.5;
      for (std::size_t f = e + 1; f < sorted.size(); ++f) {
        const std::uint32_t J = classes[sorted[f].first];
        // Two bonds meeting at g add the product of their weights. The centre class stays in the
        // middle and the outer two are ordered, so both reading directions share a key.
        connections[{std::min(J, G), v, std::max(J, G)}] += w * sorted[f].second;
      }
    }
  }
  // Without any connection, as with two atoms joined by a single bond, log2(0) would turn the
  // total into NaN. The placeholder makes the second term 0: for one C and one O the result is 2 *
  // 1 + 0 = 2.
  if (connections.empty()) connections[{0, 0, 0}] = 1.0;
  std::vector<double> values, types;
  double total = 0.0;
  for (const auto& [key, value] : connections) {
    values.push_back(value);
    total += value;
  }
  for (const auto& [z, count] : atomTypes) types.push_back(count);
  return static_cast<double>(n) * Entropy(types) + total * (std::log2(total) + Entropy(values));
}

// Faddeev-LeVerrier recurrence: coefficient k comes from the trace of M divided by k. For two
// bonded atoms the traces are 0 and 2, so t is 0 and then 1, giving 1, 0, -1, that is x^2 - 1.
// Bond weights are ignored.
std::vector<double> adjacency_characteristic_polynomial(const HeavyAtomGraph& graph) {
  const std::size_t n = graph.adjacency.size();
  std::vector<double> coefficients(n + 1, 0.0);
  coefficients[0] = 1.0;
  // M starts as A; each step M = A (M - t I), multiplying by the sparse rows of A.
  std::vector<double> m(n * n, 0.0), next(n * n);
  for (std::size_t i = 0; i < n; ++i)
    for (const auto& entry : graph.adjacency[i]) m[i * n + entry.first] = 1.0;
  for (std::size_t k = 1; k <= n; ++k) {
    double trace = 0.0;
    for (std::size_t i = 0; i < n; ++i) trace += m[i * n + i];
    const double t = trace / static_cast<double>(k);
    coefficients[k] = t;
    if (k == n) break;
    for (std::size_t i = 0; i < n; ++i) m[i * n + i] -= t;
    // After the swap, next holds the matrix of the step before, and the loop below only adds to
    // it.
    std::fill(next.begin(), next.end(), 0.0);
    for (std::size_t i = 0; i < n; ++i) {
      double* out = &next[i * n];
      for (const auto& entry : graph.adjacency[i]) {
        const double* in = &m[entry.first * n];
        for (std::size_t j = 0; j < n; ++j) out[j] += in[j];
      }
    }
    m.swap(next);
  }
  // The recurrence needs t with a positive sign, so the signs are flipped once at the end; the
  // leading 1 stays.
  for (std::size_t k = 1; k <= n; ++k) coefficients[k] = -coefficients[k];
  return coefficients;
}

// Two bonded atoms have the magnitudes 1, 0, 1: the sum is 2 and the entropy 1, so ipc is 2 and
// average is 1. An empty graph returns zeros.
IpcValues rdkit_ipc_values(const HeavyAtomGraph& graph) {
  if (graph.adjacency.empty()) return {};
  std::vector<double> magnitudes = adjacency_characteristic_polynomial(graph);
  double sum = 0.0;
  for (double& a : magnitudes) {
    a = std::fabs(a);
    sum += a;
  }
  const double entropy = Entropy(magnitudes);
  return {entropy * sum, entropy};
}

double rdkit_ipc(const HeavyAtomGraph& graph, bool average) {
  const IpcValues values = rdkit_ipc_values(graph);
  return average ? values.average : values.ipc;
}

}  // namespace QvFP

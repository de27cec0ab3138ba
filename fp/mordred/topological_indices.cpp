/*
 * Computes classic graph indices from the heavy-atom graph, its distance matrix, or plain path
 * counts. The functions are independent of each other and keep no state; those taking both graph
 * and matrix index them with the same atom numbers, so the two must describe the same molecule.
 * Cases where a formula would divide by zero are handled per index, by leaving the value unset or
 * returning 0.
 */
#include "fp/mordred/topological_indices.h"

#include <algorithm>
#include <cmath>

namespace QvFP {

namespace {

std::int64_t Eccentricity(const std::vector<std::uint64_t>& row) {
  std::uint64_t largest = 0;
  for (std::uint64_t d : row) largest = std::max(largest, d);
  return static_cast<std::int64_t>(largest);
}

}  // namespace

// Reads only the upper triangle, so each pair counts once. A chain of four atoms gives path 3 * 1
// + 2 * 2 + 3 = 10 and polarity 1.
WienerValues wiener_indices(const DistanceMatrix& distances) {
  WienerValues values;
  const std::size_t n = distances.size();
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = i + 1; j < n; ++j) {
      values.path += static_cast<std::int64_t>(distances[i][j]);
      if (distances[i][j] == 3) ++values.polarity;
    }
  return values;
}

// Sums degree times eccentricity over the atoms.
std::int64_t eccentric_connectivity_index(const HeavyAtomGraph& graph,
                                          const DistanceMatrix& distances) {
  std::int64_t sum = 0;
  for (std::size_t i = 0; i < distances.size(); ++i)
    sum += static_cast<std::int64_t>(graph.adjacency[i].size()) * Eccentricity(distances[i]);
  return sum;
}

TopologicalIndexValues topological_index_values(const DistanceMatrix& distances) {
  TopologicalIndexValues values;
  if (distances.empty()) return values;
  std::int64_t diameter = 0;
  // Row 0 seeds the minimum, which is why an empty matrix has to return first.
  std::int64_t radius = Eccentricity(distances[0]);
  for (const std::vector<std::uint64_t>& row : distances) {
    const std::int64_t e = Eccentricity(row);
    diameter = std::max(diameter, e);
    radius = std::min(radius, e);
  }
  values.diameter = diameter;
  values.radius = radius;
  const double d = static_cast<double>(diameter);
  const double r = static_cast<double>(radius);
  if (radius != 0) values.shape_index = (d - r) / r;
  if (diameter != 0) values.petitjean_index = (d - r) / d;
  return values;
}

std::optional<double> balaban_j(const HeavyAtomGraph& graph, const DistanceMatrix& distances) {
  const std::size_t n = distances.size();
  if (n == 0) return std::nullopt;
  std::vector<double> rowSums(n, 0.0);
  for (std::size_t i = 0; i < n; ++i) {
    std::uint64_t sum = 0;
    for (std::uint64_t d : distances[i]) sum += d;
    rowSums[i] = static_cast<double>(sum);
  }
  double s = 0.0;
  for (const auto& [a, b] : graph.bonds) s += 1.0 / std::sqrt(rowSums[a] * rowSums[b]);
  const double m = static_cast<double>(graph.bonds.size());
  // For a connected graph this is the number of independent rings plus one. A chain of three atoms
  // has row sums 3, 2, 3, so s = 2 / sqrt(6), mu = 1 and J = 2 * 0.816 = 1.633.
  const double mu = m - static_cast<double>(n) + 2.0;
  // Disconnected graphs can reach mu = 0, as two lone atoms do with 0 - 2 + 2; the result is then
  // 0.
  return mu != 0.0 ? (m / mu) * s : 0.0;
}

AbcValues abc_indices(const HeavyAtomGraph& graph, const DistanceMatrix& distances) {
  AbcValues values;
  const std::size_t n = distances.size();
  for (const auto& [a, b] : graph.bonds) {
    const double da = static_cast<double>(graph.adjacency[a].size());
    const double db = static_cast<double>(graph.adjacency[b].size());
    values.abc += std::sqrt((da + db - 2.0) / (da * db));
    std::uint64_t na = 0, nb = 0;
    for (std::size_t i = 0; i < n; ++i) {
      // Atoms equally far from both ends count for neither. Each end is nearest to itself, so na
      // and nb are at least 1 and the division below is defined. In a triangle the third atom
      // ties, leaving 1 and 1 and a term of 0.
      if (distances[a][i] < distances[b][i]) ++na;
      else if (distances[b][i] < distances[a][i]) ++nb;
    }
    const double x = static_cast<double>(na), y = static_cast<double>(nb);
    values.abcgg += std::sqrt((x + y - 2.0) / (x * y));
  }
  return values;
}

ZagrebValues zagreb_values(const HeavyAtomGraph& graph) {
  ZagrebValues values;
  double modified = 0.0;
  bool isolated = false;
  for (const auto& neighbours : graph.adjacency) {
    const double d = static_cast<double>(neighbours.size());
    values.zagreb1 += d * d;
    // An atom without neighbours has no reciprocal degree, so one such atom leaves
    // modified_zagreb1 unassigned while the other sums go on.
    if (neighbours.empty()) isolated = true;
    else modified += 1.0 / (d * d);
  }
  if (!isolated) values.modified_zagreb1 = modified;
  for (const auto& [a, b] : graph.bonds) {
    const double p = static_cast<double>(graph.adjacency[a].size()) *
                     static_cast<double>(graph.adjacency[b].size());
    values.zagreb2 += p;
    values.modified_zagreb2 += 1.0 / p;
  }
  return values;
}

std::optional<double> vertex_adjacency_information(const HeavyAtomGraph& graph) {
  // The logarithm of zero bonds is not finite. One bond gives 1, eight give 4.
  if (graph.bonds.empty()) return std::nullopt;
  return 1.0 + std::log2(static_cast<double>(graph.bonds.size()));
}

// Each index is assigned only if paths of its length exist, since the squared count is the
// divisor.
KappaValues kappa_shape_indices(std::uint64_t atoms, std::uint64_t paths1, std::uint64_t paths2,
                                std::uint64_t paths3) {
  KappaValues values;
  // Converting first keeps differences such as a - 3 from wrapping around in unsigned arithmetic.
  const double a = static_cast<double>(atoms);
  const double p1 = static_cast<double>(paths1), p2 = static_cast<double>(paths2),
               p3 = static_cast<double>(paths3);
  if (paths1 != 0) values.kier1 = a * (a - 1) * (a - 1) / (p1 * p1);
  if (paths2 != 0) values.kier2 = (a - 1) * (a - 2) * (a - 2) / (p2 * p2);
  // The even-atom form keeps the published definition, not the one of the other kappa set.
  if (paths3 != 0)
    values.kier3 = atoms % 2 == 1 ? (a - 1) * (a - 3) * (a - 3) / (p3 * p3)
                                  : (a - 3) * (a - 2) * (a - 2) / (p3 * p3);
  return values;
}

}  // namespace QvFP

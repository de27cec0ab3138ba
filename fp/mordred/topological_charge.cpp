/*
 * Measures how unevenly charge terms spread over atom pairs, grouped by topological distance. Each
 * pair's term is the difference of two neighbour sums over reciprocal squared distances; its size
 * is added to the pair's lag, then averaged. The group function writes a raw and a mean column per
 * lag and one global total.
 */
#include "fp/mordred/topological_charge.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "fp/mordred/mordred_groups.h"

namespace QvFP {

namespace {

double ReciprocalSquare(std::uint64_t d) {
  // The diagonal of the distance matrix is 0 and must add nothing instead of dividing by zero.
  if (d == 0) return 0.0;
  const double x = static_cast<double>(d);
  return 1.0 / (x * x);
}

// Row i of A R at column j: R summed over the neighbours of i.
double NeighbourSum(const HeavyAtomGraph& graph, const DistanceMatrix& distances, std::size_t i,
                    std::size_t j) {
  double sum = 0.0;
  for (const auto& entry : graph.adjacency[i]) sum += ReciprocalSquare(distances[entry.first][j]);
  return sum;
}

}  // namespace

TopologicalChargeResult topological_charge_indices(const HeavyAtomGraph& graph,
                                                   const DistanceMatrix& distances) {
  TopologicalChargeResult result;
  const std::size_t n = distances.size();
  if (n < 2) return result;
  // Only pairs within the largest lag are read, so C is formed entry by entry for them alone.
  std::array<std::uint32_t, kMaxChargeLag + 1> pairs{};
  for (std::size_t i = 1; i < n; ++i)
    for (std::size_t k = 0; k < i; ++k) {
      const std::uint64_t d = distances[i][k];
      // This also guards the arrays, whose last index is kMaxChargeLag.
      if (d < 1 || d > kMaxChargeLag) continue;
      const double c =
          NeighbourSum(graph, distances, i, k) - NeighbourSum(graph, distances, k, i);
      // Swapping i and k flips the sign of c, so the absolute value makes the sum independent of
      // atom numbering. In a chain of three atoms both bonded pairs give 0.25 in size and the end
      // pair gives 0, so raw[1] = 0.5, mean[1] = 0.25 and the total is 0.25.
      result.raw[d] += std::fabs(c);
      ++pairs[d];
    }
  for (unsigned d = 1; d <= kMaxChargeLag; ++d)
    if (pairs[d] != 0) {
      result.mean[d] = result.raw[d] / pairs[d];
      result.global += result.mean[d];
    }
  return result;
}

void compute_topological_charge_group(const QvChem::QvMolBase&, ComputeContext& context,
                                      MordredGroupArtifacts&, const ColumnRequest&,
                                      RequestGatedBuilder& builder) {
  const TopologicalChargeResult result =
      topological_charge_indices(context.HeavyAtomGraph(), context.DistanceMatrix());
  for (unsigned d = 1; d <= kMaxChargeLag; ++d) {
    builder.SetFloat("GGI" + std::to_string(d), result.raw[d]);
    builder.SetFloat("JGI" + std::to_string(d), result.mean[d]);
  }
  builder.SetFloat("JGT10", result.global);
}

}  // namespace QvFP

#include "fp/mordred/walk_counts.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "fp/mordred/matrix_spectra.h"  // kMaxMatrixAtoms
#include "fp/mordred/mordred_groups.h"

namespace QvFP {

namespace {

// next = A x over the graph's bonds, one entry per bond end.
void MultiplyByAdjacency(const HeavyAtomGraph& graph, const std::vector<double>& x,
                         std::vector<double>& next) {
  for (std::size_t i = 0; i < x.size(); ++i) {
    double sum = 0.0;
    for (const auto& entry : graph.adjacency[i]) sum += x[entry.first];
    next[i] = sum;
  }
}

}  // namespace

std::optional<WalkCountResult> count_walks(const HeavyAtomGraph& graph) {
  const std::size_t n = graph.adjacency.size();
  if (n > kMaxMatrixAtoms) return std::nullopt;
  // The entry sums of A^k are 1' A^k 1 and the diagonal entries e_i' A^k e_i, so walking
  // vectors over the bonds replaces the dense powers. Every value is an integer far below
  // 2^53, so the sums are exact in any order.
  std::array<double, kMaxWalkLength + 1> entrySum{}, trace{};
  std::vector<double> x(n, 1.0), next(n);
  for (unsigned k = 1; k <= kMaxWalkLength; ++k) {
    MultiplyByAdjacency(graph, x, next);
    x.swap(next);
    for (const double v : x) entrySum[k] += v;
  }
  for (std::size_t start = 0; start < n; ++start) {
    std::fill(x.begin(), x.end(), 0.0);
    x[start] = 1.0;
    for (unsigned k = 1; k <= kMaxWalkLength; ++k) {
      MultiplyByAdjacency(graph, x, next);
      x.swap(next);
      trace[k] += x[start];
    }
  }

  WalkCountResult result;
  result.total_walks = static_cast<double>(n);
  result.total_self_returning = static_cast<double>(n);
  for (unsigned k = 1; k <= kMaxWalkLength; ++k) {
    result.walks[k] = k == 1 ? entrySum[k] * 0.5 : std::log(entrySum[k] + 1.0);
    result.total_walks += result.walks[k];
    if (k >= 2) {
      result.self_returning[k] = std::log(trace[k] + 1.0);
      result.total_self_returning += result.self_returning[k];
    }
  }
  return result;
}

void compute_walk_count_group(const QvChem::QvMolBase&, ComputeContext& context,
                              MordredGroupArtifacts&, const ColumnRequest&,
                              RequestGatedBuilder& builder) {
  const std::optional<WalkCountResult> result = count_walks(context.HeavyAtomGraph());
  if (!result) return;
  char name[8];
  for (unsigned k = 1; k <= kMaxWalkLength; ++k) {
    std::snprintf(name, sizeof name, "MWC%02u", k);
    builder.SetFloat(name, result->walks[k]);
  }
  builder.SetFloat("TMWC10", result->total_walks);
  for (unsigned k = 2; k <= kMaxWalkLength; ++k) {
    std::snprintf(name, sizeof name, "SRW%02u", k);
    builder.SetFloat(name, result->self_returning[k]);
  }
  builder.SetFloat("TSRW10", result->total_self_returning);
}

}  // namespace QvFP

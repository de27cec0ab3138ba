#include "fp/mordred/path_counts.h"

#include <vector>

namespace QvFP {

namespace {

// One depth-first walk from a start atom serves every length at once: the paths of each
// length are met in the same order as a walk cut at that length would meet them, so the
// weight sums add in the same order.
struct PathWalk {
  const HeavyAtomGraph& graph;
  std::vector<char> visited;
  std::array<std::uint64_t, kMaxPathLength + 1> count{};
  std::array<double, kMaxPathLength + 1> pi{};
  std::uint64_t steps = 0;
  std::uint64_t budget;

  bool Extend(std::uint64_t atom, unsigned length, double weight) {
    for (const auto& [next, bondWeight] : graph.adjacency[atom]) {
      if (visited[next]) continue;
      if (++steps > budget) return false;
      const double product = weight * bondWeight;
      ++count[length + 1];
      pi[length + 1] += product;
      if (length + 1 < kMaxPathLength) {
        visited[next] = 1;
        const bool ok = Extend(next, length + 1, product);
        visited[next] = 0;
        if (!ok) return false;
      }
    }
    return true;
  }
};

}  // namespace

PathCountResult count_paths(const HeavyAtomGraph& graph, std::uint64_t stepBudget) {
  const std::size_t n = graph.atoms.size();
  PathCountResult result;
  PathWalk walk{graph, std::vector<char>(n, 0), {}, {}, 0, stepBudget};
  for (std::size_t start = 0; start < n; ++start) {
    walk.visited[start] = 1;
    const bool ok = walk.Extend(start, 0, 1.0);
    walk.visited[start] = 0;
    if (!ok) {
      result.complete = false;
      return result;
    }
  }
  result.total_count = n;
  result.total_pi = static_cast<double>(n);
  for (unsigned length = 1; length <= kMaxPathLength; ++length) {
    result.count[length] = walk.count[length] >> 1;  // each path is found from both ends
    result.pi[length] = walk.pi[length] * 0.5;
    result.total_count += result.count[length];
    result.total_pi += result.pi[length];
  }
  return result;
}

}  // namespace QvFP

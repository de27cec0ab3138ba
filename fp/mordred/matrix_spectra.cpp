/*
 * Builds square matrices over the heavy atoms of a molecule and passes them to eigenvalue
 * routines, for a full spectrum or just the two extreme eigenvalues. A graph that is too large or
 * disconnected, or an unusable atom value, ends in an invalid or empty result. The detour matrix
 * takes the most steps: the graph is split into biconnected blocks, the longest simple paths are
 * searched inside each block under one shared step budget, and the block matrices are joined at
 * their common atoms. Inside a block atoms have local positions; the finished matrices use the
 * positions of the graph.
 */
#include "fp/mordred/matrix_spectra.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace QvFP {

namespace {

// The size test comes first, so an oversized graph is turned away without a connectivity walk.
bool SpectrumApplies(const HeavyAtomGraph& graph) {
  return graph.atoms.size() <= kMaxMatrixAtoms && graph_is_connected(graph);
}

// Longest simple paths from each block atom, over local block positions.
struct BlockSearch {
  const std::vector<std::vector<std::size_t>>& neighbours;
  std::vector<char> onPath;
  std::vector<std::int64_t>& matrix;
  std::size_t k;
  DetourSearchBudget& budget;

  // Counts one step per atom put on a path. The number of simple paths can grow exponentially in
  // fused rings, so this count is what bounds the running time.
  bool Step() {
    if (budget.used >= budget.limit) return false;
    ++budget.used;
    return true;
  }

  // Backtracking search over all simple paths from start; depth is the number of bonds up to
  // current. A false result means the budget ran out, and the matrix is then incomplete and must
  // not be used.
  bool Extend(std::size_t start, std::size_t current, std::int64_t depth) {
    for (std::size_t w : neighbours[current]) {
      if (onPath[w]) continue;
      if (!Step()) return false;
      onPath[w] = 1;
      // Each arrival at w is a complete simple path from start, so the entry is raised here and
      // not just at dead ends. In a ring of three atoms each start takes 4 steps and finds a
      // longest path of 2 bonds to both others.
      std::int64_t& entry = matrix[start * k + w];
      entry = std::max(entry, depth + 1);
      const bool ok = Extend(start, w, depth + 1);
      // Taken off the path before the result is looked at, so that other branches can pass through
      // w.
      onPath[w] = 0;
      if (!ok) return false;
    }
    return true;
  }
};

// Depth-first split into biconnected blocks. disc is the visiting number, with 0 for not yet
// visited, and low is the smallest visiting number found reachable from an atom's subtree by an
// edge back up. Edges wait on the stack until their block is closed.
struct BlockSplit {
  const std::vector<std::vector<std::size_t>>& neighbours;
  std::vector<std::size_t> disc, low;
  std::vector<std::pair<std::size_t, std::size_t>> stack;
  std::vector<DetourBlock> blocks;
  std::size_t counter = 0;

  void Visit(std::size_t a, std::size_t parent) {
    disc[a] = low[a] = ++counter;
    for (std::size_t w : neighbours[a]) {
      const std::pair<std::size_t, std::size_t> edge{std::min(a, w), std::max(a, w)};
      if (disc[w] == 0) {
        stack.push_back(edge);
        Visit(w, a);
        low[a] = std::min(low[a], low[w]);
        // Nothing below w reaches above a, so a separates that part from the rest, or is the root.
        // The edges stacked since a-w, and that edge itself, form one block. For ring 0, 1, 2 with
        // atom 3 on atom 2, walked from 0 with ascending neighbours, the bond 2-3 closes first and
        // the ring second.
        if (low[w] >= disc[a]) {
          DetourBlock block;
          while (!stack.empty()) {
            const auto top = stack.back();
            stack.pop_back();
            block.push_back(top);
            if (top == edge) break;
          }
          blocks.push_back(std::move(block));
        }
      } else if (w != parent && disc[w] < disc[a]) {
        // An edge back to an earlier atom is stacked from its later end only; the visiting-number
        // test above skips it when seen from the other end, so no edge enters a block twice.
        stack.push_back(edge);
        low[a] = std::min(low[a], disc[w]);
      }
    }
  }
};

}  // namespace

MatrixSpectrum adjacency_matrix_spectrum(const HeavyAtomGraph& graph) {
  if (!SpectrumApplies(graph)) return {};
  const std::size_t n = graph.atoms.size();
  std::vector<double> matrix(n * n, 0.0);
  // Both halves are filled with 1 whatever the bond order, so the matrix is symmetric and
  // unweighted.
  for (const auto& [i, j] : graph.bonds) matrix[i * n + j] = matrix[j * n + i] = 1.0;
  return compute_matrix_spectrum(std::move(matrix), n, bond_pairs(graph));
}

MatrixSpectrum distance_matrix_spectrum(const HeavyAtomGraph& graph,
                                        const DistanceMatrix& distances) {
  if (!SpectrumApplies(graph)) return {};
  const std::size_t n = graph.atoms.size();
  // The rows are laid end to end, so distances must have n rows of n entries in the atom order of
  // the graph.
  std::vector<double> matrix;
  matrix.reserve(n * n);
  for (const std::vector<std::uint64_t>& row : distances)
    for (std::uint64_t d : row) matrix.push_back(static_cast<double>(d));
  return compute_matrix_spectrum(std::move(matrix), n, bond_pairs(graph));
}

std::vector<DetourBlock> biconnected_blocks(const HeavyAtomGraph& graph) {
  const std::size_t n = graph.adjacency.size();
  std::vector<std::vector<std::size_t>> neighbours(n);
  for (std::size_t i = 0; i < n; ++i)
    for (const auto& [j, weight] : graph.adjacency[i]) neighbours[i].push_back(j);
  BlockSplit split{neighbours, std::vector<std::size_t>(n, 0), std::vector<std::size_t>(n, 0),
                   {}, {}, 0};
  // Starting from each unvisited atom covers disconnected graphs too. The parent n is no atom's
  // position, so the root has no parent edge to skip. An atom without bonds yields no block.
  for (std::size_t root = 0; root < n; ++root)
    if (split.disc[root] == 0) split.Visit(root, n);
  return std::move(split.blocks);
}

std::optional<BlockDetour> block_longest_paths(const DetourBlock& block, std::size_t n,
                                               DetourSearchBudget& budget) {
  BlockDetour result;
  for (const auto& [u, v] : block) {
    if (u >= n || v >= n) return std::nullopt;
    result.atoms.push_back(u);
    result.atoms.push_back(v);
  }
  // Each atom occurs once per edge in the list. Sorting and removing repeats gives the ascending
  // order that the binary search in local depends on.
  std::sort(result.atoms.begin(), result.atoms.end());
  result.atoms.erase(std::unique(result.atoms.begin(), result.atoms.end()), result.atoms.end());
  const std::size_t k = result.atoms.size();
  const auto local = [&](std::size_t atom) {
    return static_cast<std::size_t>(
        std::lower_bound(result.atoms.begin(), result.atoms.end(), atom) - result.atoms.begin());
  };
  // Neighbour lists in edge order, as the walk must meet them.
  std::vector<std::vector<std::size_t>> neighbours(k);
  for (const auto& [u, v] : block) {
    neighbours[local(u)].push_back(local(v));
    neighbours[local(v)].push_back(local(u));
  }
  // -1 marks a pair for which no path has been found.
  result.matrix.assign(k * k, -1);
  BlockSearch search{neighbours, std::vector<char>(k, 0), result.matrix, k, budget};
  for (std::size_t s = 0; s < k; ++s) {
    result.matrix[s * k + s] = 0;
    // The start is put on the path so that no walk returns to it, which keeps its diagonal entry
    // at 0.
    search.onPath[s] = 1;
    if (!search.Extend(s, s, 0)) return std::nullopt;
    search.onPath[s] = 0;
  }
  for (std::size_t a = 0; a < k; ++a)
    for (std::size_t b = a + 1; b < k; ++b) {
      // Both directions take the larger value, which makes the matrix symmetric. In a six-membered
      // ring, neighbours end at 5, atoms two bonds apart at 4 and opposite atoms at 3.
      const std::int64_t longest = std::max(result.matrix[a * k + b], result.matrix[b * k + a]);
      result.matrix[a * k + b] = result.matrix[b * k + a] = longest;
    }
  return result;
}

// Every atom position in the blocks must be below n, since it indexes the n x n result directly.
// Entries start at -1 and are filled as atoms join.
std::optional<std::vector<double>> merge_block_detours(std::vector<BlockDetour> blocks,
                                                       std::size_t n) {
  if (blocks.empty()) return std::nullopt;
  std::vector<char> inMerged(n, 0);
  std::vector<std::size_t> merged;  // atoms of the merged part, in joining order
  std::vector<std::int64_t> detour(n * n, -1);
  {
    const BlockDetour& last = blocks.back();
    for (std::size_t a = 0; a < last.atoms.size(); ++a) {
      inMerged[last.atoms[a]] = 1;
      merged.push_back(last.atoms[a]);
      for (std::size_t b = 0; b < last.atoms.size(); ++b)
        detour[last.atoms[a] * n + last.atoms[b]] = last.At(a, b);
    }
    blocks.pop_back();
  }
  while (!blocks.empty()) {
    // The first block from the back that meets the merged part in exactly one atom.
    std::size_t chosen = blocks.size();
    // Requiring exactly one shared atom means that a block waits until a neighbouring block has
    // joined, so the blocks may come in any workable order.
    for (std::size_t k = blocks.size(); k-- > 0;) {
      std::size_t shared = 0;
      for (std::size_t a : blocks[k].atoms)
        if (inMerged[a]) ++shared;
      if (shared == 1) {
        chosen = k;
        break;
      }
    }
    if (chosen == blocks.size()) return std::nullopt;  // nothing joins: no matrix, no loop
    const BlockDetour block = std::move(blocks[chosen]);
    blocks.erase(blocks.begin() + static_cast<std::ptrdiff_t>(chosen));
    std::size_t m = 0;  // local position of the articulation atom
    for (std::size_t a = 0; a < block.atoms.size(); ++a)
      if (inMerged[block.atoms[a]]) m = a;
    const std::size_t articulation = block.atoms[m];
    // Pairs of merged atoms keep their values; a new atom reaches a merged one through the
    // articulation atom, and another new atom inside the block.
    for (std::size_t a = 0; a < block.atoms.size(); ++a) {
      if (a == m) continue;
      const std::size_t j = block.atoms[a];
      for (std::size_t i : merged) {
        // A path between the old part and a new atom must cross the articulation atom, so the
        // longest one is the sum of the two longest parts. With ring 0, 1, 2 merged and bond 2-3
        // joining, the entry for 0 and 3 is 2 + 1 = 3.
        const std::int64_t value =
            i == articulation ? block.At(a, m) : detour[i * n + articulation] + block.At(a, m);
        detour[i * n + j] = detour[j * n + i] = value;
      }
      for (std::size_t b = 0; b < block.atoms.size(); ++b)
        if (b != m) detour[j * n + block.atoms[b]] = block.At(a, b);
    }
    // The new atoms are added only after all their entries are written. Added earlier, they would
    // be met in the loop over merged, and pairs inside the block would be given a detour through
    // the articulation atom.
    for (std::size_t a = 0; a < block.atoms.size(); ++a)
      if (a != m) {
        inMerged[block.atoms[a]] = 1;
        merged.push_back(block.atoms[a]);
      }
  }
  return std::vector<double>(detour.begin(), detour.end());
}

std::optional<std::vector<double>> compute_detour_matrix(const HeavyAtomGraph& graph,
                                                         std::int64_t stepLimit) {
  if (!graph_is_connected(graph)) return std::nullopt;
  const std::size_t n = graph.atoms.size();
  // A single atom has no bonds and so no blocks, which the merge would report as absent.
  if (n == 1) return std::vector<double>{0.0};
  // One budget covers all blocks, so the limit applies to the molecule as a whole.
  DetourSearchBudget budget{stepLimit, 0};
  std::vector<BlockDetour> detours;
  for (const DetourBlock& block : biconnected_blocks(graph)) {
    std::optional<BlockDetour> detour = block_longest_paths(block, n, budget);
    if (!detour) return std::nullopt;
    detours.push_back(std::move(*detour));
  }
  return merge_block_detours(std::move(detours), n);
}

DetourSpectrum detour_matrix_spectrum(const HeavyAtomGraph& graph, std::int64_t stepLimit) {
  DetourSpectrum result;
  // The size is tested here because compute_detour_matrix itself checks only connectivity.
  if (graph.atoms.size() > kMaxMatrixAtoms) return result;
  std::optional<std::vector<double>> matrix = compute_detour_matrix(graph, stepLimit);
  if (!matrix) return result;
  // The sum is taken before the matrix is moved away. It counts each pair twice, hence the
  // halving: a three-membered ring with one atom attached has 26 / 2 = 13.
  std::int64_t sum = 0;
  for (double value : *matrix) sum += static_cast<std::int64_t>(value);
  result.detour_index = sum / 2;
  result.spectrum =
      compute_matrix_spectrum(std::move(*matrix), graph.atoms.size(), bond_pairs(graph));
  result.valid = result.spectrum.valid;
  return result;
}

MatrixSpectrum barysz_matrix_spectrum(const HeavyAtomGraph& graph, ElementAccessor accessor,
                                      double carbonValue) {
  if (!SpectrumApplies(graph)) return {};
  const std::size_t n = graph.atoms.size();
  std::vector<double> w(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::optional<double> value = accessor(graph.atoms[i]->GetAtomicNum());
    // Zero is refused because the value is used as a divisor, both in the bond costs and on the
    // diagonal.
    if (!value || !std::isfinite(*value) || *value == 0.0) return {};
    w[i] = *value;
  }
  const double c2 = carbonValue * carbonValue;
  // A large finite number stands for a pair without a direct bond until the shortest-path pass
  // replaces it.
  std::vector<double> matrix(n * n, 1.0e8);
  for (std::size_t i = 0; i < n; ++i) {
    matrix[i * n + i] = 0.0;
    for (const auto& [j, pi] : graph.adjacency[i]) {
      if (!std::isfinite(pi) || pi <= 0.0) return {};
      // With a carbon value of 6, atom values 6 and 8 and a bond weight of 2, the cost is 36 / (6
      // * 8 * 2) = 0.375.
      const double cost = c2 / (w[i] * w[j] * pi);
      if (!std::isfinite(cost)) return {};
      matrix[i * n + j] = std::min(matrix[i * n + j], cost);
    }
  }
  // Floyd-Warshall: after round k, each entry is the cheapest path whose inner atoms are among the
  // first k + 1. This is the cubic part of the work.
  for (std::size_t k = 0; k < n; ++k)
    for (std::size_t i = 0; i < n; ++i) {
      const double ik = matrix[i * n + k];
      double* row = &matrix[i * n];
      const double* kRow = &matrix[k * n];
      for (std::size_t j = 0; j < n; ++j)
        if (row[j] > ik + kRow[j]) row[j] = ik + kRow[j];
    }
  // Set last, since the shortest-path pass needs a zero diagonal. A value of 8 against a carbon
  // value of 6 gives 1 - 6 / 8 = 0.25, and carbon itself gives 0.
  for (std::size_t i = 0; i < n; ++i) matrix[i * n + i] = 1.0 - carbonValue / w[i];
  return compute_matrix_spectrum(std::move(matrix), n, bond_pairs(graph));
}

std::string barysz_column_name(const std::string& prefix, const std::string& property) {
  return prefix + "_Dz" + property;
}

std::optional<std::vector<double>> bcut_charge_values(const GasteigerChargeResult& charges,
                                                      const HeavyAtomGraph& graph) {
  for (const QvChem::QvAtomBase* atom : graph.atoms)
    if (!is_known_element_symbol(atom->GetAtomicNum())) return std::nullopt;
  const std::size_t count = charges.atom_indices.size();
  if (charges.charges.size() != count || charges.hydrogen_charges.size() != count)
    return std::nullopt;
  // Charges are looked up by atom index, as their order need not be that of graph.atoms; the
  // result follows the graph.
  std::unordered_map<std::uint32_t, std::size_t> position;
  for (std::size_t k = 0; k < count; ++k) position[charges.atom_indices[k]] = k;
  std::vector<double> values;
  values.reserve(graph.atoms.size());
  for (const QvChem::QvAtomBase* atom : graph.atoms) {
    const auto found = position.find(atom->GetIdx());
    if (found == position.end()) return std::nullopt;
    // The charge of the attached hydrogens is added to the heavy atom, which has no separate entry
    // for them.
    const double q = charges.charges[found->second] + charges.hydrogen_charges[found->second];
    if (!std::isfinite(q)) return std::nullopt;
    values.push_back(q);
  }
  return values;
}

std::optional<std::vector<double>> bcut_atom_values(const GasteigerChargeResult& charges,
                                                    const HeavyAtomGraph& graph, unsigned index) {
  // Index 0 stands for the charges, which come from a computed result; other indices are read from
  // the atom. One missing or non-finite value makes the whole list absent.
  if (index == 0) return bcut_charge_values(charges, graph);
  std::vector<double> values;
  values.reserve(graph.atoms.size());
  for (const QvChem::QvAtomBase* atom : graph.atoms) {
    const std::optional<double> value = atom_property_value(*atom, index);
    if (!value || !std::isfinite(*value)) return std::nullopt;
    values.push_back(*value);
  }
  return values;
}

BCUTResult bcut_eigenvalues(const GasteigerChargeResult& charges, const HeavyAtomGraph& graph,
                            const BcutProperty& property) {
  BCUTResult result{property.name, std::nullopt, std::nullopt};
  if (!SpectrumApplies(graph)) return result;
  const std::optional<std::vector<double>> values = bcut_atom_values(charges, graph, property.index);
  if (!values) return result;
  const std::size_t n = graph.atoms.size();
  // Pairs without a bond keep 0.001, and the atom values go on the diagonal.
  std::vector<double> matrix(n * n, 0.001);
  for (std::size_t i = 0; i < n; ++i) matrix[i * n + i] = (*values)[i];
  for (std::size_t j = 0; j < n; ++j)
    for (const auto& [k, pi] : graph.adjacency[j]) {
      if (j >= k) continue;
      const bool terminal = graph.adjacency[j].size() == 1 || graph.adjacency[k].size() == 1;
      // A bond of weight 1 to an atom with a single neighbour gives 0.1 + 0.01 = 0.11; between two
      // atoms with more neighbours it gives 0.1.
      matrix[j * n + k] = matrix[k * n + j] = pi / 10.0 + (terminal ? 0.01 : 0.0);
    }
  const std::optional<std::pair<double, double>> extremes =
      extreme_eigenvalues(std::move(matrix), n);
  if (!extremes) return result;
  // The pair holds the lowest eigenvalue first, while BCUTResult declares high before low, so the
  // fields are assigned by name.
  result.low = extremes->first;
  result.high = extremes->second;
  return result;
}

}  // namespace QvFP

#include "fp/mordred/matrix_spectra.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace QvFP {

namespace {

bool SpectrumApplies(const HeavyAtomGraph& graph) {
  return graph.atoms.size() <= kMaxMatrixAtoms && graph_is_connected(graph);
}

struct BlockSearch {
  const std::vector<std::vector<std::size_t>>& neighbours;
  std::vector<char> onPath;
  std::vector<std::int64_t>& matrix;
  std::size_t n;
  DetourSearchBudget& budget;

  bool Step() {
    if (budget.used >= budget.limit) return false;
    ++budget.used;
    return true;
  }

  bool Extend(std::size_t start, std::size_t current, std::int64_t depth) {
    for (std::size_t w : neighbours[current]) {
      if (onPath[w]) continue;
      if (!Step()) return false;
      onPath[w] = 1;
      std::int64_t& entry = matrix[start * n + w];
      entry = std::max(entry, depth + 1);
      const bool ok = Extend(start, w, depth + 1);
      onPath[w] = 0;
      if (!ok) return false;
    }
    return true;
  }
};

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
  for (const auto& [i, j] : graph.bonds) matrix[i * n + j] = matrix[j * n + i] = 1.0;
  return compute_matrix_spectrum(std::move(matrix), n, bond_pairs(graph));
}

MatrixSpectrum distance_matrix_spectrum(const HeavyAtomGraph& graph,
                                        const DistanceMatrix& distances) {
  if (!SpectrumApplies(graph)) return {};
  const std::size_t n = graph.atoms.size();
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
  for (std::size_t root = 0; root < n; ++root)
    if (split.disc[root] == 0) split.Visit(root, n);
  return std::move(split.blocks);
}

std::optional<BlockDetour> block_longest_paths(const DetourBlock& block, std::size_t n,
                                               DetourSearchBudget& budget) {
  std::vector<char> inBlock(n, 0);
  std::vector<std::vector<std::size_t>> neighbours(n);
  for (const auto& [u, v] : block) {
    inBlock[u] = inBlock[v] = 1;
    neighbours[u].push_back(v);
    neighbours[v].push_back(u);
  }
  BlockDetour result;
  for (std::size_t i = 0; i < n; ++i)
    if (inBlock[i]) result.atoms.push_back(i);
  result.matrix.assign(n * n, -1);
  BlockSearch search{neighbours, std::vector<char>(n, 0), result.matrix, n, budget};
  for (std::size_t s : result.atoms) {
    result.matrix[s * n + s] = 0;
    search.onPath[s] = 1;
    if (!search.Extend(s, s, 0)) return std::nullopt;
    search.onPath[s] = 0;
  }
  for (std::size_t a : result.atoms)
    for (std::size_t b : result.atoms) {
      const std::int64_t longest = std::max(result.matrix[a * n + b], result.matrix[b * n + a]);
      result.matrix[a * n + b] = result.matrix[b * n + a] = longest;
    }
  return result;
}

std::optional<std::vector<double>> merge_block_detours(std::vector<BlockDetour> blocks,
                                                       std::size_t n) {
  if (blocks.empty()) return std::nullopt;
  std::vector<char> inMerged(n, 0);
  std::vector<std::int64_t> merged = std::move(blocks.back().matrix);
  for (std::size_t a : blocks.back().atoms) inMerged[a] = 1;
  blocks.pop_back();
  while (!blocks.empty()) {
    // The first block from the back that meets the merged part in exactly one atom.
    std::size_t chosen = blocks.size();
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
    BlockDetour block = std::move(blocks[chosen]);
    blocks.erase(blocks.begin() + static_cast<std::ptrdiff_t>(chosen));
    // m: the one atom of the block already merged.
    std::size_t articulation = 0;
    for (std::size_t a : block.atoms)
      if (inMerged[a]) articulation = a;
    std::vector<std::size_t> atoms;
    for (std::size_t a = 0; a < n; ++a)
      if (inMerged[a]) atoms.push_back(a);
    for (std::size_t a : block.atoms)
      if (!inMerged[a]) atoms.push_back(a);
    std::sort(atoms.begin(), atoms.end());
    const std::vector<std::int64_t>& N = merged;
    const std::vector<std::int64_t>& B = block.matrix;
    const std::size_t m = articulation;
    std::vector<std::int64_t> next(n * n, -1);
    for (std::size_t x = 0; x < atoms.size(); ++x)
      for (std::size_t y = x; y < atoms.size(); ++y) {
        const std::size_t i = atoms[x], j = atoms[y];
        std::int64_t value;
        if (N[i * n + j] >= 0) value = N[i * n + j];
        else if (B[i * n + j] >= 0) value = B[i * n + j];
        else if (N[i * n + m] >= 0 && B[j * n + m] >= 0) value = N[i * n + m] + B[j * n + m];
        else value = N[j * n + m] + B[i * n + m];
        next[i * n + j] = next[j * n + i] = value;
      }
    for (std::size_t a : block.atoms) inMerged[a] = 1;
    merged = std::move(next);
  }
  return std::vector<double>(merged.begin(), merged.end());
}

std::optional<std::vector<double>> compute_detour_matrix(const HeavyAtomGraph& graph,
                                                         std::int64_t stepLimit) {
  if (!graph_is_connected(graph)) return std::nullopt;
  const std::size_t n = graph.atoms.size();
  if (n == 1) return std::vector<double>{0.0};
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
  if (graph.atoms.size() > kMaxMatrixAtoms) return result;
  std::optional<std::vector<double>> matrix = compute_detour_matrix(graph, stepLimit);
  if (!matrix) return result;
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
    if (!value || !std::isfinite(*value) || *value == 0.0) return {};
    w[i] = *value;
  }
  const double c2 = carbonValue * carbonValue;
  std::vector<double> matrix(n * n, 1.0e8);
  for (std::size_t i = 0; i < n; ++i) {
    matrix[i * n + i] = 0.0;
    for (const auto& [j, pi] : graph.adjacency[i]) {
      if (!std::isfinite(pi) || pi <= 0.0) return {};
      const double cost = c2 / (w[i] * w[j] * pi);
      if (!std::isfinite(cost)) return {};
      matrix[i * n + j] = std::min(matrix[i * n + j], cost);
    }
  }
  for (std::size_t k = 0; k < n; ++k)
    for (std::size_t i = 0; i < n; ++i) {
      const double ik = matrix[i * n + k];
      double* row = &matrix[i * n];
      const double* kRow = &matrix[k * n];
      for (std::size_t j = 0; j < n; ++j)
        if (row[j] > ik + kRow[j]) row[j] = ik + kRow[j];
    }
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
  std::unordered_map<std::uint32_t, std::size_t> position;
  for (std::size_t k = 0; k < count; ++k) position[charges.atom_indices[k]] = k;
  std::vector<double> values;
  values.reserve(graph.atoms.size());
  for (const QvChem::QvAtomBase* atom : graph.atoms) {
    const auto found = position.find(atom->GetIdx());
    if (found == position.end()) return std::nullopt;
    const double q = charges.charges[found->second] + charges.hydrogen_charges[found->second];
    if (!std::isfinite(q)) return std::nullopt;
    values.push_back(q);
  }
  return values;
}

std::optional<std::vector<double>> bcut_atom_values(const GasteigerChargeResult& charges,
                                                    const HeavyAtomGraph& graph, unsigned index) {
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
  std::vector<double> matrix(n * n, 0.001);
  for (std::size_t i = 0; i < n; ++i) matrix[i * n + i] = (*values)[i];
  for (std::size_t j = 0; j < n; ++j)
    for (const auto& [k, pi] : graph.adjacency[j]) {
      if (j >= k) continue;
      const bool terminal = graph.adjacency[j].size() == 1 || graph.adjacency[k].size() == 1;
      matrix[j * n + k] = matrix[k * n + j] = pi / 10.0 + (terminal ? 0.01 : 0.0);
    }
  const SymmetricEigenResult eigen = symmetric_eigen_decomposition(std::move(matrix), n);
  if (!eigen.converged) return result;
  result.high = *std::max_element(eigen.eigenvalues.begin(), eigen.eigenvalues.end());
  result.low = *std::min_element(eigen.eigenvalues.begin(), eigen.eigenvalues.end());
  return result;
}

}  // namespace QvFP

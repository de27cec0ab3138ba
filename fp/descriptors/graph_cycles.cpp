#include "fp/descriptors/graph_cycles.h"

#include <algorithm>
#include <bit>
#include <stdexcept>

#include "chem/model/bond_base.h"
#include "fp/descriptors/molecule_walk.h"

namespace QvFP {

namespace {

using EdgeIndex = std::unordered_map<std::uint64_t, std::uint64_t>;

std::uint64_t EdgeKey(std::uint64_t a, std::uint64_t b) {
  if (a > b) std::swap(a, b);
  return (a << 32) + b;
}

struct CycleEdges {
  std::vector<std::uint64_t> bits;  // one bit per edge number
  std::vector<std::uint64_t> list;  // edge numbers in ring order
};

CycleEdges EdgesOf(const VertexList& cycle, const EdgeIndex& edges) {
  CycleEdges result;
  result.bits.assign((edges.size() + 63) / 64, 0);
  for (std::size_t i = 0; i < cycle.size(); ++i) {
    const auto found = edges.find(EdgeKey(cycle[i], cycle[(i + 1) % cycle.size()]));
    if (found == edges.end()) throw std::out_of_range("Cycle vertices are not joined by an edge.");
    result.list.push_back(found->second);
    result.bits[found->second / 64] |= std::uint64_t{1} << (found->second % 64);
  }
  return result;
}

std::size_t CoveredCount(const CycleEdges& cycle, const std::vector<std::uint64_t>& covered) {
  std::size_t count = 0;
  for (std::size_t w = 0; w < covered.size(); ++w)
    count += std::popcount(cycle.bits[w] & covered[w]);
  return count;
}

void Cover(const CycleEdges& cycle, std::vector<std::uint64_t>& covered) {
  for (std::size_t w = 0; w < covered.size(); ++w) covered[w] |= cycle.bits[w];
}

bool HasEdge(const CycleEdges& cycle, std::uint64_t edge) {
  return (cycle.bits[edge / 64] >> (edge % 64)) & 1;
}

bool IsCompleteForDepthFirstRule(const CycleGraph& graph) {
  const std::uint64_t n = graph.size();
  if (n < 4 || n * (n - 1) / 2 - n + 1 <= n) return false;
  for (const VertexList& neighbours : graph)
    if (neighbours.size() != n - 1) return false;
  return true;
}

void DepthFirstSearch(const CycleGraph& graph, std::uint64_t v, std::optional<std::uint64_t> parent,
                      std::vector<char>& state, VertexList& stack,
                      std::vector<VertexList>& cycles) {
  enum : char { kUnvisited = 0, kOpen = 1, kFinished = 2 };
  state[v] = kOpen;
  stack.push_back(v);
  for (const std::uint64_t w : graph[v]) {
    if (state[w] == kUnvisited) {
      if (graph[w].size() >= 2)
        DepthFirstSearch(graph, w, v, state, stack, cycles);
      else
        state[w] = kFinished;
    } else if (state[w] == kOpen && parent && w != *parent) {
      VertexList cycle;
      for (auto it = stack.rbegin(); it != stack.rend() && *it != w; ++it) cycle.push_back(*it);
      cycle.push_back(w);
      cycles.push_back(std::move(cycle));
    }
  }
  state[v] = kFinished;
  stack.pop_back();
}

// Lists are indexed by vertex everywhere below; a neighbour past the end would be read or
// written out of bounds.
void CheckGraph(const CycleGraph& graph) {
  for (const VertexList& neighbours : graph)
    for (const std::uint64_t w : neighbours)
      if (w >= graph.size()) throw std::out_of_range("Cycle graph neighbour is out of range.");
}

}  // namespace

std::vector<VertexList> connected_components(const CycleGraph& graph) {
  CheckGraph(graph);
  std::vector<VertexList> components;
  std::vector<bool> marked(graph.size(), false);
  VertexList stack;
  for (std::uint64_t i = 0; i < graph.size(); ++i) {
    if (marked[i]) continue;
    VertexList component;
    stack.assign(1, i);
    marked[i] = true;
    while (!stack.empty()) {
      const std::uint64_t v = stack.back();
      stack.pop_back();
      component.push_back(v);
      for (const std::uint64_t w : graph[v])
        if (!marked[w]) {
          marked[w] = true;
          stack.push_back(w);
        }
    }
    std::sort(component.begin(), component.end());
    components.push_back(std::move(component));
  }
  return components;
}

CycleGraph induced_subgraph(const CycleGraph& graph, const VertexList& subset) {
  CheckGraph(graph);
  for (const std::uint64_t v : subset)
    if (v >= graph.size()) throw std::out_of_range("Subgraph vertex is out of range.");
  const std::uint64_t absent = graph.size();
  std::vector<std::uint64_t> position(graph.size(), absent);
  for (std::uint64_t j = 0; j < subset.size(); ++j) position[subset[j]] = j;
  CycleGraph result(subset.size());
  for (std::uint64_t j = 0; j < subset.size(); ++j)
    for (const std::uint64_t w : graph[subset[j]])
      if (position[w] != absent) result[j].push_back(position[w]);
  return result;
}

VertexList canonical_cycle(const VertexList& cycle) {
  if (cycle.empty()) return cycle;
  const auto smallest = std::min_element(cycle.begin(), cycle.end()) - cycle.begin();
  VertexList rotated(cycle.size());
  for (std::size_t i = 0; i < cycle.size(); ++i)
    rotated[i] = cycle[(smallest + i) % cycle.size()];
  VertexList reversed(rotated.size());
  reversed[0] = rotated[0];
  for (std::size_t i = 1; i < rotated.size(); ++i) reversed[i] = rotated[rotated.size() - i];
  return reversed < rotated ? reversed : rotated;
}

EdgeIndex index_graph_edges(const CycleGraph& graph) {
  EdgeIndex edges;
  for (std::uint64_t v = 0; v < graph.size(); ++v)
    for (const std::uint64_t w : graph[v])
      if (v < w) edges.emplace(EdgeKey(v, w), edges.size());
  return edges;
}

std::vector<VertexList> depth_first_cycles(const CycleGraph& graph) {
  CheckGraph(graph);
  std::vector<VertexList> cycles;
  std::vector<char> state(graph.size(), 0);
  VertexList stack;
  for (std::uint64_t v = 0; v < graph.size(); ++v) {
    if (state[v] != 0) continue;
    if (graph[v].size() >= 2)
      DepthFirstSearch(graph, v, std::nullopt, state, stack, cycles);
    else
      state[v] = 2;
  }
  return cycles;
}

// Paths grow only through vertices larger than the start, so each cycle is found from its
// smallest vertex. A path is dropped as soon as its new vertex is adjacent to an earlier one
// (other than the start): every cycle through it would have that chord. A vertex adjacent to
// the start may only close the cycle. This finds exactly the chordless cycles while walking
// only chordless paths.
namespace {

bool CollectChordless(const CycleGraph& graph, std::uint64_t start, std::vector<VertexList>& found,
                      std::uint64_t& budget) {
  struct Frame {
    std::uint64_t vertex;
    std::size_t next;
    bool must_close;
  };
  std::vector<char> onPath(graph.size(), 0);
  VertexList path{start};
  onPath[start] = 1;
  std::vector<Frame> stack{{start, 0, false}};
  while (!stack.empty()) {
    Frame& frame = stack.back();
    const VertexList& neighbours = graph[frame.vertex];
    if (frame.next == neighbours.size()) {
      onPath[frame.vertex] = 0;
      path.pop_back();
      stack.pop_back();
      continue;
    }
    const std::uint64_t b = neighbours[frame.next++];
    if (b == start) {
      if (path.size() >= 3) found.push_back(canonical_cycle(path));
      continue;
    }
    if (frame.must_close || b < start || onPath[b]) continue;
    bool mustClose = false, chord = false;
    for (const std::uint64_t w : graph[b]) {
      if (w == frame.vertex || !onPath[w]) continue;
      if (w == start)
        mustClose = true;
      else
        chord = true;
    }
    if (chord) continue;
    if (budget == 0) return false;
    --budget;
    onPath[b] = 1;
    path.push_back(b);
    stack.push_back({b, 0, mustClose});
  }
  return true;
}

}  // namespace

bool collect_chordless_cycles(const CycleGraph& graph, std::uint64_t start,
                              std::vector<VertexList>& found, std::uint64_t& budget) {
  CheckGraph(graph);
  if (start >= graph.size()) throw std::out_of_range("Cycle search start vertex is out of range.");
  return CollectChordless(graph, start, found, budget);
}

std::vector<std::size_t> select_ring_set(const std::vector<VertexList>& cycles,
                                         const EdgeIndex& edges) {
  const std::size_t count = cycles.size();
  std::vector<CycleEdges> cycleEdges;
  cycleEdges.reserve(count);
  for (const VertexList& cycle : cycles) cycleEdges.push_back(EdgesOf(cycle, edges));
  std::vector<std::uint64_t> covered((edges.size() + 63) / 64, 0);
  std::vector<bool> candidate(count, true), chosen(count, false);
  const auto allCovered = [&](std::size_t i) {
    return CoveredCount(cycleEdges[i], covered) == cycleEdges[i].list.size();
  };
  for (std::size_t i = 0; i < count; ++i) {
    if (allCovered(i)) candidate[i] = false;
    if (!candidate[i]) continue;
    chosen[i] = true;
    Cover(cycleEdges[i], covered);
    std::vector<std::size_t> sameSize;
    for (std::size_t j = i + 1; j < count; ++j)
      if (cycles[j].size() == cycles[i].size()) sameSize.push_back(j);
    for (;;) {
      std::size_t best = count, bestCovered = 0;
      for (const std::size_t j : sameSize) {
        if (!candidate[j]) continue;
        const std::size_t overlap = CoveredCount(cycleEdges[j], covered);
        if (best == count || overlap > bestCovered) {
          best = j;
          bestCovered = overlap;
        }
      }
      if (best == count) break;
      sameSize.erase(std::find(sameSize.begin(), sameSize.end(), best));
      if (!allCovered(best)) {
        chosen[best] = true;
        Cover(cycleEdges[best], covered);
      }
      candidate[best] = false;
    }
  }
  std::vector<unsigned> holders(edges.size(), 0);
  std::vector<std::size_t> result;
  for (std::size_t i = 0; i < count; ++i)
    if (chosen[i]) {
      result.push_back(i);
      for (const std::uint64_t edge : cycleEdges[i].list) ++holders[edge];
    }
  const std::size_t chosenCount = result.size();
  for (std::size_t o = 0; o < count; ++o) {
    if (chosen[o]) continue;
    for (std::size_t k = 0; k < chosenCount; ++k) {
      const std::size_t c = result[k];
      if (cycles[c].size() != cycles[o].size()) continue;
      if (CoveredCount(cycleEdges[o], cycleEdges[c].bits) == 0) continue;
      bool replaces = true;
      for (const std::uint64_t edge : cycleEdges[c].list)
        if (holders[edge] == 1 && !HasEdge(cycleEdges[o], edge)) replaces = false;
      if (replaces) {
        result.push_back(o);
        break;
      }
    }
  }
  return result;
}

namespace {

std::optional<std::vector<VertexList>> ComponentCycles(const CycleGraph& graph,
                                                       std::uint64_t& budget) {
  if (IsCompleteForDepthFirstRule(graph)) return depth_first_cycles(graph);
  std::vector<VertexList> cycles;
  for (std::uint64_t start = 0; start < graph.size(); ++start)
    if (!CollectChordless(graph, start, cycles, budget)) return std::nullopt;
  std::sort(cycles.begin(), cycles.end());
  cycles.erase(std::unique(cycles.begin(), cycles.end()), cycles.end());
  std::stable_sort(cycles.begin(), cycles.end(), [](const VertexList& a, const VertexList& b) {
    return a.size() < b.size();
  });
  const EdgeIndex edges = index_graph_edges(graph);
  std::vector<VertexList> ringSet;
  for (const std::size_t i : select_ring_set(cycles, edges)) ringSet.push_back(cycles[i]);
  return ringSet;
}

}  // namespace

std::optional<std::vector<VertexList>> enumerate_component_cycles(const CycleGraph& graph,
                                                                  std::uint64_t budget) {
  CheckGraph(graph);
  return ComponentCycles(graph, budget);
}

std::optional<std::vector<VertexList>> enumerate_graph_cycles(const CycleGraph& graph,
                                                              std::uint64_t budget) {
  std::vector<VertexList> rings;
  for (const VertexList& component : connected_components(graph)) {
    if (component.size() < 3) continue;  // no cycle fits
    const CycleGraph subgraph = induced_subgraph(graph, component);
    std::uint64_t edgeEnds = 0;
    for (const VertexList& neighbours : subgraph) edgeEnds += neighbours.size();
    if (edgeEnds / 2 < subgraph.size()) continue;  // a tree has no cycle
    std::optional<std::vector<VertexList>> cycles = ComponentCycles(subgraph, budget);
    if (!cycles) return std::nullopt;
    for (VertexList& cycle : *cycles) {
      for (std::uint64_t& v : cycle) v = component[v];
      rings.push_back(std::move(cycle));
    }
  }
  return rings;
}

std::optional<std::vector<std::vector<const QvChem::QvAtomBase*>>> heavy_atom_rings(
    const QvChem::QvMolBase& mol, std::uint64_t budget) {
  std::vector<const QvChem::QvAtomBase*> vertices;
  std::unordered_map<unsigned, std::uint64_t> vertexOf;
  for (const QvChem::QvAtomBase* atom : molecule_atoms(mol)) {
    if (atom->GetAtomicNum() == 1) continue;
    vertexOf.emplace(atom->GetIdx(), vertices.size());
    vertices.push_back(atom);
  }
  CycleGraph graph(vertices.size());
  for (const QvChem::QvBondBase* bond : molecule_bonds(mol)) {
    const QvChem::QvAtomBase* begin = bond->GetBgn();
    const QvChem::QvAtomBase* end = bond->GetEnd();
    if (!begin || !end) continue;
    const auto b = vertexOf.find(begin->GetIdx());
    const auto e = vertexOf.find(end->GetIdx());
    if (b == vertexOf.end() || e == vertexOf.end() || b->second == e->second) continue;
    graph[b->second].push_back(e->second);
    graph[e->second].push_back(b->second);
  }
  for (VertexList& neighbours : graph) {
    std::sort(neighbours.begin(), neighbours.end());
    neighbours.erase(std::unique(neighbours.begin(), neighbours.end()), neighbours.end());
  }
  std::optional<std::vector<VertexList>> cycles = enumerate_graph_cycles(graph, budget);
  if (!cycles) return std::nullopt;
  std::vector<std::vector<const QvChem::QvAtomBase*>> rings;
  rings.reserve(cycles->size());
  for (const VertexList& cycle : *cycles) {
    std::vector<const QvChem::QvAtomBase*> ring;
    ring.reserve(cycle.size());
    for (const std::uint64_t v : cycle) ring.push_back(vertices[v]);
    rings.push_back(std::move(ring));
  }
  return rings;
}

}  // namespace QvFP

/*
 * Counts the rings of the heavy-atom graph and the systems of fused rings, by size, heteroatom
 * content and aromaticity. count_rings builds the graph, cuts its bridges, enumerates the cycles
 * of each remaining component, and runs both the rings and their fused unions through
 * classify_ring into two tables of the same layout. The group function writes the tables out
 * through column lists that pair each name with a slot, so the slot scheme in Increment and the
 * offsets given to MakeColumns have to change together.
 */
#include "fp/mordred/ring_counts.h"

#include <algorithm>
#include <string>

#include "fp/descriptors/molecule_walk.h"
#include "fp/mordred/mordred_groups.h"

namespace QvFP {

namespace {

// Slot 0 counts every size, slot 1 + k counts size k up to 12, and slot 14 counts 12 and above.
// Size 6 raises slots 0 and 7, size 12 raises 0, 13 and 14, and size 15 raises only 0 and 14.
void Increment(RingCountTable& table, std::size_t family, std::size_t size) {
  std::uint32_t* slots = table.data() + family * kRingCountFamilySize;
  ++slots[0];
  if (size <= 12) ++slots[1 + size];
  if (size >= 12) ++slots[14];
}

// Column names of one family, made once: "n" + infix + "Ring", "n" + k + infix + "Ring" for
// k from first to 12, "nG12" + infix + "Ring", each with its slot.
struct FamilyColumns {
  std::size_t offset;
  std::vector<std::pair<std::string, std::size_t>> names;
};

// The smallest size that gets its own column is first; smaller ones would still be counted in the
// family total. With infix "aH" the names run naHRing, n3aHRing and so on to nG12aHRing.
std::vector<FamilyColumns> MakeColumns(const std::vector<std::pair<std::size_t, const char*>>& families,
                                       std::size_t first) {
  std::vector<FamilyColumns> all;
  for (const auto& [offset, infix] : families) {
    FamilyColumns f{offset, {}};
    const auto name = [infix = infix](const std::string& size) {
      std::string text = "n";
      text += size;
      text += infix;
      text += "Ring";
      return text;
    };
    f.names.emplace_back(name(""), 0);
    for (std::size_t k = first; k <= 12; ++k) f.names.emplace_back(name(std::to_string(k)), 1 + k);
    f.names.emplace_back(name("G12"), 14);
    all.push_back(std::move(f));
  }
  return all;
}

void SetFamilies(RequestGatedBuilder& builder, const RingCountTable& table,
                 const std::vector<FamilyColumns>& families) {
  for (const FamilyColumns& family : families)
    for (const auto& [name, slot] : family.names)
      builder.SetInt(name, table[family.offset + slot]);
}

// The graph without its bridges. No ring crosses a bridge, so the rings of each component of
// what is left are those of the whole; the chordless-cycle search, exponential in chains of
// rings joined by single bonds (polyphenylenes), then sees one ring system at a time.
CycleGraph WithoutBridges(const CycleGraph& graph) {
  constexpr std::uint64_t kUnset = ~std::uint64_t{0};
  const std::size_t n = graph.size();
  // entered numbers the vertices in visiting order; low is the smallest such number found
  // reachable from a vertex's subtree without using the edge to its parent.
  std::vector<std::uint64_t> entered(n, kUnset), low(n, 0);
  std::vector<std::pair<std::uint64_t, std::uint64_t>> bridges;
  struct Frame {
    std::uint64_t vertex, parent;
    std::size_t next;
  };
  // An explicit stack replaces recursion, so a long chain of atoms cannot exhaust the call stack.
  std::vector<Frame> stack;
  std::uint64_t clock = 0;
  for (std::uint64_t root = 0; root < n; ++root) {
    if (entered[root] != kUnset) continue;
    entered[root] = low[root] = clock++;
    stack.push_back({root, kUnset, 0});
    while (!stack.empty()) {
      Frame& top = stack.back();
      // Copied out because the push_back below may reallocate the stack and leave top dangling;
      // top.next is advanced before that for the same reason.
      const std::uint64_t v = top.vertex, parent = top.parent;
      if (top.next < graph[v].size()) {
        const std::uint64_t u = graph[v][top.next++];
        // The edge just descended must not count as a way back, or low[v] would always reach the
        // parent and no bridge would be found.
        if (u == parent) continue;
        if (entered[u] == kUnset) {
          entered[u] = low[u] = clock++;
          stack.push_back({u, v, 0});
        } else {
          low[v] = std::min(low[v], entered[u]);
        }
        continue;
      }
      stack.pop_back();
      if (parent == kUnset) continue;
      low[parent] = std::min(low[parent], low[v]);
      // Nothing below v reaches the parent or earlier except through this edge. For a lone bond
      // 0-1, low[1] = 1 > entered[0] = 0, a bridge; in a triangle low[1] falls to 0, so the edge
      // stays.
      if (low[v] > entered[parent]) bridges.emplace_back(std::min(parent, v), std::max(parent, v));
    }
  }
  // Sorted (smaller, larger) pairs let the binary search below drop a bridge from both endpoints'
  // lists.
  std::sort(bridges.begin(), bridges.end());
  CycleGraph rest(n);
  for (std::uint64_t v = 0; v < n; ++v)
    for (const std::uint64_t u : graph[v])
      if (!std::binary_search(bridges.begin(), bridges.end(),
                              std::make_pair(std::min(u, v), std::max(u, v))))
        rest[v].push_back(u);
  return rest;
}

}  // namespace

// Counts one ring, or one fused system given as its atom set, in every family it belongs to. A
// single non-carbon atom makes it hetero, while a single non-aromatic atom makes it non-aromatic.
// A pyridine ring perceived as aromatic raises families 0, 1, 2 and 3, and so n6Ring, n6HRing,
// n6aRing and n6aHRing.
void classify_ring(RingCountTable& table, const VertexList& ring,
                   const std::vector<RingAtomAttributes>& attributes) {
  bool hetero = false, aromatic = true;
  for (const std::uint64_t v : ring) {
    if (attributes[v].atomic_number != 6) hetero = true;
    if (!attributes[v].aromatic) aromatic = false;
  }
  const std::size_t size = ring.size();
  Increment(table, 0, size);
  if (hetero) Increment(table, 1, size);
  Increment(table, aromatic ? 2 : 4, size);
  if (hetero) Increment(table, aromatic ? 3 : 5, size);
}

void add_ring_counts(RingCountTable& into, const RingCountTable& from) {
  for (std::size_t i = 0; i < into.size(); ++i) into[i] += from[i];
}

// Entry i describes component[i], which has to match the vertex numbering of the induced subgraph,
// because the rings found there index this list.
std::vector<RingAtomAttributes> gather_ring_atom_attributes(
    const std::vector<RingAtomAttributes>& attributes, const VertexList& component) {
  std::vector<RingAtomAttributes> gathered;
  gathered.reserve(component.size());
  for (const std::uint64_t v : component) gathered.push_back(attributes[v]);
  return gathered;
}

std::vector<VertexList> fused_ring_systems(const std::vector<VertexList>& rings) {
  std::vector<VertexList> systems;
  if (rings.size() < 2) return systems;
  // Sorted copies make the shared-atom count a merge.
  std::vector<VertexList> sorted = rings;
  for (VertexList& ring : sorted) std::sort(ring.begin(), ring.end());
  std::vector<std::vector<std::size_t>> links(rings.size());
  for (std::size_t i = 0; i < sorted.size(); ++i)
    for (std::size_t j = i + 1; j < sorted.size(); ++j) {
      std::size_t shared = 0;
      auto a = sorted[i].begin(), b = sorted[j].begin();
      while (a != sorted[i].end() && b != sorted[j].end() && shared < 2) {
        if (*a < *b) ++a;
        else if (*b < *a) ++b;
        else { ++shared; ++a; ++b; }
      }
      // Two shared atoms make rings fused; a spiro pair shares only one and stays apart.
      if (shared >= 2) {
        links[i].push_back(j);
        links[j].push_back(i);
      }
    }
  std::vector<char> taken(rings.size(), 0);
  std::vector<std::size_t> stack;
  for (std::size_t start = 0; start < rings.size(); ++start) {
    // A ring without links is not a fused system and is left out.
    if (taken[start] || links[start].empty()) continue;
    VertexList atoms;
    taken[start] = 1;
    stack.push_back(start);
    while (!stack.empty()) {
      const std::size_t r = stack.back();
      stack.pop_back();
      atoms.insert(atoms.end(), sorted[r].begin(), sorted[r].end());
      for (const std::size_t next : links[r])
        if (!taken[next]) {
          // Marked when pushed, not when popped, so a ring linked to several others enters the
          // stack once.
          taken[next] = 1;
          stack.push_back(next);
        }
    }
    std::sort(atoms.begin(), atoms.end());
    // Shared atoms count once: the three six-membered rings of anthracene give 18 - 4 = 14 atoms,
    // although the outer two are joined only through the middle one.
    atoms.erase(std::unique(atoms.begin(), atoms.end()), atoms.end());
    systems.push_back(std::move(atoms));
  }
  return systems;
}

std::optional<RingCountTables> count_rings(const QvChem::QvMolBase& mol) {
  const std::vector<QvChem::QvAtomBase*> atoms = molecule_atoms(mol);
  std::vector<unsigned> position(mol.GetMaxAtomIdx() + 1, kNoPosition);
  std::vector<RingAtomAttributes> attributes;
  for (const QvChem::QvAtomBase* atom : atoms) {
    // Hydrogens get no vertex and keep kNoPosition, which makes the bond loop skip their bonds.
    if (atom->GetAtomicNum() == 1) continue;
    position[atom->GetIdx()] = static_cast<unsigned>(attributes.size());
    attributes.push_back({atom->GetAtomicNum(), static_cast<std::uint8_t>(atom->IsAromatic())});
  }
  CycleGraph graph(attributes.size());
  for (const QvChem::QvBondBase* bond : molecule_bonds(mol)) {
    const unsigned a = position[bond->GetBgn()->GetIdx()], b = position[bond->GetEnd()->GetIdx()];
    if (a == kNoPosition || b == kNoPosition) continue;
    graph[a].push_back(b);
    graph[b].push_back(a);
  }
  for (VertexList& list : graph) std::sort(list.begin(), list.end());

  RingCountTables tables;
  RingCountTable scratch;
  const CycleGraph blocks = WithoutBridges(graph);
  for (const VertexList& component : connected_components(blocks)) {
    if (component.size() < 3) continue;  // no ring without three atoms
    const CycleGraph sub = induced_subgraph(blocks, component);
    const std::vector<RingAtomAttributes> local = gather_ring_atom_attributes(attributes, component);
    const std::optional<std::vector<VertexList>> rings = enumerate_component_cycles(sub);
    // One component that cannot be enumerated voids the whole result, since totals without it
    // would be too low.
    if (!rings) return std::nullopt;
    scratch.fill(0);
    for (const VertexList& ring : *rings) classify_ring(scratch, ring, local);
    add_ring_counts(tables.rings, scratch);
    scratch.fill(0);
    // Working per component loses no system, because rings that share atoms lie in the same
    // component.
    for (const VertexList& system : fused_ring_systems(*rings)) classify_ring(scratch, system, local);
    add_ring_counts(tables.fused, scratch);
  }
  return tables;
}

void compute_ring_count_group(const QvChem::QvMolBase& mol, ComputeContext&,
                              MordredGroupArtifacts& artifacts, const ColumnRequest&,
                              RequestGatedBuilder& builder) {
  // Each offset is the family number in classify_ring times 15: all, hetero, aromatic, aromatic
  // hetero, non-aromatic, non-aromatic hetero.
  static const std::vector<FamilyColumns> ringColumns =
      MakeColumns({{0, ""}, {15, "H"}, {30, "a"}, {45, "aH"}, {60, "A"}, {75, "AH"}}, 3);
  // Sizes start at 4 here because the smallest fused system, two triangles sharing a bond, has 4
  // atoms.
  static const std::vector<FamilyColumns> fusedColumns =
      MakeColumns({{0, "F"}, {15, "FH"}, {30, "Fa"}, {45, "FaH"}, {60, "FA"}, {75, "FAH"}}, 4);
  const std::optional<RingCountTables> tables = count_rings(mol);
  if (!tables) return;  // the ring search ran out of steps: no count is known
  SetFamilies(builder, tables->rings, ringColumns);
  SetFamilies(builder, tables->fused, fusedColumns);
  artifacts.ring_counts = *tables;
}

}  // namespace QvFP

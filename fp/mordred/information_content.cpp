/*
 * Computes seven families of entropy descriptors, each for neighbourhood orders 0 to 5. The
 * molecule is first turned into a graph over its explicit-hydrogen copy, with neighbour lists in a
 * fixed order. At each order an atom gets an integer key, either its atomic number alone or the
 * flattened paths of a tree grown from it, and atoms with equal keys form a class. The class sizes
 * give the entropy from which the other values follow. One tree object serves the atoms in turn
 * and reuses its buffers; if a tree outgrows the node budget, the whole result is empty.
 */
#include "fp/mordred/information_content.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>

#include "chem/model/element_data.h"
#include "fp/descriptors/molecule_walk.h"
#include "fp/mordred/atomic_properties.h"
#include "fp/mordred/explicit_hydrogen_copy.h"
#include "fp/mordred/mordred_groups.h"

namespace QvFP {

namespace {

// Nodes refer to their children by arena index, not by pointer, because the arena may reallocate
// as it grows. A node that was expanded without finding a new neighbour keeps child_count 0 and
// counts as a leaf.
struct TreeNode {
  std::uint32_t atom;
  std::uint32_t first_child = 0;
  std::uint32_t child_count = 0;
  bool frontier = true;
};

// One tree at a time: nodes in an arena (children of a node are contiguous, since a node is
// expanded once), the visited set as a stamp per atom.
class NeighborhoodTree {
 public:
  NeighborhoodTree(const InformationContentGraph& graph, std::size_t budget)
      : graph_(graph), budget_(budget), visited_(graph.atoms.size(), 0) {}

  // The flattened sorted codes of atom's tree of order k (k >= 1); false past the budget.
  bool Code(std::size_t atom, unsigned k, std::vector<std::int32_t>& key) {
    // A new stamp makes the marks of the previous tree stale at once, so visited_ needs no
    // clearing per atom. The marks then last through all k steps of this tree.
    ++stamp_;
    nodes_.clear();
    nodes_.push_back({static_cast<std::uint32_t>(atom)});
    // Each step walks down from the root and expands the nodes left by the step before, so k steps
    // give paths of at most k bonds.
    for (unsigned step = 0; step < k; ++step)
      if (!Expand(0)) return false;
    codes_.clear();
    spans_.clear();
    prefix_.clear();
    Collect(0, nullptr);
    std::sort(spans_.begin(), spans_.end(), [this](const Span& a, const Span& b) {
      return std::lexicographical_compare(codes_.begin() + a.first, codes_.begin() + a.first + a.second,
                                          codes_.begin() + b.first, codes_.begin() + b.first + b.second);
    });
    key.clear();
    // For a carbon of degree 4 with four singly bonded hydrogens of degree 1, order 1 gives 6 4 1
    // 1 1 -1 four times over.
    for (const Span& span : spans_) {
      key.insert(key.end(), codes_.begin() + span.first, codes_.begin() + span.first + span.second);
      key.push_back(-1);
    }
    return true;
  }

 private:
  using Span = std::pair<std::size_t, std::size_t>;

  // The expansion step over the node at index and, through non-frontier nodes, its subtree.
  bool Expand(std::uint32_t index) {
    const std::uint32_t atom = nodes_[index].atom;
    // An atom is marked when the walk reaches its node, not when the node is added, so siblings
    // can still take each other as children. In a ring of three atoms a, b, c rooted at a, the
    // second step reaches b first and hangs c below it; c then finds a and b marked and gets no
    // child.
    visited_[atom] = stamp_;
    if (!nodes_[index].frontier) {
      // Both numbers are copied out because the recursion appends to nodes_, which would
      // invalidate a reference to this node.
      const std::uint32_t first = nodes_[index].first_child, count = nodes_[index].child_count;
      for (std::uint32_t c = 0; c < count; ++c)
        if (!Expand(first + c)) return false;
      return true;
    }
    nodes_[index].frontier = false;
    const std::uint32_t first = static_cast<std::uint32_t>(nodes_.size());
    for (const auto& [neighbour, order] : graph_.atoms[atom].neighbours)
      if (visited_[neighbour] != stamp_)
        nodes_.push_back({static_cast<std::uint32_t>(neighbour)});
    // Tested after all neighbours of one atom are added, so the arena can pass the budget by up to
    // that many nodes before the tree is given up.
    if (nodes_.size() > budget_) return false;
    nodes_[index].first_child = first;
    nodes_[index].child_count = static_cast<std::uint32_t>(nodes_.size()) - first;
    return true;
  }

  // Depth-first walk that writes one code per leaf: atomic number and degree of the root, then
  // bond order, atomic number and degree for each further atom on the path.
  void Collect(std::uint32_t index, const TreeNode* parent) {
    const TreeNode node = nodes_[index];
    const std::size_t mark = prefix_.size();
    if (parent != nullptr) prefix_.push_back(static_cast<std::int32_t>(BondOrder(parent->atom, node.atom)));
    prefix_.push_back(graph_.atoms[node.atom].atomic_number);
    prefix_.push_back(graph_.atoms[node.atom].degree);
    if (node.child_count == 0) {
      spans_.emplace_back(codes_.size(), prefix_.size());
      codes_.insert(codes_.end(), prefix_.begin(), prefix_.end());
    } else {
      for (std::uint32_t c = 0; c < node.child_count; ++c) Collect(node.first_child + c, &node);
    }
    // Drops what this node added, so that the next sibling starts again from the parent's path.
    prefix_.resize(mark);
  }

  std::uint32_t BondOrder(std::uint32_t from, std::uint32_t to) const {
    for (const auto& [neighbour, order] : graph_.atoms[from].neighbours)
      if (neighbour == to) return order;
    return 0;
  }

  const InformationContentGraph& graph_;
  std::size_t budget_;
  std::vector<std::uint32_t> visited_;
  std::uint32_t stamp_ = 0;
  std::vector<TreeNode> nodes_;
  std::vector<std::int32_t> codes_, prefix_;
  std::vector<Span> spans_;
};

// These weights take precedence over element_atomic_mass; an empty result sends the caller on to
// that function.
std::optional<double> FixedWeight(unsigned z) {
  switch (z) {
    case 1: return 1.008;
    case 6: return 12.011;
    case 7: return 14.007;
    case 8: return 15.999;
    case 9: return 18.998;
    case 11: return 22.99;
    case 15: return 30.974;
    case 16: return 32.067;
    case 17: return 35.453;
    case 34: return 78.96;
    case 35: return 79.904;
    case 53: return 126.904;
    default: return std::nullopt;
  }
}

// The index is kind * 6 + k, the same layout information_content_indices fills, so index 8 is
// TIC2. The two must change together.
const std::array<std::string, 42>& ColumnNames() {
  static const std::array<std::string, 42> names = [] {
    std::array<std::string, 42> n;
    const char* kinds[] = {"IC", "TIC", "SIC", "BIC", "CIC", "MIC", "ZMIC"};
    for (std::size_t kind = 0; kind < 7; ++kind)
      for (std::size_t k = 0; k <= kMaxInformationContentOrder; ++k)
        n[kind * 6 + k] = kinds[kind] + std::to_string(k);
    return n;
  }();
  return names;
}

}  // namespace

InformationContentGraph build_information_content_graph(const QvChem::QvMolBase& mol) {
  // The graph keeps the copy because the atom pointers stored below point into it.
  InformationContentGraph graph{make_aromatic_explicit_hydrogen_copy(mol), {}, 0.0};
  const QvChem::QvMolBase& copy = graph.molecule.Get();
  const std::vector<QvChem::QvAtomBase*> atoms = molecule_atoms(copy);
  const std::vector<unsigned> position = atom_positions(copy, atoms);
  graph.atoms.reserve(atoms.size());
  for (const QvChem::QvAtomBase* atom : atoms)
    graph.atoms.push_back({atom, static_cast<std::int32_t>(atom->GetAtomicNum()),
                           static_cast<std::int32_t>(atom->GetDegree()), {}});
  for (const QvChem::QvBondBase* bond : molecule_bonds(copy)) {
    const unsigned a = position[bond->GetBgn()->GetIdx()], b = position[bond->GetEnd()->GetIdx()];
    // A bond with an end outside the atom list adds neither neighbours nor bond order to the
    // total.
    if (a == kNoPosition || b == kNoPosition) continue;
    graph.total_bond_order += bond->GetOrder();
    graph.atoms[a].neighbours.emplace_back(b, bond->GetOrder());
    graph.atoms[b].neighbours.emplace_back(a, bond->GetOrder());
  }
  // Hydrogens last, a neighbour at the next or previous position first: this order shapes the
  // trees and is part of the definition.
  for (std::size_t p = 0; p < graph.atoms.size(); ++p) {
    // The hydrogen test comes first, so a hydrogen at an adjacent position still ranks last. At
    // position 4, neighbours 7, 5 (a hydrogen) and 3 become 3, 7, 5; equal ranks keep their bond
    // order in the list. Adding 1 on either side avoids an unsigned underflow at position 0.
    const auto rank = [&graph, p](const std::pair<std::uint64_t, std::uint32_t>& entry) {
      if (graph.atoms[entry.first].atomic_number == 1) return 2;
      const std::uint64_t other = entry.first;
      return (other + 1 == p || p + 1 == other) ? 0 : 1;
    };
    std::stable_sort(graph.atoms[p].neighbours.begin(), graph.atoms[p].neighbours.end(),
                     [&rank](const auto& x, const auto& y) { return rank(x) < rank(y); });
  }
  return graph;
}

std::optional<std::vector<std::int32_t>> neighborhood_code(const InformationContentGraph& graph,
                                                           std::size_t atom, unsigned order,
                                                           std::size_t budget) {
  std::vector<std::int32_t> key;
  // Order 0 leaves out the degree, which a tree of a single node would include.
  if (order == 0) return std::vector<std::int32_t>{graph.atoms[atom].atomic_number, -1};
  NeighborhoodTree tree(graph, budget);
  if (!tree.Code(atom, order, key)) return std::nullopt;
  return key;
}

std::optional<double> ratio_to_log2(double a, double b) {
  // Written as a negation so that NaN is rejected along with zero and negative values.
  if (!(b > 0.0)) return std::nullopt;
  const double l = std::log2(b);
  // The logarithm of 1 is 0, so a single atom has no SIC and a total bond order of 1 gives no BIC.
  if (!std::isfinite(l) || l == 0.0) return std::nullopt;
  return a / l;
}

std::optional<double> information_content_atom_mass(const QvChem::QvAtomBase& atom) {
  const unsigned z = atom.GetAtomicNum();
  // An isotope label is looked at first, or the fixed average weight would hide it.
  if (atom.GetIsotope() != 0)
    return std::round(QvChem::QvGetIsotopicWeight(z, atom.GetIsotope()) * 1e8) / 1e8;
  if (const std::optional<double> fixed = FixedWeight(z)) return fixed;
  if (z >= 111) return std::nullopt;
  return element_atomic_mass(z);
}

InformationContentValues information_content_indices(const QvChem::QvMolBase& mol,
                                                     std::size_t budget) {
  InformationContentValues values;
  const InformationContentGraph graph = build_information_content_graph(mol);
  const std::size_t n = graph.atoms.size();
  if (n == 0) return values;
  const double N = static_cast<double>(n);
  const double B = graph.total_bond_order;

  NeighborhoodTree tree(graph, budget);
  std::vector<std::vector<std::int32_t>> keys(n);
  std::vector<std::size_t> order(n);
  for (unsigned k = 0; k <= kMaxInformationContentOrder; ++k) {
    for (std::size_t a = 0; a < n; ++a) {
      if (k == 0) {
        keys[a] = {graph.atoms[a].atomic_number, -1};
      } else if (!tree.Code(a, k, keys[a])) {
        return InformationContentValues{};
      }
    }
    // Refilled for each order, because the stable sort keeps ties in the sequence it is given and
    // the last order's sorting would otherwise carry over.
    std::iota(order.begin(), order.end(), 0);
    // Stable, so the last position of a run is the highest one with that key.
    std::stable_sort(order.begin(), order.end(),
                     [&keys](std::size_t x, std::size_t y) { return keys[x] < keys[y]; });
    double ic = 0.0, mic = 0.0, zmic = 0.0;
    bool massKnown = true;
    for (std::size_t start = 0; start < n;) {
      std::size_t end = start + 1;
      while (end < n && keys[order[end]] == keys[order[start]]) ++end;
      const double size = static_cast<double>(end - start);
      // Keys hold no isotope, so atoms of one class can differ in mass; the atom at the highest
      // position speaks for the whole class.
      const QvChem::QvAtomBase& representative = *graph.atoms[order[end - 1]].atom;
      // For one carbon and four hydrogens at order 0, p is 0.2 and 0.8, and ic becomes 0.464 +
      // 0.258 = 0.722.
      const double p = size / N;
      const double term = p > 0.0 ? p * std::log2(p) : 0.0;
      if (p > 0.0) ic -= term;
      const std::optional<double> mass = information_content_atom_mass(representative);
      // One class without a mass drops both MIC and ZMIC for this order, while the unweighted
      // entropy still runs over the remaining classes.
      if (!mass) massKnown = false;
      if (massKnown && p > 0.0) {
        mic -= term * *mass;
        zmic -= term * (static_cast<double>(representative.GetAtomicNum()) * size);
      }
      start = end;
    }
    // With the 0.722 of five atoms and a total bond order of 4, TIC is 3.61, SIC 0.722 / 2.322 =
    // 0.311, BIC 0.722 / 2 = 0.361 and CIC 2.322 - 0.722 = 1.6.
    values[0 * 6 + k] = ic;
    values[1 * 6 + k] = N * ic;
    values[2 * 6 + k] = ratio_to_log2(ic, N);
    values[3 * 6 + k] = ratio_to_log2(ic, B);
    values[4 * 6 + k] = std::log2(N) - ic;
    if (massKnown) {
      values[5 * 6 + k] = mic;
      values[6 * 6 + k] = zmic;
    }
  }
  return values;
}

void compute_information_content_group(const QvChem::QvMolBase& mol, ComputeContext&,
                                       MordredGroupArtifacts&, const ColumnRequest&,
                                       RequestGatedBuilder& builder) {
  // Values left empty are not passed to the builder at all, rather than being set to zero or NaN.
  const InformationContentValues values = information_content_indices(mol);
  const std::array<std::string, 42>& names = ColumnNames();
  for (std::size_t kind = 0; kind < 7; ++kind)
    for (std::size_t k = 0; k <= kMaxInformationContentOrder; ++k)
      if (values[kind * 6 + k]) builder.SetFloat(names[kind * 6 + k], *values[kind * 6 + k]);
}

}  // namespace QvFP

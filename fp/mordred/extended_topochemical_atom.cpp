/*
 * Computes the extended topochemical atom columns from element constants, bond orders and graph
 * distances. The molecule is rebuilt in several forms: heavy atoms only, with explicit hydrogens,
 * and as reference molecules in which elements or bond orders are simplified. Each becomes an
 * EtaGraph, on which the eta functions work, and compute_eta_values combines their results.
 * Optionals carry undefined values through the arithmetic, so an element without constants removes
 * only the columns that depend on it. A disconnected or empty molecule yields no columns.
 */
#include "fp/mordred/extended_topochemical_atom.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "chem/model/bond_base.h"
#include "chem/perception/aromaticity.h"
#include "chem/perception/hydrogens.h"
#include "chem/perception/kekulize.h"
#include "chem/perception/rings.h"
#include "fp/descriptors/gasteiger_charges.h"  // outer_shell_electrons
#include "fp/descriptors/molecule_walk.h"
#include "fp/mordred/mordred_groups.h"

namespace QvFP {

// clang-format off
const std::int32_t eta_default_valence_table[119] = {
    -1, 1, 0, 1, 2, 3, 4, 3, 2, 1, 0, 1, 2, 3, 4, 3, 2, 1, 0, 1, 2,          // 0-20
    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,                                  // 21-30
    3, 4, 3, 2, 1, 0, 1, 2,                                                  // 31-38
    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,                                  // 39-48
    3, 2, 3, 2, 1, 0, 1, 2,                                                  // 49-56
    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,                          // 57-68
    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,                          // 69-80
    2, 3, 2, 1, 0, 1, 2,                                                     // 81-87
    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,              // 88-102
    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,              // 103-117
    0,                                                                       // 118
};
// clang-format on

namespace {

using Value = std::optional<double>;

void PerceiveAromaticity(QvChem::QvMolBase& mol) {
  QvChem::QvPerceiveRings(mol);
  QvChem::QvAssignAromaticFlags(mol, 2, true, 0, false);
}

std::optional<int> OuterShell(const QvChem::QvAtomBase& atom) {
  return outer_shell_electrons(atom.GetAtomicNum());
}

Value Epsilon(const EtaGraph& graph, std::size_t atom) {
  return eta_epsilon(graph.atoms[atom]->GetAtomicNum());
}

// An absent operand makes the result absent, so a running total built with this stays absent once
// one atom's term is undefined.
Value Sum(Value a, Value b) {
  if (!a || !b) return std::nullopt;
  return *a + *b;
}
Value Difference(Value a, Value b) {
  if (!a || !b) return std::nullopt;
  return *a - *b;
}
// Clamps a negative value to zero and keeps an absent one absent. Paired columns use it to split a
// signed difference into two one-sided parts.
Value NonNegative(Value a) {
  if (!a) return std::nullopt;
  return *a < 0.0 ? 0.0 : *a;
}

// Distances from source over the graph, into a buffer reused between sources.
void Distances(const EtaGraph& graph, std::size_t source, std::vector<std::uint64_t>& distance,
               std::vector<std::size_t>& queue) {
  // The large number marks atoms not reached yet and remains as the distance of atoms in another
  // component. The test in the loop below must use the same number.
  std::fill(distance.begin(), distance.end(), std::uint64_t{100000000});
  distance[source] = 0;
  queue.clear();
  queue.push_back(source);
  for (std::size_t head = 0; head < queue.size(); ++head) {
    const std::size_t u = queue[head];
    for (const EtaNeighbour& next : graph.adjacency[u])
      if (distance[next.atom] == 100000000) {
        distance[next.atom] = distance[u] + 1;
        queue.push_back(next.atom);
      }
  }
}

}  // namespace

// Converts the whole molecule at the first aromatic bond and returns at once, so the bond list is
// not walked further after the molecule has changed.
void kekulize_if_aromatic(QvChem::QvMolBase& mol) {
  for (const QvChem::QvBondBase* bond : molecule_bonds(mol))
    if (bond->IsAromatic()) {
      QvChem::QvKekulize(mol);
      return;
    }
}

// Hydrogens are suppressed even when they are wanted, so that explicit and implicit ones in the
// input end up in the same form. Aromaticity is perceived again because the atoms have changed.
// Only the heavy-atom form is kekulized, as its bond orders are read later; the hydrogen form
// serves averages that need elements and neighbours alone.
QvChem::QvGraphMol prepare_eta_molecule(const QvChem::QvMolBase& mol, bool addHydrogens) {
  QvChem::QvGraphMol copy(mol);
  PerceiveAromaticity(copy.Get());
  QvChem::QvSuppressHydrogens(copy.Get(), false, false, true);
  if (addHydrogens) QvChem::QvAddExplicitHydrogens(copy.Get(), false, false);
  PerceiveAromaticity(copy.Get());
  if (!addHydrogens) kekulize_if_aromatic(copy.Get());
  return copy;
}

// Builds a simplified molecule on the same heavy skeleton. Without keepElements each atom becomes
// carbon and each bond single. With it, elements and charges stay, but a bond keeps its order only
// if an end is not carbon: C=O remains double while C=C becomes single. A failed creation gives an
// empty result, not a partial molecule.
std::optional<QvChem::QvGraphMol> build_eta_reference_molecule(const QvChem::QvMolBase& mol,
                                                               bool addHydrogens,
                                                               bool keepElements) {
  const QvChem::QvGraphMol source = prepare_eta_molecule(mol, false);
  QvChem::QvGraphMol reference(1);
  QvChem::QvMolBase& target = reference.Get();
  // Maps source atom indices to the new atoms; skipped hydrogens mean the two numberings need not
  // agree.
  std::unordered_map<unsigned, QvChem::QvAtomBase*> made;
  for (const QvChem::QvAtomBase* atom : molecule_atoms(source.Get())) {
    if (atom->GetAtomicNum() == 1) continue;
    QvChem::QvAtomBase* created = target.NewAtom(keepElements ? atom->GetAtomicNum() : 6u);
    if (created == nullptr) return std::nullopt;
    if (keepElements) created->SetFormalCharge(atom->GetFormalCharge());
    made[atom->GetIdx()] = created;
  }
  for (const QvChem::QvBondBase* bond : molecule_bonds(source.Get())) {
    const QvChem::QvAtomBase* a = bond->GetBgn();
    const QvChem::QvAtomBase* b = bond->GetEnd();
    if (a == nullptr || b == nullptr || a->GetAtomicNum() == 1 || b->GetAtomicNum() == 1) continue;
    const auto ma = made.find(a->GetIdx()), mb = made.find(b->GetIdx());
    if (ma == made.end() || mb == made.end()) continue;
    // Carbon has room for four bonds at most, so a skeleton with a more crowded atom, such as the
    // sulfur of SF6, has no all-carbon reference.
    if (!keepElements && (a->GetDegree() > 4 || b->GetDegree() > 4)) return std::nullopt;
    const bool hetero = a->GetAtomicNum() != 6 || b->GetAtomicNum() != 6;
    const unsigned order = keepElements && hetero ? bond->GetOrder() : 1u;
    QvChem::QvBondBase* created = target.NewBond(ma->second, mb->second, order);
    if (created == nullptr) return std::nullopt;
    // Typed like a reader's bond of that order, so a later kekulization accepts it.
    created->SetIntType(static_cast<int>(order));
  }
  PerceiveAromaticity(target);
  kekulize_if_aromatic(target);
  // Must come before the explicit step, which turns the implicit hydrogens assigned here into
  // atoms.
  QvChem::QvAssignImplicitHydrogens(target);
  if (addHydrogens) {
    QvChem::QvAddExplicitHydrogens(target, false, false);
    PerceiveAromaticity(target);
    kekulize_if_aromatic(target);
  }
  return reference;
}

// Enters every bond whose ends both have a position at both of them, with order and aromatic flag.
// The graph refers to the molecule's atoms by pointer, so the molecule must outlive it.
EtaGraph build_eta_graph(const QvChem::QvMolBase& mol) {
  EtaGraph graph;
  const std::vector<QvChem::QvAtomBase*> atoms = molecule_atoms(mol);
  const std::vector<unsigned> position = atom_positions(mol, atoms);
  graph.atoms.assign(atoms.begin(), atoms.end());
  graph.adjacency.resize(atoms.size());
  for (const QvChem::QvBondBase* bond : molecule_bonds(mol)) {
    const unsigned a = position[bond->GetBgn()->GetIdx()], b = position[bond->GetEnd()->GetIdx()];
    if (a == kNoPosition || b == kNoPosition) continue;
    const std::int32_t order = static_cast<std::int32_t>(bond->GetOrder());
    graph.adjacency[a].push_back({b, order, bond->IsAromatic()});
    graph.adjacency[b].push_back({a, order, bond->IsAromatic()});
  }
  return graph;
}

// Depth-first search from atom 0. Atoms are marked when pushed, not when popped, so one reachable
// by two paths is counted once. An empty graph is reported as not connected, which also protects
// callers that divide by the atom count.
bool graph_is_connected(const EtaGraph& graph) {
  const std::size_t n = graph.atoms.size();
  if (n == 0) return false;
  std::vector<char> seen(n, 0);
  std::vector<std::size_t> stack{0};
  seen[0] = 1;
  std::size_t reached = 1;
  while (!stack.empty()) {
    const std::size_t u = stack.back();
    stack.pop_back();
    for (const EtaNeighbour& next : graph.adjacency[u])
      if (!seen[next.atom]) {
        seen[next.atom] = 1;
        ++reached;
        stack.push_back(next.atom);
      }
  }
  return reached == n;
}

// Inner electrons over outer electrons, scaled down by period. Carbon gives (6 - 4) / (1 * 4) =
// 0.5, chlorine (17 - 7) / (2 * 7), about 0.714. Hydrogen is fixed at 0; helium and elements
// without outer electrons have no value.
std::optional<double> eta_core_count(unsigned z) {
  if (z == 1) return 0.0;
  const std::optional<int> zv = outer_shell_electrons(z);
  if (!zv || z <= 2 || *zv == 0) return std::nullopt;
  // Holds the period number minus one: lithium to neon, in the second period, use 1.
  const double period = z <= 10 ? 1 : z <= 18 ? 2 : z <= 36 ? 3 : z <= 54 ? 4 : z <= 86 ? 5 : 6;
  return (static_cast<double>(z) - *zv) / (period * *zv);
}

// With the core count above, hydrogen gives 0.3, carbon 1.2 - 0.5 = 0.7 and oxygen 1.8 - 0.333,
// about 1.467. The 0.3 thresholds in the bond terms compare these values.
std::optional<double> eta_epsilon(unsigned z) {
  const std::optional<int> zv = outer_shell_electrons(z);
  const std::optional<double> alpha = eta_core_count(z);
  if (!zv || !alpha) return std::nullopt;
  return 0.3 * *zv - *alpha;
}

std::optional<double> eta_alpha_sum(const EtaGraph& graph) {
  double sum = 0.0;
  for (const QvChem::QvAtomBase* atom : graph.atoms) {
    const Value alpha = eta_core_count(atom->GetAtomicNum());
    if (!alpha) return std::nullopt;
    sum += *alpha;
  }
  return sum;
}

// Adds 0.5 for each heavy neighbour of similar epsilon and 0.75 for one that differs by more than
// 0.3. The CH2 carbon of ethanol gets 0.5 + 0.75 = 1.25. Hydrogens are skipped, and a bond
// contributes at both of its ends.
std::optional<double> eta_sigma_contribution(const EtaGraph& graph, std::size_t atom) {
  const Value own = Epsilon(graph, atom);
  if (!own) return std::nullopt;
  double sum = 0.0;
  for (const EtaNeighbour& next : graph.adjacency[atom]) {
    if (graph.atoms[next.atom]->GetAtomicNum() == 1) continue;
    const Value other = Epsilon(graph, next.atom);
    if (!other) return std::nullopt;
    sum += std::fabs(*other - *own) <= 0.3 ? 0.5 : 0.75;
  }
  return sum;
}

// Single bonds add nothing, and this includes a bond flagged aromatic whose order is 1 after
// kekulization. Otherwise C=C adds 1.0 and C=O 1.5, and a triple bond doubles the base: a nitrile,
// with epsilons 0.7 and 1.1, gives 3.0. Epsilons are looked up only for multiple bonds, so an
// unknown element joined by single bonds does not void the sum.
std::optional<double> eta_pi_contribution(const EtaGraph& graph, std::size_t atom) {
  double sum = 0.0;
  for (const EtaNeighbour& next : graph.adjacency[atom]) {
    if (graph.atoms[next.atom]->GetAtomicNum() == 1 || next.order == 1) continue;
    const Value own = Epsilon(graph, atom), other = Epsilon(graph, next.atom);
    if (!own || !other) return std::nullopt;
    double base = next.aromatic ? 2.0 : (std::fabs(*own - *other) > 0.3 ? 1.5 : 1.0);
    if (next.order == 3) base *= 2.0;
    sum += base;
  }
  return sum;
}

// Credits an atom outside rings that has outer electrons left over and sits next to an aromatic
// atom, such as the oxygen of phenol. The credit is 0.5 in total, not per neighbour, so the oxygen
// of diphenyl ether gets the same.
std::optional<double> eta_delta_contribution(const EtaGraph& graph, std::size_t atom) {
  const QvChem::QvAtomBase& a = *graph.atoms[atom];
  const std::optional<int> zv = OuterShell(a);
  if (!zv) return std::nullopt;
  if (a.IsAromatic() || a.IsInRing() || static_cast<int>(a.GetValence()) >= *zv) return 0.0;
  for (const EtaNeighbour& next : graph.adjacency[atom])
    if (graph.atoms[next.atom]->IsAromatic()) return 0.5;
  return 0.0;
}

// Each atom gets gamma, its core count over its bond terms, and each pair adds the root of the
// gamma product over its distance. In ethane both gammas are 0.5 / 0.5 = 1, so the index is 1. The
// local form takes bonded pairs only; the full form takes every pair. One undefined atom term
// makes the whole index absent.
std::optional<double> eta_composite_index(const EtaGraph& graph, bool local) {
  const std::size_t n = graph.atoms.size();
  if (n == 0) return 0.0;
  std::vector<double> gamma(n);
  for (std::size_t i = 0; i < n; ++i) {
    const Value sigma = eta_sigma_contribution(graph, i), pi = eta_pi_contribution(graph, i),
                delta = eta_delta_contribution(graph, i),
                alpha = eta_core_count(graph.atoms[i]->GetAtomicNum());
    if (!sigma || !pi || !delta || !alpha) return std::nullopt;
    const double beta = *sigma + *pi + *delta;
    // An atom without bond terms gets NaN instead of a division by zero. A pair that uses it is
    // then rejected as non-finite, while a lone atom has no pairs and still gives 0.0.
    gamma[i] = beta == 0.0 ? std::nan("") : *alpha / beta;
  }
  double sum = 0.0;
  const auto add = [&sum, &gamma](std::size_t i, std::size_t j, std::uint64_t d) {
    const double dd = static_cast<double>(d);
    const double term = std::sqrt(gamma[i] * gamma[j] / (dd * dd));
    if (!std::isfinite(term)) return false;
    sum += term;
    return true;
  };
  if (local) {
    // Pairs at distance 1, in the order of the upper triangle.
    std::vector<std::size_t> next;
    for (std::size_t i = 0; i < n; ++i) {
      next.clear();
      // Taking only higher positions uses each bond once; sorting fixes the summation order, on
      // which the last digits of a floating-point sum depend.
      for (const EtaNeighbour& e : graph.adjacency[i])
        if (e.atom > i) next.push_back(e.atom);
      std::sort(next.begin(), next.end());
      next.erase(std::unique(next.begin(), next.end()), next.end());
      for (const std::size_t j : next)
        if (!add(i, j, 1)) return std::nullopt;
    }
    return sum;
  }
  // One search per row instead of the whole matrix: the same pairs in the same order.
  std::vector<std::uint64_t> distance(n);
  std::vector<std::size_t> queue;
  for (std::size_t i = 0; i < n; ++i) {
    // Refills the distances and the queue for each source, so nothing carries over between rows.
    Distances(graph, i, distance, queue);
    for (std::size_t j = i + 1; j < n; ++j)
      if (distance[j] != 0 && !add(i, j, distance[j])) return std::nullopt;
  }
  return sum;
}

std::optional<double> eta_mean_epsilon(const EtaGraph& graph) {
  if (graph.atoms.empty()) return std::nullopt;
  double sum = 0.0;
  for (std::size_t i = 0; i < graph.atoms.size(); ++i) {
    const Value e = Epsilon(graph, i);
    if (!e) return std::nullopt;
    sum += *e;
  }
  return sum / static_cast<double>(graph.atoms.size());
}

// Averages epsilon over the reference's heavy atoms plus the hydrogens needed to fill their
// default valences. Those hydrogens are added as numbers, not atoms, each with epsilon 0.3. Ethene
// becomes two singly bonded carbons with three hydrogens each: (1.4 + 6 * 0.3) / 8 = 0.4.
std::optional<double> eta_epsilon_default_hydrogens(const QvChem::QvMolBase& mol) {
  const std::optional<QvChem::QvGraphMol> reference = build_eta_reference_molecule(mol, false, true);
  if (!reference) return std::nullopt;
  const EtaGraph graph = build_eta_graph(reference->Get());
  if (graph.atoms.empty()) return std::nullopt;
  double total = 0.0, count = 0.0;
  for (std::size_t i = 0; i < graph.atoms.size(); ++i) {
    const QvChem::QvAtomBase& atom = *graph.atoms[i];
    const Value e = Epsilon(graph, i);
    if (!e) return std::nullopt;
    total += *e;
    count += 1.0;
    // Sum of the bond orders already in use. The target valence chosen below is compared with it.
    int s = 0;
    for (const EtaNeighbour& next : graph.adjacency[i]) s += next.order;
    const unsigned z = atom.GetAtomicNum();
    const int charge = atom.GetFormalCharge();
    // Stays -1 when the element has no default valence, and no hydrogens are then added.
    int a = -1;
    if (z == 7 && charge > 0) {
      a = std::max(4, s);
    } else if (z == 8 && charge < 0) {
      a = std::max(1, s);
    } else if (z == 15) {
      // Takes the smallest usual valence that holds the existing bonds: an order sum of 4 moves up
      // to 5 and leaves room for one hydrogen. Sulfur and selenium below step through 2, 4 and 6
      // in the same way.
      a = s <= 3 ? 3 : s <= 5 ? 5 : s;
    } else if (z == 16 || z == 34) {
      a = s <= 2 ? 2 : s <= 4 ? 4 : s <= 6 ? 6 : s;
    } else {
      const std::int32_t t = z < 119 ? eta_default_valence_table[z] : -1;
      if (t >= 0) a = std::max(t, s);
    }
    if (a > s) {
      total += 0.3 * (a - s);
      count += a - s;
    }
  }
  return total / count;
}

// Works from the heavy-atom graph outwards: direct sums, then comparisons with the all-carbon
// reference, then epsilon averages over the different hydrogen treatments, and last the columns in
// order. An absent ring count affects only the columns built on etaBR.
std::optional<std::vector<EtaColumnValue>> compute_eta_values(
    const QvChem::QvMolBase& mol, std::optional<std::uint32_t> ringCount) {
  // Must stay alive as long as the graph built from it, which points at its atoms.
  const QvChem::QvGraphMol m0 = prepare_eta_molecule(mol, false);
  const EtaGraph g = build_eta_graph(m0.Get());
  if (!graph_is_connected(g)) return std::nullopt;
  const std::size_t n = g.atoms.size();
  const double N = static_cast<double>(n);

  const Value alpha = eta_alpha_sum(g);
  // If this reference cannot be built, the values compared with it stay absent and the rest are
  // still computed.
  const std::optional<QvChem::QvGraphMol> r0 = build_eta_reference_molecule(mol, false, false);
  Value alphaR, etaR, etaRL;
  if (r0) {
    const EtaGraph gr = build_eta_graph(r0->Get());
    alphaR = eta_alpha_sum(gr);
    etaR = eta_composite_index(gr, false);
    etaRL = eta_composite_index(gr, true);
  }

  Value sigma = 0.0, pi = 0.0, delta = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    sigma = Sum(sigma, eta_sigma_contribution(g, i));
    pi = Sum(pi, eta_pi_contribution(g, i));
    delta = Sum(delta, eta_delta_contribution(g, i));
  }
  // The sigma and pi sums meet each bond at both ends, so they are halved. Delta belongs to an
  // atom, not a bond, and enters in full.
  const Value betaS = sigma ? Value(0.5 * *sigma) : std::nullopt;
  const Value betaNsD = delta;
  const Value betaNs = Sum(pi ? Value(0.5 * *pi) : std::nullopt, delta);
  const Value beta = Sum(betaS, betaNs);

  const Value eta = eta_composite_index(g, false), etaL = eta_composite_index(g, true);
  const Value etaF = Difference(etaR, eta), etaFL = Difference(etaRL, etaL);
  Value etaB, etaBR;
  if (etaRL && n >= 2) {
    // Local index of an unbranched carbon chain of the same size, which makes etaB a measure of
    // branching. For four atoms it is 1.414 + 0.5 = 1.914; isobutane's own local index is 3 *
    // sqrt(1/3) = 1.732, so etaB is about 0.182.
    const double chain = n == 2 ? 1.0 : std::sqrt(2.0) + 0.5 * (N - 3.0);
    etaB = chain - *etaRL;
    if (ringCount) etaBR = *etaB + 0.086 * *ringCount;
  }

  const QvChem::QvGraphMol m1 = prepare_eta_molecule(mol, true);
  const EtaGraph gh = build_eta_graph(m1.Get());
  const Value epsilon1 = eta_mean_epsilon(gh), epsilon2 = eta_mean_epsilon(g);
  Value epsilon5;
  {
    double total = 0.0;
    std::size_t count = 0;
    bool defined = true;
    for (std::size_t i = 0; i < gh.atoms.size() && defined; ++i) {
      // Leaves hydrogens on carbon out of the fifth average and keeps those on other atoms.
      // Ethanol averages two carbons, the oxygen and one hydrogen: 3.167 / 4, about 0.79. A
      // hydrogen without a neighbour cannot be classed, so the average becomes undefined.
      if (gh.atoms[i]->GetAtomicNum() == 1) {
        if (gh.adjacency[i].empty()) {
          defined = false;
          break;
        }
        if (gh.atoms[gh.adjacency[i].front().atom]->GetAtomicNum() == 6) continue;
      }
      const Value e = Epsilon(gh, i);
      if (!e) {
        defined = false;
        break;
      }
      total += *e;
      ++count;
    }
    if (defined && count > 0) epsilon5 = total / static_cast<double>(count);
  }
  const std::optional<QvChem::QvGraphMol> r1 = build_eta_reference_molecule(mol, true, false);
  const Value epsilon3 = r1 ? eta_mean_epsilon(build_eta_graph(r1->Get())) : std::nullopt;
  const Value epsilon4 = eta_epsilon_default_hydrogens(mol);
  Value psi1;
  // Equals the mean core count over the mean epsilon; a zero epsilon leaves it absent.
  if (alpha && epsilon2 && *epsilon2 != 0.0) psi1 = *alpha / (*epsilon2 * N);

  std::vector<EtaColumnValue> columns;
  columns.reserve(45);
  // An absent value is stored as 0.0 with defined false, so readers must test the flag before
  // using the number.
  const auto put = [&columns](const char* name, Value v) {
    columns.push_back({name, v ? *v : 0.0, v.has_value()});
  };
  const auto averaged = [N](Value v) -> Value {
    if (!v || N == 0.0) return std::nullopt;
    return *v / N;
  };
  const auto pair = [&](const char* plain, const char* mean, Value v) {
    put(plain, v);
    put(mean, averaged(v));
  };
  put("ETA_alpha", alpha);
  put("AETA_alpha", averaged(alpha));
  Value shape[3];
  // Shares of the core count held by atoms with one, three and four heavy neighbours. Isobutane
  // gives 1.5 / 2 = 0.75, 0.5 / 2 = 0.25 and 0. A defined alpha also guarantees that every atom
  // has a core count, which the unchecked dereference below relies on.
  if (alpha && *alpha != 0.0) {
    const std::size_t degrees[3] = {1, 3, 4};
    for (std::size_t s = 0; s < 3; ++s) {
      double part = 0.0;
      for (std::size_t i = 0; i < n; ++i)
        if (g.adjacency[i].size() == degrees[s]) part += *eta_core_count(g.atoms[i]->GetAtomicNum());
      shape[s] = part / *alpha;
    }
  }
  put("ETA_shape_p", shape[0]);
  put("ETA_shape_y", shape[1]);
  put("ETA_shape_x", shape[2]);
  pair("ETA_beta", "AETA_beta", beta);
  pair("ETA_beta_s", "AETA_beta_s", betaS);
  pair("ETA_beta_ns", "AETA_beta_ns", betaNs);
  pair("ETA_beta_ns_d", "AETA_beta_ns_d", betaNsD);
  pair("ETA_eta", "AETA_eta", eta);
  pair("ETA_eta_L", "AETA_eta_L", etaL);
  pair("ETA_eta_R", "AETA_eta_R", etaR);
  pair("ETA_eta_RL", "AETA_eta_RL", etaRL);
  pair("ETA_eta_F", "AETA_eta_F", etaF);
  pair("ETA_eta_FL", "AETA_eta_FL", etaFL);
  pair("ETA_eta_B", "AETA_eta_B", etaB);
  pair("ETA_eta_BR", "AETA_eta_BR", etaBR);
  // The signed change per atom is split into two columns, of which at most one is above zero: A
  // for an excess over the reference, B for a shortfall.
  const Value dAlpha = N != 0.0 ? Difference(alpha, alphaR) : std::nullopt;
  put("ETA_dAlpha_A", dAlpha ? NonNegative(Value(*dAlpha / N)) : std::nullopt);
  put("ETA_dAlpha_B", dAlpha ? NonNegative(Value(-*dAlpha / N)) : std::nullopt);
  put("ETA_epsilon_1", epsilon1);
  put("ETA_epsilon_2", epsilon2);
  put("ETA_epsilon_3", epsilon3);
  put("ETA_epsilon_4", epsilon4);
  put("ETA_epsilon_5", epsilon5);
  put("ETA_dEpsilon_A", Difference(epsilon1, epsilon3));
  put("ETA_dEpsilon_B", Difference(epsilon1, epsilon4));
  put("ETA_dEpsilon_C", Difference(epsilon3, epsilon4));
  put("ETA_dEpsilon_D", Difference(epsilon2, epsilon5));
  pair("ETA_dBeta", "AETA_dBeta", Difference(betaNs, betaS));
  put("ETA_psi_1", psi1);
  // A carbon-only skeleton has psi1 = 0.5 / 0.7, about 0.714, so both one-sided differences are
  // then close to zero.
  put("ETA_dPsi_A", psi1 ? NonNegative(Value(0.714 - *psi1)) : std::nullopt);
  put("ETA_dPsi_B", psi1 ? NonNegative(Value(*psi1 - 0.714)) : std::nullopt);
  return columns;
}

// Reads the ring count from the shared artifacts if it is there and writes only defined entries.
// Without a connected molecule it sets no column.
void compute_eta_group(const QvChem::QvMolBase& mol, ComputeContext&,
                       MordredGroupArtifacts& artifacts, const ColumnRequest&,
                       RequestGatedBuilder& builder) {
  std::optional<std::uint32_t> rings;
  if (artifacts.ring_counts) rings = artifacts.ring_counts->rings[0];
  const std::optional<std::vector<EtaColumnValue>> values = compute_eta_values(mol, rings);
  if (!values) return;
  for (const EtaColumnValue& entry : *values)
    if (entry.defined) builder.SetFloat(entry.name, entry.value);
}

}  // namespace QvFP

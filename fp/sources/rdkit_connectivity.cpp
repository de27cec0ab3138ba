/*
 * Derives topological indices from the heavy-atom graph: chi sums, kappa shapes, the Hall-Kier
 * alpha and a flexibility value. Each atom is first reduced to an integer record; the
 * hybridisation pass reads the records with the graph, and its codes select the alpha terms that
 * also shift the kappa path counts. One depth-first walker serves both the chi sums and the path
 * counts from length two up. The group function ties these steps together and leaves the
 * matrix-based indices to the complexity helpers.
 */
#include "fp/sources/rdkit_connectivity.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <string>

#include "fp/descriptors/gasteiger_charges.h"  // outer_shell_electrons
#include "fp/sources/rdkit_graph_complexity.h"

namespace QvFP {

namespace {

// Indexed by atomic number, ten entries to a row; read only for elements that the switch in
// HallKierAtomAlpha does not list.
constexpr double kHallKierRadius[96] = {
    0.0,   0.33, 0.7,   1.23,  0.9,   0.82,  0.77, 0.7,   0.66, 0.611,  // 0
    0.7,   1.54, 1.36,  1.18,  0.937, 0.89,  1.04, 0.997, 1.74, 2.03,   // 10
    1.74,  1.44, 1.32,  1.22,  1.18,  1.17,  1.17, 1.16,  1.15, 1.17,   // 20
    1.25,  1.26, 1.188, 1.2,   1.17,  1.167, 1.91, 2.16,  1.91, 1.62,   // 30
    1.45,  1.34, 1.3,   1.27,  1.25,  1.25,  1.28, 1.34,  1.48, 1.44,   // 40
    1.385, 1.4,  1.378, 1.387, 1.98,  2.35,  1.98, 1.69,  1.83, 1.82,   // 50
    1.81,  1.8,  1.8,   1.99,  1.79,  1.76,  1.75, 1.74,  1.73, 1.72,   // 60
    1.94,  1.72, 1.44,  1.34,  1.3,   1.28,  1.26, 1.27,  1.3,  1.34,   // 70
    1.49,  1.48, 1.48,  1.45,  1.46,  1.45,  2.4,  2.0,   1.9,  1.88,   // 80
    1.79,  1.61, 1.58,  1.55,  1.53,  1.07,                             // 90
};

bool OctetRuleElement(int z) {
  return (z >= 1 && z <= 20) || (z >= 31 && z <= 38) || (z >= 49 && z <= 56) ||
         (z >= 82 && z <= 88);
}

int DefaultValence(int z) {
  static constexpr int kFirst20[21] = {-1, 1, 0, 1, 2, 3, 4, 3, 2, 1, 0,
                                       1,  2, 3, 4, 3, 2, 1, 0, 1, 2};
  static constexpr int kRow4[8] = {3, 4, 3, 2, 1, 0, 1, 2};  // 31 to 38
  static constexpr int kRow5[8] = {3, 2, 3, 2, 1, 0, 1, 2};  // 49 to 56
  static constexpr int kRow6[7] = {2, 3, 2, 1, 0, 1, 2};     // 81 to 87
  if (z >= 0 && z <= 20) return kFirst20[z];
  if (z >= 31 && z <= 38) return kRow4[z - 31];
  if (z >= 49 && z <= 56) return kRow5[z - 49];
  if (z >= 81 && z <= 87) return kRow6[z - 81];
  return -1;
}

int OuterShell(int z) {
  if (z < 0) return 0;
  return outer_shell_electrons(static_cast<unsigned>(z)).value_or(0);
}

// Octet elements compare the valence with an expected one: a neutral carbon with four outer
// electrons and valence 3 gives 0 - 4 + 8 - 3 = 1. Other elements have no such target, so only the
// parity of their leftover electrons counts.
int RadicalElectrons(const ConnectivityAtomRecord& r) {
  const int outer = OuterShell(r.atomic_number);
  if (r.atomic_number >= 119 || outer == 0) return 0;
  if (OctetRuleElement(r.atomic_number)) {
    const int x = (outer < 4 ? outer - r.formal_charge : r.formal_charge - outer + 8) - r.valence;
    return x > 0 ? x : 0;
  }
  const int x = outer - r.formal_charge - r.valence;
  return x <= 0 ? 0 : x % 2;
}

// An atom qualifies with spare valence or lone electrons and at most three neighbours, hydrogens
// included. A carbon with three neighbours has 4 - 3 = 1 left and passes. A neutral nitrogen with
// three neighbours has no spare valence, but its 5 - 3 = 2 lone electrons let it pass too.
bool ConjugationCandidate(const ConnectivityAtomRecord& r, int explicitValence) {
  const int z = r.atomic_number;
  if (z >= 119) return false;
  const int outer = OuterShell(z);
  if (z > 10 && (outer == 5 || (outer == 6 && r.degree >= 2))) return false;
  const int dv = DefaultValence(z);
  if (dv <= 1) return false;
  const int s = r.total_h + r.heavy_degree;
  if (s > 3) return false;
  const int lone = std::max(0, outer - r.formal_charge - dv);
  int res = (dv - r.radical_electrons - s) + lone;
  if (res > 1 && explicitValence - r.heavy_degree > 1) res = 1;
  return res > 0;
}

// Unsigned 32-bit differences, as the reference computes them: a negative one wraps.
double NeighbourDelta(int outer, int hydrogens) {
  const std::uint32_t v = static_cast<std::uint32_t>(outer) - static_cast<std::uint32_t>(hydrogens);
  return v != 0 ? 1.0 / std::sqrt(static_cast<double>(v)) : 0.0;
}

// Past neon the difference is scaled by z - outer - 1. A chlorine without hydrogens gives 7 / (17
// - 7 - 1) = 7/9, and 1 / sqrt(7/9) is about 1.134.
double ValenceDelta(int z, int outer, int hydrogens) {
  if (z == 0 || z == 1) return 0.0;
  double v = static_cast<double>(static_cast<std::uint32_t>(outer) -
                                 static_cast<std::uint32_t>(hydrogens));
  if (z > 10)
    v /=
        static_cast<double>(static_cast<std::uint32_t>(z) - static_cast<std::uint32_t>(outer) - 1u);
  return v != 0 ? 1.0 / std::sqrt(v) : 0.0;
}

double HallKierAtomAlpha(int z, int hybridization) {
  const bool sp = hybridization == 1, sp2 = hybridization == 2;
  switch (z) {
    case 1:
      return 0.0;
    case 6:
      return sp ? -0.22 : sp2 ? -0.13 : 0.0;
    case 7:
      return sp ? -0.29 : sp2 ? -0.20 : -0.04;
    case 8:
      return sp ? -0.04 : sp2 ? -0.20 : -0.04;
    case 9:
      return -0.07;
    case 15:
      return sp2 ? 0.30 : 0.43;
    case 16:
      return sp2 ? 0.22 : 0.35;
    case 17:
      return 0.29;
    case 35:
      return 0.48;
    case 53:
      return 0.73;
    default:
      break;
  }
  // Other elements are measured against carbon's 0.77: index 5 gives 0.82 / 0.77 - 1, about 0.065.
  // A number outside the table takes radius 0 and so yields -1.
  const double radius = z >= 0 && z < 96 ? kHallKierRadius[z] : 0.0;
  return radius / 0.77 - 1.0;
}

// Walks every distinct path of length bonds once, in first-found order, calling
// visit(path, atomsInPath) where the path holds length + 1 entries and, for a ring closure,
// its last entry repeats an earlier atom. An open path is found from both ends: only the
// walk from its lower end is kept. Closures are rarer and kept by their bond sets.
template <class Visit>
void ForEachBondPath(const HeavyAtomGraph& graph, unsigned length, Visit&& visit) {
  const std::size_t n = graph.adjacency.size();
  // Five entries hold a path of four bonds and the closure key has four slots, so length must be 1
  // to 4; callers answer length 0 themselves.
  std::array<std::uint64_t, 5> path{};
  std::vector<unsigned char> inPath(n, 0);
  std::set<std::array<std::uint64_t, 4>> closures;
  auto closureKey = [&](unsigned bonds) {
    std::array<std::uint64_t, 4> key{};
    key.fill(~std::uint64_t{0});
    for (unsigned i = 0; i < bonds; ++i) {
      // The lower atom goes in the high half, so a bond has one key whichever way it is walked;
      // the sort then removes the effect of start and direction.
      const std::uint64_t a = std::min(path[i], path[i + 1]), b = std::max(path[i], path[i + 1]);
      key[i] = (a << 32) | b;
    }
    std::sort(key.begin(), key.begin() + bonds);
    return key;
  };
  auto extend = [&](auto& self, unsigned depth) -> void {
    const std::uint64_t last = path[depth];
    for (const auto& [next, weight] : graph.adjacency[last]) {
      (void)weight;
      if (!inPath[next]) {
        path[depth + 1] = next;
        if (depth + 1 == length) {
          if (path[0] < next) visit(path);
        } else {
          inPath[next] = 1;
          self(self, depth + 1);
          inPath[next] = 0;
        }
      } else if (length >= 2 && depth + 1 == length && next != path[depth - 1]) {
        // Here the last bond returns to an earlier atom without simply turning back. A triangle at
        // length 3 is met six times, from three starts in two directions, and visited once.
        path[depth + 1] = next;
        if (closures.insert(closureKey(length)).second) visit(path);
      }
    }
  };
  for (std::uint64_t start = 0; start < n; ++start) {
    path[0] = start;
    inPath[start] = 1;
    extend(extend, 0);
    inPath[start] = 0;
  }
}

}  // namespace

std::vector<ConnectivityAtomRecord> build_connectivity_atom_records(const HeavyAtomGraph& graph) {
  std::vector<ConnectivityAtomRecord> records(graph.atoms.size());
  for (std::size_t i = 0; i < graph.atoms.size(); ++i) {
    const QvChem::QvAtomBase& atom = *graph.atoms[i];
    ConnectivityAtomRecord& r = records[i];
    r.atomic_number = static_cast<std::int32_t>(atom.GetAtomicNum());
    r.degree = static_cast<std::int32_t>(atom.GetDegree());
    r.heavy_degree = static_cast<std::int32_t>(graph.adjacency[i].size());
    r.total_h = static_cast<std::int32_t>(atom.GetTotalHCount());
    r.valence = static_cast<std::int32_t>(atom.GetValence());
    r.formal_charge = atom.GetFormalCharge();
    // Must come last, because it reads the atomic number, charge and valence set above.
    r.radical_electrons = RadicalElectrons(r);
  }
  return records;
}

// Collects bond marks, spreads conjugation, then turns neighbours and free electrons into codes.
// conjugated[i] runs parallel to graph.adjacency[i], so one entry index names the same bond in
// both.
std::vector<int> assign_rdkit_hybridization(const HeavyAtomGraph& graph,
                                            const std::vector<ConnectivityAtomRecord>& records) {
  const std::size_t n = records.size();
  std::vector<int> explicitValence(n, 0);
  std::vector<std::vector<unsigned char>> conjugated(n);
  for (std::size_t i = 0; i < n; ++i) {
    double sum = 0.0;
    for (const auto& [neighbour, weight] : graph.adjacency[i]) {
      sum += weight;
      conjugated[i].push_back(weight == 1.5);
    }
    explicitValence[i] = static_cast<int>(std::round(sum));
  }
  std::vector<unsigned char> candidate(n);
  for (std::size_t i = 0; i < n; ++i)
    candidate[i] = ConjugationCandidate(records[i], explicitValence[i]);
  // A bond sits in the adjacency lists of both its atoms, so the mark goes into both; otherwise
  // the far atom would miss it in the last pass.
  auto markBoth = [&](std::size_t atom, std::size_t entry) {
    conjugated[atom][entry] = 1;
    const std::uint64_t other = graph.adjacency[atom][entry].first;
    for (std::size_t back = 0; back < graph.adjacency[other].size(); ++back)
      if (graph.adjacency[other][back].first == atom) conjugated[other][back] = 1;
  };
  for (std::size_t j = 0; j < n; ++j) {
    const int s = records[j].total_h + records[j].heavy_degree;
    if (!candidate[j] || s < 2 || s > 3) continue;
    const auto& entries = graph.adjacency[j];
    for (std::size_t b = 0; b < entries.size(); ++b) {
      // A multiple or aromatic bond b conjugates with another bond k when the far atom of k is a
      // candidate. In C1=C2-C3=C4 the visit to C2 marks C1=C2 and C2-C3; a methyl neighbour, with
      // four attachments, is passed over.
      if (entries[b].second < 1.5) continue;
      for (std::size_t k = 0; k < entries.size(); ++k) {
        if (k == b) continue;
        const std::uint64_t f = entries[k].first;
        if (records[f].total_h + records[f].heavy_degree > 3 || !candidate[f]) continue;
        markBoth(j, b);
        markBoth(j, k);
      }
    }
  }
  std::vector<int> codes(n, 0);
  for (std::size_t i = 0; i < n; ++i) {
    const ConnectivityAtomRecord& r = records[i];
    int count = r.degree;
    if (r.atomic_number >= 2 && r.atomic_number <= 88) {
      const int outer = OuterShell(r.atomic_number);
      const int free = outer - r.formal_charge - r.valence;
      // From eight electrons up, the free ones are counted as pairs; below that, each radical
      // electron takes a place of its own. A carbonyl oxygen has degree 1 and 6 - 2 = 4 free
      // electrons, so its count is 1 + 2 = 3, which is code 2.
      if (r.valence + outer - r.formal_charge >= 8)
        count += free / 2;
      else
        count += r.radical_electrons + (free - r.radical_electrons) / 2;
    }
    bool anyConjugated = false;
    for (const unsigned char mark : conjugated[i]) anyConjugated |= mark != 0;
    switch (count) {
      case 0:
      case 1:
        codes[i] = 0;
        break;
      case 2:
        codes[i] = 1;
        break;
      case 3:
        codes[i] = 2;
        break;
      case 4:
        // An amide nitrogen has three neighbours and one lone pair, which alone would mean sp3,
        // but its conjugated bond makes it sp2. An atom with four neighbours stays sp3.
        codes[i] = r.degree <= 3 && anyConjugated ? 2 : 3;
        break;
      case 5:
        codes[i] = 4;
        break;
      case 6:
        codes[i] = 5;
        break;
      default:
        codes[i] = 6;
        break;
    }
  }
  return codes;
}

double rdkit_hall_kier_alpha(const HeavyAtomGraph& graph) {
  const std::vector<ConnectivityAtomRecord> records = build_connectivity_atom_records(graph);
  const std::vector<int> codes = assign_rdkit_hybridization(graph, records);
  double alpha = 0.0;
  for (std::size_t i = 0; i < records.size(); ++i)
    alpha += HallKierAtomAlpha(records[i].atomic_number, codes[i]);
  return alpha;
}

// x needs one value per atom, in graph order. For propane with values 1, 0.707 and 1, order 1
// gives 0.707 + 0.707 = 1.414 and order 2 the single product 0.707.
double chi_path_sum(const HeavyAtomGraph& graph, const std::vector<double>& x, unsigned order) {
  double sum = 0.0;
  if (order == 0) {
    for (const double value : x) sum += value;
    return sum;
  }
  if (order == 1) {
    for (const auto& [a, b] : graph.bonds) sum += x[a] * x[b];
    return sum;
  }
  ForEachBondPath(graph, order, [&](const std::array<std::uint64_t, 5>& path) {
    double product = 1.0;
    for (unsigned i = 0; i < order; ++i) product *= x[path[i]];
    // Only a return to the first atom is skipped. A path that closes on a later atom, such as
    // 0-1-2-3-1, multiplies that atom's value in twice.
    if (path[order] != path[0]) product *= x[path[order]];
    sum += product;
  });
  return sum;
}

// A three-membered ring gives 3 for lengths 0, 1 and 2, and 1 for length 3, the closed ring
// itself.
std::uint64_t count_bond_paths(const HeavyAtomGraph& graph, unsigned length) {
  if (length == 0) return graph.adjacency.size();
  if (length == 1) return graph.bonds.size();
  std::uint64_t count = 0;
  ForEachBondPath(graph, length, [&](const std::array<std::uint64_t, 5>&) { ++count; });
  return count;
}

void compute_rdkit_connectivity_group(const QvChem::QvMolBase&, ComputeContext& context,
                                      RDKitGroupArtifacts&, const ColumnRequest&,
                                      RequestGatedBuilder& builder) {
  const HeavyAtomGraph& graph = context.HeavyAtomGraph();
  const std::size_t n = graph.atoms.size();
  const std::vector<ConnectivityAtomRecord> records = build_connectivity_atom_records(graph);

  double chi0 = 0.0, chi1 = 0.0;
  // Atoms without heavy neighbours are left out, since their term would divide by zero; a lone
  // atom leaves chi0 at 0.
  for (const ConnectivityAtomRecord& r : records)
    if (r.heavy_degree > 0) chi0 += 1.0 / std::sqrt(static_cast<double>(r.heavy_degree));
  for (const auto& [a, b] : graph.bonds) {
    const double product = static_cast<double>(records[a].heavy_degree) * records[b].heavy_degree;
    if (product > 0) chi1 += 1.0 / std::sqrt(product);
  }
  std::vector<double> deltaN(n), deltaV(n);
  for (std::size_t i = 0; i < n; ++i) {
    const int z = records[i].atomic_number;
    const int outer = z >= 119 ? 0 : OuterShell(z);
    deltaN[i] = NeighbourDelta(outer, records[i].total_h);
    deltaV[i] = ValenceDelta(z, outer, records[i].total_h);
  }
  builder.SetFloat("Chi0", chi0);
  builder.SetFloat("Chi1", chi1);
  for (unsigned order = 0; order <= 4; ++order) {
    const std::string name = "Chi" + std::to_string(order) + "n";
    if (builder.Requested(name)) builder.SetFloat(name, chi_path_sum(graph, deltaN, order));
  }
  for (unsigned order = 0; order <= 4; ++order) {
    const std::string name = "Chi" + std::to_string(order) + "v";
    if (builder.Requested(name)) builder.SetFloat(name, chi_path_sum(graph, deltaV, order));
  }

  const std::vector<int> codes = assign_rdkit_hybridization(graph, records);
  double alpha = 0.0;
  for (std::size_t i = 0; i < n; ++i)
    alpha += HallKierAtomAlpha(records[i].atomic_number, codes[i]);
  builder.SetFloat("HallKierAlpha", alpha);

  // alpha shifts the atom count and every path count alike. Propane with alpha 0 has m = 3, two
  // bonds and one two-bond path, so kappa1 = 3 * 4 / 4 = 3, kappa2 = 2 * 1 / 1 = 2 and Phi = 3 * 2
  // / 3 = 2. A negative alpha can cancel a path count, hence the zero tests.
  const double m = static_cast<double>(n) + alpha;
  const double p1 = static_cast<double>(graph.bonds.size()) + alpha;
  const double p2 = static_cast<double>(count_bond_paths(graph, 2)) + alpha;
  const double p3 = static_cast<double>(count_bond_paths(graph, 3)) + alpha;
  const double kappa1 = p1 != 0 ? m * (m - 1) * (m - 1) / (p1 * p1) : 0.0;
  const double kappa2 = p2 * p2 != 0 ? (m - 1) * (m - 2) * (m - 2) / (p2 * p2) : 0.0;
  double kappa3 = 0.0;
  // Parity is taken from the plain atom count, as m is usually fractional. A five-atom chain with
  // alpha 0 has two three-bond paths, giving 4 * 4 / 4 = 4.
  if (p3 * p3 != 0) kappa3 = (n % 2 == 1 ? (m - 1) : (m - 2)) * (m - 3) * (m - 3) / (p3 * p3);
  builder.SetFloat("Kappa1", kappa1);
  builder.SetFloat("Kappa2", kappa2);
  builder.SetFloat("Kappa3", kappa3);
  builder.SetFloat("Phi", n > 0 ? kappa1 * kappa2 / static_cast<double>(n) : 0.0);

  // The whole-graph indices cost n^3 (n^4 for the polynomial); past the limit they stay absent.
  if (n > kRDKitMatrixHeavyAtomLimit) return;
  const bool bertz = builder.Requested("BertzCT"), balaban = builder.Requested("BalabanJ");
  if (bertz || balaban) {
    // One distance matrix serves both indices and is built only if at least one is requested.
    const std::vector<double> distances = rdkit_bond_order_distance_matrix(graph);
    if (bertz) builder.SetFloat("BertzCT", rdkit_bertz_ct(graph, distances));
    if (balaban) builder.SetFloat("BalabanJ", rdkit_balaban_j(graph, distances));
  }
  const bool ipc = builder.Requested("Ipc"), avgIpc = builder.Requested("AvgIpc");
  if (ipc || avgIpc) {
    const IpcValues values = rdkit_ipc_values(graph);
    if (ipc) builder.SetFloat("Ipc", values.ipc);
    if (avgIpc) builder.SetFloat("AvgIpc", values.average);
  }
}

}  // namespace QvFP

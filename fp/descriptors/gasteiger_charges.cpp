#include "fp/descriptors/gasteiger_charges.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "chem/perception/hybridization.h"
#include "fp/descriptors/molecule_walk.h"
#include "fp/descriptors/prepared_molecule.h"

namespace QvFP {

namespace {

constexpr double kHydrogenHardness = 20.02;
constexpr int kIterations = 12;

using ElementTable = std::array<int, 119>;

ElementTable MakeDefaultValences() {
  ElementTable table;
  table.fill(-1);
  const int first[] = {-1, 1, 0, 1, 2, 3, 4, 3, 2, 1, 0, 1, 2, 3, 4, 3, 2, 1, 0, 1, 2};
  for (int z = 0; z <= 20; ++z) table[z] = first[z];
  const int row4[] = {3, 4, 3, 2, 1, 0, 1, 2};  // 31-38
  for (int i = 0; i < 8; ++i) table[31 + i] = row4[i];
  const int row5[] = {3, 2, 3, 2, 1, 0, 1, 2};  // 49-56
  for (int i = 0; i < 8; ++i) table[49 + i] = row5[i];
  const int row6[] = {2, 3, 2, 1, 0, 1, 2};  // 81-87
  for (int i = 0; i < 7; ++i) table[81 + i] = row6[i];
  table[118] = 0;
  return table;
}

ElementTable MakeOuterShellElectrons() {
  const int values[] = {
      0, 1, 2, 1, 2, 3, 4, 5, 6, 7,  8, 1, 2, 3, 4, 5, 6, 7, 8, 1,  // 0-19
      2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3,  // 20-39
      4, 5, 6, 7, 8, 9, 10, 11, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4, 3,  // 40-59
      4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 4, 5, 6, 7, 8, 9, 10, 11,  // 60-79
      2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4, 3, 4, 5, 6, 7, 8, 9, 10, 11,  // 80-99
      12, 13, 14, 15};  // 100-103
  ElementTable table;
  table.fill(2);  // 104-118
  for (std::size_t z = 0; z < sizeof(values) / sizeof(values[0]); ++z) table[z] = values[z];
  return table;
}

std::optional<int> Lookup(const ElementTable& table, unsigned atomicNum) {
  if (atomicNum >= table.size()) return std::nullopt;
  return table[atomicNum];
}

bool Conjugated(const std::set<std::pair<unsigned, unsigned>>& conjugated, unsigned a,
                unsigned b) {
  return conjugated.count({std::min(a, b), std::max(a, b)}) != 0;
}

}  // namespace

GasteigerGraph build_gasteiger_graph(const QvChem::QvMolBase& mol) {
  GasteigerGraph graph;
  graph.atoms = molecule_atoms(mol);
  const std::size_t n = graph.atoms.size();
  const std::vector<unsigned> positions = atom_positions(mol, graph.atoms);
  const auto positionOf = [&](const QvChem::QvAtomBase* atom) {
    return atom && atom->GetIdx() < positions.size() ? positions[atom->GetIdx()] : kNoPosition;
  };
  struct Ends {
    unsigned begin, end;
    const QvChem::QvBondBase* bond;
  };
  std::vector<Ends> bonds;
  bonds.reserve(mol.NumBonds());
  graph.offsets.assign(n + 1, 0);
  for (const QvChem::QvBondBase* bond : molecule_bonds(mol)) {
    const unsigned b = positionOf(bond->GetBgn());
    const unsigned e = positionOf(bond->GetEnd());
    if (b == kNoPosition || e == kNoPosition) continue;
    bonds.push_back({b, e, bond});
    ++graph.offsets[b + 1];
    ++graph.offsets[e + 1];
  }
  for (std::size_t i = 0; i < n; ++i) graph.offsets[i + 1] += graph.offsets[i];
  graph.entries.resize(graph.offsets[n]);
  std::vector<unsigned> fill(graph.offsets.begin(), graph.offsets.end() - 1);
  for (const Ends& ends : bonds) {
    graph.entries[fill[ends.begin]++] = {ends.end, ends.bond};
    graph.entries[fill[ends.end]++] = {ends.begin, ends.bond};
  }
  return graph;
}

namespace {

double Electronegativity(const GasteigerParameters& row, double q) {
  return row.a + q * (row.b + q * row.c);
}

}  // namespace

std::optional<int> default_valence(unsigned atomicNum) {
  static const ElementTable table = MakeDefaultValences();
  return Lookup(table, atomicNum);
}

std::optional<int> outer_shell_electrons(unsigned atomicNum) {
  static const ElementTable table = MakeOuterShellElectrons();
  return Lookup(table, atomicNum);
}

const std::vector<GasteigerParameters>& gasteiger_parameter_table() {
  // The "X" row sits between the two phosphorus rows; lookup takes the first match, so the
  // order is part of the results.
  static const std::vector<GasteigerParameters> table = {
      {"H", "*", 7.17, 6.24, -0.56},     {"C", "sp3", 7.98, 9.18, 1.88},
      {"C", "sp2", 8.79, 9.32, 1.51},    {"C", "sp", 10.39, 9.45, 0.73},
      {"N", "sp3", 11.54, 10.82, 1.36},  {"N", "sp2", 12.87, 11.15, 0.85},
      {"N", "sp", 15.68, 11.7, -0.27},   {"O", "sp3", 14.18, 12.92, 1.39},
      {"O", "sp2", 17.07, 13.79, 0.47},  {"F", "sp3", 14.66, 13.85, 2.31},
      {"Cl", "sp3", 11.0, 9.69, 1.35},   {"Br", "sp3", 10.08, 8.47, 1.16},
      {"I", "sp3", 9.9, 7.96, 0.96},     {"S", "sp3", 10.14, 9.13, 1.38},
      {"S", "so", 10.14, 9.13, 1.38},    {"S", "so2", 12.0, 10.81, 1.2},
      {"S", "sp2", 10.88, 9.49, 1.33},   {"P", "sp3", 8.9, 8.24, 0.96},
      {"X", "*", 0, 0, 0},               {"P", "sp2", 9.665, 8.53, 0.735},
      {"Si", "sp3", 7.3, 6.567, 0.657},  {"Si", "sp2", 7.905, 6.748, 0.443},
      {"Si", "sp", 9.065, 7.027, -0.002}, {"B", "sp3", 5.98, 6.82, 1.605},
      {"B", "sp2", 6.42, 6.807, 1.322},  {"Be", "sp3", 3.845, 6.755, 3.165},
      {"Be", "sp2", 4.005, 6.725, 3.035}, {"Mg", "sp2", 3.565, 5.572, 2.197},
      {"Mg", "sp3", 3.3, 5.587, 2.447},  {"Mg", "sp", 4.04, 5.472, 1.823},
      {"Al", "sp3", 5.375, 4.953, 0.867}, {"Al", "sp2", 5.795, 5.02, 0.695},
  };
  return table;
}

const GasteigerParameters& find_gasteiger_parameters(const char* element, const char* label) {
  const std::vector<GasteigerParameters>& table = gasteiger_parameter_table();
  const GasteigerParameters* fallback = nullptr;
  for (const GasteigerParameters& row : table) {
    if (std::strcmp(row.element, element) == 0 && std::strcmp(row.label, label) == 0) return row;
    if (!fallback && std::strcmp(row.element, "X") == 0 && std::strcmp(row.label, "*") == 0)
      fallback = &row;
  }
  return *fallback;
}

const char* gasteiger_element_symbol(unsigned atomicNum) {
  switch (atomicNum) {
    case 1: return "H";
    case 4: return "Be";
    case 5: return "B";
    case 6: return "C";
    case 7: return "N";
    case 8: return "O";
    case 9: return "F";
    case 12: return "Mg";
    case 13: return "Al";
    case 14: return "Si";
    case 15: return "P";
    case 16: return "S";
    case 17: return "Cl";
    case 35: return "Br";
    case 53: return "I";
    default: return "X";
  }
}

bool is_known_element_symbol(unsigned atomicNum) {
  return std::strcmp(gasteiger_element_symbol(atomicNum), "X") != 0;
}

bool has_bond_of_order_at_least(const QvChem::QvAtomBase& atom, unsigned order) {
  std::unique_ptr<QvSystem::QvIterBase<QvChem::QvBondBase>> bonds(atom.GetBonds());
  for (; bonds->IsValid(); bonds->Next())
    if (bonds->Target()->GetOrder() >= order) return true;
  return false;
}

namespace {

// What the label rules read of an atom's bonds and neighbours.
struct BondSummary {
  unsigned maxOrder = 0;
  unsigned doubleBonds = 0;
  unsigned oxygenNeighbours = 0;
};

BondSummary SummariseBonds(const QvChem::QvAtomBase& atom) {
  BondSummary summary;
  std::unique_ptr<QvSystem::QvIterBase<QvChem::QvBondBase>> bonds(atom.GetBonds());
  for (; bonds->IsValid(); bonds->Next()) {
    const QvChem::QvBondBase& bond = *bonds->Target();
    summary.maxOrder = std::max(summary.maxOrder, bond.GetOrder());
    if (bond.GetOrder() == 2) ++summary.doubleBonds;
    const QvChem::QvAtomBase* other = bond.GetNbr(&atom);
    if (other && other->GetAtomicNum() == 8) ++summary.oxygenNeighbours;
  }
  return summary;
}

const char* HybridizationLabel(const QvChem::QvAtomBase& atom, unsigned hybridization,
                               const BondSummary& bonds, bool conjugated) {
  const unsigned z = atom.GetAtomicNum();
  if (z == 1) return "*";
  if (z != 16) {
    if (bonds.maxOrder >= 3) return "sp";
    if (z <= 10) {
      if (bonds.doubleBonds >= 2) return "sp";
      if (conjugated || atom.IsAromatic() || bonds.maxOrder >= 2) return "sp2";
    }
    if (z == 4 && atom.GetDegree() == 2 && bonds.maxOrder < 2) return "sp";
  }
  switch (hybridization) {
    case 1: return "sp";
    case 2: return "sp2";
    case 3: return "sp3";
    default: break;
  }
  if (z == 16) {
    if (bonds.oxygenNeighbours == 2) return "so2";
    if (bonds.oxygenNeighbours == 1) return "so";
    return "sp3";
  }
  if ((z >= 4 && z <= 9) || (z >= 12 && z <= 15) || z == 17 || z == 35 || z == 53) return "sp3";
  return "*";
}

constexpr const char* kLabels[] = {"*", "sp", "sp2", "sp3", "so", "so2"};

// find_gasteiger_parameters of (symbol of z, label), looked up once per element and label.
const GasteigerParameters& CachedParameters(unsigned z, const char* label) {
  static const auto table = [] {
    std::array<std::array<const GasteigerParameters*, 6>, 120> rows{};
    for (unsigned element = 0; element < rows.size(); ++element)
      for (std::size_t l = 0; l < 6; ++l)
        rows[element][l] =
            &find_gasteiger_parameters(gasteiger_element_symbol(element), kLabels[l]);
    return rows;
  }();
  std::size_t l = 0;
  while (l < 5 && std::strcmp(kLabels[l], label) != 0) ++l;
  return *table[std::min<unsigned>(z, 119)][l];
}

}  // namespace

const char* gasteiger_hybridization_label(const QvChem::QvAtomBase& atom, bool conjugated) {
  return HybridizationLabel(atom, atom.GetHyb(), SummariseBonds(atom), conjugated);
}

bool is_conjugation_candidate(const QvChem::QvAtomBase& atom) {
  const unsigned z = atom.GetAtomicNum();
  const int charge = atom.GetFormalCharge();
  const std::optional<int> valence = default_valence(z);
  const int degree = static_cast<int>(atom.GetDegree());
  if (charge == 0 && valence && *valence >= 0 && static_cast<int>(atom.GetValence()) > *valence)
    return false;
  const std::optional<int> outer = outer_shell_electrons(z);
  if (!outer) return false;
  if (z > 10 && (*outer == 5 || (*outer == 6 && degree >= 2))) return false;
  if (!valence || *valence <= 1) return false;
  if (degree > 3) return false;
  const int lonePairs = std::max(0, *outer - *valence - charge);
  int r = *valence - degree + lonePairs;
  if (r > 1 && static_cast<int>(atom.GetExplicitValence()) -
                       static_cast<int>(atom.GetExplicitDegree()) > 1)
    r = 1;
  return r > 0;
}

namespace {

// Conjugated bonds as one flag per bond index, the form the calculation reads.
std::vector<char> ConjugatedBondFlags(const GasteigerGraph& graph) {
  const std::size_t n = graph.atoms.size();
  std::size_t bondSlots = 0;
  for (const auto& entry : graph.entries)
    bondSlots = std::max<std::size_t>(bondSlots, entry.second->GetIdx() + 1);
  std::vector<char> flags(bondSlots, 0);
  std::vector<char> candidate(n);
  std::vector<unsigned> degree(n);
  for (std::size_t i = 0; i < n; ++i) {
    candidate[i] = is_conjugation_candidate(*graph.atoms[i]);
    degree[i] = graph.atoms[i]->GetDegree();
  }
  for (const auto& entry : graph.entries)
    if (entry.second->IsAromatic()) flags[entry.second->GetIdx()] = 1;
  for (unsigned a = 0; a < n; ++a) {
    if (!candidate[a] || degree[a] < 2 || degree[a] > 3) continue;
    for (const auto& [b, bond1] : graph.Neighbours(a)) {
      if (!(bond1->IsAromatic() || bond1->GetOrder() >= 2) || !candidate[b]) continue;
      for (const auto& [c, bond2] : graph.Neighbours(a)) {
        if (!bond2 || bond2 == bond1 || degree[c] > 3 || !candidate[c]) continue;
        flags[bond1->GetIdx()] = 1;
        flags[bond2->GetIdx()] = 1;
      }
    }
  }
  return flags;
}

// An atom reached by two conjugated paths is counted twice, as the method does.
template <class IsConjugated>
void SpreadFormalCharges(const GasteigerGraph& graph, IsConjugated&& conjugated,
                         std::vector<double>& charges) {
  std::vector<unsigned> members;
  for (unsigned i = 0; i < graph.atoms.size(); ++i) {
    const double formal = graph.atoms[i]->GetFormalCharge();
    if (std::fabs(formal) <= 1e-12 || std::fabs(charges[i]) >= 1e-12) continue;
    members.assign(1, i);
    double sum = formal;
    const unsigned element = graph.atoms[i]->GetAtomicNum();
    for (const auto& [j, bond1] : graph.Neighbours(i)) {
      if (!conjugated(i, j, bond1)) continue;
      for (const auto& [k, bond2] : graph.Neighbours(j)) {
        if (!bond2 || bond2 == bond1 || !conjugated(j, k, bond2)) continue;
        if (graph.atoms[k]->GetAtomicNum() != element) continue;
        sum += graph.atoms[k]->GetFormalCharge();
        members.push_back(k);
      }
    }
    for (const unsigned member : members) charges[member] = sum / members.size();
  }
}

}  // namespace

std::set<std::pair<unsigned, unsigned>> find_conjugated_bonds(const GasteigerGraph& graph) {
  const std::vector<char> flags = ConjugatedBondFlags(graph);
  std::set<std::pair<unsigned, unsigned>> conjugated;
  for (unsigned i = 0; i < graph.atoms.size(); ++i)
    for (const auto& [j, bond] : graph.Neighbours(i))
      if (flags[bond->GetIdx()]) conjugated.insert({std::min(i, j), std::max(i, j)});
  return conjugated;
}

void spread_formal_charges(const GasteigerGraph& graph,
                           const std::set<std::pair<unsigned, unsigned>>& conjugated,
                           std::vector<double>& charges) {
  SpreadFormalCharges(
      graph,
      [&](unsigned a, unsigned b, const QvChem::QvBondBase*) {
        return Conjugated(conjugated, a, b);
      },
      charges);
}

std::vector<bool> gasteiger_invalid_atom_mask(
    const GasteigerGraph& graph, const std::vector<const GasteigerParameters*>& rows) {
  const std::size_t n = graph.atoms.size();
  std::vector<bool> masked(n, false);
  std::vector<bool> seen(n, false);
  std::vector<unsigned> component, stack;
  for (unsigned start = 0; start < n; ++start) {
    if (seen[start]) continue;
    component.clear();
    stack.assign(1, start);
    seen[start] = true;
    bool invalid = false;
    while (!stack.empty()) {
      const unsigned v = stack.back();
      stack.pop_back();
      component.push_back(v);
      const unsigned degree = graph.atoms[v]->GetDegree();
      if ((degree >= 1 && std::strcmp(rows[v]->element, "X") == 0) || degree >= 5) invalid = true;
      for (const auto& entry : graph.Neighbours(v))
        if (!seen[entry.first]) {
          seen[entry.first] = true;
          stack.push_back(entry.first);
        }
    }
    if (invalid)
      for (const unsigned v : component) masked[v] = true;
  }
  return masked;
}

GasteigerChargeResult compute_gasteiger_charges(const QvChem::QvMolBase& source,
                                                bool with_hydrogens) {
  const PreparedMolecule prepared(source, true, with_hydrogens, false);
  const QvChem::QvMolBase& mol = prepared.Get();
  // An input used as it is may lack stored codes; computing them gives what perception on a
  // copy would have stored.
  const bool storedHybridization = mol.HasPerceived(QvChem::QvPerceived::Hybridization);
  const GasteigerGraph graph = build_gasteiger_graph(mol);
  const std::size_t n = graph.atoms.size();
  GasteigerChargeResult result;
  result.atom_indices.resize(n);
  for (std::size_t i = 0; i < n; ++i) result.atom_indices[i] = graph.atoms[i]->GetIdx();
  result.charges.assign(n, 0.0);
  result.hydrogen_charges.assign(n, 0.0);
  if (n == 0) return result;

  const std::vector<char> conjugated = ConjugatedBondFlags(graph);
  SpreadFormalCharges(
      graph,
      [&](unsigned, unsigned, const QvChem::QvBondBase* bond) {
        return conjugated[bond->GetIdx()] != 0;
      },
      result.charges);

  std::vector<bool> inConjugation(n, false);
  for (unsigned i = 0; i < n; ++i)
    for (const auto& entry : graph.Neighbours(i))
      if (conjugated[entry.second->GetIdx()]) inConjugation[i] = true;
  std::vector<const GasteigerParameters*> rows(n);
  std::vector<double> hardness(n);
  std::vector<unsigned> hydrogens(n, 0);
  for (unsigned i = 0; i < n; ++i) {
    const QvChem::QvAtomBase& atom = *graph.atoms[i];
    BondSummary bonds;
    for (const auto& [j, bond] : graph.Neighbours(i)) {
      bonds.maxOrder = std::max(bonds.maxOrder, bond->GetOrder());
      if (bond->GetOrder() == 2) ++bonds.doubleBonds;
      if (graph.atoms[j]->GetAtomicNum() == 8) ++bonds.oxygenNeighbours;
    }
    const unsigned hybridization =
        storedHybridization ? atom.GetHyb() : QvChem::QvComputeAtomHybridization(atom);
    rows[i] = &CachedParameters(atom.GetAtomicNum(),
                                HybridizationLabel(atom, hybridization, bonds, inConjugation[i]));
    hardness[i] = atom.GetAtomicNum() == 1 ? kHydrogenHardness
                                           : rows[i]->a + rows[i]->b + rows[i]->c;
    if (with_hydrogens) hydrogens[i] = atom.GetTotalHCount();
  }
  const GasteigerParameters& hydrogenRow = find_gasteiger_parameters("H", "*");

  std::vector<double> electronegativity(n);
  double damping = 0.5;
  for (int iteration = 0; iteration < kIterations; ++iteration, damping *= 0.5) {
    for (std::size_t i = 0; i < n; ++i)
      electronegativity[i] = Electronegativity(*rows[i], result.charges[i]);
    for (std::size_t i = 0; i < n; ++i) {
      const double ei = electronegativity[i];
      double dq = 0.0;
      for (const auto& entry : graph.Neighbours(i)) {
        const double difference = electronegativity[entry.first] - ei;
        dq += difference / (difference >= 0.0 ? hardness[i] : hardness[entry.first]);
      }
      if (hydrogens[i] != 0) {
        const double count = hydrogens[i];
        const double qH = result.hydrogen_charges[i] / count;
        const double x = Electronegativity(hydrogenRow, qH) - ei;
        const double h = count * x / (x >= 0.0 ? hardness[i] : kHydrogenHardness);
        result.hydrogen_charges[i] -= h * damping;
        dq += h;
      }
      result.charges[i] += dq * damping;
    }
  }
  const std::vector<bool> masked = gasteiger_invalid_atom_mask(graph, rows);
  for (std::size_t i = 0; i < n; ++i)
    if (masked[i]) result.charges[i] = std::numeric_limits<double>::quiet_NaN();
  return result;
}

GasteigerChargeResult compute_gasteiger_charges_with_hydrogens(const QvChem::QvMolBase& mol) {
  return compute_gasteiger_charges(mol, true);
}

}  // namespace QvFP

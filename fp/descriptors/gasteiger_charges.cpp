/*
 * Computes partial atomic charges by iterative electronegativity equalisation (the Gasteiger
 * method): bonded atoms exchange charge according to their difference in electronegativity, under
 * a damping that halves each round. A molecule is read into a CompactGraph, from a prepared copy
 * where the input cannot be used as it is. Conjugated bonds are flagged first, because both the
 * spreading of formal charges and the choice of hybridization label depend on them; element and
 * label then select the coefficients for the rounds of exchange. Fragments that the parameter
 * table cannot describe end as NaN. The main calculation keeps its working arrays in one scratch
 * object per thread, each step filling what later steps read.
 */
#include "fp/descriptors/gasteiger_charges.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <tuple>

#include "chem/perception/hybridization.h"
#include "foundation/kept_scratch.h"
#include "fp/descriptors/prepared_molecule.h"

namespace QvFP {

namespace {

// Stands in for a + b + c of the hydrogen row, which would give 7.17 + 6.24 - 0.56 = 12.85. It is
// the divisor whenever hydrogen is the end that gives up electrons.
constexpr double kHydrogenHardness = 20.02;
constexpr int kIterations = 12;

using ElementTable = std::array<int, 119>;

// Elements not filled in below keep -1, meaning no fixed valence, which differs from the 0 of the
// noble gases. Iron (26), for example, stays -1, while carbon (6) gets 4.
constexpr ElementTable MakeDefaultValences() {
  ElementTable table{};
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

// The position in the list is the atomic number, so an inserted or dropped value shifts every
// element after it. The loop takes its length from the list, and elements past its end keep the 2
// from fill.
constexpr ElementTable MakeOuterShellElectrons() {
  const int values[] = {
      0, 1, 2, 1, 2, 3, 4, 5, 6, 7,  8, 1, 2, 3, 4, 5, 6, 7, 8, 1,  // 0-19
      2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3,  // 20-39
      4, 5, 6, 7, 8, 9, 10, 11, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4, 3,  // 40-59
      4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 4, 5, 6, 7, 8, 9, 10, 11,  // 60-79
      2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4, 3, 4, 5, 6, 7, 8, 9, 10, 11,  // 80-99
      12, 13, 14, 15};  // 100-103
  ElementTable table{};
  table.fill(2);  // 104-118
  for (std::size_t z = 0; z < sizeof(values) / sizeof(values[0]); ++z) table[z] = values[z];
  return table;
}

constexpr ElementTable kDefaultValences = MakeDefaultValences();
constexpr ElementTable kOuterShellElectrons = MakeOuterShellElectrons();

// Gives no value only past the table's end, from 119 up. An element inside the table with no fixed
// valence still yields a value, -1, so callers have to test for both.
std::optional<int> Lookup(const ElementTable& table, unsigned atomic_num) {
  if (atomic_num >= table.size()) return std::nullopt;
  return table[atomic_num];
}

}  // namespace

GasteigerGraph build_gasteiger_graph(const QvChem::QvMolBase& mol) {
  return CompactGraph(mol);
}

std::optional<int> default_valence(unsigned atomic_num) {
  return Lookup(kDefaultValences, atomic_num);
}

std::optional<int> outer_shell_electrons(unsigned atomic_num) {
  return Lookup(kOuterShellElectrons, atomic_num);
}

// The table is built on the first call and not changed afterwards, so pointers to its rows stay
// valid; CachedParameters and the rows arrays rely on that. The "X" row must remain, as
// find_gasteiger_parameters falls back to it without a null check.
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

// Both strings must match exactly. A known element with a label it has no row for, such as oxygen
// with "sp", gets the all-zero "X" row just as an unknown element does, and HasNoParameters then
// recognises it.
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

// The symbols returned here, apart from "X", are the elements that have rows in the parameter
// table. A new element needs a case here, rows there, and a place in the sp3 default of
// HybridizationLabel.
const char* gasteiger_element_symbol(unsigned atomic_num) {
  switch (atomic_num) {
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

bool is_known_element_symbol(unsigned atomic_num) {
  return std::strcmp(gasteiger_element_symbol(atomic_num), "X") != 0;
}

bool has_bond_of_order_at_least(const QvChem::QvAtomBase& atom, unsigned order) {
  // The iterator is owned here and released on either return.
  std::unique_ptr<QvSystem::QvIterBase<QvChem::QvBondBase>> bonds(atom.GetBonds());
  for (; bonds->IsValid(); bonds->Next())
    if (bonds->Target()->GetOrder() >= order) return true;
  return false;
}

namespace {

// What the label rules read of an atom's bonds and neighbours.
struct BondSummary {
  unsigned max_order = 0;
  unsigned double_bonds = 0;
  unsigned oxygen_neighbours = 0;
};

// Must count exactly as the graph overload below does, or the public label function and the charge
// calculation would label the same atom differently. Oxygen neighbours count whatever the order of
// the bond to them.
BondSummary SummariseBonds(const QvChem::QvAtomBase& atom) {
  BondSummary summary;
  std::unique_ptr<QvSystem::QvIterBase<QvChem::QvBondBase>> bonds(atom.GetBonds());
  for (; bonds->IsValid(); bonds->Next()) {
    const QvChem::QvBondBase& bond = *bonds->Target();
    summary.max_order = std::max(summary.max_order, bond.GetOrder());
    if (bond.GetOrder() == 2) ++summary.double_bonds;
    const QvChem::QvAtomBase* other = bond.GetNbr(&atom);
    if (other && other->GetAtomicNum() == 8) ++summary.oxygen_neighbours;
  }
  return summary;
}

BondSummary SummariseBonds(const CompactGraph& graph, std::size_t position) {
  BondSummary summary;
  for (const CompactNeighbour& next : graph.Neighbours(position)) {
    const unsigned order = graph.Bond(next.bond).order;
    summary.max_order = std::max(summary.max_order, order);
    if (order == 2) ++summary.double_bonds;
    if (graph.Atom(next.atom).atomic_num == 8) ++summary.oxygen_neighbours;
  }
  return summary;
}

// Indices into kLabels.
enum Label : unsigned { kAnyLabel, kSp, kSp2, kSp3, kSo, kSo2 };
constexpr const char* kLabels[] = {"*", "sp", "sp2", "sp3", "so", "so2"};

// hybridization() gives the atom's code; it is asked only when the rules reach it, as
// computing it walks the molecule model.
template <class Hybridization>
Label HybridizationLabel(unsigned z, bool aromatic, unsigned degree, Hybridization&& hybridization,
                         const BondSummary& bonds, bool conjugated) {
  // The order of the tests matters. Bond patterns decide before the stored code, so an amide
  // nitrogen in a conjugated bond becomes sp2 even if its code says 3. Sulphur skips the bond
  // rules and goes straight to the code.
  if (z == 1) return kAnyLabel;
  if (z != 16) {
    if (bonds.max_order >= 3) return kSp;
    if (z <= 10) {
      // Two double bonds on one atom, as on the middle carbon of an allene, mean sp and must be
      // tested before the sp2 rule, which would also match.
      if (bonds.double_bonds >= 2) return kSp;
      if (conjugated || aromatic || bonds.max_order >= 2) return kSp2;
    }
    if (z == 4 && degree == 2 && bonds.max_order < 2) return kSp;
  }
  switch (hybridization()) {
    case 1: return kSp;
    case 2: return kSp2;
    case 3: return kSp3;
    default: break;
  }
  // Reached only when the code is none of 1, 2 and 3. Exactly two oxygen neighbours select "so2"
  // and exactly one "so"; none, or three and more, give sp3.
  if (z == 16) {
    if (bonds.oxygen_neighbours == 2) return kSo2;
    if (bonds.oxygen_neighbours == 1) return kSo;
    return kSp3;
  }
  // These are the elements with sp3 rows in the table, sulphur having been handled above. Anything
  // else gets "*", which leads to the "X" row.
  if ((z >= 4 && z <= 9) || (z >= 12 && z <= 15) || z == 17 || z == 35 || z == 53) return kSp3;
  return kAnyLabel;
}

// find_gasteiger_parameters of (symbol of z, label), looked up once per element and label.
const GasteigerParameters& CachedParameters(unsigned z, Label label) {
  // Built once, under the thread-safe initialisation of a local static. Row 119 serves every
  // atomic number from 119 up, since its symbol is "X" like theirs, so the clamp below keeps the
  // index in range without changing the result.
  static const auto table = [] {
    std::array<std::array<const GasteigerParameters*, 6>, 120> rows{};
    for (unsigned element = 0; element < rows.size(); ++element)
      for (std::size_t l = 0; l < 6; ++l)
        rows[element][l] =
            &find_gasteiger_parameters(gasteiger_element_symbol(element), kLabels[l]);
    return rows;
  }();
  return *table[std::min<unsigned>(z, 119)][label];
}

// Decides whether an atom can take part in conjugation, from electrons left for pi bonding after
// its sigma bonds. A carbon of degree 3 has r = 4 - 3 + 0 = 1 and qualifies; a nitrogen of degree
// 3 has r = 3 - 3 + 2 = 2 through its lone pair.
bool IsConjugationCandidate(unsigned z, int charge, int degree, int valence,
                            int explicit_valence, int explicit_degree) {
  const std::optional<int> defaultValence = Lookup(kDefaultValences, z);
  // A neutral atom above its default valence is refused, such as a nitro nitrogen drawn with two
  // double bonds (5 > 3). The charged form, with valence 4 and charge +1, skips this test and can
  // still qualify.
  if (charge == 0 && defaultValence && *defaultValence >= 0 && valence > *defaultValence)
    return false;
  const std::optional<int> outer = Lookup(kOuterShellElectrons, z);
  if (!outer) return false;
  // Below the second row, atoms with five outer electrons are refused, and those with six as soon
  // as they have two neighbours. A sulphur of degree 1, as in a thioketone, passes; one of degree
  // 2, as in a thioether, does not.
  if (z > 10 && (*outer == 5 || (*outer == 6 && degree >= 2))) return false;
  // Drops hydrogen, halogens and noble gases, and also the elements whose entry is -1.
  if (!defaultValence || *defaultValence <= 1) return false;
  if (degree > 3) return false;
  // Counts electrons rather than pairs: a neutral nitrogen has 5 - 3 = 2, one with charge +1 has
  // 1. The floor at zero keeps a high positive charge from lowering r further.
  const int lonePairs = std::max(0, *outer - *defaultValence - charge);
  int r = *defaultValence - degree + lonePairs;
  if (r > 1 && explicit_valence - explicit_degree > 1) r = 1;
  return r > 0;
}

bool IsConjugationCandidate(const CompactAtom& atom) {
  return IsConjugationCandidate(atom.atomic_num, atom.formal_charge,
                                static_cast<int>(atom.Degree()), static_cast<int>(atom.Valence()),
                                static_cast<int>(atom.explicit_valence),
                                static_cast<int>(atom.explicit_degree));
}

// Two quotients at once: packed division rounds each lane exactly as scalar division does,
// at up to twice the throughput, and division dominates the iterations.
using DoublePair = double __attribute__((vector_size(16)));

// Compares both characters so that only the symbol "X" itself matches, not a symbol that merely
// begins with X.
bool HasNoParameters(const GasteigerParameters& row) {
  return row.element[0] == 'X' && row.element[1] == '\0';
}

// The working arrays of one calculation, kept per thread so that a calculation allocates
// only its result.
struct GasteigerScratch {
  std::vector<char> conjugated;  // by bond position
  std::vector<char> candidate;   // by atom position
  std::vector<unsigned> members;
  std::vector<const GasteigerParameters*> rows;
  std::vector<double> hardness, electronegativity;
  std::vector<unsigned> hydrogens;
  std::vector<double> directed_terms;  // per bond: the term of its begin atom, then of its end
  std::vector<unsigned> term_of;       // per neighbour entry, in neighbour order
  std::vector<std::uint32_t> ends;    // per bond: begin and end positions
  std::vector<double> coefficients;   // per atom: a, b and c of its parameter row
  std::vector<std::uint32_t> with_hydrogens;  // positions of atoms with hydrogens, in pairs
  std::vector<double> hydrogen_terms;  // per atom: this iteration's exchange with its hydrogens
  std::vector<char> seen, masked;
  std::vector<unsigned> component, stack;

  // Lists every array above as one tuple of references; an array added to the struct has to be
  // added here too, or it is left out of whatever is done through this tuple.
  auto ScratchParts() const {
    return std::tie(conjugated, candidate, members, rows, hardness, electronegativity, hydrogens,
                    directed_terms, term_of, ends, coefficients, with_hydrogens, hydrogen_terms,
                    seen, masked, component, stack);
  }
};

// Conjugated bonds as one flag per bond position.
void MarkConjugatedBonds(const CompactGraph& graph, GasteigerScratch& scratch) {
  // Besides aromatic bonds, this flags pairs of bonds that share a centre atom: one bond multiple
  // or aromatic, the other of any order, with all three atoms candidates. In butadiene, the centre
  // C2 flags C1=C2 and C2-C3, and the centre C3 flags C3=C4 and again C2-C3, so all three bonds
  // are flagged.
  const std::size_t n = graph.NumAtoms();
  std::vector<char>& flags = scratch.conjugated;
  std::vector<char>& candidate = scratch.candidate;
  flags.assign(graph.NumBonds(), 0);
  candidate.resize(n);
  for (std::size_t i = 0; i < n; ++i) candidate[i] = IsConjugationCandidate(graph.Atom(i));
  for (std::size_t b = 0; b < graph.NumBonds(); ++b)
    if (graph.Bond(b).aromatic) flags[b] = 1;
  for (std::size_t a = 0; a < n; ++a) {
    const unsigned degree = graph.Atom(a).Degree();
    if (!candidate[a] || degree < 2 || degree > 3) continue;
    for (const CompactNeighbour& first : graph.Neighbours(a)) {
      const CompactBond& bond1 = graph.Bond(first.bond);
      if (!(bond1.aromatic || bond1.order >= 2) || !candidate[first.atom]) continue;
      for (const CompactNeighbour& second : graph.Neighbours(a)) {
        // The degree limit is repeated for the far atom only as a cheap early test; the comparison
        // of bonds, not atoms, keeps a bond from being paired with itself.
        if (second.bond == first.bond || graph.Atom(second.atom).Degree() > 3 ||
            !candidate[second.atom])
          continue;
        flags[first.bond] = 1;
        flags[second.bond] = 1;
      }
    }
  }
}

// An atom reached by two conjugated paths is counted twice, as the method does.
template <class IsConjugated>
void SpreadFormalCharges(const CompactGraph& graph, IsConjugated&& conjugated,
                         std::vector<unsigned>& members, std::vector<double>& charges) {
  for (unsigned i = 0; i < graph.NumAtoms(); ++i) {
    const double formal = graph.Atom(i).formal_charge;
    // Atoms without formal charge start no group, and an atom that already received a share is not
    // processed again, which would spread the same charge twice. The charges must therefore be
    // zero on entry.
    if (std::fabs(formal) <= 1e-12 || std::fabs(charges[i]) >= 1e-12) continue;
    // The group is the atom itself plus atoms of the same element two conjugated bonds away. For a
    // carboxylate, O- starts with sum -1, finds the other oxygen through the carbon, and both get
    // -1 / 2 = -0.5. With no partner the atom simply takes its own formal charge.
    members.assign(1, i);
    double sum = formal;
    const unsigned element = graph.Atom(i).atomic_num;
    for (const CompactNeighbour& first : graph.Neighbours(i)) {
      if (!conjugated(i, first.atom, first.bond)) continue;
      for (const CompactNeighbour& second : graph.Neighbours(first.atom)) {
        if (second.bond == first.bond || !conjugated(first.atom, second.atom, second.bond))
          continue;
        if (graph.Atom(second.atom).atomic_num != element) continue;
        sum += graph.Atom(second.atom).formal_charge;
        members.push_back(second.atom);
      }
    }
    for (const unsigned member : members) charges[member] = sum / members.size();
  }
}

// An atom with bonds but no parameters, or with five or more neighbours.
bool SpoilsFragment(const CompactGraph& graph, const std::vector<const GasteigerParameters*>& rows,
                    unsigned v) {
  // An unbonded atom without parameters does not spoil anything: a lone sodium ion has no exchange
  // terms and keeps its formal charge.
  const unsigned degree = graph.Atom(v).Degree();
  return (degree >= 1 && HasNoParameters(*rows[v])) || degree >= 5;
}

// Sets masked[v] for every atom of a fragment without usable parameters.
void MarkInvalidFragments(const CompactGraph& graph,
                          const std::vector<const GasteigerParameters*>& rows,
                          GasteigerScratch& scratch) {
  const std::size_t n = graph.NumAtoms();
  std::vector<char>& seen = scratch.seen;
  std::vector<char>& masked = scratch.masked;
  std::vector<unsigned>& component = scratch.component;
  std::vector<unsigned>& stack = scratch.stack;
  // Filled before the early return, so the mask has one entry per atom even when nothing is
  // invalid.
  masked.assign(n, 0);
  // Almost every molecule has no atom that spoils its fragment: then no search is needed.
  bool anyInvalid = false;
  for (unsigned v = 0; v < n && !anyInvalid; ++v) anyInvalid = SpoilsFragment(graph, rows, v);
  if (!anyInvalid) return;
  seen.assign(n, 0);
  for (unsigned start = 0; start < n; ++start) {
    if (seen[start]) continue;
    component.clear();
    stack.assign(1, start);
    // Atoms are marked when pushed, not when popped, so ring atoms reached from two sides enter
    // the stack once. The mask is written only after the whole fragment is collected, because the
    // spoiling atom may be found last.
    seen[start] = 1;
    bool invalid = false;
    while (!stack.empty()) {
      const unsigned v = stack.back();
      stack.pop_back();
      component.push_back(v);
      if (SpoilsFragment(graph, rows, v)) invalid = true;
      for (const CompactNeighbour& next : graph.Neighbours(v))
        if (!seen[next.atom]) {
          seen[next.atom] = 1;
          stack.push_back(next.atom);
        }
    }
    if (invalid)
      for (const unsigned v : component) masked[v] = 1;
  }
}

GasteigerScratch& ThreadScratch() {
  thread_local GasteigerScratch scratch;
  return scratch;
}

}  // namespace

const char* gasteiger_hybridization_label(const QvChem::QvAtomBase& atom, bool conjugated) {
  return kLabels[HybridizationLabel(atom.GetAtomicNum(), atom.IsAromatic(), atom.GetDegree(),
                                    [&] { return atom.GetHyb(); }, SummariseBonds(atom),
                                    conjugated)];
}

bool is_conjugation_candidate(const QvChem::QvAtomBase& atom) {
  return IsConjugationCandidate(
      atom.GetAtomicNum(), atom.GetFormalCharge(), static_cast<int>(atom.GetDegree()),
      static_cast<int>(atom.GetValence()), static_cast<int>(atom.GetExplicitValence()),
      static_cast<int>(atom.GetExplicitDegree()));
}

// Pairs hold graph positions with the smaller first. Each bond is met from both ends and the set
// keeps it once; spread_formal_charges orders its lookups the same way, so the two can be chained.
std::set<std::pair<unsigned, unsigned>> find_conjugated_bonds(const GasteigerGraph& graph) {
  GasteigerScratch scratch;
  MarkConjugatedBonds(graph, scratch);
  std::set<std::pair<unsigned, unsigned>> conjugated;
  for (unsigned i = 0; i < graph.NumAtoms(); ++i)
    for (const CompactNeighbour& next : graph.Neighbours(i))
      if (scratch.conjugated[next.bond])
        conjugated.insert({std::min(i, next.atom), std::max(i, next.atom)});
  return conjugated;
}

// Charges needs one entry per graph atom, zero for atoms still to be assigned; entries already
// nonzero start no spreading of their own.
void spread_formal_charges(const GasteigerGraph& graph,
                           const std::set<std::pair<unsigned, unsigned>>& conjugated,
                           std::vector<double>& charges) {
  std::vector<unsigned> members;
  SpreadFormalCharges(
      graph,
      [&](unsigned a, unsigned b, unsigned) {
        return conjugated.count({std::min(a, b), std::max(a, b)}) != 0;
      },
      members, charges);
}

std::vector<bool> gasteiger_invalid_atom_mask(
    const GasteigerGraph& graph, const std::vector<const GasteigerParameters*>& rows) {
  GasteigerScratch scratch;
  MarkInvalidFragments(graph, rows, scratch);
  return std::vector<bool>(scratch.masked.begin(), scratch.masked.end());
}

// Entry i of each result vector belongs to graph position i, and atom_indices[i] gives that atom's
// index in the molecule. hydrogen_charges[i] is the sum over all hydrogens counted on atom i, not
// the charge of one, and stays zero unless with_hydrogens is set.
GasteigerChargeResult compute_gasteiger_charges_of_graph(const CompactGraph& graph,
                                                         bool hybridization_stored,
                                                         bool with_hydrogens) {
  const std::size_t n = graph.NumAtoms();
  GasteigerChargeResult result;
  result.atom_indices.resize(n);
  for (std::size_t i = 0; i < n; ++i) result.atom_indices[i] = graph.Atom(i).index;
  result.charges.assign(n, 0.0);
  result.hydrogen_charges.assign(n, 0.0);
  if (n == 0) return result;

  GasteigerScratch& scratch = ThreadScratch();
  const QvSystem::QvScratchScope trim(scratch);
  MarkConjugatedBonds(graph, scratch);
  const std::vector<char>& conjugated = scratch.conjugated;
  // Must run before the first round: the spread formal charges are the starting charges of the
  // iteration.
  SpreadFormalCharges(
      graph, [&](unsigned, unsigned, unsigned bond) { return conjugated[bond] != 0; },
      scratch.members, result.charges);

  std::vector<const GasteigerParameters*>& rows = scratch.rows;
  std::vector<double>& hardness = scratch.hardness;
  std::vector<unsigned>& hydrogens = scratch.hydrogens;
  rows.resize(n);
  hardness.resize(n);
  hydrogens.assign(n, 0);
  for (unsigned i = 0; i < n; ++i) {
    const CompactAtom& atom = graph.Atom(i);
    bool inConjugation = false;
    for (const CompactNeighbour& next : graph.Neighbours(i))
      if (conjugated[next.bond]) inConjugation = true;
    // An input used as it is may lack stored codes; computing them gives what perception on
    // a copy would have stored.
    const auto hybridization = [&] {
      return hybridization_stored ? atom.hybridization
                                 : QvChem::QvComputeAtomHybridization(*atom.atom, atom.Valence(),
                                                                     atom.Degree());
    };
    rows[i] = &CachedParameters(
        atom.atomic_num, HybridizationLabel(atom.atomic_num, atom.aromatic, atom.Degree(),
                                            hybridization, SummariseBonds(graph, i),
                                            inConjugation));
    // The divisor is a + b + c, the electronegativity polynomial at charge +1; for sp3 carbon 7.98
    // + 9.18 + 1.88 = 19.04. An "X" row gives 0, so its quotients may be infinite or NaN until the
    // mask replaces the fragment's charges.
    hardness[i] = atom.atomic_num == 1 ? kHydrogenHardness : rows[i]->a + rows[i]->b + rows[i]->c;
    if (with_hydrogens) hydrogens[i] = atom.TotalHydrogens();
  }
  static const GasteigerParameters& hydrogenRow = find_gasteiger_parameters("H", "*");

  // Each bond's exchange term is computed once per iteration: seen from the other end the
  // difference changes sign and so does the quotient, exactly, with the same divisor. Each
  // atom still adds its terms in its own neighbour order.
  const std::size_t m = graph.NumBonds();
  std::vector<double>& electronegativity = scratch.electronegativity;
  std::vector<double>& directedTerms = scratch.directed_terms;
  std::vector<unsigned>& termOf = scratch.term_of;
  std::vector<std::uint32_t>& ends = scratch.ends;
  std::vector<double>& coefficients = scratch.coefficients;
  std::vector<std::uint32_t>& withHydrogens = scratch.with_hydrogens;
  std::vector<double>& hydrogenTerms = scratch.hydrogen_terms;
  electronegativity.resize(n);
  directedTerms.resize(2 * m);
  termOf.resize(2 * m);
  // Flattens all neighbour lists into one run of slots: 2b for the begin atom of bond b, 2b + 1
  // for its end. The summing loop walks this run with a single pointer and so must visit atoms and
  // neighbours in the same order.
  for (unsigned i = 0, entry = 0; i < n; ++i)
    for (const CompactNeighbour& next : graph.Neighbours(i))
      termOf[entry++] = 2 * next.bond + (graph.Bond(next.bond).begin == i ? 0 : 1);
  ends.resize(2 * m);
  for (std::size_t b = 0; b < m; ++b) {
    ends[2 * b] = graph.Bond(b).begin;
    ends[2 * b + 1] = graph.Bond(b).end;
  }
  coefficients.resize(3 * n);
  withHydrogens.clear();
  for (std::size_t i = 0; i < n; ++i) {
    coefficients[3 * i] = rows[i]->a;
    coefficients[3 * i + 1] = rows[i]->b;
    coefficients[3 * i + 2] = rows[i]->c;
    if (hydrogens[i] != 0) withHydrogens.push_back(static_cast<std::uint32_t>(i));
  }
  // Pad to whole pairs with a copy of the last entry: its quotient is computed twice and
  // stored once.
  const std::size_t hydrogenAtoms = withHydrogens.size();
  if (hydrogenAtoms % 2 != 0) withHydrogens.push_back(withHydrogens.back());
  hydrogenTerms.resize(n);

  double* const charges = result.charges.data();
  double* const hydrogenCharges = result.hydrogen_charges.data();
  double* const chi = electronegativity.data();
  const double* const eta = hardness.data();
  // A term is what the begin atom gains: chi of the end minus chi of the begin, over the hardness
  // of the less electronegative of the two. The end atom gets the negative, so a bond moves charge
  // without creating any.
  const auto storeTerm = [&](std::size_t b, double term) {
    directedTerms[2 * b] = term;
    directedTerms[2 * b + 1] = -term;
    if (term != term) {  // a NaN keeps the sign the end atom's own quotient gives it
      const std::uint32_t begin = ends[2 * b], end = ends[2 * b + 1];
      const double back = chi[begin] - chi[end];
      directedTerms[2 * b + 1] = back / (back >= 0.0 ? eta[end] : eta[begin]);
    }
  };
  double damping = 0.5;
  // The factor runs 0.5, 0.25 and so on down to 1/4096 in the twelfth round, so later rounds only
  // refine. There is no convergence test.
  for (int iteration = 0; iteration < kIterations; ++iteration, damping *= 0.5) {
    // All electronegativities are taken from the charges of the previous round before any charge
    // changes, so the result of a round does not depend on the order of bonds. An uncharged atom
    // has chi = a.
    for (std::size_t i = 0; i < n; ++i) {
      const double q = charges[i];
      chi[i] = coefficients[3 * i] + q * (coefficients[3 * i + 1] + q * coefficients[3 * i + 2]);
    }
    std::size_t b = 0;
    for (; b + 2 <= m; b += 2) {
      const std::uint32_t* e = ends.data() + 2 * b;
      // For sp3 carbon as begin and sp3 oxygen as end, both uncharged, d0 = 14.18 - 7.98 = 6.20
      // and the term is 6.20 / 19.04 = 0.326. The first round then moves about 0.163 from oxygen
      // to carbon.
      const double d0 = chi[e[1]] - chi[e[0]];
      const double d1 = chi[e[3]] - chi[e[2]];
      const DoublePair terms = DoublePair{d0, d1} / DoublePair{d0 >= 0.0 ? eta[e[0]] : eta[e[1]],
                                                               d1 >= 0.0 ? eta[e[2]] : eta[e[3]]};
      storeTerm(b, terms[0]);
      storeTerm(b + 1, terms[1]);
    }
    // With an odd number of bonds the last one has no partner and is divided alone, by the same
    // rule for the divisor.
    if (b < m) {
      const double d = chi[ends[2 * b + 1]] - chi[ends[2 * b]];
      storeTerm(b, d / (d >= 0.0 ? eta[ends[2 * b]] : eta[ends[2 * b + 1]]));
    }
    for (std::size_t k = 0; k < hydrogenAtoms; k += 2) {
      const std::uint32_t i0 = withHydrogens[k], i1 = withHydrogens[k + 1];
      const DoublePair count{static_cast<double>(hydrogens[i0]), static_cast<double>(hydrogens[i1])};
      // Implicit hydrogens of one atom are treated as equal, so the sum is divided by their count
      // for the polynomial and the term multiplied back. An uncharged sp3 carbon with three gives
      // 3 * (7.17 - 7.98) / 20.02 = -0.121, and the first round moves 0.061 from the carbon onto
      // its hydrogens.
      const DoublePair qH = DoublePair{hydrogenCharges[i0], hydrogenCharges[i1]} / count;
      const DoublePair x =
          hydrogenRow.a + qH * (hydrogenRow.b + qH * hydrogenRow.c) - DoublePair{chi[i0], chi[i1]};
      const DoublePair h = count * x / DoublePair{x[0] >= 0.0 ? eta[i0] : kHydrogenHardness,
                                                  x[1] >= 0.0 ? eta[i1] : kHydrogenHardness};
      // Stored rather than applied at once: where the list was padded, both lanes hold the same
      // atom, and applying them here would count its hydrogens twice.
      hydrogenTerms[i0] = h[0];
      hydrogenTerms[i1] = h[1];
    }
    const unsigned* entry = termOf.data();
    for (std::size_t i = 0; i < n; ++i) {
      double dq = 0.0;
      for (std::size_t k = graph.Neighbours(i).size(); k > 0; --k) dq += directedTerms[*entry++];
      if (hydrogens[i] != 0) {
        const double h = hydrogenTerms[i];
        // The hydrogens lose exactly what the atom gains, keeping the total charge of the two
        // unchanged.
        hydrogenCharges[i] -= h * damping;
        dq += h;
      }
      charges[i] += dq * damping;
    }
  }
  // Runs after the rounds because non-finite values can only travel along bonds: they stay inside
  // the fragment that is overwritten here, and other fragments of the same molecule keep their
  // charges. Only the atom charges are replaced, not hydrogen_charges.
  MarkInvalidFragments(graph, rows, scratch);
  for (std::size_t i = 0; i < n; ++i)
    if (scratch.masked[i]) result.charges[i] = std::numeric_limits<double>::quiet_NaN();
  return result;
}

GasteigerChargeResult compute_gasteiger_charges(const QvChem::QvMolBase& source,
                                                bool with_hydrogens) {
  // Reused between calls on a thread. Its atoms point into the molecule last assigned, so each
  // call assigns it anew before reading.
  thread_local CompactGraph graph;
  const QvSystem::QvScratchScope trim(graph);
  // The input is read first: most inputs need no copy, and then the graph already tells
  // whether one holds a hydrogen atom.
  graph.Assign(source);
  const bool has_hydrogen_atom = std::any_of(graph.Atoms().begin(), graph.Atoms().end(),
                                           [](const CompactAtom& atom) { return atom.atomic_num == 1; });
  if (PreparedMolecule::IsUsableAsIs(source, with_hydrogens, false, has_hydrogen_atom))
    return compute_gasteiger_charges_of_graph(
        graph, source.HasPerceived(QvChem::QvPerceived::Hybridization), with_hydrogens);
  // Must outlive the calculation below, which may follow the graph's atom pointers into this
  // molecule to compute hybridization codes.
  const PreparedMolecule prepared(source, true, with_hydrogens, false);
  graph.Assign(prepared.Get());
  return compute_gasteiger_charges_of_graph(
      graph, prepared.Get().HasPerceived(QvChem::QvPerceived::Hybridization), with_hydrogens);
}

GasteigerChargeResult compute_gasteiger_charges_with_hydrogens(const QvChem::QvMolBase& mol) {
  return compute_gasteiger_charges(mol, true);
}

}  // namespace QvFP

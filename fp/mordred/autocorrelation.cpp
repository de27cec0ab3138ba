/*
 * Computes autocorrelation descriptors of a molecule, which combine an atomic property over pairs
 * of atoms a fixed number of bonds apart. The molecule is first reduced to per-atom records,
 * charges and a list of near pairs, taken from an explicit-hydrogen copy. Each property then
 * becomes a vector with one weight per atom, and a single pass over the shared pair list gives the
 * sums for its six kinds of column. The group entry point writes the values that are present to
 * the builder. The property table, the schema order and the column names are tied together by
 * position, so they have to change together.
 */
#include "fp/mordred/autocorrelation.h"

#include <algorithm>
#include <cmath>

#include "fp/descriptors/molecule_walk.h"
#include "fp/mordred/explicit_hydrogen_copy.h"
#include "fp/mordred/mordred_groups.h"

namespace QvFP {

namespace {

// Lag 0, an atom paired with itself, takes a slot too, hence the extra one.
constexpr std::size_t kLags = kMaxAutocorrelationLag + 1;

// Every pair of positions at most kMaxAutocorrelationLag bonds apart, by a breadth-first
// search from each atom that stops at that depth: linear in the atoms for bounded degree.
std::vector<AutocorrelationPair> NearPairs(const std::vector<std::uint32_t>& offsets,
                                           const std::vector<std::uint32_t>& neighbours) {
  const std::size_t n = offsets.size() - 1;
  std::vector<AutocorrelationPair> pairs;
  // seenBy holds the last start that reached an atom, so nothing needs clearing between searches.
  // UINT32_MAX can't equal a start, as starts stay below n.
  std::vector<std::uint32_t> seenBy(n, UINT32_MAX), depth(n, 0), queue;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> found;  // (position, distance)
  for (std::uint32_t start = 0; start < n; ++start) {
    queue.clear();
    found.clear();
    queue.push_back(start);
    seenBy[start] = start;
    depth[start] = 0;
    for (std::size_t head = 0; head < queue.size(); ++head) {
      const std::uint32_t u = queue[head];
      // Atoms at the limit are recorded but not expanded, so no distance exceeds the last slot of
      // the per-lag arrays.
      if (depth[u] == kMaxAutocorrelationLag) continue;
      for (std::uint32_t k = offsets[u]; k < offsets[u + 1]; ++k) {
        const std::uint32_t v = neighbours[k];
        if (seenBy[v] == start) continue;
        seenBy[v] = start;
        depth[v] = depth[u] + 1;
        queue.push_back(v);
        // Keeps an unordered pair once, from its lower position. Lower atoms are still queued,
        // because a shortest path may run through them. The chain 0-1-2 gives (0,1,1), (0,2,2) and
        // (1,2,1).
        if (v > start) found.emplace_back(v, depth[v]);
      }
    }
    // Sorting makes the pair order, and so the order of floating-point summation, independent of
    // the order of the bonds.
    std::sort(found.begin(), found.end());
    for (const auto& [v, d] : found) pairs.push_back({start, v, d});
  }
  return pairs;
}

// Schema order of the properties: c, dv, d, s, Z, m, v, se, pe, are, p, i.
constexpr std::size_t kSchemaOrder[] = {11, 8, 9, 10, 0, 1, 2, 3, 4, 5, 6, 7};

// The middle index is the position in mordred_atomic_properties(), not the schema position.
struct ColumnNames {
  // [kind][property position][lag], kinds ATS, AATS, ATSC, AATSC, MATS, GATS.
  std::array<std::array<std::array<std::string, kLags>, 12>, 6> names;
};

// Built once, on first use, and then shared. Kind 1, lag 3 and property dv give "AATS3dv".
const ColumnNames& Names() {
  static const ColumnNames names = [] {
    ColumnNames n;
    const char* kinds[] = {"ATS", "AATS", "ATSC", "AATSC", "MATS", "GATS"};
    const std::vector<AtomicProperty>& properties = mordred_atomic_properties();
    for (std::size_t k = 0; k < 6; ++k)
      for (std::size_t p = 0; p < properties.size(); ++p)
        for (std::size_t lag = 0; lag < kLags; ++lag)
          n.names[k][p][lag] = kinds[k] + std::to_string(lag) + properties[p].name;
    return n;
  }();
  return names;
}

}  // namespace

const std::vector<AtomicProperty>& mordred_atomic_properties() {
  // A row has an element accessor, an atom accessor or the charge flag. Row positions are what
  // kSchemaOrder refers to, and the name array has room for 12 rows.
  static const std::vector<AtomicProperty> properties = {
      {"Z", element_atomic_number, nullptr, false},
      {"m", element_atomic_mass, nullptr, false},
      {"v", element_vdw_volume, nullptr, false},
      {"se", element_sanderson_en, nullptr, false},
      {"pe", element_pauling_en, nullptr, false},
      {"are", element_allred_rochow_en, nullptr, false},
      {"p", element_polarizability, nullptr, false},
      {"i", element_ionization_potential, nullptr, false},
      {"dv", nullptr, atom_valence_delta, false},
      {"d", nullptr, atom_sigma_delta, false},
      {"s", nullptr, atom_intrinsic_state, false},
      {"c", nullptr, nullptr, true},
  };
  return properties;
}

AutocorrelationAtoms build_autocorrelation_atoms(const QvChem::QvMolBase& mol) {
  // The atom and bond pointers below belong to this copy, so the result takes plain values and
  // positions that outlive it.
  QvChem::QvGraphMol copy = make_aromatic_explicit_hydrogen_copy(mol);
  const QvChem::QvMolBase& working = copy.Get();
  const std::vector<QvChem::QvAtomBase*> atoms = molecule_atoms(working);
  const std::vector<unsigned> position = atom_positions(working, atoms);

  AutocorrelationAtoms result;
  const std::size_t n = atoms.size();
  result.records.reserve(n);
  result.atomic_numbers.reserve(n);
  result.atom_indices.reserve(n);
  for (const QvChem::QvAtomBase* atom : atoms) {
    result.records.push_back({static_cast<std::int32_t>(atom->GetAtomicNum()),
                              atom->GetFormalCharge(), atom->GetTotalHCount(),
                              atom->GetHvyDegree()});
    result.atomic_numbers.push_back(static_cast<std::int32_t>(atom->GetAtomicNum()));
    result.atom_indices.push_back(static_cast<std::int32_t>(atom->GetIdx()));
  }
  // Adjacency by position, as offsets into one neighbour array.
  const std::vector<QvChem::QvBondBase*> bonds = molecule_bonds(working);
  // Bond ends are counted one slot ahead, so the running sum turns counts into start offsets.
  // Bonds 0-1 and 1-2 give counts {0,1,2,1}, offsets {0,1,3,4} and neighbours {1,0,2,1}.
  std::vector<std::uint32_t> offsets(n + 1, 0), neighbours(2 * bonds.size());
  std::vector<std::pair<std::uint32_t, std::uint32_t>> ends;
  ends.reserve(bonds.size());
  for (const QvChem::QvBondBase* bond : bonds) {
    const unsigned a = position[bond->GetBgn()->GetIdx()], b = position[bond->GetEnd()->GetIdx()];
    // A bond with an end outside the atom list has no position to index by. The neighbour slots it
    // leaves spare lie past the last offset and aren't read.
    if (a == kNoPosition || b == kNoPosition) continue;
    ends.emplace_back(a, b);
    ++offsets[a + 1];
    ++offsets[b + 1];
  }
  for (std::size_t i = 0; i < n; ++i) offsets[i + 1] += offsets[i];
  // A separate write cursor per atom, since NearPairs still needs the offsets unchanged.
  std::vector<std::uint32_t> fill(offsets.begin(), offsets.end() - 1);
  for (const auto& [a, b] : ends) {
    neighbours[fill[a]++] = b;
    neighbours[fill[b]++] = a;
  }
  result.pairs = NearPairs(offsets, neighbours);
  result.charges = gasteiger_charges_for_atoms(working, result.atom_indices);
  return result;
}

// Weights are matched to atoms by position. A wrong count or a non-finite weight returns a result
// with only the name set. For a chain with weights 1, 2, 3 the mean is 2 and C[0] is 2; lag 2 has
// one pair with C = -1 and G = 4, so MATS is 3 * -1 / 2 = -1.5 and GATS is (4 / 2) / (2 / 2) = 2.
AutocorrelationResult autocorrelation_values(const AutocorrelationAtoms& atoms,
                                             const std::string& name,
                                             const std::vector<double>& w, bool withPlainSums) {
  AutocorrelationResult result;
  result.name = name;
  const std::size_t n = atoms.records.size();
  if (w.size() != n) return result;
  for (const double value : w)
    if (!std::isfinite(value)) return result;

  double total = 0.0;
  for (const double value : w) total += value;
  const double mean = n == 0 ? 0.0 : total / static_cast<double>(n);
  std::vector<double> c(n);
  for (std::size_t i = 0; i < n; ++i) c[i] = w[i] - mean;

  std::array<double, kLags> P{}, G{}, C{};
  std::array<std::uint64_t, kLags> N{};
  for (std::size_t i = 0; i < n; ++i) {
    P[0] += w[i] * w[i];
    C[0] += c[i] * c[i];
  }
  N[0] = n;
  for (const AutocorrelationPair& pair : atoms.pairs) {
    const double wi = w[pair.first], wj = w[pair.second];
    const std::uint32_t d = pair.distance;
    P[d] += wi * wj;
    G[d] += (wi - wj) * (wi - wj);
    C[d] += c[pair.first] * c[pair.second];
    ++N[d];
  }
  for (std::size_t k = 0; k < kLags; ++k) {
    const double count = static_cast<double>(N[k]);
    if (withPlainSums) {
      result.ats[k] = P[k];
      // A lag without pairs keeps a sum of 0, but its average stays absent.
      if (N[k] > 0) result.aats[k] = P[k] / count;
    }
    result.atsc[k] = C[k];
    if (N[k] > 0) result.aatsc[k] = C[k] / count;
  }
  // With equal weights there is no variance to divide by. A single atom equals its own mean, so
  // C[0] is 0 and n - 1 below can't be zero.
  if (C[0] != 0.0)
    for (std::size_t k = 1; k < kLags; ++k) {
      // The average read below is set only for lags that have pairs.
      if (N[k] == 0) continue;
      const double count = static_cast<double>(N[k]);
      result.mats[k] = static_cast<double>(n) * *result.aatsc[k] / C[0];
      result.gats[k] = (G[k] / (2.0 * count)) / (C[0] / static_cast<double>(n - 1));
    }
  return result;
}

AutocorrelationResult autocorrelation_for_property(const AutocorrelationAtoms& atoms,
                                                   const AtomicProperty& property) {
  // Handled first because the charge row has neither accessor. Charges get no plain sums, so ATS
  // and AATS stay absent for them.
  if (property.is_charge) {
    if (!atoms.charges) {
      AutocorrelationResult undefined;
      undefined.name = property.name;
      return undefined;
    }
    return autocorrelation_values(atoms, property.name, *atoms.charges, false);
  }
  std::vector<double> values;
  values.reserve(atoms.records.size());
  for (std::size_t i = 0; i < atoms.records.size(); ++i) {
    const std::optional<double> value =
        property.atom_accessor
            ? property.atom_accessor(atoms.records[i])
            : property.element_accessor(static_cast<unsigned>(atoms.atomic_numbers[i]));
    // One atom without a value makes the whole property undefined, rather than summing over part
    // of the molecule.
    if (!value) {
      AutocorrelationResult undefined;
      undefined.name = property.name;
      return undefined;
    }
    values.push_back(*value);
  }
  return autocorrelation_values(atoms, property.name, values, true);
}

std::vector<AutocorrelationResult> compute_autocorrelations(const QvChem::QvMolBase& mol) {
  const AutocorrelationAtoms atoms = build_autocorrelation_atoms(mol);
  std::vector<AutocorrelationResult> results;
  for (const AtomicProperty& property : mordred_atomic_properties())
    results.push_back(autocorrelation_for_property(atoms, property));
  return results;
}

void compute_autocorrelation_group(const QvChem::QvMolBase& mol, ComputeContext&,
                                   MordredGroupArtifacts&, const ColumnRequest&,
                                   RequestGatedBuilder& builder) {
  const std::vector<AutocorrelationResult> results = compute_autocorrelations(mol);
  const ColumnNames& names = Names();
  // Written in schema order: kind, property, lag.
  for (std::size_t kind = 0; kind < 6; ++kind)
    for (const std::size_t p : kSchemaOrder) {
      // Results keep the property table's order, so p indexes both them and the names.
      const AutocorrelationResult& r = results[p];
      // Must follow the order of the kinds in Names(), or values land under another kind's name.
      const AutocorrelationResult::Lags* lags[] = {&r.ats, &r.aats, &r.atsc,
                                                   &r.aatsc, &r.mats, &r.gats};
      // MATS and GATS, kinds 4 and 5, are computed from lag 1 up. Absent values are not set at
      // all.
      for (std::size_t lag = kind >= 4 ? 1 : 0; lag < kLags; ++lag)
        if ((*lags[kind])[lag]) builder.SetFloat(names.names[kind][p][lag], *(*lags[kind])[lag]);
    }
}

}  // namespace QvFP

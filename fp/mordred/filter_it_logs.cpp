/*
 * Estimates solubility with a linear model: an intercept, a term in the square root of the
 * molecular weight, and the sum of fragment counts times their coefficients. The weight is read
 * from the molecule as given, while the fragments are matched on a prepared copy. The searches are
 * compiled once from the fragment table and shared by later calls, so a row number must mean the
 * same fragment in both lists. Without a weight there is no estimate and the column is not set.
 */
#include "fp/mordred/filter_it_logs.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "chem/model/atom_base.h"
#include "chem/model/element_data.h"  // isotope masses
#include "chem/model/match_base.h"
#include "fp/descriptors/prepared_molecule.h"
#include "fp/mordred/mordred_groups.h"
#include "fp/mordred/shared_searches.h"

namespace QvFP {

// Entry 0 is zero, so an atom of atomic number 0 adds only the hydrogens it carries.
const double logs_atom_weights[119] = {
    0.0,     1.008,   4.003,   6.941,   9.012,   10.812,  12.011,  14.007,  15.999,  18.998,
    20.18,   22.99,   24.305,  26.982,  28.086,  30.974,  32.067,  35.453,  39.948,  39.098,
    40.078,  44.956,  47.867,  50.944,  51.996,  54.938,  55.845,  58.933,  58.693,  63.546,
    65.39,   69.723,  72.61,   74.922,  78.96,   79.904,  83.8,    85.468,  87.62,   88.906,
    91.224,  92.906,  95.94,   98.0,    101.07,  102.906, 106.42,  107.868, 112.412, 114.818,
    118.711, 121.76,  127.6,   126.904, 131.29,  132.905, 137.328, 138.906, 140.116, 140.908,
    144.24,  145.0,   150.36,  151.964, 157.25,  158.925, 162.5,   164.93,  167.26,  168.934,
    173.04,  174.967, 178.49,  180.948, 183.84,  186.207, 190.23,  192.217, 195.078, 196.967,
    200.59,  204.383, 207.2,   208.98,  209.0,   210.0,   222.0,   223.0,   226.0,   227.0,
    232.038, 231.036, 238.029, 237.0,   244.0,   243.0,   247.0,   247.0,   251.0,   252.0,
    257.0,   258.0,   259.0,   262.0,   267.0,   268.0,   269.0,   270.0,   269.0,   278.0,
    281.0,   281.0,   285.0,   284.0,   289.0,   288.0,   293.0,   292.0,   294.0,
};

// The rows exclude one another through element, aromaticity, hydrogen count, connectivity or ring
// membership, so an atom is counted at most once. An atom that fits none, such as an aliphatic CH,
// adds nothing.
const LogSFragment logs_fragment_table[16] = {
    {"[NH0;X3;v3]", 0.71535}, {"[NH2;X3;v3]", 0.41056}, {"[nH0;X3]", 0.82535},
    {"[OH0;X2;v2]", 0.31464}, {"[OH0;X1;v2]", 0.14787}, {"[OH1;X2;v2]", 0.62998},
    {"[CH2;!R]", -0.35634},   {"[CH3;!R]", -0.33888},   {"[CH0;R]", -0.21912},
    {"[CH2;R]", -0.23057},    {"[ch0]", -0.3757},       {"[ch1]", -0.22435},
    {"F", -0.21728},          {"Cl", -0.49721},         {"Br", -0.57982},
    {"I", -0.51547},
};

namespace {

// The local static is initialised on the first call, and C++ guarantees that this happens once
// even with concurrent callers.
const SharedSearchList& LogSPatterns() {
  static const SharedSearchList patterns = [] {
    std::vector<std::string> smarts;
    for (const LogSFragment& row : logs_fragment_table) smarts.emplace_back(row.smarts);
    return compile_shared_searches(smarts);
  }();
  return patterns;
}

// A null search or a null iterator counts as zero, so that row drops out of the sum instead of
// making the estimate absent.
std::size_t CountMatches(const QvChem::QvMolBase& mol, const QvChem::QvSubSearch* search) {
  if (search == nullptr) return 0;
  std::unique_ptr<QvSystem::QvIterBase<QvChem::QvMatchBase>> matches(search->Match(mol, false));
  std::size_t count = 0;
  for (; matches && matches->IsValid(); matches->Next()) ++count;
  return count;
}

}  // namespace

std::optional<double> logs_molecular_weight(const QvChem::QvMolBase& mol) {
  constexpr double kHydrogenWeight = 1.008;
  double weight = 0.0;
  std::unique_ptr<QvSystem::QvIterBase<QvChem::QvAtomBase>> atoms(mol.GetAtoms());
  for (; atoms->IsValid(); atoms->Next()) {
    const QvChem::QvAtomBase& atom = *atoms->Target();
    const unsigned z = atom.GetAtomicNum();
    double mass;
    // The isotope test comes first, so the range check guards only the table lookup.
    if (atom.GetIsotope() != 0)
      mass = QvChem::QvGetIsotopicWeight(z, atom.GetIsotope());
    else if (z >= 119)
      return std::nullopt;
    else
      mass = logs_atom_weights[z];
    if (atom.IsHydrogen()) {
      weight += mass;
      continue;
    }
    unsigned hydrogenNeighbours = 0;
    std::unique_ptr<QvSystem::QvIterBase<QvChem::QvAtomBase>> nbrs(atom.GetAtoms());
    for (; nbrs->IsValid(); nbrs->Next())
      if (nbrs->Target()->IsHydrogen()) ++hydrogenNeighbours;
    // Hydrogens present as atoms add their own mass in the branch above, so they are subtracted
    // here. A carbon with four hydrogens, one of them an atom, adds 12.011 + 3 * 1.008 = 15.035.
    // The comparison keeps the unsigned difference from wrapping.
    const unsigned total = atom.GetTotalHCount();
    weight += mass + kHydrogenWeight * (total > hydrogenNeighbours ? total - hydrogenNeighbours : 0);
  }
  return weight;
}

std::optional<double> filter_it_logs(const QvChem::QvMolBase& mol) {
  const std::optional<double> weight = logs_molecular_weight(mol);
  if (!weight) return std::nullopt;
  const PreparedMolecule prepared(mol, true, true, false);
  // Ethane weighs 30.07, which gives 0.89823 - 0.10369 * 5.4836 = 0.3296; its two CH3 matches add
  // 2 * -0.33888, for about -0.348.
  double logS = 0.89823 - 0.10369 * std::sqrt(*weight);
  const SharedSearchList& searches = LogSPatterns();
  for (std::size_t row = 0; row < searches.size(); ++row)
    logS += static_cast<double>(CountMatches(prepared.Get(), searches[row].get())) *
            logs_fragment_table[row].coefficient;
  return logS;
}

void compute_logs_group(const QvChem::QvMolBase& mol, ComputeContext&, MordredGroupArtifacts&,
                        const ColumnRequest&, RequestGatedBuilder& builder) {
  if (const auto value = filter_it_logs(mol)) builder.SetFloat("FilterItLogS", *value);
}

}  // namespace QvFP

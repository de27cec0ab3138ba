/*
 * Computes RNCG and RPCG by assigning Gasteiger charges on an explicit-hydrogen copy of the
 * molecule and dividing the largest charge of each sign by that sign's total. The group function
 * calls relative_charge_values, which turns the charge set into one charge per atom and passes the
 * list to relative_charges_of, where both signs are evaluated. A failure at any step leaves both
 * columns unset.
 */
#include "fp/mordred/relative_charges.h"

#include <cmath>
#include <cstdint>
#include <unordered_map>

#include "chem/model/atom_base.h"
#include "chem/model/mol_handles.h"
#include "chem/perception/aromaticity.h"
#include "chem/perception/hydrogens.h"
#include "chem/perception/rings.h"
#include "fp/descriptors/gasteiger_charges.h"
#include "fp/descriptors/molecule_walk.h"
#include "fp/mordred/explicit_hydrogen_copy.h"
#include "fp/mordred/mordred_groups.h"

namespace QvFP {

namespace {

// Charge of largest magnitude of one sign over the sum of that sign's charges; 0.0 without
// any, absent for a zero sum.
std::optional<double> RelativeCharge(const std::vector<double>& charges, bool negative) {
  bool any = false;
  double extreme = 0.0, sum = 0.0;
  for (const double q : charges) {
    // Zero and NaN fail both comparisons, so they count toward neither sign.
    if (negative ? !(q < 0.0) : !(q > 0.0)) continue;
    if (!any || std::fabs(q) > std::fabs(extreme)) extreme = q;
    any = true;
    sum += q;
  }
  if (!any) return 0.0;
  if (sum == 0.0) return std::nullopt;
  // Both operands have the same sign, so the ratio is positive: charges -0.4, -0.1, 0.2 and 0.3
  // give -0.4 / -0.5 = 0.8 and 0.3 / 0.5 = 0.6.
  return extreme / sum;
}

}  // namespace

std::optional<std::pair<double, double>> relative_charges_of(const std::vector<double>& charges) {
  const std::optional<double> negative = RelativeCharge(charges, true);
  const std::optional<double> positive = RelativeCharge(charges, false);
  if (!negative || !positive) return std::nullopt;
  return std::make_pair(*negative, *positive);
}

std::optional<std::pair<double, double>> relative_charge_values(const QvChem::QvMolBase& mol) {
  QvChem::QvGraphMol copy = make_aromatic_explicit_hydrogen_copy(mol);
  const std::vector<QvChem::QvAtomBase*> atoms = molecule_atoms(copy.Get());
  for (const QvChem::QvAtomBase* atom : atoms)
    if (!is_known_element_symbol(atom->GetAtomicNum())) return std::nullopt;

  const GasteigerChargeResult set = compute_gasteiger_charges(copy.Get(), false);
  // The three vectors are read in parallel below, so unequal lengths are refused before any
  // indexing.
  if (set.charges.size() != set.hydrogen_charges.size() ||
      set.charges.size() != set.atom_indices.size())
    return std::nullopt;
  // Maps an atom index to its slot in the charge set, so the lookup does not depend on the set
  // listing atoms in molecule order.
  std::unordered_map<std::uint32_t, std::size_t> position;
  for (std::size_t p = 0; p < set.atom_indices.size(); ++p) position.emplace(set.atom_indices[p], p);
  std::vector<double> charges;
  charges.reserve(atoms.size());
  for (const QvChem::QvAtomBase* atom : atoms) {
    const auto found = position.find(atom->GetIdx());
    if (found == position.end()) return std::nullopt;
    const double q = set.charges[found->second] + set.hydrogen_charges[found->second];
    // Without this check RelativeCharge would silently pass over a NaN and return a ratio from the
    // remaining atoms.
    if (!std::isfinite(q)) return std::nullopt;
    charges.push_back(q);
  }
  return relative_charges_of(charges);
}

void compute_relative_charge_group(const QvChem::QvMolBase& mol, ComputeContext&,
                                   MordredGroupArtifacts&, const ColumnRequest&,
                                   RequestGatedBuilder& builder) {
  if (const auto values = relative_charge_values(mol)) {
    builder.SetFloat("RNCG", values->first);
    builder.SetFloat("RPCG", values->second);
  }
}

}  // namespace QvFP

/*
 * Prepares the aromatic, explicit-hydrogen copy of a molecule and looks up Gasteiger charges for
 * chosen atoms. The charge lookup computes charges for the whole molecule and then picks the
 * listed ones, giving up entirely if one cannot be supplied.
 */
#include "fp/mordred/explicit_hydrogen_copy.h"

#include <cmath>
#include <memory>
#include <unordered_map>

#include "chem/perception/aromaticity.h"
#include "chem/perception/hydrogens.h"
#include "chem/perception/rings.h"
#include "fp/descriptors/gasteiger_charges.h"

namespace QvFP {

QvChem::QvGraphMol make_aromatic_explicit_hydrogen_copy(const QvChem::QvMolBase& mol) {
  QvChem::QvGraphMol copy(mol);
  // Rings are perceived first because aromaticity is a property of rings.
  QvChem::QvPerceiveRings(copy.Get());
  QvChem::QvAssignAromaticFlags(copy.Get(), 2, true, 0, false);
  QvChem::QvAddExplicitHydrogens(copy.Get(), false, false);
  return copy;
}

std::optional<std::vector<double>> gasteiger_charges_for_atoms(
    const QvChem::QvMolBase& mol, const std::vector<int>& atomIndices) {
  {
    // Checks every atom, listed or not, before computing, since one atom's charge depends on the
    // rest of the molecule.
    std::unique_ptr<QvSystem::QvIterBase<QvChem::QvAtomBase>> atoms(mol.GetAtoms());
    for (; atoms && atoms->IsValid(); atoms->Next())
      if (!is_known_element_symbol(atoms->Target()->GetAtomicNum())) return std::nullopt;
  }
  const GasteigerChargeResult set = compute_gasteiger_charges(mol, false);
  // The three lists are read by a shared position below, so unequal lengths would pair charges
  // with the wrong atoms.
  if (set.charges.size() != set.hydrogen_charges.size() ||
      set.charges.size() != set.atom_indices.size())
    return std::nullopt;
  std::unordered_map<std::uint32_t, std::size_t> position;
  position.reserve(set.atom_indices.size());
  for (std::size_t p = 0; p < set.atom_indices.size(); ++p)
    position.emplace(set.atom_indices[p], p);  // the first position of an index wins

  std::vector<double> charges;
  charges.reserve(atomIndices.size());
  for (const int index : atomIndices) {
    // Must precede the cast, which would turn -1 into 4294967295.
    if (index < 0) return std::nullopt;
    const auto found = position.find(static_cast<std::uint32_t>(index));
    if (found == position.end()) return std::nullopt;
    const double charge = set.charges[found->second] + set.hydrogen_charges[found->second];
    if (!std::isfinite(charge)) return std::nullopt;
    charges.push_back(charge);
  }
  return charges;
}

}  // namespace QvFP

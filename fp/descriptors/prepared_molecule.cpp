/*
 * Decides whether a molecule can be read as it stands and otherwise perceives a private copy. The
 * constructor and IsUsableAsIs apply the same state test, so a correct has_hydrogen_atom gives the
 * same answer both ways.
 */
#include "fp/descriptors/prepared_molecule.h"

#include <memory>

#include "chem/perception/aromaticity.h"
#include "chem/perception/hybridization.h"
#include "chem/perception/hydrogens.h"
#include "chem/perception/rings.h"

namespace QvFP {

namespace {

constexpr unsigned kAromaticityModel = 2;

bool HasHydrogenAtom(const QvChem::QvMolBase& mol) {
  std::unique_ptr<QvSystem::QvIterBase<QvChem::QvAtomBase>> atoms(mol.GetAtoms());
  for (; atoms->IsValid(); atoms->Next())
    if (atoms->Target()->GetAtomicNum() == 1) return true;
  return false;
}

bool PerceptionDone(const QvChem::QvMolBase& mol, bool hybridization) {
  if (!mol.HasPerceived(QvChem::QvPerceived::Rings) ||
      !mol.HasPerceived(QvChem::QvPerceived::Aromaticity) ||
      QvChem::QvGetAromaticityModel(mol) != kAromaticityModel)
    return false;
  return !hybridization || mol.HasPerceived(QvChem::QvPerceived::Hybridization);
}

// The atom walk stands last, so it runs only when perception is complete and hydrogens are to be
// folded.
bool AlreadyPrepared(const QvChem::QvMolBase& mol, bool hybridization, bool suppress_hydrogens) {
  return PerceptionDone(mol, hybridization) && (!suppress_hydrogens || !HasHydrogenAtom(mol));
}

void Perceive(QvChem::QvMolBase& mol, bool hybridization) {
  QvChem::QvPerceiveRings(mol);
  QvChem::QvAssignAromaticFlags(mol, kAromaticityModel);
  if (hybridization) QvChem::QvPerceiveHybridization(mol);
}

}  // namespace

bool PreparedMolecule::IsUsableAsIs(const QvChem::QvMolBase& mol, bool suppress_hydrogens,
                                    bool require_hybridization, bool has_hydrogen_atom) {
  return PerceptionDone(mol, require_hybridization) && (!suppress_hydrogens || !has_hydrogen_atom);
}

PreparedMolecule::PreparedMolecule(const QvChem::QvMolBase& mol, bool perceive_hybridization,
                                   bool suppress_hydrogens, bool require_hybridization)
    : mol_(&mol) {
  // mol_ already points at the caller's molecule, which must therefore outlive this object.
  if (AlreadyPrepared(mol, require_hybridization, suppress_hydrogens)) return;
  copy_.emplace(mol);
  QvChem::QvMolBase& copy = copy_->Get();
  Perceive(copy, perceive_hybridization);
  if (suppress_hydrogens) {
    QvChem::QvSuppressHydrogens(copy, false, false, true);
    // Folding removes atoms, so rings and flags are derived again for what remains.
    Perceive(copy, perceive_hybridization);
  }
  // The pointer now leads into this object's own copy_, so a memberwise copy would refer to the
  // other object's molecule.
  mol_ = &copy;
}

}  // namespace QvFP

/*
 * Readies a target molecule for a substructure search, doing only the perception work that the
 * pattern calls for. QvPrepareSearch fetches the pattern and the search's flags, settles the
 * aromaticity model first, then fills in hybridization, atom stereo and bond stereo where the
 * target lacks them and the pattern tests them. Hydrogens come last and only on request. The
 * perception bits on the target are the shared state: a set bit makes a later call skip that step,
 * except that aromaticity is also redone when the models differ.
 */
#include "chem/smiles/prepare_search.h"

#include <memory>

#include "chem/model/atom_base.h"
#include "chem/model/bond_base.h"
#include "chem/model/mol_base.h"
#include "chem/perception/aromaticity.h"
#include "chem/perception/chirality.h"  // stereo from coordinates
#include "chem/perception/hybridization.h"
#include "chem/perception/hydrogens.h"
#include "chem/smiles/mdl_stereo_sources.h"
#include "chem/smiles/query_walkers.h"
#include "chem/smiles/subsearch.h"
#include "foundation/error_handler.h"
#include "foundation/tag_registry.h"

namespace QvChem {

namespace {

using QvSystem::QvOwnedIter;

constexpr unsigned kDefaultModel = 2;
constexpr unsigned kModelWithRingLimit = 4;

// The tag is looked up on the first call and kept in a static, so the per-atom loop below does not
// repeat the lookup by name.
unsigned AtomParityTag() {
  static const unsigned tag = QvSystem::QvGetTag("MDLAtomParity");
  return tag;
}

bool HasWedgeMarks(const QvMolBase& target) {
  QvOwnedIter<QvBondBase> bonds(target.GetBonds());
  for (; bonds->IsValid(); bonds->Next())
    if (bonds->Target()->HasData(QvSystem::QvFixedTag::BondStereo)) return true;
  return false;
}

// Only the values 1 and 2 count as a parity; an atom whose stored value is 0 or 3 does not make
// the target a parity source.
bool HasAtomParities(const QvMolBase& target) {
  QvOwnedIter<QvAtomBase> atoms(target.GetAtoms());
  for (; atoms->IsValid(); atoms->Next()) {
    const QvAtomBase& atom = *atoms->Target();
    if (!atom.HasData(AtomParityTag())) continue;
    const unsigned parity = atom.GetData<unsigned>(AtomParityTag());
    if (parity == 1 || parity == 2) return true;
  }
  return false;
}

// A pattern with perceived aromaticity dictates the model, otherwise the target is brought to
// model 2. For a pattern on model 4 and a target on model 2, the flags are reassigned with model 4
// and a limit argument of 6; the other models pass 0. A pattern model outside 1 to 5 leaves the
// target's flags as they are.
void PrepareAromaticity(QvMolBase& target, const QvQMolBase& pattern) {
  if (pattern.HasPerceived(QvPerceived::Aromaticity)) {
    const unsigned model = QvGetAromaticityModel(pattern);
    if (model >= 1 && model <= 5 && QvGetAromaticityModel(target) != model)
      QvAssignAromaticFlags(target, model, true, model == kModelWithRingLimit ? 6 : 0, false);
    return;
  }
  if (!(target.HasPerceived(QvPerceived::Aromaticity) &&
        QvGetAromaticityModel(target) == kDefaultModel))
    QvAssignAromaticFlags(target, kDefaultModel, true, 0, false);
}

// Stereo from MDL wedge marks or parities is read by the MDL format code; without it linked
// in such targets keep their perception bit clear, so the matcher's warning still tells the
// caller that their stereo could not be read.
void PrepareAtomStereo(QvMolBase& target) {
  if (target.GetDimension() == 3) {
    Qv3DToAtomStereo(target);
    return;
  }
  const QvMDLStereoSources mdl = QvGetMDLStereoSources();
  // Wedge marks take precedence: once one is found the parities are not consulted, even if no
  // wedge reader is registered.
  if (HasWedgeMarks(target)) {
    if (mdl.fromBondStereo) mdl.fromBondStereo(target, false);
    return;
  }
  if (HasAtomParities(target)) {
    if (mdl.fromAtomParity) mdl.fromAtomParity(target);
    return;
  }
  // With no coordinates in 3D, no wedges and no parities there is nothing to derive, so the bit is
  // set and later calls skip this work.
  target.SetPerceived(QvPerceived::AtomStereo, true);
}

void PrepareBondStereo(QvMolBase& target) {
  const unsigned dimension = target.GetDimension();
  // The same routine serves flat and spatial coordinates; with any other dimension there is no
  // geometry to read, and the bond stereo is simply marked as perceived.
  if (dimension == 2 || dimension == 3) {
    Qv3DToBondStereo(target);
    return;
  }
  target.SetPerceived(QvPerceived::BondStereo, true);
}

}  // namespace

void QvPrepareSearch(QvMolBase& target, const QvSubSearch& search, bool adjustHydrogens) {
  if (!search.IsValid()) {
    QvSystem::QvErrorHandler::Warning("%s : substructure object is not initialized yet!",
                                      "QvPrepareSearch()");
    return;
  }
  const QvQMolBase& pattern = search.GetPattern();
  const QvSubSearchImpl& state = search.GetImpl();
  PrepareAromaticity(target, pattern);
  if (!target.HasPerceived(QvPerceived::Hybridization) && QvQueryHasHybridization(pattern))
    QvPerceiveHybridization(target);
  if (!target.HasPerceived(QvPerceived::AtomStereo) && QvQueryHasAtomStereo(pattern))
    PrepareAtomStereo(target);
  if (!target.HasPerceived(QvPerceived::BondStereo) && QvQueryHasBondStereo(pattern))
    PrepareBondStereo(target);
  if (!adjustHydrogens) return;
  // Hydrogens change only when exactly one of the two flags is set. A pattern that has both kinds
  // of term, or neither, leaves the target's hydrogens untouched.
  if (state.matchesHydrogenAtoms && !state.hasMinHCountTerms) {
    if (QvHasImplicitHydrogens(target)) QvAddExplicitHydrogens(target, false, true);
  } else if (!state.matchesHydrogenAtoms && state.hasMinHCountTerms) {
    if (QvHasExplicitHydrogens(target)) QvSuppressHydrogens(target, false, false, true);
  }
}

}  // namespace QvChem

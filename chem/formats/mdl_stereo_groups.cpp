/*
 * Works out the chiral flag of a molecule and sorts its stereo atoms into those already in a
 * stereo group and those still outside one. QvCreateMDLStereoGroup joins the two: it collects the
 * atoms left over and puts them in one new group whose type follows the flag. Because the flag can
 * itself be derived from the groups, it is read before the new group is added.
 */
#include "chem/formats/mdl_stereo_groups.h"

#include <memory>

#include "chem/formats/mdl_stereo.h"
#include "chem/model/group.h"
#include "foundation/error_handler.h"

namespace QvChem {

namespace {

constexpr unsigned kTetrahedral = 57;

using QvSystem::QvOwnedIter;

}  // namespace

bool QvGetMDLParity(const QvMolBase& mol) {
  if (!QvHasMDLParity(mol)) {
    unsigned stereoGroups = 0, absolute = 0, relative = 0, racemic = 0;
    QvOwnedIter<QvGroupBase> it(mol.GetGroups(QvIsMDLStereoGroup()));
    for (; it->IsValid(); it->Next()) {
      ++stereoGroups;
      switch (it->Target()->GetGroupType()) {
        case 1: ++absolute; break;
        case 2: ++relative; break;
        case 3: ++racemic; break;
      }
    }
    // One racemic group alone gives false; one racemic and one relative group give true, and so do
    // two racemic groups or an absolute one.
    if (stereoGroups > 0) return racemic == 1 && absolute == 0 ? relative > 0 : true;
  }
  return mol.GetData<bool>(QvMDLParityTag());
}

bool QvGetMDLParity(const QvMCMolBase& mol) {
  const QvConfBase* active = mol.GetActive();
  return active != nullptr && QvGetMDLParity(static_cast<const QvMolBase&>(*active));
}

bool QvGetMDLStereoGroupBasis(const QvMolBase& mol, std::vector<QvAtomBase*>& grouped,
                              std::vector<QvAtomBase*>& remaining, bool parityMode) {
  grouped.clear();
  remaining.clear();
  // Sized by the largest atom index rather than the atom count, as GetIdx is the subscript.
  std::vector<bool> inGroup(mol.GetMaxAtomIdx(), false);
  {
    QvOwnedIter<QvGroupBase> groups(mol.GetGroups(QvIsMDLStereoGroup()));
    for (; groups->IsValid(); groups->Next()) {
      QvOwnedIter<QvAtomBase> atoms(groups->Target()->GetAtoms());
      for (; atoms->IsValid(); atoms->Next()) {
        QvAtomBase* atom = atoms->Target();
        if (inGroup[atom->GetIdx()]) {
          QvSystem::QvErrorHandler::Warning("Overlapping stereo collection basis found: %s",
                                            mol.GetTitle());
          // An atom in two groups stays with the first one met, so grouped holds no duplicates.
          continue;
        }
        inGroup[atom->GetIdx()] = true;
        grouped.push_back(atom);
      }
    }
  }
  QvOwnedIter<QvAtomBase> it(mol.GetAtoms());
  for (; it->IsValid(); it->Next()) {
    QvAtomBase* atom = it->Target();
    if (inGroup[atom->GetIdx()] || !atom->HasStereoSpecified(kTetrahedral)) continue;
    bool take;
    if (parityMode) {
      const unsigned parity = QvGetMDLAtomParity(*atom);
      take = parity == 1 || parity == 2;
    } else {
      std::vector<QvAtomBase*> nbrs;
      QvOwnedIter<QvAtomBase> n(atom->GetAtoms());
      for (; n->IsValid(); n->Next()) nbrs.push_back(n->Target());
      // Only whether the value is nonzero counts here, not which configuration it is.
      take = atom->GetStereo(nbrs, kTetrahedral) != 0;
    }
    if (take) remaining.push_back(atom);
  }
  return !grouped.empty() || !remaining.empty();
}

bool QvCreateMDLStereoGroup(QvMolBase& mol, bool parityMode) {
  std::vector<QvAtomBase*> grouped, remaining;
  QvGetMDLStereoGroupBasis(mol, grouped, remaining, parityMode);
  if (remaining.empty()) return false;
  if (mol.NewGroup(QvGetMDLParity(mol) ? 1 : 3, remaining) != nullptr) return true;
  QvSystem::QvErrorHandler::Warning("Cannot create stereo group!");
  return false;
}

}  // namespace QvChem

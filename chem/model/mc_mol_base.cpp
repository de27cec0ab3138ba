/*
 * Answers type checks for the multi-conformer interface and builds the default single-conformer
 * copy as a new graph molecule.
 */
#include "chem/model/mc_mol_base.h"

#include "chem/model/graph_molecule.h"  // the single-conformer copy

namespace QvChem {

QvMCMolBase::~QvMCMolBase() = default;

bool QvMCMolBase::IsTypeId(QvSystem::QvTypeId id) const {
  return id == QvSystem::QvGetTypeId<QvMCMolBase>() || QvMolBase::IsTypeId(id);
}

QvMolBase* QvMCMolBase::CreateMolCopy() const { return new QvGraphMolecule(*this); }

}  // namespace QvChem

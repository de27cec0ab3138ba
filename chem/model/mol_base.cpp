/*
 * Supplies the behaviour a molecule class inherits where it does not override it: compression,
 * reservation and data cells decline, while validity and bond lookup are worked out through the
 * derived class's own virtual methods. The reaction flag is kept in the generic data, so ClearBase
 * drops it with the rest. A free function tests a perception bit together with its prerequisites.
 */
#include "chem/model/mol_base.h"

#include <memory>

#include "foundation/tag_registry.h"

namespace QvChem {

QvMolBase::~QvMolBase() = default;

bool QvMolBase::IsTypeId(QvSystem::QvTypeId id) const {
  return id == QvSystem::QvGetTypeId<QvMolBase>() || QvSystem::QvBase::IsTypeId(id);
}

void QvMolBase::ClearBase() { QvSystem::QvBase::Clear(); }

bool QvMolBase::Compress() { return false; }

bool QvMolBase::UnCompress() { return false; }

bool QvMolBase::IsValid() const { return NumAtoms() != 0; }

const char* QvMolBase::GetTitle() const { return ""; }

QvBondBase* QvMolBase::GetBond(const QvAtomBase* a, const QvAtomBase* b) const {
  if (a == nullptr || b == nullptr) return nullptr;
  // The smart pointer frees the iterator on the early return too.
  std::unique_ptr<QvSystem::QvIterBase<QvBondBase>> bonds(a->GetBonds());
  for (; bonds && bonds->IsValid(); bonds->Next()) {
    QvBondBase* bond = bonds->Target();
    if (bond->GetNbr(a) == b) return bond;
  }
  return nullptr;
}

void QvMolBase::ReserveAtoms(unsigned count) { (void)count; }

void* QvMolBase::TakeAtomDataCell(const QvAtomBase& atom, std::size_t bytes) {
  (void)atom;
  (void)bytes;
  return nullptr;
}

bool QvMolBase::SetRxn(bool isReaction) {
  return SetData<bool>(QvSystem::QvFixedTag::ReactionFlag, isReaction);
}

bool QvMolBase::IsRxn() const { return GetData<bool>(QvSystem::QvFixedTag::ReactionFlag); }

bool QvIsFullyPerceived(const QvMolBase& mol, unsigned bit) {
  if (!mol.HasPerceived(bit)) return false;
  // AtomStereo (4) recurses through Chirality (16) and Aromaticity (2) to Rings (1), where the
  // chain ends.
  switch (bit) {
    case QvPerceived::Aromaticity:
      return QvIsFullyPerceived(mol, QvPerceived::Rings);
    case QvPerceived::AtomStereo:
    case QvPerceived::BondStereo:
      return QvIsFullyPerceived(mol, QvPerceived::Chirality);
    case QvPerceived::Chirality:
    case QvPerceived::Hybridization:
      return QvIsFullyPerceived(mol, QvPerceived::Aromaticity);
    default:
      return true;
  }
}

}  // namespace QvChem

#include "chem/perception/add_mols.h"

#include <memory>
#include <set>
#include <string>

#include "chem/model/graph_molecule.h"
#include "chem/model/group.h"
#include "chem/perception/layout_services.h"
#include "foundation/container.h"
#include "foundation/tag_registry.h"

namespace QvChem {

namespace {

template <class T>
std::vector<T*> Members(QvSystem::QvIterBase<T>* iter) {
  const std::unique_ptr<QvSystem::QvIterBase<T>> owned(iter);
  std::vector<T*> members;
  for (; owned->IsValid(); owned->Next()) members.push_back(owned->Target());
  return members;
}

// Source data without its groups and styles (those are copied through the maps), and without
// the tags dst already holds: dst keeps its own entry of a shared tag.
void AppendData(QvMolBase& dst, const QvMolBase& src) {
  QvSystem::QvContainer holder;
  holder.AddDataFrom(src);
  QvDeleteGroupData(holder);
  QvLayoutClearStyles(holder);
  std::set<unsigned> present;
  {
    const std::unique_ptr<QvSystem::QvIterBase<QvSystem::QvBaseData>> own(dst.GetDataIter());
    for (; own && own->IsValid(); own->Next()) present.insert(own->Target()->GetTag());
  }
  const std::unique_ptr<QvSystem::QvIterBase<QvSystem::QvBaseData>> entries(holder.GetDataIter());
  for (; entries && entries->IsValid(); entries->Next())
    if (present.count(entries->Target()->GetTag()) == 0) dst.AddData(*entries->Target());
}

// The perception bits set on both molecules. Aromatic flags of two different models do not
// make one perceived molecule, nor does what was perceived on top of them.
unsigned SharedPerception(const QvMolBase& dst, const QvMolBase& src) {
  unsigned shared = 0;
  for (unsigned bit = 0; bit < 32; ++bit)
    if (dst.HasPerceived(1u << bit) && src.HasPerceived(1u << bit)) shared |= 1u << bit;
  const unsigned modelTag = QvSystem::QvFixedTag::AromaticityModel;
  if (dst.GetData<unsigned>(modelTag) != src.GetData<unsigned>(modelTag))
    shared &= ~(QvPerceived::Aromaticity | QvPerceived::Chirality | QvPerceived::Hybridization |
                QvPerceived::AtomStereo | QvPerceived::BondStereo);
  return shared;
}

void AppendCopy(QvMolBase& dst, const QvMolBase& src, const char* separator,
                std::vector<QvAtomBase*>& atomMap, std::vector<QvBondBase*>& bondMap) {
  atomMap.assign(src.GetMaxAtomIdx(), nullptr);
  bondMap.assign(src.GetMaxBondIdx(), nullptr);
  const unsigned shared = SharedPerception(dst, src);
  AppendData(dst, src);
  dst.SetEnergy(dst.GetEnergy() + src.GetEnergy());
  if (separator != nullptr) {
    const std::string dstTitle = dst.GetTitle(), srcTitle = src.GetTitle();
    if (!dstTitle.empty() || !srcTitle.empty()) dst.SetTitle(dstTitle + separator + srcTitle);
  }
  dst.ResetPerceived();

  const std::vector<QvAtomBase*> atoms = Members(src.GetAtoms());
  const std::vector<QvBondBase*> bonds = Members(src.GetBonds());
  for (const QvAtomBase* atom : atoms) {
    if (atom->GetIdx() >= atomMap.size()) continue;
    QvAtomBase* copy = dst.NewAtom(atom->GetAtomicNum());
    copy->Assign(*atom);
    atomMap[atom->GetIdx()] = copy;
    double x = 0, y = 0, z = 0;
    src.GetCoords(atom, x, y, z);
    dst.SetCoords(copy, x, y, z);
  }
  for (const QvBondBase* bond : bonds) {
    if (bond->GetIdx() >= bondMap.size()) continue;
    QvBondBase* copy = dst.NewBond(nullptr, nullptr, 0);
    copy->Assign(*bond);
    bondMap[bond->GetIdx()] = copy;
  }
  // Ends are set atom by atom in each atom's bond order, so that every copied atom lists its
  // bonds as its source does: stereo is stored relative to that order.
  for (const QvAtomBase* atom : atoms) {
    QvAtomBase* copy = atom->GetIdx() < atomMap.size() ? atomMap[atom->GetIdx()] : nullptr;
    if (copy == nullptr) continue;
    for (const QvBondBase* bond : Members(atom->GetBonds())) {
      QvBondBase* bondCopy = bond->GetIdx() < bondMap.size() ? bondMap[bond->GetIdx()] : nullptr;
      if (bondCopy == nullptr) continue;
      if (bondCopy->GetBgn() == nullptr && bond->GetBgn() == atom)
        bondCopy->SetBgn(copy);
      else if (bondCopy->GetEnd() == nullptr && bond->GetEnd() == atom)
        bondCopy->SetEnd(copy);
    }
  }
  dst.SetPerceived(shared, true);
  if (dst.GetDimension() == 0) dst.SetDimension(src.GetDimension());
  QvCopyGroups(dst, src, atomMap, bondMap);
  QvLayoutCopyStyles(dst, src, atomMap);
}

}  // namespace

bool QvAddMols(QvMolBase& dst, const QvMolBase& src, const char* separator,
               std::vector<QvAtomBase*>* atomMap, std::vector<QvBondBase*>* bondMap) {
  std::vector<QvAtomBase*> ownAtomMap;
  std::vector<QvBondBase*> ownBondMap;
  std::vector<QvAtomBase*>& atoms = atomMap != nullptr ? *atomMap : ownAtomMap;
  std::vector<QvBondBase*>& bonds = bondMap != nullptr ? *bondMap : ownBondMap;
  if (&dst != &src) {
    AppendCopy(dst, src, separator, atoms, bonds);
    return true;
  }
  // Appending a molecule to itself would walk the atoms it is adding: a copy is appended,
  // and the maps are given by the original's indices.
  QvGraphMolecule copy;
  copy.Assign(src);
  copy.SetTitle(src.GetTitle());
  const std::vector<QvAtomBase*> srcAtoms = Members(src.GetAtoms());
  const std::vector<QvBondBase*> srcBonds = Members(src.GetBonds());
  const std::vector<QvAtomBase*> copyAtoms = Members(copy.GetAtoms());
  const std::vector<QvBondBase*> copyBonds = Members(copy.GetBonds());
  const unsigned maxAtomIdx = src.GetMaxAtomIdx(), maxBondIdx = src.GetMaxBondIdx();
  std::vector<QvAtomBase*> viaCopy;
  std::vector<QvBondBase*> bondsViaCopy;
  AppendCopy(dst, copy, separator, viaCopy, bondsViaCopy);
  atoms.assign(maxAtomIdx, nullptr);
  bonds.assign(maxBondIdx, nullptr);
  for (std::size_t k = 0; k < srcAtoms.size() && k < copyAtoms.size(); ++k)
    if (srcAtoms[k]->GetIdx() < maxAtomIdx && copyAtoms[k]->GetIdx() < viaCopy.size())
      atoms[srcAtoms[k]->GetIdx()] = viaCopy[copyAtoms[k]->GetIdx()];
  for (std::size_t k = 0; k < srcBonds.size() && k < copyBonds.size(); ++k)
    if (srcBonds[k]->GetIdx() < maxBondIdx && copyBonds[k]->GetIdx() < bondsViaCopy.size())
      bonds[srcBonds[k]->GetIdx()] = bondsViaCopy[copyBonds[k]->GetIdx()];
  return true;
}

bool QvAddMols(QvMolBase& dst, const QvMolBase& src, std::vector<QvAtomBase*>* atomMap,
               std::vector<QvBondBase*>* bondMap) {
  return QvAddMols(dst, src, "_", atomMap, bondMap);
}

}  // namespace QvChem

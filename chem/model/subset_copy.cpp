/*
 * Copies selected atoms and bonds of one molecule into another, with their coordinates, stereo and
 * groups. The predicate entry point turns its test into two selections and hands them to the core
 * routine, which clears the destination, creates atoms and bonds, then joins them. Two maps,
 * indexed by source atom and bond index, hold the images that the later steps look up. Bonds cut
 * by the selection can be made up for with hydrogens or caps; this comes before stereo, because a
 * cap can serve there as a neighbour.
 */
#include "chem/model/subset_copy.h"

#include <algorithm>
#include <memory>  // a private copy of a source that is also the destination

#include "chem/model/group.h"                // QvCloneGroups
#include "foundation/container_iterators.h"  // the selections are pointer-array iterators

namespace QvChem {

namespace {

// An index past the end reads like an atom or bond without an image, so callers need only one null
// test.
template <class T>
T* Mapped(const std::vector<T*>& map, unsigned index) {
  return index < map.size() ? map[index] : nullptr;
}

// Caps follow the copied atoms in the cleared destination.
bool IsCap(const QvAtomBase* atom, std::size_t copiedAtoms) {
  // With 5 selected atoms the copies hold indices 0 to 4, so index 5 is the first cap.
  return atom && atom->GetIdx() >= copiedAtoms;
}

// The stereo value is relative to the order of the neighbours, so kept and images must stay
// parallel: it is read against the first list and written against the second. A cap in atomMap
// counts as an image too.
void CopyAtomStereo(const QvAtomBase& atom, QvAtomBase& copy,
                    const std::vector<QvAtomBase*>& atomMap) {
  std::vector<QvAtomBase*> kept;
  std::vector<QvAtomBase*> images;
  QvSystem::QvIterBase<QvAtomBase>* nbrs = atom.GetAtoms();
  for (; nbrs->IsValid(); nbrs->Next())
    if (QvAtomBase* image = Mapped(atomMap, nbrs->Target()->GetIdx())) {
      kept.push_back(nbrs->Target());
      images.push_back(image);
    }
  delete nbrs;
  // Three mapped neighbours are enough, so a centre that lost one of four keeps its stereo. With
  // fewer, the value is 0 and the copy's tetrahedral data is deleted.
  const unsigned value = kept.size() >= 3 ? atom.GetStereo(kept, QvAtomStereo::Tetra) : 0;
  if (value != 0) copy.SetStereo(images, QvAtomStereo::Tetra, value);
  else copy.DeleteData(QvAtomStereo::Tetra);
}

// The first neighbour of end (other than partner) that has an image.
QvAtomBase* FirstMappedNbr(const QvAtomBase* end, const QvAtomBase* partner,
                           const std::vector<QvAtomBase*>& atomMap) {
  if (end == nullptr) return nullptr;
  QvAtomBase* found = nullptr;
  QvSystem::QvIterBase<QvAtomBase>* nbrs = end->GetAtoms();
  for (; nbrs->IsValid() && !found; nbrs->Next())
    if (nbrs->Target() != partner && Mapped(atomMap, nbrs->Target()->GetIdx()))
      found = nbrs->Target();
  delete nbrs;
  return found;
}

// Picks one reference neighbour at each end, begin first, and reads the source value for that
// pair. Writing it against the images of the same pair, in the same order, keeps the geometry.
void CopyBondStereo(const QvBondBase& bond, QvBondBase& copy,
                    const std::vector<QvAtomBase*>& atomMap) {
  std::vector<QvAtomBase*> kept;
  std::vector<QvAtomBase*> images;
  for (auto [end, partner] : {std::pair{bond.GetBgn(), bond.GetEnd()},
                              std::pair{bond.GetEnd(), bond.GetBgn()}}) {
    if (QvAtomBase* nbr = FirstMappedNbr(end, partner, atomMap)) {
      kept.push_back(nbr);
      images.push_back(Mapped(atomMap, nbr->GetIdx()));
    }
  }
  // An end without a mapped neighbour leaves fewer than two references, so the copy's cis/trans
  // data is deleted.
  const unsigned value = kept.size() == 2 ? bond.GetStereo(kept, QvBondStereo::CisTrans) : 0;
  if (value != 0) copy.SetStereo(images, QvBondStereo::CisTrans, value);
  else copy.DeleteData(QvBondStereo::CisTrans);
}

// Rewinds first, so an iterator that has already been advanced still yields its whole selection. A
// null iterator gives an empty list, and deleting the iterator is left to the caller.
std::vector<QvAtomBase*> Collect(QvSystem::QvIterBase<QvAtomBase>* iter) {
  std::vector<QvAtomBase*> items;
  if (iter)
    for (iter->ToFirst(); iter->IsValid(); iter->Next()) items.push_back(iter->Target());
  return items;
}

std::vector<QvBondBase*> Collect(QvSystem::QvIterBase<QvBondBase>* iter) {
  std::vector<QvBondBase*> items;
  if (iter)
    for (iter->ToFirst(); iter->IsValid(); iter->Next()) items.push_back(iter->Target());
  return items;
}

}  // namespace

void QvCopyMolHeader(QvMolBase& dst, const QvMolBase& src) {
  static_cast<QvSystem::QvBase&>(dst) = src;
  dst.SetTitle(src.GetTitle());
  dst.SetRxn(src.IsRxn());
  dst.SetDimension(src.GetDimension());
}

// Makes up for source bond b on the side of x, whose image is kept. Returns true if hydrogens were
// added or a cap was made, which tells the caller to advance the cap number.
bool QvCapBrokenBond(QvMolBase& dst, QvAtomBase* kept, const QvAtomBase* x, const QvBondBase* b,
                     unsigned mapIdx, bool adjustHydrogens, std::vector<QvAtomBase*>& atomMap,
                     std::vector<QvBondBase*>& bondMap) {
  // A cap may stand in atomMap for its outside atom, so the caller can meet it again at that
  // atom's other bonds. This test keeps caps from being capped in turn.
  if (kept == nullptr || kept->GetAtomicNum() == 0) return false;
  if (adjustHydrogens) {
    // The bond order becomes hydrogens: cutting a double bond adds 2. No atom is created and both
    // maps stay as they were.
    kept->SetImplicitHCount(kept->GetImplicitHCount() + b->GetOrder());
    return true;
  }
  QvAtomBase* cap = dst.NewAtom(0u);
  if (cap == nullptr) return false;
  cap->SetMapIdx(mapIdx);
  // The first cap made for an outside atom stands in for it in the maps.
  if (const QvAtomBase* outside = b->GetNbr(x))
    if (outside->GetIdx() < atomMap.size() && atomMap[outside->GetIdx()] == nullptr)
      atomMap[outside->GetIdx()] = cap;
  QvBondBase* capBond = dst.NewBond(kept, cap, b->GetOrder());
  if (b->GetIdx() < bondMap.size()) bondMap[b->GetIdx()] = capBond;
  return true;
}

// Takes ownership of both iterators and overwrites both maps. A selected bond needs both its end
// atoms in the atom selection, since ends are attached only through the images of selected atoms.
bool QvSubsetMolCore(QvMolBase& dst, const QvMolBase& src, QvSystem::QvIterBase<QvAtomBase>* atoms,
                     QvSystem::QvIterBase<QvBondBase>* bonds, bool adjustHydrogens,
                     bool attachmentPoints, std::vector<QvAtomBase*>& atomMap,
                     std::vector<QvBondBase*>& bondMap) {
  // Both selections are read out in full before the destination is cleared.
  const std::vector<QvAtomBase*> selectedAtoms = Collect(atoms);
  const std::vector<QvBondBase*> selectedBonds = Collect(bonds);
  delete atoms;
  delete bonds;

  dst.Clear();
  QvCopyMolHeader(dst, src);

  // Sized by the source's index limit rather than by the selection, because entries are looked up
  // by source index.
  atomMap.assign(src.GetMaxAtomIdx(), nullptr);
  for (QvAtomBase* atom : selectedAtoms)
    if (atom->GetIdx() < atomMap.size()) atomMap[atom->GetIdx()] = dst.NewAtom(*atom);

  bondMap.assign(src.GetMaxBondIdx(), nullptr);
  for (QvBondBase* bond : selectedBonds) {
    // Bonds are created without ends, in selection order; the loop below attaches the ends in atom
    // order. That keeps the two orders independent.
    QvBondBase* copy = dst.NewBond(nullptr, nullptr, 0);
    if (copy == nullptr) continue;
    if (bond->GetIdx() < bondMap.size()) bondMap[bond->GetIdx()] = copy;
    copy->Assign(*bond);
  }

  // Ends atom by atom in selection order, so each copy lists its bonds in its source's order.
  for (QvAtomBase* atom : selectedAtoms) {
    QvAtomBase* image = Mapped(atomMap, atom->GetIdx());
    if (image == nullptr) continue;
    QvSystem::QvIterBase<QvBondBase>* atomBonds = atom->GetBonds();
    for (; atomBonds->IsValid(); atomBonds->Next()) {
      const QvBondBase* bond = atomBonds->Target();
      QvBondBase* copy = Mapped(bondMap, bond->GetIdx());
      if (copy == nullptr) continue;
      // A bond is reached once from each selected end atom, and each visit fills only the end that
      // belongs to that atom.
      if (copy->GetBgn() == nullptr && bond->GetBgn() == atom) copy->SetBgn(image);
      else if (copy->GetEnd() == nullptr && bond->GetEnd() == atom) copy->SetEnd(image);
    }
    delete atomBonds;
  }

  // Coordinates pass through single precision whatever either molecule stores.
  {
    // Both arrays are flat x, y, z triples: the atom with index 7 occupies elements 21 to 23. Only
    // the elements of mapped atoms are overwritten in the zero-filled target.
    std::vector<float> from(3 * std::size_t(src.GetMaxAtomIdx()), 0.0f);
    std::vector<float> to(3 * std::size_t(dst.GetMaxAtomIdx()), 0.0f);
    src.GetCoords(from.data());
    for (QvAtomBase* atom : selectedAtoms) {
      const QvAtomBase* image = Mapped(atomMap, atom->GetIdx());
      if (image == nullptr || 3 * std::size_t(image->GetIdx()) + 2 >= to.size()) continue;
      std::copy_n(from.begin() + 3 * std::size_t(atom->GetIdx()), 3,
                  to.begin() + 3 * std::size_t(image->GetIdx()));
    }
    dst.SetCoords(static_cast<const float*>(to.data()));
  }

  if (adjustHydrogens || attachmentPoints) {
    unsigned capNumber = 1;
    // Walks the source's bonds rather than the selected ones, since a broken bond is one that has
    // no copy.
    QvSystem::QvIterBase<QvBondBase>* srcBonds = src.GetBonds();
    for (; srcBonds->IsValid(); srcBonds->Next()) {
      const QvBondBase* bond = srcBonds->Target();
      if (Mapped(bondMap, bond->GetIdx()) != nullptr) continue;
      const QvAtomBase* bgn = bond->GetBgn();
      const QvAtomBase* end = bond->GetEnd();
      // Read both before capping: a cap may enter the map for the other end.
      QvAtomBase* bgnImage = bgn ? Mapped(atomMap, bgn->GetIdx()) : nullptr;
      QvAtomBase* endImage = end ? Mapped(atomMap, end->GetIdx()) : nullptr;
      // The number advances only on success, so skipped atoms leave no gaps. An unselected bond
      // between two kept atoms is capped on both sides, for example with numbers 1 and 2.
      if (bgnImage && QvCapBrokenBond(dst, bgnImage, bgn, bond, capNumber, adjustHydrogens,
                                      atomMap, bondMap))
        ++capNumber;
      if (endImage && QvCapBrokenBond(dst, endImage, end, bond, capNumber, adjustHydrogens,
                                      atomMap, bondMap))
        ++capNumber;
    }
    delete srcBonds;
  }

  for (QvAtomBase* atom : selectedAtoms) {
    QvAtomBase* image = Mapped(atomMap, atom->GetIdx());
    if (image && atom->HasStereoSpecified(QvAtomStereo::Any))
      CopyAtomStereo(*atom, *image, atomMap);
  }
  for (QvBondBase* bond : selectedBonds) {
    QvBondBase* copy = Mapped(bondMap, bond->GetIdx());
    if (copy && bond->HasStereoSpecified(QvBondStereo::Any)) CopyBondStereo(*bond, *copy, atomMap);
  }

  dst.ResetPerceived();

  // Only this combination creates caps. Otherwise the maps hold nothing but copies and can be
  // passed on unchanged. The filtering works on copies of the maps, so the caller still receives
  // the caps.
  if (attachmentPoints && !adjustHydrogens) {
    // Caps and their bonds never join a group.
    std::vector<QvAtomBase*> groupAtoms = atomMap;
    for (std::size_t i = 0; i < groupAtoms.size(); ++i)
      if (IsCap(groupAtoms[i], selectedAtoms.size())) groupAtoms[i] = nullptr;
    std::vector<QvBondBase*> groupBonds = bondMap;
    for (QvBondBase*& bond : groupBonds)
      if (bond && (IsCap(bond->GetBgn(), selectedAtoms.size()) ||
                   IsCap(bond->GetEnd(), selectedAtoms.size())))
        bond = nullptr;
    QvCloneGroups(dst, src, groupAtoms, groupBonds);
  } else {
    QvCloneGroups(dst, src, atomMap, bondMap);
  }
  return true;
}

bool QvSubsetMol(QvMolBase& dst, const QvMolBase& src,
                 const QvSystem::QvUnaryPredicate<QvAtomBase>& pred, bool adjustHydrogens,
                 bool attachmentPoints, QvAtomBase** atomMap, QvBondBase** bondMap) {
  if (&dst == &src) {
    // Clearing the destination would destroy the source: copy from a private copy.
    const std::unique_ptr<QvMolBase> copy(src.CreateCopy());
    // The maps point into dst, so they outlive the private copy. The predicate is applied to the
    // atoms of that copy, not to those of the molecule passed in.
    return QvSubsetMol(dst, *copy, pred, adjustHydrogens, attachmentPoints, atomMap, bondMap);
  }
  std::vector<QvAtomBase*> atoms;
  QvSystem::QvIterBase<QvAtomBase>* atomIter = src.GetAtoms();
  for (; atomIter->IsValid(); atomIter->Next())
    if (pred(*atomIter->Target())) atoms.push_back(atomIter->Target());
  delete atomIter;
  std::vector<QvBondBase*> bonds;
  QvSystem::QvIterBase<QvBondBase>* bondIter = src.GetBonds();
  for (; bondIter->IsValid(); bondIter->Next()) {
    const QvBondBase* bond = bondIter->Target();
    // A bond is selected only if both its ends pass. The predicate runs again here for atoms
    // already tested, so it must give the same answer each time.
    if (bond->GetBgn() && bond->GetEnd() && pred(*bond->GetBgn()) && pred(*bond->GetEnd()))
      bonds.push_back(bondIter->Target());
  }
  delete bondIter;

  std::vector<QvAtomBase*> atomImages;
  std::vector<QvBondBase*> bondImages;
  QvSubsetMolCore(dst, src,
                  new QvSystem::QvPtrArrayIter<QvAtomBase>(atoms.data(),
                                                           static_cast<uint32_t>(atoms.size())),
                  new QvSystem::QvPtrArrayIter<QvBondBase>(bonds.data(),
                                                           static_cast<uint32_t>(bonds.size())),
                  adjustHydrogens, attachmentPoints, atomImages, bondImages);
  // The caller's array needs room for as many pointers as the source's atom index limit, not just
  // for the selected atoms. Entries without an image are written as null; the bond array follows
  // the same rule.
  if (atomMap) std::copy(atomImages.begin(), atomImages.end(), atomMap);
  if (bondMap) std::copy(bondImages.begin(), bondImages.end(), bondMap);
  return true;
}

}  // namespace QvChem

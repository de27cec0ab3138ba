/*
 * Supplies default bodies for bonds: flags kept as generic data, end indices and cis/trans stereo.
 * The one stored stereo value is relative to a reference neighbour at each end, picked by
 * QvIsReferenceNeighbour. SetStereo converts from the caller's neighbours to that frame and
 * GetStereo converts back, both through SameAsReference.
 */
#include "chem/model/bond_base.h"

#include <memory>

#include "chem/model/atom_base.h"
#include "chem/model/rotor.h"
#include "foundation/tag_registry.h"

namespace QvChem {

namespace {

using BondIter = QvSystem::QvOwnedIter<QvBondBase>;

// Whether the two named neighbours are the ends' reference neighbours alike (both or
// neither), which decides if the stored value is read as is or flipped. Fails when the
// neighbours do not sit on the two ends in either order.
bool SameAsReference(const QvBondBase& bond, const std::vector<QvAtomBase*>& nbrs,
                     bool& same) {
  const QvAtomBase* bgn = bond.GetBgn();
  const QvAtomBase* end = bond.GetEnd();
  if (bgn == nullptr || end == nullptr) return false;
  const QvAtomBase* a0 = nbrs[0];
  const QvAtomBase* a1 = nbrs[1];
  // The neighbours may be named in either order of the ends. If one is its end's reference and the
  // other is not, same is false and Cis is read as Trans; if neither is, the two changes cancel
  // out.
  if (bgn->IsConnected(a0) && end->IsConnected(a1)) {
    same = QvIsReferenceNeighbour(bgn, a0, end) == QvIsReferenceNeighbour(end, a1, bgn);
    return true;
  }
  if (bgn->IsConnected(a1) && end->IsConnected(a0)) {
    same = QvIsReferenceNeighbour(bgn, a1, end) == QvIsReferenceNeighbour(end, a0, bgn);
    return true;
  }
  return false;
}

constexpr unsigned kNoAtomIdx = 0xffffffffu;

// Whatever is not Cis turns into Cis, so callers rule out Undefined first.
unsigned OtherCisTrans(unsigned value) {
  return value == QvBondStereo::Cis ? QvBondStereo::Trans : QvBondStereo::Cis;
}

}  // namespace

QvBondBase::~QvBondBase() = default;

bool QvBondBase::IsTypeId(QvSystem::QvTypeId id) const {
  return id == QvSystem::QvGetTypeId<QvBondBase>() || QvSystem::QvBase::IsTypeId(id);
}

bool QvBondBase::SetInRing(bool inRing) {
  SetData<bool>(QvSystem::QvFixedTag::Ring, inRing);
  return true;
}

bool QvBondBase::SetChirality(bool chiral) {
  SetData<bool>(QvSystem::QvFixedTag::Chirality, chiral);
  return true;
}

bool QvBondBase::IsChiral() const { return GetData<bool>(QvSystem::QvFixedTag::Chirality); }

// A missing end gives an index no atom has, rather than a crash.
unsigned QvBondBase::GetBgnIdx() const {
  const QvAtomBase* bgn = GetBgn();
  return bgn != nullptr ? bgn->GetIdx() : kNoAtomIdx;
}

unsigned QvBondBase::GetEndIdx() const {
  const QvAtomBase* end = GetEnd();
  return end != nullptr ? end->GetIdx() : kNoAtomIdx;
}

bool QvBondBase::IsRotor() const { return QvIsRotorBond(this, false); }

bool QvBondBase::HasStereoSpecified(unsigned stereoClass) const {
  // The class doubles as the data tag, and SetStereo keeps cis and trans under CisTrans, so Any
  // has to be translated.
  if (stereoClass == QvBondStereo::Any) stereoClass = QvBondStereo::CisTrans;
  return GetData<unsigned>(stereoClass) != 0;
}

unsigned QvBondBase::GetStereo(const std::vector<QvAtomBase*>& nbrs,
                               unsigned stereoClass) const {
  // The size is checked here because SameAsReference reads nbrs[0] and nbrs[1] without a test.
  if (stereoClass != QvBondStereo::CisTrans || nbrs.size() != 2) return QvBondStereo::Undefined;
  const unsigned stored = GetData<unsigned>(QvBondStereo::CisTrans);
  if (stored == QvBondStereo::Undefined) return QvBondStereo::Undefined;
  bool same = false;
  if (!SameAsReference(*this, nbrs, same)) return QvBondStereo::Undefined;
  return same ? stored : OtherCisTrans(stored);
}

bool QvBondBase::SetStereo(const std::vector<QvAtomBase*>& nbrs, unsigned stereoClass,
                           unsigned value) {
  // Clearing comes before the checks on nbrs, so it works with an empty list too.
  if (value == QvBondStereo::Undefined) {
    if (stereoClass == QvBondStereo::CisTrans) {
      DeleteData(QvBondStereo::CisTrans);
      return true;
    }
    return SetData<unsigned>(stereoClass, 0u);
  }
  if (stereoClass != QvBondStereo::CisTrans) return false;
  if (value != QvBondStereo::Cis && value != QvBondStereo::Trans) return false;
  if (nbrs.size() != 2) return false;
  bool same = false;
  if (!SameAsReference(*this, nbrs, same)) return false;
  return SetData<unsigned>(QvBondStereo::CisTrans, same ? value : OtherCisTrans(value));
}

// The reference is the first neighbour of x, other than p, that is not hydrogen, or else the first
// hydrogen. For H, C, N in bond order it is C; for H alone it is H. The choice depends on the
// order GetBonds yields, so a stored cis or trans value keeps its meaning only while the same
// neighbour is picked.
bool QvIsReferenceNeighbour(const QvAtomBase* x, const QvAtomBase* c, const QvAtomBase* p) {
  if (x == nullptr) return false;
  const QvAtomBase* fallback = nullptr;
  BondIter bonds(x->GetBonds());
  for (; bonds && bonds->IsValid(); bonds->Next()) {
    const QvAtomBase* nbr = bonds->Target()->GetNbr(x);
    if (nbr == nullptr || nbr == p) continue;
    if (!nbr->IsHydrogen()) return nbr == c;
    if (fallback == nullptr) fallback = nbr;
  }
  return fallback != nullptr && fallback == c;
}

}  // namespace QvChem

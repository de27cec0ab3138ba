// Stereo in rings: the ring atoms that carry the relative (cis/trans) stereo of a ring
// without being stereocentres by themselves, the same-part predicate that pairs them, and
// the removal of cis/trans stereo from double bonds in rings too small for it.

#ifndef QV_CHEM_PERCEPTION_RING_STEREO_H
#define QV_CHEM_PERCEPTION_RING_STEREO_H

#include <cstdint>
#include <memory>  // the owned part array
#include <vector>

#include "chem/model/mol_base.h"
#include "foundation/iterator.h"
#include "foundation/predicate.h"

namespace QvChem {

// True for two atoms of the same non-zero part (with expected true); an atom of part 0
// always gives the opposite of expected.
class QvInSamePart : public QvSystem::QvBinaryPredicate<QvAtomBase, QvAtomBase> {
 public:
  QvInSamePart(const uint32_t* parts, uint32_t length, bool expected);
  ~QvInSamePart() override;
  QvInSamePart(const QvInSamePart& other);
  QvInSamePart& operator=(const QvInSamePart&) = delete;

  bool operator()(const QvAtomBase& a, const QvAtomBase& b) const override;
  QvInSamePart* CreateCopy() const override;

 private:
  uint32_t PartOf(const QvAtomBase& atom) const;

  std::unique_ptr<uint32_t[]> parts_;
  uint32_t length_;
  bool expected_;
};

// Ring atoms that can carry ring stereo and share a ring system with another such atom,
// in atom order; perceives chirality first. Owned by the caller.
QvSystem::QvIterBase<QvAtomBase>* QvGetRingStereoAtoms(QvMolBase& mol);

// Drops cis/trans stereo from double bonds whose smallest ring has fewer than 7 atoms.
bool QvClearSmallRingBondStereo(QvMolBase& mol);

// The first neighbour of each end other than the opposite end; true when both exist.
bool QvFirstSubstituentPair(const QvBondBase* bond, std::vector<QvAtomBase*>& pair);

}  // namespace QvChem

#endif

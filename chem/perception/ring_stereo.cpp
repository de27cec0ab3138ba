/*
 * Finds ring atoms whose substituents can lie on either side of the ring, tests whether two atoms
 * share a part, and resets cis/trans marks on double bonds in small rings. QvGetRingStereoAtoms
 * perceives chirality first because the candidate test rejects chiral atoms, then uses ring system
 * numbers to drop candidates without a partner. QvInSamePart keeps its own copy of a part array,
 * indexed by atom index like the one QvDetermineRingSystems fills. QvClearSmallRingBondStereo
 * takes its two reference atoms from QvFirstSubstituentPair.
 */
#include "chem/perception/ring_stereo.h"

#include <algorithm>

#include "chem/model/atom_base.h"
#include "chem/model/bond_base.h"
#include "chem/perception/chirality.h"
#include "chem/perception/ring_sizes.h"
#include "chem/perception/rings.h"
#include "foundation/container_iterators.h"
#include "foundation/empty_iterator.h"
#include "foundation/scratch_array.h"

namespace QvChem {
namespace {

using AtomIter = QvSystem::QvOwnedIter<QvAtomBase>;
using BondIter = QvSystem::QvOwnedIter<QvBondBase>;

bool IsRingStereoCandidate(const QvAtomBase& atom) {
  if (atom.IsChiral() || atom.GetTotalHCount() >= 2) return false;
  const unsigned atomicNum = atom.GetAtomicNum();
  const unsigned degree = atom.GetDegree();
  if (!((atomicNum == 16 && degree == 3) || ((atomicNum == 6 || atomicNum == 15) && degree == 4)))
    return false;
  const QvAtomBase* ringNbrs[2] = {nullptr, nullptr};
  const QvAtomBase* chainNbrs[2] = {nullptr, nullptr};
  unsigned ringCount = 0, chainCount = 0;
  BondIter bonds(atom.GetBonds());
  for (; bonds->IsValid(); bonds->Next()) {
    const QvBondBase* bond = bonds->Target();
    const QvAtomBase* nbr = bond->GetNbr(&atom);
    if (nbr == nullptr) continue;
    if (bond->IsInRing()) {
      // Storing stops at two but counting goes on, so a ring fusion atom with three ring bonds
      // ends with a count of 3 and is rejected below.
      if (ringCount < 2) ringNbrs[ringCount] = nbr;
      ++ringCount;
    } else {
      if (chainCount < 2) chainNbrs[chainCount] = nbr;
      ++chainCount;
    }
  }
  if (ringCount != 2 || chainCount < 1 || chainCount > 2) return false;
  // Equal classes mean both ways round the ring look alike: in 1,4-dimethylcyclohexane, C2 and C6
  // match as seen from C1, whose methyl and hydrogen differ.
  if (ringNbrs[0]->GetSymmetryClass() != ringNbrs[1]->GetSymmetryClass()) return false;
  return chainCount == 1 || chainNbrs[0]->GetSymmetryClass() != chainNbrs[1]->GetSymmetryClass();
}

}  // namespace

QvInSamePart::QvInSamePart(const uint32_t* parts, uint32_t length, bool expected)
    : parts_(new uint32_t[length]), length_(length), expected_(expected) {
  // Without an array every atom gets part 0, so each pair yields the opposite of expected.
  if (parts != nullptr) std::copy(parts, parts + length, parts_.get());
  else std::fill(parts_.get(), parts_.get() + length, 0u);
}

QvInSamePart::QvInSamePart(const QvInSamePart& other)
    : QvInSamePart(other.parts_.get(), other.length_, other.expected_) {}

QvInSamePart::~QvInSamePart() = default;

// Atoms outside the array are in no part.
uint32_t QvInSamePart::PartOf(const QvAtomBase& atom) const {
  const unsigned idx = atom.GetIdx();
  return idx < length_ ? parts_[idx] : 0;
}

bool QvInSamePart::operator()(const QvAtomBase& a, const QvAtomBase& b) const {
  const uint32_t part = PartOf(a);
  // Tested before the comparison, since two atoms of part 0 would otherwise count as sharing a
  // part.
  if (part == 0) return !expected_;
  return part == PartOf(b) ? expected_ : !expected_;
}

QvInSamePart* QvInSamePart::CreateCopy() const { return new QvInSamePart(*this); }

QvSystem::QvIterBase<QvAtomBase>* QvGetRingStereoAtoms(QvMolBase& mol) {
  QvPerceiveChirality(mol, false);
  std::vector<QvAtomBase*> candidates;
  {
    AtomIter atoms(mol.GetAtoms());
    for (; atoms->IsValid(); atoms->Next())
      if (atoms->Target()->IsInRing() && IsRingStereoCandidate(*atoms->Target()))
        candidates.push_back(atoms->Target());
  }
  if (candidates.size() < 2) return new QvSystem::QvEmptyIter<QvAtomBase>;
  const unsigned maxAtomIdx = mol.GetMaxAtomIdx();
  QV_SCRATCH_ARRAY(uint32_t, systems, maxAtomIdx);
  std::fill(systems, systems + maxAtomIdx, 0u);
  QvDetermineRingSystems(mol, systems);
  // Counting candidates per ring system keeps the pairing linear.
  QV_SCRATCH_ARRAY(uint32_t, perSystem, maxAtomIdx + 1);
  std::fill(perSystem, perSystem + maxAtomIdx + 1, 0u);
  for (const QvAtomBase* atom : candidates) {
    const uint32_t system = systems[atom->GetIdx()];
    // Slot 0 collects candidates without a ring system. Each system holds at least one atom, so
    // numbers reach maxAtomIdx at most, hence the extra entry.
    if (system <= maxAtomIdx) ++perSystem[system];
  }
  std::vector<QvAtomBase*> kept;
  for (QvAtomBase* atom : candidates) {
    const uint32_t system = systems[atom->GetIdx()];
    // With candidates in systems 1, 1 and 2 the counts are 2 and 1, so only the first two stay.
    if (system != 0 && system <= maxAtomIdx && perSystem[system] >= 2)
      kept.push_back(atom);
  }
  return new QvSystem::QvVectorPtrCacheIter<QvAtomBase>(std::move(kept));
}

bool QvFirstSubstituentPair(const QvBondBase* bond, std::vector<QvAtomBase*>& pair) {
  pair.clear();
  if (bond == nullptr) return false;
  const QvAtomBase* ends[2] = {bond->GetBgn(), bond->GetEnd()};
  for (int side = 0; side < 2; ++side) {
    const QvAtomBase* end = ends[side];
    const QvAtomBase* other = ends[1 - side];
    if (end == nullptr) continue;
    AtomIter nbrs(end->GetAtoms());
    for (; nbrs->IsValid(); nbrs->Next()) {
      if (nbrs->Target() != other) {
        pair.push_back(nbrs->Target());
        break;
      }
    }
  }
  // The begin atom's neighbour comes first. On false, pair may still hold one atom.
  return pair.size() == 2;
}

bool QvClearSmallRingBondStereo(QvMolBase& mol) {
  std::vector<QvAtomBase*> pair;
  BondIter bonds(mol.GetBonds());
  for (; bonds->IsValid(); bonds->Next()) {
    QvBondBase* bond = bonds->Target();
    if (!bond->HasStereoSpecified(QvBondStereo::CisTrans) || !bond->IsInRing()) continue;
    // Cyclohexene's double bond is reset, cycloheptene's is not. A bond with no further neighbour
    // at one end keeps its mark, as SetStereo is given both reference atoms.
    if (QvBondIsInRingOfAtMost(bond, 6) && QvFirstSubstituentPair(bond, pair))
      bond->SetStereo(pair, QvBondStereo::CisTrans, QvBondStereo::Undefined);
  }
  return true;
}

}  // namespace QvChem

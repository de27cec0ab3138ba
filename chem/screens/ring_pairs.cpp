#include "chem/screens/ring_pairs.h"

#include <algorithm>

#include "chem/perception/graph_walks.h"
#include "chem/screens/element_sets.h"
#include "chem/screens/screen_setter.h"
#include "chem/smiles/expr_deduction.h"
#include "chem/smiles/query_walkers.h"

namespace QvChem {

namespace {

std::uint32_t PartOf(const QvRingParts& parts, unsigned idx) {
  return idx < parts.size() ? parts[idx] : 0;
}

// Rejects the bonds of one group, and the bonds of a first path once it is known.
class OutsideGroup : public QvBondPred {
 public:
  OutsideGroup(const QvRingParts& bondParts, std::uint32_t group)
      : bondParts_(&bondParts), group_(group) {}
  bool operator()(const QvBondBase& bond) const override {
    return PartOf(*bondParts_, bond.GetIdx()) != group_ ||
           std::find(used_.begin(), used_.end(), &bond) != used_.end();
  }
  OutsideGroup* CreateCopy() const override { return new OutsideGroup(*this); }
  void Avoid(std::vector<const QvBondBase*> bonds) { used_ = std::move(bonds); }

 private:
  const QvRingParts* bondParts_;
  std::uint32_t group_;
  std::vector<const QvBondBase*> used_;
};

std::vector<const QvAtomBase*> PathAtoms(const QvAtomBase& a, const QvAtomBase& b,
                                         const QvBondPred& avoid) {
  std::vector<const QvAtomBase*> path;
  QvOwnedIter<QvAtomBase> atom(QvShortestPath(&a, &b, avoid));
  for (; atom->IsValid(); atom->Next()) path.push_back(atom->Target());
  return path;
}

// The two sides of the pair features: which neighbours are hetero or of an element.
struct MolSide {
  static bool IsHetero(const QvAtomBase& atom) { return !atom.IsCarbon() && !atom.IsHydrogen(); }
  static int Element(const QvAtomBase& atom) { return static_cast<int>(atom.GetAtomicNum()); }
};
struct QuerySide {
  static bool IsHetero(const QvAtomBase& atom) {
    static const QvSystem::QvBitVector hetero = QvMakeHeteroElementSet();
    const auto* qatom = dynamic_cast<const QvQAtomBase*>(&atom);
    return qatom && QvQueryAtomInElementSet(*qatom, hetero);
  }
  // -1 when the expression fixes no element.
  static int Element(const QvAtomBase& atom) {
    const auto* qatom = dynamic_cast<const QvQAtomBase*>(&atom);
    int element = 0;
    return qatom && QvQueryAtomElement(*qatom, element) ? element : -1;
  }
};

// One group of rings: its substituted atoms, its size and the substituent neighbours.
class RingGroup {
 public:
  RingGroup(const QvMolBase& mol, std::uint32_t group, unsigned ringSize,
            const QvRingParts& atomParts, const QvRingParts& bondParts)
      : group_(group), atomParts_(atomParts), avoid_(bondParts, group) {
    unsigned size = 0;
    QvForEachAtom(mol, [&](const QvAtomBase& atom) {
      if (PartOf(atomParts, atom.GetIdx()) != group) return;
      ++size;
      members_.push_back(&atom);
      if (atom.GetHvyDegree() != 2) substituted_.push_back(&atom);
    });
    singleRing_ = size == ringSize;
  }

  const std::vector<const QvAtomBase*>& Substituted() const { return substituted_; }
  const std::vector<const QvAtomBase*>& Members() const { return members_; }

  bool AtDistance(const QvAtomBase& a, const QvAtomBase& b, unsigned ringSize,
                  unsigned distance) {
    return QvIsRingPairAtDistance(a, b, avoid_, ringSize, distance + 1);
  }

  // The neighbours that count as substituents: in a single ring its ring neighbours do not.
  template <class Test>
  bool AnySubstituent(const QvAtomBase& atom, Test test) const {
    for (QvOwnedIter<QvAtomBase> nbr(atom.GetAtoms()); nbr->IsValid(); nbr->Next()) {
      if (singleRing_ && PartOf(atomParts_, nbr->Target()->GetIdx()) == group_) continue;
      if (test(*nbr->Target())) return true;
    }
    return false;
  }

 private:
  std::uint32_t group_;
  const QvRingParts& atomParts_;
  OutsideGroup avoid_;
  std::vector<const QvAtomBase*> members_;
  std::vector<const QvAtomBase*> substituted_;
  bool singleRing_ = false;
};

// Walks the substituted pairs of every group; stop ends the walk at the first qualifying pair.
template <class Qualifies>
unsigned ForEachPair(const QvMolBase& mol, unsigned distance, unsigned ringSize, unsigned groups,
                     const QvRingParts& atomParts, const QvRingParts& bondParts, bool stop,
                     Qualifies qualifies) {
  unsigned count = 0;
  for (std::uint32_t group = 1; group <= groups; ++group) {
    RingGroup ring(mol, group, ringSize, atomParts, bondParts);
    const auto& atoms = ring.Substituted();
    if (atoms.size() < 2) continue;
    for (std::size_t p = 0; p < atoms.size(); ++p)
      for (std::size_t q = p + 1; q < atoms.size(); ++q)
        if (ring.AtDistance(*atoms[p], *atoms[q], ringSize, distance) &&
            qualifies(ring, *atoms[p], *atoms[q])) {
          ++count;
          if (stop) return count;
        }
  }
  return count;
}

template <class Side>
bool HasHeteroPair(const QvMolBase& mol, unsigned distance, unsigned ringSize, unsigned groups,
                   const QvRingParts& atomParts, const QvRingParts& bondParts) {
  auto hetero = [](const QvAtomBase& atom) { return Side::IsHetero(atom); };
  return ForEachPair(mol, distance, ringSize, groups, atomParts, bondParts, true,
                     [&](const RingGroup& ring, const QvAtomBase& p, const QvAtomBase& q) {
                       return ring.AnySubstituent(p, hetero) && ring.AnySubstituent(q, hetero);
                     }) != 0;
}

template <class Side>
bool HasElementPair(const QvMolBase& mol, unsigned distance, unsigned ringSize, int first,
                    int second, unsigned groups, const QvRingParts& atomParts,
                    const QvRingParts& bondParts) {
  auto has = [](int element) {
    return [element](const QvAtomBase& atom) { return Side::Element(atom) == element; };
  };
  return ForEachPair(mol, distance, ringSize, groups, atomParts, bondParts, true,
                     [&](const RingGroup& ring, const QvAtomBase& p, const QvAtomBase& q) {
                       return (ring.AnySubstituent(p, has(first)) &&
                               ring.AnySubstituent(q, has(second))) ||
                              (ring.AnySubstituent(p, has(second)) &&
                               ring.AnySubstituent(q, has(first)));
                     }) != 0;
}

template <class Side>
bool HasRingHeteroPair(const QvMolBase& mol, unsigned distance, unsigned ringSize,
                       int ringElement, int element, unsigned groups,
                       const QvRingParts& atomParts, const QvRingParts& bondParts) {
  auto substituent = [element](const QvAtomBase& atom) { return Side::Element(atom) == element; };
  for (std::uint32_t group = 1; group <= groups; ++group) {
    RingGroup ring(mol, group, ringSize, atomParts, bondParts);
    std::vector<const QvAtomBase*> ringAtoms;
    for (const QvAtomBase* atom : ring.Members())
      if (Side::Element(*atom) == ringElement) ringAtoms.push_back(atom);
    if (ring.Substituted().empty() || ringAtoms.empty()) continue;
    for (const QvAtomBase* p : ring.Substituted()) {
      if (!ring.AnySubstituent(*p, substituent)) continue;
      for (const QvAtomBase* a : ringAtoms)
        if (ring.AtDistance(*p, *a, ringSize, distance)) return true;
    }
  }
  return false;
}

}  // namespace

bool QvIsRingPairAtDistance(const QvAtomBase& a, const QvAtomBase& b, const QvBondPred& avoid,
                            unsigned ringSize, unsigned atomCount) {
  const std::vector<const QvAtomBase*> path = PathAtoms(a, b, avoid);
  const std::size_t k = path.size();
  if (k == atomCount) return true;
  if (k == 0 || k >= atomCount || atomCount < 4 || ringSize < 6) return false;
  std::vector<const QvBondBase*> used;
  for (std::size_t i = 0; i + 1 < k; ++i)
    if (const QvBondBase* bond = path[i]->GetBond(path[i + 1])) used.push_back(bond);
  class AvoidAlso : public QvBondPred {
   public:
    AvoidAlso(const QvBondPred& avoid, const std::vector<const QvBondBase*>& used)
        : avoid_(avoid), used_(used) {}
    bool operator()(const QvBondBase& bond) const override {
      return avoid_(bond) || std::find(used_.begin(), used_.end(), &bond) != used_.end();
    }
    AvoidAlso* CreateCopy() const override { return new AvoidAlso(*this); }

   private:
    const QvBondPred& avoid_;
    const std::vector<const QvBondBase*>& used_;
  };
  return PathAtoms(a, b, AvoidAlso(avoid, used)).size() == atomCount;
}

unsigned QvCountRingSubstituentPairs(const QvMolBase& mol, unsigned distance, unsigned ringSize,
                                     unsigned groups, const QvRingParts& atomParts,
                                     const QvRingParts& bondParts) {
  return ForEachPair(mol, distance, ringSize, groups, atomParts, bondParts, false,
                     [](const RingGroup&, const QvAtomBase&, const QvAtomBase&) { return true; });
}

bool QvHasRingSubstituentPair(const QvMolBase& mol, unsigned distance, unsigned ringSize,
                              unsigned groups, const QvRingParts& atomParts,
                              const QvRingParts& bondParts) {
  return ForEachPair(mol, distance, ringSize, groups, atomParts, bondParts, true,
                     [](const RingGroup&, const QvAtomBase&, const QvAtomBase&) {
                       return true;
                     }) != 0;
}

bool QvHasHeteroRingSubstituentPair(const QvMolBase& mol, unsigned distance, unsigned ringSize,
                                    unsigned groups, const QvRingParts& atomParts,
                                    const QvRingParts& bondParts) {
  return HasHeteroPair<MolSide>(mol, distance, ringSize, groups, atomParts, bondParts);
}

bool QvQueryHasHeteroRingSubstituentPair(const QvQMolBase& query, unsigned distance,
                                         unsigned ringSize, unsigned groups,
                                         const QvRingParts& atomParts,
                                         const QvRingParts& bondParts) {
  return HasHeteroPair<QuerySide>(query, distance, ringSize, groups, atomParts, bondParts);
}

bool QvHasRingSubstituentElementPair(const QvMolBase& mol, unsigned distance, unsigned ringSize,
                                     int first, int second, unsigned groups,
                                     const QvRingParts& atomParts, const QvRingParts& bondParts) {
  if (QvIsCarbonLattice(mol)) return false;
  return HasElementPair<MolSide>(mol, distance, ringSize, first, second, groups, atomParts,
                                 bondParts);
}

bool QvQueryHasRingSubstituentElementPair(const QvQMolBase& query, unsigned distance,
                                          unsigned ringSize, int first, int second,
                                          unsigned groups, const QvRingParts& atomParts,
                                          const QvRingParts& bondParts) {
  return HasElementPair<QuerySide>(query, distance, ringSize, first, second, groups, atomParts,
                                   bondParts);
}

bool QvHasRingHeteroSubstituentPair(const QvMolBase& mol, unsigned distance, unsigned ringSize,
                                    int ringElement, int element, unsigned groups,
                                    const QvRingParts& atomParts, const QvRingParts& bondParts) {
  return HasRingHeteroPair<MolSide>(mol, distance, ringSize, ringElement, element, groups,
                                    atomParts, bondParts);
}

bool QvQueryHasRingHeteroSubstituentPair(const QvQMolBase& query, unsigned distance,
                                         unsigned ringSize, int ringElement, int element,
                                         unsigned groups, const QvRingParts& atomParts,
                                         const QvRingParts& bondParts) {
  return HasRingHeteroPair<QuerySide>(query, distance, ringSize, ringElement, element, groups,
                                      atomParts, bondParts);
}

}  // namespace QvChem

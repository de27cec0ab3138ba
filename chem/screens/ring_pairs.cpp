#include "chem/screens/ring_pairs.h"

#include <algorithm>
#include <type_traits>

#include "chem/perception/graph_walks.h"
#include "chem/screens/element_sets.h"
#include "chem/screens/screen_setter.h"
#include "chem/screens/screen_target.h"  // molecules with a screen target keep their groups
#include "chem/smiles/expr_deduction.h"
#include "chem/smiles/query_walkers.h"

namespace QvChem {

namespace {

std::uint32_t PartOf(const QvRingParts& parts, unsigned idx) {
  return idx < parts.size() ? parts[idx] : 0;
}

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

// The ring groups of one size laid out once: the members of each group in atom order, each
// member's in-group bonds in its bond order, so that the distance searches below stay inside
// the few atoms near a pair instead of walking the molecule.
class RingGroups {
 public:
  // Lays out the groups of a partition, reusing the room of the groups laid out before.
  // With the molecule's screen target the walks read its arrays: the same atoms in the same
  // order, and each atom's bonds in its bond order.
  void Build(const QvMolBase& mol, const QvScreenTarget* target, unsigned ringSize, unsigned groups,
             const QvRingParts& atomParts, const QvRingParts& bondParts) {
    ringSize_ = ringSize;
    groupStart_.assign(groups + 2, 0);
    part_.clear();
    atoms_.clear();
    const auto add = [&](const QvAtomBase& atom, unsigned idx) {
      const std::uint32_t g = PartOf(atomParts, idx);
      if (g == 0 || g > groups) return;
      ++groupStart_[g + 1];
      part_.push_back(g);
      atoms_.push_back(&atom);
    };
    if (target) {
      for (unsigned idx : target->GetAtomOrder()) add(*target->GetAtom(idx), idx);
    } else {
      QvForEachAtom(mol, [&](const QvAtomBase& atom) { add(atom, atom.GetIdx()); });
    }
    for (std::size_t g = 1; g < groupStart_.size(); ++g) groupStart_[g] += groupStart_[g - 1];
    // Stable placement by group keeps atom order inside each group.
    sorted_.resize(atoms_.size());
    next_.assign(groupStart_.begin(), groupStart_.end() - 1);
    for (std::size_t k = 0; k < atoms_.size(); ++k) sorted_[next_[part_[k]]++] = atoms_[k];
    atoms_.swap(sorted_);
    local_.assign(mol.GetMaxAtomIdx(), kNone);
    for (std::uint32_t k = 0; k < atoms_.size(); ++k)
      if (atoms_[k]->GetIdx() < local_.size()) local_[atoms_[k]->GetIdx()] = k;
    edgeStart_.clear();
    edges_.clear();
    for (std::uint32_t g = 1; g <= groups; ++g)
      for (std::uint32_t k = groupStart_[g]; k < groupStart_[g + 1]; ++k) {
        edgeStart_.push_back(static_cast<std::uint32_t>(edges_.size()));
        const QvAtomBase* atom = atoms_[k];
        if (target) {
          unsigned count = 0;
          const QvScreenTarget::Adjacent* nbrs = target->GetNeighbours(atom->GetIdx(), count);
          for (unsigned n = 0; n < count; ++n) {
            const unsigned nbr = nbrs[n].nbr;
            if (PartOf(bondParts, nbrs[n].bond) != g || nbr >= local_.size() ||
                local_[nbr] == kNone)
              continue;
            edges_.push_back({local_[nbr], target->GetBond(nbrs[n].bond)});
          }
          continue;
        }
        for (QvOwnedIter<QvBondBase> bond(atom->GetBonds()); bond->IsValid(); bond->Next()) {
          const QvBondBase* b = bond->Target();
          if (b == nullptr || PartOf(bondParts, b->GetIdx()) != g) continue;
          const QvAtomBase* nbr = b->GetNbr(atom);
          if (nbr == nullptr || nbr->GetIdx() >= local_.size() || local_[nbr->GetIdx()] == kNone)
            continue;
          edges_.push_back({local_[nbr->GetIdx()], b});
        }
      }
    edgeStart_.push_back(static_cast<std::uint32_t>(edges_.size()));
    near_.Size(atoms_.size());
    around_.Size(atoms_.size());
    for (Lists& lists : byDistance_) {
      lists.at.clear();
      lists.count.clear();
      lists.members.clear();
    }
    masks_.clear();
  }

  unsigned Count() const { return static_cast<unsigned>(groupStart_.size() - 2); }
  std::uint32_t Begin(std::uint32_t group) const { return groupStart_[group]; }
  std::uint32_t End(std::uint32_t group) const { return groupStart_[group + 1]; }
  const QvAtomBase& Atom(std::uint32_t k) const { return *atoms_[k]; }
  bool SingleRing(std::uint32_t group) const { return End(group) - Begin(group) == ringSize_; }

  // Calls visit(k) for each member k other than from whose fewest-bond path from from has
  // distance + 1 atoms, or, for para and beyond in rings of six or more, which a shorter such
  // path reaches and the path around the other side, avoiding its bonds, has distance + 1.
  // Of several fewest-bond paths the one the breadth-first walk reaches first is taken.
  // The same members in the same order, found once per member and distance: the pair
  // features ask every distance for many element pairs.
  template <class Visit>
  bool ForEachAtDistance(std::uint32_t from, unsigned distance, Visit visit) {
    Lists& lists = ListsOf(distance);
    if (lists.at[from] == kNone) {
      if (distance >= 1 && distance <= kJointDistance) {
        ListJointDistances(from);
      } else {
        lists.at[from] = static_cast<std::uint32_t>(lists.members.size());
        WalkAtDistance(from, distance, [&](std::uint32_t k) {
          lists.members.push_back(k);
          return false;
        });
        lists.count[from] = static_cast<std::uint32_t>(lists.members.size()) - lists.at[from];
      }
    }
    for (std::uint32_t i = lists.at[from], end = i + lists.count[from]; i < end; ++i)
      if (visit(lists.members[i])) return true;
    return false;
  }

  // Whether a substituent of member k (as AnySubstituent counts them) is of the element, read
  // from one word of elements per member made at the first question; on molecules only.
  bool HasSubstituentElement(std::uint32_t group, std::uint32_t k, int element) {
    if (element < 0 || element >= 63)
      return AnySubstituent(group, k, [element](const QvAtomBase& atom) {
        return static_cast<int>(atom.GetAtomicNum()) == element;
      });
    return (SubstituentMask(group, k) >> element) & 1u;
  }
  // The same for hetero substituents (bit 63 of the word).
  bool HasHeteroSubstituent(std::uint32_t group, std::uint32_t k) {
    return SubstituentMask(group, k) >> 63;
  }

 private:
  std::uint64_t SubstituentMask(std::uint32_t group, std::uint32_t k) {
    if (masks_.empty()) masks_.assign(atoms_.size(), kNoMask);
    std::uint64_t& mask = masks_[k];
    if (mask == kNoMask) {
      mask = 0;
      AnySubstituent(group, k, [&mask](const QvAtomBase& atom) {
        const unsigned element = atom.GetAtomicNum();
        if (element < 63) mask |= std::uint64_t{1} << element;
        if (!atom.IsCarbon() && !atom.IsHydrogen()) mask |= std::uint64_t{1} << 63;
        return false;
      });
    }
    return mask;
  }
  static constexpr std::uint64_t kNoMask = 1;  // bit 0: no element 0 substituent is kept

  // Whether k, reached by the last walk from `from` within distance, is a member at that
  // distance: nearer members of a ring of six or more count from distance 3 when the ring's
  // other side, the walk's own path left out, reaches them at exactly that distance.
  bool AtDistance(std::uint32_t from, std::uint32_t k, unsigned distance) {
    if (near_.depth[k] == distance) return true;
    if (distance < 3 || ringSize_ < 6) return false;
    used_.clear();
    for (std::uint32_t step = k; step != from; step = near_.parent[step])
      used_.push_back(near_.bond[step]);
    around_.Run(*this, from, distance, &used_);
    const bool at = around_.depth[k] == distance;
    around_.Reset();
    return at;
  }

 public:
  template <class Visit>
  bool WalkAtDistance(std::uint32_t from, unsigned distance, Visit visit) {
    near_.Run(*this, from, distance, nullptr);
    for (std::uint32_t k : near_.reached) {
      if (near_.depth[k] == 0) continue;
      if (AtDistance(from, k, distance) && visit(k)) {
        near_.Reset();
        return true;
      }
    }
    near_.Reset();
    return false;
  }

  // The members WalkAtDistance finds at each distance 1 .. kJointDistance, from one walk:
  // the depths, parents and order of a breadth-first walk up to a depth do not depend on how
  // much deeper it goes.
  void ListJointDistances(std::uint32_t from) {
    near_.Run(*this, from, kJointDistance, nullptr);
    for (unsigned distance = 1; distance <= kJointDistance; ++distance) {
      Lists& lists = ListsOf(distance);
      if (lists.at[from] != kNone) continue;
      lists.at[from] = static_cast<std::uint32_t>(lists.members.size());
      for (std::uint32_t k : near_.reached) {
        const std::uint32_t depth = near_.depth[k];
        if (depth == 0 || depth > distance) continue;
        if (AtDistance(from, k, distance)) lists.members.push_back(k);
      }
      lists.count[from] = static_cast<std::uint32_t>(lists.members.size()) - lists.at[from];
    }
    near_.Reset();
  }

  // The neighbours that count as substituents: in a single ring its ring neighbours do not.
  template <class Test>
  bool AnySubstituent(std::uint32_t group, std::uint32_t k, Test test) const {
    const bool single = SingleRing(group);
    const QvAtomBase& atom = *atoms_[k];
    for (QvOwnedIter<QvAtomBase> nbr(atom.GetAtoms()); nbr->IsValid(); nbr->Next()) {
      if (single && InGroup(*nbr->Target(), group)) continue;
      if (test(*nbr->Target())) return true;
    }
    return false;
  }

 private:
  static constexpr std::uint32_t kNone = ~std::uint32_t{0};

  struct Edge {
    std::uint32_t to;
    const QvBondBase* bond;
  };

  // One breadth-first walk to a depth, its marks cleared by Reset over the atoms it reached.
  struct Search {
    std::vector<std::uint32_t> depth, parent, reached;
    std::vector<const QvBondBase*> bond;

    void Size(std::size_t n) {
      depth.assign(n, kNone);
      parent.assign(n, kNone);
      bond.assign(n, nullptr);
    }
    void Run(const RingGroups& groups, std::uint32_t from, unsigned limit,
             const std::vector<const QvBondBase*>* avoid) {
      reached.clear();
      reached.push_back(from);
      depth[from] = 0;
      parent[from] = from;
      for (std::size_t head = 0; head < reached.size(); ++head) {
        const std::uint32_t atom = reached[head];
        if (depth[atom] >= limit) continue;
        for (std::uint32_t e = groups.edgeStart_[atom]; e < groups.edgeStart_[atom + 1]; ++e) {
          const Edge& edge = groups.edges_[e];
          if (depth[edge.to] != kNone) continue;
          if (avoid && std::find(avoid->begin(), avoid->end(), edge.bond) != avoid->end())
            continue;
          depth[edge.to] = depth[atom] + 1;
          parent[edge.to] = atom;
          bond[edge.to] = edge.bond;
          reached.push_back(edge.to);
        }
      }
    }
    void Reset() {
      for (std::uint32_t k : reached) depth[k] = kNone;
    }
  };

  bool InGroup(const QvAtomBase& atom, std::uint32_t group) const {
    const unsigned idx = atom.GetIdx();
    if (idx >= local_.size() || local_[idx] == kNone) return false;
    return local_[idx] >= Begin(group) && local_[idx] < End(group);
  }

  unsigned ringSize_ = 0;
  std::vector<std::uint32_t> groupStart_;  // groups 1 .. g at [g, g + 1)
  std::vector<const QvAtomBase*> atoms_;
  std::vector<std::uint32_t> part_, next_;  // Build's scratch
  std::vector<const QvAtomBase*> sorted_;
  std::vector<std::uint32_t> local_;       // atom index to member, kNone outside the groups
  std::vector<std::uint32_t> edgeStart_;
  std::vector<Edge> edges_;
  Search near_, around_;
  std::vector<const QvBondBase*> used_;
  // ForEachAtDistance's members, by distance: from each member at[from], count[from] of them
  // (at is kNone until asked).
  struct Lists {
    std::vector<std::uint32_t> at, count, members;
  };
  static constexpr unsigned kJointDistance = 3;
  Lists& ListsOf(unsigned distance) {
    // Room for the joint distances at once: a reference one call holds stays valid.
    if (distance >= byDistance_.size()) byDistance_.resize(std::max(distance, kJointDistance) + 1);
    Lists& lists = byDistance_[distance];
    if (lists.at.empty()) {
      lists.at.assign(atoms_.size(), kNone);
      lists.count.assign(atoms_.size(), 0);
    }
    return lists;
  }
  std::vector<Lists> byDistance_;
  std::vector<std::uint64_t> masks_;  // SubstituentMask by member, kNoMask until asked
};

// Member k's position among its group's substituted atoms (heavy degree other than two); the
// degrees from the molecule's screen target where it has one, which works each out once.
void SubstitutedOrder(const RingGroups& groups, QvScreenTarget* target,
                      std::vector<std::uint32_t>& order) {
  order.assign(groups.End(groups.Count()), ~std::uint32_t{0});
  for (std::uint32_t g = 1; g <= groups.Count(); ++g) {
    std::uint32_t position = 0;
    for (std::uint32_t k = groups.Begin(g); k < groups.End(g); ++k) {
      const QvAtomBase& atom = groups.Atom(k);
      const unsigned degree = target ? target->GetHvyDegree(atom.GetIdx()) : atom.GetHvyDegree();
      if (degree != 2) order[k] = position++;
    }
  }
}

// The groups of one partition with their substituted order, laid out once per molecule when
// it has a screen target (the features of one ring size all ask with the same partition).
struct RingPair {
  std::uint32_t group, p, q;
};
struct KeptGroups : QvScreenTarget::Kept {
  unsigned ringSize = 0, groups = 0;
  QvRingParts atomParts, bondParts;
  RingGroups rings;
  std::vector<std::uint32_t> order;
  // The substituted pairs by distance, listed at the first question (listed[d] 1 then).
  std::vector<std::vector<RingPair>> pairs;
  std::vector<char> listed;
};

constexpr unsigned kKeptSizes = 31;

KeptGroups& GroupsOf(const QvMolBase& mol, unsigned ringSize, unsigned groups,
                     const QvRingParts& atomParts, const QvRingParts& bondParts,
                     KeptGroups& local) {
  static const unsigned slots = QvScreenTarget::NewSlots(kKeptSizes);
  QvScreenTarget* target = QvScreenTarget::Find(mol);
  KeptGroups* kept = &local;
  bool known = false;
  if (target && ringSize < kKeptSizes) kept = &target->Keep<KeptGroups>(slots + ringSize, known);
  if (known && kept->ringSize == ringSize && kept->groups == groups &&
      kept->atomParts == atomParts && kept->bondParts == bondParts)
    return *kept;
  kept->ringSize = ringSize;
  kept->groups = groups;
  kept->atomParts = atomParts;
  kept->bondParts = bondParts;
  kept->rings.Build(mol, target, ringSize, groups, atomParts, bondParts);
  SubstitutedOrder(kept->rings, target, kept->order);
  std::fill(kept->listed.begin(), kept->listed.end(), 0);
  return *kept;
}

// The substituted pairs of every group at the distance, each pair from its earlier atom, in
// the order of the groups, of the earlier atoms and of the walk from each.
const std::vector<RingPair>& PairsAt(KeptGroups& kept, unsigned distance) {
  if (distance >= kept.listed.size()) {
    kept.listed.resize(distance + 1, 0);
    kept.pairs.resize(distance + 1);
  }
  std::vector<RingPair>& pairs = kept.pairs[distance];
  if (kept.listed[distance]) return pairs;
  kept.listed[distance] = 1;
  pairs.clear();
  RingGroups& rings = kept.rings;
  const std::vector<std::uint32_t>& order = kept.order;
  for (std::uint32_t g = 1; g <= kept.groups; ++g)
    for (std::uint32_t p = rings.Begin(g); p < rings.End(g); ++p) {
      if (order[p] == ~std::uint32_t{0}) continue;
      rings.ForEachAtDistance(p, distance, [&](std::uint32_t q) {
        if (q >= rings.Begin(g) && q < rings.End(g) && order[q] != ~std::uint32_t{0} &&
            order[q] > order[p])
          pairs.push_back({g, p, q});
        return false;
      });
    }
  return pairs;
}

// Walks the substituted pairs of every group, each pair from its earlier atom; stop ends the
// walk at the first qualifying pair.
template <class Qualifies>
unsigned ForEachPair(const QvMolBase& mol, unsigned distance, unsigned ringSize, unsigned groups,
                     const QvRingParts& atomParts, const QvRingParts& bondParts, bool stop,
                     Qualifies qualifies) {
  KeptGroups local;
  KeptGroups& kept = GroupsOf(mol, ringSize, groups, atomParts, bondParts, local);
  unsigned count = 0;
  for (const RingPair& pair : PairsAt(kept, distance)) {
    if (!qualifies(kept.rings, pair.group, pair.p, pair.q)) continue;
    ++count;
    if (stop) return count;
  }
  return count;
}

template <class Side>
bool HasHeteroPair(const QvMolBase& mol, unsigned distance, unsigned ringSize, unsigned groups,
                   const QvRingParts& atomParts, const QvRingParts& bondParts) {
  if constexpr (std::is_same_v<Side, MolSide>)
    return ForEachPair(mol, distance, ringSize, groups, atomParts, bondParts, true,
                       [](RingGroups& rings, std::uint32_t g, std::uint32_t p, std::uint32_t q) {
                         return rings.HasHeteroSubstituent(g, p) &&
                                rings.HasHeteroSubstituent(g, q);
                       }) != 0;
  auto hetero = [](const QvAtomBase& atom) { return Side::IsHetero(atom); };
  return ForEachPair(mol, distance, ringSize, groups, atomParts, bondParts, true,
                     [&](RingGroups& rings, std::uint32_t g, std::uint32_t p, std::uint32_t q) {
                       return rings.AnySubstituent(g, p, hetero) &&
                              rings.AnySubstituent(g, q, hetero);
                     }) != 0;
}

template <class Side>
bool HasElementPair(const QvMolBase& mol, unsigned distance, unsigned ringSize, int first,
                    int second, unsigned groups, const QvRingParts& atomParts,
                    const QvRingParts& bondParts) {
  if constexpr (std::is_same_v<Side, MolSide>)
    return ForEachPair(mol, distance, ringSize, groups, atomParts, bondParts, true,
                       [&](RingGroups& rings, std::uint32_t g, std::uint32_t p, std::uint32_t q) {
                         return (rings.HasSubstituentElement(g, p, first) &&
                                 rings.HasSubstituentElement(g, q, second)) ||
                                (rings.HasSubstituentElement(g, p, second) &&
                                 rings.HasSubstituentElement(g, q, first));
                       }) != 0;
  auto has = [](int element) {
    return [element](const QvAtomBase& atom) { return Side::Element(atom) == element; };
  };
  return ForEachPair(mol, distance, ringSize, groups, atomParts, bondParts, true,
                     [&](RingGroups& rings, std::uint32_t g, std::uint32_t p, std::uint32_t q) {
                       return (rings.AnySubstituent(g, p, has(first)) &&
                               rings.AnySubstituent(g, q, has(second))) ||
                              (rings.AnySubstituent(g, p, has(second)) &&
                               rings.AnySubstituent(g, q, has(first)));
                     }) != 0;
}

template <class Side>
bool HasRingHeteroPair(const QvMolBase& mol, unsigned distance, unsigned ringSize,
                       int ringElement, int element, unsigned groups,
                       const QvRingParts& atomParts, const QvRingParts& bondParts) {
  auto substituent = [element](const QvAtomBase& atom) { return Side::Element(atom) == element; };
  KeptGroups local;
  KeptGroups& kept = GroupsOf(mol, ringSize, groups, atomParts, bondParts, local);
  RingGroups& rings = kept.rings;
  // The substituted order marks the members of heavy degree two, worked out once.
  const std::vector<std::uint32_t>& order = kept.order;
  for (std::uint32_t g = 1; g <= groups; ++g)
    for (std::uint32_t p = rings.Begin(g); p < rings.End(g); ++p) {
      if (order[p] == ~std::uint32_t{0}) continue;
      if constexpr (std::is_same_v<Side, MolSide>) {
        if (!rings.HasSubstituentElement(g, p, element)) continue;
      } else if (!rings.AnySubstituent(g, p, substituent)) {
        continue;
      }
      if (rings.ForEachAtDistance(p, distance, [&](std::uint32_t a) {
            return Side::Element(rings.Atom(a)) == ringElement;
          }))
        return true;
    }
  return false;
}

// QvIsCarbonLattice, asked once per molecule with a screen target.
bool IsCarbonLattice(const QvMolBase& mol) {
  struct Kept : QvScreenTarget::Kept {
    bool lattice = false;
  };
  static const unsigned slot = QvScreenTarget::NewSlots(1);
  QvScreenTarget* target = QvScreenTarget::Find(mol);
  if (!target) return QvIsCarbonLattice(mol);
  bool known = false;
  Kept& kept = target->Keep<Kept>(slot, known);
  if (!known) kept.lattice = QvIsCarbonLattice(mol);
  return kept.lattice;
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
                     [](RingGroups&, std::uint32_t, std::uint32_t, std::uint32_t) { return true; });
}

bool QvHasRingSubstituentPair(const QvMolBase& mol, unsigned distance, unsigned ringSize,
                              unsigned groups, const QvRingParts& atomParts,
                              const QvRingParts& bondParts) {
  return ForEachPair(
             mol, distance, ringSize, groups, atomParts, bondParts, true,
             [](RingGroups&, std::uint32_t, std::uint32_t, std::uint32_t) { return true; }) != 0;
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
  if (IsCarbonLattice(mol)) return false;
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

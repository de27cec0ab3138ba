#include "chem/perception/chirality.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <tuple>  // the scratch names its containers
#include <utility>
#include <vector>

#include "chem/model/atom_base.h"
#include "chem/model/bond_base.h"
#include "chem/model/chem_predicates.h"
#include "chem/perception/aromaticity.h"
#include "chem/model/geometry.h"
#include "chem/perception/hybridization.h"
#include "chem/perception/ring_sizes.h"
#include "chem/perception/ring_stereo.h"
#include "chem/perception/smiles_services.h"  // symmetry classes come from the canonical ranking
#include "foundation/error_handler.h"
#include "foundation/kept_scratch.h"
#include "foundation/scratch_array.h"

namespace QvChem {
namespace {

using AtomIter = QvSystem::QvOwnedIter<QvAtomBase>;
using BondIter = QvSystem::QvOwnedIter<QvBondBase>;

constexpr double kFlatDihedral = 2.8797932657906444;  // 165 degrees
constexpr double kMinAxisAngle = 0.08726646259971649;  // 5 degrees
constexpr double kMaxAxisAngle = 3.054326190990077;    // 175 degrees
constexpr double kCisLimit = 0.5235987755982989;       // 30 degrees
constexpr double kTransLimit = 2.617993877991495;      // 150 degrees
constexpr double kSamePoint2 = 1e-6;

bool IsPlainHydrogen(const QvAtomBase& atom) {
  return atom.GetAtomicNum() == 1 && atom.GetFormalCharge() == 0 && atom.GetIsotope() == 0 &&
         atom.GetValence() == 1;
}

// Rules 2 and 3 of the stereocentre test: hydrogens may be told apart by isotope only.
bool HasTooManyHydrogens(const QvAtomBase& atom) {
  if (atom.GetTotalHCount() < 2) return false;
  if (atom.GetImplicitHCount() >= 2) return true;
  bool labelled = false, anyExplicit = false;
  AtomIter nbrs(atom.GetAtoms());
  for (; nbrs->IsValid(); nbrs->Next()) {
    if (nbrs->Target()->GetAtomicNum() != 1) continue;
    anyExplicit = true;
    if (nbrs->Target()->GetIsotope() != 0) labelled = true;
  }
  return !(anyExplicit && labelled);
}

// Neighbours with distinct symmetry classes, and no double bond on elements up to oxygen.
bool IsStereocentre(const QvAtomBase& atom) {
  std::vector<unsigned> classes;
  BondIter bonds(atom.GetBonds());
  for (; bonds->IsValid(); bonds->Next()) {
    const QvBondBase* bond = bonds->Target();
    if (bond->GetOrder() == 2 && atom.GetAtomicNum() <= 8) return false;
    const QvAtomBase* nbr = bond->GetNbr(&atom);
    if (nbr == nullptr) continue;
    const unsigned symmetryClass = nbr->GetSymmetryClass();
    if (std::find(classes.begin(), classes.end(), symmetryClass) != classes.end()) return false;
    classes.push_back(symmetryClass);
  }
  return true;
}

// Flags are stored only where they change: an absent flag reads false, and most atoms and
// bonds of a fresh molecule are not stereogenic, so no data entry is made for them.
template <class T>
void UpdateChirality(T& target, bool chiral) {
  if (target.IsChiral() != chiral) target.SetChirality(chiral);
}

void PerceiveAtomChirality(const QvAtomBase& atom, bool carbonOnly, QvAtomBase& target) {
  if (carbonOnly && atom.GetAtomicNum() != 6) {
    UpdateChirality(target, false);
    return;
  }
  if (atom.GetAtomicNum() == 1 || atom.IsAromatic() || atom.GetDegree() <= 2 ||
      HasTooManyHydrogens(atom) || QvComputeAtomHybridization(atom) != 3) {
    UpdateChirality(target, false);
    return;
  }
  // A secondary amine nitrogen inverts or not depending on context the graph does not
  // show; its flag is left to whoever set it.
  if (atom.GetAtomicNum() == 7 && atom.GetDegree() == 3 && atom.GetTotalHCount() == 1) return;
  UpdateChirality(target, IsStereocentre(atom));
}

// At an end with three or more neighbours, the two substituents other than the partner
// must differ.
bool HasDistinctSubstituents(const QvAtomBase& end, const QvAtomBase& partner) {
  if (end.GetExplicitDegree() < 3) return true;
  const QvAtomBase* others[2] = {nullptr, nullptr};
  unsigned count = 0;
  AtomIter nbrs(end.GetAtoms());
  for (; nbrs->IsValid() && count < 2; nbrs->Next())
    if (nbrs->Target() != &partner) others[count++] = nbrs->Target();
  if (count < 2) return true;
  return others[0]->GetSymmetryClass() != others[1]->GetSymmetryClass();
}

// The small-ring test of ring double bonds, on a compact adjacency of the ring bonds: a
// bounded breadth-first search from one end towards the other, the same answer as
// QvBondIsInRingOfAtMost without asking atoms for bond iterators.
class SmallRingTest {
 public:
  explicit SmallRingTest(const QvMolBase& mol) : mol_(mol), maxAtomIdx_(mol.GetMaxAtomIdx()) {}

  bool InRingOfAtMost7(const QvBondBase& bond) {
    constexpr unsigned kSize = 7;
    if (mol_.NumAtoms() <= kSize) return QvBondIsInRingOfAtMost(&bond, kSize);
    const unsigned start = bond.GetBgnIdx(), goal = bond.GetEndIdx();
    if (start >= maxAtomIdx_ || goal >= maxAtomIdx_) return QvBondIsInRingOfAtMost(&bond, kSize);
    if (first_.empty()) BuildAdjacency();
    uint32_t count = 0;
    queue_[count++] = start;
    marks_[start] = 1;
    bool found = false;
    uint32_t levelBegin = 0, levelEnd = 1;
    // A path of depth bonds from one end to the other closes a ring of depth + 1 atoms.
    for (unsigned depth = 1; depth < kSize && levelBegin < levelEnd && !found; ++depth) {
      for (uint32_t k = levelBegin; k < levelEnd && !found; ++k) {
        const unsigned atom = queue_[k];
        for (uint32_t n = first_[atom]; n < first_[atom + 1]; ++n) {
          const RingNeighbour& nbr = nbrs_[n];
          if (nbr.bond == &bond) continue;
          if (nbr.atom == goal) {
            found = depth >= 2;
            if (found) break;
            continue;
          }
          if (marks_[nbr.atom]) continue;
          marks_[nbr.atom] = 1;
          queue_[count++] = nbr.atom;
        }
      }
      levelBegin = levelEnd;
      levelEnd = count;
    }
    for (uint32_t k = 0; k < count; ++k) marks_[queue_[k]] = 0;
    return found;
  }

 private:
  struct RingNeighbour {
    unsigned atom;
    const QvBondBase* bond;
  };

  bool IsIndexedRingBond(const QvBondBase& bond) const {
    return bond.IsInRing() && bond.GetBgn() != nullptr && bond.GetEnd() != nullptr &&
           bond.GetBgnIdx() < maxAtomIdx_ && bond.GetEndIdx() < maxAtomIdx_;
  }

  // Built on the first ring bond asked about: two passes over the bonds, counts then fill.
  void BuildAdjacency() {
    first_.assign(maxAtomIdx_ + 1, 0);
    BondIter bonds(mol_.GetBonds());
    for (; bonds->IsValid(); bonds->Next())
      if (IsIndexedRingBond(*bonds->Target())) {
        ++first_[bonds->Target()->GetBgnIdx() + 1];
        ++first_[bonds->Target()->GetEndIdx() + 1];
      }
    for (unsigned i = 0; i < maxAtomIdx_; ++i) first_[i + 1] += first_[i];
    nbrs_.resize(first_[maxAtomIdx_]);
    std::vector<uint32_t> fill(first_.begin(), first_.end() - 1);
    for (bonds.reset(mol_.GetBonds()); bonds->IsValid(); bonds->Next()) {
      const QvBondBase* ringBond = bonds->Target();
      if (!IsIndexedRingBond(*ringBond)) continue;
      nbrs_[fill[ringBond->GetBgnIdx()]++] = {ringBond->GetEndIdx(), ringBond};
      nbrs_[fill[ringBond->GetEndIdx()]++] = {ringBond->GetBgnIdx(), ringBond};
    }
    marks_.assign(maxAtomIdx_, 0);
    queue_.resize(maxAtomIdx_);
  }

  const QvMolBase& mol_;
  unsigned maxAtomIdx_;
  std::vector<uint32_t> first_;  // the ring neighbours of atom i: first_[i] to first_[i + 1]
  std::vector<RingNeighbour> nbrs_;
  std::vector<uint8_t> marks_;
  std::vector<uint32_t> queue_;
};

bool IsStereoBond(const QvBondBase& bond, SmallRingTest& rings) {
  const QvAtomBase* bgn = bond.GetBgn();
  const QvAtomBase* end = bond.GetEnd();
  if (bond.GetOrder() != 2 || bgn == nullptr || end == nullptr) return false;
  if (!QvIsStereoDoubleBondEnd(*bgn) || !QvIsStereoDoubleBondEnd(*end)) return false;
  if (bond.IsInRing() && rings.InRingOfAtMost7(bond)) return false;
  return HasDistinctSubstituents(*bgn, *end) && HasDistinctSubstituents(*end, *bgn);
}

void ClearAtomStereo(QvAtomBase& atom) {
  if (atom.HasStereoSpecified(QvAtomStereo::Tetra))
    atom.SetStereo(std::vector<QvAtomBase*>(), QvAtomStereo::Tetra, QvAtomStereo::Undefined);
}

// Heavy neighbours before hydrogens, each group by atom index.
std::vector<QvAtomBase*> SortedNeighbours(const QvAtomBase& atom) {
  std::vector<QvAtomBase*> nbrs;
  AtomIter iter(atom.GetAtoms());
  for (; iter->IsValid(); iter->Next()) nbrs.push_back(iter->Target());
  std::sort(nbrs.begin(), nbrs.end(), [](const QvAtomBase* a, const QvAtomBase* b) {
    const bool hydrogenA = a->GetAtomicNum() == 1, hydrogenB = b->GetAtomicNum() == 1;
    if (hydrogenA != hydrogenB) return hydrogenB;
    return a->GetIdx() < b->GetIdx();
  });
  return nbrs;
}

// The first neighbour of from, other than to, usable as a cis/trans reference: apart from
// from's point and off the bond axis.
const QvAtomBase* ReferenceNeighbour(const QvMolBase& mol, const QvAtomBase& from,
                                     const QvAtomBase& to, const float* fromPoint,
                                     const float* toPoint) {
  AtomIter nbrs(from.GetAtoms());
  for (; nbrs->IsValid(); nbrs->Next()) {
    const QvAtomBase* nbr = nbrs->Target();
    if (nbr == &to) continue;
    float point[3];
    mol.GetCoords(nbr, point[0], point[1], point[2]);
    const double dx = point[0] - fromPoint[0], dy = point[1] - fromPoint[1],
                 dz = point[2] - fromPoint[2];
    if (dx * dx + dy * dy + dz * dz <= kSamePoint2) continue;
    const double angle = QvGetAngle(point, fromPoint, toPoint);
    if (angle > kMinAxisAngle && angle < kMaxAxisAngle) return nbr;
  }
  return nullptr;
}

}  // namespace

bool QvIsStereoDoubleBondEnd(const QvAtomBase& atom) {
  const unsigned implicitCount = atom.GetImplicitHCount();
  if (implicitCount >= 2) return false;
  unsigned connections = implicitCount, plainHydrogens = implicitCount, nonSingle = 0;
  BondIter bonds(atom.GetBonds());
  for (; bonds->IsValid(); bonds->Next()) {
    const QvBondBase* bond = bonds->Target();
    if (++connections == 4) return false;
    if (bond->GetOrder() != 1) {
      if (++nonSingle == 2) return false;
    } else {
      const QvAtomBase* nbr = bond->GetNbr(&atom);
      if (nbr != nullptr && IsPlainHydrogen(*nbr)) ++plainHydrogens;
    }
  }
  if (plainHydrogens >= 2) return false;
  return connections == 2 || connections == 3;
}

bool QvPerceiveSymmetry(QvMolBase& mol, bool implicitCountsOnly, bool refineOnly) {
  if (mol.NumAtoms() == 0) return false;
  return QvServiceSymmetryClasses(mol, implicitCountsOnly, refineOnly);
}

namespace {

// Whether a bond passes the stereo-bond tests that need no symmetry classes.
// (The ring-size test follows, on the compact graph.)
bool IsCandidateBondEnds(const QvBondBase& bond) {
  const QvAtomBase* bgn = bond.GetBgn();
  const QvAtomBase* end = bond.GetEnd();
  if (bond.GetOrder() != 2 || bgn == nullptr || end == nullptr) return false;
  return QvIsStereoDoubleBondEnd(*bgn) && QvIsStereoDoubleBondEnd(*end);
}

// The shape of a ring-stereo candidate (QvGetRingStereoAtoms), whose two ring neighbours
// are compared by class.
bool HasRingStereoShape(const QvAtomBase& atom) {
  const unsigned atomicNum = atom.GetAtomicNum();
  if (atomicNum != 6 && atomicNum != 15 && atomicNum != 16) return false;
  if (!atom.IsInRing()) return false;
  const unsigned degree = atom.GetDegree();
  if (degree != (atomicNum == 16 ? 3u : 4u)) return false;
  return atom.GetTotalHCount() < 2;
}

// Classes from rounds of neighbour refinement over the heavy atoms, starting from element
// and isotope, hydrogens set aside. Atoms these classes tell apart lie in different ranked
// symmetry classes too: the ranked classes, restricted to the heavy atoms, form an equitable
// partition that refines element and isotope, so they are at least this fine (and a hash
// collision can only merge classes here, never split them). When every comparison the
// perception makes finds its atoms apart on these classes, the ranking would change no
// answer and is skipped; a tie anywhere sends the molecule to the full ranking.
class QuickClasses {
 public:
  // True when every stereo decision of mol can be made on these classes; the decisions
  // are then kept for Apply. The decisions first name the pairs of atoms that must lie in
  // different classes; refinement rounds run only while some pair still shares a class.
  bool Decide(const QvMolBase& mol, bool carbonOnly) {
    Build(mol);
    atomFlags_.clear();
    bondFlags_.clear();
    apart_.clear();
    AtomIter atoms(mol.GetAtoms());
    for (; atoms->IsValid(); atoms->Next()) {
      QvAtomBase& atom = *atoms->Target();
      if (HasRingStereoShape(atom)) RingNeighboursApart(atom);
      int8_t flag = 0;
      if (carbonOnly && atom.GetAtomicNum() != 6) {
        flag = 0;
      } else if (atom.GetAtomicNum() == 1 || atom.IsAromatic() || atom.GetDegree() <= 2 ||
                 HasTooManyHydrogens(atom) || QvComputeAtomHybridization(atom) != 3) {
        flag = 0;
      } else if (atom.GetAtomicNum() == 7 && atom.GetDegree() == 3 && atom.GetTotalHCount() == 1) {
        flag = -1;  // left as it is, as the full perception leaves it
      } else {
        const int distinct = NeighboursApart(atom);
        if (distinct < 0) return false;
        flag = static_cast<int8_t>(distinct);
      }
      atomFlags_.push_back({&atom, flag});
    }
    BondIter bonds(mol.GetBonds());
    for (; bonds->IsValid(); bonds->Next()) {
      QvBondBase& bond = *bonds->Target();
      bool stereo = IsCandidateBondEnds(bond);
      if (stereo && bond.IsInRing()) {
        if (bridgingHydrogen_) return false;  // rings may pass through it
        stereo = !InRingOfAtMost7(bond);
      }
      if (stereo) {
        const std::size_t pairs = apart_.size();
        const int bgn = SubstituentsApart(*bond.GetBgn(), *bond.GetEnd());
        const int end = SubstituentsApart(*bond.GetEnd(), *bond.GetBgn());
        if (bgn < 0 || end < 0) return false;
        if (bgn == 0 || end == 0) {
          stereo = false;
          apart_.resize(pairs);  // the bond is settled: its pairs need not differ
        }
      }
      bondFlags_.push_back({&bond, stereo});
    }
    for (unsigned round = 0;; ++round) {
      if (AllApart()) return true;
      if (round == kRounds) return false;
      Refine();
    }
  }

  // The decisions, and the classes as the atoms' symmetry classes (plain hydrogens 0, as
  // the ranking leaves folded hydrogens).
  void Apply() {
    sorted_.clear();
    for (unsigned v : heavy_) sorted_.push_back(label_[v]);
    std::sort(sorted_.begin(), sorted_.end());
    sorted_.erase(std::unique(sorted_.begin(), sorted_.end()), sorted_.end());
    for (const auto& [atom, flag] : atomFlags_) {
      const uint64_t key = KeyOf(*atom);
      unsigned symmetryClass = 0;
      if (key >> 63) symmetryClass = static_cast<unsigned>(sorted_.size()) + 1 + atom->GetIsotope();
      else if (key != 0)
        symmetryClass = static_cast<unsigned>(std::lower_bound(sorted_.begin(), sorted_.end(), key) -
                                              sorted_.begin()) + 1;
      atom->SetSymmetryClass(symmetryClass);
      if (flag >= 0) UpdateChirality(*atom, flag != 0);
    }
    for (const auto& [bond, stereo] : bondFlags_) UpdateChirality(*bond, stereo);
  }

 private:
  static constexpr unsigned kRounds = 4;

  static uint64_t Mix(uint64_t x) {
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ULL;
    return x ^ (x >> 33);
  }

  void Build(const QvMolBase& mol) {
    const unsigned maxIdx = mol.GetMaxAtomIdx();
    label_.assign(maxIdx, 0);
    start_.assign(maxIdx + 1, 0);
    hydrogenBonds_.assign(maxIdx, 0);
    marks_.assign(maxIdx, 0);
    heavy_.clear();
    {
      AtomIter atoms(mol.GetAtoms());
      for (; atoms->IsValid(); atoms->Next()) {
        const QvAtomBase& atom = *atoms->Target();
        if (atom.GetAtomicNum() == 1 || atom.GetIdx() >= maxIdx) continue;
        heavy_.push_back(atom.GetIdx());
        label_[atom.GetIdx()] = (Mix(atom.GetAtomicNum() * 4096ULL + atom.GetIsotope() + 1) >> 1) | 1;
      }
    }
    pairs_.clear();
    ringPairs_.clear();
    bridgingHydrogen_ = false;
    {
      BondIter bonds(mol.GetBonds());
      for (; bonds->IsValid(); bonds->Next()) {
        const QvBondBase& bond = *bonds->Target();
        const unsigned a = bond.GetBgnIdx(), b = bond.GetEndIdx();
        if (a >= maxIdx || b >= maxIdx) continue;
        if (label_[a] == 0 || label_[b] == 0) {
          // A hydrogen bonded to two atoms (or to another hydrogen) can close rings that
          // the heavy graph does not show.
          const unsigned h = label_[a] == 0 ? a : b;
          if (++hydrogenBonds_[h] > 1 || (label_[a] == 0 && label_[b] == 0)) bridgingHydrogen_ = true;
          continue;
        }
        pairs_.push_back({a, b});
        ringPairs_.push_back(bond.IsInRing() ? 1 : 0);
        ++start_[a + 1];
        ++start_[b + 1];
      }
    }
    for (unsigned i = 0; i < maxIdx; ++i) start_[i + 1] += start_[i];
    adjacency_.resize(start_[maxIdx]);
    fill_.assign(start_.begin(), start_.end() - 1);
    ringBond_.resize(start_[maxIdx]);
    for (std::size_t k = 0; k < pairs_.size(); ++k) {
      const auto [a, b] = pairs_[k];
      ringBond_[fill_[a]] = ringPairs_[k];
      adjacency_[fill_[a]++] = b;
      ringBond_[fill_[b]] = ringPairs_[k];
      adjacency_[fill_[b]++] = a;
    }
    next_.assign(maxIdx, 0);
  }

  // One round of refinement: each heavy atom's label from its own and its heavy neighbours'.
  // A tie left after the last round only sends the molecule to the full ranking. The top
  // bit stays clear for the hydrogen keys.
  void Refine() {
    for (unsigned v : heavy_) {
      uint64_t sum = 0;
      for (uint32_t k = start_[v]; k < start_[v + 1]; ++k)
        sum += Mix(label_[adjacency_[k]] ^ 0x9e3779b97f4a7c15ULL);
      next_[v] = (Mix(label_[v] * 31 + sum) >> 1) | 1;
    }
    label_.swap(next_);
  }

  bool AllApart() const {
    for (const auto& [a, b] : apart_)
      if (KeyOf(*a) == KeyOf(*b)) return false;
    return true;
  }

  // Whether a ring bond lies in a ring of at most 7 atoms: a breadth-first search over
  // ring bonds from one end, the bond itself left out (the answer of QvBondIsInRingOfAtMost).
  bool InRingOfAtMost7(const QvBondBase& bond) {
    constexpr unsigned kSize = 7;
    const unsigned start = bond.GetBgnIdx(), goal = bond.GetEndIdx();
    if (start >= label_.size() || goal >= label_.size()) return QvBondIsInRingOfAtMost(&bond, kSize);
    queue_.clear();
    queue_.push_back(start);
    marks_[start] = 1;
    bool found = false;
    std::size_t levelBegin = 0, levelEnd = 1;
    for (unsigned depth = 1; depth < kSize && levelBegin < levelEnd && !found; ++depth) {
      for (std::size_t q = levelBegin; q < levelEnd && !found; ++q) {
        const unsigned atom = queue_[q];
        for (uint32_t k = start_[atom]; k < start_[atom + 1]; ++k) {
          if (!ringBond_[k]) continue;
          const unsigned nbr = adjacency_[k];
          if (nbr == goal) {
            // The bond itself reaches the goal at depth 1; a parallel path needs two bonds.
            if (depth >= 2) {
              found = true;
              break;
            }
            continue;
          }
          if (marks_[nbr]) continue;
          marks_[nbr] = 1;
          queue_.push_back(nbr);
        }
      }
      levelBegin = levelEnd;
      levelEnd = queue_.size();
    }
    for (unsigned atom : queue_) marks_[atom] = 0;
    return found;
  }

  // Heavy atoms by label; plain hydrogens 0 (folded by the ranking); labelled hydrogens by
  // isotope, with the top bit set.
  uint64_t KeyOf(const QvAtomBase& atom) const {
    const unsigned idx = atom.GetIdx();
    if (atom.GetAtomicNum() != 1 && idx < label_.size() && label_[idx] != 0) return label_[idx];
    return atom.GetAtomicNum() == 1 && atom.GetIsotope() != 0 ? (1ULL << 63) | atom.GetIsotope() : 0;
  }

  // Two neighbours of one atom that are both bonded to nothing else and alike in every atom
  // and bond property: swapping them is a symmetry of the graph, so no ranking can tell
  // them apart.
  static bool AreTwinLeaves(const QvAtomBase& a, const QvBondBase& bondA, const QvAtomBase& b,
                            const QvBondBase& bondB) {
    return a.GetExplicitDegree() == 1 && b.GetExplicitDegree() == 1 &&
           a.GetAtomicNum() == b.GetAtomicNum() && a.GetIsotope() == b.GetIsotope() &&
           a.GetFormalCharge() == b.GetFormalCharge() &&
           a.GetImplicitHCount() == b.GetImplicitHCount() && a.IsAromatic() == b.IsAromatic() &&
           a.GetMapIdx() == b.GetMapIdx() && bondA.GetOrder() == bondB.GetOrder() &&
           bondA.IsAromatic() == bondB.IsAromatic();
  }

  // 1 when the neighbours must all be apart (their pairs are noted), 0 when the atom is no
  // centre (a double bond, or twin leaves), -1 when it cannot be settled here.
  int NeighboursApart(const QvAtomBase& atom) {
    const QvAtomBase* atoms[8];
    const QvBondBase* bonds[8];
    unsigned count = 0;
    BondIter it(atom.GetBonds());
    for (; it->IsValid(); it->Next()) {
      const QvBondBase* bond = it->Target();
      if (bond->GetOrder() == 2 && atom.GetAtomicNum() <= 8) return 0;
      const QvAtomBase* nbr = bond->GetNbr(&atom);
      if (nbr == nullptr) continue;
      if (count == 8) return -1;
      atoms[count] = nbr;
      bonds[count++] = bond;
    }
    for (unsigned i = 0; i < count; ++i)
      for (unsigned j = i + 1; j < count; ++j)
        if (AreTwinLeaves(*atoms[i], *bonds[i], *atoms[j], *bonds[j])) return 0;
    for (unsigned i = 0; i < count; ++i)
      for (unsigned j = i + 1; j < count; ++j) apart_.push_back({atoms[i], atoms[j]});
    return 1;
  }

  // A ring-stereo candidate's two ring neighbours must be apart, or its answer needs the
  // ranked classes.
  void RingNeighboursApart(const QvAtomBase& atom) {
    const QvAtomBase* ring[2] = {nullptr, nullptr};
    unsigned count = 0;
    BondIter bonds(atom.GetBonds());
    for (; bonds->IsValid(); bonds->Next()) {
      const QvBondBase* bond = bonds->Target();
      const QvAtomBase* nbr = bond->GetNbr(&atom);
      if (!bond->IsInRing() || nbr == nullptr) continue;
      if (count == 2) return;  // more than two ring bonds: no ring-stereo candidate
      ring[count++] = nbr;
    }
    if (count == 2) apart_.push_back({ring[0], ring[1]});
  }

  // 1 when the two substituents of end other than partner must be apart (noted), or there
  // are fewer; 0 when they are twin leaves.
  int SubstituentsApart(const QvAtomBase& end, const QvAtomBase& partner) {
    if (end.GetExplicitDegree() < 3) return 1;
    const QvAtomBase* atoms[2] = {nullptr, nullptr};
    const QvBondBase* bonds[2] = {nullptr, nullptr};
    unsigned count = 0;
    BondIter it(end.GetBonds());
    for (; it->IsValid() && count < 2; it->Next()) {
      const QvAtomBase* nbr = it->Target()->GetNbr(&end);
      if (nbr == nullptr || nbr == &partner) continue;
      atoms[count] = nbr;
      bonds[count++] = it->Target();
    }
    if (count < 2) return 1;
    if (AreTwinLeaves(*atoms[0], *bonds[0], *atoms[1], *bonds[1])) return 0;
    apart_.push_back({atoms[0], atoms[1]});
    return 1;
  }

  std::vector<uint64_t> label_, next_, sorted_;
  std::vector<uint32_t> start_, fill_, adjacency_;
  std::vector<unsigned> heavy_;
  std::vector<std::pair<unsigned, unsigned>> pairs_;
  std::vector<uint8_t> ringPairs_, ringBond_, hydrogenBonds_, marks_;
  std::vector<unsigned> queue_;
  bool bridgingHydrogen_ = false;
  std::vector<std::pair<const QvAtomBase*, const QvAtomBase*>> apart_;
  std::vector<std::pair<QvAtomBase*, int8_t>> atomFlags_;
  std::vector<std::pair<QvBondBase*, bool>> bondFlags_;

 public:
  auto ScratchParts() const {
    return std::tie(label_, next_, sorted_, start_, fill_, adjacency_, heavy_, pairs_, ringPairs_,
                    ringBond_, hydrogenBonds_, marks_, queue_, apart_, atomFlags_, bondFlags_);
  }
};

// One set of buffers per thread, reused from molecule to molecule within kQvKeptScratchBytes.
QuickClasses& QuickClassesOfThread() {
  static thread_local QuickClasses quick;
  return quick;
}

}  // namespace

bool QvPerceiveChirality(QvMolBase& mol, bool carbonOnly) {
  if (mol.HasPerceived(QvPerceived::Chirality)) return true;
  if (!mol.HasPerceived(QvPerceived::Aromaticity)) QvAssignAromaticFlags(mol, 2, true, 0, false);
  mol.SetPerceived(QvPerceived::Chirality, true);
  if (mol.NumAtoms() == 0) return true;
  {
    QuickClasses& quick = QuickClassesOfThread();
    const QvSystem::QvScratchScope trim(quick);
    if (quick.Decide(mol, carbonOnly)) {
      quick.Apply();
      return true;
    }
  }
  QvServiceSymmetryClasses(mol, false, false);
  {
    AtomIter atoms(mol.GetAtoms());
    for (; atoms->IsValid(); atoms->Next())
      PerceiveAtomChirality(*atoms->Target(), carbonOnly, *atoms->Target());
  }
  SmallRingTest rings(mol);
  BondIter bonds(mol.GetBonds());
  for (; bonds->IsValid(); bonds->Next())
    UpdateChirality(*bonds->Target(), IsStereoBond(*bonds->Target(), rings));
  return true;
}

bool Qv3DToAtomStereo(QvMolBase& mol) {
  if (mol.GetDimension() != 3) return false;
  if (QvIsFullyPerceived(mol, QvPerceived::AtomStereo)) return true;
  QvPerceiveChirality(mol, false);
  mol.SetPerceived(QvPerceived::AtomStereo, true);

  const unsigned maxAtomIdx = mol.GetMaxAtomIdx();
  QV_SCRATCH_ARRAY(unsigned char, ringStereo, maxAtomIdx);
  std::fill(ringStereo, ringStereo + maxAtomIdx, 0);
  {
    AtomIter atoms(QvGetRingStereoAtoms(mol));
    for (; atoms->IsValid(); atoms->Next())
      if (atoms->Target()->GetIdx() < maxAtomIdx) ringStereo[atoms->Target()->GetIdx()] = 1;
  }

  bool result = true;
  const QvIsInvertibleNitrogen invertible;
  const QvHasAlphaBetaUnsat conjugated(true);
  AtomIter atoms(mol.GetAtoms());
  for (; atoms->IsValid(); atoms->Next()) {
    QvAtomBase& atom = *atoms->Target();
    const bool handled = atom.IsChiral() || (atom.HasStereoSpecified(QvAtomStereo::Tetra) &&
                                             ringStereo[atom.GetIdx()]);
    if (!handled) {
      ClearAtomStereo(atom);
      continue;
    }
    const std::vector<QvAtomBase*> nbrs = SortedNeighbours(atom);
    if (nbrs.size() != 3 && nbrs.size() != 4) {
      ClearAtomStereo(atom);
      continue;
    }
    double torsion = QvGetAtomDihedral(mol, nbrs[0], &atom, nbrs[1], nbrs[2]);
    if (std::fabs(torsion) < kFlatDihedral) {
      atom.SetStereo(nbrs, QvAtomStereo::Tetra,
                     torsion > 0 ? QvAtomStereo::Right : QvAtomStereo::Left);
      continue;
    }
    if (nbrs.size() == 4 && nbrs[3]->GetAtomicNum() != 1) {
      torsion = QvGetAtomDihedral(mol, nbrs[0], &atom, nbrs[1], nbrs[3]);
      if (std::fabs(torsion) < kFlatDihedral) {
        atom.SetStereo(nbrs, QvAtomStereo::Tetra,
                       torsion > 0 ? QvAtomStereo::Left : QvAtomStereo::Right);
        continue;
      }
    }
    ClearAtomStereo(atom);
    if (atom.GetAtomicNum() == 7 && (invertible(atom) || conjugated(atom))) continue;
    QvSystem::QvErrorHandler::Warning(
        "Qv3DToAtomStereo is unable to perceive atom stereo from a flat geometry on atom %d of "
        "molecule '%s'",
        static_cast<int>(atom.GetIdx()), mol.GetTitle());
    result = false;
  }
  return result;
}

bool Qv3DToBondStereo(QvMolBase& mol, const unsigned char* bondMask) {
  if (mol.GetDimension() == 0) return false;
  if (QvIsFullyPerceived(mol, QvPerceived::BondStereo)) return true;
  QvPerceiveChirality(mol, false);
  mol.SetPerceived(QvPerceived::BondStereo, true);

  std::vector<QvAtomBase*> pair;
  BondIter bonds(mol.GetBonds());
  for (; bonds->IsValid(); bonds->Next()) {
    QvBondBase& bond = *bonds->Target();
    if (bondMask != nullptr && bondMask[bond.GetIdx()] == 0) continue;
    if (bond.HasStereoSpecified(QvBondStereo::CisTrans))
      bond.SetStereo(pair, QvBondStereo::CisTrans, QvBondStereo::Undefined);
    if (!bond.IsChiral()) continue;
    const QvAtomBase* bgn = bond.GetBgn();
    const QvAtomBase* end = bond.GetEnd();
    float bgnPoint[3], endPoint[3];
    mol.GetCoords(bgn, bgnPoint[0], bgnPoint[1], bgnPoint[2]);
    mol.GetCoords(end, endPoint[0], endPoint[1], endPoint[2]);
    const double dx = endPoint[0] - bgnPoint[0], dy = endPoint[1] - bgnPoint[1],
                 dz = endPoint[2] - bgnPoint[2];
    if (dx * dx + dy * dy + dz * dz < kSamePoint2) continue;
    const QvAtomBase* bgnRef = ReferenceNeighbour(mol, *bgn, *end, bgnPoint, endPoint);
    if (bgnRef == nullptr) continue;
    const QvAtomBase* endRef = ReferenceNeighbour(mol, *end, *bgn, endPoint, bgnPoint);
    if (endRef == nullptr) continue;
    const double torsion = std::fabs(QvGetAtomDihedral(mol, bgnRef, bgn, end, endRef));
    unsigned value = QvBondStereo::Undefined;
    if (torsion < kCisLimit) value = QvBondStereo::Cis;
    else if (torsion > kTransLimit) value = QvBondStereo::Trans;
    if (value == QvBondStereo::Undefined) continue;
    pair.assign({const_cast<QvAtomBase*>(bgnRef), const_cast<QvAtomBase*>(endRef)});
    bond.SetStereo(pair, QvBondStereo::CisTrans, value);
  }
  return true;
}

}  // namespace QvChem

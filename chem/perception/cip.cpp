#include "chem/perception/cip.h"

#include <algorithm>
#include <cstdint>
#include <functional>  // std::greater: children sorted before their parents
#include <memory>
#include <unordered_set>
#include <new>  // std::bad_alloc from node storage
#include <vector>

#include "chem/model/atom_base.h"
#include "chem/model/bond_base.h"
#include "chem/model/element_data.h"
#include "chem/perception/hybridization.h"
#include "chem/perception/valence.h"
#include "foundation/error_handler.h"

namespace QvChem {
namespace {

using BondIter = QvSystem::QvOwnedIter<QvBondBase>;

constexpr unsigned kNodeLimit = 131072;
// Sorting and checking the root's children costs the whole digraph, so after the first
// spheres the check runs only when the sphere count has grown by half: a centre in the
// middle of a long chain costs the chain, not its square. A ranking once decided is never
// undone by deeper spheres (the first difference stays where it is), so checking later
// finds the same order.
constexpr unsigned kEverySphereUpTo = 16;
constexpr uint32_t kNone = 0xffffffffu;
constexpr unsigned kKeyScale = 1000;
// An aromatic bond whose order was never assigned (a SMILES read without kekulization).
constexpr unsigned kOpenAromaticOrder = 5;

struct Node {
  const QvAtomBase* atom;  // null for an implicit hydrogen
  unsigned atomicNum;
  // Atomic number times kKeyScale; a duplicate standing for the open aromatic bonds of an
  // atom carries the mean over their partners.
  unsigned key;
  unsigned mass;
  uint32_t parent;
  uint32_t firstChild;
  uint32_t childCount;
  uint32_t branch;  // the root child this node descends from; kNone for the root
  bool expandable;
  bool settled;
  bool changed;  // the subtree grew in this sphere, so the child list needs sorting
};

enum class Outcome { Ranked, Tie, Error };

// The digraph rooted at one atom. Children of a node are contiguous in nodes_; order_
// holds each sibling list's current ranking (highest first) over the same slots. Nothing
// here recurses: comparisons walk paired branches breadth-first, sorting runs over the
// nodes in reverse creation order, so children are always sorted before their parents.
class CIPDigraph {
 public:
  CIPDigraph(const QvAtomBase& root, const QvAtomBase* excluded) : root_(root) {
    Build(excluded);
  }

  Outcome outcome() const { return outcome_; }
  unsigned ChildCount() const { return nodes_.empty() ? 0 : nodes_[0].childCount; }
  const Node& RankedChild(unsigned rank) const {
    return nodes_[order_[nodes_[0].firstChild + rank]];
  }

 private:
  void Build(const QvAtomBase* excluded);
  uint32_t AddNode(const QvAtomBase* atom, uint32_t parent, bool expandable);
  void Expand(uint32_t nodeIdx, std::vector<uint32_t>& nextSphere, unsigned& added);
  bool OnPath(uint32_t nodeIdx, const QvAtomBase* atom) const;
  int CompareValues(const Node& a, const Node& b) const;
  int Compare(uint32_t a, uint32_t b);
  void SortList(uint32_t nodeIdx);
  void SortAll(bool everyList);
  Outcome CheckRootChildren();

  const QvAtomBase& root_;
  std::vector<Node> nodes_;
  std::vector<uint32_t> order_;
  std::vector<std::pair<uint32_t, uint32_t>> pairQueue_;
  std::vector<uint32_t> sortScratch_;
  std::vector<uint32_t> changed_;  // nodes marked changed since the last sort
  std::unordered_set<const QvAtomBase*> hasNode_;  // atoms that have a node
  bool useMass_ = false;
  Outcome outcome_ = Outcome::Error;
};

uint32_t CIPDigraph::AddNode(const QvAtomBase* atom, uint32_t parent, bool expandable) {
  Node node;
  node.atom = atom;
  node.atomicNum = atom != nullptr ? atom->GetAtomicNum() : 1;
  node.key = node.atomicNum * kKeyScale;
  if (atom == nullptr) node.mass = 1;
  else node.mass = atom->GetIsotope() != 0 ? atom->GetIsotope() : QvGetDefaultMass(node.atomicNum);
  node.parent = parent;
  node.firstChild = 0;
  node.childCount = 0;
  node.branch = kNone;
  if (parent != kNone) node.branch = parent == 0 ? static_cast<uint32_t>(nodes_.size())
                                                 : nodes_[parent].branch;
  node.expandable = expandable;
  node.settled = false;
  node.changed = false;
  const uint32_t idx = static_cast<uint32_t>(nodes_.size());
  nodes_.push_back(node);
  if (atom != nullptr) hasNode_.insert(atom);
  order_.push_back(idx);
  return idx;
}

bool CIPDigraph::OnPath(uint32_t nodeIdx, const QvAtomBase* atom) const {
  // An atom without a node yet cannot be on any path: in chains and trees no path is walked.
  if (atom != nullptr && !hasNode_.count(atom)) return false;
  for (uint32_t at = nodeIdx; at != kNone; at = nodes_[at].parent)
    if (nodes_[at].atom == atom) return true;
  return false;
}

void CIPDigraph::Expand(uint32_t nodeIdx, std::vector<uint32_t>& nextSphere, unsigned& added) {
  const QvAtomBase* atom = nodes_[nodeIdx].atom;
  if (atom == nullptr) return;
  const uint32_t parent = nodes_[nodeIdx].parent;
  const QvAtomBase* parentAtom = nodes_[parent].atom;
  const uint32_t first = static_cast<uint32_t>(nodes_.size());
  for (unsigned h = atom->GetImplicitHCount(); h > 0; --h) AddNode(nullptr, nodeIdx, false);
  BondIter bonds(atom->GetBonds());
  unsigned openAromatic = 0, openKeys = 0;
  for (; bonds->IsValid(); bonds->Next()) {
    const QvBondBase* bond = bonds->Target();
    const QvAtomBase* nbr = bond->GetNbr(atom);
    if (nbr == nullptr) continue;
    unsigned order = bond->GetOrder();
    // An open aromatic bond counts as a single bond; the atom then gets one duplicate for
    // its aromatic partners below, as a Kekulé form would give it one for its double bond.
    if (order == kOpenAromaticOrder) {
      order = 1;
      ++openAromatic;
      openKeys += nbr->GetAtomicNum() * kKeyScale;
    }
    if (nbr == parentAtom) {
      // The root's own multiple bonds are left out of the digraph.
      if (parent != 0)
        for (unsigned k = 1; k < order; ++k) AddNode(nbr, nodeIdx, false);
      continue;
    }
    const bool closesRing = OnPath(nodeIdx, nbr);
    for (unsigned k = 0; k < order; ++k) {
      const uint32_t child = AddNode(nbr, nodeIdx, k == 0 && !closesRing);
      if (k == 0 && !closesRing) nextSphere.push_back(child);
    }
  }
  if (openAromatic != 0) {
    const uint32_t duplicate = AddNode(nullptr, nodeIdx, false);
    nodes_[duplicate].atomicNum = openKeys / (openAromatic * kKeyScale);
    nodes_[duplicate].key = openKeys / openAromatic;
    nodes_[duplicate].mass = 0;
  }
  Node& node = nodes_[nodeIdx];
  node.firstChild = first;
  node.childCount = static_cast<uint32_t>(nodes_.size()) - first;
  added += node.childCount;
  if (node.childCount == 0) return;
  for (uint32_t at = nodeIdx; at != kNone && !nodes_[at].changed; at = nodes_[at].parent) {
    nodes_[at].changed = true;
    changed_.push_back(at);
  }
}

int CIPDigraph::CompareValues(const Node& a, const Node& b) const {
  if (a.key != b.key) return a.key > b.key ? 1 : -1;
  if (useMass_ && a.mass != b.mass) return a.mass > b.mass ? 1 : -1;
  return 0;
}

// Positive when branch a ranks above branch b: the nodes themselves, then sphere by sphere
// the sorted child lists of paired nodes, a list that runs out first ranking lower.
int CIPDigraph::Compare(uint32_t a, uint32_t b) {
  if (const int order = CompareValues(nodes_[a], nodes_[b])) return order;
  pairQueue_.clear();
  pairQueue_.emplace_back(a, b);
  for (size_t head = 0; head < pairQueue_.size(); ++head) {
    const Node& x = nodes_[pairQueue_[head].first];
    const Node& y = nodes_[pairQueue_[head].second];
    const uint32_t common = x.childCount < y.childCount ? x.childCount : y.childCount;
    for (uint32_t k = 0; k < common; ++k)
      if (const int order = CompareValues(nodes_[order_[x.firstChild + k]],
                                          nodes_[order_[y.firstChild + k]]))
        return order;
    if (x.childCount != y.childCount) return x.childCount > y.childCount ? 1 : -1;
    const uint32_t xFirst = x.firstChild, yFirst = y.firstChild;
    for (uint32_t k = 0; k < common; ++k)
      pairQueue_.emplace_back(order_[xFirst + k], order_[yFirst + k]);
  }
  return 0;
}

// Each node goes in front of the first node it does not rank below.
void CIPDigraph::SortList(uint32_t nodeIdx) {
  const Node& node = nodes_[nodeIdx];
  if (node.childCount < 2) return;
  const uint32_t first = node.firstChild, count = node.childCount;
  sortScratch_.clear();
  for (uint32_t k = 0; k < count; ++k) {
    const uint32_t candidate = order_[first + k];
    size_t at = 0;
    while (at < sortScratch_.size() && Compare(candidate, sortScratch_[at]) < 0) ++at;
    sortScratch_.insert(sortScratch_.begin() + static_cast<std::ptrdiff_t>(at), candidate);
  }
  for (uint32_t k = 0; k < count; ++k) order_[first + k] = sortScratch_[k];
}

void CIPDigraph::SortAll(bool everyList) {
  auto sortOne = [this, everyList](uint32_t idx) {
    Node& node = nodes_[idx];
    const bool frozen = node.settled || (node.branch != kNone && nodes_[node.branch].settled);
    if (!frozen && (everyList || node.changed)) SortList(idx);
    node.changed = false;
  };
  if (everyList) {
    for (uint32_t idx = static_cast<uint32_t>(nodes_.size()); idx-- > 0;) sortOne(idx);
  } else {
    // Only the lists that grew, children before parents (higher indices first).
    std::sort(changed_.begin(), changed_.end(), std::greater<uint32_t>());
    for (uint32_t idx : changed_) sortOne(idx);
  }
  changed_.clear();
}

Outcome CIPDigraph::CheckRootChildren() {
  const uint32_t count = nodes_[0].childCount;
  if (count == 0) {
    QvSystem::QvErrorHandler::Warning("Internal CIP error: Root tree has no kids.");
    return Outcome::Ranked;
  }
  const uint32_t first = nodes_[0].firstChild;
  bool tie = false;
  int above = 1;  // comparison of the current child with its predecessor; the first has none
  for (uint32_t k = 0; k < count; ++k) {
    int below = 1;  // comparison with the successor; the last has none
    if (k + 1 < count) {
      below = Compare(order_[first + k], order_[first + k + 1]);
      if (below < 0) {
        QvSystem::QvErrorHandler::Warning("Internal CIP error: Sorted tree is out of order.");
        return Outcome::Error;
      }
      if (below == 0) tie = true;
    }
    if (below > 0 && above > 0) nodes_[order_[first + k]].settled = true;
    above = below;
  }
  return tie ? Outcome::Tie : Outcome::Ranked;
}

void CIPDigraph::Build(const QvAtomBase* excluded) {
  try {
    AddNode(&root_, kNone, false);
  } catch (const std::bad_alloc&) {
    QvSystem::QvErrorHandler::Warning("Internal CIP error: Root tree cannot be allocated.");
    return;
  }
  unsigned nodeCount = 1;
  try {
    std::vector<uint32_t> sphere;
    for (unsigned h = root_.GetImplicitHCount(); h > 0; --h) sphere.push_back(AddNode(nullptr, 0, true));
    BondIter bonds(root_.GetBonds());
    for (; bonds->IsValid(); bonds->Next()) {
      const QvAtomBase* nbr = bonds->Target()->GetNbr(&root_);
      if (nbr == nullptr) continue;
      if (nbr == excluded && bonds->Target()->GetOrder() == 2) continue;
      sphere.push_back(AddNode(nbr, 0, true));
    }
    nodes_[0].firstChild = 1;
    nodes_[0].childCount = static_cast<uint32_t>(nodes_.size()) - 1;
    nodes_[0].changed = true;
    changed_.push_back(0);
    std::vector<uint32_t> nextSphere;
    unsigned spheres = 0, nextCheck = 1;
    bool checked = true;
    for (;;) {
      if (nodeCount > kNodeLimit) {
        if (!checked) {
          SortAll(false);
          outcome_ = CheckRootChildren();
          if (outcome_ != Outcome::Tie) return;
        }
        QvSystem::QvErrorHandler::Warning(
            "Internal CIP error: node limit reached for atom IDX: %d, NODES: %d",
            static_cast<int>(root_.GetIdx()), static_cast<int>(nodeCount));
        outcome_ = Outcome::Tie;
        return;
      }
      unsigned added = 0;
      nextSphere.clear();
      for (uint32_t nodeIdx : sphere) {
        const Node& node = nodes_[nodeIdx];
        if (node.settled || (node.branch != kNone && nodes_[node.branch].settled)) continue;
        Expand(nodeIdx, nextSphere, added);
      }
      if (added == 0) {
        // Rule 1 first, as at every sphere: mass numbers only break what it leaves tied.
        if (!checked) {
          SortAll(false);
          outcome_ = CheckRootChildren();
          if (outcome_ != Outcome::Tie) return;
        }
        useMass_ = true;
        SortAll(true);
        outcome_ = CheckRootChildren();
        return;
      }
      checked = ++spheres >= nextCheck;
      if (checked) {
        SortAll(false);
        outcome_ = CheckRootChildren();
        if (outcome_ != Outcome::Tie) return;
        nextCheck = spheres < kEverySphereUpTo ? spheres + 1 : spheres + spheres / 2;
      }
      nodeCount += added;
      sphere.swap(nextSphere);
    }
  } catch (const std::bad_alloc&) {
    QvSystem::QvErrorHandler::Warning(
        "Internal CIP error: node cannot be allocated for atom IDX: %d, NODES: %d",
        static_cast<int>(root_.GetIdx()), static_cast<int>(nodeCount));
    outcome_ = Outcome::Error;
  }
}

bool CheckAromaticity(const QvMolBase& mol) {
  if (mol.HasPerceived(QvPerceived::Aromaticity)) return true;
  QvSystem::QvErrorHandler::Warning("The aromaticity of the molecule needs to be perceived first.");
  return false;
}

unsigned CountBonds(const QvAtomBase& atom) {
  unsigned count = 0;
  BondIter bonds(atom.GetBonds());
  for (; bonds->IsValid(); bonds->Next())
    if (bonds->Target()->GetNbr(&atom) != nullptr) ++count;
  return count;
}

// The neighbours of a centre in CIP rank order, highest first, and whether leaving out an
// implicit hydrogen made the list an odd permutation of the full ranking.
bool RankedNeighbours(const QvAtomBase& atom, std::vector<QvAtomBase*>& ranked, bool& flipped) {
  unsigned count = CountBonds(atom);
  if (atom.GetAtomicNum() == 7 || atom.GetAtomicNum() == 15) count += atom.GetImplicitHCount();
  if (count != 3 && count != 4) return false;
  const CIPDigraph digraph(atom, nullptr);
  if (digraph.outcome() != Outcome::Ranked) return false;
  ranked.clear();
  flipped = false;
  for (unsigned rank = 0; rank < digraph.ChildCount(); ++rank) {
    const Node& child = digraph.RankedChild(rank);
    if (child.atom != nullptr) ranked.push_back(const_cast<QvAtomBase*>(child.atom));
    else if (rank == 0 || rank == 2) flipped = !flipped;
  }
  return true;
}

}  // namespace

unsigned QvPerceiveAtomCIPStereo(const QvMolBase& mol, const QvAtomBase& atom) {
  if (!CheckAromaticity(mol)) return QvCIPAtom::Undefined;
  if (!QvIsNormalValence(atom) || QvComputeAtomHybridization(atom) == 2) return QvCIPAtom::None;
  std::vector<QvAtomBase*> ranked;
  bool flipped = false;
  if (!RankedNeighbours(atom, ranked, flipped)) return QvCIPAtom::None;
  switch (atom.GetStereo(ranked, QvAtomStereo::Tetra)) {
    case QvAtomStereo::Right: return flipped ? QvCIPAtom::S : QvCIPAtom::R;
    case QvAtomStereo::Left: return flipped ? QvCIPAtom::R : QvCIPAtom::S;
    default: return QvCIPAtom::Undefined;
  }
}

unsigned QvPerceiveBondCIPStereo(const QvMolBase& mol, const QvBondBase& bond) {
  if (!CheckAromaticity(mol)) return QvCIPBond::Undefined;
  if (bond.IsAromatic()) return QvCIPBond::None;
  // Only a double bond can be a stereo bond; every other bond was reported undefined after
  // two digraphs were built for nothing.
  if (bond.GetOrder() != 2) return QvCIPBond::None;
  const QvAtomBase* ends[2] = {bond.GetBgn(), bond.GetEnd()};
  if (ends[0] == nullptr || ends[1] == nullptr) return QvCIPBond::None;
  std::vector<QvAtomBase*> pair;
  bool flipped = false;
  for (int side = 0; side < 2; ++side) {
    const QvAtomBase& end = *ends[side];
    const unsigned explicitCount = CountBonds(end);
    if (explicitCount != 2 && explicitCount != 3) return QvCIPBond::None;
    const CIPDigraph digraph(end, bond.GetOrder() == 2 ? ends[1 - side] : nullptr);
    if (digraph.outcome() != Outcome::Ranked || digraph.ChildCount() == 0) return QvCIPBond::None;
    unsigned rank = 0;
    if (digraph.RankedChild(0).atom == nullptr) {
      rank = 1;
      flipped = !flipped;
    }
    if (rank >= digraph.ChildCount() || digraph.RankedChild(rank).atom == nullptr)
      return QvCIPBond::None;
    pair.push_back(const_cast<QvAtomBase*>(digraph.RankedChild(rank).atom));
  }
  switch (bond.GetStereo(pair, QvBondStereo::CisTrans)) {
    case QvBondStereo::Cis: return flipped ? QvCIPBond::E : QvCIPBond::Z;
    case QvBondStereo::Trans: return flipped ? QvCIPBond::Z : QvCIPBond::E;
    default: return QvCIPBond::Undefined;
  }
}

bool QvSetCIPStereo(QvMolBase&, QvAtomBase& atom, unsigned code) {
  if (code != QvCIPAtom::S && code != QvCIPAtom::R) return false;
  std::vector<QvAtomBase*> ranked;
  bool flipped = false;
  if (!RankedNeighbours(atom, ranked, flipped)) return false;
  unsigned value = code == QvCIPAtom::S ? QvAtomStereo::Left : QvAtomStereo::Right;
  if (flipped) value = value == QvAtomStereo::Left ? QvAtomStereo::Right : QvAtomStereo::Left;
  return atom.SetStereo(ranked, QvAtomStereo::Tetra, value);
}

}  // namespace QvChem

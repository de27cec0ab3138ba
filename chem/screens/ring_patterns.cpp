#include "chem/screens/ring_patterns.h"

#include <algorithm>
#include <array>
#include <limits>
#include <memory>
#include <set>
#include <string>

#include "chem/screens/element_sets.h"
#include "chem/screens/screen_pattern.h"
#include "chem/screens/screen_search.h"
#include "chem/screens/screen_setter.h"
#include "foundation/container_iterators.h"
#include "foundation/kept_scratch.h"

namespace QvChem {

namespace {

constexpr int kSmallestRing = 3;
constexpr int kLargestRing = 30;
constexpr int kRingMatchLimit = 4096;

struct RingPattern {
  std::unique_ptr<QvSubSearch> search;
  std::unique_ptr<QvScreenSearch> compiled;  // for molecules with a screen target
};
using RingPatternTable = std::array<RingPattern, kLargestRing - kSmallestRing + 1>;

RingPatternTable MakeRingPatterns() {
  RingPatternTable table;
  for (int size = kSmallestRing; size <= kLargestRing; ++size) {
    std::string smarts = "*1";
    for (int k = 1; k < size; ++k) smarts += "~*";
    smarts += "~1";
    auto search = std::make_unique<QvSubSearch>(smarts.c_str());
    search->SetMaxMatches(kRingMatchLimit);
    auto compiled = std::make_unique<QvScreenSearch>(*search, false);
    table[size - kSmallestRing] = {std::move(search), std::move(compiled)};
  }
  return table;
}

const RingPattern* GetRingPatternEntry(int size) {
  if (size < kSmallestRing || size > kLargestRing) return nullptr;
  static const RingPatternTable table = MakeRingPatterns();
  return &table[size - kSmallestRing];
}

// The target of mol when the compiled ring search can answer on it.
QvScreenTarget* RingTarget(const RingPattern& pattern, const QvMolBase& mol) {
  QvScreenTarget* target = QvScreenTarget::Find(mol);
  if (!target || !pattern.compiled->IsCompiled() || pattern.compiled->NeedsSearch(*target))
    return nullptr;
  return target;
}

QvAtomBondSet MakeRing(std::vector<QvAtomBase*>& atoms) {
  // Bond k joins atom k and atom k + 1, the last closing the ring: the pattern lists its
  // ring-closure bond first.
  std::vector<QvBondBase*> bonds;
  bonds.reserve(atoms.size());
  for (std::size_t k = 0; k < atoms.size(); ++k)
    bonds.push_back(atoms[k]->GetBond(atoms[(k + 1) % atoms.size()]));
  QvAtomBondSet ring;
  ring.AddAtoms(atoms);
  ring.AddBonds(bonds);
  return ring;
}

// The rings in the ring pattern's match order; with anyOrder, in whatever order the target's
// walk meets them (each ring once, its atoms still consecutive).
void FindRings(const QvMolBase& mol, unsigned size, std::vector<QvAtomBondSet>& rings,
               bool anyOrder) {
  const RingPattern* pattern =
      GetRingPatternEntry(size <= kLargestRing ? static_cast<int>(size) : 0);
  if (!pattern) return;
  std::vector<QvAtomBase*> atoms;
  if (QvScreenTarget* target = RingTarget(*pattern, mol)) {
    auto add = [&](const unsigned* match) {
      atoms.clear();
      for (unsigned k = 0; k < size; ++k)
        atoms.push_back(const_cast<QvAtomBase*>(target->GetAtom(match[k])));
      rings.push_back(MakeRing(atoms));
      return true;
    };
    if (anyOrder)
      pattern->compiled->ForEachAtomSet(*target, add);
    else
      pattern->compiled->ForEachUnique(*target, add);
    return;
  }
  QvOwnedIter<QvMatchBase> match(pattern->search->Match(mol, true));
  for (; match->IsValid(); match->Next()) {
    atoms.clear();
    QvOwnedIter<QvAtomBase> atom(match->Target()->GetTargetAtoms());
    for (; atom->IsValid(); atom->Next()) atoms.push_back(atom->Target());
    rings.push_back(MakeRing(atoms));
  }
}

unsigned CountRingAtoms(const QvMolBase& mol) {
  unsigned count = 0;
  if (const QvScreenTarget* target = QvScreenTarget::Find(mol)) {
    for (unsigned idx : target->GetAtomOrder()) count += target->IsRingAtom(idx) ? 1 : 0;
    return count;
  }
  QvForEachAtom(mol, [&](const QvAtomBase& atom) { count += atom.IsInRing() ? 1 : 0; });
  return count;
}

unsigned RingBondCount(const QvAtomBase& atom) {
  unsigned count = 0;
  for (QvOwnedIter<QvBondBase> bond(atom.GetBonds()); bond->IsValid(); bond->Next())
    count += bond->Target()->IsInRing() ? 1 : 0;
  return count;
}

unsigned CountRingAtomsWithMoreRingBondsThan(const QvMolBase& mol, unsigned limit) {
  unsigned count = 0;
  if (const QvScreenTarget* target = QvScreenTarget::Find(mol)) {
    for (unsigned idx : target->GetAtomOrder())
      if (target->IsRingAtom(idx) && target->GetRingBondCount(idx) > limit) ++count;
    return count;
  }
  QvForEachAtom(mol, [&](const QvAtomBase& atom) {
    if (atom.IsInRing() && RingBondCount(atom) > limit) ++count;
  });
  return count;
}

}  // namespace

const QvSubSearch* QvGetRingPattern(int size) {
  const RingPattern* pattern = GetRingPatternEntry(size);
  return pattern ? pattern->search.get() : nullptr;
}

const std::vector<QvAtomBondSet>& QvScreenRingsOfSize(const QvMolBase& mol, unsigned size,
                                                      std::vector<QvAtomBondSet>& storage) {
  if (QvScreenTarget* target = QvScreenTarget::Find(mol)) {
    bool known = false;
    if (std::vector<QvAtomBondSet>* rings = target->RingsOfSize(size, known)) {
      if (!known) FindRings(mol, size, *rings, true);
      return *rings;
    }
  }
  storage.clear();
  FindRings(mol, size, storage, false);
  return storage;
}

bool QvScreenRingIndicesOfSize(const QvMolBase& mol, unsigned size, std::vector<unsigned>& atoms,
                               std::vector<unsigned>& bonds) {
  const RingPattern* pattern =
      GetRingPatternEntry(size <= kLargestRing ? static_cast<int>(size) : 0);
  QvScreenTarget* target = pattern ? QvScreenTarget::Find(mol) : nullptr;
  if (!target) return false;
  atoms.clear();
  bonds.clear();
  // The walk FindRings takes for the target's kept rings, so that the same cycles come out.
  if (RingTarget(*pattern, mol)) {
    pattern->compiled->ForEachAtomSet(*target, [&](const unsigned* match) {
      atoms.insert(atoms.end(), match, match + size);
      return true;
    });
  } else {
    QvOwnedIter<QvMatchBase> match(pattern->search->Match(mol, true));
    for (; match->IsValid(); match->Next()) {
      QvOwnedIter<QvAtomBase> atom(match->Target()->GetTargetAtoms());
      for (; atom->IsValid(); atom->Next()) atoms.push_back(atom->Target()->GetIdx());
    }
  }
  // The first bond in the atom's bond order to the next atom, as GetBond finds it.
  bonds.reserve(atoms.size());
  for (std::size_t first = 0; first + size <= atoms.size(); first += size)
    for (std::size_t k = 0; k < size; ++k) {
      const unsigned next = atoms[first + (k + 1) % size];
      unsigned count = 0;
      const QvScreenTarget::Adjacent* nbrs = target->GetNeighbours(atoms[first + k], count);
      unsigned n = 0;
      while (n + 1 < count && nbrs[n].nbr != next) ++n;
      bonds.push_back(nbrs[n].bond);
    }
  return true;
}

std::vector<QvAtomBondSet> QvGetRingVectorOfSize(const QvMolBase& mol, unsigned size) {
  std::vector<QvAtomBondSet> rings;
  FindRings(mol, size, rings, false);
  return rings;
}

QvSystem::QvIterBase<QvAtomBondSet>* QvGetRingsOfSize(const QvMolBase& mol, unsigned size) {
  return new QvSystem::QvVectorCacheIter<QvAtomBondSet>(QvGetRingVectorOfSize(mol, size));
}

namespace {

// Counts the distinct atom sets of the simple cycles of one size, at most kRingMatchLimit, as
// the ring pattern's unique matches do, without walking every embedding: each cycle is
// rooted at its lowest atom and walked in one direction, and a walk goes on only while it can
// still close within the remaining steps.
class CycleCounter {
 public:
  CycleCounter(const QvMolBase& mol, unsigned size) : size_(size) {
    std::vector<int> local(mol.GetMaxAtomIdx(), -1);
    QvForEachAtom(mol, [&](const QvAtomBase& atom) {
      if (!atom.IsInRing()) return;
      local[atom.GetIdx()] = static_cast<int>(neighbours_.size());
      neighbours_.emplace_back();
    });
    QvForEachBond(mol, [&](const QvBondBase& bond) {
      if (!bond.IsInRing()) return;
      const int a = local[bond.GetBgn()->GetIdx()], b = local[bond.GetEnd()->GetIdx()];
      if (a < 0 || b < 0 || a == b) return;
      neighbours_[a].push_back(b);
      neighbours_[b].push_back(a);
    });
    for (auto& list : neighbours_) std::sort(list.begin(), list.end());
    distance_.assign(neighbours_.size(), kFar);
    onPath_.assign(neighbours_.size(), 0);
  }

  unsigned Count() {
    for (int root = 0; root < static_cast<int>(neighbours_.size()) && count_ < kRingMatchLimit;
         ++root) {
      root_ = root;
      MeasureDistances();
      path_.assign(1, root);
      onPath_[root] = 1;
      Extend(root);
      onPath_[root] = 0;
      for (int atom : reached_) distance_[atom] = kFar;
    }
    return count_;
  }

 private:
  static constexpr unsigned kFar = ~0u;

  // Distances from the root over atoms above it, as far as a cycle of the size can reach.
  void MeasureDistances() {
    reached_.assign(1, root_);
    distance_[root_] = 0;
    for (std::size_t head = 0; head < reached_.size(); ++head) {
      const int atom = reached_[head];
      if (distance_[atom] * 2 >= size_) continue;
      for (int next : neighbours_[atom])
        if (next > root_ && distance_[next] == kFar) {
          distance_[next] = distance_[atom] + 1;
          reached_.push_back(next);
        }
    }
  }

  void Extend(int atom) {
    const unsigned steps = static_cast<unsigned>(path_.size());  // atoms on the path
    for (int next : neighbours_[atom]) {
      if (count_ >= kRingMatchLimit) return;
      if (steps == size_) {
        // Closing: one direction only (second atom below the last).
        if (next == root_ && path_[1] < atom) Found();
        continue;
      }
      if (next <= root_ || onPath_[next] || distance_[next] > size_ - steps) continue;
      path_.push_back(next);
      onPath_[next] = 1;
      Extend(next);
      onPath_[next] = 0;
      path_.pop_back();
    }
  }

  // A cycle with a chord shares its atom set with other cycles: those count once.
  void Found() {
    unsigned edges = 0;
    for (int atom : path_)
      for (int next : neighbours_[atom]) edges += onPath_[next] ? 1 : 0;
    if (edges / 2 == size_) {
      ++count_;
      return;
    }
    std::vector<int> atoms = path_;
    std::sort(atoms.begin(), atoms.end());
    if (chorded_.insert(std::move(atoms)).second) ++count_;
  }

  unsigned size_;
  std::vector<std::vector<int>> neighbours_;
  std::vector<unsigned> distance_;
  std::vector<char> onPath_;
  std::vector<int> reached_;
  std::vector<int> path_;
  std::set<std::vector<int>> chorded_;
  int root_ = 0;
  unsigned count_ = 0;
};

}  // namespace

unsigned QvCountRingsOfSize(const QvMolBase& mol, unsigned size) {
  if (size < kSmallestRing || size > kLargestRing) return 0;
  QvScreenTarget* target = QvScreenTarget::Find(mol);
  bool known = false;
  unsigned* kept = target ? target->RingCount(size, known) : nullptr;
  if (kept && known) return *kept;
  unsigned count = 0;
  if (CountRingAtoms(mol) >= size) {
    // On a small target the ring pattern counts the same distinct atom sets (at most its
    // limit, as the cycle counter) with one-word sets.
    const RingPattern* pattern = GetRingPatternEntry(static_cast<int>(size));
    QvScreenTarget* small = target && target->IsSmall() ? RingTarget(*pattern, mol) : nullptr;
    // Most sizes have no cycle at all, which the target's cycle marks tell at once.
    if (small && small->RingSizeWord(size) == 0)
      count = 0;
    else
      count = small ? pattern->compiled->CountUnique(*small) : CycleCounter(mol, size).Count();
  }
  if (kept) *kept = count;
  return count;
}

unsigned QvCountQueryRingsOfSize(const QvQMolBase& query, unsigned size) {
  std::vector<const QvQMolBase*> alternatives;
  if (QvGetRecursiveOrAlternatives(alternatives, query) != 0) {
    unsigned result = std::numeric_limits<unsigned>::max();
    for (const QvQMolBase* alternative : alternatives)
      result = std::min(result, QvCountQueryRingsOfSize(*alternative, size));
    return result;
  }
  return QvCountRingsOfSize(query, size);
}

bool QvHasRingOfListedSize(const QvMolBase& mol, unsigned systemCount,
                           const std::uint32_t* ringSystemOf, const std::vector<unsigned>& sizes) {
  if (systemCount == 0 || sizes.empty() || !ringSystemOf) return false;
  const unsigned smallest = *std::min_element(sizes.begin(), sizes.end());
  if (CountRingAtoms(mol) < smallest) return false;
  thread_local std::vector<unsigned> systemSizes;  // a thread's scratch
  const QvSystem::QvScratchScope trim(systemSizes);
  systemSizes.assign(systemCount + 1, 0);
  const unsigned maxIdx = mol.GetMaxAtomIdx();
  QvForEachAtom(mol, [&](const QvAtomBase& atom) {
    const unsigned idx = atom.GetIdx();
    if (idx < maxIdx && ringSystemOf[idx] >= 1 && ringSystemOf[idx] <= systemCount)
      ++systemSizes[ringSystemOf[idx]];
  });
  const unsigned largest = *std::max_element(systemSizes.begin(), systemSizes.end());
  if (largest < smallest) return false;
  for (unsigned size : sizes) {
    if (size > largest) continue;
    const RingPattern* pattern =
        GetRingPatternEntry(size <= kLargestRing ? static_cast<int>(size) : 0);
    if (!pattern) continue;
    if (QvScreenTarget* target = RingTarget(*pattern, mol)) {
      if (pattern->compiled->Exists(*target)) return true;
    } else if (pattern->search->SingleMatch(mol)) {
      return true;
    }
  }
  return false;
}

unsigned QvCountRingAtomsWith3RingBonds(const QvMolBase& mol) {
  return CountRingAtomsWithMoreRingBondsThan(mol, 2);
}

unsigned QvCountRingAtomsWith4RingBonds(const QvMolBase& mol) {
  return CountRingAtomsWithMoreRingBondsThan(mol, 3);
}

bool QvHasBridgedRingOrHighDegreeRingAtom(const QvMolBase& mol) {
  // Kept verbatim, default bonds and the doubled "~~" included: they fix which skeletons
  // count as bridged.
  static const QvScreenPattern bridged1("*1~*~*~2~*~*~*~1~*~2");
  static const QvScreenPattern bridged2("*1~*2~*~*(~*~2)~*~*1");
  static const QvScreenPattern bridged3("*1~*~*~2*~*~1~*~2");
  static const QvScreenPattern bridged4("*1~*~*~2~*~*~*~1~*~*~2");
  static const QvScreenPattern bridged5("*1~*~*~2~*~*~*(~*~1)~*~2");
  static const QvScreenPattern bridged6("*1~*~*~*~~2*~*~*~*(~*~1)~*~2");
  if (QvScreenTarget* target = QvScreenTarget::Find(mol)) {
    for (unsigned idx : target->GetAtomOrder())
      if (target->IsRingAtom(idx) && target->GetHvyDegree(idx) > 4) return true;
  } else if (QvCount(mol, QvHighDegreeRingAtom()) > 0) {
    return true;
  }
  // Each skeleton is two cycles sharing atoms: its match lies in one ring system that is more
  // than a single cycle, where some ring atom has three ring bonds.
  if (CountRingAtomsWithMoreRingBondsThan(mol, 2) == 0) return false;
  for (const QvScreenPattern* pattern :
       {&bridged1, &bridged2, &bridged3, &bridged4, &bridged5, &bridged6})
    if (pattern->Matches(mol)) return true;
  return false;
}

}  // namespace QvChem

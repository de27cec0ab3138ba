/*
 * Finds embeddings of a pattern in a target by backtracking over a flat list of plan steps: Start
 * picks any target atom for a new piece, Extend follows a bond from a placed atom, Closure checks
 * a bond between two placed atoms. Cheap screens reject hopeless targets first. SearchRun keeps
 * the state of one call in arrays made for that call, so the search object stays unchanged. A full
 * match records embeddings, a single match stops at the first, and an atom match places the first
 * pattern atom itself and runs the remaining steps on sparse storage. The target checks only log
 * warnings and do not alter the result.
 */
#include "chem/smiles/matcher.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "chem/model/atom_base.h"
#include "chem/model/bond_base.h"
#include "chem/model/chem_predicates.h"  // QvIsHeavy, QvIsHydrogen, QvHasOrder
#include "chem/model/mol_base.h"
#include "chem/model/geometry.h"       // QvAbsDihedral
#include "chem/perception/hybridization.h"  // QvComputeAtomHybridization
#include "chem/perception/hydrogens.h"      // QvHasExplicitHydrogens, QvHasImplicitHydrogens
#include "chem/perception/ring_sizes.h"     // QvBondIsInRingOfAtMost
#include "chem/perception/rings.h"          // QvDetermineComponents, QvDetermineRingSystems
#include "chem/smiles/match_checks.h"
#include "chem/smiles/match_records.h"
#include "chem/smiles/search_plan.h"
#include "chem/smiles/subsearch.h"
#include "foundation/container_iterators.h"  // QvVectorOwnedPtrIter
#include "foundation/empty_iterator.h"
#include "foundation/error_handler.h"
#include "foundation/scratch_array.h"

namespace QvChem {

namespace {

// Compared with maxMatches to tell whether the limit was left at this value; only then does
// reaching it give a warning.
constexpr int kDefaultMaxMatches = 1024;
constexpr double kPi = 3.14159265358979323846;

using QvSystem::QvOwnedIter;

// A bond as seen from one target atom, with the atom at its other end already looked up, so that
// retries need not ask the bond again.
struct Adjacent {
  QvBondBase* bond;
  QvAtomBase* nbr;
};

// The per-call working storage; the arrays themselves live in the frame of the caller of
// WithStorage, so nothing of one call reaches the search object.
// In sparse storage (the anchored matches of recursive terms, one per target atom) used,
// adjacencyStart, adjacencyCount, adjacency and targetAtoms are null and the run keeps
// what it visits in containers of its own, so a call costs what it explores rather than
// the size of the target.
struct Storage {
  QvAtomBase** atomMap;    // by pattern atom index
  QvBondBase** bondMap;    // by pattern bond index
  unsigned char* used;     // by target atom index
  uint32_t* components;    // by target atom index, when the pattern groups components
  unsigned componentCount;
  int32_t* adjacencyStart;  // by target atom index; -1 until the atom's bonds are read
  uint32_t* adjacencyCount;
  Adjacent* adjacency;
  unsigned adjacencyCapacity;
  QvAtomBase** targetAtoms;  // in target order, read on the first start step
  unsigned numTargetAtoms;
  bool targetAtomsRead;
  uint32_t* positions;  // next candidate per plan step
};

// A missing expression counts as a failed test. Undetermined passes, since terms that depend on
// the mapping are settled in StereoHolds or Complete.
bool IsFalse(const QvExprBase* expr, const QvAtomBase* atom) {
  return !expr || expr->IsEquivalent(atom) == QvExprFalse;
}

bool IsFalse(const QvExprBase* expr, const QvBondBase* bond) {
  return !expr || expr->IsEquivalent(bond) == QvExprFalse;
}

// Keeps the scratch arrays from having length zero when a molecule has no atoms or bonds.
unsigned AtLeastOne(unsigned count) { return count ? count : 1u; }

// Makes the arrays of one search of target (stack when small, heap otherwise), fills the
// components when the pattern needs them, and runs body on them.
template <class F>
auto WithStorage(const QvSubSearchImpl& search, const QvMolBase& target, std::size_t numSteps,
                 F&& body) {
  const unsigned patternAtoms = AtLeastOne(search.pattern.GetMaxAtomIdx());
  const unsigned patternBonds = AtLeastOne(search.pattern.GetMaxBondIdx());
  const unsigned targetAtoms = AtLeastOne(target.GetMaxAtomIdx());
  // Each bond is listed once from either end, so a target with 10 bond indices needs at most 20
  // entries.
  const unsigned adjacencyCapacity = 2 * target.GetMaxBondIdx();
  const bool grouped = !search.componentGroups.empty();
  QV_SCRATCH_ARRAY(QvAtomBase*, atomMap, patternAtoms);
  QV_SCRATCH_ARRAY(QvBondBase*, bondMap, patternBonds);
  QV_SCRATCH_ARRAY(unsigned char, used, targetAtoms);
  QV_SCRATCH_ARRAY(uint32_t, components, grouped ? targetAtoms : 1u);
  QV_SCRATCH_ARRAY(int32_t, adjacencyStart, targetAtoms);
  QV_SCRATCH_ARRAY(uint32_t, adjacencyCount, targetAtoms);
  QV_SCRATCH_ARRAY(Adjacent, adjacency, AtLeastOne(adjacencyCapacity));
  QV_SCRATCH_ARRAY(QvAtomBase*, atomList, targetAtoms);
  QV_SCRATCH_ARRAY(uint32_t, positions, AtLeastOne(static_cast<unsigned>(numSteps)));
  // Only these arrays need a start value: null means unplaced and 0 unused. Positions, adjacency
  // counts and the atom list are written before they are read.
  std::memset(atomMap, 0, sizeof(QvAtomBase*) * patternAtoms);
  std::memset(bondMap, 0, sizeof(QvBondBase*) * patternBonds);
  std::memset(used, 0, targetAtoms);
  // Filling with 0xff bytes makes every int32_t equal to -1, the mark for bonds not read yet.
  std::memset(adjacencyStart, 0xff, sizeof(int32_t) * targetAtoms);
  Storage storage{atomMap,   bondMap,           used,     components,
                  0,         adjacencyStart,    adjacencyCount, adjacency,
                  adjacencyCapacity, atomList, 0, false,
                  positions};
  if (grouped) storage.componentCount = QvDetermineComponents(target, components);
  // The arrays end with this frame, so body must not let pointers to them escape through its
  // result.
  return body(storage);
}

template <class F>
auto WithSparseStorage(const QvSubSearchImpl& search, const QvMolBase& target,
                       std::size_t numSteps, F&& body) {
  // Only arrays of the pattern's size are made here. The null pointers in the Storage below are
  // what switch SearchRun to its own containers.
  const unsigned patternAtoms = AtLeastOne(search.pattern.GetMaxAtomIdx());
  const unsigned patternBonds = AtLeastOne(search.pattern.GetMaxBondIdx());
  QV_SCRATCH_ARRAY(QvAtomBase*, atomMap, patternAtoms);
  QV_SCRATCH_ARRAY(QvBondBase*, bondMap, patternBonds);
  QV_SCRATCH_ARRAY(uint32_t, positions, AtLeastOne(static_cast<unsigned>(numSteps)));
  std::memset(atomMap, 0, sizeof(QvAtomBase*) * patternAtoms);
  std::memset(bondMap, 0, sizeof(QvBondBase*) * patternBonds);
  // Component numbers are a property of the whole target; rare in recursive terms.
  std::vector<uint32_t> components;
  Storage storage{atomMap, bondMap, nullptr, nullptr, 0,     nullptr,  nullptr,
                  nullptr, 0,       nullptr, 0,       false, positions};
  if (!search.componentGroups.empty()) {
    components.resize(AtLeastOne(target.GetMaxAtomIdx()));
    // The vector is declared outside this block because body still reads the numbers through the
    // storage.
    storage.components = components.data();
    storage.componentCount = QvDetermineComponents(target, components.data());
  }
  return body(storage);
}

// One backtracking search over a flat plan. Every placement is undone on the way back, so
// the maps hold exactly the current partial match.
class SearchRun {
 public:
  SearchRun(const QvSubSearchImpl& search, const QvMolBase& target, int mode,
            std::vector<QvMatchBase*>* out, Storage& storage)
      : search_(search),
        plans_(search.plans),
        target_(target),
        mode_(mode),
        out_(out),
        s_(storage),
        limit_(out && search.maxMatches > 0 ? static_cast<std::size_t>(search.maxMatches) : 0) {
    // Looked up once, in the order of atomStereoAtoms, because StereoHolds needs them at each
    // depth it checks. Entry k of both lists must stay the same atom.
    for (const QvQAtomBase* atom : search.atomStereoAtoms)
      stereoExprs_.push_back(QvGetPatternExpr(*atom));
  }

  // For the match plan, when only atom sets count (unique matches, or whether one exists):
  // a piece identical to an earlier piece takes its start atom after that piece's in target
  // order. Any match can have its identical pieces swapped into that order, so no atom set
  // is lost, while the n! orders of n repeated pieces are not all tried. Pieces are linked
  // only through component groups, reaction roles and stereo, which turn this off.
  void OrderIdenticalPieces() {
    if (mode_ == QvMatchMode::All || !search_.componentGroups.empty() ||
        !search_.reactionRoles.empty() || !search_.atomStereoAtoms.empty() ||
        !search_.bondStereoBonds.empty() || !search_.neighbourElementAtoms.empty())
      return;
    identical_ = &plans_.identicalPiece;
  }

  // Runs steps[first..] with the earlier steps already placed.
  bool Run(const std::vector<const QvSearchStep*>& steps, std::size_t first) {
    // A loop with an explicit depth instead of recursion. While entering is true, depth was just
    // reached and gets checked and set up; while it is false, the step before is undone and tries
    // its next candidate. The result is true only in Exists mode on a hit; in the other modes the
    // loop ends with false and the matches are in out_.
    const std::size_t numSteps = steps.size();
    std::size_t depth = first;
    bool entering = true;
    for (;;) {
      if (entering) {
        // Checked on entry, so the search ends as soon as the last allowed match was recorded and
        // does not explore further.
        if (limit_ && out_->size() >= limit_) return false;
        if (!StereoHolds()) {
          entering = false;
        } else if (depth == numSteps) {
          // After a recorded match the search goes back as if it had failed, which is how the next
          // embedding is found.
          if (Complete() && mode_ == QvMatchMode::Exists) return true;
          entering = false;
        } else if (steps[depth]->kind == QvSearchStepKind::Closure) {
          // A closure has no alternatives: it holds or the search backs up past it, so it needs no
          // position.
          entering = Close(*steps[depth]);
          if (entering) ++depth;
          continue;
        } else {
          const int32_t twin = identical_ && depth < identical_->size() ? (*identical_)[depth] : -1;
          // The twin's position already points past the atom it took. If the earlier piece sits on
          // target atom 3, its position is 4 and this piece starts looking at 4. Without a twin
          // the candidates start at 0.
          s_.positions[depth] = twin >= 0 ? s_.positions[static_cast<size_t>(twin)] : 0;
        }
        if (!entering) continue;
      } else {
        // Everything before first was placed by the caller and is left alone, so backing up to it
        // means that all candidates are used up.
        if (depth == first) return false;
        --depth;
        const QvSearchStep& step = *steps[depth];
        // Nothing was placed by a closure, so it is passed over and the step before it is undone
        // next.
        if (step.kind == QvSearchStepKind::Closure) continue;
        Unplace(step.kind == QvSearchStepKind::Start ? step.first : step.second);
      }
      // The position is kept between visits, so after backing up the step resumes behind the
      // candidate it tried last.
      if (PlaceNext(*steps[depth], s_.positions[depth], Later(depth))) {
        ++depth;
        entering = true;
      } else {
        entering = false;
      }
    }
  }

  // Public so that an anchored search can place its first atom before Run. The map and the used
  // mark must change together, or one target atom could serve two pattern atoms.
  void Place(unsigned patternIdx, QvAtomBase* atom) {
    s_.atomMap[patternIdx] = atom;
    SetUsed(atom->GetIdx(), true);
  }

 private:
  void Unplace(unsigned patternIdx) {
    QvAtomBase* atom = s_.atomMap[patternIdx];
    if (atom) SetUsed(atom->GetIdx(), false);
    // The bond map is not touched here. It is read only from Complete, after the steps on the
    // current path have written their entries.
    s_.atomMap[patternIdx] = nullptr;
  }

  bool IsUsed(unsigned idx) const {
    if (s_.used) return s_.used[idx] != 0;
    // A linear search is enough, as the list holds only placed atoms and so is no longer than the
    // pattern has atoms.
    return std::find(usedList_.begin(), usedList_.end(), idx) != usedList_.end();
  }

  void SetUsed(unsigned idx, bool used) {
    if (s_.used) {
      s_.used[idx] = used ? 1 : 0;
    } else if (used) {
      usedList_.push_back(idx);
    } else {
      auto at = std::find(usedList_.begin(), usedList_.end(), idx);
      if (at != usedList_.end()) {
        *at = usedList_.back();
        // The last entry has filled the gap; order does not matter in this list.
        usedList_.pop_back();
      }
    }
  }

  // The bonds of a target atom in its own bond order, read once per call.
  std::pair<const Adjacent*, uint32_t> Neighbours(const QvAtomBase* atom) {
    const unsigned idx = atom->GetIdx();
    // Sparse form: the map gives the start and count of the atom's run in one shared list. The
    // pointer returned is good only until the next call, which may grow that list, so callers
    // finish with it first.
    if (!s_.adjacencyStart) {
      auto [entry, added] = adjacencyIndex_.try_emplace(idx, 0u, 0u);
      if (added) {
        entry->second.first = static_cast<uint32_t>(adjacencyList_.size());
        QvOwnedIter<QvBondBase> bonds(atom->GetBonds());
        for (; bonds->IsValid(); bonds->Next()) {
          QvBondBase* bond = bonds->Target();
          if (QvAtomBase* nbr = bond->GetNbr(atom)) adjacencyList_.push_back({bond, nbr});
        }
        entry->second.second = static_cast<uint32_t>(adjacencyList_.size()) - entry->second.first;
      }
      return {adjacencyList_.data() + entry->second.first, entry->second.second};
    }
    // Dense form: runs are laid one after the other as atoms are first visited. If the first
    // visited atom has 3 bonds it takes entries 0 to 2, and the next atom starts at 3.
    if (s_.adjacencyStart[idx] < 0) {
      s_.adjacencyStart[idx] = static_cast<int32_t>(adjacencyUsed_);
      uint32_t count = 0;
      QvOwnedIter<QvBondBase> bonds(atom->GetBonds());
      for (; bonds->IsValid(); bonds->Next()) {
        QvBondBase* bond = bonds->Target();
        QvAtomBase* nbr = bond->GetNbr(atom);
        // Also stops writing when the array is full, so the buffer is not overrun.
        if (!nbr || adjacencyUsed_ >= s_.adjacencyCapacity) continue;
        s_.adjacency[adjacencyUsed_++] = {bond, nbr};
        ++count;
      }
      s_.adjacencyCount[idx] = count;
    }
    return {s_.adjacency + s_.adjacencyStart[idx], s_.adjacencyCount[idx]};
  }

  void ReadTargetAtoms() {
    // In sparse storage the list is made here, on the first Start step reached. An anchored search
    // of a connected pattern does not get here and saves the walk over the target.
    if (!s_.targetAtoms) {
      targetList_.resize(AtLeastOne(target_.GetMaxAtomIdx()));
      s_.targetAtoms = targetList_.data();
    }
    QvOwnedIter<QvAtomBase> atoms(target_.GetAtoms());
    const unsigned capacity = AtLeastOne(target_.GetMaxAtomIdx());
    for (; atoms->IsValid() && s_.numTargetAtoms < capacity; atoms->Next())
      s_.targetAtoms[s_.numTargetAtoms++] = atoms->Target();
    s_.targetAtomsRead = true;
  }

  bool Close(const QvSearchStep& step) {
    const QvAtomBase* bgn = s_.atomMap[step.first];
    const QvAtomBase* end = s_.atomMap[step.second];
    // Both ends must have been placed by earlier steps of the plan.
    if (!bgn || !end) return false;
    const auto [nbrs, count] = Neighbours(bgn);
    for (uint32_t k = 0; k < count; ++k) {
      // Looks for the target bond that joins the two atoms. No such bond, or one that fails the
      // bond test, rejects the partial match.
      if (nbrs[k].nbr != end) continue;
      if (IsFalse(step.bondExpr, nbrs[k].bond)) return false;
      s_.bondMap[step.bond] = nbrs[k].bond;
      return true;
    }
    return false;
  }

  // Identical pieces still to come after the piece starting at this step.
  uint32_t Later(std::size_t depth) const {
    return identical_ && depth < plans_.laterIdentical.size() ? plans_.laterIdentical[depth] : 0;
  }

  bool PlaceNext(const QvSearchStep& step, uint32_t& position, uint32_t later) {
    // Candidates are the anchor's bonds for an Extend step and the whole target for a Start step.
    // In both cases position moves on before the candidate is tested, so neither a rejected nor an
    // accepted one is offered twice.
    if (step.kind == QvSearchStepKind::Extend) {
      const QvAtomBase* anchor = s_.atomMap[step.first];
      if (!anchor) return false;
      const auto [nbrs, count] = Neighbours(anchor);
      while (position < count) {
        const Adjacent& next = nbrs[position++];
        // The used test comes first because it is cheaper than evaluating expressions.
        if (IsUsed(next.nbr->GetIdx())) continue;
        if (IsFalse(step.bondExpr, next.bond) || IsFalse(step.atomExpr, next.nbr)) continue;
        Place(step.second, next.nbr);
        s_.bondMap[step.bond] = next.bond;
        return true;
      }
      return false;
    }
    if (!s_.targetAtomsRead) ReadTargetAtoms();
    // The later identical pieces start further on, one atom each at least.
    const uint32_t end = later < s_.numTargetAtoms ? s_.numTargetAtoms - later : 0;
    while (position < end) {
      QvAtomBase* candidate = s_.targetAtoms[position++];
      if (IsUsed(candidate->GetIdx()) || IsFalse(step.atomExpr, candidate)) continue;
      // Components are tested on Start steps only: an Extend step follows a bond and so stays in
      // the component of its anchor.
      if (!ComponentsAllow(step.first, candidate) || !RolesAllow(step.first, *candidate)) continue;
      Place(step.first, candidate);
      return true;
    }
    return false;
  }

  bool ComponentsAllow(unsigned patternIdx, const QvAtomBase* candidate) const {
    if (search_.componentGroups.empty()) return true;
    unsigned group = 0;
    for (const auto& [atomIdx, atomGroup] : search_.componentGroups)
      if (atomIdx == patternIdx) group = atomGroup;
    // A pattern atom without a group may lie in any component.
    if (group == 0) return true;
    for (const auto& [atomIdx, atomGroup] : search_.componentGroups) {
      const QvAtomBase* placed = s_.atomMap[atomIdx];
      if (!placed) continue;
      const bool same = placed == candidate ||
                        s_.components[placed->GetIdx()] == s_.components[candidate->GetIdx()];
      // Same group demands the same component, different groups demand different ones. If an atom
      // of group 1 sits in component 2, a candidate for group 2 in component 2 is refused, and so
      // is one for group 1 in component 3.
      if ((atomGroup == group) != same) return false;
    }
    return true;
  }

  bool RolesAllow(unsigned patternIdx, const QvAtomBase& candidate) const {
    if (search_.reactionRoles.empty()) return true;
    const unsigned role = candidate.GetRxnRole();
    // A target atom without a role fits any pattern role; only two differing non-zero roles
    // exclude each other.
    if (role == 0) return true;
    for (const auto& [atomIdx, atomRole] : search_.reactionRoles)
      if (atomIdx == patternIdx && atomRole != 0 && atomRole != role) return false;
    return true;
  }

  // Undetermined prunes as well: every placed stereo atom must be right so far.
  bool StereoHolds() {
    for (std::size_t k = 0; k < stereoExprs_.size(); ++k) {
      const QvQAtomBase& atom = *search_.atomStereoAtoms[k];
      // Unplaced atoms are skipped. Placed ones are tested again at each new depth, because a
      // neighbour placed later may be the one that decides.
      if (!s_.atomMap[atom.GetIdx()]) continue;
      const std::vector<unsigned>& nbrs = plans_.neighbours[atom.GetIdx()];
      if (QvEvalAtomStereoExpr(stereoExprs_[k], atom, s_.atomMap, nbrs.data(),
                               static_cast<unsigned>(nbrs.size()), stereoScratch_) != QvExprTrue)
        return false;
    }
    return true;
  }

  bool Complete() {
    // Without component numbers the grouping cannot be confirmed, so a grouped pattern does not
    // match.
    if (!search_.componentGroups.empty() && s_.componentCount == 0) return false;
    for (const QvQBondBase* bond : search_.bondStereoBonds) {
      // Done once the match is complete, when the bond and its reference atoms are placed. Unlike
      // atom stereo, only False rejects here.
      if (QvEvalBondStereoExpr(QvGetPatternExpr(*bond), *bond, s_.atomMap, s_.bondMap) ==
          QvExprFalse)
        return false;
    }
    if (!search_.neighbourElementAtoms.empty()) {
      std::vector<const QvAtomBase*> atoms(search_.neighbourElementAtoms.begin(),
                                           search_.neighbourElementAtoms.end());
      if (!QvCheckNeighbourElementTerms(atoms, s_.atomMap, s_.bondMap, search_.pattern, target_))
        return false;
    }
    // Existence needs neither a record nor a comparison with earlier atom sets.
    if (mode_ == QvMatchMode::Exists) return true;
    if (!out_) return false;
    // Tested after all the terms, since the test also stores the set: a set stored for a rejected
    // embedding would hide a valid one on the same atoms.
    if (mode_ == QvMatchMode::Unique && !IsNewAtomSet()) return false;
    Record();
    return true;
  }

  // Every match covers one target atom per pattern atom, so equal sorted index lists mean
  // equal atom sets.
  bool IsNewAtomSet() {
    const std::size_t width = plans_.atoms.size();
    // The new set is appended to the flat list first and cut off again if it is a repeat.
    // Embeddings on atoms 5, 2, 9 and on 9, 2, 5 both become 2, 5, 9, and the second is dropped.
    const std::size_t begin = atomSets_.size();
    for (const QvAtomBase* atom : plans_.atoms) atomSets_.push_back(s_.atomMap[atom->GetIdx()]->GetIdx());
    std::sort(atomSets_.begin() + begin, atomSets_.end());
    uint64_t hash = 1469598103934665603ull;
    for (std::size_t k = begin; k < atomSets_.size(); ++k) hash = (hash ^ atomSets_[k]) * 1099511628211ull;
    // The hash only narrows the search; sets with equal hashes are still compared index by index,
    // so a collision loses no match.
    std::vector<std::size_t>& sameHash = setsByHash_[hash];
    for (std::size_t other : sameHash) {
      // Reads as many entries from other as the new set has, which stays in range because the
      // stored sets all have the same length.
      if (std::equal(atomSets_.begin() + begin, atomSets_.end(), atomSets_.begin() + other)) {
        atomSets_.resize(begin);
        return false;
      }
    }
    (void)width;
    sameHash.push_back(begin);
    return true;
  }

  void Record() {
    auto atoms = std::make_unique<QvAtomPairs>();
    atoms->reserve(plans_.atoms.size());
    for (QvAtomBase* atom : plans_.atoms) atoms->push_back({atom, s_.atomMap[atom->GetIdx()]});
    // Stays null for a pattern without bonds, which QvMatch accepts.
    std::unique_ptr<QvBondPairs> bonds;
    if (!plans_.bonds.empty()) {
      bonds = std::make_unique<QvBondPairs>();
      bonds->reserve(plans_.bonds.size());
      for (QvBondBase* bond : plans_.bonds) bonds->push_back({bond, s_.bondMap[bond->GetIdx()]});
    }
    // Ownership moves in steps: the match takes the vectors once it is built, and out_ takes the
    // match once push_back has succeeded. A throw in between leaks nothing.
    auto match = std::make_unique<QvMatch>(atoms.get(), bonds.get());
    atoms.release();
    bonds.release();
    out_->push_back(match.get());
    match.release();
  }

  const QvSubSearchImpl& search_;
  const QvSearchPlans& plans_;
  const QvMolBase& target_;
  int mode_;
  std::vector<QvMatchBase*>* out_;
  // Refers to the storage in the frame of WithStorage or WithSparseStorage, so a run must not
  // outlive that call.
  Storage& s_;
  std::size_t limit_;
  // Next free entry of the dense adjacency array.
  unsigned adjacencyUsed_ = 0;
  std::vector<const QvExprBase*> stereoExprs_;
  std::vector<QvAtomBase*> stereoScratch_;
  // The sorted index lists of the sets seen so far, one behind the other; setsByHash_ holds the
  // offsets at which they begin.
  std::vector<uint32_t> atomSets_;
  std::unordered_map<uint64_t, std::vector<std::size_t>> setsByHash_;
  // Null switches the ordering of identical pieces off, both in Run and in Later.
  const std::vector<int32_t>* identical_ = nullptr;
  // Sparse storage: the used target atoms, the bonds of visited atoms, the target atoms.
  std::vector<unsigned> usedList_;
  std::unordered_map<unsigned, std::pair<uint32_t, uint32_t>> adjacencyIndex_;
  std::vector<Adjacent> adjacencyList_;
  std::vector<QvAtomBase*> targetList_;
};

bool IsSearchable(const QvSubSearchImpl& search) {
  return search.initialised && search.plans.IsBuilt() && search.pattern.IsValid();
}

// Whether every pattern atom of a pattern of several pieces can have a target atom of its
// own that passes its atom test, bonds aside: a maximum bipartite matching (augmenting
// paths). Without it an all-matches search whose last piece never fits tries every order
// of the pieces before it, factorial work; with it the count decides at once.
bool PiecesCanBePlaced(const QvSubSearchImpl& search, const QvMolBase& target) {
  // Works from the step list, so pattern atoms are numbered here by their place in the plan and
  // not by their index.
  const auto& steps = search.plans.matchSteps;
  unsigned pieces = 0;
  std::vector<const QvExprBase*> exprs;  // one per pattern atom, in step order
  for (const QvSearchStep* step : steps) {
    if (step->kind == QvSearchStepKind::Start) ++pieces;
    if (step->kind != QvSearchStepKind::Closure) exprs.push_back(step->atomExpr);
  }
  // With a single piece there are no orders of pieces to multiply, so the matching would not pay.
  if (pieces < 2) return true;
  std::vector<const QvAtomBase*> atoms;
  atoms.reserve(target.NumAtoms());
  {
    QvOwnedIter<QvAtomBase> it(target.GetAtoms());
    for (; it->IsValid(); it->Next()) atoms.push_back(it->Target());
  }
  // Candidates of each pattern atom, flat.
  std::vector<uint32_t> start(exprs.size() + 1, 0), candidates;
  for (std::size_t p = 0; p < exprs.size(); ++p) {
    for (uint32_t t = 0; t < atoms.size(); ++t)
      if (!IsFalse(exprs[p], atoms[t])) candidates.push_back(t);
    // Candidates of pattern atom p lie between start[p] and start[p + 1]. An empty range means
    // that no target atom fits p, and the answer is known at once.
    start[p + 1] = static_cast<uint32_t>(candidates.size());
    if (start[p + 1] == start[p]) return false;
  }
  constexpr uint32_t kFree = UINT32_MAX;
  std::vector<uint32_t> owner(atoms.size(), kFree);  // target atom -> pattern atom
  std::vector<uint32_t> seen(atoms.size(), kFree);   // last search that visited the atom
  std::vector<std::pair<uint32_t, uint32_t>> stack;  // (pattern atom, next candidate)
  std::vector<uint32_t> path;                        // target atoms taken on the way
  // Each root must gain a target atom, moving earlier owners if needed. Say atom 0 fits t0 and t1,
  // and atom 1 fits only t0. Root 0 takes t0; root 1 reaches t0, its owner 0 moves on to t1, and
  // the result is t0 for atom 1 and t1 for atom 0.
  for (uint32_t root = 0; root < exprs.size(); ++root) {
    bool augmented = false;
    stack.assign(1, {root, start[root]});
    path.clear();
    while (!stack.empty() && !augmented) {
      auto& [p, next] = stack.back();
      if (next == start[p + 1]) {
        stack.pop_back();
        // The target atom that led to this pattern atom goes with it. The root was reached through
        // none, so path may already be empty.
        if (!path.empty()) path.pop_back();
        continue;
      }
      const uint32_t t = candidates[next++];
      // The root's number serves as the mark, so seen need not be cleared between roots.
      if (seen[t] == root) continue;
      seen[t] = root;
      path.push_back(t);
      if (owner[t] == kFree) {
        augmented = true;
      } else {
        // The present owner has to find another atom. The push may move the stack's storage, so p
        // and next must not be used after it.
        stack.push_back({owner[t], start[owner[t]]});
      }
    }
    // If one pattern atom cannot get an atom of its own, no complete assignment exists, and so no
    // embedding either.
    if (!augmented) return false;
    // Along the path each pattern atom on the stack takes the target atom it reached.
    for (std::size_t k = 0; k < path.size(); ++k) owner[path[k]] = stack[k].first;
  }
  return true;
}

// The pre-screens shared by Match and SingleMatch; true when the target is skipped.
bool SkipTarget(const QvSubSearchImpl& search, const QvMolBase& target) {
  // The tests run roughly from cheap to costly; the assignment test, which evaluates expressions
  // on the whole target, comes last.
  if (!IsSearchable(search) || target.NumAtoms() == 0) return true;
  // Every pattern atom takes a target atom of its own.
  if (search.pattern.NumAtoms() > target.NumAtoms()) return true;
  if (search.requiredElementCount > 0 && !QvCheckElementCounts(search, target)) return true;
  if (QvSkipGridShapedTarget(target, search.pattern)) return true;
  return !PiecesCanBePlaced(search, target);
}

}  // namespace

QvSystem::QvIterBase<QvMatchBase>* QvMatchTarget(const QvSubSearchImpl& search,
                                                 const QvMolBase& target, bool unique) {
  // A skipped target gives an empty iterator and not null, so callers can walk the result without
  // a test.
  if (SkipTarget(search, target)) return new QvSystem::QvEmptyIter<QvMatchBase>;
  std::vector<QvMatchBase*> matches;
  try {
    const auto& steps = search.plans.matchSteps;
    // The value returned by Run is not needed in these modes, as the matches arrive in the vector.
    WithStorage(search, target, steps.size(), [&](Storage& storage) {
      QvCheckTarget(search, target, "QvSubSearch::Match()");
      SearchRun run(search, target, unique ? QvMatchMode::Unique : QvMatchMode::All, &matches,
                    storage);
      run.OrderIdenticalPieces();
      return run.Run(steps, 0);
    });
  } catch (...) {
    // The vector holds plain pointers, so matches recorded before an exception have to be deleted
    // here.
    for (QvMatchBase* match : matches) delete match;
    throw;
  }
  // Results may be incomplete at this point. With any other limit the search stops without a
  // message.
  if (search.maxMatches == kDefaultMaxMatches && matches.size() == kDefaultMaxMatches)
    QvSystem::QvErrorHandler::Warning("default number of matches limit reached in substructure search");
  return new QvSystem::QvVectorOwnedPtrIter<QvMatchBase>(std::move(matches));
}

bool QvSingleMatchTarget(const QvSubSearchImpl& search, const QvMolBase& target) {
  if (SkipTarget(search, target)) return false;
  const auto& steps = search.plans.matchSteps;
  return WithStorage(search, target, steps.size(), [&](Storage& storage) {
    QvCheckTarget(search, target, "QvSubSearch::SingleMatch()");
    // Without an output vector there is no match limit, and the run ends at the first complete
    // match.
    SearchRun run(search, target, QvMatchMode::Exists, nullptr, storage);
    run.OrderIdenticalPieces();
    return run.Run(steps, 0);
  });
}

bool QvAtomMatchTarget(const QvSubSearchImpl& search, const QvAtomBase& atom) {
  if (!IsSearchable(search)) return false;
  const auto& steps = search.plans.anchoredSteps;
  // Run starts at step 1 below, so the test of step 0 has to be made here.
  if (steps.empty() || IsFalse(steps[0]->atomExpr, &atom)) return false;
  // With one pattern atom there is nothing left to place, and the atom test alone decides.
  if (search.pattern.NumAtoms() == 1) return true;
  const QvMolBase* target = atom.GetParent();
  if (!target || atom.GetIdx() >= target->GetMaxAtomIdx()) return false;
  return WithSparseStorage(search, *target, steps.size(), [&](Storage& storage) {
    SearchRun run(search, *target, QvMatchMode::Exists, nullptr, storage);
    // Run is told to begin at step 1 and so does not undo this placement: the pattern atom of step
    // 0 stays on the given atom.
    run.Place(steps[0]->first, const_cast<QvAtomBase*>(&atom));
    QvCheckTarget(search, *target, "QvSubSearch::AtomMatch()");
    return run.Run(steps, 1);
  });
}

bool QvCheckElementCounts(const QvSubSearchImpl& search, const QvMolBase& target) {
  // Without a full table, one entry for each atomic number from 0 to 118, there is nothing to
  // compare and the target passes.
  if (search.elementCounts.size() < 119) return true;
  unsigned char counts[119];
  // Counted down on a copy, because the search object is const and serves later calls too.
  std::memcpy(counts, search.elementCounts.data(), sizeof(counts));
  int needed = search.requiredElementCount;
  QvOwnedIter<QvAtomBase> atoms(target.GetAtoms());
  for (; needed > 0 && atoms->IsValid(); atoms->Next()) {
    const unsigned atomicNum = atoms->Target()->GetAtomicNum();
    // If the pattern needs two carbons and one oxygen, needed starts at 3. In a target C, C, C, O
    // the third carbon finds its count at 0 and is ignored, and the oxygen brings needed to 0,
    // which ends the walk.
    if (atomicNum <= 118 && counts[atomicNum] > 0) {
      --counts[atomicNum];
      --needed;
    }
  }
  return needed <= 0;
}

bool QvIsGridShapedTarget(const QvMolBase& target) {
  if (target.NumAtoms() < kQvGridShapedMinAtoms) return false;
  unsigned byDegree[5] = {0, 0, 0, 0, 0};
  QvOwnedIter<QvAtomBase> atoms(target.GetAtoms(QvIsHeavy()));
  for (; atoms->IsValid(); atoms->Next()) {
    const QvAtomBase* atom = atoms->Target();
    const unsigned degree = atom->GetHvyDegree();
    // One heavy atom that is not carbon, or has another degree, rules the shape out; the degree
    // test also keeps the index within byDegree.
    if (!atom->IsCarbon() || degree < 2 || degree > 4) return false;
    ++byDegree[degree];
  }
  if (byDegree[2] != 4) return false;
  // A square grid has 4 corners of degree 2, 4 times side atoms of degree 3 on the edges and side
  // squared of degree 4 inside. For 10 by 10 that is 4, 32 and 64: side is 8, expected is 64. The
  // inner count may be off by about 10 percent.
  const unsigned side = byDegree[3] / 4;
  const unsigned expected = side * side;
  return expected <= 1.1 * byDegree[4] && expected >= 0.9 * byDegree[4];
}

bool QvSkipGridShapedTarget(const QvMolBase& target, const QvMolBase& pattern) {
  if (!QvIsGridShapedTarget(target)) return false;
  std::vector<uint32_t> parts(AtLeastOne(pattern.GetMaxAtomIdx()), 0);
  // A pattern without rings is still searched; only ring patterns make such a target skipped.
  if (QvDetermineRingSystems(pattern, parts.data()) == 0) return false;
  QvSystem::QvErrorHandler::Warning("Skipping subsearch for ring in 2D grid shaped molecule");
  return true;
}

void QvCheckTargetAtomStereo(const QvMolBase& target, const char* name) {
  // Perceived stereo, or a single atom with specified stereo, is taken as a sign that the target
  // was prepared.
  if (target.HasPerceived(QvPerceived::AtomStereo)) return;
  if (target.GetAtom(QvHasAtomStereoSpecified(QvAtomStereo::Tetra))) return;
  QvOwnedIter<QvAtomBase> atoms(target.GetAtoms(QvSystem::QvNot<QvAtomBase>(QvIsHydrogen())));
  for (; atoms->IsValid(); atoms->Next()) {
    const QvAtomBase& atom = *atoms->Target();
    // Passes over atoms whose lack of stereo does not call for the message. The first one left
    // triggers it, and the return after it keeps it to one per call.
    if (atom.IsAromatic() || QvComputeAtomHybridization(atom) != 3 ||
        atom.HasStereoSpecified(QvAtomStereo::Tetra))
      continue;
    QvSystem::QvErrorHandler::Warning(
        "%s is unable to match atom stereo in the target (%s) for patterns with atom stereo, "
        "call QvPrepareSearch on the target first",
        name, target.GetTitle());
    return;
  }
}

void QvCheckTargetBondStereo(const QvMolBase& target, const char* name) {
  // With two or three dimensions the matcher reads cis/trans from the dihedral angle, so missing
  // stereo is no obstacle there.
  if (target.HasPerceived(QvPerceived::BondStereo) || target.GetDimension() > 1) return;
  if (target.GetBond(QvHasBondStereoSpecified(QvBondStereo::Any))) return;
  QvOwnedIter<QvBondBase> bonds(target.GetBonds(QvHasOrder(2)));
  for (; bonds->IsValid(); bonds->Next()) {
    const QvBondBase& bond = *bonds->Target();
    if (bond.IsAromatic() || bond.HasStereoSpecified(QvBondStereo::Any)) continue;
    // In rings this small QvRingBondCisTrans can find the value from the ring path.
    if (QvBondIsInRingOfAtMost(&bond, 7)) continue;
    if (!QvBondStereoIsUndecided(target, bond)) continue;
    QvSystem::QvErrorHandler::Warning(
        "%s is unable to match bond stereo in the target (%s) for patterns with bond stereo, "
        "call QvPrepareSearch on the target first",
        name, target.GetTitle());
    return;
  }
}

void QvCheckTarget(const QvSubSearchImpl& search, const QvMolBase& target, const char* name) {
  if (!search.atomStereoAtoms.empty()) QvCheckTargetAtomStereo(target, name);
  if (!search.bondStereoBonds.empty()) QvCheckTargetBondStereo(target, name);
  if (search.hasHybridization && !target.HasPerceived(QvPerceived::Hybridization)) {
    QvSystem::QvErrorHandler::Warning(
        "%s is unable to match unset hybridization in the target (%s) for patterns with set "
        "hybridization, call QvPrepareSearch on the target first",
        name, target.GetTitle());
  }
  if (!search.warnHydrogens) return;
  const bool canMatchHydrogen = search.matchesHydrogenAtoms;
  const bool hasMinHCount = search.hasMinHCountTerms;
  // One flag alone is worth a message. With both set the pattern can meet either form of hydrogen,
  // and with neither it asks for none.
  if (canMatchHydrogen == hasMinHCount) return;
  const bool explicitH = QvHasExplicitHydrogens(target);
  const bool implicitH = QvHasImplicitHydrogens(target);
  // A target without hydrogens of either form gets no message, as changing their form would not
  // help.
  if (!explicitH && !implicitH) return;
  if (canMatchHydrogen && !explicitH) {
    QvSystem::QvErrorHandler::Warning(
        "%s is unable to match implicit hydrogen(s) in the target (%s) for patterns with "
        "explicit hydrogen(s), suppress the hydrogens of the query or call "
        "QvAddExplicitHydrogens on the target first",
        name, target.GetTitle());
  } else if (hasMinHCount && !implicitH) {
    QvSystem::QvErrorHandler::Warning(
        "%s is unable to match explicit hydrogen(s) in the target (%s) for patterns with "
        "implicit hydrogen(s), add explicit hydrogens to the query or call "
        "QvSuppressHydrogens on the target first",
        name, target.GetTitle());
  }
}

bool QvBondStereoIsUndecided(const QvMolBase& mol, const QvBondBase& bond) {
  // Picks the first heavy neighbour other than the partner, the same rule by which the match check
  // chooses its reference atoms.
  const auto reference = [](const QvAtomBase* atom, const QvAtomBase* partner) -> QvAtomBase* {
    if (!atom) return nullptr;
    QvOwnedIter<QvAtomBase> nbrs(atom->GetAtoms());
    for (; nbrs->IsValid(); nbrs->Next())
      if (nbrs->Target() != partner && nbrs->Target()->GetAtomicNum() != 1) return nbrs->Target();
    return nullptr;
  };
  const QvAtomBase* r1 = reference(bond.GetBgn(), bond.GetEnd());
  const QvAtomBase* r2 = reference(bond.GetEnd(), bond.GetBgn());
  // A bond without a heavy neighbour at each end has no cis/trans to decide, so it does not count
  // as undecided.
  if (!r1 || !r2) return false;
  if (mol.GetDimension() == 0) return true;
  const double angle = QvAbsDihedral(mol, r1, bond.GetBgn(), bond.GetEnd(), r2);
  // The same limits as in the match check: from 30 to 150 degrees the geometry favours neither
  // side.
  return angle >= kPi / 6.0 && angle <= 5.0 * kPi / 6.0;
}

}  // namespace QvChem

namespace QvChem {

// With unique set, embeddings on the same target atoms are given once, whichever was found first;
// otherwise each embedding is given. A positive maxMatches bounds both.
QvSystem::QvIterBase<QvMatchBase>* QvSubSearch::Match(const QvMolBase& target, bool unique) const {
  return QvMatchTarget(GetImpl(), target, unique);
}

bool QvSubSearch::SingleMatch(const QvMolBase& target) const {
  return QvSingleMatchTarget(GetImpl(), target);
}

// Tells whether an embedding exists that has the first atom of the anchored plan on the given
// atom, not whether the atom occurs anywhere in a match.
bool QvSubSearch::AtomMatch(const QvAtomBase& atom) const {
  return QvAtomMatchTarget(GetImpl(), atom);
}

}  // namespace QvChem

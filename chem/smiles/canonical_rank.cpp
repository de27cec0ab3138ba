/*
 * Ranks the atoms of a molecule by partition refinement, for symmetry classes and for a canonical
 * atom order. A table copies atoms and bonds into flat arrays, and the atoms to rank go into one
 * list in which each class is a contiguous stretch. The list is split first by properties of the
 * atoms themselves, then by the classes of their neighbours until nothing changes, then by ring
 * shells. Each split touches the neighbours of the relabelled atoms, which drives the next round.
 * Hydrogen folding must come before listing, listing before ranking, and ranking before tie
 * breaking.
 */
#include "chem/smiles/canonical_rank.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <type_traits>

#include "chem/model/atom_base.h"
#include "chem/model/bond_base.h"
#include "chem/perception/hydrogens.h"  // QvCountHydrogenIsotopes
#include "chem/smiles/smiles_flag.h"
#include "foundation/scratch_array.h"
#include "foundation/sort_utils.h"

namespace QvChem {
namespace {

using AtomIter = QvSystem::QvOwnedIter<QvAtomBase>;
using BondIter = QvSystem::QvOwnedIter<QvBondBase>;

// Counted in int32_t entries, not bytes. As the ranking cuts shells at 64 entries, one chunk
// serves at least 16 atoms.
constexpr size_t kShellChunk = 1024;
// Marks an empty link or an unlisted atom. Zero cannot do this, because it is a valid atom index
// and a valid list place.
constexpr uint32_t kNone = ~uint32_t(0);

// Rounds up to a multiple of 16: 0 stays 0, 16 stays 16 and 17 becomes 32. Arrays laid end to end
// in a block thus keep the block's own alignment up to 16 bytes.
size_t AlignUp(size_t bytes) { return (bytes + 15) & ~size_t(15); }

int Sign(int value) { return (value > 0) - (value < 0); }

// Doubling the order leaves the odd numbers free, so an aromatic bond at 3 falls between a single
// bond at 2 and a double bond at 4.
int BondCode(const QvBondBase& bond) {
  return bond.IsAromatic() ? 3 : 2 * static_cast<int>(bond.GetOrder());
}

void SortPairs(QvNeighbourPair* pairs, unsigned count) {
  if (count < 2) return;
  if (count > 16) {
    QvSystem::QvMergeSort(pairs, count, sizeof(QvNeighbourPair), QvCompareNeighbourPairs);
    return;
  }
  // The key is total, so a plain insertion sort gives the merge sort's order.
  for (unsigned i = 1; i < count; ++i) {
    const QvNeighbourPair pair = pairs[i];
    unsigned j = i;
    while (j > 0 && QvCompareNeighbourPairs(&pair, &pairs[j - 1]) < 0) {
      pairs[j] = pairs[j - 1];
      --j;
    }
    pairs[j] = pair;
  }
}

// The ranking's ring shells stop after this many levels, or before a level once this many
// ring atoms are queued: every shell of an ordinary molecule is complete, while one ring of
// 100,000 atoms or a chain of thousands of rings costs each atom a bounded walk and a
// bounded array instead of the whole molecule. The cut falls on a level boundary, so the
// shells stay a property of the structure around the atom and ranking stays canonical.
constexpr unsigned kShellLevels = 64;
constexpr unsigned kShellVisits = 2048;

// The breadth-first walk behind ring shell counts. forEachNbr(x, visit) calls visit(y) for
// every neighbour index y of atom index x; isRing(y) tells ring atoms. depth must be zero
// on entry and is zero again on return. maxLevels and maxVisits of 0 set no limit.
template <class ForEachNbr, class IsRing>
unsigned RingShellWalk(unsigned root, int32_t* out, unsigned bound, int32_t* depth,
                       uint32_t* queue, uint32_t* touched, ForEachNbr forEachNbr,
                       IsRing isRing, unsigned maxLevels = 0, unsigned maxVisits = 0) {
  // On return out[0] holds the ring size and out[k] the number of ring atoms k bonds away, reached
  // through ring atoms. For benzene the levels are 1, 2, 2, 1, and out ends as 6, 2, 2, 1 with a
  // return value of 4. queue and touched need room for one entry per atom index, since an atom
  // enters each at most once.
  if (bound == 0) return 0;
  unsigned touchedCount = 0;
  unsigned levelBegin = 0, levelEnd = 1, tail = 1;
  queue[0] = root;
  // Depth is the distance from the root plus one, so that zero can mean unvisited.
  depth[root] = 1;
  touched[touchedCount++] = root;
  // The starting value doubles as the answer when no ring closes, so a result equal to bound need
  // not be a real ring size.
  int32_t smallestRing = static_cast<int32_t>(bound);
  unsigned written = 0;
  while (levelBegin < levelEnd) {
    if (written < bound) out[written++] = static_cast<int32_t>(levelEnd - levelBegin);
    // Tested after a level is counted and before it is expanded. The visit limit can therefore be
    // overshot by the rest of a level, but a level is never counted in part.
    if ((maxLevels != 0 && written >= maxLevels) || (maxVisits != 0 && tail >= maxVisits))
      break;
    for (unsigned q = levelBegin; q < levelEnd; ++q) {
      const unsigned atom = queue[q];
      const int32_t d = depth[atom];
      forEachNbr(atom, [&](unsigned nbr) {
        if (depth[nbr] == 0) {
          depth[nbr] = d + 1;
          // Chain atoms are recorded here as well, although they are not queued, because their
          // depth also has to be cleared at the end.
          touched[touchedCount++] = nbr;
          if (isRing(nbr)) queue[tail++] = nbr;
        } else if (depth[nbr] >= d) {
          // A bond to an atom at the same depth or deeper closes a walk through the root. Its
          // length is both distances plus the bond, which in depths is their sum minus one. In a
          // triangle both neighbours have depth 2, giving 2 + 2 - 1 = 3; in a four-ring depths 3
          // and 2 give 4. The parent is shallower and does not get here.
          smallestRing = std::min(smallestRing, depth[nbr] + d - 1);
        }
      });
    }
    levelBegin = levelEnd;
    levelEnd = tail;
  }
  // Overwrites the root's own level count, which is 1 for every root and tells nothing. It has to
  // wait until the walk is over, when the smallest ring is known.
  out[0] = smallestRing;
  // Clearing just the touched entries keeps a short walk cheap in a large molecule and restores
  // the zeroed depth array the next walk relies on.
  for (unsigned i = 0; i < touchedCount; ++i) depth[touched[i]] = 0;
  return written;
}

}  // namespace

// Turns a role into its sort place. Role 4 sorts before role 3, since 3 falls to the default with
// all other values.
int QvReactionRoleOrder(unsigned role) {
  switch (role) {
    case 0: return 0;
    case 1: return 1;
    case 2: return 2;
    case 4: return 3;
    default: return 4;
  }
}

// Orders by ascending position and, within one position, by descending code. CompareNeighbours
// walks two sorted lists in step and must use the same directions, or its result would not be a
// consistent order.
int QvCompareNeighbourPairs(const void* first, const void* second) {
  const auto* a = static_cast<const QvNeighbourPair*>(first);
  const auto* b = static_cast<const QvNeighbourPair*>(second);
  if (a->Position != b->Position) return a->Position < b->Position ? -1 : 1;
  if (a->Code != b->Code) return a->Code > b->Code ? -1 : 1;
  return 0;
}

// Works straight from the molecule, without a table and without the level and visit limits of the
// ranking. The caller's array needs room for the smaller of bound and the molecule's atom index
// limit. Returns 0 and leaves out untouched if the atom has no parent, bound is 0 or the index is
// out of range.
unsigned QvRingShellCounts(const QvAtomBase& atom, int32_t* out, unsigned bound) {
  const QvMolBase* mol = atom.GetParent();
  if (mol == nullptr || bound == 0) return 0;
  const unsigned maxAtomIdx = mol->GetMaxAtomIdx();
  if (atom.GetIdx() >= maxAtomIdx) return 0;
  QV_SCRATCH_ARRAY(int32_t, depth, maxAtomIdx);
  QV_SCRATCH_ARRAY(uint32_t, queue, maxAtomIdx);
  QV_SCRATCH_ARRAY(uint32_t, touched, maxAtomIdx);
  QV_SCRATCH_ARRAY(QvAtomBase*, byIdx, maxAtomIdx);
  std::fill(depth, depth + maxAtomIdx, 0);
  std::fill(byIdx, byIdx + maxAtomIdx, nullptr);
  {
    AtomIter atoms(mol->GetAtoms());
    for (; atoms->IsValid(); atoms->Next()) byIdx[atoms->Target()->GetIdx()] = atoms->Target();
  }
  auto forEachNbr = [&](unsigned idx, auto&& visit) {
    AtomIter nbrs(byIdx[idx]->GetAtoms());
    for (; nbrs->IsValid(); nbrs->Next()) {
      const QvAtomBase* nbr = nbrs->Target();
      // The identity check keeps the walk on atoms this molecule lists, so byIdx is not null for
      // any index that gets queued.
      if (nbr != nullptr && nbr->GetIdx() < maxAtomIdx && byIdx[nbr->GetIdx()] == nbr)
        visit(nbr->GetIdx());
    }
  };
  auto isRing = [&](unsigned idx) { return byIdx[idx]->IsInRing(); };
  return RingShellWalk(atom.GetIdx(), out, std::min(bound, maxAtomIdx), depth, queue, touched,
                       forEachNbr, isRing);
}

// ---- table ----

QvSmilesAtomTable::QvSmilesAtomTable(const QvMolBase& mol, unsigned flags)
    : mol_(mol),
      maxAtomIdx_(mol.GetMaxAtomIdx()),
      maxBondIdx_(mol.GetMaxBondIdx()),
      listCount_(0),
      flags_(flags),
      isRxn_(mol.IsRxn()),
      numAtoms_(mol.NumAtoms()) {
  // Upper bound of the adjacency: every live bond listed at both of its ends.
  const size_t nbrCapacity = 2 * static_cast<size_t>(mol.NumBonds());
  // n counts atoms and m bounds atom indices. Indices may have gaps, so arrays reached by atom
  // index take m entries and arrays reached by list place or label take n.
  const size_t n = numAtoms_, m = maxAtomIdx_;
  const size_t dirtyWords = (n + 63) / 64;
  // Arrays that must start zeroed come first, so only they are cleared; the others are
  // written before they are read. Each list is walked once to size the block, once to
  // place the arrays.
  auto zeroedParts = [&](auto&& part) {
    part(atomRecords_, m * sizeof(QvSmilesAtomRecord));
    part(atomsByIdx_, m * sizeof(QvAtomBase*));
    part(bondsByIdx_, maxBondIdx_ * sizeof(QvBondBase*));
    part(bfsDepth_, m * sizeof(int32_t));  // zero between ring-shell walks
    part(pairStamp_, m * sizeof(uint32_t));
    part(classSize_, n * sizeof(uint32_t));
    part(touched_, m);
    part(dirtyBits_, dirtyWords * sizeof(uint64_t));
    part(dirtySummary_, ((dirtyWords + 63) / 64) * sizeof(uint64_t));
  };
  auto scratchParts = [&](auto&& part) {
    part(bondRecords_, maxBondIdx_ * sizeof(QvSmilesBondRecord));
    part(list_, n * sizeof(QvAtomBase*));
    part(mergeScratch_, n * sizeof(uint32_t));
    part(molOrder_, n * sizeof(QvAtomBase*));
    part(nbrStart_, (m + 1) * sizeof(uint32_t));
    part(nbrs_, nbrCapacity * sizeof(Neighbour));
    part(bfsQueue_, m * sizeof(uint32_t));
    part(bfsTouched_, m * sizeof(uint32_t));
    part(shellOut_, m * sizeof(int32_t));
    part(pairCache_, nbrCapacity * sizeof(QvNeighbourPair));
    part(pairCount_, m * sizeof(uint32_t));
    part(listOrder_, m * sizeof(uint32_t));
    part(listSlot_, m * sizeof(uint32_t));
    part(touchedNext_, m * sizeof(uint32_t));
    part(scrambled_, n);
    part(labelFirst_, n * sizeof(uint32_t));
    part(touchedHead_, n * sizeof(uint32_t));
    part(splitIdx_, n * sizeof(uint32_t));
    part(runFirst_, (n + 1) * sizeof(uint32_t));
    part(swapA_, (n + 1) * sizeof(uint32_t));
    part(swapB_, (n + 1) * sizeof(uint32_t));
    part(runSizes_, 2 * n * sizeof(uint32_t));
    part(sortKeys_, n * sizeof(uint64_t));
    part(listIdx_, n * sizeof(uint32_t));
    part(props_, m * sizeof(AtomProps));
  };
  size_t zeroBytes = 0, total = 0;
  // Both passes go through the same lists with the same rounding, so sizes and places cannot drift
  // apart. A new array needs one entry in the right list and nothing else.
  zeroedParts([&](auto*&, size_t bytes) { zeroBytes += AlignUp(bytes); });
  total = zeroBytes;
  scratchParts([&](auto*&, size_t bytes) { total += AlignUp(bytes); });
  unsigned char* block = inlineBlock_;
  if (total > sizeof(inlineBlock_)) {
    // A scratch block: the thread keeps large ones, so writing a big molecule again does
    // not fault in fresh pages.
    heapBlock_ = QvSystem::QvScratchBegin(nullptr, QvSystem::QvScratchBlockBytes(1, total));
    block = static_cast<unsigned char*>(heapBlock_);
  }
  std::memset(block, 0, zeroBytes);
  unsigned char* cursor = block;
  auto place = [&cursor](auto*& pointer, size_t bytes) {
    pointer = reinterpret_cast<std::remove_reference_t<decltype(pointer)>>(cursor);
    cursor += AlignUp(bytes);
  };
  zeroedParts(place);
  scratchParts(place);
  // These records lie in the part of the block that is not cleared, and their starting value is -1
  // rather than zero.
  for (uint32_t i = 0; i < maxBondIdx_; ++i) bondRecords_[i] = {-1, -1, -1};

  unsigned position = 0;
  {
    AtomIter atoms(mol.GetAtoms());
    for (; atoms->IsValid() && position < numAtoms_; atoms->Next()) {
      QvAtomBase* atom = atoms->Target();
      if (atom->GetIdx() >= maxAtomIdx_) continue;
      molOrder_[position++] = atom;
      atomsByIdx_[atom->GetIdx()] = atom;
      const unsigned atomicNum = atom->GetAtomicNum();
      // Copied once so that comparisons during sorting read a flat array instead of asking the
      // atom. The map index is kept just for atomic number 0 and the role just for reactions;
      // elsewhere both are 0 and compare equal. Entries for unused indices stay unwritten and must
      // not be read.
      props_[atom->GetIdx()] = {atomicNum,
                                atom->GetFormalCharge(),
                                atom->GetIsotope(),
                                atomicNum == 0 ? atom->GetMapIdx() : 0,
                                isRxn_ ? QvReactionRoleOrder(atom->GetRxnRole()) : 0,
                                atom->IsInRing(),
                                atom->IsAromatic(),
                                false};
    }
  }
  // Lowers the count to the atoms really stored, so later loops over molOrder_ stop at written
  // entries. The arrays keep their first, larger size.
  numAtoms_ = position;
  // Counts per index first, then each atom's bonds in its own bond order.
  uint32_t filled = 0;
  for (uint32_t idx = 0; idx < maxAtomIdx_; ++idx) {
    // Written before the null check, so an unused index gets an empty range. The entries of an
    // index run up to the start stored for the next one, which is why the array has one more
    // element that is filled after the loop.
    nbrStart_[idx] = filled;
    const QvAtomBase* atom = atomsByIdx_[idx];
    if (atom == nullptr) continue;
    BondIter bonds(atom->GetBonds());
    for (; bonds->IsValid() && filled < nbrCapacity; bonds->Next()) {
      const QvBondBase* bond = bonds->Target();
      const QvAtomBase* nbr = bond->GetNbr(atom);
      // Drops a bond whose other end is not the atom held in the table at that index. Later code
      // can then use the stored indices without checking them.
      if (nbr == nullptr || nbr->GetIdx() >= maxAtomIdx_ || atomsByIdx_[nbr->GetIdx()] != nbr ||
          bond->GetIdx() >= maxBondIdx_)
        continue;
      nbrs_[filled++] = {nbr->GetIdx(), bond->GetIdx(), BondCode(*bond),
                         bond->IsAromatic() ? 3 : 2};
      bondsByIdx_[bond->GetIdx()] = const_cast<QvBondBase*>(bond);
    }
  }
  nbrStart_[maxAtomIdx_] = filled;
}

QvSmilesAtomTable::~QvSmilesAtomTable() { QvSystem::QvScratchEnd(heapBlock_); }

// The alternative to folding: explicit hydrogens remain atoms of their own, to be listed and
// ranked, and just the implicit ones are counted.
void QvSmilesAtomTable::InitHCounts() {
  for (unsigned i = 0; i < numAtoms_; ++i) {
    const QvAtomBase* atom = molOrder_[i];
    atomRecords_[atom->GetIdx()].HCount = atom->GetImplicitHCount();
  }
}

// Turns a plain explicit hydrogen into a count on its neighbour. A hydrogen stays an atom if it
// carries something a count cannot express: a charge, a map number when maps are asked for, an
// isotope when isotopes matter, more than one neighbour, or a part in stereo.
void QvSmilesAtomTable::FoldExplicitHydrogens(bool isotopes, bool atomStereo, bool bondStereo) {
  for (unsigned i = 0; i < numAtoms_; ++i) {
    const QvAtomBase* atom = molOrder_[i];
    QvSmilesAtomRecord& record = atomRecords_[atom->GetIdx()];
    // Added, not assigned, because a hydrogen earlier in the molecule may already have been folded
    // into this atom. In H-H the first atom folds and raises the second's count to 1, so the next
    // test keeps the second and the molecule does not vanish.
    record.HCount += atom->GetImplicitHCount();
    if (record.HCount != 0) continue;
    if (atom->GetAtomicNum() != 1) continue;
    if ((flags_ & QvSmilesFlag::AtomMaps) && atom->GetMapIdx() != 0) continue;
    if (atom->GetFormalCharge() != 0) continue;
    if (isotopes && atom->GetIsotope() != 0) continue;
    const Neighbour* nbrBegin = NeighboursBegin(atom->GetIdx());
    if (NeighboursEnd(atom->GetIdx()) - nbrBegin != 1) continue;
    const QvBondBase* bond = nullptr;
    {
      BondIter bonds(atom->GetBonds());
      if (bonds->IsValid()) bond = bonds->Target();
    }
    if (bond == nullptr || bond->GetOrder() != 1) continue;
    const QvAtomBase* nbr = atomsByIdx_[nbrBegin->Atom];
    const bool nbrCarriesH = nbr->GetAtomicNum() != 1 && nbr->GetTotalHCount() > 0;
    if (atomStereo && nbrCarriesH && nbr->GetHvyDegree() < 3 &&
        nbr->HasStereoSpecified(QvAtomStereo::Tetra)) {
      unsigned plain = 0, protium = 0, deuterium = 0, tritium = 0;
      // With one plain hydrogen and one deuterium, each count is at most 1 and an isotope is
      // present, so the hydrogen is kept. Two plain hydrogens fail the test, as nothing tells them
      // apart.
      if (QvCountHydrogenIsotopes(*nbr, plain, protium, deuterium, tritium) && plain <= 1 &&
          protium <= 1 && deuterium <= 1 && tritium <= 1 && protium + deuterium + tritium > 0)
        continue;  // the hydrogen tells the centre's neighbours apart
    }
    if (bondStereo && nbrCarriesH) {
      bool stereoDouble = false, heavySingle = false;
      BondIter bonds(nbr->GetBonds());
      for (; bonds->IsValid(); bonds->Next()) {
        const QvBondBase* nbrBond = bonds->Target();
        if (nbrBond->GetOrder() == 2 && nbrBond->HasStereoSpecified(QvBondStereo::CisTrans))
          stereoDouble = true;
        const QvAtomBase* other = nbrBond->GetNbr(nbr);
        if (nbrBond->GetOrder() == 1 && other != nullptr && other->GetAtomicNum() != 1) {
          heavySingle = true;
          break;
        }
      }
      if (!heavySingle && stereoDouble) continue;  // the only reference atom on its side
    }
    // State 2 keeps the atom out of ListPendingAtoms, which takes state 0 alone. Its bond is
    // marked too, with -2 to differ from the initial -1.
    record.State = 2;
    QvSmilesAtomRecord& nbrRecord = atomRecords_[nbr->GetIdx()];
    ++nbrRecord.HCount;
    bondRecords_[nbrBegin->Bond].FromAtom = -2;
  }
}

// Fills the list in molecule order. That order becomes the order within a class and so decides
// which of several tied atoms BreakTies picks.
void QvSmilesAtomTable::ListPendingAtoms() {
  for (unsigned i = 0; i < numAtoms_ && listCount_ < numAtoms_; ++i)
    if (atomRecords_[molOrder_[i]->GetIdx()].State == 0) list_[listCount_++] = molOrder_[i];
}

unsigned QvSmilesAtomTable::CountGraphBonds(const QvAtomBase& atom) const {
  const unsigned idx = atom.GetIdx();
  return idx < maxAtomIdx_ ? GraphBondsAt(idx) : 0;
}

unsigned QvSmilesAtomTable::GraphBondsAt(unsigned idx) const {
  unsigned count = 0;
  for (const Neighbour* nbr = NeighboursBegin(idx); nbr != NeighboursEnd(idx); ++nbr)
    if (IsGraphBond(nbr->Bond)) ++count;
  return count;
}

// ---- partition ----

void QvSmilesAtomTable::ResetClasses() {
  // Puts the table back to one class holding the whole list, with label 0 at slot 0, so that
  // ranking may run more than once on a table. Unlisted atoms keep kNone as their list order, by
  // which MarkClassOf turns them away.
  InvalidatePairs();
  for (uint32_t i = 0; i < maxAtomIdx_; ++i) {
    atomRecords_[i].Dirty = 0;
    atomRecords_[i].Position = 0;
    atomRecords_[i].ClassSize = 0;
    listOrder_[i] = kNone;
    touched_[i] = 0;
    touchedNext_[i] = kNone;
  }
  std::fill(dirtyBits_, dirtyBits_ + (numAtoms_ + 63) / 64, 0);
  std::fill(dirtySummary_, dirtySummary_ + ((numAtoms_ + 63) / 64 + 63) / 64, 0);
  std::fill(touchedHead_, touchedHead_ + numAtoms_, kNone);
  std::fill(scrambled_, scrambled_ + numAtoms_, 0);
  if (listCount_ == 0) return;
  // Four views of the list: list_ and listIdx_ give the atom in a slot, listSlot_ gives an atom's
  // present slot, and listOrder_ its original one. The first three change together as members
  // move; listOrder_ stays fixed until the next reset and restores order inside a class.
  for (uint32_t k = 0; k < listCount_; ++k) {
    const uint32_t idx = list_[k]->GetIdx();
    listIdx_[k] = idx;
    listOrder_[idx] = k;
    listSlot_[idx] = k;
  }
  classSize_[0] = listCount_;
  labelFirst_[0] = 0;
  QvSmilesAtomRecord& first = atomRecords_[listIdx_[0]];
  first.ClassSize = listCount_;
  if (listCount_ > 1) {
    first.Dirty = 1;
    MarkAllClasses();
  }
}

// Touches the atom: its class must be split again, and the atom is among those to sort.
bool QvSmilesAtomTable::MarkClassOf(unsigned atomIdx) {
  if (atomIdx >= maxAtomIdx_ || listOrder_[atomIdx] == kNone) return false;
  const int32_t label = atomRecords_[atomIdx].Position;
  const uint32_t first = labelFirst_[label];
  // A class of one cannot split, so marking it would only cost a sweep. The false result also lets
  // refinement stop when a split reaches nothing but single atoms.
  if (classSize_[first] <= 1) return false;
  // The bit belongs to the class's first slot. For slot 130 that is bit 2 of word 2, and in the
  // summary bit 2 of word 0.
  dirtyBits_[first / 64] |= uint64_t(1) << (first % 64);
  dirtySummary_[first / 4096] |= uint64_t(1) << (first / 64 % 64);
  // An atom may be reached through several neighbours in one round, but must enter its class's
  // linked list once; a second insertion would break the chain.
  if (!touched_[atomIdx]) {
    touched_[atomIdx] = 1;
    touchedNext_[atomIdx] = touchedHead_[label];
    touchedHead_[label] = atomIdx;
  }
  return true;
}

void QvSmilesAtomTable::MarkAllClasses(bool ringClassesOnly) {
  for (uint32_t i = 0; i < listCount_;) {
    const uint32_t size = std::max(classSize_[i], 1u);
    // The first member speaks for its class, because the initial comparison has already separated
    // ring atoms from chain atoms.
    if (size > 1 && (!ringClassesOnly || props_[listIdx_[i]].ring))
      for (uint32_t k = i; k < i + size; ++k) MarkClassOf(listIdx_[k]);
    i += size;
  }
}

// Finds the lowest marked slot at or after from and clears its mark, taking the summary bit along
// when the word runs empty. position is set only when the result is true.
bool QvSmilesAtomTable::TakeNextDirty(unsigned& position, unsigned from) {
  // A summary bit per word of dirty bits: refinement after one tie is broken looks at a
  // few classes, and must not read the whole list to find them.
  const unsigned words = (listCount_ + 63) / 64;
  const unsigned groups = (words + 63) / 64;
  const unsigned fromWord = from / 64;
  for (unsigned group = fromWord / 64; group < groups; ++group) {
    uint64_t summary = dirtySummary_[group];
    if (group == fromWord / 64) summary &= ~uint64_t(0) << (fromWord % 64);
    while (summary != 0) {
      const unsigned word = group * 64 + static_cast<unsigned>(__builtin_ctzll(summary));
      summary &= summary - 1;
      uint64_t bits = dirtyBits_[word];
      if (word == fromWord) bits &= ~uint64_t(0) << (from % 64);
      // The summary covers a whole word, so in the starting word the marked slots may all lie
      // before from. They stay marked for the next sweep.
      if (bits == 0) continue;
      const unsigned bit = static_cast<unsigned>(__builtin_ctzll(bits));
      dirtyBits_[word] &= ~(uint64_t(1) << bit);
      if (dirtyBits_[word] == 0) dirtySummary_[group] &= ~(uint64_t(1) << (word % 64));
      position = word * 64 + bit;
      return true;
    }
  }
  return false;
}

void QvSmilesAtomTable::SortClass(unsigned first, unsigned count, QvRankComparator comparator) {
  for (unsigned k = 0; k < count; ++k) splitIdx_[k] = list_[first + k]->GetIdx();
  SortRuns(splitIdx_, count, comparator);
  for (unsigned k = 0; k < count; ++k) {
    list_[first + k] = atomsByIdx_[splitIdx_[k]];
    listIdx_[first + k] = splitIdx_[k];
  }
}

template <class Compare>
void QvSmilesAtomTable::MergeRuns(uint32_t* base, unsigned count, Compare compare) {
  // Run sizes travel beside the atoms, so the merge reads no atom record; the records get
  // their ClassSize once at the end, and runSizes_ keeps the final sizes for the caller.
  uint32_t* sourceSizes = runSizes_;
  uint32_t* targetSizes = runSizes_ + numAtoms_;
  if (count == 2) {  // the commonest split: one comparison decides
    const int order = compare(base[0], base[1]);
    if (order > 0) std::swap(base[0], base[1]);
    runSizes_[0] = order == 0 ? 2 : 1;
    runSizes_[1] = order == 0 ? 0 : 1;
    atomRecords_[base[0]].ClassSize = runSizes_[0];
    atomRecords_[base[1]].ClassSize = runSizes_[1];
    return;
  }
  std::fill(sourceSizes, sourceSizes + count, 1u);
  if (count >= 2) {
    // Bottom-up merge over sequences of runs: equal run heads join into one run, so the
    // classes come out of the sort itself. Stability makes the result the same as any
    // other merge order.
    uint32_t* source = base;
    uint32_t* target = mergeScratch_;
    // Runs are short: plain loops beat a library copy per run.
    auto move = [&](unsigned from, unsigned to, unsigned& out) {
      for (; from < to; ++from, ++out) {
        target[out] = source[from];
        targetSizes[out] = sourceSizes[from];
      }
    };
    for (unsigned width = 1; width < count; width *= 2) {
      for (unsigned low = 0; low < count; low += 2 * width) {
        const unsigned middle = std::min(low + width, count);
        const unsigned high = std::min(low + 2 * width, count);
        unsigned left = low, right = middle, out = low;
        while (left < middle && right < high) {
          const unsigned leftSize = sourceSizes[left], rightSize = sourceSizes[right];
          const int order = compare(source[left], source[right]);
          const unsigned leftOut = out;
          if (order <= 0) {
            move(left, left + leftSize, out);
            left += leftSize;
          }
          if (order >= 0) {
            if (order == 0) {
              // The order of steps matters. The joined size is written after the left run has been
              // moved, or the copy would overwrite it, and the right head's size is zeroed before
              // its move, so that it arrives as an inner entry. Runs of 2 and 1 give the sizes 3,
              // 0, 0.
              targetSizes[leftOut] = leftSize + rightSize;
              sourceSizes[right] = 0;
            }
            move(right, right + rightSize, out);
            right += rightSize;
          }
        }
        move(left, middle, out);
        move(right, high, out);
      }
      std::swap(source, target);
      std::swap(sourceSizes, targetSizes);
    }
    if (source != base) std::copy(source, source + count, base);
    // The number of passes decides which half holds the result, and callers read the first.
    if (sourceSizes != runSizes_) std::copy(sourceSizes, sourceSizes + count, runSizes_);
  }
  for (unsigned i = 0; i < count; ++i) atomRecords_[base[i]].ClassSize = runSizes_[i];
}

int QvSmilesAtomTable::CompareAt(QvRankComparator comparator, uint32_t a, uint32_t b) {
  if (comparator == CompareNeighbourClasses) return NeighbourClassesAt(a, b);
  if (comparator == CompareNeighboursAndRings) return NeighboursAndRingsAt(a, b, true);
  if (comparator == CompareInvariantsAndIsotope) return InvariantsAt(a, b, true);
  if (comparator == CompareInvariants) return InvariantsAt(a, b, false);
  if (comparator == CompareNeighbourClassesNoOrder) return CompareNeighbours(a, b, false);
  if (comparator == CompareNeighboursNoOrderAndRings) return NeighboursAndRingsAt(a, b, false);
  if (comparator == CompareSymmetryInvariants) return SymmetryInvariantsAt(a, b);
  return comparator(*this, atomsByIdx_[a], atomsByIdx_[b]);
}

// The comparators of this file are called by index, without asking atoms for their index
// at every comparison; any other comparator gets the atoms.
void QvSmilesAtomTable::SortRuns(uint32_t* base, unsigned count, QvRankComparator comparator) {
  if (comparator == CompareNeighbourClasses)
    return MergeRuns(base, count, [this](uint32_t a, uint32_t b) { return NeighbourClassesAt(a, b); });
  if (comparator == CompareNeighboursAndRings)
    return MergeRuns(base, count,
                     [this](uint32_t a, uint32_t b) { return NeighboursAndRingsAt(a, b, true); });
  if (comparator == CompareInvariantsAndIsotope)
    return MergeRuns(base, count, [this](uint32_t a, uint32_t b) { return InvariantsAt(a, b, true); });
  if (comparator == CompareInvariants)
    return MergeRuns(base, count, [this](uint32_t a, uint32_t b) { return InvariantsAt(a, b, false); });
  MergeRuns(base, count, [this, comparator](uint32_t a, uint32_t b) { return CompareAt(comparator, a, b); });
}

// Reads the members from listIdx_, so the slots must be laid out first. Cached neighbour pairs
// contain labels and go stale with each relabelling. A label always lies within the slots of its
// class, which makes comparing labels the same as comparing places in the list.
void QvSmilesAtomTable::LabelClass(unsigned first, unsigned size, int32_t label) {
  InvalidatePairs();
  for (unsigned k = first; k < first + size; ++k) atomRecords_[listIdx_[k]].Position = label;
  labelFirst_[label] = first;
  touchedHead_[label] = kNone;
}

void QvSmilesAtomTable::TouchNeighboursOfClass(unsigned first, unsigned size, bool& marked) {
  for (unsigned k = first; k < first + size; ++k) {
    const unsigned idx = listIdx_[k];
    for (const Neighbour* nbr = NeighboursBegin(idx); nbr != NeighboursEnd(idx); ++nbr)
      if (IsGraphBond(nbr->Bond) && MarkClassOf(nbr->Atom)) marked = true;
  }
}

void QvSmilesAtomTable::SortClassMembers(unsigned first) {
  const unsigned size = classSize_[first];
  for (unsigned k = 0; k < size; ++k) {
    const unsigned idx = listIdx_[first + k];
    // The original place sits in the high half and the atom index in the low half, so sorting
    // plain integers restores the order and still yields the atom.
    sortKeys_[k] = uint64_t(listOrder_[idx]) << 32 | idx;
  }
  std::sort(sortKeys_, sortKeys_ + size);
  for (unsigned k = 0; k < size; ++k) {
    const uint32_t idx = static_cast<uint32_t>(sortKeys_[k]);
    list_[first + k] = atomsByIdx_[idx];
    listIdx_[first + k] = idx;
    listSlot_[idx] = first + k;
  }
  scrambled_[first] = 0;
}

// A stable sort of the whole class would keep its untouched members together, in their
// original order, and put every touched member before, among or after them by its key.
// So only the touched members are sorted; the untouched ones are moved only where a
// touched member takes their place, and their order is restored when it is next needed.
bool QvSmilesAtomTable::SplitClass(unsigned first, bool propagate, QvRankComparator comparator) {
  const unsigned size = classSize_[first];
  const int32_t label = atomRecords_[listIdx_[first]].Position;
  unsigned count = 0;
  // The chain comes out in the order of touching, which depends on the path of refinement. Sorting
  // by original place before the stable SortRuns makes the result independent of it.
  for (uint32_t atom = touchedHead_[label]; atom != kNone; atom = touchedNext_[atom])
    sortKeys_[count++] = uint64_t(listOrder_[atom]) << 32 | atom;
  touchedHead_[label] = kNone;
  if (count == 0) return false;
  std::sort(sortKeys_, sortKeys_ + count);
  for (unsigned k = 0; k < count; ++k) splitIdx_[k] = uint32_t(sortKeys_[k]);
  SortRuns(splitIdx_, count, comparator);
  unsigned runs = 0;
  for (unsigned k = 0; k < count; k += runSizes_[k]) runFirst_[runs++] = k;
  runFirst_[runs] = count;
  // The untouched members share one key; they go before run restAt, or join it.
  const unsigned rest = size - count;
  unsigned restAt = runs;
  bool restJoins = false;
  if (rest > 0) {
    uint32_t untouched = kNone;
    // Needs no end test, because rest above zero guarantees an untouched member in the class.
    for (unsigned k = first; untouched == kNone; ++k)
      if (!touched_[listIdx_[k]]) untouched = listIdx_[k];
    // Runs are in ascending order, so the first one that does not sort before the untouched
    // members marks their place. If there is none, they go last.
    for (unsigned r = 0; r < runs; ++r) {
      const int order = CompareAt(comparator, untouched, splitIdx_[runFirst_[r]]);
      if (order <= 0) {
        restAt = r;
        restJoins = order == 0;
        break;
      }
    }
  }
  const unsigned parts = runs + (rest > 0 ? 1 : 0) - (restJoins ? 1 : 0);
  // All members still agree, so labels, slots and sizes stay as they are. The touched flags must
  // be cleared all the same, or these atoms could not be touched again.
  if (parts == 1) {
    for (unsigned k = 0; k < count; ++k) touched_[splitIdx_[k]] = 0;
    return false;
  }
  bool scrambled = scrambled_[first] != 0;
  unsigned restFirst = first, restSize = 0;
  if (rest == 0) {
    for (unsigned k = 0; k < count; ++k) {
      list_[first + k] = atomsByIdx_[splitIdx_[k]];
      listIdx_[first + k] = splitIdx_[k];
      listSlot_[splitIdx_[k]] = first + k;
    }
  } else {
    restFirst = first + runFirst_[restAt];
    const unsigned joinBegin = runFirst_[restAt];
    const unsigned joinEnd = restJoins ? runFirst_[restAt + 1] : joinBegin;
    restSize = rest + joinEnd - joinBegin;
    const unsigned restEnd = restFirst + restSize;
    // Touched members that leave the untouched part are marked 2.
    for (unsigned k = 0; k < count; ++k)
      if (k < joinBegin || k >= joinEnd) touched_[splitIdx_[k]] = 2;
    unsigned swaps = 0, moving = 0;
    for (unsigned slot = first; slot < first + size; ++slot) {
      if (slot == restFirst) slot = restEnd;
      if (slot >= first + size) break;
      if (touched_[listIdx_[slot]] != 2) swapA_[swaps++] = slot;
    }
    for (unsigned k = 0; k < count; ++k) {
      if (k >= joinBegin && k < joinEnd) continue;
      const unsigned slot = listSlot_[splitIdx_[k]];
      if (slot >= restFirst && slot < restEnd) swapB_[moving++] = slot;
    }
    // Both lists have the same length: each staying atom outside the untouched part's slots
    // matches a leaving atom inside them. With members A B C D E and D sorting first, slots 0 and
    // 3 are exchanged, giving D B C A E. That breaks the original order of the rest, hence the
    // scrambled flag.
    for (unsigned i = 0; i < swaps && i < moving; ++i) {
      std::swap(list_[swapA_[i]], list_[swapB_[i]]);
      std::swap(listIdx_[swapA_[i]], listIdx_[swapB_[i]]);
      listSlot_[listIdx_[swapA_[i]]] = swapA_[i];
      listSlot_[listIdx_[swapB_[i]]] = swapB_[i];
    }
    if (swaps != 0) scrambled = true;
    // The slots outside the untouched part now hold exactly the touched members that
    // leave it: lay them out in key order.
    unsigned slot = first;
    for (unsigned k = 0; k < count; ++k) {
      if (k >= joinBegin && k < joinEnd) continue;
      if (slot == restFirst) slot = restEnd;
      list_[slot] = atomsByIdx_[splitIdx_[k]];
      listIdx_[slot] = splitIdx_[k];
      listSlot_[splitIdx_[k]] = slot;
      ++slot;
    }
  }
  for (unsigned k = 0; k < count; ++k) touched_[splitIdx_[k]] = 0;
  // Part boundaries, in List order, into swapA_.
  unsigned numParts = 0, at = first;
  // For six members of which three are touched, in runs of 1 and 2 with the untouched between
  // them, the parts start at offsets 0, 1 and 4. If the untouched members join a run, that run is
  // already counted in restSize and is skipped.
  for (unsigned r = 0; r <= runs; ++r) {
    if (rest > 0 && r == restAt) {
      swapA_[numParts++] = at;
      at += restSize;
      if (restJoins) continue;
    }
    if (r == runs) break;
    swapA_[numParts++] = at;
    at += runFirst_[r + 1] - runFirst_[r];
  }
  swapA_[numParts] = first + size;
  const uint32_t oldLabel = static_cast<uint32_t>(label);
  for (unsigned i = 0; i < numParts; ++i) {
    const unsigned partFirst = swapA_[i], partSize = swapA_[i + 1] - partFirst;
    classSize_[partFirst] = partSize;
    scrambled_[partFirst] = rest > 0 && partFirst == restFirst && scrambled;
    // The part that contains the old label keeps it, so its atoms look unchanged to their
    // neighbours. Six members from slot 0 with label 3, split into 1, 3 and 2, get the labels 0, 3
    // and 5. Labels start in the middle of a class, so a part holding more than half of it usually
    // keeps the label.
    if (oldLabel >= partFirst && oldLabel < partFirst + partSize)
      labelFirst_[oldLabel] = partFirst;
    else
      LabelClass(partFirst, partSize, static_cast<int32_t>(partFirst + partSize / 2));
  }
  bool marked = false;
  // Waits until all parts have their labels and sizes, because a neighbour may belong to the class
  // just split and must be filed under its new label. Neighbours of the part that kept its label
  // need no new look.
  if (propagate)
    for (unsigned i = 0; i < numParts; ++i) {
      const unsigned partFirst = swapA_[i], partSize = swapA_[i + 1] - partFirst;
      if (oldLabel < partFirst || oldLabel >= partFirst + partSize)
        TouchNeighboursOfClass(partFirst, partSize, marked);
    }
  return marked;
}

// Sweeps the marked classes from left to right. A class marked ahead of the cursor is handled in
// the same sweep, one behind it in the next. This ends because a further sweep requires a split,
// and a list can split only as often as it has members. Without propagate, one sweep is enough,
// since the keys do not depend on labels.
void QvSmilesAtomTable::RefinePartition(bool propagate, QvRankComparator comparator) {
  for (;;) {
    bool marked = false;
    unsigned position = 0, cursor = 0;
    while (TakeNextDirty(position, cursor)) {
      const unsigned size = std::max(classSize_[position], 1u);
      cursor = position + size;
      if (size < 2) continue;
      if (SplitClass(position, propagate, comparator)) marked = true;
    }
    if (!propagate || !marked) return;
  }
}

// Turns the working state into the result callers read: members back in original order, each
// position equal to the first slot of its class, and the class size on the first member with 0 on
// the others.
void QvSmilesAtomTable::PublishClasses() {
  for (uint32_t i = 0; i < listCount_;) {
    const uint32_t size = std::max(classSize_[i], 1u);
    if (scrambled_[i]) SortClassMembers(i);
    if (atomRecords_[listIdx_[i]].Position != static_cast<int32_t>(i))
      LabelClass(i, size, static_cast<int32_t>(i));
    for (uint32_t k = i; k < i + size; ++k) {
      atomRecords_[listIdx_[k]].ClassSize = 0;
      atomRecords_[listIdx_[k]].Dirty = 0;
    }
    atomRecords_[listIdx_[i]].ClassSize = size;
    i += size;
  }
}

bool QvSmilesAtomTable::AllClassesSingle() const {
  for (uint32_t i = 0; i < listCount_;) {
    if (classSize_[i] > 1) return false;
    i += std::max(classSize_[i], 1u);
  }
  return true;
}

// The three comparisons run from cheap to costly. All classes are marked again before the
// neighbour stage because the first stage leaves no atom touched, and SplitClass sorts touched
// atoms alone.
void QvSmilesAtomTable::RankWith(QvRankComparator initial, QvRankComparator neighbours,
                                 QvRankComparator rings) {
  if (listCount_ == 0) return;
  ResetClasses();
  RefinePartition(false, initial);
  MarkAllClasses();
  RefinePartition(true, neighbours);
  // At the neighbour fixed point only ring classes can split on ring shells; classes never
  // mix ring and chain atoms, and chain classes are sorted again if a split reaches them.
  MarkAllClasses(true);
  RefinePartition(true, rings);
  PublishClasses();
}

void QvSmilesAtomTable::RankAtoms() {
  // The degrees must be in place before ranking: the initial comparison sorts by them, and the
  // neighbour comparison reads a degree of 0 as nothing to compare.
  for (unsigned i = 0; i < numAtoms_; ++i)
    atomRecords_[molOrder_[i]->GetIdx()].GraphDegree =
        static_cast<int32_t>(CountGraphBonds(*molOrder_[i]));
  RankWith(CompareInvariants, CompareNeighbourClasses, CompareNeighboursAndRings);
}

void QvSmilesAtomTable::RankAtomsForStereo() {
  for (unsigned i = 0; i < numAtoms_; ++i)
    atomRecords_[molOrder_[i]->GetIdx()].GraphDegree =
        static_cast<int32_t>(CountGraphBonds(*molOrder_[i]));
  RankWith(CompareInvariantsAndIsotope, CompareNeighbourClasses, CompareNeighboursAndRings);
}

// A coarser ranking that tells aromatic bonds from others but not single from double. Its
// comparisons count bonds themselves, so no degrees are stored first.
void QvSmilesAtomTable::RefineRanks() {
  RankWith(CompareSymmetryInvariants, CompareNeighbourClassesNoOrder,
           CompareNeighboursNoOrderAndRings);
}

// Splits the last member off the first class that still has ties, refines the consequences, and
// looks at the same slot again until it holds a single atom. Expects a finished ranking, with no
// atom left touched.
void QvSmilesAtomTable::BreakTies(QvRankComparator comparator) {
  for (unsigned i = 0; i < listCount_;) {
    const unsigned size = classSize_[i];
    if (size <= 1) {
      ++i;
      continue;
    }
    if (scrambled_[i]) SortClassMembers(i);
    const unsigned lastPosition = i + size - 1;
    const unsigned lastIdx = listIdx_[lastPosition];
    const int32_t label = atomRecords_[lastIdx].Position;
    classSize_[i] = size - 1;
    classSize_[lastPosition] = 1;
    scrambled_[lastPosition] = 0;
    LabelClass(lastPosition, 1, static_cast<int32_t>(lastPosition));
    bool marked = false;
    // The rest normally keeps the old label. It cannot if that label is the last slot, which now
    // belongs to the separated atom. A pair in slots 4 and 5 made by an earlier split has label 4
    // + 2 / 2 = 5, so the remaining atom is relabelled 4 and its neighbours are touched too.
    if (label == static_cast<int32_t>(lastPosition)) {
      LabelClass(i, size - 1, static_cast<int32_t>(i + (size - 1) / 2));
      TouchNeighboursOfClass(i, size - 1, marked);
    }
    for (const Neighbour* nbr = NeighboursBegin(lastIdx); nbr != NeighboursEnd(lastIdx); ++nbr)
      if (IsGraphBond(nbr->Bond)) MarkClassOf(nbr->Atom);
    RefinePartition(true, comparator);
  }
  PublishClasses();
}

// ---- ring shells ----

int32_t* QvSmilesAtomTable::TakeShellStorage(unsigned count) {
  if (shellFreeCount_ < count) {
    // A request that does not fit starts a new chunk and gives up what is left of the old one.
    // Earlier arrays do not move, so the pointers in the atom records remain valid.
    const size_t size = std::max<size_t>(kShellChunk, count);
    shellChunks_.emplace_back(new int32_t[size]);
    shellFree_ = shellChunks_.back().get();
    shellFreeCount_ = size;
  }
  int32_t* storage = shellFree_;
  shellFree_ += count;
  shellFreeCount_ -= count;
  return storage;
}

const QvSmilesAtomRecord& QvSmilesAtomTable::RingShellsOf(unsigned atomIdx) {
  QvSmilesAtomRecord& record = atomRecords_[atomIdx];
  // Shells depend on the structure and not on classes, so they are worked out once per atom and
  // survive relabelling. A count of 0 means not yet done, as a walk writes at least one entry.
  if (record.RingShellCount != 0) return record;
  auto forEachNbr = [this](unsigned idx, auto&& visit) {
    for (const Neighbour* nbr = NeighboursBegin(idx); nbr != NeighboursEnd(idx); ++nbr)
      visit(nbr->Atom);
  };
  auto isRing = [this](unsigned idx) { return props_[idx].ring; };
  const unsigned count = RingShellWalk(atomIdx, shellOut_, maxAtomIdx_, bfsDepth_, bfsQueue_,
                                       bfsTouched_, forEachNbr, isRing, kShellLevels, kShellVisits);
  record.RingShellCount = count;
  // With two entries or fewer there is no shell beyond the direct neighbours, and
  // CompareRingShells returns before it would read the array.
  if (count > 2) {
    record.RingShells = TakeShellStorage(count);
    std::copy(shellOut_, shellOut_ + count, record.RingShells);
  }
  return record;
}

void QvSmilesAtomTable::FreeRingShells() {
  for (uint32_t i = 0; i < maxAtomIdx_; ++i) {
    atomRecords_[i].RingShells = nullptr;
    atomRecords_[i].RingShellCount = 0;
  }
  shellChunks_.clear();
  shellFree_ = nullptr;
  shellFreeCount_ = 0;
}

// Starts at shell 2 and looks at the ring size last. Shell 1 is the number of ring neighbours,
// which the neighbour comparison made beforehand has already found equal.
int QvSmilesAtomTable::CompareRingShells(unsigned a, unsigned b) {
  const QvSmilesAtomRecord& ra = RingShellsOf(a);
  const QvSmilesAtomRecord& rb = RingShellsOf(b);
  if (ra.RingShellCount != rb.RingShellCount)
    return static_cast<int>(ra.RingShellCount) - static_cast<int>(rb.RingShellCount);
  if (ra.RingShellCount < 3) return 0;
  for (unsigned k = 2; k < ra.RingShellCount; ++k)
    if (ra.RingShells[k] != rb.RingShells[k]) return ra.RingShells[k] - rb.RingShells[k];
  return ra.RingShells[0] - rb.RingShells[0];
}

// ---- comparators ----

const QvNeighbourPair* QvSmilesAtomTable::SortedPairs(unsigned atomIdx, bool ordered,
                                                      unsigned& count) {
  // Generations go up in steps of 2, which leaves the lowest bit to tell ordered codes from
  // unordered ones. Labels do not change during a sort, so each atom's pairs are built once for
  // it, however many comparisons follow.
  const uint32_t stamp = pairGeneration_ | (ordered ? 1u : 0u);
  QvNeighbourPair* pairs = pairCache_ + nbrStart_[atomIdx];
  if (pairStamp_[atomIdx] == stamp) {
    count = pairCount_[atomIdx];
    return pairs;
  }
  count = 0;
  for (const Neighbour* nbr = NeighboursBegin(atomIdx); nbr != NeighboursEnd(atomIdx); ++nbr)
    if (IsGraphBond(nbr->Bond))
      pairs[count++] = {atomRecords_[nbr->Atom].Position, ordered ? nbr->Code : nbr->UnorderedCode};
  SortPairs(pairs, count);
  pairStamp_[atomIdx] = stamp;
  pairCount_[atomIdx] = count;
  return pairs;
}

void QvSmilesAtomTable::InvalidatePairs() {
  pairGeneration_ += 2;
  if (pairGeneration_ == 0) {  // wrapped: no stamp may match by accident
    std::fill(pairStamp_, pairStamp_ + maxAtomIdx_, ~uint32_t(0));
    pairGeneration_ = 2;
  }
}

int QvSmilesAtomTable::CompareNeighbours(unsigned a, unsigned b, bool ordered) {
  unsigned countA = 0, countB = 0;
  const QvNeighbourPair* pairsA = SortedPairs(a, ordered, countA);
  const QvNeighbourPair* pairsB = SortedPairs(b, ordered, countB);
  const unsigned common = std::min(countA, countB);
  for (unsigned k = 0; k < common; ++k) {
    // Plain subtraction cannot overflow here, since positions are list slots and codes are small.
    // If one list is the beginning of the other, the shorter sorts first.
    if (pairsA[k].Position != pairsB[k].Position) return pairsA[k].Position - pairsB[k].Position;
    if (pairsA[k].Code != pairsB[k].Code) return pairsB[k].Code - pairsA[k].Code;
  }
  return static_cast<int>(countA) - static_cast<int>(countB);
}

// The first difference decides, so the sequence of tests fixes the ranks and moving one changes
// the canonical order. Ring atoms, aromatic atoms and atoms with more hydrogens come first, while
// atomic number, degree and charge ascend.
int QvSmilesAtomTable::InvariantsAt(uint32_t ia, uint32_t ib, bool isotopes) const {
  const AtomProps& pa = props_[ia];
  const AtomProps& pb = props_[ib];
  if (isRxn_ && pa.roleOrder != pb.roleOrder) return pa.roleOrder - pb.roleOrder;
  const unsigned atomicNum = pa.atomicNum;
  if (atomicNum != pb.atomicNum) return atomicNum < pb.atomicNum ? -1 : 1;
  if (atomicNum == 0 && (flags_ == 0 || (flags_ & QvSmilesFlag::RGroups)) && pa.mapIdx != pb.mapIdx)
    return pa.mapIdx < pb.mapIdx ? -1 : 1;
  const QvSmilesAtomRecord& ra = atomRecords_[ia];
  const QvSmilesAtomRecord& rb = atomRecords_[ib];
  if (ra.GraphDegree != rb.GraphDegree) return ra.GraphDegree < rb.GraphDegree ? -1 : 1;
  if (pa.ring != pb.ring) return pa.ring ? -1 : 1;
  if (pa.aromatic != pb.aromatic) return pa.aromatic ? -1 : 1;
  if (pa.tetra != pb.tetra) return pa.tetra ? -1 : 1;
  if (ra.HCount != rb.HCount) return ra.HCount > rb.HCount ? -1 : 1;
  if (pa.charge != pb.charge) return pa.charge < pb.charge ? -1 : 1;
  if (flags_ & QvSmilesFlag::AtomNames) {
    // The arguments are swapped, so names sort in descending order.
    if (const int order = Sign(std::strcmp(atomsByIdx_[ib]->GetName(), atomsByIdx_[ia]->GetName())))
      return order;
  }
  if (isotopes && pa.isotope != pb.isotope) return pa.isotope < pb.isotope ? -1 : 1;
  return 0;
}

int QvSmilesAtomTable::SymmetryInvariantsAt(uint32_t ia, uint32_t ib) const {
  const AtomProps& pa = props_[ia];
  const AtomProps& pb = props_[ib];
  if (pa.atomicNum != pb.atomicNum) return pa.atomicNum < pb.atomicNum ? -1 : 1;
  const unsigned heavyA = HeavyDegree(ia), heavyB = HeavyDegree(ib);
  if (heavyA != heavyB) return heavyA < heavyB ? -1 : 1;
  const unsigned graphA = GraphBondsAt(ia), graphB = GraphBondsAt(ib);
  if (graphA != graphB) return graphA < graphB ? -1 : 1;
  if (pa.ring != pb.ring) return pa.ring ? -1 : 1;
  if (pa.aromatic != pb.aromatic) return pa.aromatic ? -1 : 1;
  return 0;
}

int QvSmilesAtomTable::NeighbourClassesAt(uint32_t a, uint32_t b) {
  // Looking at one atom is enough, because the initial comparison has already put atoms of
  // different degree into different classes.
  if (atomRecords_[a].GraphDegree == 0) return 0;
  return CompareNeighbours(a, b, true);
}

int QvSmilesAtomTable::NeighboursAndRingsAt(uint32_t a, uint32_t b, bool ordered) {
  if (const int order = ordered ? NeighbourClassesAt(a, b) : CompareNeighbours(a, b, false))
    return order;
  // Ring shells are reached only on a neighbour tie, so the walk is spared for atoms that
  // neighbours already tell apart.
  return props_[a].ring ? CompareRingShells(a, b) : 0;
}

int QvSmilesAtomTable::CompareInvariants(QvAtomRanker& ranker, const QvAtomBase* a,
                                         const QvAtomBase* b) {
  return ranker.InvariantsAt(a->GetIdx(), b->GetIdx(), false);
}

int QvSmilesAtomTable::CompareInvariantsAndIsotope(QvAtomRanker& ranker, const QvAtomBase* a,
                                                   const QvAtomBase* b) {
  return ranker.InvariantsAt(a->GetIdx(), b->GetIdx(), true);
}

int QvSmilesAtomTable::CompareSymmetryInvariants(QvAtomRanker& ranker, const QvAtomBase* a,
                                                 const QvAtomBase* b) {
  return ranker.SymmetryInvariantsAt(a->GetIdx(), b->GetIdx());
}

int QvSmilesAtomTable::CompareNeighbourClasses(QvAtomRanker& ranker, const QvAtomBase* a,
                                               const QvAtomBase* b) {
  return ranker.NeighbourClassesAt(a->GetIdx(), b->GetIdx());
}

int QvSmilesAtomTable::CompareNeighbourClassesNoOrder(QvAtomRanker& ranker, const QvAtomBase* a,
                                                      const QvAtomBase* b) {
  return ranker.CompareNeighbours(a->GetIdx(), b->GetIdx(), false);
}

int QvSmilesAtomTable::CompareNeighboursAndRings(QvAtomRanker& ranker, const QvAtomBase* a,
                                                 const QvAtomBase* b) {
  return ranker.NeighboursAndRingsAt(a->GetIdx(), b->GetIdx(), true);
}

int QvSmilesAtomTable::CompareNeighboursNoOrderAndRings(QvAtomRanker& ranker,
                                                        const QvAtomBase* a,
                                                        const QvAtomBase* b) {
  return ranker.NeighboursAndRingsAt(a->GetIdx(), b->GetIdx(), false);
}

unsigned QvSmilesAtomTable::HeavyDegree(unsigned atomIdx) const {
  unsigned count = 0;
  for (const Neighbour* nbr = NeighboursBegin(atomIdx); nbr != NeighboursEnd(atomIdx); ++nbr)
    if (props_[nbr->Atom].atomicNum != 1) ++count;
  return count;
}

void QvAssignSymmetryClasses(QvMolBase& mol, bool implicitCountsOnly, bool refineOnly) {
  QvSmilesAtomTable table(mol, 0);
  if (implicitCountsOnly) table.InitHCounts();
  else table.FoldExplicitHydrogens(true, false, false);
  {
    // Zero first, for all atoms: hydrogens folded into a neighbour are not in the list and keep 0
    // as the sign of having no class.
    const std::unique_ptr<QvSystem::QvIterBase<QvAtomBase>> atoms(mol.GetAtoms());
    for (; atoms->IsValid(); atoms->Next()) atoms->Target()->SetSymmetryClass(0);
  }
  table.ListPendingAtoms();
  if (table.ListCount() == 0) return;
  if (refineOnly) table.RefineRanks();
  else table.RankAtomsForStereo();
  table.FreeRingShells();
  for (uint32_t i = 0; i < table.ListCount(); ++i) {
    const int32_t position = table.AtomRecord(table.ListAt(i)->GetIdx()).Position;
    // The position is the first slot of the class, so numbers start at 1 and skip by class size: a
    // class of three followed by a single atom gives 1, 1, 1, 4.
    table.ListAt(i)->SetSymmetryClass(static_cast<unsigned>(position) + 1);
  }
}

void QvCanonicalOrderAtoms(QvMolBase& mol) {
  if (mol.NumAtoms() < 2) return;
  QvSmilesAtomTable table(mol, 0);
  table.InitHCounts();
  table.ListPendingAtoms();
  table.RankAtoms();
  // The shells can go before ties are broken, because the comparison used there looks at neighbour
  // classes alone.
  table.FreeRingShells();
  table.BreakTies(QvSmilesAtomTable::CompareNeighbourClasses);
  // Nothing was folded, so the list holds all atoms of the table, now one per class. The order is
  // copied out before the molecule is rearranged.
  std::vector<QvAtomBase*> order(table.ListCount());
  for (uint32_t i = 0; i < table.ListCount(); ++i) order[i] = table.ListAt(i);
  mol.OrderAtoms(order);
}

}  // namespace QvChem

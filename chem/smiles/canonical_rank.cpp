#include "chem/smiles/canonical_rank.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "chem/model/atom_base.h"
#include "chem/model/bond_base.h"
#include "chem/perception/hydrogens.h"  // QvCountHydrogenIsotopes
#include "chem/smiles/smiles_flag.h"
#include "foundation/scratch_array.h"
#include "foundation/sort_utils.h"

namespace QvChem {
namespace {

using AtomIter = std::unique_ptr<QvSystem::QvIterBase<QvAtomBase>>;
using BondIter = std::unique_ptr<QvSystem::QvIterBase<QvBondBase>>;

constexpr size_t kShellChunk = 1024;
constexpr uint32_t kNone = ~uint32_t(0);

size_t AlignUp(size_t bytes) { return (bytes + 15) & ~size_t(15); }

int Sign(int value) { return (value > 0) - (value < 0); }

// Reactants, agents, catalysts, products; role 0 first of all.
int RoleOrder(unsigned role) {
  switch (role) {
    case 0: return 0;
    case 1: return 1;
    case 2: return 2;
    case 4: return 3;
    default: return 4;
  }
}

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

// The breadth-first walk behind ring shell counts. forEachNbr(x, visit) calls visit(y) for
// every neighbour index y of atom index x; isRing(y) tells ring atoms. depth must be zero
// on entry and is zero again on return.
template <class ForEachNbr, class IsRing>
unsigned RingShellWalk(unsigned root, int32_t* out, unsigned bound, int32_t* depth,
                       uint32_t* queue, uint32_t* touched, ForEachNbr forEachNbr,
                       IsRing isRing) {
  if (bound == 0) return 0;
  unsigned touchedCount = 0;
  unsigned levelBegin = 0, levelEnd = 1, tail = 1;
  queue[0] = root;
  depth[root] = 1;
  touched[touchedCount++] = root;
  int32_t smallestRing = static_cast<int32_t>(bound);
  unsigned written = 0;
  while (levelBegin < levelEnd) {
    if (written < bound) out[written++] = static_cast<int32_t>(levelEnd - levelBegin);
    for (unsigned q = levelBegin; q < levelEnd; ++q) {
      const unsigned atom = queue[q];
      const int32_t d = depth[atom];
      forEachNbr(atom, [&](unsigned nbr) {
        if (depth[nbr] == 0) {
          depth[nbr] = d + 1;
          touched[touchedCount++] = nbr;
          if (isRing(nbr)) queue[tail++] = nbr;
        } else if (depth[nbr] >= d) {
          smallestRing = std::min(smallestRing, depth[nbr] + d - 1);
        }
      });
    }
    levelBegin = levelEnd;
    levelEnd = tail;
  }
  out[0] = smallestRing;
  for (unsigned i = 0; i < touchedCount; ++i) depth[touched[i]] = 0;
  return written;
}

}  // namespace

int QvCompareNeighbourPairs(const void* first, const void* second) {
  const auto* a = static_cast<const QvNeighbourPair*>(first);
  const auto* b = static_cast<const QvNeighbourPair*>(second);
  if (a->Position != b->Position) return a->Position < b->Position ? -1 : 1;
  if (a->Code != b->Code) return a->Code > b->Code ? -1 : 1;
  return 0;
}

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
    : Mol(mol),
      MaxAtomIdx(mol.GetMaxAtomIdx()),
      MaxBondIdx(mol.GetMaxBondIdx()),
      ListCount(0),
      ClassMarks(nullptr),
      Flags(flags),
      NextAtomVisit(0),
      NextBondVisit(0),
      DigitsUsed(0),
      HasAtomStereo(0),
      HasBondStereo(0),
      isRxn_(mol.IsRxn()),
      numAtoms_(mol.NumAtoms()) {
  // Upper bound of the adjacency: every live bond listed at both of its ends.
  size_t nbrCapacity = 0;
  unsigned degreeBound = 1;
  {
    AtomIter atoms(mol.GetAtoms());
    for (; atoms->IsValid(); atoms->Next()) {
      const unsigned degree = atoms->Target()->GetExplicitDegree();
      nbrCapacity += degree;
      degreeBound = std::max(degreeBound, degree);
    }
  }
  const size_t n = numAtoms_, m = MaxAtomIdx;
  const size_t dirtyWords = (n + 63) / 64;
  const size_t sizes[] = {
      m * sizeof(QvSmilesAtomRecord), MaxBondIdx * sizeof(QvSmilesBondRecord),
      n * sizeof(QvAtomBase*),        n * sizeof(QvAtomBase*),  // List, merge scratch
      n * sizeof(QvAtomBase*),        m * sizeof(QvAtomBase*),  // molecule order, by index
      (m + 1) * sizeof(uint32_t),     nbrCapacity * sizeof(Neighbour),
      dirtyWords * sizeof(uint64_t),  m * sizeof(int32_t),       // dirty bits, depths
      m * sizeof(uint32_t),           m * sizeof(uint32_t),      // queue, touched
      m * sizeof(int32_t),                                       // shell output
      2 * degreeBound * sizeof(QvNeighbourPair),
      m * sizeof(uint32_t),           m * sizeof(uint32_t),      // List order, List slot
      m * sizeof(uint32_t),           m,                         // touched links, marks
      n * sizeof(uint32_t),           n,                         // class sizes, scrambled
      n * sizeof(uint32_t),           n * sizeof(uint32_t),      // label firsts, heads
      n * sizeof(QvAtomBase*),        (n + 1) * sizeof(uint32_t),  // split atoms, runs
      (n + 1) * sizeof(uint32_t),     n * sizeof(uint32_t),      // swap slots
      MaxBondIdx * sizeof(QvBondBase*),                          // bonds by index
  };
  size_t total = 0;
  for (size_t size : sizes) total += AlignUp(size);
  unsigned char* block = inlineBlock_;
  if (total > sizeof(inlineBlock_)) {
    heapBlock_.reset(new unsigned char[total]);
    block = heapBlock_.get();
  }
  std::memset(block, 0, total);
  unsigned char* cursor = block;
  auto take = [&](size_t index) {
    unsigned char* at = cursor;
    cursor += AlignUp(sizes[index]);
    return at;
  };
  AtomRecords = reinterpret_cast<QvSmilesAtomRecord*>(take(0));
  BondRecords = reinterpret_cast<QvSmilesBondRecord*>(take(1));
  List = reinterpret_cast<QvAtomBase**>(take(2));
  mergeScratch_ = reinterpret_cast<QvAtomBase**>(take(3));
  molOrder_ = reinterpret_cast<QvAtomBase**>(take(4));
  atomsByIdx_ = reinterpret_cast<QvAtomBase**>(take(5));
  nbrStart_ = reinterpret_cast<uint32_t*>(take(6));
  nbrs_ = reinterpret_cast<Neighbour*>(take(7));
  dirtyBits_ = reinterpret_cast<uint64_t*>(take(8));
  bfsDepth_ = reinterpret_cast<int32_t*>(take(9));
  bfsQueue_ = reinterpret_cast<uint32_t*>(take(10));
  bfsTouched_ = reinterpret_cast<uint32_t*>(take(11));
  shellOut_ = reinterpret_cast<int32_t*>(take(12));
  pairsA_ = reinterpret_cast<QvNeighbourPair*>(take(13));
  pairsB_ = pairsA_ + degreeBound;
  pairCapacity_ = degreeBound;
  listOrder_ = reinterpret_cast<uint32_t*>(take(14));
  listSlot_ = reinterpret_cast<uint32_t*>(take(15));
  touchedNext_ = reinterpret_cast<uint32_t*>(take(16));
  touched_ = reinterpret_cast<uint8_t*>(take(17));
  classSize_ = reinterpret_cast<uint32_t*>(take(18));
  scrambled_ = reinterpret_cast<uint8_t*>(take(19));
  labelFirst_ = reinterpret_cast<uint32_t*>(take(20));
  touchedHead_ = reinterpret_cast<uint32_t*>(take(21));
  splitAtoms_ = reinterpret_cast<QvAtomBase**>(take(22));
  runFirst_ = reinterpret_cast<uint32_t*>(take(23));
  swapA_ = reinterpret_cast<uint32_t*>(take(24));
  swapB_ = reinterpret_cast<uint32_t*>(take(25));
  bondsByIdx_ = reinterpret_cast<QvBondBase**>(take(26));
  for (uint32_t i = 0; i < MaxBondIdx; ++i) BondRecords[i] = {-1, -1, -1};
  std::fill(RingSlots, RingSlots + 100, -1);

  unsigned position = 0;
  {
    AtomIter atoms(mol.GetAtoms());
    for (; atoms->IsValid() && position < numAtoms_; atoms->Next()) {
      QvAtomBase* atom = atoms->Target();
      if (atom->GetIdx() >= MaxAtomIdx) continue;
      molOrder_[position++] = atom;
      atomsByIdx_[atom->GetIdx()] = atom;
    }
  }
  numAtoms_ = position;
  // Counts per index first, then each atom's bonds in its own bond order.
  uint32_t filled = 0;
  for (uint32_t idx = 0; idx < MaxAtomIdx; ++idx) {
    nbrStart_[idx] = filled;
    const QvAtomBase* atom = atomsByIdx_[idx];
    if (atom == nullptr) continue;
    BondIter bonds(atom->GetBonds());
    for (; bonds->IsValid() && filled < nbrCapacity; bonds->Next()) {
      const QvBondBase* bond = bonds->Target();
      const QvAtomBase* nbr = bond->GetNbr(atom);
      if (nbr == nullptr || nbr->GetIdx() >= MaxAtomIdx || atomsByIdx_[nbr->GetIdx()] != nbr ||
          bond->GetIdx() >= MaxBondIdx)
        continue;
      nbrs_[filled++] = {nbr->GetIdx(), bond->GetIdx(), BondCode(*bond),
                         bond->IsAromatic() ? 3 : 2};
      bondsByIdx_[bond->GetIdx()] = const_cast<QvBondBase*>(bond);
    }
  }
  nbrStart_[MaxAtomIdx] = filled;
}

QvSmilesAtomTable::~QvSmilesAtomTable() = default;

void QvSmilesAtomTable::InitHCounts() {
  for (unsigned i = 0; i < numAtoms_; ++i) {
    const QvAtomBase* atom = molOrder_[i];
    AtomRecords[atom->GetIdx()].HCount = atom->GetImplicitHCount();
  }
}

void QvSmilesAtomTable::FoldExplicitHydrogens(bool isotopes, bool atomStereo, bool bondStereo) {
  for (unsigned i = 0; i < numAtoms_; ++i) {
    const QvAtomBase* atom = molOrder_[i];
    QvSmilesAtomRecord& record = AtomRecords[atom->GetIdx()];
    record.HCount += atom->GetImplicitHCount();
    if (record.HCount != 0) continue;
    if (atom->GetAtomicNum() != 1) continue;
    if ((Flags & QvSmilesFlag::AtomMaps) && atom->GetMapIdx() != 0) continue;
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
    record.State = 2;
    QvSmilesAtomRecord& nbrRecord = AtomRecords[nbr->GetIdx()];
    ++nbrRecord.HCount;
    BondRecords[nbrBegin->Bond].FromAtom = -2;
  }
}

void QvSmilesAtomTable::ListPendingAtoms() {
  for (unsigned i = 0; i < numAtoms_ && ListCount < numAtoms_; ++i)
    if (AtomRecords[molOrder_[i]->GetIdx()].State == 0) List[ListCount++] = molOrder_[i];
}

unsigned QvSmilesAtomTable::CountGraphBonds(const QvAtomBase& atom) const {
  const unsigned idx = atom.GetIdx();
  if (idx >= MaxAtomIdx) return 0;
  unsigned count = 0;
  for (const Neighbour* nbr = NeighboursBegin(idx); nbr != NeighboursEnd(idx); ++nbr)
    if (IsGraphBond(nbr->Bond)) ++count;
  return count;
}

// ---- partition ----

void QvSmilesAtomTable::ResetClasses() {
  for (uint32_t i = 0; i < MaxAtomIdx; ++i) {
    AtomRecords[i].Dirty = 0;
    AtomRecords[i].Position = 0;
    AtomRecords[i].ClassSize = 0;
    listOrder_[i] = kNone;
    touched_[i] = 0;
    touchedNext_[i] = kNone;
  }
  std::fill(dirtyBits_, dirtyBits_ + (numAtoms_ + 63) / 64, 0);
  std::fill(touchedHead_, touchedHead_ + numAtoms_, kNone);
  std::fill(scrambled_, scrambled_ + numAtoms_, 0);
  if (ListCount == 0) return;
  for (uint32_t k = 0; k < ListCount; ++k) {
    listOrder_[List[k]->GetIdx()] = k;
    listSlot_[List[k]->GetIdx()] = k;
  }
  classSize_[0] = ListCount;
  labelFirst_[0] = 0;
  QvSmilesAtomRecord& first = AtomRecords[List[0]->GetIdx()];
  first.ClassSize = ListCount;
  if (ListCount > 1) {
    first.Dirty = 1;
    MarkAllClasses();
  }
}

// Touches the atom: its class must be split again, and the atom is among those to sort.
bool QvSmilesAtomTable::MarkClassOf(unsigned atomIdx) {
  if (atomIdx >= MaxAtomIdx || listOrder_[atomIdx] == kNone) return false;
  const int32_t label = AtomRecords[atomIdx].Position;
  const uint32_t first = labelFirst_[label];
  if (classSize_[first] <= 1) return false;
  dirtyBits_[first / 64] |= uint64_t(1) << (first % 64);
  if (!touched_[atomIdx]) {
    touched_[atomIdx] = 1;
    touchedNext_[atomIdx] = touchedHead_[label];
    touchedHead_[label] = atomIdx;
  }
  return true;
}

void QvSmilesAtomTable::MarkAllClasses() {
  for (uint32_t i = 0; i < ListCount;) {
    const uint32_t size = std::max(classSize_[i], 1u);
    if (size > 1)
      for (uint32_t k = i; k < i + size; ++k) MarkClassOf(List[k]->GetIdx());
    i += size;
  }
}

bool QvSmilesAtomTable::TakeNextDirty(unsigned& position, unsigned from) {
  const unsigned words = (ListCount + 63) / 64;
  for (unsigned word = from / 64; word < words; ++word) {
    uint64_t bits = dirtyBits_[word];
    if (word == from / 64) bits &= ~uint64_t(0) << (from % 64);
    if (bits == 0) continue;
    const unsigned bit = static_cast<unsigned>(__builtin_ctzll(bits));
    dirtyBits_[word] &= ~(uint64_t(1) << bit);
    position = word * 64 + bit;
    return true;
  }
  return false;
}

void QvSmilesAtomTable::SortClass(unsigned first, unsigned count, QvRankComparator comparator) {
  SortRuns(List + first, count, comparator);
}

void QvSmilesAtomTable::SortRuns(QvAtomBase** base, unsigned count,
                                 QvRankComparator comparator) {
  for (unsigned i = 0; i < count; ++i) AtomRecords[base[i]->GetIdx()].ClassSize = 1;
  if (count < 2) return;
  // Bottom-up merge over sequences of runs: equal run heads join into one run, so the
  // classes come out of the sort itself. Stability makes the result the same as any other
  // merge order.
  QvAtomBase** source = base;
  QvAtomBase** target = mergeScratch_;
  for (unsigned width = 1; width < count; width *= 2) {
    for (unsigned low = 0; low < count; low += 2 * width) {
      const unsigned middle = std::min(low + width, count);
      const unsigned high = std::min(low + 2 * width, count);
      unsigned left = low, right = middle, out = low;
      while (left < middle && right < high) {
        QvSmilesAtomRecord& leftHead = AtomRecords[source[left]->GetIdx()];
        QvSmilesAtomRecord& rightHead = AtomRecords[source[right]->GetIdx()];
        const unsigned leftSize = leftHead.ClassSize, rightSize = rightHead.ClassSize;
        const int order = comparator(*this, source[left], source[right]);
        if (order <= 0) {
          std::copy(source + left, source + left + leftSize, target + out);
          out += leftSize;
          left += leftSize;
        }
        if (order >= 0) {
          std::copy(source + right, source + right + rightSize, target + out);
          out += rightSize;
          right += rightSize;
        }
        if (order == 0) {
          leftHead.ClassSize = leftSize + rightSize;
          rightHead.ClassSize = 0;
        }
      }
      std::copy(source + left, source + middle, target + out);
      out += middle - left;
      std::copy(source + right, source + high, target + out);
    }
    std::swap(source, target);
  }
  if (source != base) std::copy(source, source + count, base);
}

void QvSmilesAtomTable::LabelClass(unsigned first, unsigned size, int32_t label) {
  for (unsigned k = first; k < first + size; ++k) AtomRecords[List[k]->GetIdx()].Position = label;
  labelFirst_[label] = first;
  touchedHead_[label] = kNone;
}

void QvSmilesAtomTable::TouchNeighboursOfClass(unsigned first, unsigned size, bool& marked) {
  for (unsigned k = first; k < first + size; ++k) {
    const unsigned idx = List[k]->GetIdx();
    for (const Neighbour* nbr = NeighboursBegin(idx); nbr != NeighboursEnd(idx); ++nbr)
      if (IsGraphBond(nbr->Bond) && MarkClassOf(nbr->Atom)) marked = true;
  }
}

void QvSmilesAtomTable::SortClassMembers(unsigned first) {
  QvAtomBase** begin = List + first;
  QvAtomBase** end = begin + classSize_[first];
  std::sort(begin, end, [this](const QvAtomBase* a, const QvAtomBase* b) {
    return listOrder_[a->GetIdx()] < listOrder_[b->GetIdx()];
  });
  for (QvAtomBase** at = begin; at != end; ++at)
    listSlot_[(*at)->GetIdx()] = static_cast<uint32_t>(at - List);
  scrambled_[first] = 0;
}

// A stable sort of the whole class would keep its untouched members together, in their
// original order, and put every touched member before, among or after them by its key.
// So only the touched members are sorted; the untouched ones are moved only where a
// touched member takes their place, and their order is restored when it is next needed.
bool QvSmilesAtomTable::SplitClass(unsigned first, bool propagate, QvRankComparator comparator) {
  const unsigned size = classSize_[first];
  const int32_t label = AtomRecords[List[first]->GetIdx()].Position;
  unsigned count = 0;
  for (uint32_t atom = touchedHead_[label]; atom != kNone; atom = touchedNext_[atom])
    splitAtoms_[count++] = atomsByIdx_[atom];
  touchedHead_[label] = kNone;
  if (count == 0) return false;
  std::sort(splitAtoms_, splitAtoms_ + count, [this](const QvAtomBase* a, const QvAtomBase* b) {
    return listOrder_[a->GetIdx()] < listOrder_[b->GetIdx()];
  });
  SortRuns(splitAtoms_, count, comparator);
  unsigned runs = 0;
  for (unsigned k = 0; k < count; k += AtomRecords[splitAtoms_[k]->GetIdx()].ClassSize)
    runFirst_[runs++] = k;
  runFirst_[runs] = count;
  // The untouched members share one key; they go before run restAt, or join it.
  const unsigned rest = size - count;
  unsigned restAt = runs;
  bool restJoins = false;
  if (rest > 0) {
    const QvAtomBase* untouched = nullptr;
    for (unsigned k = first; untouched == nullptr; ++k)
      if (!touched_[List[k]->GetIdx()]) untouched = List[k];
    for (unsigned r = 0; r < runs; ++r) {
      const int order = comparator(*this, untouched, splitAtoms_[runFirst_[r]]);
      if (order <= 0) {
        restAt = r;
        restJoins = order == 0;
        break;
      }
    }
  }
  const unsigned parts = runs + (rest > 0 ? 1 : 0) - (restJoins ? 1 : 0);
  if (parts == 1) {
    for (unsigned k = 0; k < count; ++k) touched_[splitAtoms_[k]->GetIdx()] = 0;
    return false;
  }
  bool scrambled = scrambled_[first] != 0;
  unsigned restFirst = first, restSize = 0;
  if (rest == 0) {
    for (unsigned k = 0; k < count; ++k) {
      List[first + k] = splitAtoms_[k];
      listSlot_[splitAtoms_[k]->GetIdx()] = first + k;
    }
  } else {
    restFirst = first + runFirst_[restAt];
    const unsigned joinBegin = runFirst_[restAt];
    const unsigned joinEnd = restJoins ? runFirst_[restAt + 1] : joinBegin;
    restSize = rest + joinEnd - joinBegin;
    const unsigned restEnd = restFirst + restSize;
    // Touched members that leave the untouched part are marked 2.
    for (unsigned k = 0; k < count; ++k)
      if (k < joinBegin || k >= joinEnd) touched_[splitAtoms_[k]->GetIdx()] = 2;
    unsigned swaps = 0, moving = 0;
    for (unsigned slot = first; slot < first + size; ++slot) {
      if (slot == restFirst) slot = restEnd;
      if (slot >= first + size) break;
      if (touched_[List[slot]->GetIdx()] != 2) swapA_[swaps++] = slot;
    }
    for (unsigned k = 0; k < count; ++k) {
      if (k >= joinBegin && k < joinEnd) continue;
      const unsigned slot = listSlot_[splitAtoms_[k]->GetIdx()];
      if (slot >= restFirst && slot < restEnd) swapB_[moving++] = slot;
    }
    for (unsigned i = 0; i < swaps && i < moving; ++i) {
      std::swap(List[swapA_[i]], List[swapB_[i]]);
      listSlot_[List[swapA_[i]]->GetIdx()] = swapA_[i];
      listSlot_[List[swapB_[i]]->GetIdx()] = swapB_[i];
    }
    if (swaps != 0) scrambled = true;
    // The slots outside the untouched part now hold exactly the touched members that
    // leave it: lay them out in key order.
    unsigned slot = first;
    for (unsigned k = 0; k < count; ++k) {
      if (k >= joinBegin && k < joinEnd) continue;
      if (slot == restFirst) slot = restEnd;
      List[slot] = splitAtoms_[k];
      listSlot_[splitAtoms_[k]->GetIdx()] = slot;
      ++slot;
    }
  }
  for (unsigned k = 0; k < count; ++k) touched_[splitAtoms_[k]->GetIdx()] = 0;
  // Part boundaries, in List order, into swapA_.
  unsigned numParts = 0, at = first;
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
    if (oldLabel >= partFirst && oldLabel < partFirst + partSize)
      labelFirst_[oldLabel] = partFirst;
    else
      LabelClass(partFirst, partSize, static_cast<int32_t>(partFirst + partSize / 2));
  }
  bool marked = false;
  if (propagate)
    for (unsigned i = 0; i < numParts; ++i) {
      const unsigned partFirst = swapA_[i], partSize = swapA_[i + 1] - partFirst;
      if (oldLabel < partFirst || oldLabel >= partFirst + partSize)
        TouchNeighboursOfClass(partFirst, partSize, marked);
    }
  return marked;
}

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

void QvSmilesAtomTable::PublishClasses() {
  for (uint32_t i = 0; i < ListCount;) {
    const uint32_t size = std::max(classSize_[i], 1u);
    if (scrambled_[i]) SortClassMembers(i);
    if (AtomRecords[List[i]->GetIdx()].Position != static_cast<int32_t>(i))
      LabelClass(i, size, static_cast<int32_t>(i));
    for (uint32_t k = i; k < i + size; ++k) {
      AtomRecords[List[k]->GetIdx()].ClassSize = 0;
      AtomRecords[List[k]->GetIdx()].Dirty = 0;
    }
    AtomRecords[List[i]->GetIdx()].ClassSize = size;
    i += size;
  }
}

bool QvSmilesAtomTable::AllClassesSingle() const {
  for (uint32_t i = 0; i < ListCount;) {
    if (classSize_[i] > 1) return false;
    i += std::max(classSize_[i], 1u);
  }
  return true;
}

void QvSmilesAtomTable::RankWith(QvRankComparator initial, QvRankComparator neighbours,
                                 QvRankComparator rings) {
  if (ListCount == 0) return;
  ResetClasses();
  RefinePartition(false, initial);
  MarkAllClasses();
  RefinePartition(true, neighbours);
  MarkAllClasses();
  RefinePartition(true, rings);
  PublishClasses();
}

void QvSmilesAtomTable::RankAtoms() {
  for (unsigned i = 0; i < numAtoms_; ++i)
    AtomRecords[molOrder_[i]->GetIdx()].GraphDegree =
        static_cast<int32_t>(CountGraphBonds(*molOrder_[i]));
  RankWith(CompareInvariants, CompareNeighbourClasses, CompareNeighboursAndRings);
}

void QvSmilesAtomTable::RankAtomsForStereo() {
  for (unsigned i = 0; i < numAtoms_; ++i)
    AtomRecords[molOrder_[i]->GetIdx()].GraphDegree =
        static_cast<int32_t>(CountGraphBonds(*molOrder_[i]));
  RankWith(CompareInvariantsAndIsotope, CompareNeighbourClasses, CompareNeighboursAndRings);
}

void QvSmilesAtomTable::RefineRanks() {
  RankWith(CompareSymmetryInvariants, CompareNeighbourClassesNoOrder,
           CompareNeighboursNoOrderAndRings);
}

void QvSmilesAtomTable::BreakTies(QvRankComparator comparator) {
  for (unsigned i = 0; i < ListCount;) {
    const unsigned size = classSize_[i];
    if (size <= 1) {
      ++i;
      continue;
    }
    if (scrambled_[i]) SortClassMembers(i);
    const unsigned lastPosition = i + size - 1;
    const unsigned lastIdx = List[lastPosition]->GetIdx();
    const int32_t label = AtomRecords[lastIdx].Position;
    classSize_[i] = size - 1;
    classSize_[lastPosition] = 1;
    scrambled_[lastPosition] = 0;
    LabelClass(lastPosition, 1, static_cast<int32_t>(lastPosition));
    bool marked = false;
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

const QvSmilesAtomRecord& QvSmilesAtomTable::RingShellsOf(const QvAtomBase* atom) {
  QvSmilesAtomRecord& record = AtomRecords[atom->GetIdx()];
  if (record.RingShellCount != 0) return record;
  auto forEachNbr = [this](unsigned idx, auto&& visit) {
    for (const Neighbour* nbr = NeighboursBegin(idx); nbr != NeighboursEnd(idx); ++nbr)
      visit(nbr->Atom);
  };
  auto isRing = [this](unsigned idx) { return atomsByIdx_[idx]->IsInRing(); };
  const unsigned count = RingShellWalk(atom->GetIdx(), shellOut_, MaxAtomIdx, bfsDepth_,
                                       bfsQueue_, bfsTouched_, forEachNbr, isRing);
  record.RingShellCount = count;
  if (count > 2) {
    record.RingShells = TakeShellStorage(count);
    std::copy(shellOut_, shellOut_ + count, record.RingShells);
  }
  return record;
}

void QvSmilesAtomTable::FreeRingShells() {
  for (uint32_t i = 0; i < MaxAtomIdx; ++i) {
    AtomRecords[i].RingShells = nullptr;
    AtomRecords[i].RingShellCount = 0;
  }
  shellChunks_.clear();
  shellFree_ = nullptr;
  shellFreeCount_ = 0;
}

int QvSmilesAtomTable::CompareRingShells(const QvAtomBase* a, const QvAtomBase* b) {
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

unsigned QvSmilesAtomTable::FillPairs(unsigned atomIdx, bool ordered,
                                      QvNeighbourPair* pairs) const {
  unsigned count = 0;
  for (const Neighbour* nbr = NeighboursBegin(atomIdx); nbr != NeighboursEnd(atomIdx); ++nbr)
    if (IsGraphBond(nbr->Bond) && count < pairCapacity_)
      pairs[count++] = {AtomRecords[nbr->Atom].Position, ordered ? nbr->Code : nbr->UnorderedCode};
  SortPairs(pairs, count);
  return count;
}

int QvSmilesAtomTable::CompareNeighbours(const QvAtomBase* a, const QvAtomBase* b,
                                         bool ordered) {
  const unsigned countA = FillPairs(a->GetIdx(), ordered, pairsA_);
  const unsigned countB = FillPairs(b->GetIdx(), ordered, pairsB_);
  const unsigned common = std::min(countA, countB);
  for (unsigned k = 0; k < common; ++k) {
    if (pairsA_[k].Position != pairsB_[k].Position)
      return pairsA_[k].Position - pairsB_[k].Position;
    if (pairsA_[k].Code != pairsB_[k].Code) return pairsB_[k].Code - pairsA_[k].Code;
  }
  return static_cast<int>(countA) - static_cast<int>(countB);
}

int QvSmilesAtomTable::CompareInvariants(QvAtomRanker& ranker, const QvAtomBase* a,
                                         const QvAtomBase* b) {
  if (ranker.isRxn_ && a->GetRxnRole() != b->GetRxnRole())
    return RoleOrder(a->GetRxnRole()) - RoleOrder(b->GetRxnRole());
  const unsigned atomicNum = a->GetAtomicNum();
  if (atomicNum != b->GetAtomicNum()) return atomicNum < b->GetAtomicNum() ? -1 : 1;
  if (atomicNum == 0 && (ranker.Flags == 0 || (ranker.Flags & QvSmilesFlag::RGroups)) &&
      a->GetMapIdx() != b->GetMapIdx())
    return a->GetMapIdx() < b->GetMapIdx() ? -1 : 1;
  const QvSmilesAtomRecord& ra = ranker.AtomRecords[a->GetIdx()];
  const QvSmilesAtomRecord& rb = ranker.AtomRecords[b->GetIdx()];
  if (ra.GraphDegree != rb.GraphDegree) return ra.GraphDegree - rb.GraphDegree;
  if (a->IsInRing() != b->IsInRing()) return a->IsInRing() ? -1 : 1;
  if (a->IsAromatic() != b->IsAromatic()) return a->IsAromatic() ? -1 : 1;
  if (ranker.Flags & QvSmilesFlag::AtomStereo) {
    const bool stereoA = a->HasStereoSpecified(QvAtomStereo::Tetra);
    if (stereoA != b->HasStereoSpecified(QvAtomStereo::Tetra)) return stereoA ? -1 : 1;
  }
  if (ra.HCount != rb.HCount) return ra.HCount > rb.HCount ? -1 : 1;
  if (a->GetFormalCharge() != b->GetFormalCharge())
    return a->GetFormalCharge() < b->GetFormalCharge() ? -1 : 1;
  if (ranker.Flags & QvSmilesFlag::AtomNames) return Sign(std::strcmp(b->GetName(), a->GetName()));
  return 0;
}

int QvSmilesAtomTable::CompareInvariantsAndIsotope(QvAtomRanker& ranker, const QvAtomBase* a,
                                                   const QvAtomBase* b) {
  if (const int order = CompareInvariants(ranker, a, b)) return order;
  if (a->GetIsotope() != b->GetIsotope()) return a->GetIsotope() < b->GetIsotope() ? -1 : 1;
  return 0;
}

int QvSmilesAtomTable::CompareSymmetryInvariants(QvAtomRanker& ranker, const QvAtomBase* a,
                                                 const QvAtomBase* b) {
  if (a->GetAtomicNum() != b->GetAtomicNum()) return a->GetAtomicNum() < b->GetAtomicNum() ? -1 : 1;
  const unsigned heavyA = ranker.HeavyDegree(a->GetIdx());
  const unsigned heavyB = ranker.HeavyDegree(b->GetIdx());
  if (heavyA != heavyB) return heavyA < heavyB ? -1 : 1;
  const unsigned graphA = ranker.CountGraphBonds(*a), graphB = ranker.CountGraphBonds(*b);
  if (graphA != graphB) return graphA < graphB ? -1 : 1;
  if (a->IsInRing() != b->IsInRing()) return a->IsInRing() ? -1 : 1;
  if (a->IsAromatic() != b->IsAromatic()) return a->IsAromatic() ? -1 : 1;
  return 0;
}

int QvSmilesAtomTable::CompareNeighbourClasses(QvAtomRanker& ranker, const QvAtomBase* a,
                                               const QvAtomBase* b) {
  if (ranker.AtomRecords[a->GetIdx()].GraphDegree == 0) return 0;
  return ranker.CompareNeighbours(a, b, true);
}

int QvSmilesAtomTable::CompareNeighbourClassesNoOrder(QvAtomRanker& ranker, const QvAtomBase* a,
                                                      const QvAtomBase* b) {
  return ranker.CompareNeighbours(a, b, false);
}

int QvSmilesAtomTable::CompareNeighboursAndRings(QvAtomRanker& ranker, const QvAtomBase* a,
                                                 const QvAtomBase* b) {
  if (const int order = CompareNeighbourClasses(ranker, a, b)) return order;
  return a->IsInRing() ? ranker.CompareRingShells(a, b) : 0;
}

int QvSmilesAtomTable::CompareNeighboursNoOrderAndRings(QvAtomRanker& ranker,
                                                        const QvAtomBase* a,
                                                        const QvAtomBase* b) {
  if (const int order = CompareNeighbourClassesNoOrder(ranker, a, b)) return order;
  return a->IsInRing() ? ranker.CompareRingShells(a, b) : 0;
}

unsigned QvSmilesAtomTable::HeavyDegree(unsigned atomIdx) const {
  unsigned count = 0;
  for (const Neighbour* nbr = NeighboursBegin(atomIdx); nbr != NeighboursEnd(atomIdx); ++nbr)
    if (atomsByIdx_[nbr->Atom]->GetAtomicNum() != 1) ++count;
  return count;
}

void QvCanonicalOrderAtoms(QvMolBase& mol) {
  if (mol.NumAtoms() < 2) return;
  QvSmilesAtomTable table(mol, 0);
  table.InitHCounts();
  table.ListPendingAtoms();
  table.RankAtoms();
  table.FreeRingShells();
  table.BreakTies(QvSmilesAtomTable::CompareNeighbourClasses);
  mol.OrderAtoms(std::vector<QvAtomBase*>(table.List, table.List + table.ListCount));
}

}  // namespace QvChem

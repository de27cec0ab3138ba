// The SMILES writer's canonical order: ranking with the writer's flag word, the stereo
// refinements, and the tests that decide whether plain tie-breaking keeps the written
// stereo canonical.

#include <algorithm>
#include <memory>
#include <vector>

#include "chem/model/atom_base.h"
#include "chem/model/bond_base.h"
#include "chem/smiles/smiles_write_table.h"
#include "chem/smiles/smiles_flag.h"

namespace QvChem {
namespace {

bool IsHydrogen(const QvAtomBase* atom) { return atom->GetAtomicNum() == 1; }

}  // namespace

// Orders neighbours for reading a stereo value: atoms other than hydrogen first, then by falling
// Position. Two atoms of one class compare as equal, so the order is definite only when the
// classes differ, which CompareAtomStereo checks for the non-hydrogens.
bool QvStereoNeighbourLess(const QvSmilesAtomTable& table, const QvAtomBase* x,
                           const QvAtomBase* y) {
  if (IsHydrogen(x) != IsHydrogen(y)) return !IsHydrogen(x);
  return table.AtomRecord(x->GetIdx()).Position > table.AtomRecord(y->GetIdx()).Position;
}

// Ranks the atoms, then settles the ties. Plain tie-breaking is skipped in one case: stereo is
// ranked, RankForSmiles returned false, and StereoCanonicalOrder then succeeds. When
// StereoCanonicalOrder returns false, BreakTies still runs before the components are numbered.
void QvSmilesWriteTable::OrderCanonical(unsigned flags) {
  ListWriterAtoms();
  if (ListCount() == 0) return;
  const bool ordinary = RankForSmiles(flags);
  FreeRingShells();
  if ((!rankedAtomStereo_ && !rankedBondStereo_) || ordinary || !StereoCanonicalOrder())
    BreakTies(CompareNeighbourClasses);
  NumberComponents();
}

bool QvSmilesWriteTable::RanksAtomStereo(const QvAtomBase& atom) const {
  // The flag is tested first because FindWrittenStereo sizes writtenAtomStereo_ only for a
  // molecule with atom stereo; otherwise the array must not be indexed.
  return rankedAtomStereo_ && writtenAtomStereo_[atom.GetIdx()] != 0;
}

bool QvSmilesWriteTable::RanksBondStereo(const QvBondBase& bond) const {
  return rankedBondStereo_ && writtenBondStereo_[bond.GetIdx()] != 0;
}

// Stereo the text cannot carry (a double bond in a small ring, a centre with two
// hydrogens) is gone once the text is read again; were it ranked, the molecule and its own
// canonical SMILES would be ordered, and written, differently.
void QvSmilesWriteTable::FindWrittenStereo() {
  rankedAtomStereo_ = false;
  rankedBondStereo_ = false;
  if (HasAtomStereo) {
    writtenAtomStereo_.assign(MaxAtomIdx(), 0);
    std::vector<QvAtomBase*>& nbrs = stereoScratchA_;
    for (unsigned i = 0; i < NumAtoms(); ++i) {
      QvAtomBase* atom = MolOrderAt(i);
      const unsigned idx = atom->GetIdx();
      if (AtomRecord(idx).HCount > 1 || !atom->HasStereoSpecified(QvAtomStereo::Tetra)) continue;
      // The neighbours the writer lists: those over walked bonds, then one folded hydrogen.
      nbrs.clear();
      QvAtomBase* foldedHydrogen = nullptr;
      for (const Neighbour* nbr = NeighboursBegin(idx); nbr != NeighboursEnd(idx); ++nbr) {
        const int32_t from = BondRecord(nbr->Bond).FromAtom;
        if (from == -1) nbrs.push_back(AtomAt(nbr->Atom));
        else if (from == -2 && foldedHydrogen == nullptr) foldedHydrogen = AtomAt(nbr->Atom);
      }
      // Two walked bonds are required before the folded hydrogen is added, so one bond plus the
      // hydrogen does not count as a centre.
      if (nbrs.size() < 2) continue;
      if (foldedHydrogen != nullptr) nbrs.push_back(foldedHydrogen);
      const unsigned value = atom->GetStereo(nbrs, QvAtomStereo::Tetra);
      if (value != QvAtomStereo::Right && value != QvAtomStereo::Left) continue;
      writtenAtomStereo_[idx] = 1;
      SetRankedTetra(idx, true);
      rankedAtomStereo_ = true;
    }
  }
  if (HasBondStereo) {
    writtenBondStereo_.assign(MaxBondIdx(), 0);
    for (uint32_t idx = 0; idx < MaxBondIdx(); ++idx) {
      const QvBondBase* bond = BondAt(idx);
      if (bond == nullptr || bond->IsAromatic() || !DirectableStereoBond(*bond)) continue;
      writtenBondStereo_[idx] = 1;
      rankedBondStereo_ = true;
    }
  }
}

// Splits the atoms into classes by stages: invariants, neighbour classes, ring shells, then bond
// stereo and atom stereo. Returns true when plain tie-breaking is enough, which holds if the
// stages before stereo leave single classes or no stereo flag is set, and false when one of the
// two stereo tests finds an ambiguity.
bool QvSmilesWriteTable::RankForSmiles(unsigned flags) {
  FindWrittenStereo();
  for (unsigned i = 0; i < NumAtoms(); ++i)
    EditAtomRecord(MolOrderAt(i)->GetIdx()).GraphDegree =
        static_cast<int32_t>(CountGraphBonds(*MolOrderAt(i)));
  ResetClasses();
  RefinePartition(false, (flags & QvSmilesFlag::Isotopes) ? CompareInvariantsAndIsotope
                                                           : CompareInvariants);
  MarkAllClasses();
  RefinePartition(true, CompareNeighbourClasses);
  if (AllClassesSingle()) {
    PublishClasses();
    return true;
  }
  MarkAllClasses(true);  // only ring classes can split on ring shells
  RefinePartition(true, CompareNeighboursAndRings);
  if (!(flags & (QvSmilesFlag::AtomStereo | QvSmilesFlag::BondStereo)) || AllClassesSingle()) {
    PublishClasses();
    return true;
  }
  bool result = true;
  if ((flags & QvSmilesFlag::BondStereo) && rankedBondStereo_) {
    MarkAllClasses();
    RefinePartition(true, CompareBondStereo);
    PublishClasses();
    // Judged before the atom stereo stage and not judged again: a tie that CompareAtomStereo
    // splits later still leaves result false.
    result = !HasAmbiguousBondStereo();
  }
  if ((flags & QvSmilesFlag::AtomStereo) && rankedAtomStereo_) {
    std::vector<unsigned char> marks(MaxAtomIdx(), 0);
    // CompareAtomStereo reaches this buffer through classMarks_, indexed by Position and all zero
    // between comparisons. The pointer is cleared below because the buffer ends with this block.
    classMarks_ = marks.data();
    MarkAllClasses();
    RefinePartition(true, CompareAtomStereo);
    PublishClasses();
    const unsigned count = MarkAmbiguousAtomStereo();
    classMarks_ = nullptr;
    if (count > 0) result = false;
  }
  PublishClasses();
  return result;
}

// Picks for each end the non-hydrogen neighbour with the highest Position and puts the begin
// atom's choice first. Returns false, with out empty, when an end has no such neighbour or a tie
// leaves the choice open: of Positions 4 and 9 the 9 is taken, of 9 and 9 neither.
bool QvSmilesWriteTable::GetStereoReferenceNeighbours(const QvBondBase& bond,
                                                     std::vector<QvAtomBase*>& out) const {
  out.clear();
  const QvAtomBase* ends[2] = {bond.GetBgn(), bond.GetEnd()};
  if (ends[0] == nullptr || ends[1] == nullptr) return false;
  QvAtomBase* chosen[2] = {nullptr, nullptr};
  for (int side = 0; side < 2; ++side) {
    const unsigned idx = ends[side]->GetIdx();
    for (const Neighbour* nbr = NeighboursBegin(idx); nbr != NeighboursEnd(idx); ++nbr) {
      QvAtomBase* atom = AtomAt(nbr->Atom);
      if (atom == ends[1 - side] || IsHydrogen(atom)) continue;
      if (chosen[side] == nullptr) {
        chosen[side] = atom;
        continue;
      }
      const int32_t position = AtomRecord(nbr->Atom).Position;
      const int32_t kept = AtomRecord(chosen[side]->GetIdx()).Position;
      if (position == kept) return false;
      if (position > kept) chosen[side] = atom;
    }
    if (chosen[side] == nullptr) return false;
  }
  out.assign(chosen, chosen + 2);
  return true;
}

const QvBondBase* QvSmilesWriteTable::FirstStereoDoubleBond(const QvAtomBase& atom) const {
  const unsigned idx = atom.GetIdx();
  for (const Neighbour* nbr = NeighboursBegin(idx); nbr != NeighboursEnd(idx); ++nbr)
    if (RanksBondStereo(*BondAt(nbr->Bond))) return BondAt(nbr->Bond);
  return nullptr;
}

// Consults stereo only for atoms whose neighbour classes tie. Their double bonds are then read
// against reference neighbours chosen by one rule, which is what makes the two cis/trans values
// comparable.
int QvSmilesWriteTable::CompareBondStereo(QvAtomRanker& base, const QvAtomBase* a,
                                          const QvAtomBase* b) {
  // Only the writer ranks with this comparator, always on its own table.
  QvSmilesWriteTable& ranker = static_cast<QvSmilesWriteTable&>(base);
  if (const int order = CompareNeighbourClasses(ranker, a, b)) return order;
  const QvBondBase* bondA = ranker.FirstStereoDoubleBond(*a);
  const QvBondBase* bondB = ranker.FirstStereoDoubleBond(*b);
  // If just one of the atoms has a stereo double bond, it ranks higher; if neither has one, they
  // tie.
  if (bondA == nullptr || bondB == nullptr) return (bondA != nullptr) - (bondB != nullptr);
  std::vector<QvAtomBase*>& refA = ranker.stereoScratchA_;
  std::vector<QvAtomBase*>& refB = ranker.stereoScratchB_;
  if (!ranker.GetStereoReferenceNeighbours(*bondA, refA) ||
      !ranker.GetStereoReferenceNeighbours(*bondB, refB))
    return 0;
  const unsigned valueA = bondA->GetStereo(refA, QvBondStereo::CisTrans);
  const unsigned valueB = bondB->GetStereo(refB, QvBondStereo::CisTrans);
  if (valueA == QvBondStereo::Cis && valueB == QvBondStereo::Trans) return 1;
  if (valueA == QvBondStereo::Trans && valueB == QvBondStereo::Cis) return -1;
  return 0;
}

// Lists the neighbours and tells whether the non-hydrogen ones lie in distinct classes. marks must
// be all zero on entry and is so again on return. When the result is false, out stops before the
// repeated neighbour and is not a complete list.
bool QvSmilesWriteTable::CollectDistinctNeighbours(const QvAtomBase& atom,
                                                  std::vector<QvAtomBase*>& out,
                                                  unsigned char* marks) const {
  out.clear();
  const unsigned idx = atom.GetIdx();
  bool distinct = true;
  for (const Neighbour* nbr = NeighboursBegin(idx); nbr != NeighboursEnd(idx); ++nbr) {
    QvAtomBase* other = AtomAt(nbr->Atom);
    const int32_t position = AtomRecord(nbr->Atom).Position;
    // Hydrogens neither set a mark nor fail on one, so several in one class still count as
    // distinct.
    if (marks[position] && !IsHydrogen(other)) {
      distinct = false;
      break;
    }
    out.push_back(other);
    if (!IsHydrogen(other)) marks[position] = 1;
  }
  // Only the marks set here are cleared again, so one comparison costs the atom's degree.
  for (const QvAtomBase* other : out) marks[AtomRecord(other->GetIdx()).Position] = 0;
  return distinct;
}

// Works like CompareBondStereo, but for tetrahedral centres: neighbour classes first, then the
// presence of ranked stereo, then the handedness seen with the neighbours in class order. Left
// ranks above right.
int QvSmilesWriteTable::CompareAtomStereo(QvAtomRanker& base, const QvAtomBase* a,
                                          const QvAtomBase* b) {
  // Only the writer ranks with this comparator, always on its own table.
  QvSmilesWriteTable& ranker = static_cast<QvSmilesWriteTable&>(base);
  if (const int order = CompareNeighbourClasses(ranker, a, b)) return order;
  const bool stereoA = ranker.RanksAtomStereo(*a);
  const bool stereoB = ranker.RanksAtomStereo(*b);
  if (!stereoA || !stereoB) return stereoA - stereoB;
  auto valueOf = [&ranker](const QvAtomBase* atom, std::vector<QvAtomBase*>& nbrs) -> unsigned {
    // The sort could leave two neighbours of one class in either order, and swapping them inverts
    // the handedness, so such a centre gives 0 instead of a value that depends on input order.
    if (!ranker.CollectDistinctNeighbours(*atom, nbrs, ranker.classMarks_)) return 0;
    std::sort(nbrs.begin(), nbrs.end(), [&ranker](const QvAtomBase* x, const QvAtomBase* y) {
      return QvStereoNeighbourLess(ranker, x, y);
    });
    return atom->GetStereo(nbrs, QvAtomStereo::Tetra);
  };
  const unsigned valueA = valueOf(a, ranker.stereoScratchA_);
  const unsigned valueB = valueOf(b, ranker.stereoScratchB_);
  if (valueA == QvAtomStereo::Left && valueB == QvAtomStereo::Right) return 1;
  if (valueA == QvAtomStereo::Right && valueB == QvAtomStereo::Left) return -1;
  return 0;
}

// Looks for bond stereo that the classes do not pin down: an end of a stereo double bond with two
// non-hydrogen neighbours in one class, or two stereo double bonds between the same pair of
// classes. RankForSmiles publishes the classes before the call, which compares Positions.
bool QvSmilesWriteTable::HasAmbiguousBondStereo() const {
  std::vector<std::pair<int32_t, int32_t>> ends;
  for (uint32_t idx = 0; idx < MaxBondIdx(); ++idx) {
    const QvBondBase* bond = BondAt(idx);
    if (bond == nullptr || !RanksBondStereo(*bond)) continue;
    const QvAtomBase* sides[2] = {bond->GetBgn(), bond->GetEnd()};
    for (int side = 0; side < 2; ++side) {
      const QvAtomBase* end = sides[side];
      if (end->GetDegree() <= 2) continue;
      const unsigned endIdx = end->GetIdx();
      for (const Neighbour* x = NeighboursBegin(endIdx); x != NeighboursEnd(endIdx); ++x) {
        const QvAtomBase* first = AtomAt(x->Atom);
        if (first == sides[1 - side] || IsHydrogen(first)) continue;
        for (const Neighbour* y = x + 1; y != NeighboursEnd(endIdx); ++y) {
          const QvAtomBase* second = AtomAt(y->Atom);
          if (second == sides[1 - side] || IsHydrogen(second)) continue;
          if (AtomRecord(x->Atom).Position == AtomRecord(y->Atom).Position) return true;
        }
      }
    }
    int32_t p = AtomRecord(sides[0]->GetIdx()).Position;
    int32_t q = AtomRecord(sides[1]->GetIdx()).Position;
    // The smaller Position goes first, so ends at 7 and 3 and ends at 3 and 7 both become (3, 7)
    // and stand side by side after sorting.
    ends.emplace_back(std::min(p, q), std::max(p, q));
  }
  // Two stereo double bonds whose ends lie in the same classes, in either direction.
  std::sort(ends.begin(), ends.end());
  return std::adjacent_find(ends.begin(), ends.end()) != ends.end();
}

// Marks the ranked centres that have two neighbours at one Position and returns how many there
// are; a count above 0 makes RankForSmiles return false.
unsigned QvSmilesWriteTable::MarkAmbiguousAtomStereo() {
  unsigned count = 0;
  std::vector<int32_t> seen;
  for (unsigned i = 0; i < NumAtoms(); ++i) {
    const QvAtomBase* atom = MolOrderAt(i);
    if (!RanksAtomStereo(*atom)) continue;
    const unsigned idx = atom->GetIdx();
    seen.clear();
    unsigned unrankedHydrogens = 0;
    bool ambiguous = false;
    for (const Neighbour* nbr = NeighboursBegin(idx); nbr != NeighboursEnd(idx); ++nbr) {
      const int32_t position = AtomRecord(nbr->Atom).Position;
      // Hydrogens at Position 0 are counted apart, so one of them does not collide with another
      // atom at that Position, while two make the centre ambiguous. A hydrogen at 0 with others at
      // 4, 9, 9 ties on 9; with 4, 9, 12 there is no tie.
      if (IsHydrogen(AtomAt(nbr->Atom)) && position == 0) {
        ++unrankedHydrogens;
      } else if (std::find(seen.begin(), seen.end(), position) != seen.end()) {
        ambiguous = true;
      } else {
        seen.push_back(position);
      }
    }
    if (ambiguous || unrankedHydrogens >= 2) {
      EditAtomRecord(idx).StereoMark = 8;
      ++count;
    }
  }
  return count;
}

}  // namespace QvChem

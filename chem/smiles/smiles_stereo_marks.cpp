// Stereo in SMILES output: "@"/"@@" marks from the stored tetrahedral stereo against the
// order the text names the neighbours, "/" and "\" marks around stereo double bonds, and
// the CXSMILES stereo-group block.

#include <algorithm>
#include <memory>
#include <vector>

#include "chem/model/atom_bond_set.h"
#include "chem/model/group.h"
#include "chem/perception/atom_queries.h"  // QvHasSingleBondOrHydrogen
#include "chem/perception/ring_sizes.h"    // QvBondIsInRingOfAtMost
#include "chem/smiles/cxsmiles.h"          // QvStereoGroupLabel
#include "chem/smiles/smiles_write_table.h"
#include "chem/smiles/smiles_writer.h"
#include "foundation/error_handler.h"

namespace QvChem {
namespace {

using AtomIter = QvSystem::QvOwnedIter<QvAtomBase>;
using BondIter = QvSystem::QvOwnedIter<QvBondBase>;

// Turns stored stereo into the marks of the written text. The visit numbers, positions and source
// atoms in the table's records must be filled in first, because the code here ranks neighbours and
// bonds by them. Tetrahedral marks are worked out atom by atom and stored in the atom records.
// Bond directions spread instead: a walk along the bonds marks one end of a stereo double bond,
// derives the other end from it, and reuses marks left by an earlier double bond. The stereo-group
// text depends only on the final output order and the molecule's groups.
constexpr int kNone = -1;

bool IsHydrogen(const QvAtomBase* atom) { return atom->GetAtomicNum() == 1; }

}  // namespace

// The counters belong to the caller and rise before use, so the first group of type 2 or type 3 is
// numbered 1. Type 1 takes no number, and any other type gives an empty string and leaves both
// counters alone.
std::string QvEnhancedStereoLabel(unsigned groupType, unsigned& andCounter, unsigned& orCounter) {
  switch (groupType) {
    case 1: return QvStereoGroupLabel(1, 0);
    case 2: return QvStereoGroupLabel(2, ++orCounter);
    case 3: return QvStereoGroupLabel(3, ++andCounter);
    default: return std::string();
  }
}

// An atom starts a component when no neighbour has a smaller positive visit number. With visit 4,
// a neighbour at 2 makes this false, while neighbours at 7 or at zero or below do not count.
bool QvSmilesWriteTable::IsComponentStart(const QvAtomBase& atom) const {
  const unsigned idx = atom.GetIdx();
  const int32_t visit = AtomRecord(idx).Visit;
  for (const Neighbour* nbr = NeighboursBegin(idx); nbr != NeighboursEnd(idx); ++nbr) {
    const int32_t other = AtomRecord(nbr->Atom).Visit;
    if (other > 0 && other < visit) return false;
  }
  return true;
}

void QvSmilesWriteTable::AssignAtomStereoMarks() {
  struct Keyed {
    int64_t key;
    QvAtomBase* atom;
  };
  // A vector, not a fixed list: an atom with stereo data may have any number of bonds.
  std::vector<Keyed> keyed;
  std::vector<QvAtomBase*> nbrs;
  for (unsigned i = 0; i < NumAtoms(); ++i) {
    QvAtomBase* atom = MolOrderAt(i);
    if (!atom->HasStereoSpecified(QvAtomStereo::Any)) continue;
    const unsigned idx = atom->GetIdx();
    QvSmilesAtomRecord& record = EditAtomRecord(idx);
    // Cleared first, so every early exit below leaves the atom without a mark.
    record.StereoMark = 0;
    keyed.clear();
    QvAtomBase* foldedHydrogen = nullptr;
    for (const Neighbour* nbr = NeighboursBegin(idx); nbr != NeighboursEnd(idx); ++nbr) {
      const QvSmilesBondRecord& bond = BondRecord(nbr->Bond);
      QvAtomBase* other = AtomAt(nbr->Atom);
      // A hydrogen whose bond has a negative visit number is not ranked with the others; it is
      // kept aside and put into the order by hand below.
      if (bond.Visit < 0 && foldedHydrogen == nullptr && IsHydrogen(other)) foldedHydrogen = other;
      if (bond.Visit <= 0) continue;
      // Bonds leading on to later atoms are lifted behind the bond that led here and the ring
      // closures, as ring digits stand before the branches. With MaxBondIdx 10, an incoming bond
      // at visit 3, a ring closure at 9 and an outgoing bond at 4 get keys 2, 8 and 23.
      int64_t key = bond.Visit - 1;
      if (bond.FromAtom == static_cast<int32_t>(idx) && record.Visit < AtomRecord(nbr->Atom).Visit)
        key += 2 * static_cast<int64_t>(MaxBondIdx());
      keyed.push_back({key, other});
    }
    // Fewer than two ranked neighbours give no mark. This also guarantees that the insertion at
    // index 1 below stays inside the list.
    if (keyed.size() < 2) continue;
    std::sort(keyed.begin(), keyed.end(),
              [](const Keyed& x, const Keyed& y) { return x.key < y.key; });
    nbrs.clear();
    for (const Keyed& entry : keyed) nbrs.push_back(entry.atom);
    // The hydrogen stands first at a component start, otherwise second, after the preceding atom.
    // For an implicit one with three written neighbours, going from last to first takes three
    // swaps, which reverses the hand; going to second takes two, which keeps it.
    const bool start = IsComponentStart(*atom);
    if (foldedHydrogen != nullptr) nbrs.insert(nbrs.begin() + (start ? 0 : 1), foldedHydrogen);
    unsigned value = atom->GetStereo(nbrs, QvAtomStereo::Tetra);
    if (value != QvAtomStereo::Right && value != QvAtomStereo::Left) continue;
    // The implicit hydrogen is written right after the atom: first in the text at a
    // component start, where the stored convention lists it last.
    if (foldedHydrogen == nullptr && atom->GetImplicitHCount() == 1 && start)
      value = value == QvAtomStereo::Right ? QvAtomStereo::Left : QvAtomStereo::Right;
    record.StereoMark = static_cast<int32_t>(value);
  }
}

// Picks, among the already directed bonds at this atom, the one whose far atom has the largest
// position; null when there is none. The double bond itself is never a candidate.
QvBondBase* QvSmilesWriteTable::FindDirectedBond(const QvAtomBase& atom,
                                                const QvBondBase& doubleBond) const {
  QvBondBase* found = nullptr;
  int32_t foundPosition = 0;
  const unsigned idx = atom.GetIdx();
  for (const Neighbour* nbr = NeighboursBegin(idx); nbr != NeighboursEnd(idx); ++nbr) {
    QvBondBase* bond = BondAt(nbr->Bond);
    if (bond == &doubleBond || BondRecord(nbr->Bond).Direction == kNone) continue;
    const int32_t position = AtomRecord(nbr->Atom).Position;
    // The null test lets the first directed bond in whatever its position, even zero.
    if (found == nullptr || position > foundPosition) {
      found = bond;
      foundPosition = position;
    }
  }
  return found;
}

// Starts the marking where neither end has a direction yet. Of at most two single bonds, the one
// with the lower visit number gets direction 1 and is returned, the other gets 2: with visits 5
// and 3, the second bond gets 1. Null means there was no bond to mark.
QvBondBase* QvSmilesWriteTable::DirectFirstEnd(const QvBondBase& doubleBond, const QvAtomBase& atom) {
  QvBondBase* candidates[2] = {nullptr, nullptr};
  const unsigned idx = atom.GetIdx();
  for (const Neighbour* nbr = NeighboursBegin(idx); nbr != NeighboursEnd(idx) && !candidates[1];
       ++nbr) {
    QvBondBase* bond = BondAt(nbr->Bond);
    if (bond == &doubleBond || bond->GetOrder() != 1) continue;
    if (IsHydrogen(AtomAt(nbr->Atom)) && BondRecord(nbr->Bond).FromAtom == -2) continue;
    candidates[candidates[0] == nullptr ? 0 : 1] = bond;
  }
  QvBondBase* c1 = candidates[0];
  QvBondBase* c2 = candidates[1];
  if (c1 == nullptr) return nullptr;
  if (c2 != nullptr && BondRecord(c1->GetIdx()).Visit >= BondRecord(c2->GetIdx()).Visit) {
    SetBondDirection(atom, *c2, 1);
    SetBondDirection(atom, *c1, 2);
    return c2;
  }
  SetBondDirection(atom, *c1, 1);
  if (c2 != nullptr) SetBondDirection(atom, *c2, 2);
  return c1;
}

// Carries the mark across the double bond. Each substituent here is compared with the marked one
// at the other end: trans takes the opposite direction, anything else the same. For a mark of 1, a
// trans neighbour gets 2 and a cis neighbour 1.
void QvSmilesWriteTable::DirectSecondEnd(const QvBondBase& marked, const QvBondBase& doubleBond,
                                        const QvAtomBase& atom) {
  // The marked bond must sit at this opposite end, since its direction is read relative to that
  // atom.
  const QvAtomBase* near = doubleBond.GetNbr(&atom);
  QvAtomBase* reference = marked.GetNbr(near);
  const int mark = GetBondDirection(*near, marked);
  std::vector<QvAtomBase*> pair(2);
  const unsigned idx = atom.GetIdx();
  for (const Neighbour* nbr = NeighboursBegin(idx); nbr != NeighboursEnd(idx); ++nbr) {
    const QvBondBase* bond = BondAt(nbr->Bond);
    if (bond == &doubleBond || bond->GetOrder() == 2) continue;
    pair[0] = reference;
    pair[1] = AtomAt(nbr->Atom);
    const bool trans = doubleBond.GetStereo(pair, QvBondStereo::CisTrans) == QvBondStereo::Trans;
    SetBondDirection(atom, *bond, trans ? 3 - mark : mark);
  }
}

// Two substituents on one end of a double bond lie on opposite sides, so the rest get the other
// direction: 3 - 2 = 1 and 3 - 1 = 2.
void QvSmilesWriteTable::DirectOtherSubstituents(const QvBondBase& marked,
                                                const QvBondBase& doubleBond,
                                                const QvAtomBase& atom) {
  const int opposite = 3 - GetBondDirection(atom, marked);
  const unsigned idx = atom.GetIdx();
  for (const Neighbour* nbr = NeighboursBegin(idx); nbr != NeighboursEnd(idx); ++nbr) {
    const QvBondBase* bond = BondAt(nbr->Bond);
    if (bond == &doubleBond || bond == &marked || bond->GetOrder() == 2) continue;
    SetBondDirection(atom, *bond, opposite);
  }
}

// A bond qualifies only if both ends have something to carry the mark and at most three
// neighbours. Double bonds in rings of up to seven atoms are left out; one whose smallest ring has
// eight still qualifies.
bool QvSmilesWriteTable::DirectableStereoBond(const QvBondBase& bond) {
  if (!bond.HasStereoSpecified(QvBondStereo::CisTrans) || bond.GetOrder() != 2) return false;
  const QvAtomBase* begin = bond.GetBgn();
  const QvAtomBase* end = bond.GetEnd();
  if (!QvHasSingleBondOrHydrogen(*begin) || !QvHasSingleBondOrHydrogen(*end)) return false;
  if (begin->GetDegree() > 3 || end->GetDegree() > 3) return false;
  return !QvBondIsInRingOfAtMost(&bond, 7);
}

// The walk from every unseen atom: at each atom its unseen bonds in visit order, stereo
// double bonds marked on the way. It runs on an explicit stack, since it goes as deep as the
// molecule is long; each atom's cursor into its sorted bonds is shared by every visit of
// the atom, so a visit through a ring closure goes on where an earlier visit stands.
void QvSmilesWriteTable::AssignBondDirections() {
  std::vector<uint8_t> atomSeen(MaxAtomIdx(), 0), bondSeen(MaxBondIdx(), 0);
  const uint32_t total = NeighbourOffset(MaxAtomIdx());
  // One flat array holds every atom's bonds at the same offsets as the neighbour table: an atom
  // with offsets 3 to 6 owns entries 3, 4 and 5.
  std::vector<uint32_t> sorted(total);
  std::vector<uint32_t> cursor(MaxAtomIdx());
  for (uint32_t idx = 0; idx < MaxAtomIdx(); ++idx) {
    cursor[idx] = NeighbourOffset(idx);
    for (uint32_t k = NeighbourOffset(idx); k < NeighbourOffset(idx + 1); ++k) sorted[k] = NeighbourAt(k).Bond;
    std::stable_sort(
        sorted.begin() + NeighbourOffset(idx), sorted.begin() + NeighbourOffset(idx + 1),
        [this](uint32_t x, uint32_t y) { return BondRecord(x).Visit < BondRecord(y).Visit; });
  }
  // Marks around one stereo double bond reached from the walk; false ends the atom's step.
  auto directAround = [this](const QvBondBase& bond) {
    const QvAtomBase* begin = bond.GetBgn();
    const QvAtomBase* end = bond.GetEnd();
    const bool beginFirst = AtomRecord(begin->GetIdx()).Visit <= AtomRecord(end->GetIdx()).Visit;
    const QvAtomBase& first = beginFirst ? *begin : *end;
    const QvAtomBase& second = beginFirst ? *end : *begin;
    const QvBondBase* e = FindDirectedBond(first, bond);
    const QvBondBase* f = FindDirectedBond(second, bond);
    // With both ends already directed by other double bonds, nothing is left free to set, so the
    // existing marks stay and only a warning is given.
    if (e != nullptr && f != nullptr) {
      QvSystem::QvErrorHandler::Warning(
          "bond stereochemistry may be assigned incorrectly for molecule %s",
          Mol().GetTitle() != nullptr ? Mol().GetTitle() : "");
      return false;
    }
    // A mark at one end fixes everything else: first its sibling bonds, then the far end.
    if (e != nullptr) {
      DirectOtherSubstituents(*e, bond, first);
      DirectSecondEnd(*e, bond, second);
    } else if (f != nullptr) {
      DirectOtherSubstituents(*f, bond, second);
      DirectSecondEnd(*f, bond, first);
    } else if (!bond.IsAromatic()) {
      // Only this case chooses a direction freely. An aromatic bond with no mark at either end is
      // passed over and still counts as success.
      const QvBondBase* g = DirectFirstEnd(bond, first);
      if (g == nullptr) return false;
      DirectSecondEnd(*g, bond, second);
    }
    return true;
  };

  struct Frame {
    uint32_t atom;
    int64_t via;  // the bond that led here, -1 at the start
  };
  std::vector<Frame> frames;
  // Pops the top frame with its result: a failed atom takes the mark off the bond into it.
  auto finish = [&](bool result) {
    // Copied before the pop, which destroys the frame it is read from.
    const int64_t via = frames.back().via;
    frames.pop_back();
    if (!result && via >= 0) EditBondRecord(via).Direction = kNone;
  };
  // A seen atom may be entered again through a ring closure. The walk still ends, because each
  // step down uses up a bond in bondSeen.
  auto enter = [&](uint32_t atom, int64_t via) {
    atomSeen[atom] = 1;
    if (IsHydrogen(AtomAt(atom))) return;  // ends here with success
    frames.push_back({atom, via});
  };
  for (uint32_t k = 0; k < ListCount(); ++k) {
    const uint32_t start = ListAt(k)->GetIdx();
    if (atomSeen[start]) continue;
    enter(start, -1);
    while (!frames.empty()) {
      const uint32_t atom = frames.back().atom;
      // This reference survives the pushes and pops below, since cursor never changes size; the
      // atom is copied because frames may reallocate.
      uint32_t& at = cursor[atom];
      while (at < NeighbourOffset(atom + 1) && bondSeen[sorted[at]]) ++at;
      if (at == NeighbourOffset(atom + 1)) {
        finish(true);
        continue;
      }
      const uint32_t bondIdx = sorted[at];
      const QvBondBase& bond = *BondAt(bondIdx);
      // Marks are set before the walk crosses the double bond, so both ends are settled when the
      // far atom is entered.
      if (DirectableStereoBond(bond) && !directAround(bond)) {
        finish(false);  // the bond stays unseen: a later visit of the atom meets it again
        continue;
      }
      bondSeen[bondIdx] = 1;
      ++at;
      enter(bond.GetNbr(AtomAt(atom))->GetIdx(), bondIdx);
    }
  }
}

std::string QvSmilesWriteTable::StereoGroupExtension(const std::vector<QvSmilesWritePair>& order) const {
  std::vector<int64_t> position(MaxAtomIdx(), -1);
  int64_t next = 0;
  for (const QvSmilesWritePair& pair : order) {
    if (pair.atom == nullptr) break;
    // Numbers follow first appearance from 0, and a repeated atom keeps its number: atoms A, B, A,
    // C give A 0, B 1 and C 2.
    if (position[pair.atom->GetIdx()] < 0) position[pair.atom->GetIdx()] = next++;
  }
  struct Record {
    int64_t smallest;
    unsigned type;
    std::vector<int64_t> positions;
  };
  std::vector<Record> records;
  std::unique_ptr<QvSystem::QvIterBase<QvGroupBase>> groups(Mol().GetGroups());
  const QvIsMDLStereoGroup isStereoGroup;
  QvAtomBondSet members;
  for (; groups->IsValid(); groups->Next()) {
    const QvGroupBase& group = *groups->Target();
    const unsigned type = group.GetGroupType();
    if (!isStereoGroup(group) || type < 1 || type > 3) continue;
    group.GetAtomBondSet(members);
    Record record{0, type, {}};
    AtomIter atoms(members.GetAtoms());
    for (; atoms->IsValid(); atoms->Next()) {
      const QvAtomBase* atom = atoms->Target();
      // The index test must come first, as it guards the lookup in position. Atoms not written or
      // without tetrahedral stereo drop out of the group.
      if (atom->GetIdx() >= MaxAtomIdx() || position[atom->GetIdx()] < 0 ||
          !atom->HasStereoSpecified(QvAtomStereo::Tetra))
        continue;
      record.positions.push_back(position[atom->GetIdx()]);
    }
    // Emptied groups go before labels are given out, so they leave no gaps in the numbering.
    if (record.positions.empty()) continue;
    std::sort(record.positions.begin(), record.positions.end());
    record.smallest = record.positions.front();
    records.push_back(std::move(record));
  }
  // Sorting by type and then by smallest position makes the numbers follow the text: of two type 3
  // groups starting at 5 and 2, the latter is labelled 1.
  std::stable_sort(records.begin(), records.end(), [](const Record& x, const Record& y) {
    return x.type != y.type ? x.type < y.type : x.smallest < y.smallest;
  });
  std::string text;
  unsigned andCounter = 0, orCounter = 0;
  for (const Record& record : records) {
    if (!text.empty()) text.push_back(',');
    text += QvEnhancedStereoLabel(record.type, andCounter, orCounter);
    text.push_back(':');
    // Positions follow the colon in rising order, so a group at 4 and 1 ends in ":1,4".
    for (size_t k = 0; k < record.positions.size(); ++k) {
      if (k != 0) text.push_back(',');
      text += std::to_string(record.positions[k]);
    }
  }
  return text;
}

}  // namespace QvChem

/*
 * Decides which bonds of a stereocentre carry hash or wedge marks and which way each points. For
 * one centre the neighbours are put in clockwise order, their bonds are scored, a set of positions
 * is selected, and a pattern turns the selection and the centre's stereo value into marks. The
 * whole-molecule pass first perceives rings and clears old hashes and wedges, then visits the
 * centres in turn, so marks set for earlier centres limit the choice for later ones. Bonds,
 * scores, kinds and marks all share the index of the clockwise order.
 */
#include "chem/formats/mdl_wedges.h"

#include <memory>
#include <vector>

#include "chem/formats/mdl_stereo.h"
#include "chem/perception/atom_queries.h"
#include "chem/perception/rings.h"
#include "foundation/error_handler.h"
#include "foundation/tag_registry.h"

namespace QvChem {

namespace {

constexpr unsigned kBondStereoTag = QvSystem::QvFixedTag::BondStereo;
constexpr unsigned kTetrahedral = 57;
constexpr unsigned kAnyStereo = 65;

using QvSystem::QvOwnedIter;

bool IsEither(unsigned mark) {
  return mark == QvMDLBondMark::Either || mark == QvMDLBondMark::EitherDouble;
}

// A hash or wedge that describes the other end's centre.
bool IsForeignMark(const QvBondBase& bond, const QvAtomBase& centre) {
  // A mark belongs to the atom its bond begins at, so the begin atom alone tells whose it is.
  const unsigned mark = QvGetMDLBondMark(bond);
  return (mark == QvMDLBondMark::Hash || mark == QvMDLBondMark::Wedge) && bond.GetBgn() != &centre;
}

unsigned RingBondCount(const QvAtomBase& atom) {
  unsigned count = 0;
  QvOwnedIter<QvBondBase> it(atom.GetBonds());
  for (; it->IsValid(); it->Next()) count += it->Target()->IsInRing() ? 1 : 0;
  return count;
}

// Marks for four bonds by the set of selected positions (bit i for position i), for value 3.
constexpr unsigned char kFourBondPatterns[16][4] = {
    {0, 0, 0, 0},  // nothing selected: no row
    {1, 0, 0, 0}, {0, 2, 0, 0}, {1, 2, 0, 0}, {0, 0, 1, 0}, {1, 0, 1, 0}, {0, 2, 1, 0},
    {1, 2, 1, 0}, {0, 0, 0, 2}, {1, 0, 0, 2}, {0, 2, 0, 2}, {1, 2, 0, 2}, {0, 0, 1, 2},
    {1, 0, 1, 2}, {0, 2, 1, 2}, {1, 2, 1, 2},
};

// Position sets tried when the selection alone would read back badly, as bit masks.
constexpr unsigned kAlternatives[] = {0x5, 0xA, 0xC, 0x9, 0x3, 0x6, 0xE, 0xD, 0xB, 0x7, 0xF};

unsigned SelectionTuple(const bool* selected, unsigned* tuple) {
  unsigned count = 0;
  for (unsigned i = 0; i < 4; ++i) {
    tuple[i] = selected[i] ? 1 : 0;
    count += tuple[i];
  }
  return count;
}

}  // namespace

unsigned QvMDLWedgeBondScore(const QvBondBase& bond, const QvAtomBase& nbr) {
  if (bond.GetOrder() != 1) return 0;
  // The neighbour is a stereocentre that already uses this bond for its own mark, so it can't
  // serve this centre too.
  if (bond.HasData(kBondStereoTag) && bond.GetBgn() == &nbr && nbr.HasStereoSpecified(kAnyStereo))
    return 0;
  // The steps are graded so that a later one can't overturn an earlier one: a stereocentre
  // neighbour reaches at most 128 + 48 + 13 = 189, below the 192 any other starts with. A terminal
  // carbon on a chain bond gets 192 + 48 + 9 = 249, a chain carbon with further neighbours 245,
  // and a ring carbon with two ring bonds, reached through the ring, 192 + 16 + 5 = 213.
  unsigned score = nbr.HasStereoSpecified(kAnyStereo) ? 128 : 192;
  if (!bond.IsInRing()) score += nbr.IsInRing() ? 32 : 48;
  else if (RingBondCount(nbr) <= 2) score += 16;
  const unsigned element = nbr.GetAtomicNum();
  const bool nitroLike = element == 7 && QvHasDoubleBondToOxygen(nbr);
  if (nbr.GetExplicitDegree() == 1) {
    score += element == 1 ? 13 : element == 6 ? 9 : nitroLike ? 10 : 11;
  } else {
    score += element == 6 ? 5 : nitroLike ? 0 : 1;
  }
  return score;
}

bool QvMDLApplyMarkPattern(const bool* selected, unsigned bondCount, bool valueThree,
                           unsigned* marks) {
  if (bondCount != 3 && bondCount != 4) return false;
  unsigned set = 0;
  for (unsigned i = 0; i < bondCount; ++i) set |= selected[i] ? 1u << i : 0;
  if (set == 0) return false;
  for (unsigned i = 0; i < bondCount; ++i) {
    // With three bonds each selected position gets 1. With four, even positions get 1 and odd ones
    // 2: selecting position 1 alone gives set 2 and the row 0, 2, 0, 0.
    const unsigned mark = bondCount == 3 ? (selected[i] ? 1 : 0) : kFourBondPatterns[set][i];
    // 3 - mark exchanges hash and wedge and would turn an unmarked 0 into 3, hence the test for 0.
    marks[i] = valueThree || mark == 0 ? mark : 3 - mark;
  }
  return true;
}

bool QvMDLPerceiveBondStereoOfStereocenter(QvAtomBase& centre, bool restore,
                                           const char* caller) {
  QvMolBase* mol = centre.GetParent();
  if (mol == nullptr || !centre.HasStereoSpecified(kAnyStereo)) return false;
  const unsigned degree = centre.GetExplicitDegree();
  if (degree != 3 && degree != 4) return false;
  std::vector<QvAtomBase*> nbrs;
  // Done before any mark is removed, so a failure here leaves the drawing as it was.
  if (!QvMDLOrderNeighboursClockwise(*mol, centre, nbrs)) return false;

  bool result = false;
  std::vector<QvBondBase*> ownBonds;
  unsigned remembered[4] = {0, 0, 0, 0};
  if (restore) {
    QvOwnedIter<QvBondBase> it(centre.GetBonds());
    for (unsigned position = 0; it->IsValid(); it->Next(), ++position) {
      QvBondBase* bond = it->Target();
      ownBonds.push_back(bond);
      const unsigned mark = QvGetMDLBondMark(*bond);
      if (IsEither(mark) || IsForeignMark(*bond, centre) || position >= 4) continue;
      // Indexed by the centre's own bond order, not the clockwise order used further down; putBack
      // relies on ownBonds having the same positions.
      remembered[position] = mark;
      bond->DeleteData(kBondStereoTag);
      result = true;
    }
  }
  auto putBack = [&] {
    for (size_t i = 0; i < ownBonds.size() && i < 4; ++i)
      if (remembered[i] != 0) ownBonds[i]->SetData<unsigned>(kBondStereoTag, remembered[i]);
  };

  std::vector<QvAtomBase*> order;  // clockwise neighbours with a bond
  QvBondBase* bonds[4] = {};
  unsigned scores[4] = {};
  unsigned best = 0, ties = 0;
  for (QvAtomBase* nbr : nbrs) {
    QvBondBase* bond = centre.GetBond(nbr);
    if (bond == nullptr) {
      QvSystem::QvErrorHandler::Error("%s bond between atoms is not found",
                                      caller ? caller : "QvMDLPerceiveBondStereoOfStereocenter");
      continue;
    }
    const size_t at = order.size();
    order.push_back(nbr);
    bonds[at] = bond;
    scores[at] = QvMDLWedgeBondScore(*bond, *nbr);
    if (scores[at] > best) {
      best = scores[at];
      ties = 1;
    } else if (scores[at] != 0 && scores[at] == best) {
      ++ties;
    }
  }
  const unsigned count = static_cast<unsigned>(order.size());
  // A tie count of 0 means every score was 0, so there is no bond to mark.
  if (ties == 0 || (count != 3 && count != 4)) {
    if (restore) putBack();
    return false;
  }

  bool selected[4] = {false, false, false, false};
  if (count == 3) {
    for (unsigned i = 0; i < 3; ++i) {
      const unsigned mark = QvGetMDLBondMark(*bonds[i]);
      // One mark settles a three-bond centre, so the first best-scoring bond in clockwise order
      // that is free of another mark's claim wins.
      if (IsEither(mark) || IsForeignMark(*bonds[i], centre) || scores[i] < best) continue;
      selected[i] = true;
      break;
    }
  } else {
    // When three or four bonds tie for the best score, any chain bond with a nonzero score
    // qualifies, not just the best.
    const unsigned threshold = ties > 2 ? 0 : best;
    unsigned kinds[4];
    unsigned ringBonds = 0;
    for (unsigned i = 0; i < 4; ++i) {
      // Kinds: 0 a free chain bond, 1 a free ring bond, 2 not a single bond, 3 taken by an either
      // mark or by the other end's mark. Later tests override earlier ones, so 3 wins.
      unsigned kind = bonds[i]->IsInRing() ? 1 : 0;
      if (bonds[i]->GetOrder() != 1) kind = 2;
      if (IsEither(QvGetMDLBondMark(*bonds[i])) || IsForeignMark(*bonds[i], centre)) kind = 3;
      kinds[i] = kind;
      ringBonds += kind == 1 ? 1 : 0;
    }
    bool any = false;
    for (unsigned i = 0; i < 4; ++i) {
      selected[i] = kinds[i] == 0 && scores[i] != 0 && scores[i] >= threshold;
      any |= selected[i];
    }
    // Ring bonds are a fallback, taken together when no chain bond qualifies.
    if (!any)
      for (unsigned i = 0; i < 4; ++i) selected[i] = kinds[i] == 1;
    unsigned tuple[4];
    const unsigned chosen = SelectionTuple(selected, tuple);
    unsigned kind = QvMDLFourNeighbourKind(tuple);
    // Kinds 3 and 4 start the search for a larger set below; lowering them by 2 keeps the single
    // mark as it is.
    if ((kind == 3 || kind == 4) && chosen == 1) {
      unsigned at = 0;
      while (!selected[at]) ++at;
      if (QvMDLSingleMarkIsNarrow(*mol, centre, order, at)) kind -= 2;
    }
    if (kind == 3 || kind == 4) {
      unsigned mask = 0;
      for (unsigned i = 0; i < 4; ++i) mask |= selected[i] ? 1u << i : 0;
      // The first pass accepts chain bonds alone, the second ring bonds as well. Kinds 2 and 3 are
      // refused in both.
      for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1 && ringBonds == 0) break;
        const unsigned allowedKind = pass == 0 ? 0 : 1;
        bool found = false;
        for (unsigned alternative : kAlternatives) {
          // A replacement must contain the whole selection. For position 1 alone (mask 0x2) the
          // first candidate is 0xA, positions 1 and 3. If nothing fits, the selection stays
          // unchanged.
          if ((alternative & mask) != mask) continue;
          bool usable = true;
          for (unsigned i = 0; i < 4; ++i)
            if ((alternative >> i & 1) && kinds[i] != 0 && kinds[i] != allowedKind) usable = false;
          if (!usable) continue;
          for (unsigned i = 0; i < 4; ++i) selected[i] = (alternative >> i & 1) != 0;
          found = true;
          break;
        }
        if (found) break;
      }
    }
  }

  // The stereo value is relative to this neighbour order, so it must be the same order the mark
  // positions refer to.
  const unsigned value = centre.GetStereo(order, kTetrahedral);
  if (value == 0) return result;
  unsigned marks[4] = {0, 0, 0, 0};
  if (!QvMDLApplyMarkPattern(selected, count, value == 3, marks)) {
    if (restore) putBack();
    return false;
  }
  if (count == 3 && QvMDLAcuteBisector(*mol, centre, order, marks)) {
    for (unsigned i = 0; i < 3; ++i) {
      if (marks[i] == 0) continue;
      // With an acute bisector the single mark has to be exchanged, hash for wedge or back, to
      // describe the same configuration.
      marks[i] = 3 - marks[i];
      break;
    }
  }
  for (unsigned i = 0; i < count; ++i) {
    if (marks[i] == 0 || bonds[i]->GetOrder() != 1) continue;
    bonds[i]->SetData<unsigned>(kBondStereoTag, marks[i]);
    // The begin atom is the narrow end and names the centre the mark describes; IsForeignMark
    // depends on this.
    if (bonds[i]->GetBgn() != &centre) bonds[i]->SwapEnds();
    result = true;
  }
  return result;
}

bool QvMDLPerceiveBondStereo(QvMolBase& mol) {
  // Scores and bond kinds ask for ring membership, so rings must be known before any centre is
  // handled.
  QvPerceiveRings(mol);
  {
    QvOwnedIter<QvBondBase> it(mol.GetBonds());
    for (; it->IsValid(); it->Next()) {
      QvBondBase* bond = it->Target();
      // All old marks go before the first centre is visited; otherwise a stale mark would count as
      // another centre's claim on its bond.
      if (bond->HasData(kBondStereoTag) && !IsEither(QvGetMDLBondMark(*bond)))
        bond->DeleteData(kBondStereoTag);
    }
  }
  bool any = false;
  QvOwnedIter<QvAtomBase> it(mol.GetAtoms());
  for (; it->IsValid(); it->Next())
    any |= QvMDLPerceiveBondStereoOfStereocenter(*it->Target(), false, "QvMDLPerceiveBondStereo()");
  return any;
}

}  // namespace QvChem

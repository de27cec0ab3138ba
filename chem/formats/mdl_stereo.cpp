/*
 * Derives tetrahedral atom stereo from wedge and hash marks or from stored atom parities, and
 * computes parities back from that stereo. For marks, QvMDLStereoFromBondStereo collects the begin
 * atoms of marked bonds, then sends each by degree to a three- or four-neighbour rule, which
 * orders the neighbours clockwise in the xy plane and turns the mark pattern into a stereo value.
 * Parities instead rest on a neighbour order by rank with hydrogens last, used in both directions.
 * Marks and parities are tagged data on bonds, atoms and the molecule, so clearing those tags
 * removes the input of later perception.
 */
#include "chem/formats/mdl_stereo.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "chem/formats/mdl_wedges.h"
#include "chem/perception/atom_queries.h"
#include "chem/perception/chirality.h"
#include "chem/perception/rings.h"
#include "chem/smiles/mdl_stereo_sources.h"
#include "foundation/error_handler.h"
#include "foundation/non_finite.h"
#include "foundation/tag_registry.h"

namespace QvChem {

using QvSystem::QvErrorHandler;

namespace {

constexpr unsigned kBondStereoTag = QvSystem::QvFixedTag::BondStereo;
constexpr unsigned kTetrahedral = 57;
constexpr unsigned kAnyStereo = 65;
// Just over 180 degrees: a single mark whose neighbours span less than this is drawn fine.
constexpr double kStraightAngleLimit = 3.159045946109736;
constexpr double kPi = 3.14159265358979323846;

// Search preparation in chem/smiles reads marks and parities through these.
const bool kSourcesInstalled = [] {
  // Registration is a side effect of initialising this constant during static initialisation, so
  // the readers are installed once this object file is linked in, with no explicit call.
  QvMDLStereoSources sources;
  sources.fromBondStereo = &QvMDLStereoFromBondStereo;
  sources.fromAtomParity = &QvMDLStereoFromAtomParity;
  QvSetMDLStereoSources(sources);
  return true;
}();

using QvSystem::QvOwnedIter;

std::vector<QvAtomBase*> NeighboursOf(const QvAtomBase& atom) {
  std::vector<QvAtomBase*> nbrs;
  QvOwnedIter<QvAtomBase> it(atom.GetAtoms());
  for (; it->IsValid(); it->Next()) nbrs.push_back(it->Target());
  return nbrs;
}

struct Point2 {
  float x = 0, y = 0;
};

Point2 XY(const QvMolBase& mol, const QvAtomBase& atom) {
  float x = 0, y = 0, z = 0;
  mol.GetCoords(&atom, x, y, z);
  return {x, y};
}

// The angle between two vectors from the centre, in [0, pi], in double precision.
double AngleBetween(Point2 u, Point2 v, double* cross = nullptr) {
  const double ux = u.x, uy = u.y, vx = v.x, vy = v.y;
  const double lengths = std::sqrt(ux * ux + uy * uy) * std::sqrt(vx * vx + vy * vy);
  // The cross product is stored before the zero-length return, so the caller's variable is set on
  // every path. Its sign tells the side: positive when v is counter-clockwise from u with y
  // pointing up.
  if (cross) *cross = ux * vy - uy * vx;
  if (lengths == 0) return 0;
  const double cosine = (ux * vx + uy * vy) / lengths;
  // Rounding can push the cosine slightly past 1 or -1, where acos would give NaN, so both ends
  // are settled first.
  if (cosine >= 1) return 0;
  if (cosine <= -1) return kPi;
  return std::acos(cosine);
}

Point2 From(Point2 centre, Point2 p) { return {p.x - centre.x, p.y - centre.y}; }

// The hash or wedge that the bond between centre and nbr carries for centre: 0, 1 or 2.
unsigned MarkFor(const QvAtomBase& centre, const QvAtomBase* nbr) {
  const QvBondBase* bond = centre.GetBond(nbr);
  // A mark counts only at the atom where its bond begins. The atom at the other end sees the same
  // bond as unmarked, and so does a bond with a mark other than hash or wedge.
  if (bond == nullptr || bond->GetBgn() != &centre) return 0;
  const unsigned mark = QvGetMDLBondMark(*bond);
  return mark == QvMDLBondMark::Hash || mark == QvMDLBondMark::Wedge ? mark : 0;
}

const char* Title(const QvAtomBase& atom) {
  const QvMolBase* mol = atom.GetParent();
  return mol ? mol->GetTitle() : "";
}

// The format must take an int and then a string, in that order. Atom numbers are reported from 1,
// while GetIdx counts from 0.
void Report(const char* format, const QvAtomBase& atom) {
  QvErrorHandler::Warning(format, static_cast<int>(atom.GetIdx() + 1), Title(atom));
}

// Whether reexamining should look at this centre's marks again: an unmarked bond to a
// hydrogen, or a marked ring bond beside an unmarked chain bond.
bool ShouldInvestigate(const QvAtomBase& centre) {
  bool hydrogen = false;
  unsigned unmarkedChain = 0, markedRing = 0;
  QvOwnedIter<QvBondBase> it(centre.GetBonds());
  for (; it->IsValid(); it->Next()) {
    const QvBondBase* bond = it->Target();
    const QvAtomBase* nbr = bond->GetNbr(&centre);
    const bool marked = MarkFor(centre, nbr) != 0;
    if (!marked && nbr->GetAtomicNum() == 1) hydrogen = true;
    if (!marked && !bond->IsInRing()) ++unmarkedChain;
    if (marked && bond->IsInRing()) ++markedRing;
  }
  return hydrogen || (markedRing > 0 && unmarkedChain > 0);
}

}  // namespace

// True when the single marked bond points into the angle between the other two. The unmarked unit
// vectors are summed to give their bisector, and the marked bond must project further onto it than
// an unmarked one does. With unmarked bonds at 0 and 90 degrees and the mark at 45, the
// projections are 1.414 and 1, so the result is true; with the mark at 225 degrees it is -1.414,
// so false.
bool QvMDLAcuteBisector(const QvMolBase& mol, const QvAtomBase& centre,
                        const std::vector<QvAtomBase*>& nbrs, const unsigned* marks) {
  int marked = -1;
  for (int i = 0; i < 3; ++i) {
    if (marks[i] == 0) continue;
    // The test is defined for exactly one mark; a second one, or none, gives false.
    if (marked >= 0) return false;
    marked = i;
  }
  if (marked < 0) return false;
  const QvAtomBase* e = nbrs[marked];
  const QvAtomBase* g = nbrs[marked == 0 ? 1 : 0];
  const QvAtomBase* f = nbrs[marked == 2 ? 1 : 2];
  float c[3], pg[3], pf[3], pe[3];
  mol.GetCoords(&centre, c[0], c[1], c[2]);
  mol.GetCoords(g, pg[0], pg[1], pg[2]);
  mol.GetCoords(f, pf[0], pf[1], pf[2]);
  mol.GetCoords(e, pe[0], pe[1], pe[2]);
  // z is checked as well, although only x and y enter the calculation below.
  for (const float* p : {c, pg, pf, pe})
    for (int k = 0; k < 3; ++k)
      if (QvSystem::QvIsNonFinite(p[k])) {
        QvErrorHandler::Warning(
            "Unable to handle NaN in acute bisector calculation, check input coordinates: %s",
            mol.GetTitle());
        return false;
      }
  auto unit = [&](const float* p) {
    Point2 v{p[0] - c[0], p[1] - c[1]};
    const float length = std::sqrt(v.x * v.x + v.y * v.y);
    // A neighbour drawn on top of the centre keeps a zero vector instead of being divided by zero.
    if (length > 0) {
      v.x /= length;
      v.y /= length;
    }
    return v;
  };
  const Point2 ug = unit(pg), uf = unit(pf), ue = unit(pe);
  const Point2 sum{ug.x + uf.x, ug.y + uf.y};
  const float d = ue.x * sum.x + ue.y * sum.y;
  const float e2 = ug.x * sum.x + ug.y * sum.y;
  auto rounded = [](float v, double add) { return std::floor(v * 10000.0 + add); };
  // Near ties count as false: the projections must still differ at four decimals under two
  // slightly different rounding offsets. For example 1.00003 against 1 rounds to 10000 on both
  // sides and is rejected.
  return d > e2 && rounded(e2, 0.5) != rounded(d, 0.5) && rounded(e2, 0.51) != rounded(d, 0.51);
}

namespace {

void ThreeNeighbourRule(QvMolBase& mol, QvAtomBase& centre, bool reexamine) {
  // A multiply bonded atom up to oxygen is skipped, so a mark at a double-bonded carbon sets no
  // stereo. Heavier atoms such as sulfur go on to be evaluated.
  if (centre.GetAtomicNum() <= 8 && QvHasMultipleBond(centre)) return;
  std::vector<QvAtomBase*> nbrs;
  if (!QvMDLOrderNeighboursClockwise(mol, centre, nbrs) || nbrs.size() != 3) return;
  unsigned marks[3];
  bool hash = false, wedge = false;
  for (int i = 0; i < 3; ++i) {
    marks[i] = MarkFor(centre, nbrs[i]);
    hash |= marks[i] == QvMDLBondMark::Hash;
    wedge |= marks[i] == QvMDLBondMark::Wedge;
  }
  if (!hash && !wedge) return;
  const bool investigate = reexamine && ShouldInvestigate(centre);
  if (hash && wedge) {
    Report("Invalid stereochemistry specified for atom number %d of %s", centre);
  } else {
    if (investigate) Report("Investigating stereomark changes on atom number %d of %s", centre);
    const bool acute = QvMDLAcuteBisector(mol, centre, nbrs, marks);
    // A hash gives 3 and a wedge gives 2 in the usual drawing; a marked bond lying between the
    // other two swaps the values. Two marks of the same kind are accepted, and since the bisector
    // test is then false, they keep the usual value.
    const unsigned value = hash ? (acute ? 2 : 3) : (acute ? 3 : 2);
    centre.SetStereo(nbrs, kTetrahedral, value);
  }
  // This runs after SetStereo, and also for contradictory marks, where no stereo value was set by
  // this rule.
  if (investigate) QvMDLPerceiveBondStereoOfStereocenter(centre, true, nullptr);
}

// Kinds of four-neighbour mark tuples, indexed by (d0 d1) and (d2 d3) read as base-3
// numbers: 0 no mark, 1 and 2 the two configurations, 3 and 4 the same from a drawing that
// needs correcting, 5 contradictory marks.
constexpr unsigned char kFourNeighbourKinds[9][9] = {
    {0, 4, 3, 3, 5, 1, 4, 2, 5}, {4, 2, 5, 5, 4, 5, 2, 2, 5}, {3, 5, 1, 1, 5, 1, 5, 5, 3},
    {3, 5, 1, 1, 3, 1, 5, 5, 5}, {5, 4, 5, 3, 5, 3, 5, 4, 5}, {1, 5, 1, 1, 3, 1, 5, 5, 3},
    {4, 2, 5, 5, 5, 5, 2, 2, 4}, {2, 2, 5, 5, 4, 5, 2, 2, 4}, {5, 5, 3, 5, 5, 3, 4, 4, 5},
};

void FourNeighbourRule(QvMolBase& mol, QvAtomBase& centre, bool reexamine) {
  std::vector<QvAtomBase*> nbrs;
  if (!QvMDLOrderNeighboursClockwise(mol, centre, nbrs) || nbrs.size() != 4) return;
  unsigned marks[4];
  unsigned markCount = 0, markedAt = 0;
  for (unsigned i = 0; i < 4; ++i) {
    marks[i] = MarkFor(centre, nbrs[i]);
    if (marks[i] != 0) {
      ++markCount;
      markedAt = i;
    }
  }
  unsigned kind = QvMDLFourNeighbourKind(marks);
  // A lone mark gives kind 3 or 4 from the table, and subtracting 2 turns it into the plain kind 1
  // or 2. In an even cross the two angles beside the mark add up to 180 degrees, below the limit,
  // so this applies. The stereo value stays the same; only the correction report and the
  // re-perception it triggers are dropped.
  if ((kind == 3 || kind == 4) && markCount == 1 &&
      QvMDLSingleMarkIsNarrow(mol, centre, nbrs, markedAt))
    kind -= 2;
  // Without a usable mark the centre's present stereo is left untouched, as it also is for the
  // contradictory kind 5 below.
  if (kind == 0) return;
  const bool investigate = reexamine && ShouldInvestigate(centre);
  if (kind == 5) {
    Report("Invalid stereochemistry specified for atom number %d of %s", centre);
  } else {
    if (kind == 3 || kind == 4)
      Report("Stereochemistry corrected on atom number %d of %s", centre);
    else if (investigate)
      Report("Investigating stereomark changes on atom number %d of %s", centre);
    // The value depends on the clockwise order in nbrs, so the same list that was used to read the
    // marks must be passed here.
    centre.SetStereo(nbrs, kTetrahedral, kind == 1 || kind == 3 ? 3 : 2);
  }
  if (reexamine && (investigate || kind == 3 || kind == 4))
    QvMDLPerceiveBondStereoOfStereocenter(centre, true, nullptr);
}

// Non-hydrogens by ascending rank, then hydrogens by ascending rank.
void SortInParityOrder(std::vector<QvAtomBase*>& nbrs, const std::vector<unsigned>* ranks) {
  auto rank = [&](const QvAtomBase* atom) {
    return ranks ? (*ranks)[atom->GetIdx()] : atom->GetIdx();
  };
  std::sort(nbrs.begin(), nbrs.end(), [&](const QvAtomBase* a, const QvAtomBase* b) {
    const bool ha = a->GetAtomicNum() == 1, hb = b->GetAtomicNum() == 1;
    if (ha != hb) return hb;
    return rank(a) < rank(b);
  });
}

}  // namespace

// Marks must be in the clockwise order of the neighbours. Marks {1, 0, 0, 0} read row 3, column 0
// and give 3, while {1, 0, 1, 0} read row 3, column 3 and give 1. The range check keeps both
// indices within 0 to 8.
unsigned QvMDLFourNeighbourKind(const unsigned* marks) {
  for (int i = 0; i < 4; ++i)
    if (marks[i] > 2) return 5;
  return kFourNeighbourKinds[marks[0] * 3 + marks[1]][marks[2] * 3 + marks[3]];
}

// Expects nbrs in cyclic order around the centre. Adding 3 or 1 modulo 4 picks the neighbours
// before and after the marked one, wrapping at the ends, and the two angles from the mark to them
// are summed.
bool QvMDLSingleMarkIsNarrow(const QvMolBase& mol, const QvAtomBase& centre,
                             const std::vector<QvAtomBase*>& nbrs, unsigned markedAt) {
  if (nbrs.size() != 4 || markedAt > 3) return false;
  const Point2 c = XY(mol, centre);
  const Point2 m = From(c, XY(mol, *nbrs[markedAt]));
  const Point2 p = From(c, XY(mol, *nbrs[(markedAt + 3) % 4]));
  const Point2 q = From(c, XY(mol, *nbrs[(markedAt + 1) % 4]));
  return AngleBetween(p, m) + AngleBetween(m, q) < kStraightAngleLimit;
}

// The unsigned angle at vertex in radians, from x and y alone. It is 0 when either point coincides
// with the vertex.
double QvAngle2D(const float* a, const float* vertex, const float* b) {
  return AngleBetween({a[0] - vertex[0], a[1] - vertex[1]}, {b[0] - vertex[0], b[1] - vertex[1]});
}

const char* QvMDLAtomParityTagName() { return "MDLAtomParity"; }
const char* QvMDLParityTagName() { return "MDLParity"; }

// Keeps the first neighbour in place and sorts the rest by descending counter-clockwise angle from
// it, which is clockwise order. With the first at east, north has 90 degrees and south 270, so the
// result is east, south, north. Any other neighbour count empties the list and returns false.
bool QvMDLOrderNeighboursClockwise(const QvMolBase& mol, const QvAtomBase& centre,
                                   std::vector<QvAtomBase*>& nbrs) {
  nbrs = NeighboursOf(centre);
  if (nbrs.size() != 3 && nbrs.size() != 4) {
    nbrs.clear();
    return false;
  }
  const Point2 c = XY(mol, centre);
  const Point2 u0 = From(c, XY(mol, *nbrs[0]));
  double theta[4] = {0, 0, 0, 0};
  for (size_t i = 1; i < nbrs.size(); ++i) {
    double cross = 0;
    theta[i] = AngleBetween(u0, From(c, XY(mol, *nbrs[i])), &cross);
    // AngleBetween stops at 180 degrees, so a neighbour on the clockwise side is unfolded to the
    // range above it.
    if (cross < 0) theta[i] = 2 * kPi - theta[i];
  }
  auto exchange = [&](size_t a, size_t b) {
    if (theta[a] < theta[b]) {
      std::swap(theta[a], theta[b]);
      std::swap(nbrs[a], nbrs[b]);
    }
  };
  if (nbrs.size() == 3) {
    exchange(1, 2);
  } else {
    // Three exchanges fully sort the three movable entries; index 0 is the reference and takes no
    // part.
    exchange(1, 2);
    exchange(2, 3);
    exchange(1, 2);
  }
  return true;
}

bool QvMDLStereoFromBondStereo(QvMolBase& mol, bool reexamine) {
  // Ring membership is needed by ShouldInvestigate, which is consulted only when reexamining.
  if (reexamine) QvPerceiveRings(mol);
  std::vector<QvAtomBase*> centres;
  // Indexed by atom index, hence sized by the highest index rather than the atom count. It keeps a
  // centre with several marked bonds from being handled more than once.
  std::vector<bool> taken(mol.GetMaxAtomIdx(), false);
  {
    QvOwnedIter<QvBondBase> it(mol.GetBonds());
    for (; it->IsValid(); it->Next()) {
      const unsigned mark = QvGetMDLBondMark(*it->Target());
      if (mark != QvMDLBondMark::Hash && mark != QvMDLBondMark::Wedge) continue;
      QvAtomBase* centre = it->Target()->GetBgn();
      if (centre == nullptr || taken[centre->GetIdx()]) continue;
      // Stereo that is already specified wins over the marks unless reexamining, when it may be
      // replaced.
      if (!reexamine && centre->HasStereoSpecified(kAnyStereo)) continue;
      taken[centre->GetIdx()] = true;
      centres.push_back(centre);
    }
  }
  for (QvAtomBase* centre : centres) {
    switch (centre->GetExplicitDegree()) {
      case 3: ThreeNeighbourRule(mol, *centre, reexamine); break;
      case 4: FourNeighbourRule(mol, *centre, reexamine); break;
      // Other degrees cannot be read as a tetrahedral drawing, so the centre gets value 0 with no
      // neighbours.
      default: centre->SetStereo({}, kTetrahedral, 0); break;
    }
  }
  mol.SetPerceived(QvPerceived::AtomStereo, true);
  return true;
}

bool QvMDLStereoFromAtomParity(QvMolBase& mol) {
  QvOwnedIter<QvAtomBase> it(mol.GetAtoms());
  for (; it->IsValid(); it->Next()) {
    QvAtomBase& atom = *it->Target();
    const unsigned parity = QvGetMDLAtomParity(atom);
    // Only 1 and 2 name a configuration. Atoms with other parities keep whatever stereo they have,
    // while 1 and 2 replace it without checking for earlier stereo.
    if (parity != 1 && parity != 2) continue;
    std::vector<QvAtomBase*> nbrs = NeighboursOf(atom);
    if (nbrs.size() != 3 && nbrs.size() != 4) continue;
    SortInParityOrder(nbrs, nullptr);
    // This mapping must stay the inverse of the one in QvMDLAtomParityFromStereo, and both must
    // sort neighbours by the same rule.
    atom.SetStereo(nbrs, kTetrahedral, parity == 1 ? 2 : 3);
  }
  mol.SetPerceived(QvPerceived::AtomStereo, true);
  return true;
}

// The molecule tag and a nonzero atom parity together mean that parities are present. If the tag
// exists but all parities are 0, computing them is called for only when there is a wedge or hash
// mark or the molecule is 3D.
bool QvNeedsMDLAtomParity(const QvMolBase& mol) {
  if (!QvHasMDLParity(mol)) return true;
  {
    QvOwnedIter<QvAtomBase> it(mol.GetAtoms());
    for (; it->IsValid(); it->Next())
      if (QvGetMDLAtomParity(*it->Target()) != 0) return false;
  }
  QvOwnedIter<QvBondBase> it(mol.GetBonds());
  for (; it->IsValid(); it->Next()) {
    const unsigned mark = QvGetMDLBondMark(*it->Target());
    if (mark == QvMDLBondMark::Hash || mark == QvMDLBondMark::Wedge) return true;
  }
  return mol.GetDimension() == 3;
}

void QvMDLAtomParityFromStereo(QvMolBase& mol) {
  std::vector<unsigned> fileNumbers(mol.GetMaxAtomIdx(), 0);
  std::vector<QvAtomBase*> atoms;
  {
    QvOwnedIter<QvAtomBase> it(mol.GetAtoms());
    for (; it->IsValid(); it->Next()) {
      atoms.push_back(it->Target());
      // Ranks are positions in the iteration, counted from 1, so the parity follows the order in
      // which atoms are visited even where their indices differ from it.
      fileNumbers[it->Target()->GetIdx()] = static_cast<unsigned>(atoms.size());
    }
  }
  QvPerceiveChirality(mol, false);
  bool anyParity = false;
  for (QvAtomBase* atom : atoms) {
    // A chiral atom starts at 3 and keeps it unless its stereo gives 2 or 3, which become parity 1
    // or 2.
    unsigned parity = atom->IsChiral() ? 3 : 0;
    std::vector<QvAtomBase*> nbrs = NeighboursOf(*atom);
    if (atom->HasStereoSpecified(kAnyStereo) && nbrs.size() >= 3) {
      SortInParityOrder(nbrs, &fileNumbers);
      const unsigned value = atom->GetStereo(nbrs, kTetrahedral);
      if (value == 2) parity = 1;
      else if (value == 3) parity = 2;
    }
    atom->SetData<unsigned>(QvMDLAtomParityTag(), parity);
    anyParity |= parity != 0;
  }
  if (!anyParity) QvSetMDLParity(mol, false);
  else if (!QvHasMDLParity(mol)) QvSetMDLParity(mol, true);
}

// Also flags the molecule when the atom has a parent, even for parity 0. A null atom or a failed
// store returns false before the molecule is touched.
bool QvSetMDLAtomParity(QvAtomBase* atom, unsigned parity) {
  if (atom == nullptr) return false;
  if (!atom->SetData<unsigned>(QvMDLAtomParityTag(), parity)) return false;
  if (QvMolBase* mol = atom->GetParent()) QvSetMDLParity(*mol, true);
  return true;
}

unsigned QvGetMDLAtomParity(const QvAtomBase& atom) {
  return atom.HasData(QvMDLAtomParityTag()) ? atom.GetData<unsigned>(QvMDLAtomParityTag()) : 0;
}

unsigned QvGetMDLBondMark(const QvBondBase& bond) {
  return bond.HasData(kBondStereoTag) ? bond.GetData<unsigned>(kBondStereoTag) : 0;
}

// Removes the molecule tag too, so QvNeedsMDLAtomParity answers true afterwards.
void QvClearMDLParityData(QvMolBase& mol) {
  QvOwnedIter<QvAtomBase> it(mol.GetAtoms());
  for (; it->IsValid(); it->Next()) it->Target()->DeleteData(QvMDLAtomParityTag());
  mol.DeleteData(QvMDLParityTag());
}

bool QvClearBondStereoData(QvMolBase& mol) {
  QvOwnedIter<QvBondBase> it(mol.GetBonds());
  for (; it->IsValid(); it->Next()) it->Target()->DeleteData(kBondStereoTag);
  return true;
}

// Tests that the tag exists, not its value: a molecule on which QvSetMDLParity stored false still
// counts as having the flag.
bool QvHasMDLParity(const QvMolBase& mol) { return mol.HasData(QvMDLParityTag()); }

void QvSetMDLParity(QvMolBase& mol, bool flag) { mol.SetData<bool>(QvMDLParityTag(), flag); }

bool QvHasMDLParity(const QvMCMolBase& mol) {
  const QvConfBase* active = mol.GetActive();
  // The cast selects the QvMolBase overload for the active conformer. Without an active conformer
  // the answer is false, and the setter below does nothing.
  return active != nullptr && QvHasMDLParity(static_cast<const QvMolBase&>(*active));
}

void QvSetMDLParity(QvMCMolBase& mol, bool flag) {
  if (QvConfBase* active = mol.GetActive()) QvSetMDLParity(static_cast<QvMolBase&>(*active), flag);
}

}  // namespace QvChem

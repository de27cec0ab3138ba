/*
 * Checks whether a 2D drawing can show the specified tetrahedral and cis/trans stereo, and moves
 * atoms where it cannot. The full path generates a layout, tests and repairs the centres, then
 * tests and repairs the double bonds, and finally clears the wedge marks. Centres are repaired in
 * a coordinate buffer that is written back to the molecule, while bond repairs move single atoms
 * in the molecule itself. Both repairs finish by running the whole-molecule check again, because
 * moving atoms for one centre or bond can disturb another.
 */
#include "chem/perception/stereo_depiction.h"

#include <cmath>
#include <memory>

#include "chem/perception/atom_queries.h"
#include "chem/model/geometry.h"
#include "chem/perception/graph_walks.h"
#include "chem/perception/layout_services.h"
#include "foundation/error_handler.h"

namespace QvChem {

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;

// Trial turns of a double-bond substituent: +-30, +-60, +-90, +-120 degrees.
constexpr double kTurns[8][2] = {
    {0.866025, 0.5},  {0.866025, -0.5},  {0.5, 0.866025},  {0.5, -0.866025},
    {0.0, 1.0},       {0.0, -1.0},       {-0.5, 0.866025}, {-0.5, -0.866025},
};

// Takes ownership of the iterator and frees it on return; a null iterator gives an empty list. The
// atoms or bonds pointed to stay owned by the molecule.
template <class T>
std::vector<T*> Members(QvSystem::QvIterBase<T>* iter) {
  const std::unique_ptr<QvSystem::QvIterBase<T>> owned(iter);
  std::vector<T*> members;
  for (; owned && owned->IsValid(); owned->Next()) members.push_back(owned->Target());
  return members;
}

bool IsFlat(const QvMolBase& mol, const char* caller) {
  if (mol.GetDimension() == 2) return true;
  QvSystem::QvErrorHandler::Warning("%s : molecule has to have 2D coordinates!", caller);
  return false;
}

// An empty molecule passes before the dimension test, so it gives no warning.
bool CheckAtoms(const QvMolBase& mol, const char* caller) {
  if (mol.NumAtoms() == 0) return true;
  if (!IsFlat(mol, caller)) return false;
  for (const QvAtomBase* atom : Members(mol.GetAtoms()))
    if (atom->HasStereoSpecified(QvAtomStereo::Tetra) && !QvHasCorrectAtomDepiction(*atom))
      return false;
  return true;
}

bool CheckBonds(const QvMolBase& mol, const char* caller) {
  if (mol.NumAtoms() == 0) return true;
  if (!IsFlat(mol, caller)) return false;
  for (const QvBondBase* bond : Members(mol.GetBonds()))
    if (bond->HasStereoSpecified(QvBondStereo::CisTrans) && !QvHasCorrectBondDepiction(bond))
      return false;
  return true;
}

// p turned about c counter-clockwise in the xy plane, z set to 0.
void TurnAbout(double* p, const double* c, double cosine, double sine) {
  // Both offsets are taken before p is written, since each new coordinate needs the old x and y.
  // With cosine 0 and sine 1, an offset of (1, 0) becomes (0, 1).
  const double dx = p[0] - c[0], dy = p[1] - c[1];
  p[0] = c[0] + cosine * dx - sine * dy;
  p[1] = c[1] + cosine * dy + sine * dx;
  p[2] = 0.0;
}

// Spreads the neighbours of a badly drawn centre: each pair drawn in one direction turns the
// later neighbour (with its side of a chain bond) by a growing angle.
void SpreadNeighbours(const QvAtomBase& centre, std::vector<double>& coords) {
  constexpr double kRadiansPerDegree = 0.0174532925199433;
  const double* a = coords.data() + 3 * std::size_t(centre.GetIdx());
  const std::vector<QvAtomBase*> nbrs = Members(centre.GetAtoms());
  for (QvAtomBase* g : nbrs) {
    // The angle grows for each neighbour of lower index, even when that pair is already apart. The
    // first pair therefore turns by 20 degrees. If three chain neighbours coincide and come in
    // index order, the second ends at 20 and the third at 20 + 30 = 50.
    double turn = 10.0;
    for (QvAtomBase* m : nbrs) {
      if (m->GetIdx() >= g->GetIdx()) continue;
      turn += 10.0;
      // Read afresh from the buffer for each pair, so a turn just made for g counts in its next
      // comparison.
      const double* pg = coords.data() + 3 * std::size_t(g->GetIdx());
      const double* pm = coords.data() + 3 * std::size_t(m->GetIdx());
      const double gx = pg[0] - a[0], gy = pg[1] - a[1], mx = pm[0] - a[0], my = pm[1] - a[1];
      const double lengths = std::sqrt(gx * gx + gy * gy) * std::sqrt(mx * mx + my * my);
      if (lengths != 0.0) {
        // Rounding can push the quotient slightly outside -1 to 1, where acos gives NaN. NaN would
        // fail the comparison below, and two opposite neighbours would then be turned as if they
        // coincided.
        const double cosine = std::fmax(-1.0, std::fmin(1.0, (gx * mx + gy * my) / lengths));
        if (std::acos(cosine) * kDegreesPerRadian >= 0.01) continue;
      }
      const bool gRing = centre.GetBond(g)->IsInRing(), mRing = centre.GetBond(m)->IsInRing();
      std::vector<QvAtomBase*> moved;
      // A ring bond does not divide the molecule into two sides, so of two ring neighbours only g
      // itself moves. If g alone is in a ring, the side of m turns instead and the ring stays in
      // place.
      if (gRing && mRing)
        moved.push_back(g);
      else
        moved = Members(QvGetAtomsOnSide(&centre, gRing ? m : g));
      const double cosine = std::cos(turn * kRadiansPerDegree);
      const double sine = std::sin(turn * kRadiansPerDegree);
      for (const QvAtomBase* p : moved) {
        // Skips an atom whose three slots would lie beyond the end of the buffer.
        if (p->GetIdx() * 3 + 2 >= coords.size()) continue;
        TurnAbout(coords.data() + 3 * std::size_t(p->GetIdx()), a, cosine, sine);
      }
    }
  }
}

}  // namespace

// Looks for overlaps only: a hydrogen drawn on the centre, or two neighbours in the same direction
// within 0.01 degrees. It does not compare the drawn handedness with the specified one. A centre
// without neighbours or with undefined stereo passes.
bool QvHasCorrectAtomDepiction(const QvAtomBase& atom) {
  const std::vector<QvAtomBase*> nbrs = Members(atom.GetAtoms());
  if (nbrs.empty() || atom.GetStereo(nbrs, QvAtomStereo::Tetra) == QvAtomStereo::Undefined)
    return true;
  const QvMolBase& mol = *atom.GetParent();
  for (std::size_t i = 0; i < nbrs.size(); ++i) {
    if (nbrs[i]->IsHydrogen() && QvGetDistance2(mol, &atom, nbrs[i]) < 0.01) return false;
    for (std::size_t j = i + 1; j < nbrs.size(); ++j)
      if (QvGetAtomAngle(mol, nbrs[i], &atom, nbrs[j]) * kDegreesPerRadian < 0.01) return false;
  }
  return true;
}

// The pair is ordered: pair[0] must be bonded to the begin atom and pair[1] to the end atom,
// otherwise the result is false. Stereo other than cis or trans passes. A torsion of 0.4 degrees
// satisfies cis and fails trans, while 90 fails both.
bool QvHasCorrectPairDepiction(const QvBondBase& bond, const std::vector<QvAtomBase*>& pair) {
  if (pair.size() != 2 || pair[0] == nullptr || pair[1] == nullptr) return false;
  const QvAtomBase* u = bond.GetBgn();
  const QvAtomBase* v = bond.GetEnd();
  if (u == nullptr || v == nullptr || !u->IsConnected(pair[0]) || !v->IsConnected(pair[1]))
    return false;
  const unsigned stereo = bond.GetStereo(pair, QvBondStereo::CisTrans);
  if (stereo != QvBondStereo::Cis && stereo != QvBondStereo::Trans) return true;
  const double torsion =
      QvGetAtomAbsDihedral(*bond.GetParent(), pair[0], u, v, pair[1]) * kDegreesPerRadian;
  return stereo == QvBondStereo::Cis ? torsion <= 1.0 : torsion >= 179.0;
}

// Tests each substituent of one end against each of the other, four pairs when both ends carry
// two. An end without further substituents leaves nothing to contradict, so the bond passes.
bool QvHasCorrectBondDepiction(const QvBondBase* bond) {
  if (bond == nullptr || bond->GetBgn() == nullptr || bond->GetEnd() == nullptr) return false;
  QvAtomBase* u = bond->GetBgn();
  QvAtomBase* v = bond->GetEnd();
  for (QvAtomBase* x : Members(u->GetAtoms())) {
    if (x == v) continue;
    for (QvAtomBase* y : Members(v->GetAtoms()))
      if (y != u && !QvHasCorrectPairDepiction(*bond, {x, y})) return false;
  }
  return true;
}

bool QvHasCorrectAtomStereoDepiction(const QvMolBase& mol) {
  return CheckAtoms(mol, "QvHasCorrectAtomStereoDepiction");
}

bool QvHasCorrectBondStereoDepiction(const QvMolBase& mol) {
  return CheckBonds(mol, "QvHasCorrectBondStereoDepiction");
}

bool QvSetAtomStereoDepiction(QvMolBase& mol) {
  if (mol.NumAtoms() == 0) return true;
  if (!IsFlat(mol, "QvHasCorrectAtomStereoDepiction")) return false;
  // Slots are addressed by atom index, so the size follows the highest index and not the atom
  // count, which can be smaller when indices have gaps.
  std::vector<double> coords(3 * std::size_t(mol.GetMaxAtomIdx()), 0.0);
  mol.GetCoords(coords.data());
  for (const QvAtomBase* atom : Members(mol.GetAtoms())) {
    if (!atom->HasStereoSpecified(QvAtomStereo::Tetra) || QvHasCorrectAtomDepiction(*atom))
      continue;
    SpreadNeighbours(*atom, coords);
    // Written back after each centre, because the test of the next centre reads the molecule and
    // not the buffer.
    mol.SetCoords(coords.data());
  }
  return QvHasCorrectAtomStereoDepiction(mol);
}

// Tries the fixed turns of p about c and keeps the first one that draws the bond correctly. Only p
// moves, not the atoms attached to it. When no turn fits, p returns to its starting position, so a
// failed call leaves the coordinates as they were.
bool QvRotateSubstituent(QvMolBase& mol, const QvBondBase& bond, QvAtomBase& p,
                         const QvAtomBase& c, const QvAtomBase& o) {
  double start[3], centre[3];
  mol.GetCoords(&p, start[0], start[1], start[2]);
  mol.GetCoords(&c, centre[0], centre[1], centre[2]);
  for (const auto& turn : kTurns) {
    // Each trial begins at the original position, so the turns do not add up.
    double moved[3] = {start[0], start[1], start[2]};
    TurnAbout(moved, centre, turn[0], turn[1]);
    mol.SetCoords(&p, moved[0], moved[1], moved[2]);
    const double angle = QvGetAtomAngle(mol, &p, &c, &o) * kDegreesPerRadian;
    // The angle limits keep p clear of the line through c and o, where it would lie on neither
    // side of the bond.
    if (angle > 5.0 && angle < 175.0 && QvHasCorrectBondDepiction(&bond)) return true;
  }
  mol.SetCoords(&p, start[0], start[1], start[2]);
  return false;
}

// Neighbours with a single explicit bond go to the front, so they are tried before atoms that
// carry more of the molecule. A chain atom A followed by terminal atoms B and C gives C, B, A.
void QvGetSubstituents(const QvAtomBase& a, const QvAtomBase& b, std::vector<QvAtomBase*>& out) {
  out.clear();
  for (QvAtomBase* nbr : Members(a.GetAtoms())) {
    if (nbr == &b) continue;
    if (nbr->GetExplicitDegree() == 1)
      out.insert(out.begin(), nbr);
    else
      out.push_back(nbr);
  }
}

bool QvSetBondStereoDepiction(QvMolBase& mol) {
  if (mol.NumAtoms() == 0) return true;
  if (!IsFlat(mol, "QvHasCorrectBondStereoDepiction")) return false;
  {
    std::vector<QvAtomBase*> first, second;
    for (QvBondBase* bond : Members(mol.GetBonds())) {
      if (!bond->HasStereoSpecified(QvBondStereo::CisTrans) || QvHasCorrectBondDepiction(bond))
        continue;
      QvAtomBase* u = bond->GetBgn();
      QvAtomBase* v = bond->GetEnd();
      QvGetSubstituents(*u, *v, first);
      QvGetSubstituents(*v, *u, second);
      // With no substituent at one end there is no cis or trans arrangement to correct.
      if (first.empty() || second.empty()) continue;
      // A lone substituent without a double bond of its own is the cheapest to move.
      if (first.size() == 1 && !QvHasDoubleBond(*first[0]) &&
          QvRotateSubstituent(mol, *bond, *first[0], *u, *v))
        continue;
      if (second.size() == 1 && !QvHasDoubleBond(*second[0]) &&
          QvRotateSubstituent(mol, *bond, *second[0], *v, *u))
        continue;
      // The fallback also tries substituents that have a double bond of their own, first at the
      // begin atom and then at the end atom, stopping at the first turn that works.
      bool done = false;
      for (QvAtomBase* a : first)
        if ((done = QvRotateSubstituent(mol, *bond, *a, *u, *v))) break;
      if (done || QvHasCorrectBondDepiction(bond)) continue;
      for (QvAtomBase* b : second)
        if (QvRotateSubstituent(mol, *bond, *b, *v, *u)) break;
    }
  }
  return QvHasCorrectBondStereoDepiction(mol);
}

// Returns false at once if no layout can be made. Otherwise the bonds are still handled when the
// centres could not be repaired, and the result is true only if both succeeded.
bool QvFixStereoDepiction(QvMolBase& mol) {
  if (!QvLayoutGenerate2DCoords(mol, 0)) return false;
  bool atoms = QvHasCorrectAtomStereoDepiction(mol);
  if (!atoms) atoms = QvSetAtomStereoDepiction(mol);
  bool bonds = QvHasCorrectBondStereoDepiction(mol);
  if (!bonds) bonds = QvSetBondStereoDepiction(mol);
  // Done whether or not the repairs succeeded.
  QvClearWedgeMarks(mol);
  return atoms && bonds;
}

}  // namespace QvChem

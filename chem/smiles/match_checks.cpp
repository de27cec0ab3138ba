/*
 * Decides, from the matcher's current maps, the pattern terms that one target atom or bond cannot
 * settle. The three evaluators walk an expression tree the same way: And, Or and Not combine the
 * answers of their children, a leaf of the evaluator's own kind is worked out from the maps, and
 * other leaves are asked through IsEquivalent. Atom stereo is evaluated on partial matches, so a
 * stereo leaf answers True while too little is placed to judge it. Neighbour elements are checked
 * on a complete match and share one bit vector of claimed target atoms across the pattern atoms.
 */
#include "chem/smiles/match_checks.h"

#include <memory>

#include "chem/model/atom_base.h"
#include "chem/model/bond_base.h"
#include "chem/model/mol_base.h"
#include "chem/model/geometry.h"  // QvAbsDihedral
#include "chem/smiles/search_plan.h"     // QvGetPatternExpr

namespace QvChem {

namespace {

constexpr double kPi = 3.14159265358979323846;
// Paths longer than this many atoms are not followed around a ring.
constexpr unsigned kRingPathLimit = 8;

// Returns by value, which gives both arms of the conditional expressions below one type, although
// IsEquivalent returns a reference.
QvExprTriState Copy(const QvExprTriState& state) { return state; }


// The first neighbour of atom, in its neighbour order, that is neither partner nor a
// hydrogen: the atom cis/trans values of the pattern refer to.
const QvAtomBase* ReferenceAtom(const QvAtomBase* atom, const QvAtomBase* partner) {
  if (!atom) return nullptr;
  // The iterators handed out by GetAtoms and GetBonds belong to the caller, hence the unique_ptr
  // around each of them.
  std::unique_ptr<QvSystem::QvIterBase<QvAtomBase>> nbrs(atom->GetAtoms());
  for (; nbrs->IsValid(); nbrs->Next()) {
    const QvAtomBase* nbr = nbrs->Target();
    // An end that carries only hydrogens besides its partner, as in a terminal =CH2, has no
    // reference atom and gives null.
    if (nbr != partner && nbr->GetAtomicNum() != 1) return nbr;
  }
  return nullptr;
}

QvAtomBase* Placed(QvAtomMap atomMap, const QvAtomBase* patternAtom) {
  return patternAtom ? atomMap[patternAtom->GetIdx()] : nullptr;
}

// Cis/trans of the reference atoms a1, a2 across target bond b as the target shows it.
unsigned TargetCisTrans(const QvBondBase& b, QvAtomBase* a1, QvAtomBase* a2) {
  // Specified stereo goes first, then geometry. Without usable coordinates only the ring path can
  // tell, so a chain bond comes out Undefined there.
  if (b.HasStereoSpecified(QvBondStereo::Any)) return b.GetStereo({a1, a2}, QvBondStereo::CisTrans);
  const QvMolBase* target = b.GetParent();
  if (!target || target->GetDimension() <= 1) return QvRingBondCisTrans(b, a1, a2);
  const double angle = QvAbsDihedral(*target, a1, b.GetBgn(), b.GetEnd(), a2);
  // Angles are in radians: below 30 degrees is cis, above 150 degrees is trans. A dihedral of 0.2
  // (about 11 degrees) gives cis, while one of 1.57 (about 90 degrees) stays Undefined rather than
  // being forced to either side.
  if (angle < kPi / 6.0) return QvBondStereo::Cis;
  if (angle > 5.0 * kPi / 6.0) return QvBondStereo::Trans;
  return QvBondStereo::Undefined;
}

}  // namespace

// ---- the neighbour-element term ----

const QvExprTriState& QvNeighbourElementExpr::IsEquivalent(const QvBondBase*) const {
  return QvExprFalse;
}

// The atom alone cannot tell which neighbours the match leaves free. Undetermined lets the
// candidate pass the matcher's atom test, which rejects on False only, and
// QvCheckNeighbourElementTerms settles the term later.
const QvExprTriState& QvNeighbourElementExpr::IsEquivalent(const QvAtomBase*) const {
  return QvExprUndetermined;
}

QvExprBase* QvNeighbourElementExpr::CreateCopy() const { return new QvNeighbourElementExpr(*this); }

unsigned QvNeighbourElementExpr::GetExprType() const { return QvExprKind::NeighbourElement; }

// ---- atom stereo ----

QvExprTriState QvEvalAtomStereoExpr(const QvExprBase* expr, const QvAtomBase& q,
                                    QvAtomMap atomMap, const unsigned* patternNbrs,
                                    unsigned numNbrs, std::vector<QvAtomBase*>& scratch) {
  if (!expr) return QvExprFalse;
  switch (expr->GetExprType()) {
    case QvExprKind::And: {
      const auto& node = static_cast<const QvAndExpr&>(*expr);
      const QvExprTriState right =
          QvEvalAtomStereoExpr(node.GetRight(), q, atomMap, patternNbrs, numNbrs, scratch);
      const QvExprTriState left =
          QvEvalAtomStereoExpr(node.GetLeft(), q, atomMap, patternNbrs, numNbrs, scratch);
      return left && right;
    }
    case QvExprKind::Or: {
      const auto& node = static_cast<const QvOrExpr&>(*expr);
      const QvExprTriState right =
          QvEvalAtomStereoExpr(node.GetRight(), q, atomMap, patternNbrs, numNbrs, scratch);
      const QvExprTriState left =
          QvEvalAtomStereoExpr(node.GetLeft(), q, atomMap, patternNbrs, numNbrs, scratch);
      return left || right;
    }
    case QvExprKind::Not:
      return !QvEvalAtomStereoExpr(static_cast<const QvNotExpr&>(*expr).GetChild(), q, atomMap,
                                   patternNbrs, numNbrs, scratch);
    case QvExprKind::Stereo:
      break;
    default: {
      // Any other term depends on the target atom alone; while q is unplaced it can be neither
      // confirmed nor refuted.
      const QvAtomBase* target = atomMap[q.GetIdx()];
      return target ? Copy(expr->IsEquivalent(target)) : Copy(QvExprUndetermined);
    }
  }

  const QvAtomBase* target = atomMap[q.GetIdx()];
  // An unplaced atom must not prune the search, so the term holds for now.
  if (!target) return QvExprTrue;
  if (!target->HasStereoSpecified(QvAtomStereo::Tetra)) return QvExprFalse;
  std::vector<QvAtomBase*>& placed = scratch;
  placed.clear();
  // Example for four pattern neighbours: with the first or third unplaced, the counter stands at 0
  // or 2 and flip is set; with the second or fourth it stands at 1 or 3 and is not. Moving the gap
  // to the end of the list takes an odd number of swaps in the first two cases and an even number
  // in the others.
  bool missing = false;
  bool flip = false;
  for (unsigned k = 0; k < numNbrs; ++k) {
    if (QvAtomBase* nbr = atomMap[patternNbrs[k]]) {
      placed.push_back(nbr);
    } else {
      missing = true;
      // An unplaced neighbour among the first positions stands where the implicit
      // hydrogen of the target does, which reverses the sense of the order.
      if (placed.size() == 0 || placed.size() == 2) flip = true;
    }
  }
  // Fewer than three placed neighbours fix no handedness, and the rest may still be placed, so a
  // partial match goes on. Past this line a missing neighbour implies at least three placed ones,
  // which keeps flip meaningful.
  if (missing && placed.size() < 3) return QvExprTrue;
  // Nothing is missing here, so the pattern atom has just two neighbours. An explicit hydrogen of
  // the target serves as the third and goes between them: [A, B] becomes [A, H, B].
  if (placed.size() == 2) {
    std::unique_ptr<QvSystem::QvIterBase<QvAtomBase>> nbrs(target->GetAtoms());
    for (; nbrs->IsValid(); nbrs->Next()) {
      QvAtomBase* nbr = nbrs->Target();
      if (nbr->IsHydrogen() && nbr != placed[0] && nbr != placed[1]) {
        placed.insert(placed.begin() + 1, nbr);
        break;
      }
    }
  }
  // Without a third neighbour to order, the term does not reject.
  if (placed.size() < 3) return QvExprTrue;
  const unsigned value = target->GetStereo(placed, QvAtomStereo::Tetra);
  const bool same = static_cast<int>(value) == static_cast<const QvStereoExpr&>(*expr).GetStereo();
  // Works as an exclusive or: the wanted value is accepted when the order was kept, and a
  // different value when the order was reversed.
  return (same != flip) ? QvExprTrue : QvExprFalse;
}

QvExprTriState QvEvalAtomStereoExpr(const QvExprBase* expr, const QvAtomBase& q,
                                    QvAtomMap atomMap) {
  // Collects the neighbour indices in q's own order, since the stereo value refers to that order.
  // The matcher calls the longer overload with lists from its plan and so avoids this walk at each
  // step.
  std::vector<unsigned> nbrIdx;
  std::unique_ptr<QvSystem::QvIterBase<QvAtomBase>> nbrs(q.GetAtoms());
  for (; nbrs->IsValid(); nbrs->Next()) nbrIdx.push_back(nbrs->Target()->GetIdx());
  std::vector<QvAtomBase*> scratch;
  return QvEvalAtomStereoExpr(expr, q, atomMap, nbrIdx.data(),
                              static_cast<unsigned>(nbrIdx.size()), scratch);
}

// ---- bond stereo ----

QvExprTriState QvEvalBondStereoExpr(const QvExprBase* expr, const QvBondBase& p,
                                    QvAtomMap atomMap, QvBondMap bondMap) {
  if (!expr) return QvExprFalse;
  switch (expr->GetExprType()) {
    case QvExprKind::And: {
      const auto& node = static_cast<const QvAndExpr&>(*expr);
      const QvExprTriState right = QvEvalBondStereoExpr(node.GetRight(), p, atomMap, bondMap);
      const QvExprTriState left = QvEvalBondStereoExpr(node.GetLeft(), p, atomMap, bondMap);
      return left && right;
    }
    case QvExprKind::Or: {
      const auto& node = static_cast<const QvOrExpr&>(*expr);
      const QvExprTriState right = QvEvalBondStereoExpr(node.GetRight(), p, atomMap, bondMap);
      const QvExprTriState left = QvEvalBondStereoExpr(node.GetLeft(), p, atomMap, bondMap);
      return left || right;
    }
    case QvExprKind::Not:
      return !QvEvalBondStereoExpr(static_cast<const QvNotExpr&>(*expr).GetChild(), p, atomMap,
                                   bondMap);
    case QvExprKind::Stereo:
      break;
    default: {
      const QvBondBase* target = bondMap[p.GetIdx()];
      return target ? Copy(expr->IsEquivalent(target)) : Copy(QvExprUndetermined);
    }
  }

  const QvBondBase* target = bondMap[p.GetIdx()];
  if (!target) return QvExprTrue;
  const QvAtomBase* r1 = ReferenceAtom(p.GetBgn(), p.GetEnd());
  const QvAtomBase* r2 = ReferenceAtom(p.GetEnd(), p.GetBgn());
  // The pattern's value refers to a heavy neighbour at each end, so without one the term cannot be
  // met, whatever the target.
  if (!r1 || !r2) return QvExprFalse;
  QvAtomBase* a1 = Placed(atomMap, r1);
  QvAtomBase* a2 = Placed(atomMap, r2);
  // A reference atom that is not placed yet leaves the question open, and the term holds
  // meanwhile.
  if (!a1 || !a2) return QvExprTrue;
  const unsigned seen = TargetCisTrans(*target, a1, a2);
  const int wanted = static_cast<const QvStereoExpr&>(*expr).GetStereo();
  if (static_cast<int>(seen) == wanted) return QvExprTrue;
  // Reached only when the values differ. A target bond that reads as Undefined meets neither 7 nor
  // 8 and is rejected.
  if (wanted == 7) return seen == QvBondStereo::Cis ? QvExprTrue : QvExprFalse;
  if (wanted == 8) return seen == QvBondStereo::Trans ? QvExprTrue : QvExprFalse;
  return QvExprFalse;
}

unsigned QvRingBondCisTrans(const QvBondBase& bond, const QvAtomBase* bgnRef,
                            const QvAtomBase* endRef) {
  if (!bond.IsInRing()) return QvBondStereo::Undefined;
  const QvMolBase* mol = bond.GetParent();
  if (!mol || !bond.GetBgn() || !bond.GetEnd()) return QvBondStereo::Undefined;
  // The bond itself is marked as used; otherwise the search would step straight across it and
  // return a path of two atoms.
  std::vector<char> usedBonds(mol->GetMaxBondIdx(), 0);
  usedBonds[bond.GetIdx()] = 1;
  std::vector<const QvAtomBase*> path;
  std::vector<const QvAtomBase*> best;
  // In cyclohexene the way round from one double-bond carbon to the other has 6 atoms and is
  // found. In an eight-membered ring it has 8, which reaches the limit, so the result is
  // Undefined.
  unsigned bestLength = kRingPathLimit;
  if (!QvFindShortestRingPath(bond.GetBgn(), bond.GetEnd(), path, best, usedBonds, 0, bestLength))
    return QvBondStereo::Undefined;
  bool bgnOnPath = false;
  bool endOnPath = false;
  for (const QvAtomBase* atom : best) {
    bgnOnPath = bgnOnPath || atom == bgnRef;
    endOnPath = endOnPath || atom == endRef;
  }
  // Ring neighbours of both ends lie on the same side of the double bond. Two references on the
  // path are therefore cis, one on and one off are trans, and two off the path are cis again.
  return bgnOnPath != endOnPath ? QvBondStereo::Trans : QvBondStereo::Cis;
}

bool QvFindShortestRingPath(const QvAtomBase* atom, const QvAtomBase* goal,
                            std::vector<const QvAtomBase*>& path,
                            std::vector<const QvAtomBase*>& best, std::vector<char>& usedBonds,
                            unsigned depth, unsigned& bestLength) {
  // Depth counts from 0, so this atom would make a path of depth + 1 atoms. Once a path of 6 is
  // known, a branch at depth 5 stops here, which both bounds the recursion and keeps the first of
  // equally short paths.
  if (depth + 1 >= bestLength) return false;
  // Cuts off what a deeper, abandoned branch left behind.
  path.resize(depth + 1);
  path[depth] = atom;
  if (atom == goal) {
    best.assign(path.begin(), path.begin() + depth + 1);
    bestLength = depth + 1;
    return true;
  }
  bool found = false;
  std::unique_ptr<QvSystem::QvIterBase<QvBondBase>> bonds(atom->GetBonds());
  for (; bonds->IsValid(); bonds->Next()) {
    const QvBondBase* bond = bonds->Target();
    if (!bond->IsInRing() || bond->GetIdx() >= usedBonds.size() || usedBonds[bond->GetIdx()])
      continue;
    const QvAtomBase* nbr = bond->GetNbr(atom);
    if (!nbr) continue;
    usedBonds[bond->GetIdx()] = 1;
    // The recursive call stands left of the || so that it runs even after a path was found;
    // swapped, short-circuiting would skip branches that hold a shorter one.
    found = QvFindShortestRingPath(nbr, goal, path, best, usedBonds, depth + 1, bestLength) || found;
    // Unmarked again on the way back, because another branch may need this bond for its own path.
    usedBonds[bond->GetIdx()] = 0;
  }
  return found;
}

// ---- neighbour elements ----

bool QvCheckNeighbourElementTerms(const std::vector<const QvAtomBase*>& atoms, QvAtomMap atomMap,
                                  QvBondMap bondMap, const QvMolBase& pattern,
                                  const QvMolBase& target) {
  // Starts with the target atoms the match covers, since a term speaks of neighbours outside it.
  // The same vector then goes through all the atoms, so a neighbour claimed for one term is not
  // counted for another.
  QvSystem::QvBitVector taken(target.GetMaxAtomIdx());
  std::unique_ptr<QvSystem::QvIterBase<QvAtomBase>> walk(pattern.GetAtoms());
  for (; walk->IsValid(); walk->Next())
    if (const QvAtomBase* placed = atomMap[walk->Target()->GetIdx()]) taken.SetBitOn(placed->GetIdx());
  for (const QvAtomBase* atom : atoms) {
    // A term that found its neighbour answers Undetermined, not True, so only False may reject.
    if (QvEvalNeighbourElementExpr(QvGetPatternExpr(*atom), *atom, atomMap, bondMap, taken) == QvExprFalse)
      return false;
  }
  return true;
}

QvExprTriState QvEvalNeighbourElementExpr(const QvExprBase* expr, const QvAtomBase& q,
                                          QvAtomMap atomMap, QvBondMap bondMap,
                                          QvSystem::QvBitVector& taken) {
  if (!expr) return QvExprFalse;
  switch (expr->GetExprType()) {
    case QvExprKind::And: {
      const auto& node = static_cast<const QvAndExpr&>(*expr);
      // Evaluation claims neighbours in taken, so the order of the two calls decides which term
      // gets which neighbour. Both sides run before they are combined, the right one first.
      const QvExprTriState right = QvEvalNeighbourElementExpr(node.GetRight(), q, atomMap, bondMap, taken);
      const QvExprTriState left = QvEvalNeighbourElementExpr(node.GetLeft(), q, atomMap, bondMap, taken);
      return left && right;
    }
    case QvExprKind::Or: {
      const auto& node = static_cast<const QvOrExpr&>(*expr);
      const QvExprTriState right = QvEvalNeighbourElementExpr(node.GetRight(), q, atomMap, bondMap, taken);
      const QvExprTriState left = QvEvalNeighbourElementExpr(node.GetLeft(), q, atomMap, bondMap, taken);
      return left || right;
    }
    case QvExprKind::Not:
      return !QvEvalNeighbourElementExpr(static_cast<const QvNotExpr&>(*expr).GetChild(), q,
                                         atomMap, bondMap, taken);
    case QvExprKind::NeighbourElement:
      break;
    default: {
      const QvAtomBase* target = atomMap[q.GetIdx()];
      return target ? Copy(expr->IsEquivalent(target)) : Copy(QvExprUndetermined);
    }
  }
  const QvAtomBase* target = atomMap[q.GetIdx()];
  const auto* term = dynamic_cast<const QvNeighbourElementExpr*>(expr);
  if (!target || !term) return QvExprFalse;
  const QvSystem::QvBitVector& elements = term->GetElements();
  std::unique_ptr<QvSystem::QvIterBase<QvBondBase>> bonds(target->GetBonds());
  for (; bonds->IsValid(); bonds->Next()) {
    const QvAtomBase* nbr = bonds->Target()->GetNbr(target);
    if (!nbr || taken.IsBitOn(nbr->GetIdx())) continue;
    const unsigned atomicNum = nbr->GetAtomicNum();
    // The size test comes first because the set may be shorter than the atomic number asks for;
    // such an element counts as not in the set.
    if (atomicNum < elements.GetSize() && elements.IsBitOn(atomicNum)) {
      taken.SetBitOn(nbr->GetIdx());
      // Found and claimed. This is the same answer the term gives on its own.
      return QvExprUndetermined;
    }
  }
  return QvExprFalse;
}

}  // namespace QvChem

// The pattern terms the matcher decides with the current mapping rather than one atom or
// bond at a time: tetrahedral atom stereo, double-bond stereo (with cis/trans inside rings
// of targets without coordinates) and the neighbour-element term.

#ifndef QV_CHEM_SMILES_MATCH_CHECKS_H
#define QV_CHEM_SMILES_MATCH_CHECKS_H

#include <vector>

#include "chem/model/query_expr_base.h"
#include "chem/smiles/query_expr.h"
#include "foundation/bit_vector.h"

namespace QvChem {

class QvAtomBase;
class QvBondBase;
class QvMolBase;

// Kind 32: some neighbour of the atom outside the match, not claimed by another such term,
// has an element of the set (bit n: atomic number n). Alone it answers Undetermined.
class QvNeighbourElementExpr : public QvExprBase {
 public:
  explicit QvNeighbourElementExpr(const QvSystem::QvBitVector& elements) : elements_(elements) {}
  const QvExprTriState& IsEquivalent(const QvBondBase* bond) const override;
  const QvExprTriState& IsEquivalent(const QvAtomBase* atom) const override;
  QvExprBase* CreateCopy() const override;
  unsigned GetExprType() const override;
  const QvSystem::QvBitVector& GetElements() const { return elements_; }

 private:
  QvSystem::QvBitVector elements_;
};

// Maps of the matcher, indexed by pattern atom and pattern bond index; null when unplaced.
using QvAtomMap = QvAtomBase* const*;
using QvBondMap = QvBondBase* const*;

// The atom-stereo reading of expr on pattern atom q. patternNbrs lists q's pattern
// neighbours' indices in q's order; scratch is working storage the caller may reuse.
QvExprTriState QvEvalAtomStereoExpr(const QvExprBase* expr, const QvAtomBase& q,
                                    QvAtomMap atomMap, const unsigned* patternNbrs,
                                    unsigned numNbrs, std::vector<QvAtomBase*>& scratch);
// The same, walking q's neighbours itself.
QvExprTriState QvEvalAtomStereoExpr(const QvExprBase* expr, const QvAtomBase& q,
                                    QvAtomMap atomMap);

// The double-bond stereo reading of expr on pattern bond p.
QvExprTriState QvEvalBondStereoExpr(const QvExprBase* expr, const QvBondBase& p,
                                    QvAtomMap atomMap, QvBondMap bondMap);

// Cis (3) or trans (4) of the reference atoms across a ring double bond, read from the
// shortest ring path of at most 7 atoms; 0 for a chain bond or when no such path exists.
unsigned QvRingBondCisTrans(const QvBondBase& bond, const QvAtomBase* bgnRef,
                            const QvAtomBase* endRef);

// Depth-first search for a path over ring bonds not marked in usedBonds (per bond index)
// from atom to goal. path holds the current path, best the shortest found; bestLength
// starts at 8 and only strictly shorter paths replace it. Bounded by bestLength.
bool QvFindShortestRingPath(const QvAtomBase* atom, const QvAtomBase* goal,
                            std::vector<const QvAtomBase*>& path,
                            std::vector<const QvAtomBase*>& best, std::vector<char>& usedBonds,
                            unsigned depth, unsigned& bestLength);

// False when a neighbour-element term of one of the atoms rejects the complete match.
bool QvCheckNeighbourElementTerms(const std::vector<const QvAtomBase*>& atoms, QvAtomMap atomMap,
                                  QvBondMap bondMap, const QvMolBase& pattern,
                                  const QvMolBase& target);

// The neighbour-element reading of expr on q; claimed neighbours get their bit in taken.
QvExprTriState QvEvalNeighbourElementExpr(const QvExprBase* expr, const QvAtomBase& q,
                                          QvAtomMap atomMap, QvBondMap bondMap,
                                          QvSystem::QvBitVector& taken);

}  // namespace QvChem

#endif

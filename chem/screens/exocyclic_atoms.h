// Atoms hanging off a ring: the exocyclic test (bonded with an order to a ring atom by a
// chain bond, or into another ring through a fusion or spiro atom), the element counts built
// on it, optionally restricted to the rings of one size, and the exo-element-set setter.

#ifndef QV_CHEM_SCREENS_EXOCYCLIC_ATOMS_H
#define QV_CHEM_SCREENS_EXOCYCLIC_ATOMS_H

#include <vector>

#include "chem/screens/screen_setter.h"

namespace QvChem {

// ringSize 0 means any ring atom; otherwise only atoms of ringMask (QvGetRingAtomsOfSize).
bool QvIsExocyclicAtom(const QvMolBase& mol, const QvAtomBase& atom, unsigned order,
                       unsigned ringSize, const std::vector<bool>& ringMask);
// Bond orders are the definite ones of the query expressions; rings those of the query graph.
bool QvIsQueryExocyclicAtom(const QvQMolBase& query, const QvQAtomBase& atom, unsigned order,
                            unsigned ringSize, const std::vector<bool>& ringMask);
unsigned QvCountExocyclicElement(const QvMolBase& mol, int element, unsigned order,
                                 unsigned ringSize);
unsigned QvCountExocyclicElementInMask(const QvMolBase& mol, int element, unsigned order,
                                       unsigned ringSize, const std::vector<bool>& ringMask);
unsigned QvCountQueryExocyclicElement(const QvQMolBase& query, int element, unsigned order,
                                      unsigned ringSize);
unsigned QvCountQueryExocyclicElementInMask(const QvQMolBase& query, int element, unsigned order,
                                            unsigned ringSize, const std::vector<bool>& ringMask);

// By order 1 and 2: the atoms of one element exocyclic to any ring atom, to an atom of the
// five-ring mask and to one of the six-ring mask.
struct QvExocyclicCounts {
  unsigned any[2] = {0, 0}, five[2] = {0, 0}, six[2] = {0, 0};
};
// The counts above for each of the elements in one pass over the atoms of mol's screen target
// (the same answers as QvCountExocyclicElement and QvCountExocyclicElementInMask); a null
// mask counts nothing for it. False, with nothing counted, without a target.
bool QvCountExocyclicElements(const QvMolBase& mol, const int* elements, unsigned elementCount,
                              const std::vector<bool>* fiveMask, const std::vector<bool>* sixMask,
                              QvExocyclicCounts* counts);

class QvScreenExoElementSetSetter : public QvScreenSetterBase {
 public:
  QvScreenExoElementSetSetter(QvSystem::QvBitVector set, int order,
                              QvScreenBitThresholds thresholds)
      : QvScreenSetterBase(std::move(thresholds)), set_(std::move(set)), order_(order) {}
  unsigned CountInMolecule(const QvMolBase& mol) const override;
  unsigned CountInQuery(const QvQMolBase& query) const override;

 private:
  QvSystem::QvBitVector set_;
  int order_;
};

}  // namespace QvChem

#endif

// What the rings of one size are made of: aromatic rings (by screen type; the MDL type also
// takes alternating Kekulé six-rings), rings by element, carbon and hetero counts, and
// saturated rings; molecule forms and query forms that count only what the query guarantees.

#ifndef QV_CHEM_SCREENS_RING_COMPOSITION_H
#define QV_CHEM_SCREENS_RING_COMPOSITION_H

#include "chem/model/atom_bond_set.h"
#include "chem/model/chem_predicates.h"
#include "chem/model/mol_base.h"
#include "chem/model/query_molecule.h"

namespace QvChem {

// Owning iterators over copies of the aromatic rings of the size under the screen type.
QvSystem::QvIterBase<QvAtomBondSet>* QvGetAromaticRingsOfSize(const QvMolBase& mol,
                                                              unsigned size, int screenType);
QvSystem::QvIterBase<QvAtomBondSet>* QvGetQueryAromaticRingsOfSize(const QvQMolBase& query,
                                                                   unsigned size, int screenType);
unsigned QvCountAromaticRingsOfSize(const QvMolBase& mol, unsigned size, int screenType);
unsigned QvCountQueryAromaticRingsOfSize(const QvQMolBase& query, unsigned size, int screenType);
unsigned QvCountAromaticRingsWithElementCount(const QvMolBase& mol, unsigned size, int element,
                                              unsigned count, int screenType);
unsigned QvCountQueryAromaticRingsWithElementCount(const QvQMolBase& query, unsigned size,
                                                   int element, unsigned count, int screenType);
unsigned QvCountAromaticRingsWithMinElement(const QvMolBase& mol, unsigned size, int element,
                                            unsigned minimum, int screenType);
unsigned QvCountQueryAromaticRingsWithMinElement(const QvQMolBase& query, unsigned size,
                                                 int element, unsigned minimum, int screenType);
unsigned QvCountCarbocyclesOfSize(const QvMolBase& mol, unsigned size);
unsigned QvCountQueryCarbocyclesOfSize(const QvQMolBase& query, unsigned size);
unsigned QvCountRingsWithMinCarbons(const QvMolBase& mol, unsigned size, unsigned minimum);
unsigned QvCountQueryRingsWithMinCarbons(const QvQMolBase& query, unsigned size,
                                         unsigned minimum);
unsigned QvCountRingsWithMinElement(const QvMolBase& mol, unsigned size, int element,
                                    unsigned minimum);
unsigned QvCountQueryRingsWithMinElement(const QvQMolBase& query, unsigned size, int element,
                                         unsigned minimum);
unsigned QvCountHeteroRingsOfSize(const QvMolBase& mol, unsigned size, unsigned minimum);
unsigned QvCountQueryHeteroRingsOfSize(const QvQMolBase& query, unsigned size, unsigned minimum);
unsigned QvCountSaturatedRingsOfSize(const QvMolBase& mol, unsigned size);
unsigned QvCountQuerySaturatedRingsOfSize(const QvQMolBase& query, unsigned size);
unsigned QvCountSaturatedRingsWithMinElement(const QvMolBase& mol, unsigned size, int element,
                                             unsigned minimum);
unsigned QvCountQuerySaturatedRingsWithMinElement(const QvQMolBase& query, unsigned size,
                                                  int element, unsigned minimum);
// Query atoms pred accepts whose expression fixes the element.
unsigned QvCountQueryAtomsOfElement(const QvQMolBase& query, const QvAtomPred& pred,
                                    int element);

}  // namespace QvChem

#endif

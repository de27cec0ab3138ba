// Formal charges from bond orders for molecules read without them: each uncharged atom gets
// the charge its element and valence imply, isolated metal ions take theirs from the partial
// charge or their ion residue, and neighbouring carbanions left over become a double bond.

#ifndef QV_CHEM_PERCEPTION_FORMAL_CHARGES_H
#define QV_CHEM_PERCEPTION_FORMAL_CHARGES_H

#include <vector>

#include "chem/model/atom_base.h"
#include "chem/model/mol_base.h"

namespace QvChem {

struct QvBondGraph;
struct QvAtomFlagCensus;

// Sets the charge the atom's element and valence (bond orders plus implicit hydrogens) imply,
// when the atom has none yet; carbons of valence 3 are appended to trivalentCarbons. A null
// atom is ignored. Partial charges are read truncated toward zero, and only when finite and
// within 8 of zero: values from files beyond that are no charge of an ion.
void QvAssignAtomFormalCharge(QvAtomBase* atom, std::vector<QvAtomBase*>& trivalentCarbons);

// The per-atom rule on every atom in order, then each carbanion of the list joins its first
// carbanion carbon neighbour in a double bond, both becoming neutral.
void QvAssignFormalCharges(QvMolBase& mol);
// The same over a snapshot the caller has already taken of mol, unchanged since.
void QvAssignFormalCharges(QvMolBase& mol, const QvBondGraph& graph);

// QvAssignImplicitHydrogens and then QvAssignFormalCharges over the snapshot, with the same
// results, in one pass over the atoms and their bonds. census, when given, takes the atoms'
// ring and aromatic flags as the pass reads them (complete only when all are graph atoms).
void QvAssignHydrogensAndFormalCharges(QvMolBase& mol, const QvBondGraph& graph,
                                       QvAtomFlagCensus* census = nullptr);

}  // namespace QvChem

#endif

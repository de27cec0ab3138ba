// Bond orders from bare 3D coordinates: a molecule read with every bond single, no charges
// and no hydrogens gets its multiple bonds, aromatic rings and the few charges and implicit
// hydrogen counts those imply, from elements, connectivity, ring membership, bond lengths,
// angles and torsions (and the residue records a protein reader leaves on atoms).

#ifndef QV_CHEM_PERCEPTION_BOND_ORDERS_3D_H
#define QV_CHEM_PERCEPTION_BOND_ORDERS_3D_H

#include "chem/model/atom_base.h"
#include "chem/model/mol_base.h"

namespace QvChem {

struct QvBondGraph;

// Sets double and triple bonds, aromatic flags of the rings found aromatic, and the charges
// and hydrogen counts of the groups that need them. Bonds already above order 1 keep their
// orders; aromatic flags are cleared first. Rings are perceived when they are not yet. The
// result depends on atom and bond order, since many rules take the first candidate. Sets no
// perception bit. A molecule whose stored dimension is 2, or whose atoms all sit at the
// origin, is left unchanged after a warning: flat or missing coordinates say nothing about
// bond lengths.
void QvPerceiveBondOrders(QvMolBase& mol);
// The same over a snapshot the caller has already taken of mol, unchanged since.
void QvPerceiveBondOrders(QvMolBase& mol, const QvBondGraph& graph);

// True when distance2, the squared distance of a and b (in angstrom squared), is short
// enough for a double bond between the ordered pair; false for pairs without a threshold
// (C-N among them) and for distances below 0.5, which are not real bonds.
bool QvIsDoubleBondLength(const QvAtomBase& a, const QvAtomBase& b, double distance2);

// A nitrogen that may carry an N=O double bond: terminal, or of explicit degree 2 between
// oxygens and carbons bearing only carbons and hydrogens.
bool QvIsNitrosoNitrogen(const QvAtomBase& nitrogen);

}  // namespace QvChem

#endif

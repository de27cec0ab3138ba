// Single bonds of a 3D molecule from distances and covalent radii under the residue, model,
// fragment and alternate-location rules, the pruning of implausible bonds afterwards, and the
// checked bond of one LINK record.

#ifndef QV_CHEM_STRUCTURE_CONNECTIVITY_H
#define QV_CHEM_STRUCTURE_CONNECTIVITY_H

#include "chem/model/atom_base.h"
#include "chem/model/mol_base.h"
#include "chem/model/residue.h"

namespace QvChem {

// Generic-data names of the two bond marks held while reading.
inline constexpr const char* QvLinkBondFlagName = "__LINK_BOND_FLAG__";
inline constexpr const char* QvMMCIFSpecBondFlagName = "__MMCIF_SPEC_BOND_FLAG__";

// Adds single bonds and then prunes: degrees above an element's maximum (H, F, Br 1; O 2;
// B, I 3; others 4), extra bonds of terminal atoms, and S-Fe bonds of iron-sulfur clusters.
// With altLocs, atoms of one residue in two different alternate locations stay apart.
// A molecule whose dimension is not 3 is left alone with a warning. Atoms with non-finite
// coordinates or without a covalent radius take no part.
void QvDetermineConnectivity(QvMolBase& mol, bool altLocs);

// The bond of one LINK record between p and q: metals and links between two standard amino
// acids (other than two cysteines) are skipped; false only when the distance is implausible.
bool QvFormLinkBond(QvAtomBase* p, QvAtomBase* q, QvMolBase& mol);

// Deletes every bond between an atom of residue a and an atom of residue b, except bonds whose
// two atoms both carry the LINK mark.
void QvBreakResidueBonds(QvMolBase& mol, const QvResidue& a, const QvResidue& b);

// Removes the mmCIF component-bond mark from every bond.
void QvClearMMCIFBondFlags(QvMolBase& mol);

// The maximum explicit degree connectivity allows an element.
unsigned QvMaxExplicitDegree(unsigned atomicNum);

}  // namespace QvChem

#endif

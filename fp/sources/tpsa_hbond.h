// Topological polar surface area (single-precision per-atom contributions keyed by element,
// aromatic flag, charge, heavy degree and heavy valence) and the hydrogen-bond acceptor and
// Lipinski donor counts. All three read the aromatic flags as they stand on the molecule.

#ifndef QV_FP_SOURCES_TPSA_HBOND_H
#define QV_FP_SOURCES_TPSA_HBOND_H

#include "chem/model/atom_base.h"
#include "chem/model/mol_base.h"

namespace QvFP {

// total is set to the float sum of the contributions, in atom order. per_atom, when not null,
// holds GetMaxAtomIdx entries; each atom's entry is overwritten with its contribution.
// include_s_and_p lets sulfur and phosphorus contribute. Always true.
bool QvComputeTopologicalPSA(const QvChem::QvMolBase& mol, float& total, float* per_atom,
                             bool include_s_and_p);
float tpsa_atom_contribution(const QvChem::QvAtomBase& atom, bool include_s_and_p);

unsigned QvCountHBondAcceptors(const QvChem::QvMolBase& mol);
// N and O atoms carrying at least one hydrogen, implicit or as a neighbour atom.
unsigned QvCountLipinskiDonors(const QvChem::QvMolBase& mol);

}  // namespace QvFP

#endif

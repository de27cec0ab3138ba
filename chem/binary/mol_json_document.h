// What the molecule JSON writer and reader share beyond the public interface: the reserved
// member names of each object kind and the reference neighbours that stereo values refer to.

#ifndef QV_CHEM_BINARY_MOL_JSON_DOCUMENT_H
#define QV_CHEM_BINARY_MOL_JSON_DOCUMENT_H

#include <vector>

#include "chem/model/atom_base.h"
#include "chem/model/bond_base.h"

namespace QvChem::QvMolJSON {

// Sorted byte-wise, as the generic-data lookup requires.
extern const char* const kMolReserved[15];
extern const char* const kAtomReserved[26];
extern const char* const kBondReserved[7];
extern const char* const kConfReserved[7];

// Every neighbour of the atom, by ascending atom index.
void AtomStereoReference(const QvAtomBase& atom, std::vector<QvAtomBase*>& nbrs);
// The neighbour of end other than partner that cis/trans values refer to: non-hydrogen atoms
// first, then the lowest atom index; null when there is none.
QvAtomBase* BondStereoReference(const QvAtomBase& end, const QvAtomBase* partner);

}  // namespace QvChem::QvMolJSON

#endif

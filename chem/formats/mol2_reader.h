// Reading Tripos MOL2 records: MOLECULE, ATOM and BOND sections (others skipped), then bond
// orders, formal charges and implicit hydrogens from the Tripos atom and bond types.

#ifndef QV_CHEM_FORMATS_MOL2_READER_H
#define QV_CHEM_FORMATS_MOL2_READER_H

#include "chem/formats/mol_stream.h"
#include "chem/model/atom_base.h"
#include "chem/model/mol_base.h"

namespace QvChem {

// One molecule; false, with the molecule cleared, when none could be read. explicitHydrogens
// says that the file lists every hydrogen (it is also set when any atom is a hydrogen).
bool QvReadMOL2File(qvmolistream& in, QvMolBase& mol, bool explicitHydrogens);
// One record without the type processing; the first 11 bytes of the next record's header
// are taken when another record follows.
bool QvReadMOL2Record(qvmolistream& in, QvMolBase& mol);
// The element an atom name stands for ("CA" carbon, "Ca1" calcium, "HG1" hydrogen); 0 when none.
unsigned QvGetAtomicNumFromAtomName(const char* name);
// The aromatic bonds of a group centre (carboxylate, nitro, sulfonate ...) become double
// and single bonds.
void QvResolveMOL2GroupBonds(QvAtomBase& centre);
void QvAssignMOL2Charges(QvMolBase& mol, bool explicitHydrogens);
void QvMoveMOL2CationCharges(QvMolBase& mol);

}  // namespace QvChem

#endif

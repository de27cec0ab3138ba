// Tripos atom and bond types: the 44-name atom type table, recognising a type name, typing
// atoms and bonds from their structure, Tripos atom names, and the implicit hydrogens a type
// implies.

#ifndef QV_CHEM_FORMATS_TRIPOS_TYPES_H
#define QV_CHEM_FORMATS_TRIPOS_TYPES_H

#include "chem/model/atom_base.h"
#include "chem/model/mol_base.h"

namespace QvChem {

namespace QvTriposType {
enum : unsigned {
  Du = 0, Al, Br, C1, C2, C3, CAr, CCat, Ca, Cl, F, H, I, K, Li, Lp, N1, N2, N3, N4, NAm, NAr,
  NPl3, Na, O2, O3, OCo2, P3, S2, S3, SO, SO2, Si, Cu, CoOh, CrOh, CrTh, Fe, Mg, Mn, Mo, Se,
  Sn, Zn, Count,
};
}

// Names by type number, "Du" first.
extern const char* const QvTriposAtomTypeNames[QvTriposType::Count];

// 1..43 for a type name in any letter case; 0 for "Du" and any other text.
unsigned QvGetTriposTypeFromName(const char* name);
unsigned QvGetTriposAtomType(const QvAtomBase& atom);
bool QvIsTriposCationicCarbon(const QvAtomBase& atom);
// False when some atom has no Tripos type.
bool QvSetTriposAtomTypes(QvMolBase& mol);
void QvSetTriposBondTypes(QvMolBase& mol);
// C1, C2, N1 ... per element in atom order; Lp and Du numbered apart.
void QvSetTriposAtomNames(QvMolBase& mol);
// Implicit hydrogens that the atom's type text implies; may be 0 or negative.
int QvGetTriposImplicitHCount(const QvAtomBase& atom);

}  // namespace QvChem

#endif

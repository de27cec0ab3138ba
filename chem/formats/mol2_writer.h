// Writing Tripos MOL2 records: MOLECULE, ATOM, BOND and, for several residue runs (or when
// asked), SUBSTRUCTURE, with implicit hydrogens written as hydrogen lines where the Tripos
// types would not imply them.

#ifndef QV_CHEM_FORMATS_MOL2_WRITER_H
#define QV_CHEM_FORMATS_MOL2_WRITER_H

#include <vector>

#include "chem/formats/mol_stream.h"
#include "chem/model/mol_base.h"
#include "chem/model/residue.h"

namespace QvChem {

// The writer-side steps of MOL2 output flavour f, on the molecule being written: atom order
// by chain and residue (0x8), Tripos atom types (0x1), bond types (0x2) and names (0x4).
void QvPrepareMOL2Molecule(QvMolBase& mol, unsigned flavour);
// The steps above on a copy, then the record with hydrogens = 0x10 and substructures = 0x20.
bool QvWriteMOL2Molecule(qvmolostream& out, const QvMolBase& mol, unsigned flavour);
// One record as the molecule stands. False, writing nothing, when the force-field flavour
// (bit 0x80 of the stream's MOL2 flavour) finds an atom without a type or a name.
bool QvWriteMOL2File(qvmolostream& out, const QvMolBase& mol, bool hydrogens, bool substructures);
void QvWriteMOL2Atoms(qvmolostream& out, const QvMolBase& mol, std::vector<unsigned>& numbers,
                      bool hydrogens);
void QvWriteMOL2Bonds(qvmolostream& out, const QvMolBase& mol, const std::vector<unsigned>& numbers,
                      bool hydrogens);
void QvWriteMOL2Substructures(qvmolostream& out, const QvMolBase& mol);
unsigned QvCountResidueRuns(const QvMolBase& mol);
// The standard name of an amino-acid or water residue ("CYS" for CYX), or null.
const char* QvGetStandardResidueName(const QvResidue& residue);
bool QvHasPartialCharges(const QvMolBase& mol);
void QvOrderAtomsByChainAndResidue(QvMolBase& mol);

}  // namespace QvChem

#endif

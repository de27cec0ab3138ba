// The depiction style record ("QvStyleList2"): the molecule's styles as their JSON text. A
// graph molecule's record is written from the graph-molecule members, a multi-conformer
// molecule's (with its conformers' style indices) once from the multi-conformer members.

#ifndef QV_CHEM_BINARY_MOL_STYLE_RECORDS_H
#define QV_CHEM_BINARY_MOL_STYLE_RECORDS_H

#include "chem/binary/mol_record_fxn.h"
#include "chem/model/mc_mol_base.h"

namespace QvChem {

// Readers add the styles to what the molecule has; text that is not a valid styles object
// reads as 2.
QV_RECORD_READ_FXN(QvMolStyleReadFxn, QvMolBase, "QvStyleList2");
QV_RECORD_WRITE_FXN(QvMolStyleWriteFxn, QvMolBase, "QvStyleList2");
QV_RECORD_READ_FXN(QvMCMolStyleReadFxn, QvMCMolBase, "QvStyleList2");
QV_RECORD_WRITE_FXN(QvMCMolStyleWriteFxn, QvMCMolBase, "QvStyleList2");

}  // namespace QvChem

#endif

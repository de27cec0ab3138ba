// One value per molecule or per conformer: the title, dimension and energy of a molecule and
// the dimensions and energies of the conformers of a multi-conformer molecule. Writers leave
// out values equal to the model's default; conformers are matched by iteration order.

#ifndef QV_CHEM_BINARY_MOL_SCALAR_RECORDS_H
#define QV_CHEM_BINARY_MOL_SCALAR_RECORDS_H

#include "chem/binary/mol_record_fxn.h"
#include "chem/model/mc_mol_base.h"
#include "chem/model/mol_base.h"

namespace QvChem {

QV_RECORD_READ_FXN(QvMolTitleReadFxn, QvMolBase, "QvMolTitle");
QV_RECORD_WRITE_FXN(QvMolTitleWriteFxn, QvMolBase, "QvMolTitle");
QV_RECORD_READ_FXN(QvMolDimensionReadFxn, QvMolBase, "QvMolDimension");
QV_RECORD_WRITE_FXN(QvMolDimensionWriteFxn, QvMolBase, "QvMolDimension");
// Never written for a multi-conformer molecule; an energy that is 0 or NaN as a float is
// not written.
QV_RECORD_READ_FXN(QvMolEnergyReadFxn, QvMolBase, "QvMolEnergy");
QV_RECORD_WRITE_FXN(QvMolEnergyWriteFxn, QvMolBase, "QvMolEnergy");
QV_RECORD_READ_FXN(QvMCMolConfDimensionReadFxn, QvMCMolBase, "QvConfDimension");
QV_RECORD_WRITE_FXN(QvMCMolConfDimensionWriteFxn, QvMCMolBase, "QvConfDimension");
// Reading needs a body of exactly 4n + 6 bytes and a count equal to the molecule's
// conformer count; otherwise 4 and no energy is set.
QV_RECORD_READ_FXN(QvMCMolConfEnergyReadFxn, QvMCMolBase, "QvConfEnergy");
QV_RECORD_WRITE_FXN(QvMCMolConfEnergyWriteFxn, QvMCMolBase, "QvConfEnergy");

}  // namespace QvChem

#endif

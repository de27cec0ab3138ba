// Per-atom and per-bond sub-records of a molecule record: integer types, names, type names,
// single-conformer coordinates, partial charges, radii, and the generic data of single atoms,
// bonds and conformers. Arrays follow the atom (bond) iteration order of the writer, which
// is the order the connection table creates atoms in; no record stores indices.

#ifndef QV_CHEM_BINARY_MOL_ATOM_RECORDS_H
#define QV_CHEM_BINARY_MOL_ATOM_RECORDS_H

#include "chem/binary/mol_record_fxn.h"
#include "chem/model/mc_mol_base.h"
#include "chem/model/mol_base.h"

namespace QvChem {

// Writers append nothing when every value is the default (0, empty; coordinates all zero
// bits, so -0.0 counts as set); readers give 4, with a warning for a size that does not fit
// the molecule, and leave the molecule unchanged.
QV_RECORD_READ_FXN(QvMolAtomIntTypeReadFxn, QvMolBase, "QvMolAtomIntType");
QV_RECORD_WRITE_FXN(QvMolAtomIntTypeWriteFxn, QvMolBase, "QvMolAtomIntType");
QV_RECORD_READ_FXN(QvMolBondIntTypeReadFxn, QvMolBase, "QvMolBondIntType");
QV_RECORD_WRITE_FXN(QvMolBondIntTypeWriteFxn, QvMolBase, "QvMolBondIntType");
QV_RECORD_READ_FXN(QvMolAtomNamesReadFxn, QvMolBase, "QvMolAtomNames");
QV_RECORD_WRITE_FXN(QvMolAtomNamesWriteFxn, QvMolBase, "QvMolAtomNames");
QV_RECORD_READ_FXN(QvMolAtomTypesReadFxn, QvMolBase, "QvMolAtomTypes");
QV_RECORD_WRITE_FXN(QvMolAtomTypesWriteFxn, QvMolBase, "QvMolAtomTypes");
// Coordinates are read by atom index and set the dimension to 3; multi-conformer molecules
// never write this record (their conformer record holds the coordinates).
QV_RECORD_READ_FXN(QvMolFloatCoordReadFxn, QvMolBase, "QvMolFloatCoord");
QV_RECORD_WRITE_FXN(QvMolFloatCoordWriteFxn, QvMolBase, "QvMolFloatCoord");
QV_RECORD_READ_FXN(QvMolPartialChargeReadFxn, QvMolBase, "QvMolPartialCharge");
QV_RECORD_WRITE_FXN(QvMolPartialChargeWriteFxn, QvMolBase, "QvMolPartialCharge");
QV_RECORD_READ_FXN(QvMolRadiiReadFxn, QvMolBase, "QvMolRadii");
QV_RECORD_WRITE_FXN(QvMolRadiiWriteFxn, QvMolBase, "QvMolRadii");

// One record per item with generic data: the item's position, then its data block. Reading:
// 1 when no such item exists (4 for an atom position past the last atom), else the block
// reader's code.
QV_RECORD_READ_FXN(QvMolAtomPODReadFxn, QvMolBase, "QvAtomPOD");
QV_RECORD_WRITE_FXN(QvMolAtomPODWriteFxn, QvMolBase, "QvAtomPOD");
QV_RECORD_READ_FXN(QvMolBondPODReadFxn, QvMolBase, "QvBondPOD");
QV_RECORD_WRITE_FXN(QvMolBondPODWriteFxn, QvMolBase, "QvBondPOD");
QV_RECORD_READ_FXN(QvMCMolConfPODReadFxn, QvMCMolBase, "QvConfPOD");
QV_RECORD_WRITE_FXN(QvMCMolConfPODWriteFxn, QvMCMolBase, "QvConfPOD");

}  // namespace QvChem

#endif

// The setup of a binary record handler for molecules and the generic objects beside them:
// which readers and writers are registered, in which order (the first match wins), chosen by
// a read and a write feature mask. At start-up the default setup joins the handler default
// initialisers, and the molecule streams get their setup entry.

#ifndef QV_CHEM_BINARY_MOL_IO_HANDLER_H
#define QV_CHEM_BINARY_MOL_IO_HANDLER_H

#include <string>
#include <type_traits>  // the record kind of a generic-data value

#include "chem/model/mol_handles.h"
#include "records/annotation.h"
#include "records/io_handler.h"

namespace QvChem {

// Feature bits of the masks.
namespace QvMolIOFeature {
enum : unsigned {
  Readers = 1,                 // read: molecule, conformer and expression readers
  Writers = 2,                 // write: molecule writers; gates the other write bits
  BaseWriter = 3,              // write, with Writers: the "QvBase" writer of bare generic data
  Gzip = 7,                    // write: multi-conformer bodies compressed with gzip
  KeepTorsions = 8,            // read: torsion records kept rather than expanded
  AtomIntTypes = 9,            // write: "QvMolAtomIntType"
  BondIntTypes = 10,           // write: "QvMolBondIntType"
  IntGrids = 11,               // both: "QvIntGrid"
  IntMultiGrids = 12,          // both: "QvIntMultiGrid"
  FloatGrids = 13,             // both: "QvFloatGrid"
  FloatMultiGrids = 14,        // both: "QvFloatMultiGrid"
  FixedFloatMultiGrids = 15,   // write: fixed float multi-grids as "QvFloatMultiGrid"
  CompressFloatTorsions = 16,  // write
  Zstd = 17,                   // write: multi-conformer bodies compressed with zstd
};
}

// The object kind whose record stands for a generic-data value of kind T: the molecule a
// handle holds, else T itself.
template <class T>
using QvBaseDataRecordKind =
    std::conditional_t<std::is_same_v<T, QvGraphMol>, QvMolBase,
                       std::conditional_t<std::is_same_v<T, QvMol>, QvMCMolBase, T>>;

// Registers the generic-data wrapper pair of kind T ("QvBaseQv" + kind): the entry writer,
// then the entry reader. Molecules held as generic data are written by the handler's first
// graph-molecule or multi-conformer writer and read back into a new molecule of their kind.
template <class T>
bool QvRegisterBaseDataIO(QvSystem::QvBinaryIOHandlerBase& handler, const std::string& tag) {
  return QvSystem::QvAddBaseDataIO<T, QvBaseDataRecordKind<T>>(handler, tag);
}

// "0000F87E": bits 1-6 and 11-15.
const char* QvMolIODefaultMask();

// The mask text the public setup derives from its options: the default mask with bits 7 and
// 17 set as the options ask (zstd wins over gzip).
std::string QvMolIOMask(bool compress, bool useZstd);

// Registers on the handler; the masks are bit-vector hex texts. Only appends: a handler set up
// twice keeps finding the first copy of each entry. Always true.
bool QvSetupMolIOHandlerFeatures(QvSystem::QvBinaryIOHandlerBase& handler,
                                 const std::string& readMask, const std::string& writeMask);
bool QvSetupMolIOHandler(QvSystem::QvBinaryIOHandlerBase& handler, bool compress, bool useZstd);
// The setup with both options off; one of the handler default initialisers.
bool QvMolIOHandlerDefaultInitializer(QvSystem::QvBinaryIOHandlerBase& handler);

}  // namespace QvChem

#endif

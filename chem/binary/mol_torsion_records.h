// The conformer torsion records of a molecule in rotor-offset form: per conformer the index
// of its reference conformer and one torsion offset per rotor, as floats, doubles or half
// floats, plain or Huffman-coded. The keeping readers attach the torsion data to the
// conformers they rebuild; the Default readers drop every trace of the rotor-offset form,
// leaving an ordinary multi-conformer molecule.

#ifndef QV_CHEM_BINARY_MOL_TORSION_RECORDS_H
#define QV_CHEM_BINARY_MOL_TORSION_RECORDS_H

#include <cstdint>
#include <vector>

#include "chem/binary/mol_record_fxn.h"
#include "chem/model/mc_mol_base.h"
#include "foundation/type_id.h"  // the generic-data id of the torsion data

namespace QvChem {

// A conformer's torsion data, generic data "QvConfTorsion".
struct QvConfTorsion {
  static constexpr uint32_t kNoReference = 0xFFFFFFFFu;
  std::vector<double> offsets;  // radians, one per rotor in rotor order
  uint32_t reference = kNoReference;

  // Stands for a conformer without torsion data.
  static const QvConfTorsion& Empty();
  bool operator==(const QvConfTorsion&) const = default;
};

// Compressed torsion records store reference indices as symbols of the value type, which
// holds whole numbers exactly up to here (half floats).
constexpr uint32_t kQvMaxCompressedReference = 2048;

#define QV_TORSION_RECORD_FXNS(NAME, TAG)                        \
  QV_RECORD_READ_FXN(QvMCMolConfTorsions##NAME##ReadFxn, QvMCMolBase, TAG);  \
  QV_RECORD_WRITE_FXN(QvMCMolConfTorsions##NAME##WriteFxn, QvMCMolBase, TAG)

QV_TORSION_RECORD_FXNS(, "QvConfTorsion");
QV_TORSION_RECORD_FXNS(Double, "QvConfTorsionDouble");
QV_TORSION_RECORD_FXNS(HalfFloat, "QvConfTorsionHalfFloat");
QV_TORSION_RECORD_FXNS(Compressed, "QvConfTorsionCompressed");
QV_TORSION_RECORD_FXNS(DoubleCompressed, "QvConfTorsionDoubleCompressed");
QV_TORSION_RECORD_FXNS(HalfFloatCompressed, "QvConfTorsionHalfFloatCompressed");

#undef QV_TORSION_RECORD_FXNS

QV_RECORD_READ_FXN(QvMCMolConfTorsionsDefaultReadFxn, QvMCMolBase, "QvConfTorsion");
QV_RECORD_READ_FXN(QvMCMolConfTorsionsDoubleDefaultReadFxn, QvMCMolBase, "QvConfTorsionDouble");
QV_RECORD_READ_FXN(QvMCMolConfTorsionsHalfFloatDefaultReadFxn, QvMCMolBase,
                   "QvConfTorsionHalfFloat");
QV_RECORD_READ_FXN(QvMCMolConfTorsionsDefaultCompressedReadFxn, QvMCMolBase,
                   "QvConfTorsionCompressed");
QV_RECORD_READ_FXN(QvMCMolConfTorsionsDoubleDefaultCompressedReadFxn, QvMCMolBase,
                   "QvConfTorsionDoubleCompressed");
QV_RECORD_READ_FXN(QvMCMolConfTorsionsHalfFloatDefaultCompressedReadFxn, QvMCMolBase,
                   "QvConfTorsionHalfFloatCompressed");

// Registers the six torsion readers in the handler's order: compressed float, half, double,
// then plain float, half, double; keeping or Default ones.
void QvAddTorsionReaders(QvSystem::QvBinaryIOHandlerBase& handler, bool keepTorsions);

}  // namespace QvChem

QV_STRUCT_TYPE_NAME(QvChem::QvConfTorsion)

#endif

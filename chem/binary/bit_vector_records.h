// Bit vectors as binary records ("QvBitVector": a big-endian bit count, then the 32-bit
// storage words in little-endian byte order) and their type name, by which bit vectors are
// held as generic data and found by the "QvBaseQvBitVector" wrapper records.

#ifndef QV_CHEM_BINARY_BIT_VECTOR_RECORDS_H
#define QV_CHEM_BINARY_BIT_VECTOR_RECORDS_H

#include <cstdint>

#include "chem/binary/mol_record_fxn.h"
#include "foundation/bit_vector.h"
#include "foundation/type_id.h"

QV_CLASS_TYPE_NAME(QvSystem::QvBitVector)

namespace QvChem {

// Always writes the record, an empty vector as a 4-byte body of zeros.
QV_RECORD_WRITE_FXN(QvBitVectorWriteFxn, QvSystem::QvBitVector, "QvBitVector");
// An empty body leaves the vector as it was; a body that does not hold exactly the bits of
// its count gives IncorrectSize and a count above the largest size (after the size error)
// CheckFailed, both with the vector unchanged.
QV_RECORD_READ_FXN(QvBitVectorReadFxn, QvSystem::QvBitVector, "QvBitVector");

}  // namespace QvChem

#endif

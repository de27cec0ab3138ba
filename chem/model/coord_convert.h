// Converts and copies runs of coordinate values between the four storage types of molecules
// and conformers. The functions see only n values (three per atom index) and know no atoms.

#ifndef QV_CHEM_MODEL_COORD_CONVERT_H
#define QV_CHEM_MODEL_COORD_CONVERT_H

#include "foundation/half_float.h"

namespace QvChem {

// Each writes dst[0..n) from src[0..n) in increasing order; dst and src are distinct arrays.
// Long double arrays go through the double forms value by value.

// Narrowed to the nearest float; doubles beyond the float range become infinities.
void QvDoubleToFloatCoords(float* dst, const double* src, unsigned n);
void QvFloatToDoubleCoords(double* dst, const float* src, unsigned n);
void QvCopyDoubleCoords(double* dst, const double* src, unsigned n);
// Half values come from the QvHalfFloat constructors, with their rounding. The other
// direction has no function: QvHalfFloat converts to float itself.
void QvFloatToHalfCoords(QvPlatform::QvHalfFloat* dst, const float* src, unsigned n);
void QvDoubleToHalfCoords(QvPlatform::QvHalfFloat* dst, const double* src, unsigned n);
void QvCopyHalfCoords(QvPlatform::QvHalfFloat* dst, const QvPlatform::QvHalfFloat* src,
                      unsigned n);

}  // namespace QvChem

#endif

/*
 * The cross-type forms convert value by value and leave rounding to the cast or the QvHalfFloat
 * constructor, while the same-type forms copy the whole run as bytes.
 */
#include "chem/model/coord_convert.h"

#include <cstring>  // the same-type forms are block copies

namespace QvChem {

void QvDoubleToFloatCoords(float* dst, const double* src, unsigned n) {
  for (unsigned i = 0; i < n; ++i) dst[i] = static_cast<float>(src[i]);
}

void QvFloatToDoubleCoords(double* dst, const float* src, unsigned n) {
  for (unsigned i = 0; i < n; ++i) dst[i] = src[i];
}

void QvCopyDoubleCoords(double* dst, const double* src, unsigned n) {
  // memcpy needs valid pointers even for zero bytes, so an empty run, whose pointers may be null,
  // skips it.
  if (n != 0) std::memcpy(dst, src, n * sizeof(double));
}

void QvFloatToHalfCoords(QvPlatform::QvHalfFloat* dst, const float* src, unsigned n) {
  for (unsigned i = 0; i < n; ++i) dst[i] = QvPlatform::QvHalfFloat(src[i]);
}

void QvDoubleToHalfCoords(QvPlatform::QvHalfFloat* dst, const double* src, unsigned n) {
  for (unsigned i = 0; i < n; ++i) dst[i] = QvPlatform::QvHalfFloat(src[i]);
}

void QvCopyHalfCoords(QvPlatform::QvHalfFloat* dst, const QvPlatform::QvHalfFloat* src,
                      unsigned n) {
  // A byte copy is right only while QvHalfFloat stays trivially copyable.
  if (n != 0) std::memcpy(static_cast<void*>(dst), src, n * sizeof(QvPlatform::QvHalfFloat));
}

}  // namespace QvChem

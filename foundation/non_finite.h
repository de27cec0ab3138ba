// Tests that tell NaN and infinite values apart from all other floating-point values,
// by their bit patterns, so they hold under any compiler floating-point mode.

#ifndef QV_FOUNDATION_NON_FINITE_H
#define QV_FOUNDATION_NON_FINITE_H

namespace QvSystem {

// True for quiet and signalling NaN and for both infinities.
bool QvIsNonFinite(float value);
bool QvIsNonFinite(double value);

}  // namespace QvSystem

#endif

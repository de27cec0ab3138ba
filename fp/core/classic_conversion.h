// Conversion between dense binary fingerprints and the classic fingerprints of classicfp:
// bit i is bit i on both sides, and the classic type travels in the FingerprintSpec (its type
// string as source_type), so a converted fingerprint converts back to the same type.
// The classic types are only declared here; classic_conversion.cpp is the one place in
// this folder that uses the classic fingerprint library.

#ifndef QV_FP_CORE_CLASSIC_CONVERSION_H
#define QV_FP_CORE_CLASSIC_CONVERSION_H

#include <cstdint>
#include <string>
#include <vector>

#include "fp/core/dense_fingerprint.h"
#include "fp/core/fingerprint_spec.h"

namespace QvTanager {
class QvFingerPrint;
class QvFPTypeBase;
}  // namespace QvTanager

namespace QvFP {

// Source name "Trelvan"; the classic type's string, version text, parameters and code, or
// source type "QvFingerPrint" and no id for an untyped classic fingerprint. Refuses nothing.
QvFP FromQvFingerPrint(const QvTanager::QvFingerPrint& fingerprint);

// Throws std::invalid_argument, before anything is built, for more bits than a classic
// fingerprint holds (2147483647), a counted spec, a spec not made from a classic
// fingerprint, and a classic type that cannot be found again.
QvTanager::QvFingerPrint ToQvFingerPrint(const QvFP& fingerprint);

FingerprintSpec spec_from_classic_fingerprint(const QvTanager::QvFingerPrint& fingerprint);
// The classic type a spec names, or ToQvFingerPrint's refusal of the spec.
const QvTanager::QvFPTypeBase* classic_type_from_spec(const FingerprintSpec& spec);
// "fptype=..;version=..;numbits=..;mindist=..;maxdist=..;atomtypes=..;bondtypes=..", or
// empty for no type and for types whose parameters cannot be read back (the unhashed ones).
std::string classic_fingerprint_parameters(const QvTanager::QvFPTypeBase* type);
// The (size_bits + 7) / 8 bytes of the classic storage: byte i is bits 8i to 8i + 7.
std::vector<std::uint8_t> dense_words_to_bytes(const QvFP& fingerprint);

}  // namespace QvFP

#endif

// Type strings: the text form of a fingerprint type, comma-separated items beginning with
// the kind's name, such as "Path,ver=2.0.0,size=4096,bonds=0-5,atype=Arom,btype=Order".
// Each kind has its parser; the type objects write their own strings (GetFPTypeString).
// Every refusal is a warning naming what was wrong.

#ifndef QV_CLASSICFP_FP_TYPE_STRINGS_H
#define QV_CLASSICFP_FP_TYPE_STRINGS_H

#include <cstdint>
#include <string>

namespace QvTanager {

// "MACCS166" alone gives version 0; otherwise a "ver=" item is required and other keys are
// ignored.
bool QvParseFPMACCS166TypeString(const std::string& text, std::uint16_t& version);
bool QvParseFPLingoTypeString(const std::string& text, std::uint16_t& version);

// Version, size and "bonds" (or "radius") range, atom and bond masks are all required.
bool QvParseFPPathTypeString(const std::string& text, std::uint16_t& version, unsigned& numBits,
                             unsigned& minimum, unsigned& maximum, unsigned& atomMask,
                             unsigned& bondMask);
bool QvParseFPCircularTypeString(const std::string& text, std::uint16_t& version,
                                 unsigned& numBits, unsigned& minimum, unsigned& maximum,
                                 unsigned& atomMask, unsigned& bondMask);
bool QvParseFPTreeTypeString(const std::string& text, std::uint16_t& version, unsigned& numBits,
                             unsigned& minimum, unsigned& maximum, unsigned& atomMask,
                             unsigned& bondMask);

// The unhashed kinds have no size; only "UHPath" takes an optional "numbits" item, which
// the first form hands out (0 when absent) and which is no part of the type.
bool QvParseFPUnhashedPathTypeString(const std::string& text, std::uint16_t& version,
                                     unsigned& numBits, unsigned& minimum, unsigned& maximum,
                                     unsigned& atomMask, unsigned& bondMask);
bool QvParseFPUnhashedCircularTypeString(const std::string& text, std::uint16_t& version,
                                         unsigned& numBits, unsigned& minimum,
                                         unsigned& maximum, unsigned& atomMask,
                                         unsigned& bondMask);
bool QvParseFPUnhashedTreeTypeString(const std::string& text, std::uint16_t& version,
                                     unsigned& numBits, unsigned& minimum, unsigned& maximum,
                                     unsigned& atomMask, unsigned& bondMask);
bool QvParseFPUnhashedPathTypeString(const std::string& text, std::uint16_t& version,
                                     unsigned& minimum, unsigned& maximum, unsigned& atomMask,
                                     unsigned& bondMask);
bool QvParseFPUnhashedCircularTypeString(const std::string& text, std::uint16_t& version,
                                         unsigned& minimum, unsigned& maximum,
                                         unsigned& atomMask, unsigned& bondMask);
bool QvParseFPUnhashedTreeTypeString(const std::string& text, std::uint16_t& version,
                                     unsigned& minimum, unsigned& maximum, unsigned& atomMask,
                                     unsigned& bondMask);

}  // namespace QvTanager

#endif

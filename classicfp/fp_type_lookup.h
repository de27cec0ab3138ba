// Finding a fingerprint type: from its type string, or from its code with the default
// parameters of the kind (or of its VS variants), always at the kind's current version; and
// the parameters of a type read back from its type string.

#ifndef QV_CLASSICFP_FP_TYPE_LOOKUP_H
#define QV_CLASSICFP_FP_TYPE_LOOKUP_H

#include <cstdint>
#include <string>

#include "classicfp/fp_types.h"

namespace QvTanager {

// 0x2020 for MACCS 166, 0x2000 for the other kinds, 0 for the old codes; 0 after a warning
// for an unknown code.
std::uint16_t QvGetFingerPrintVersion(unsigned typeCode);

// The code of the kind whose name begins the text; 0 for none.
int QvGetFPTypeCode(const std::string& typeString);

// The shared type a type string describes; null, after a message, when the string is not
// accepted or names a version other than the current one. A string that begins with no
// kind's name gives null silently.
const QvFPTypeBase* QvGetFPType(const std::string& typeString);
// The type of a code with the kind's default parameters, or with vs set the VS variant of
// vsVersion (1 or 2; 0 counts as 2). Null after a warning for unknown codes and versions.
const QvFPTypeBase* QvGetFPType(unsigned typeCode, bool vs = false, unsigned vsVersion = 0);
const QvFPTypeBase* QvGetVSFPType(unsigned typeCode, unsigned vsVersion = 0);

// The parameters of a type as its type string gives them back. Valid only for MACCS 166
// (numbits 166), Lingo and the hashed path-like kinds; the rest stays 0 otherwise.
class QvFPTypeParameters {
 public:
  explicit QvFPTypeParameters(const QvFPTypeBase* type);

  bool IsValid() const { return valid_; }
  int GetFPType() const { return typeCode_; }
  std::uint16_t GetVersion() const { return version_; }
  unsigned GetNumBits() const { return numBits_; }
  unsigned GetMinSize() const { return minimum_; }
  unsigned GetMaxSize() const { return maximum_; }
  int GetAtomType() const { return atomMask_; }
  int GetBondType() const { return bondMask_; }

 private:
  bool valid_ = false;
  int typeCode_ = 0;
  std::uint16_t version_ = 0;
  unsigned numBits_ = 0;
  unsigned minimum_ = 0;
  unsigned maximum_ = 0;
  int atomMask_ = 0;
  int bondMask_ = 0;
};

}  // namespace QvTanager

#endif

/*
 * Turns a fingerprint type string or a numeric type code into a shared type object, and splits a
 * type object back into its separate parameters. A string is matched to a kind by its beginning,
 * read by that kind's parser, and its version compared with the current one before a type is
 * fetched; a code skips the parsing and takes default or VS parameters. The path, circular and
 * tree kinds share one parameter struct, and switches pick the parser and getter.
 * QvFPTypeParameters goes the other way, through the type's own string and the same parsers.
 */
#include "classicfp/fp_type_lookup.h"

#include <string_view>

#include "classicfp/fp_type_names.h"
#include "classicfp/fp_type_strings.h"
#include "foundation/error_handler.h"

namespace QvTanager {

namespace {

using QvSystem::QvErrorHandler;

// Versions are compared for equality, so changing one of these makes QvGetFPType() refuse strings
// written with the previous value.
constexpr std::uint16_t kMACCS166Version = 0x2020;
constexpr std::uint16_t kVersion = 0x2000;

// Tested in this order, each as a prefix of the type string.
struct KindName {
  std::string_view name;
  int code;
};
// No name here is a prefix of another: "UHPath" is not caught by "Path", because it starts with
// "UH". A longer name that begins with an existing one would have to stand before it, since the
// first match wins.
constexpr KindName kKindNames[] = {
    {"MACCS166", QvFPTypeCode::MACCS166},
    {"Lingo", QvFPTypeCode::Lingo},
    {"Path", QvFPTypeCode::Path},
    {"Circular", QvFPTypeCode::Circular},
    {"Tree", QvFPTypeCode::Tree},
    {"UHPath", QvFPTypeCode::UnhashedPath},
    {"UHCircular", QvFPTypeCode::UnhashedCircular},
    {"UHTree", QvFPTypeCode::UnhashedTree},
};

struct PathLikeParameters {
  std::uint16_t version = 0;
  unsigned numBits = 0;
  unsigned minimum = 0;
  unsigned maximum = 0;
  unsigned atomMask = 0;
  unsigned bondMask = 0;
};

// The default branch stands for Tree, so any other code would be parsed as a tree; callers settle
// the kind first. The other three switches of this group work the same way.
bool ParseHashed(int code, const std::string& text, PathLikeParameters& p) {
  switch (code) {
    case QvFPTypeCode::Path:
      return QvParseFPPathTypeString(text, p.version, p.numBits, p.minimum, p.maximum,
                                     p.atomMask, p.bondMask);
    case QvFPTypeCode::Circular:
      return QvParseFPCircularTypeString(text, p.version, p.numBits, p.minimum, p.maximum,
                                         p.atomMask, p.bondMask);
    default:
      return QvParseFPTreeTypeString(text, p.version, p.numBits, p.minimum, p.maximum,
                                     p.atomMask, p.bondMask);
  }
}

bool ParseUnhashed(int code, const std::string& text, PathLikeParameters& p) {
  switch (code) {
    case QvFPTypeCode::UnhashedPath:
      return QvParseFPUnhashedPathTypeString(text, p.version, p.minimum, p.maximum, p.atomMask,
                                             p.bondMask);
    case QvFPTypeCode::UnhashedCircular:
      return QvParseFPUnhashedCircularTypeString(text, p.version, p.minimum, p.maximum,
                                                 p.atomMask, p.bondMask);
    default:
      return QvParseFPUnhashedTreeTypeString(text, p.version, p.minimum, p.maximum, p.atomMask,
                                             p.bondMask);
  }
}

// The version is a separate argument because DefaultParameters() leaves p.version at 0.
const QvFPTypeBase* HashedType(int code, std::uint16_t version, const PathLikeParameters& p) {
  switch (code) {
    case QvFPTypeCode::Path:
      return QvGetFPPathType(version, p.numBits, p.minimum, p.maximum, p.atomMask, p.bondMask);
    case QvFPTypeCode::Circular:
      return QvGetFPCircularType(version, p.numBits, p.minimum, p.maximum, p.atomMask,
                                 p.bondMask);
    default:
      return QvGetFPTreeType(version, p.numBits, p.minimum, p.maximum, p.atomMask, p.bondMask);
  }
}

const QvFPTypeBase* UnhashedType(int code, std::uint16_t version, const PathLikeParameters& p) {
  switch (code) {
    case QvFPTypeCode::UnhashedPath:
      return QvGetFPUnhashedPathType(version, p.minimum, p.maximum, p.atomMask, p.bondMask);
    case QvFPTypeCode::UnhashedCircular:
      return QvGetFPUnhashedCircularType(version, p.minimum, p.maximum, p.atomMask, p.bondMask);
    default:
      return QvGetFPUnhashedTreeType(version, p.minimum, p.maximum, p.atomMask, p.bondMask);
  }
}

bool IsHashed(int code) {
  return code == QvFPTypeCode::Path || code == QvFPTypeCode::Circular ||
         code == QvFPTypeCode::Tree;
}

bool IsUnhashed(int code) {
  return code == QvFPTypeCode::UnhashedPath || code == QvFPTypeCode::UnhashedCircular ||
         code == QvFPTypeCode::UnhashedTree;
}

// The default parameters of the path-like kinds.
PathLikeParameters DefaultParameters(int code) {
  switch (code) {
    case QvFPTypeCode::Path:
    case QvFPTypeCode::UnhashedPath:
      // The leading 0 is the version, which callers supply separately. The 4096 bits matter for
      // the hashed kind alone, as UnhashedType() passes no size on.
      return {0, 4096, 0, 5, QvFPAtomType::DefaultPathAtom, QvFPBondType::DefaultPathBond};
    case QvFPTypeCode::Circular:
    case QvFPTypeCode::UnhashedCircular:
      return {0, 4096, 0, 5, QvFPAtomType::DefaultCircularAtom,
              QvFPBondType::DefaultCircularBond};
    default:
      return {0, 4096, 0, 4, QvFPAtomType::DefaultTreeAtom, QvFPBondType::DefaultTreeBond};
  }
}

// The path-like types of the string, at the current version only.
const QvFPTypeBase* PathLikeTypeOfString(int code, const std::string& text,
                                         std::uint16_t current) {
  PathLikeParameters p;
  // QvGetFPType() has already dealt with 0, MACCS166 and Lingo, so a code that is not hashed here
  // is one of the three unhashed kinds.
  const bool hashed = IsHashed(code);
  if (!(hashed ? ParseHashed(code, text, p) : ParseUnhashed(code, text, p))) {
    QvErrorHandler::Warning("QvGetFPType() invalid fingerprint type string");
    return nullptr;
  }
  if (p.version != current) {
    QvErrorHandler::Warning("QvGetFPType() fingerprint type with old version number");
    return nullptr;
  }
  return hashed ? HashedType(code, p.version, p) : UnhashedType(code, p.version, p);
}

}  // namespace

std::uint16_t QvGetFingerPrintVersion(unsigned typeCode) {
  switch (typeCode) {
    case QvFPTypeCode::MACCS166:
      return kMACCS166Version;
    case QvFPTypeCode::Path:
    case QvFPTypeCode::Lingo:
    case QvFPTypeCode::Circular:
    case QvFPTypeCode::Tree:
    case QvFPTypeCode::UnhashedPath:
    case QvFPTypeCode::UnhashedCircular:
    case QvFPTypeCode::UnhashedTree:
      return kVersion;
    case QvFPTypeCode::OldMACCS166:
    case QvFPTypeCode::OldPath:
    case QvFPTypeCode::OldLingo:
      return 0;
    default:
      QvErrorHandler::Warning("%s : unknown fingerprint type!", "QvGetFingerPrintVersion");
      return 0;
  }
}

int QvGetFPTypeCode(const std::string& typeString) {
  // Just the start of the text counts, so "Pathway" also gives Path; the parser compares the whole
  // name later and refuses it.
  for (const KindName& kind : kKindNames)
    if (typeString.starts_with(kind.name)) return kind.code;
  return 0;
}

const QvFPTypeBase* QvGetFPType(const std::string& typeString) {
  const int code = QvGetFPTypeCode(typeString);
  if (code == 0) return nullptr;
  const std::uint16_t current = QvGetFingerPrintVersion(static_cast<unsigned>(code));
  if (code == QvFPTypeCode::MACCS166 || code == QvFPTypeCode::Lingo) {
    std::uint16_t version = 0;
    const bool parsed = code == QvFPTypeCode::MACCS166
                            ? QvParseFPMACCS166TypeString(typeString, version)
                            : QvParseFPLingoTypeString(typeString, version);
    if (!parsed) return nullptr;
    // A bare "MACCS166" or "Lingo" parses successfully as version 0, so it ends here with null:
    // the current versions are 0x2020 and 0x2000.
    if (version != current) {
      QvErrorHandler::Error("QvGetFPType() fingerprint type with old version number");
      return nullptr;
    }
    if (code == QvFPTypeCode::MACCS166) return QvGetFPMACCS166Type(version);
    return QvGetFPLingoType(version);
  }
  return PathLikeTypeOfString(code, typeString, current);
}

const QvFPTypeBase* QvGetFPType(unsigned typeCode, bool vs, unsigned vsVersion) {
  // Code 0 is kept away from the version lookup, which would warn about it as well as the end of
  // this function. An unknown non-zero code is reported in both places.
  const std::uint16_t version = typeCode == 0 ? 0 : QvGetFingerPrintVersion(typeCode);
  if (vsVersion == 0) vsVersion = 2;
  // With vs set, a bad VS version is refused for every code, even for MACCS166, Lingo and the
  // unhashed kinds, which otherwise ignore vs.
  if (vs && vsVersion != 1 && vsVersion != 2) {
    QvErrorHandler::Warning("QvGetFPType() unknown VS fingerprint version");
    return nullptr;
  }
  const int code = static_cast<int>(typeCode);
  if (code == QvFPTypeCode::MACCS166) return QvGetFPMACCS166Type(version);
  if (code == QvFPTypeCode::Lingo) return QvGetFPLingoType(version);
  if (IsHashed(code)) {
    if (vs) return QvGetVSFPType(typeCode, vsVersion);
    return HashedType(code, version, DefaultParameters(code));
  }
  if (IsUnhashed(code)) return UnhashedType(code, version, DefaultParameters(code));
  // The old codes end here too: they have version 0 but no type to return.
  QvErrorHandler::Warning("QvGetFPType() unknown fingerprint type");
  return nullptr;
}

const QvFPTypeBase* QvGetVSFPType(unsigned typeCode, unsigned vsVersion) {
  const std::uint16_t version = typeCode == 0 ? 0 : QvGetFingerPrintVersion(typeCode);
  if (vsVersion == 0) vsVersion = 2;
  if (vsVersion != 1 && vsVersion != 2) {
    QvErrorHandler::Warning("QvGetVSFPType() unknown VS fingerprint version");
    return nullptr;
  }
  switch (static_cast<int>(typeCode)) {
    case QvFPTypeCode::Path:
      // Mask 151 is 128+16+4+2+1, the default path mask 191 without FCharge (8) and Hyb (32). The
      // VS version makes no difference for paths or trees.
      return QvGetFPPathType(version, 4096, 0, 5, 151, QvFPBondType::DefaultPathBond);
    case QvFPTypeCode::Circular:
      // Version 1 uses 4231, the default 4239 without FCharge (8); version 2 uses 135, which also
      // leaves out HCount (4096).
      return QvGetFPCircularType(version, 4096, 0, 5, vsVersion == 1 ? 4231 : 135,
                                 QvFPBondType::DefaultCircularBond);
    case QvFPTypeCode::Tree:
      return QvGetFPTreeType(version, 4096, 0, 4, 23, QvFPBondType::DefaultTreeBond);
    default:
      QvErrorHandler::Warning(
          "QvGetVSFPType: no VS fingerprint type defined for requested fingerprint type: %d",
          static_cast<int>(typeCode));
      return nullptr;
  }
}

QvFPTypeParameters::QvFPTypeParameters(const QvFPTypeBase* type) {
  if (type == nullptr) return;
  const std::string text = type->GetFPTypeString();
  typeCode_ = QvGetFPTypeCode(text);
  std::uint16_t version = 0;
  if (typeCode_ == QvFPTypeCode::MACCS166 || typeCode_ == QvFPTypeCode::Lingo) {
    valid_ = typeCode_ == QvFPTypeCode::MACCS166 ? QvParseFPMACCS166TypeString(text, version)
                                                 : QvParseFPLingoTypeString(text, version);
    if (valid_) version_ = version;
    if (typeCode_ == QvFPTypeCode::MACCS166) numBits_ = 166;
    return;
  }
  // Unhashed kinds stop here with typeCode_ set and valid_ still false, so a non-zero GetFPType()
  // does not mean that the parameters were filled in.
  if (!IsHashed(typeCode_)) return;
  PathLikeParameters p;
  valid_ = ParseHashed(typeCode_, text, p);
  // After a refusal p can hold 4294967295 in fields that were not read, so none of it is copied.
  if (!valid_) return;
  version_ = p.version;
  numBits_ = p.numBits;
  minimum_ = p.minimum;
  maximum_ = p.maximum;
  atomMask_ = static_cast<int>(p.atomMask);
  bondMask_ = static_cast<int>(p.bondMask);
}

}  // namespace QvTanager

/*
 * Writes fingerprint types as comma-separated strings and parses such strings back into numbers.
 * MACCS166 and Lingo carry just a name and a version; the six path-like kinds also have a distance
 * range, atom and bond masks and, when hashed, a size. One parser and one formatter serve all six,
 * driven by a PathLikeKind record that holds the names and rules of the kind. Parsing collects
 * fields that start out as unset, then checks completeness once the last item is read. The public
 * parsers are thin wrappers that bind a kind and copy the fields out.
 */
#include "classicfp/fp_type_strings.h"

#include <vector>

#include "classicfp/fp_type_names.h"
#include "classicfp/fp_types.h"
#include "foundation/error_handler.h"
#include "foundation/string_utils.h"

namespace QvTanager {

namespace {

using QvSystem::QvErrorHandler;

// Parsed values not given yet.
constexpr unsigned kUnset = 4294967295u;
// No valid version packs to this.
constexpr std::uint16_t kNoVersion = 65535;

enum class SizeItem {
  Required,  // "size", must be given and not 0
  Optional,  // "numbits", read and checked but no part of the type
  Absent,
};

// What sets one path-like kind apart from another. The parser and the formatter read the same
// record, so a changed key name affects both and strings written before the change no longer
// parse.
struct PathLikeKind {
  const char* name;
  const char* sizeKey;  // null when the kind has no size
  SizeItem size;
  const char* rangeKey;
  const char* reservedWarning;
  std::uint64_t reservedBits;
};

constexpr PathLikeKind kPathKind{"Path", "size", SizeItem::Required, "bonds",
                                 "Unrecognised data in QvFPPathType!", kQvFPHashedReservedBits};
constexpr PathLikeKind kCircularKind{"Circular", "size", SizeItem::Required, "radius",
                                     "Unrecognised data in QvFPCircularType!",
                                     kQvFPHashedReservedBits};
constexpr PathLikeKind kTreeKind{"Tree", "size", SizeItem::Required, "bonds",
                                 "Unrecognised data in QvFPTreeType!", kQvFPHashedReservedBits};
constexpr PathLikeKind kUnhashedPathKind{"UHPath", "numbits", SizeItem::Optional, "bonds",
                                         "Unrecognised data!", kQvFPUnhashedReservedBits};
constexpr PathLikeKind kUnhashedCircularKind{"UHCircular", nullptr, SizeItem::Absent, "radius",
                                             "Unrecognised data!", kQvFPUnhashedReservedBits};
constexpr PathLikeKind kUnhashedTreeKind{"UHTree", nullptr, SizeItem::Absent, "bonds",
                                         "Unrecognised data!", kQvFPUnhashedReservedBits};

// Any code without a case is taken for UHTree, so a new kind needs its own case here. The records
// are constants of this namespace, so the returned reference stays valid.
constexpr const PathLikeKind& KindOf(int code) {
  switch (code) {
    case QvFPTypeCode::Path: return kPathKind;
    case QvFPTypeCode::Circular: return kCircularKind;
    case QvFPTypeCode::Tree: return kTreeKind;
    case QvFPTypeCode::UnhashedPath: return kUnhashedPathKind;
    case QvFPTypeCode::UnhashedCircular: return kUnhashedCircularKind;
    default: return kUnhashedTreeKind;
  }
}

// The size starts at 0, not at kUnset, because a kind that does not require one may leave it out;
// ParsePathLike() resets it for the others.
struct PathLikeFields {
  std::uint16_t version = 0;
  unsigned numBits = 0;
  unsigned minimum = kUnset;
  unsigned maximum = kUnset;
  unsigned atomMask = kUnset;
  unsigned bondMask = kUnset;
};

// Splits an item or value; runs of the delimiter count as one.
const std::vector<std::string>& Split(std::vector<std::string>& parts, const std::string& text,
                                      const char* delimiter) {
  // Callers reuse one vector from item to item and test its size, so they rely on the old parts
  // being replaced here.
  QvSystem::QvTokenize(parts, text, delimiter, true);
  return parts;
}

bool ParseRange(const PathLikeKind& kind, const std::string& value, PathLikeFields& out) {
  // A vector of its own is needed: value refers into the caller's parts, which splitting again
  // would overwrite.
  std::vector<std::string> bounds;
  // "0-5" gives the bounds 0 and 5. A lone "5" or a text such as "1-2-3" is refused.
  if (Split(bounds, value, "-").size() != 2) {
    QvErrorHandler::Warning("Invalid fingerprint distance for `%s` type!", kind.name);
    return false;
  }
  if (!QvSystem::QvStringToUInt(bounds[0], out.minimum)) {
    QvErrorHandler::Warning("Invalid fingerprint minimum distance for `%s` type!", kind.name);
    return false;
  }
  if (!QvSystem::QvStringToUInt(bounds[1], out.maximum)) {
    QvErrorHandler::Warning("Invalid fingerprint maximum distance for `%s` type!", kind.name);
    return false;
  }
  return true;
}

// The checks after the last item, in their order of precedence.
bool CheckComplete(const PathLikeKind& kind, bool kindSeen, bool versionSeen,
                   const PathLikeFields& out) {
  // Just the first problem found is reported. Messages without a placeholder do not show the
  // kind's name that is passed along.
  const char* problem = nullptr;
  if (!kindSeen) {
    problem = "Missing fingerprint type!";
  } else if (!versionSeen) {
    problem = "Missing fingerprint version!";
  } else if ((kind.size == SizeItem::Required && (out.numBits == kUnset || out.numBits == 0)) ||
             (kind.size == SizeItem::Optional && out.numBits == kUnset)) {
    // An optional size starts at 0, so it fails here only when the text itself gave 4294967295,
    // the value that marks a field as unset.
    problem = "Size cannot be initialized for `%s` type!";
  } else if (out.minimum == kUnset || out.maximum == kUnset) {
    problem = "Min or max distance cannot be initialized for `%s` type!";
  } else if (out.atomMask == kUnset) {
    problem = "Atom type cannot be initialized for `%s` type!";
  } else if (out.bondMask == kUnset) {
    problem = "Bond type cannot be initialized for `%s` type!";
  } else if (out.atomMask == 0 && out.bondMask == 0) {
    // One of the two may be None: "atype=None,btype=Order" passes this check.
    problem = "The atom and bond type cannot be both None for `%s` type!";
  }
  if (problem == nullptr) return true;
  QvErrorHandler::Warning(QvSystem::QvFormatString(problem, kind.name));
  return false;
}

// Items may come in any order, the name included, and a repeated key overwrites the earlier value.
// Parsing stops at the first bad item, so out can then hold a mixture of read and unset fields.
bool ParsePathLike(const PathLikeKind& kind, const std::string& text, PathLikeFields& out) {
  out = PathLikeFields();
  // Marks the size as missing, so that a hashed kind without "size" is refused at the end.
  if (kind.size == SizeItem::Required) out.numBits = kUnset;
  bool kindSeen = false;
  bool versionSeen = false;

  // Every comma separates, so a trailing comma leaves an empty item that is refused.
  std::vector<std::string> items;
  QvSystem::QvTokenize(items, text, ",", false);
  std::vector<std::string> parts;
  for (const std::string& item : items) {
    if (item == kind.name) {
      kindSeen = true;
      continue;
    }
    // An item must have a key and a value: "size=" is refused, while "size==4096" passes because
    // the doubled sign counts as one.
    if (Split(parts, item, "=").size() != 2) {
      QvErrorHandler::Warning("Invalid string can not be tokenized for `%s` type!", kind.name);
      return false;
    }
    const std::string& key = parts[0];
    const std::string& value = parts[1];
    if (key == "ver") {
      if (!QvIsValidFPVersion(value)) {
        QvErrorHandler::Warning("Invalid version for `%s` type!", kind.name);
        return false;
      }
      out.version = QvParseFPVersion(value);
      versionSeen = true;
    } else if (kind.sizeKey != nullptr && key == kind.sizeKey) {
      // Testing sizeKey for null before the comparison matters, since a string must not be
      // compared with a null pointer. Kinds without a size key let "size" fall through to the
      // unknown key branch.
      if (!QvSystem::QvStringToUInt(value, out.numBits)) {
        QvErrorHandler::Warning("Invalid fingerprint size for `%s` type!", kind.name);
        return false;
      }
    } else if (key == kind.rangeKey) {
      if (!ParseRange(kind, value, out)) return false;
    } else if (key == "atype") {
      // Validity comes first because the conversion returns 0 for a bad text, which would look
      // like "None". The check reports the problem itself, so no message is added.
      if (!QvIsValidFPAtomType(value)) return false;
      out.atomMask = QvFPAtomTypeFromString(value);
    } else if (key == "btype") {
      if (!QvIsValidFPBondType(value)) return false;
      out.bondMask = QvFPBondTypeFromString(value);
    } else {
      QvErrorHandler::Warning("'%s' is not a valid fingerprint type primitive!", key.c_str());
      return false;
    }
  }
  return CheckComplete(kind, kindSeen, versionSeen, out);
}

// The outputs hold what was read, also after a refusal.
bool ParsePathLikeInto(const PathLikeKind& kind, const std::string& text, std::uint16_t& version,
                       unsigned& numBits, unsigned& minimum, unsigned& maximum,
                       unsigned& atomMask, unsigned& bondMask) {
  // Works on a local struct, then copies every field out whatever the result. After a refusal an
  // output may be 4294967295, so callers must look at the return value before using them.
  PathLikeFields fields;
  const bool ok = ParsePathLike(kind, text, fields);
  version = fields.version;
  numBits = fields.numBits;
  minimum = fields.minimum;
  maximum = fields.maximum;
  atomMask = fields.atomMask;
  bondMask = fields.bondMask;
  return ok;
}

// Looser than the path-like parser: doubled commas are merged, and a well-formed item with an
// unknown key is skipped instead of refused.
bool ParseVersionOnly(const char* name, const std::string& text, std::uint16_t& version) {
  // The name alone is accepted and gives version 0. With anything after the name, a version item
  // becomes compulsory.
  if (text == name) {
    version = 0;
    return true;
  }
  // Stays in place until a "ver" item is read, which is how the check at the end recognises a
  // missing version.
  version = kNoVersion;
  bool kindSeen = false;
  std::vector<std::string> items;
  std::vector<std::string> parts;
  for (const std::string& item : Split(items, text, ",")) {
    if (item == name) {
      kindSeen = true;
      continue;
    }
    if (Split(parts, item, "=").size() != 2) {
      QvErrorHandler::Warning("Invalid `%s` type string!", name);
      return false;
    }
    if (parts[0] != "ver") continue;
    if (!QvIsValidFPVersion(parts[1])) {
      QvErrorHandler::Warning("Invalid version for `%s` type!", name);
      return false;
    }
    version = QvParseFPVersion(parts[1]);
  }
  if (!kindSeen) {
    QvErrorHandler::Warning("Invalid fingerprint type string!");
    return false;
  }
  if (version == kNoVersion) {
    QvErrorHandler::Warning("Version number cannot be initialized for `%s` type!", name);
    return false;
  }
  return true;
}

std::string FormatVersionOnly(const char* name, std::uint16_t version) {
  return std::string(name) + ",ver=" + QvFPVersionToString(version);
}

// Writes the items in a fixed order, for example "size=4096,bonds=0-5" and then
// "btype=Order|Chiral" for a bond mask of 3. Reserved bits set in the key cause a warning, but the
// string is still written without them.
std::string FormatPathLike(const PathLikeKind& kind, std::uint16_t version, std::uint64_t key) {
  if ((key & kind.reservedBits) != 0) QvErrorHandler::Warning("%s", kind.reservedWarning);
  std::string text = FormatVersionOnly(kind.name, version);
  // UHPath gets no size item although its parser accepts "numbits", so its strings parse back
  // without one.
  if (kind.size == SizeItem::Required) {
    text += ",size=";
    text += std::to_string(QvFPKeyNumBits(key));
  }
  text += ',';
  text += kind.rangeKey;
  text += '=';
  text += std::to_string(QvFPKeyMinimum(key));
  text += '-';
  text += std::to_string(QvFPKeyMaximum(key));
  text += ",atype=";
  text += QvFPAtomTypeToString(QvFPKeyAtomMask(key));
  text += ",btype=";
  text += QvFPBondTypeToString(QvFPKeyBondMask(key));
  return text;
}

}  // namespace

std::string QvFPMACCS166Type::GetFPTypeString() const {
  return FormatVersionOnly("MACCS166", GetVersion());
}

std::string QvFPLingoType::GetFPTypeString() const {
  return FormatVersionOnly("Lingo", GetVersion());
}

template <int Code>
std::string QvFPKeyedType<Code>::GetFPTypeString() const {
  return FormatPathLike(KindOf(Code), GetVersion(), key_);
}

// The member template is defined in this source file, so each kind used elsewhere must be
// instantiated here. A new kind needs a line here as well as a case in KindOf().
template class QvFPKeyedType<QvFPTypeCode::Path>;
template class QvFPKeyedType<QvFPTypeCode::Circular>;
template class QvFPKeyedType<QvFPTypeCode::Tree>;
template class QvFPKeyedType<QvFPTypeCode::UnhashedPath>;
template class QvFPKeyedType<QvFPTypeCode::UnhashedCircular>;
template class QvFPKeyedType<QvFPTypeCode::UnhashedTree>;

bool QvParseFPMACCS166TypeString(const std::string& text, std::uint16_t& version) {
  return ParseVersionOnly("MACCS166", text, version);
}

bool QvParseFPLingoTypeString(const std::string& text, std::uint16_t& version) {
  return ParseVersionOnly("Lingo", text, version);
}

// Each use defines one public parser bound to its kind. The unhashed kinds get a second overload
// from the macro further down, which takes no numBits and discards the value; with this one they
// return 0 unless a UHPath string gave "numbits".
#define QV_PATH_LIKE_PARSER(Function, Kind)                                                    \
  bool Function(const std::string& text, std::uint16_t& version, unsigned& numBits,            \
                unsigned& minimum, unsigned& maximum, unsigned& atomMask, unsigned& bondMask) { \
    return ParsePathLikeInto(Kind, text, version, numBits, minimum, maximum, atomMask,         \
                             bondMask);                                                         \
  }
QV_PATH_LIKE_PARSER(QvParseFPPathTypeString, kPathKind)
QV_PATH_LIKE_PARSER(QvParseFPCircularTypeString, kCircularKind)
QV_PATH_LIKE_PARSER(QvParseFPTreeTypeString, kTreeKind)
QV_PATH_LIKE_PARSER(QvParseFPUnhashedPathTypeString, kUnhashedPathKind)
QV_PATH_LIKE_PARSER(QvParseFPUnhashedCircularTypeString, kUnhashedCircularKind)
QV_PATH_LIKE_PARSER(QvParseFPUnhashedTreeTypeString, kUnhashedTreeKind)
#undef QV_PATH_LIKE_PARSER

#define QV_UNHASHED_PARSER(Function, Kind)                                                      \
  bool Function(const std::string& text, std::uint16_t& version, unsigned& minimum,             \
                unsigned& maximum, unsigned& atomMask, unsigned& bondMask) {                    \
    unsigned numBits = 0;                                                                       \
    return ParsePathLikeInto(Kind, text, version, numBits, minimum, maximum, atomMask,          \
                             bondMask);                                                          \
  }
QV_UNHASHED_PARSER(QvParseFPUnhashedPathTypeString, kUnhashedPathKind)
QV_UNHASHED_PARSER(QvParseFPUnhashedCircularTypeString, kUnhashedCircularKind)
QV_UNHASHED_PARSER(QvParseFPUnhashedTreeTypeString, kUnhashedTreeKind)
#undef QV_UNHASHED_PARSER

}  // namespace QvTanager

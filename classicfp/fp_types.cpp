/*
 * Hands out the shared type objects of classic fingerprints and converts versions between dotted
 * text and the packed 16-bit form. A request with separate parameters is packed into a 64-bit key
 * and passed to the by-key function of its kind. That reaches a registry held in a function-local
 * static, which builds the object on the first request and returns the same pointer from then on.
 */
#include "classicfp/fp_types.h"

#include <map>
#include <memory>
#include <mutex>  // each registry serialises its lookups
#include <utility>
#include <vector>

#include "foundation/string_utils.h"

namespace QvTanager {

QvFPTypeBase::~QvFPTypeBase() = default;

// The keyed kinds are separate final classes, so at most one cast succeeds and the order of the
// tests does not matter. A null pointer fails every cast and ends in the last branch, where key
// keeps the value it had.
bool QvGetFPTypeKey(const QvFPTypeBase* type, std::uint64_t& key) {
  if (const auto* path = dynamic_cast<const QvFPPathType*>(type)) {
    key = path->GetKey();
  } else if (const auto* circular = dynamic_cast<const QvFPCircularType*>(type)) {
    key = circular->GetKey();
  } else if (const auto* tree = dynamic_cast<const QvFPTreeType*>(type)) {
    key = tree->GetKey();
  } else if (const auto* unhashedPath = dynamic_cast<const QvFPUnhashedPathType*>(type)) {
    key = unhashedPath->GetKey();
  } else if (const auto* unhashedCircular = dynamic_cast<const QvFPUnhashedCircularType*>(type)) {
    key = unhashedCircular->GetKey();
  } else if (const auto* unhashedTree = dynamic_cast<const QvFPUnhashedTreeType*>(type)) {
    key = unhashedTree->GetKey();
  } else {
    return false;
  }
  return true;
}

namespace {

// Owns the type objects of one kind, one per distinct key, for the life of the process.
template <class Type, class Key>
class TypeRegistry {
 public:
  // The arguments reach the constructor only when the key is new; for a known key they are
  // ignored. They must therefore follow from the key, or the object returned would depend on who
  // asked first.
  template <class... Args>
  const Type* Get(const Key& key, Args... args) {
    // The lock covers both lookup and creation. Otherwise two threads asking for the same new key
    // could each build an object, and equal types would have different addresses.
    std::lock_guard<std::mutex> lock(mutex_);
    std::unique_ptr<const Type>& slot = types_[key];
    if (!slot) slot = std::make_unique<const Type>(args...);
    return slot.get();
  }

 private:
  std::mutex mutex_;
  // Entries are never erased or replaced, so a pointer handed out stays good as long as the
  // registry does.
  std::map<Key, std::unique_ptr<const Type>> types_;
};

template <class Type>
const Type* VersionedType(std::uint16_t version) {
  // A static inside a function template exists once per Type, so each kind has its own registry,
  // built on the first call.
  static TypeRegistry<Type, std::uint16_t> registry;
  return registry.Get(version, version);
}

template <class Type>
const Type* KeyedType(std::uint16_t version, std::uint64_t key) {
  static TypeRegistry<Type, std::pair<std::uint16_t, std::uint64_t>> registry;
  return registry.Get({version, key}, version, key);
}

bool SplitVersion(const std::string& text, unsigned (&parts)[3]) {
  std::vector<std::string> texts;
  QvSystem::QvTokenize(texts, text, ".", true);
  if (texts.size() != 3) return false;
  bool ok = true;
  // The conversion stands left of && so that it runs for each part even after an earlier one
  // failed.
  for (int i = 0; i < 3; ++i) ok = QvSystem::QvStringToUInt(texts[i], parts[i]) && ok;
  return ok;
}

}  // namespace

const QvFPMACCS166Type* QvGetFPMACCS166Type(std::uint16_t version) {
  return VersionedType<QvFPMACCS166Type>(version);
}
const QvFPLingoType* QvGetFPLingoType(std::uint16_t version) {
  return VersionedType<QvFPLingoType>(version);
}

const QvFPPathType* QvGetFPPathTypeByKey(std::uint16_t version, std::uint64_t key) {
  return KeyedType<QvFPPathType>(version, key);
}
const QvFPCircularType* QvGetFPCircularTypeByKey(std::uint16_t version, std::uint64_t key) {
  return KeyedType<QvFPCircularType>(version, key);
}
const QvFPTreeType* QvGetFPTreeTypeByKey(std::uint16_t version, std::uint64_t key) {
  return KeyedType<QvFPTreeType>(version, key);
}
const QvFPUnhashedPathType* QvGetFPUnhashedPathTypeByKey(std::uint16_t version,
                                                         std::uint64_t key) {
  return KeyedType<QvFPUnhashedPathType>(version, key);
}
const QvFPUnhashedCircularType* QvGetFPUnhashedCircularTypeByKey(std::uint16_t version,
                                                                 std::uint64_t key) {
  return KeyedType<QvFPUnhashedCircularType>(version, key);
}
const QvFPUnhashedTreeType* QvGetFPUnhashedTreeTypeByKey(std::uint16_t version,
                                                         std::uint64_t key) {
  return KeyedType<QvFPUnhashedTreeType>(version, key);
}

// For 4096 bits, lengths 0 to 5, atom mask 1 and bond mask 2 the key is 0x0100000001020005: 4096
// << 44 sets the top byte, and the lower half holds atom mask 01, bond mask 02, minimum 00 and
// maximum 05.
const QvFPPathType* QvGetFPPathType(std::uint16_t version, unsigned numBits, unsigned minimum,
                                    unsigned maximum, unsigned atomMask, unsigned bondMask) {
  return QvGetFPPathTypeByKey(version,
                              QvFPHashedKey(numBits, minimum, maximum, atomMask, bondMask));
}
const QvFPCircularType* QvGetFPCircularType(std::uint16_t version, unsigned numBits,
                                            unsigned minimum, unsigned maximum,
                                            unsigned atomMask, unsigned bondMask) {
  return QvGetFPCircularTypeByKey(version,
                                  QvFPHashedKey(numBits, minimum, maximum, atomMask, bondMask));
}
const QvFPTreeType* QvGetFPTreeType(std::uint16_t version, unsigned numBits, unsigned minimum,
                                    unsigned maximum, unsigned atomMask, unsigned bondMask) {
  return QvGetFPTreeTypeByKey(version,
                              QvFPHashedKey(numBits, minimum, maximum, atomMask, bondMask));
}
const QvFPUnhashedPathType* QvGetFPUnhashedPathType(std::uint16_t version, unsigned minimum,
                                                    unsigned maximum, unsigned atomMask,
                                                    unsigned bondMask) {
  return QvGetFPUnhashedPathTypeByKey(version,
                                      QvFPUnhashedKey(minimum, maximum, atomMask, bondMask));
}
const QvFPUnhashedCircularType* QvGetFPUnhashedCircularType(std::uint16_t version,
                                                            unsigned minimum, unsigned maximum,
                                                            unsigned atomMask,
                                                            unsigned bondMask) {
  return QvGetFPUnhashedCircularTypeByKey(version,
                                          QvFPUnhashedKey(minimum, maximum, atomMask, bondMask));
}
const QvFPUnhashedTreeType* QvGetFPUnhashedTreeType(std::uint16_t version, unsigned minimum,
                                                    unsigned maximum, unsigned atomMask,
                                                    unsigned bondMask) {
  return QvGetFPUnhashedTreeTypeByKey(version,
                                      QvFPUnhashedKey(minimum, maximum, atomMask, bondMask));
}

bool QvIsValidFPVersion(const std::string& text) {
  unsigned parts[3];
  // parts has no values until SplitVersion succeeds, so the range tests must stay to its right.
  // "14.254.14" is the highest version accepted; "15.0.0" is refused although 15 would fit in four
  // bits.
  return SplitVersion(text, parts) && parts[0] < 15 && parts[1] < 255 && parts[2] < 15;
}

// Expects a validated text: ranges are not checked, and a part too large would carry into its
// neighbour. "1.2.3" gives 4096 + 32 + 3 = 4131, or 0x1023. A text without exactly three parts
// leaves the zeros in place and gives 0.
std::uint16_t QvParseFPVersion(const std::string& text) {
  unsigned parts[3] = {0, 0, 0};
  SplitVersion(text, parts);
  return static_cast<std::uint16_t>(parts[0] * 4096u + parts[1] * 16u + parts[2]);
}

std::string QvFPVersionToString(std::uint16_t version) {
  return std::to_string((version >> 12) & 15) + "." + std::to_string((version >> 4) & 255) +
         "." + std::to_string(version & 15);
}

}  // namespace QvTanager

// The types of classic fingerprints: what kind of fingerprint a bit vector is (MACCS 166
// keys, Lingo, path, circular, tree, or the unhashed path-like kinds), at which version,
// and for the path-like kinds with which parameters, packed into one 64-bit key.
// Every distinct type is one shared, immutable object owned by its kind's registry, so
// fingerprints hold plain pointers to them and compare types by address.

#ifndef QV_CLASSICFP_FP_TYPES_H
#define QV_CLASSICFP_FP_TYPES_H

#include <cstdint>
#include <string>

namespace QvTanager {

// Type codes of the kinds. The old codes name older MACCS 166, path and Lingo records.
namespace QvFPTypeCode {
enum : int {
  OldMACCS166 = 1,
  OldPath = 2,
  OldLingo = 3,
  MACCS166 = 101,
  Path = 102,
  Lingo = 103,
  Circular = 104,
  Tree = 105,
  UnhashedPath = 9000,
  UnhashedCircular = 9001,
  UnhashedTree = 9002,
};
}

class QvFPTypeBase {
 public:
  QvFPTypeBase(const QvFPTypeBase&) = delete;
  QvFPTypeBase& operator=(const QvFPTypeBase&) = delete;
  virtual ~QvFPTypeBase();
  virtual int GetFPType() const = 0;
  virtual std::string GetFPTypeString() const = 0;

  // Major, minor and build in bits 12-15, 4-11 and 0-3.
  std::uint16_t GetVersion() const { return version_; }

 protected:
  explicit QvFPTypeBase(std::uint16_t version) : version_(version) {}

 private:
  // Every kind's first field, so it sits right after the table of virtual operations.
  const std::uint16_t version_;
};

// ---- The 64-bit parameter key of the path-like kinds ----
// Bits 0-7 maximum length or radius, 8-15 minimum, 16-23 bond mask, 24-39 atom mask,
// 44-59 number of bits (hashed kinds only); the rest is reserved. Nothing is range
// checked: a value wider than its field adds into the next one.

constexpr std::uint64_t QvFPUnhashedKey(unsigned minimum, unsigned maximum, unsigned atomMask,
                                        unsigned bondMask) {
  return (std::uint64_t{atomMask} << 24) + (std::uint64_t{bondMask} << 16) +
         (std::uint64_t{minimum} << 8) + maximum;
}
constexpr std::uint64_t QvFPHashedKey(unsigned numBits, unsigned minimum, unsigned maximum,
                                      unsigned atomMask, unsigned bondMask) {
  return (std::uint64_t{numBits} << 44) + QvFPUnhashedKey(minimum, maximum, atomMask, bondMask);
}

constexpr unsigned QvFPKeyMaximum(std::uint64_t key) { return key & 0xFF; }
constexpr unsigned QvFPKeyMinimum(std::uint64_t key) { return (key >> 8) & 0xFF; }
constexpr unsigned QvFPKeyBondMask(std::uint64_t key) { return (key >> 16) & 0xFF; }
constexpr unsigned QvFPKeyAtomMask(std::uint64_t key) { return (key >> 24) & 0xFFFF; }
constexpr unsigned QvFPKeyNumBits(std::uint64_t key) { return (key >> 44) & 0xFFFF; }

constexpr std::uint64_t kQvFPHashedReservedBits = 0xF0000F0000000000ull;
constexpr std::uint64_t kQvFPUnhashedReservedBits = 0xFFFFFF0000000000ull;

// ---- The eight kinds ----

class QvFPMACCS166Type final : public QvFPTypeBase {
 public:
  explicit QvFPMACCS166Type(std::uint16_t version) : QvFPTypeBase(version) {}
  int GetFPType() const override { return QvFPTypeCode::MACCS166; }
  std::string GetFPTypeString() const override;
};

class QvFPLingoType final : public QvFPTypeBase {
 public:
  explicit QvFPLingoType(std::uint16_t version) : QvFPTypeBase(version) {}
  int GetFPType() const override { return QvFPTypeCode::Lingo; }
  std::string GetFPTypeString() const override;
};

// The six path-like kinds differ only in code, name and which key fields they use.
template <int Code>
class QvFPKeyedType final : public QvFPTypeBase {
 public:
  QvFPKeyedType(std::uint16_t version, std::uint64_t key) : QvFPTypeBase(version), key_(key) {}
  int GetFPType() const override { return Code; }
  std::string GetFPTypeString() const override;
  std::uint64_t GetKey() const { return key_; }

 private:
  const std::uint64_t key_;
};

using QvFPPathType = QvFPKeyedType<QvFPTypeCode::Path>;
using QvFPCircularType = QvFPKeyedType<QvFPTypeCode::Circular>;
using QvFPTreeType = QvFPKeyedType<QvFPTypeCode::Tree>;
using QvFPUnhashedPathType = QvFPKeyedType<QvFPTypeCode::UnhashedPath>;
using QvFPUnhashedCircularType = QvFPKeyedType<QvFPTypeCode::UnhashedCircular>;
using QvFPUnhashedTreeType = QvFPKeyedType<QvFPTypeCode::UnhashedTree>;

// Instantiated once, beside the type strings.
extern template class QvFPKeyedType<QvFPTypeCode::Path>;
extern template class QvFPKeyedType<QvFPTypeCode::Circular>;
extern template class QvFPKeyedType<QvFPTypeCode::Tree>;
extern template class QvFPKeyedType<QvFPTypeCode::UnhashedPath>;
extern template class QvFPKeyedType<QvFPTypeCode::UnhashedCircular>;
extern template class QvFPKeyedType<QvFPTypeCode::UnhashedTree>;

// The key of a path-like type; false for the other kinds and for null.
bool QvGetFPTypeKey(const QvFPTypeBase* type, std::uint64_t& key);

// ---- Registries: the one shared object of each distinct type; they never fail ----

const QvFPMACCS166Type* QvGetFPMACCS166Type(std::uint16_t version);
const QvFPLingoType* QvGetFPLingoType(std::uint16_t version);

const QvFPPathType* QvGetFPPathType(std::uint16_t version, unsigned numBits, unsigned minimum,
                                    unsigned maximum, unsigned atomMask, unsigned bondMask);
const QvFPCircularType* QvGetFPCircularType(std::uint16_t version, unsigned numBits,
                                            unsigned minimum, unsigned maximum,
                                            unsigned atomMask, unsigned bondMask);
const QvFPTreeType* QvGetFPTreeType(std::uint16_t version, unsigned numBits, unsigned minimum,
                                    unsigned maximum, unsigned atomMask, unsigned bondMask);
const QvFPUnhashedPathType* QvGetFPUnhashedPathType(std::uint16_t version, unsigned minimum,
                                                    unsigned maximum, unsigned atomMask,
                                                    unsigned bondMask);
const QvFPUnhashedCircularType* QvGetFPUnhashedCircularType(std::uint16_t version,
                                                            unsigned minimum, unsigned maximum,
                                                            unsigned atomMask,
                                                            unsigned bondMask);
const QvFPUnhashedTreeType* QvGetFPUnhashedTreeType(std::uint16_t version, unsigned minimum,
                                                    unsigned maximum, unsigned atomMask,
                                                    unsigned bondMask);

const QvFPPathType* QvGetFPPathTypeByKey(std::uint16_t version, std::uint64_t key);
const QvFPCircularType* QvGetFPCircularTypeByKey(std::uint16_t version, std::uint64_t key);
const QvFPTreeType* QvGetFPTreeTypeByKey(std::uint16_t version, std::uint64_t key);
const QvFPUnhashedPathType* QvGetFPUnhashedPathTypeByKey(std::uint16_t version,
                                                         std::uint64_t key);
const QvFPUnhashedCircularType* QvGetFPUnhashedCircularTypeByKey(std::uint16_t version,
                                                                 std::uint64_t key);
const QvFPUnhashedTreeType* QvGetFPUnhashedTreeTypeByKey(std::uint16_t version,
                                                         std::uint64_t key);

// ---- Version texts: "major.minor.build" ----

// Exactly three decimal parts (runs of dots count as one), major and build below 15,
// minor below 255.
bool QvIsValidFPVersion(const std::string& text);
// The packed form of a text that QvIsValidFPVersion accepts.
std::uint16_t QvParseFPVersion(const std::string& text);
std::string QvFPVersionToString(std::uint16_t version);

}  // namespace QvTanager

#endif

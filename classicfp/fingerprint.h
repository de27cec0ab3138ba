// The classic fingerprint: a bit vector and the type that says how its bits were made. It
// is what classic fingerprint records store, what objects carry as generic data, and what
// the dense fingerprints of fp/core convert to and from.

#ifndef QV_CLASSICFP_FINGERPRINT_H
#define QV_CLASSICFP_FINGERPRINT_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "classicfp/fp_types.h"
#include "foundation/bit_vector.h"
#include "foundation/type_id.h"

namespace QvTanager {

class QvFingerPrint : public QvSystem::QvBitVector {
 public:
  // 32 clear bits and no type.
  QvFingerPrint() = default;
  // Copies share the type object.
  QvFingerPrint(const QvFingerPrint&) = default;
  QvFingerPrint(QvFingerPrint&&) noexcept = default;
  QvFingerPrint& operator=(const QvFingerPrint&) = default;
  QvFingerPrint& operator=(QvFingerPrint&&) noexcept = default;
  ~QvFingerPrint() override;

  // True when a type is attached.
  bool IsValid() const { return type_ != nullptr; }
  // The type belongs to its registry; null for an untyped fingerprint.
  const QvFPTypeBase* GetFPTypeBase() const { return type_; }
  void SetFPTypeBase(const QvFPTypeBase* type) { type_ = type; }

  // Replaces the bits by the first bytes of the storage form (byte k holds bits 8k to
  // 8k+7, the lowest bit first): never more than the size needs, the rest clear.
  void SetBitBytes(const std::uint8_t* bytes, std::size_t count);
  // The size's bytes of the storage form, (size + 7) / 8 of them.
  std::vector<std::uint8_t> GetBitBytes() const;

  // Restores bits and type from an archived form: the binary form (first byte 0: type code,
  // version, key, bit count and bits) or the text pair (type string, hexadecimal bits).
  // False, leaving the fingerprint as it was, for no bytes, malformed or truncated items, a
  // size above the largest bit vector, or bits that the form does not hold.
  bool FromBytes(const std::vector<std::uint8_t>& bytes);

 private:
  bool FromBinaryForm(const std::vector<std::uint8_t>& bytes);
  bool FromTextPair(const std::vector<std::uint8_t>& bytes);

  const QvFPTypeBase* type_ = nullptr;
};

}  // namespace QvTanager

QV_CLASS_TYPE_NAME(QvTanager::QvFingerPrint)

#endif

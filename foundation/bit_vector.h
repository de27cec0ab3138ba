// A growable vector of bits: up to 32 bits live inside the object, longer vectors in a heap
// array of 32-bit words. Base of the classic fingerprint and of substructure screens, with
// the compact hexadecimal text form used in fingerprint records and feature masks.

#ifndef QV_FOUNDATION_BIT_VECTOR_H
#define QV_FOUNDATION_BIT_VECTOR_H

#include <cstdint>
#include <string>

namespace QvSystem {

class QvBitVector {
 public:
  static constexpr std::uint64_t kMaxSize = 2147483647;  // INT_MAX
  static constexpr unsigned kNoBit = 0xFFFFFFFF;

  // 32 bits, all clear.
  QvBitVector() = default;
  // bitCount clear bits; a count above kMaxSize reports an error and gives an empty vector.
  explicit QvBitVector(std::uint64_t bitCount);
  QvBitVector(const QvBitVector& other);
  QvBitVector(QvBitVector&& other) noexcept;
  QvBitVector& operator=(const QvBitVector& other);
  QvBitVector& operator=(QvBitVector&& other) noexcept;
  virtual ~QvBitVector();

  // Resizes to n bits: new bits are clear, bits at and above a smaller n are cleared. A size
  // above kMaxSize is reported at the Error level; like a failed allocation it leaves the
  // vector unchanged and gives false.
  bool SetSize(unsigned n);
  std::uint64_t GetSize() const { return size_; }

  // Bit access; indices at or beyond the size read as clear and are not written.
  bool IsBitOn(std::uint64_t bit) const;
  bool SetBitOn(std::uint64_t bit);
  bool SetBitOff(std::uint64_t bit);
  void ClearBits();
  bool AnyBitOn() const;

  // Grows to the other's size when it is longer, then keeps only the bits set in both.
  QvBitVector& operator&=(const QvBitVector& other);
  bool operator==(const QvBitVector& other) const;
  bool operator!=(const QvBitVector& other) const { return !(*this == other); }

  unsigned CountBits() const;
  // The lowest set bit, and the lowest set bit above k; kNoBit when there is none.
  unsigned FirstBit() const;
  unsigned NextBit(unsigned k) const;

  // Sets size and bits from the hexadecimal text form; an empty text changes nothing. A
  // null text, or a letter that drops more bits than the digits give, fails.
  bool FromHexString(const char* text);
  bool FromHexString(const std::string& text);

  // The word storage: bit i is bit i mod 32 of word i / 32. Callers that write words must
  // keep the bits at and above the size clear.
  std::uint32_t* GetWords() { return OnHeap() ? words_ : &inlineWord_; }
  const std::uint32_t* GetWords() const { return OnHeap() ? words_ : &inlineWord_; }
  std::uint64_t GetWordCount() const { return WordCount(size_); }

 private:
  static std::uint64_t WordCount(std::uint64_t bits) { return bits <= 32 ? 1 : (bits + 31) / 32; }
  bool OnHeap() const { return size_ > 32; }
  bool FromHexText(const char* text, std::uint64_t length);

  union {
    std::uint32_t inlineWord_ = 0;
    std::uint32_t* words_;  // malloc'ed, WordCount(size_) words, when size_ > 32
  };
  std::uint64_t size_ = 32;
};

// Replaces out by the vector's hexadecimal text: one upper-case digit per four bits from
// bit 0 up, then "G", "H", "I" for a last digit of 3, 2, 1 bits, or "J".
void QvBitVectorToHex(const QvBitVector& bits, std::string& out);

// Forward to QvBitVector::FromHexString.
bool QvHexToBitVector(const std::string& text, QvBitVector& bits);
bool QvHexToBitVector(const char* text, QvBitVector& bits);

}  // namespace QvSystem

#endif

/*
 * Stores a resizable run of bits in 32-bit words and converts it to and from hexadecimal text.
 * Sizes up to 32 share a union slot with the heap pointer, so the size alone decides which union
 * member is live, and code that crosses that boundary must read one before writing the other.
 * SetSize does the resizing for the constructor, the AND operator and the text parser, and clears
 * storage bits at and above the size. Comparison, counting, searching and text output work on
 * whole words or digits and rely on those bits being clear.
 */
#include "foundation/bit_vector.h"

#include <bit>       // popcount and countr_zero over whole words
#include <cstdlib>   // the heap array lives in the malloc family so that it can be realloc'ed
#include <cstring>
#include <new>

#include "foundation/error_handler.h"

namespace QvSystem {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool ReportTooLarge() {
  QvErrorHandler::Error("Max size for an QvBitVector is INT_MAX");
  return false;
}

}  // namespace

// The range check is made on the full 64-bit count before the cast; otherwise 2^32 + 8 would be
// cut down to 8 bits.
QvBitVector::QvBitVector(std::uint64_t bitCount) {
  if (bitCount > kMaxSize) {
    ReportTooLarge();
    size_ = 0;
    return;
  }
  if (!SetSize(static_cast<unsigned>(bitCount))) throw std::bad_alloc();
}

QvBitVector::QvBitVector(const QvBitVector& other) : size_(other.size_) {
  if (!other.OnHeap()) {
    inlineWord_ = other.inlineWord_;
    return;
  }
  const std::size_t bytes = WordCount(size_) * sizeof(std::uint32_t);
  words_ = static_cast<std::uint32_t*>(std::malloc(bytes));
  if (words_ == nullptr) {
    size_ = 0;
    inlineWord_ = 0;
    throw std::bad_alloc();
  }
  std::memcpy(words_, other.words_, bytes);
}

QvBitVector::QvBitVector(QvBitVector&& other) noexcept : size_(other.size_) {
  if (other.OnHeap())
    words_ = other.words_;
  else
    inlineWord_ = other.inlineWord_;
  // Back to the default state of 32 clear inline bits, so the source's destructor does not free
  // the array that was just handed over.
  other.size_ = 32;
  other.inlineWord_ = 0;
}

QvBitVector& QvBitVector::operator=(const QvBitVector& other) {
  if (this == &other) return *this;
  // A copy that runs out of memory throws here, before this vector has been touched.
  QvBitVector copy(other);
  *this = std::move(copy);
  return *this;
}

QvBitVector& QvBitVector::operator=(QvBitVector&& other) noexcept {
  if (this == &other) return *this;
  if (OnHeap()) std::free(words_);
  size_ = other.size_;
  if (other.OnHeap())
    words_ = other.words_;
  else
    inlineWord_ = other.inlineWord_;
  other.size_ = 32;
  other.inlineWord_ = 0;
  return *this;
}

QvBitVector::~QvBitVector() {
  if (OnHeap()) std::free(words_);
}

bool QvBitVector::SetSize(unsigned n) {
  if (n > kMaxSize) return ReportTooLarge();
  const std::uint64_t oldWords = WordCount(size_);
  const std::uint64_t newWords = WordCount(n);
  if (n <= 32) {
    if (OnHeap()) {
      // Writing inlineWord_ overwrites part of the words_ pointer, so the first word is saved and
      // the array freed before the store.
      const std::uint32_t first = words_[0];
      std::free(words_);
      inlineWord_ = first;
    }
  } else if (!OnHeap()) {
    auto* fresh = static_cast<std::uint32_t*>(std::calloc(newWords, sizeof(std::uint32_t)));
    if (fresh == nullptr) return false;
    // Carries the inline bits over while the union still holds them; the next assignment replaces
    // them with the pointer.
    fresh[0] = inlineWord_;
    words_ = fresh;
  } else if (newWords != oldWords) {
    // On failure realloc keeps the old array, so the vector stays as it was.
    auto* moved = static_cast<std::uint32_t*>(
        std::realloc(words_, newWords * sizeof(std::uint32_t)));
    if (moved == nullptr) return false;
    words_ = moved;
    if (newWords > oldWords)
      std::memset(words_ + oldWords, 0, (newWords - oldWords) * sizeof(std::uint32_t));
  }
  if (n < size_) {
    // Keep the invariant that storage bits at and above the size are clear.
    std::uint32_t* words = n <= 32 ? &inlineWord_ : words_;  // size_ still holds the old size
    // Words below keptWords stay whole. Shrinking to 40 bits gives keptWords 1 and masks word 1
    // with 0xFF; shrinking to 64 leaves nothing to mask; shrinking to 0 still stores one inline
    // word, which is zeroed.
    const std::uint64_t keptWords = n / 32;
    const std::uint64_t storedWords = WordCount(n);
    if (n % 32 != 0) words[keptWords] &= (std::uint32_t{1} << (n % 32)) - 1;
    else if (keptWords < storedWords) words[keptWords] = 0;
  }
  size_ = n;
  return true;
}

bool QvBitVector::IsBitOn(std::uint64_t bit) const {
  if (bit >= size_) return false;
  return (GetWords()[bit / 32] >> (bit % 32)) & 1u;
}

bool QvBitVector::SetBitOn(std::uint64_t bit) {
  if (bit >= size_) return false;
  GetWords()[bit / 32] |= std::uint32_t{1} << (bit % 32);
  return true;
}

bool QvBitVector::SetBitOff(std::uint64_t bit) {
  if (bit >= size_) return false;
  GetWords()[bit / 32] &= ~(std::uint32_t{1} << (bit % 32));
  return true;
}

void QvBitVector::ClearBits() {
  std::memset(GetWords(), 0, WordCount(size_) * sizeof(std::uint32_t));
}

bool QvBitVector::AnyBitOn() const {
  const std::uint32_t* words = GetWords();
  const std::uint64_t count = WordCount(size_);
  for (std::uint64_t i = 0; i < count; ++i)
    if (words[i] != 0) return true;
  return false;
}

QvBitVector& QvBitVector::operator&=(const QvBitVector& other) {
  // Growth cannot pass the maximum (other is valid); it can only run out of memory.
  if (other.size_ > size_ && !SetSize(static_cast<unsigned>(other.size_))) throw std::bad_alloc();
  std::uint32_t* words = GetWords();
  const std::uint32_t* otherWords = other.GetWords();
  const std::uint64_t count = WordCount(size_);
  const std::uint64_t otherCount = WordCount(other.size_);
  // A shorter other counts as clear beyond its end: a 64-bit vector ANDed with a 32-bit one keeps
  // its size and loses its whole second word.
  for (std::uint64_t i = 0; i < count; ++i) words[i] = i < otherCount ? words[i] & otherWords[i] : 0;
  return *this;
}

bool QvBitVector::operator==(const QvBitVector& other) const {
  if (size_ != other.size_) return false;
  // Comparing whole words is valid only because unused bits in the last word are clear on both
  // sides.
  return std::memcmp(GetWords(), other.GetWords(), WordCount(size_) * sizeof(std::uint32_t)) == 0;
}

unsigned QvBitVector::CountBits() const {
  const std::uint32_t* words = GetWords();
  const std::uint64_t count = WordCount(size_);
  unsigned total = 0;
  for (std::uint64_t i = 0; i < count; ++i) total += std::popcount(words[i]);
  return total;
}

unsigned QvBitVector::FirstBit() const {
  const std::uint32_t* words = GetWords();
  const std::uint64_t count = WordCount(size_);
  for (std::uint64_t i = 0; i < count; ++i)
    if (words[i] != 0) return static_cast<unsigned>(i * 32 + std::countr_zero(words[i]));
  return kNoBit;
}

unsigned QvBitVector::NextBit(unsigned k) const {
  // Guarantees that start lies below the size, so the first word read exists; passing kNoBit gives
  // kNoBit back.
  if (k >= size_ || k + 1u >= size_) return kNoBit;
  const std::uint64_t start = std::uint64_t{k} + 1;
  const std::uint32_t* words = GetWords();
  const std::uint64_t count = WordCount(size_);
  std::uint64_t index = start / 32;
  // Masks out bit k and those below it. For k = 35, start is 36, so word 1 is searched from its
  // bit 4.
  std::uint32_t word = words[index] & (~std::uint32_t{0} << (start % 32));
  for (;;) {
    if (word != 0) return static_cast<unsigned>(index * 32 + std::countr_zero(word));
    if (++index == count) return kNoBit;
    word = words[index];
  }
}

bool QvBitVector::FromHexString(const char* text) {
  if (text == nullptr) return false;
  return FromHexText(text, std::strlen(text));
}

bool QvBitVector::FromHexString(const std::string& text) {
  return FromHexText(text.data(), text.size());
}

// Digits are placed from bit 0 upwards, four bits each. "52H" reads 5 into bits 0 and 2 and 2 into
// bit 5, then drops two of the eight bits, giving size 6; "25L" gives the same vector from the
// reversed order. Without a final letter the text is read last digit first and nothing is dropped.
bool QvBitVector::FromHexText(const char* text, std::uint64_t length) {
  if (length == 0) return true;
  // The last letter tells the digit order and how many bits of the final digit to drop.
  unsigned dropped = 0;
  bool reversed = true;
  bool hasLetter = true;
  switch (text[length - 1]) {
    case 'G': dropped = 1; reversed = false; break;
    case 'H': dropped = 2; reversed = false; break;
    case 'I': dropped = 3; reversed = false; break;
    case 'J': dropped = 0; reversed = false; break;
    case 'K': dropped = 1; break;
    case 'L': dropped = 2; break;
    case 'M': dropped = 3; break;
    case 'N': dropped = 0; break;
    default: hasLetter = false; break;
  }
  const std::uint64_t digitChars = hasLetter ? length - 1 : length;
  if (digitChars * 4 > kMaxSize) return ReportTooLarge();
  // Sized for the case that every character is a digit. This precedes GetWords because resizing
  // can move the storage, and the clearing matters because digits are ORed in.
  if (!SetSize(static_cast<unsigned>(digitChars * 4))) return false;
  ClearBits();
  std::uint32_t* words = GetWords();
  std::uint64_t position = 0;
  for (std::uint64_t i = 0; i < digitChars; ++i) {
    const int value = HexValue(text[reversed ? digitChars - 1 - i : i]);
    // Other characters are skipped without advancing the position, so "5 2H" equals "52H".
    if (value < 0) continue;
    // Positions are multiples of four, so a digit never straddles two words.
    words[position / 32] |= static_cast<std::uint32_t>(value) << (position % 32);
    position += 4;
  }
  // Reached only when no digit was found, as in "G" alone, since one digit already gives four
  // bits. The previous contents are gone by then.
  if (position < dropped) return false;
  // Trims the room reserved for skipped characters along with the dropped bits.
  return SetSize(static_cast<unsigned>(position - dropped));
}

// Six bits with 0, 2 and 5 set give "52H", which the parser turns back into the same vector; an
// empty vector gives "J". The last digit may cover positions past the size, which read as zero.
void QvBitVectorToHex(const QvBitVector& bits, std::string& out) {
  const std::uint64_t size = bits.GetSize();
  const std::uint32_t* words = bits.GetWords();
  out.clear();
  out.reserve((size + 3) / 4 + 1);
  for (std::uint64_t position = 0; position < size; position += 4) {
    const unsigned value = (words[position / 32] >> (position % 32)) & 0xFu;
    out.push_back(kHexDigits[value]);
  }
  static constexpr char kLastDigitLetter[] = {'J', 'I', 'H', 'G'};
  // Indexed by the number of bits in a partial last digit, with 0 meaning the last digit is full
  // or absent.
  out.push_back(kLastDigitLetter[size % 4]);
}

bool QvHexToBitVector(const std::string& text, QvBitVector& bits) {
  return bits.FromHexString(text);
}

bool QvHexToBitVector(const char* text, QvBitVector& bits) { return bits.FromHexString(text); }

}  // namespace QvSystem

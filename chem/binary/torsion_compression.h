// Compression of the per-conformer numbers of the torsion records: bit streams over the byte
// streams, and a canonical Huffman code built per record (every distinct value is a symbol)
// whose dictionary is written ahead of the code bits. Instantiated for float, double and half
// float values.

#ifndef QV_CHEM_BINARY_TORSION_COMPRESSION_H
#define QV_CHEM_BINARY_TORSION_COMPRESSION_H

#include <cstdint>
#include <map>
#include <vector>

#include "foundation/byte_stream.h"
#include "foundation/half_float.h"

namespace QvChem {

// Bits most significant first; at most this many per call.
constexpr unsigned kQvMaxBitsAtOnce = 57;

class QvBitOStream {
 public:
  explicit QvBitOStream(QvPlatform::qvostream& out) : out_(out) {}
  ~QvBitOStream() { Flush(); }
  QvBitOStream(const QvBitOStream&) = delete;
  QvBitOStream& operator=(const QvBitOStream&) = delete;

  // The low n bits of value, which has no higher bits set; false for n above 57 (after a
  // warning, nothing written) or when the stream takes no more bytes.
  bool WriteBits(uint64_t value, unsigned n);
  // Pending bits as one byte, zero bits below them.
  bool Flush();

 private:
  QvPlatform::qvostream& out_;
  uint64_t pending_ = 0;
  unsigned count_ = 0;
};

class QvBitIStream {
 public:
  explicit QvBitIStream(QvPlatform::qvistream& in) : in_(in) {}
  QvBitIStream(const QvBitIStream&) = delete;
  QvBitIStream& operator=(const QvBitIStream&) = delete;

  // The next n bits into out, right-aligned; the count read, fewer when the stream ended
  // first; 0 (after a warning, out untouched) for n above 57.
  unsigned ReadBits(uint64_t& out, unsigned n);
  // Gives up the unread bits of the current byte.
  void DropByte();

 private:
  QvPlatform::qvistream& in_;
  unsigned current_ = 0;  // consumed bits cleared
  unsigned left_ = 0;
};

// Symbols are ordered and compared as numbers (half floats through their float value).
template <class T>
struct QvSymbolLess {
  bool operator()(const T& a, const T& b) const { return static_cast<double>(a) < static_cast<double>(b); }
};

template <class T>
using QvFrequencyTable = std::map<T, uint32_t, QvSymbolLess<T>>;

template <class T>
struct QvHuffmanEntry {
  T value{};
  uint64_t leftAligned = 0;  // the code shifted to the longest code length
  uint64_t code = 0;
  uint64_t length = 0;
};

template <class T>
class QvHuffmanEncoder {
 public:
  // Builds the code of the table and writes its dictionary at the stream's position; after a
  // warning the code map stays empty (an empty table, a zero count, a code too long).
  QvHuffmanEncoder(QvPlatform::qvostream& out, const QvFrequencyTable<T>& frequencies);

  // The symbol's code, or null when it has none.
  const QvHuffmanEntry<T>* Find(const T& value) const;
  // Writes one symbol's code; false when it has none or the stream fails.
  bool Write(const T& value);
  bool Flush() { return bits_.Flush(); }
  // Bytes of the stream after the codes of the table: whole bytes of Σ count × length plus
  // everything the stream held when the dictionary was written. 0, after a warning, for a
  // symbol the code does not know.
  uint64_t CompressedSize(const QvFrequencyTable<T>& frequencies) const;
  bool IsValid() const { return !codes_.empty(); }

 private:
  QvBitOStream bits_;
  std::map<T, QvHuffmanEntry<T>, QvSymbolLess<T>> codes_;
  uint64_t headerSize_ = 0;
};

template <class T>
class QvHuffmanDecoder {
 public:
  // Reads the dictionary at the stream's position. available bounds the bytes the dictionary
  // may claim for its values; counts beyond it, or beyond the free code words, are refused
  // before anything is allocated ("Unable to read the compression dictionary").
  explicit QvHuffmanDecoder(QvPlatform::qvistream& in, uint64_t available = UINT64_MAX);

  // The next symbol; false when no bit is left or the dictionary was refused.
  bool Decode(T& out);
  // The same, giving also the symbol's place in GetDictionary().
  bool Decode(T& out, std::size_t& index);
  // Ends the code section: the stream continues after the byte holding the last bit of the
  // last decoded code. False when the stream cannot go there.
  bool EndCodes();
  bool IsValid() const { return maxLength_ != kInvalid; }
  const std::vector<QvHuffmanEntry<T>>& GetDictionary() const { return dictionary_; }

 private:
  static constexpr unsigned kInvalid = ~0u;
  bool ReadDictionary(QvPlatform::qvistream& in, uint64_t available);

  QvBitIStream bits_;
  QvPlatform::qvistream& in_;
  int64_t codeStart_ = 0;
  uint64_t consumedBits_ = 0;
  std::vector<QvHuffmanEntry<T>> dictionary_;
  // Entry index + 1 by the first tableBits_ bits of the window, for codes no longer than
  // that; 0 sends the look-up to the search over the dictionary.
  std::vector<uint32_t> table_;
  unsigned tableBits_ = 0;
  uint64_t lookAhead_ = 0;
  unsigned lookAheadCount_ = 0;
  unsigned maxLength_ = kInvalid;
};

extern template class QvHuffmanEncoder<float>;
extern template class QvHuffmanEncoder<double>;
extern template class QvHuffmanEncoder<QvPlatform::QvHalfFloat>;
extern template class QvHuffmanDecoder<float>;
extern template class QvHuffmanDecoder<double>;
extern template class QvHuffmanDecoder<QvPlatform::QvHalfFloat>;

}  // namespace QvChem

#endif

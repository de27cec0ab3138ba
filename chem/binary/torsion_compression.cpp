/*
 * Turns numbers into canonical Huffman codes and back, over byte streams. The encoder builds a
 * tree from the frequency table, keeps just the code lengths, sorts the symbols longest code first
 * and writes a dictionary: the longest length, the count of codes per length, a byte order bit and
 * the values. Codes follow from lengths and order alone, so the decoder recomputes them with the
 * same AssignCanonicalCodes. Decoding reads ahead of the current code, so EndCodes has to
 * reposition the byte stream before anything else is read from it.
 */
#include "chem/binary/torsion_compression.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <queue>
#include <string>
#include <type_traits>

#include "foundation/error_handler.h"
#include "foundation/sort_utils.h"  // QvLog2Floor
#include "records/record_framing.h"  // the length numbers

namespace QvChem {

using QvPlatform::QvHalfFloat;
using QvSystem::QvErrorHandler;

// ---- bit streams

bool QvBitOStream::WriteBits(uint64_t value, unsigned n) {
  if (n > kQvMaxBitsAtOnce) {
    QvErrorHandler::Warning("Unable to write more than %d bits at once to QvBitOStream::WriteBits",
                            static_cast<int>(kQvMaxBitsAtOnce));
    return false;
  }
  // Fewer than 8 bits wait between calls, so the worst case of 7 + 57 = 64 still fits in pending_.
  // A bit set above the low n would spoil the bits already waiting.
  pending_ = (pending_ << n) | value;
  count_ += n;
  while (count_ >= 8) {
    const unsigned char byte = static_cast<unsigned char>(pending_ >> (count_ - 8));
    if (out_.write(&byte, 1) != 1) return false;
    count_ -= 8;
  }
  pending_ &= (uint64_t{1} << count_) - 1;
  return true;
}

// The pending bits move to the top of the byte: 101 is written as 10100000. A second call finds
// count_ at zero and writes nothing, so the destructor may follow an explicit Flush.
bool QvBitOStream::Flush() {
  if (count_ == 0) return true;
  const unsigned char byte = static_cast<unsigned char>(pending_ << (8 - count_));
  pending_ = 0;
  count_ = 0;
  return out_.write(&byte, 1) == 1;
}

unsigned QvBitIStream::ReadBits(uint64_t& out, unsigned n) {
  if (n > kQvMaxBitsAtOnce) {
    QvErrorHandler::Warning("Unable to read more than %d bits at once from QvBitIStream::ReadBits",
                            static_cast<int>(kQvMaxBitsAtOnce));
    return 0;
  }
  out = 0;
  unsigned read = 0;
  while (read < n) {
    if (left_ == 0) {
      const int c = in_.get();
      if (c < 0) return read;
      current_ = static_cast<unsigned>(c);
      left_ = 8;
    }
    // Takes the rest of the current byte or what is still wanted, whichever is less: a read of 10
    // bits with 3 left takes 3, then 7 of the next byte, leaving 1.
    const unsigned take = std::min(left_, n - read);
    out = (out << take) | ((current_ >> (left_ - take)) & ((1u << take) - 1));
    left_ -= take;
    current_ &= (1u << left_) - 1;
    read += take;
  }
  return read;
}

void QvBitIStream::DropByte() {
  current_ = 0;
  left_ = 0;
}

namespace {

// Values are stored least significant byte first.
template <class T>
void StoreValue(const T& value, unsigned char* bytes) {
  if constexpr (std::is_same_v<T, QvHalfFloat>) {
    const uint16_t bits = value.GetBits();
    bytes[0] = static_cast<unsigned char>(bits);
    bytes[1] = static_cast<unsigned char>(bits >> 8);
  } else {
    std::memcpy(bytes, &value, sizeof(T));
  }
}

// A reversed value is turned round in the caller's buffer itself, so the bytes there are changed
// afterwards.
template <class T>
T LoadValue(unsigned char* bytes, bool reversed) {
  if (reversed) std::reverse(bytes, bytes + sizeof(T));
  if constexpr (std::is_same_v<T, QvHalfFloat>) {
    return QvHalfFloat::FromBits(static_cast<uint16_t>(bytes[0] | (bytes[1] << 8)));
  } else {
    T value;
    std::memcpy(&value, bytes, sizeof(T));
    return value;
  }
}

// Digits after the decimal point when a value is printed in a warning.
template <class T>
int Decimals() {
  if constexpr (std::is_same_v<T, float>) return 6;
  if constexpr (std::is_same_v<T, double>) return 12;
  return 3;
}

// Codes along the sorted entries: 0 first, +1 within a length, (previous + 1) shifted right
// by the drop in length at each shorter length.
template <class T>
void AssignCanonicalCodes(std::vector<QvHuffmanEntry<T>>& entries) {
  if (entries.empty()) return;
  const uint64_t longest = entries.front().length;
  uint64_t code = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i > 0) {
      // Lengths 2, 2, 1 give the codes 00, 01 and then (1 + 1) >> 1 = 1; aligned to two bits these
      // are 0, 1 and 2. The entries must come longest first, or the unsigned difference of lengths
      // wraps. The aligned codes then ascend, which the decoder's binary search needs.
      code += 1;
      code >>= entries[i - 1].length - entries[i].length;
    }
    entries[i].code = code;
    entries[i].leftAligned = code << (longest - entries[i].length);
  }
}

// w(l): the bits of a count of at most a free code words.
unsigned CountWidth(uint64_t freeWords) { return QvSystem::QvLog2Floor(freeWords + 1) + 1; }

// Needs at least one entry and the longest code in front, since that entry sizes the counts and
// the reader takes the values in this order.
template <class T>
bool WriteDictionary(QvPlatform::qvostream& out, const std::vector<QvHuffmanEntry<T>>& entries) {
  const uint64_t longest = entries.front().length;
  if (!QvSystem::QvBWriteDataLength(out, longest)) return false;
  std::vector<uint64_t> counts(longest + 1, 0);
  for (const auto& entry : entries) ++counts[entry.length];
  {
    QvBitOStream bits(out);
    uint64_t freeWords = 2;
    for (uint64_t l = 1; l <= longest; ++l) {
      if (!bits.WriteBits(counts[l], CountWidth(freeWords))) return false;
      // Each code word left unused at this length extends to two at the next. For lengths 1, 2, 2
      // the first count is 1 of 2 words, leaving 2 * (2 - 1) = 2, and both are used at length 2;
      // each count takes 2 bits.
      freeWords = 2 * (freeWords - counts[l]);
    }
    // The 1 bit marks the values as least significant byte first; a reader that finds 0 reverses
    // them. The flush makes the values start on a whole byte.
    if (!bits.WriteBits(1, 1) || !bits.Flush()) return false;
  }
  unsigned char bytes[sizeof(T)];
  for (const auto& entry : entries) {
    StoreValue(entry.value, bytes);
    if (out.write(bytes, sizeof(T)) != sizeof(T)) return false;
  }
  return true;
}

// A tree node whose children are indices into the node vector, so they stay valid when it grows. A
// negative first marks a leaf, and symbol has meaning only there.
struct Node {
  uint64_t weight;
  std::size_t order;  // creation order breaks ties: earlier nodes come out first
  int first = -1, second = -1;
  std::size_t symbol = 0;
};

}  // namespace

// ---- encoder

template <class T>
QvHuffmanEncoder<T>::QvHuffmanEncoder(QvPlatform::qvostream& out,
                                      const QvFrequencyTable<T>& frequencies)
    : bits_(out) {
  if (frequencies.empty()) {
    QvErrorHandler::Warning("No frequencies given to QvHuffmanEncoder, no way to generate an encoding");
    return;
  }
  std::vector<Node> nodes;
  std::vector<T> symbols;
  nodes.reserve(2 * frequencies.size());
  symbols.reserve(frequencies.size());
  for (const auto& [value, count] : frequencies) {
    if (count == 0) {
      QvErrorHandler::Warning(
          "Frequency of zero given to QvHuffmanEncoder, a zero frequency doesn't make sense");
      QvErrorHandler::Warning("Failed to generate a Huffman tree, unable to initialize a Huffman encoder");
      return;
    }
    nodes.push_back({count, nodes.size(), -1, -1, symbols.size()});
    symbols.push_back(value);
  }
  // priority_queue keeps the greatest element on top, so the comparison is inverted to bring out
  // the lightest node first.
  auto later = [&](int a, int b) {
    return nodes[a].weight != nodes[b].weight ? nodes[a].weight > nodes[b].weight
                                              : nodes[a].order > nodes[b].order;
  };
  std::priority_queue<int, std::vector<int>, decltype(later)> queue(later);
  for (std::size_t i = 0; i < nodes.size(); ++i) queue.push(static_cast<int>(i));
  // Joins the two lightest nodes until one root is left. Counts 5, 2 and 1 join as 1 + 2 = 3, then
  // 3 + 5 = 8, which gives code lengths 1, 2 and 2.
  while (queue.size() >= 2) {
    const int a = queue.top();
    queue.pop();
    const int b = queue.top();
    queue.pop();
    nodes.push_back({nodes[a].weight + nodes[b].weight, nodes.size(), a, b, 0});
    queue.push(static_cast<int>(nodes.size() - 1));
  }

  // Depths, level by level from the root; a lone leaf gets length 1.
  std::vector<QvHuffmanEntry<T>> entries;
  entries.reserve(symbols.size());
  std::vector<std::pair<int, uint64_t>> level = {{queue.top(), 0}}, next;
  while (!level.empty()) {
    next.clear();
    for (const auto& [index, depth] : level) {
      const Node& node = nodes[index];
      if (node.first < 0) {
        entries.push_back({symbols[node.symbol], 0, 0, std::max<uint64_t>(depth, 1)});
      } else {
        next.push_back({node.first, depth + 1});
        next.push_back({node.second, depth + 1});
      }
    }
    level.swap(next);
  }
  QvSymbolLess<T> less;
  // Longest first is the order the dictionary and AssignCanonicalCodes rely on. Ordering by value
  // within a length makes the codes independent of the order in which the tree was walked.
  std::sort(entries.begin(), entries.end(), [&](const auto& x, const auto& y) {
    return x.length != y.length ? x.length > y.length : less(x.value, y.value);
  });
  if (!WriteDictionary(out, entries)) {
    QvErrorHandler::Warning("Unable to write the compression dictionary");
    return;
  }
  headerSize_ = static_cast<uint64_t>(out.tell());
  AssignCanonicalCodes(entries);
  // Filled last, so every earlier return leaves codes_ empty and IsValid() false.
  for (const auto& entry : entries) codes_.emplace(entry.value, entry);
}

// The map compares numerically, so 0.0 and -0.0 share one code.
template <class T>
const QvHuffmanEntry<T>* QvHuffmanEncoder<T>::Find(const T& value) const {
  const auto it = codes_.find(value);
  return it == codes_.end() ? nullptr : &it->second;
}

template <class T>
bool QvHuffmanEncoder<T>::Write(const T& value) {
  const QvHuffmanEntry<T>* entry = Find(value);
  return entry != nullptr && bits_.WriteBits(entry->code, static_cast<unsigned>(entry->length));
}

template <class T>
uint64_t QvHuffmanEncoder<T>::CompressedSize(const QvFrequencyTable<T>& frequencies) const {
  uint64_t bits = 0;
  for (const auto& [value, count] : frequencies) {
    const QvHuffmanEntry<T>* entry = Find(value);
    if (entry == nullptr) {
      char printed[64];
      std::snprintf(printed, sizeof printed, "%.*f", Decimals<T>(), static_cast<double>(value));
      QvErrorHandler::Warning("Unable to calculate compressed size since '%s' is not in the dictionary",
                              printed);
      return 0;
    }
    bits += uint64_t{count} * entry->length;
  }
  // Counts 5, 2, 1 with lengths 1, 2, 2 make 11 bits, rounded up to 2 bytes.
  return (bits + 7) / 8 + headerSize_;
}

// ---- decoder

template <class T>
QvHuffmanDecoder<T>::QvHuffmanDecoder(QvPlatform::qvistream& in, uint64_t available)
    : bits_(in), in_(in) {
  if (!ReadDictionary(in, available)) {
    dictionary_.clear();
    // This value makes IsValid() false and Decode refuse from here on.
    maxLength_ = kInvalid;
    QvErrorHandler::Warning("Unable to read the compression dictionary");
    return;
  }
  codeStart_ = in.tell();
}

template <class T>
bool QvHuffmanDecoder<T>::ReadDictionary(QvPlatform::qvistream& in, uint64_t available) {
  const int64_t start = in.tell();
  uint64_t longest = 0;
  if (!QvSystem::QvBReadDataLength(in, 4294967295u, longest) || longest == 0) return false;
  // Only lengths that hold symbols are kept, so a huge longest length allocates nothing.
  std::vector<std::pair<uint64_t, uint64_t>> counts;  // length, count
  uint64_t freeWords = 2, total = 0;
  for (uint64_t l = 1; l <= longest; ++l) {
    // With all code words used up no longer code can exist, so a longest length that promises one
    // is refused.
    if (freeWords == 0) return false;
    // The width also bounds the loop: through a run of empty lengths freeWords doubles, and at
    // length 57 the width reaches 58, which ReadBits refuses with 0. A huge longest length
    // therefore cannot keep the loop running on empty counts.
    const unsigned width = CountWidth(freeWords);
    uint64_t count = 0;
    if (bits_.ReadBits(count, width) == 0) return false;
    if (count > freeWords) return false;
    freeWords = 2 * (freeWords - count);
    total += count;
    // The values must fit in what the record still holds.
    const uint64_t used = static_cast<uint64_t>(in.tell() - start);
    if (total > (available > used ? available - used : 0) / sizeof(T)) return false;
    if (count != 0) counts.push_back({l, count});
  }
  uint64_t flag = 0;
  if (bits_.ReadBits(flag, 1) == 0) return false;
  // The counts and the flag end inside a padded byte; the values begin at the next whole one.
  bits_.DropByte();
  if (counts.empty()) return false;
  dictionary_.reserve(total);
  unsigned char bytes[sizeof(T)];
  // The counts were read shortest length first but the values lie longest first, hence the
  // backward walk.
  for (auto it = counts.rbegin(); it != counts.rend(); ++it) {
    for (uint64_t k = 0; k < it->second; ++k) {
      if (in.read(bytes, sizeof(T)) != sizeof(T)) return false;
      dictionary_.push_back({LoadValue<T>(bytes, flag == 0), 0, 0, it->first});
    }
  }
  AssignCanonicalCodes(dictionary_);
  maxLength_ = static_cast<unsigned>(dictionary_.front().length);
  // Short codes, the common ones, are found in one step. Codes longer than a read can take
  // never decode, so their dictionaries need no table.
  tableBits_ = std::min(maxLength_, 8u);
  table_.assign(std::size_t{1} << tableBits_, 0);
  if (maxLength_ > kQvMaxBitsAtOnce) return true;
  for (std::size_t i = 0; i < dictionary_.size(); ++i) {
    const QvHuffmanEntry<T>& entry = dictionary_[i];
    if (entry.length > tableBits_) continue;
    // A short code owns every slot that begins with its bits. For the codes 00, 01 and 1 with two
    // table bits, the last starts at slot 2 and spans 2 slots, so the table holds 1, 2, 3, 3.
    const uint64_t first = entry.leftAligned >> (maxLength_ - tableBits_);
    const uint64_t span = uint64_t{1} << (tableBits_ - entry.length);
    std::fill(table_.begin() + first, table_.begin() + first + span, static_cast<uint32_t>(i + 1));
  }
  return true;
}

template <class T>
bool QvHuffmanDecoder<T>::Decode(T& out) {
  std::size_t index = 0;
  return Decode(out, index);
}

template <class T>
bool QvHuffmanDecoder<T>::Decode(T& out, std::size_t& index) {
  uint64_t fresh = 0;
  // Each look-up works on a window of maxLength_ bits, of which lookAheadCount_ remain from the
  // previous call. After a refused dictionary the request is for kInvalid bits, so ReadBits warns
  // and returns 0 before the test below returns false.
  const unsigned need = maxLength_ == kInvalid ? kInvalid : maxLength_ - lookAheadCount_;
  const unsigned got = bits_.ReadBits(fresh, need);
  if (maxLength_ == kInvalid || (lookAheadCount_ == 0 && got == 0)) return false;
  // Bits the stream could no longer supply count as zeros, so the last code is still found when
  // its window reaches past the end.
  const uint64_t window = (lookAhead_ << need) | (fresh << (need - got));
  const uint32_t quick = table_[window >> (maxLength_ - tableBits_)];
  // Else the last entry whose left-aligned code is not above the window; the first one's is 0.
  const QvHuffmanEntry<T>& entry =
      quick != 0 ? dictionary_[quick - 1]
                 : *(std::upper_bound(dictionary_.begin(), dictionary_.end(), window,
                                      [](uint64_t w, const QvHuffmanEntry<T>& e) {
                                        return w < e.leftAligned;
                                      }) -
                     1);
  out = entry.value;
  index = static_cast<std::size_t>(&entry - dictionary_.data());
  // The bits behind the code are kept for the next call. With the codes 00, 01 and 1, the window
  // 11 yields the code 1 and keeps one bit, also 1.
  lookAheadCount_ = maxLength_ - static_cast<unsigned>(entry.length);
  lookAhead_ = window & ((uint64_t{1} << lookAheadCount_) - 1);
  consumedBits_ += entry.length;
  return true;
}

template <class T>
bool QvHuffmanDecoder<T>::EndCodes() {
  lookAhead_ = 0;
  lookAheadCount_ = 0;
  bits_.DropByte();
  // The look-ahead read at most a few bytes past the target, which the buffer still holds.
  const int64_t target = codeStart_ + static_cast<int64_t>((consumedBits_ + 7) / 8);
  return in_.tell() == target || in_.SeekInBuffer(target) || in_.seek(target);
}

template class QvHuffmanEncoder<float>;
template class QvHuffmanEncoder<double>;
template class QvHuffmanEncoder<QvHalfFloat>;
template class QvHuffmanDecoder<float>;
template class QvHuffmanDecoder<double>;
template class QvHuffmanDecoder<QvHalfFloat>;

}  // namespace QvChem

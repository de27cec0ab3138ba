// The torsion value codec: bit streams, the canonical Huffman dictionaries and codes of the
// documented cases, round trips for the three value types, refused dictionaries, and total
// code lengths equal to those of an independent Huffman construction.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <type_traits>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "../formats/format_test_util.h"  // captured warnings
#include "chem/binary/torsion_compression.h"
#include "foundation/byte_stream.h"
#include "tests/test_source_folder.h"

namespace {

using namespace QvChem;
using QvFormatTest::Contains;
using QvFormatTest::Warnings;
using QvPlatform::QvHalfFloat;

// Two digits, a space and the terminator fill the four chars, and the last space is dropped so
// that results compare with literals such as "DF F8". Empty input gives an empty string. Reading
// through unsigned char keeps bytes from 0x80 up from printing as sign-extended eight-digit
// numbers.
std::string Hex(const std::string& bytes) {
  std::string text;
  char digits[4];
  for (unsigned char c : bytes) {
    std::snprintf(digits, sizeof digits, "%02X ", c);
    text += digits;
  }
  if (!text.empty()) text.pop_back();
  return text;
}

// Copies each float's four bytes in the host's order, so comparing the result with encoder output
// assumes the dictionary stores its values in that same order.
std::string FloatBytes(std::initializer_list<float> values) {
  std::string bytes;
  for (float v : values) bytes.append(reinterpret_cast<const char*>(&v), 4);
  return bytes;
}

TEST(BitStreams, MostSignificantFirstAndLimits) {
  QvPlatform::qvosstream out;
  {
    // The 13 bits 1, 101 and 111111111 join to 1101 1111 1111 1. Three zero bits fill the second
    // byte when the scope ends, which gives DF F8.
    QvBitOStream bits(out);
    EXPECT_TRUE(bits.WriteBits(1, 1));
    EXPECT_TRUE(bits.WriteBits(0x5, 3));
    EXPECT_TRUE(bits.WriteBits(0x1FF, 9));
    // A refused write must leave the stream as it was: the two bytes expected below have no room
    // for a trace of it.
    EXPECT_TRUE(Contains(Warnings([&] { EXPECT_FALSE(bits.WriteBits(0, 58)); }),
                         "Unable to write more than 57 bits at once to QvBitOStream::WriteBits"));
  }  // flushed with zero bits
  EXPECT_EQ(Hex(out.GetString()), "DF F8");
  const std::string bytes = out.GetString();
  QvPlatform::qvisstream in;
  in.openstring(bytes.data(), bytes.size(), false);
  QvBitIStream bits(in);
  uint64_t value = 0;
  EXPECT_EQ(bits.ReadBits(value, 4), 4u);
  EXPECT_EQ(value, 0xDu);
  // The refused read takes no bits either, otherwise the next read would not find all 12 remaining
  // ones.
  EXPECT_TRUE(Contains(Warnings([&] { EXPECT_EQ(bits.ReadBits(value, 58), 0u); }),
                       "Unable to read more than 57 bits at once from QvBitIStream::ReadBits"));
  // Of 16 bits 4 are gone, so a request for 20 returns the 12 that remain. They arrive
  // right-aligned, 1111 1111 1000 = 0xFF8, and are not shifted up as if 20 had been read.
  EXPECT_EQ(bits.ReadBits(value, 20), 12u);  // the stream ends first
  EXPECT_EQ(value, 0xFF8u);
}

struct DictionaryCase {
  std::vector<std::pair<float, uint32_t>> counts;
  const char* head;  // the dictionary's first bytes, before the values
  std::vector<float> order;  // the values in dictionary order
  // Runs parallel to order: codes[k] is the bit text expected for order[k].
  std::vector<std::string> codes;
};

// Writes the code from its highest bit down and keeps leading zeros, because the length is part of
// a code: code 1 of length 2 is "01", not "1". Testing k before decrementing it lets the unsigned
// counter stop after bit 0.
std::string Bits(uint64_t code, uint64_t length) {
  std::string text;
  for (uint64_t k = length; k-- > 0;) text += (code >> k & 1) ? '1' : '0';
  return text;
}

TEST(HuffmanCode, DocumentedDictionaries) {
  // In the second case the counts 1 and 1 merge to 2, which then pairs with the count 2, so the
  // lengths are 2, 2 and 1. Four equal counts give four codes of length 2. Within one length the
  // codes rise with the values.
  const DictionaryCase cases[] = {
      {{{1.5f, 3}}, "81 60", {1.5f}, {"0"}},
      {{{1.0f, 1}, {2.0f, 1}, {3.0f, 2}}, "82 68", {1.0f, 2.0f, 3.0f}, {"00", "01", "1"}},
      {{{1.0f, 5}, {2.0f, 5}, {3.0f, 5}, {4.0f, 5}}, "82 24", {1.0f, 2.0f, 3.0f, 4.0f},
       {"00", "01", "10", "11"}},
  };
  for (const DictionaryCase& c : cases) {
    SCOPED_TRACE(c.head);
    QvFrequencyTable<float> table(c.counts.begin(), c.counts.end());
    QvPlatform::qvosstream out;
    // The constructor itself writes the dictionary, so the stream can be checked before a single
    // symbol is encoded.
    QvHuffmanEncoder<float> encoder(out, table);
    const std::string head = c.head;
    std::string values;
    for (float v : c.order) values += FloatBytes({v});
    EXPECT_EQ(Hex(out.GetString()), head + " " + Hex(values));
    for (std::size_t k = 0; k < c.order.size(); ++k) {
      const QvHuffmanEntry<float>* entry = encoder.Find(c.order[k]);
      ASSERT_NE(entry, nullptr);
      EXPECT_EQ(Bits(entry->code, entry->length), c.codes[k]);
    }
  }
}

// Encodes the symbols between two marker strings and decodes them again, which shows that the
// coded block can sit inside a larger record: it must start where the stream stands and end on a
// byte boundary.
template <class T>
void RoundTrip(const std::vector<T>& symbols) {
  QvFrequencyTable<T> table;
  for (const T& s : symbols) ++table[s];
  QvPlatform::qvosstream out;
  out.write("ab", 2);  // what precedes the dictionary in a record
  uint64_t predicted = 0;
  {
    QvHuffmanEncoder<T> encoder(out, table);
    for (const T& s : symbols) ASSERT_TRUE(encoder.Write(s));
    predicted = encoder.CompressedSize(table);
    // Pads the last code byte, so that the marker written next starts on a whole byte. The
    // encoder's destruction afterwards must add nothing more, which the size check would notice.
    encoder.Flush();
  }
  out.write("zz", 2);
  const std::string bytes = out.GetString();
  // The predicted size runs from the start of the stream and so already contains the leading "ab".
  // Only the two bytes of "zz" are added here.
  EXPECT_EQ(predicted + 2, bytes.size());
  QvPlatform::qvisstream in;
  in.openstring(bytes.data(), bytes.size(), false);
  in.skip(2);
  QvHuffmanDecoder<T> decoder(in);
  ASSERT_TRUE(decoder.IsValid());
  for (const T& s : symbols) {
    T got{};
    ASSERT_TRUE(decoder.Decode(got));
    // Going through double gives the three value types one comparison, and it lets a decoded zero
    // of either sign match, since -0 equals +0.
    EXPECT_EQ(static_cast<double>(got), static_cast<double>(s));
  }
  // EndCodes drops the padding bits and has to leave the stream at the first byte after the codes,
  // or the two bytes read next would not be "zz".
  ASSERT_TRUE(decoder.EndCodes());
  char tail[2] = {};
  EXPECT_EQ(in.read(tail, 2), 2u);
  EXPECT_EQ(std::string(tail, 2), "zz");
}

TEST(HuffmanCode, RoundTripsForEveryValueType) {
  // A fixed seed repeats the same symbols on every run with the same standard library.
  std::mt19937 random(7);
  std::vector<float> floats;
  std::vector<double> doubles;
  std::vector<QvHalfFloat> halves;
  // Small numbers come up far more often than large ones, so the counts are uneven and the codes
  // get different lengths. A uniform choice would make them nearly equal.
  std::geometric_distribution<int> skewed(0.2);
  for (int i = 0; i < 2000; ++i) {
    const int k = skewed(random);
    floats.push_back(0.25f * k - 3.0f);
    doubles.push_back(0.001 * k + 1e-9);
    halves.push_back(QvHalfFloat(0.5f * k));
  }
  RoundTrip(floats);
  RoundTrip(doubles);
  RoundTrip(halves);
  RoundTrip(std::vector<float>{-0.0f, 0.0f, 7.0f});  // -0 and +0 are one symbol
}

TEST(HuffmanCode, DecoderEndsAndRefusals) {
  // One symbol: the dictionary 81 60 plus the value, then one code byte holding 3 zero bits.
  QvPlatform::qvosstream out;
  {
    QvFrequencyTable<float> table{{2.0f, 3}};
    QvHuffmanEncoder<float> encoder(out, table);
    for (int i = 0; i < 3; ++i) encoder.Write(2.0f);
  }
  std::string bytes = out.GetString();
  // Two bytes of head, four of the float and one of codes.
  ASSERT_EQ(bytes.size(), 7u);
  QvPlatform::qvisstream in;
  in.openstring(bytes.data(), bytes.size(), false);
  QvHuffmanDecoder<float> decoder(in);
  float value = 0;
  // The decoder knows no symbol count: the 3 written codes and the 5 padding bits all read as the
  // code 0. Callers must therefore keep the number of symbols themselves.
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(decoder.Decode(value));  // the padding decodes too
  EXPECT_FALSE(decoder.Decode(value));                               // no bit left

  // One bit offers only the codes 0 and 1, so three codes of length 1 cannot exist. The third
  // entry has the head of a valid one-symbol dictionary, but its four value bytes are absent.
  const std::string refused[] = {
      std::string("\x81\xE0", 2) + FloatBytes({1, 2, 3}),  // 3 codes of length 1
      std::string("\x80", 1),                              // no length at all
      std::string("\x81\x60", 2),                          // the value is missing
      std::string("\xC0\x80", 2) + std::string(64, '\0'),  // 64 lengths, counts 0: too wide
  };
  for (const std::string& dictionary : refused) {
    SCOPED_TRACE(Hex(dictionary));
    QvPlatform::qvisstream bad;
    bad.openstring(dictionary.data(), dictionary.size(), false);
    std::string printed = Warnings([&] {
      // The decoder is built inside the capture because its constructor reads the dictionary and
      // prints the warning. Decode must then fail on the refused object instead of returning a
      // value.
      QvHuffmanDecoder<float> refusing(bad);
      EXPECT_FALSE(refusing.IsValid());
      float v = 0;
      EXPECT_FALSE(refusing.Decode(v));
    });
    EXPECT_TRUE(Contains(printed, "Unable to read the compression dictionary")) << printed;
  }
  // Counts the record cannot hold are refused before anything is allocated.
  const std::string huge = std::string("\x82\x24", 2) + FloatBytes({1, 2, 3, 4});
  QvPlatform::qvisstream bounded;
  bounded.openstring(huge.data(), huge.size(), false);
  // This is the four-value dictionary of the documented cases, 2 + 4 x 4 = 18 bytes and well
  // formed, so the limit of 10 alone causes the refusal.
  Warnings([&] { EXPECT_FALSE(QvHuffmanDecoder<float>(bounded, 10).IsValid()); });

  QvPlatform::qvosstream sink;
  EXPECT_TRUE(Contains(Warnings([&] { QvHuffmanEncoder<float>(sink, {}); }),
                       "No frequencies given to QvHuffmanEncoder"));
  EXPECT_TRUE(Contains(Warnings([&] { QvHuffmanEncoder<float>(sink, {{1.0f, 0}}); }),
                       "Frequency of zero given to QvHuffmanEncoder"));
  QvFrequencyTable<float> table{{1.0f, 1}};
  QvHuffmanEncoder<float> encoder(sink, table);
  // Zero is the failure result of CompressedSize: 2.5 was not in the table the encoder was built
  // from, so it has no code length to add.
  EXPECT_TRUE(Contains(Warnings([&] { EXPECT_EQ(encoder.CompressedSize({{2.5f, 1}}), 0u); }),
                       "Unable to calculate compressed size since '2.500000' is not in the dictionary"));
}

// The total of count x length of an optimal prefix code, from a plain two-smallest merge:
// every optimal code has it, whatever its ties.
uint64_t OptimalBits(std::vector<uint64_t> weights) {
  // A lone symbol needs no merge, and the loop would return 0, yet the codec spends one bit on
  // each occurrence. A count of 3 therefore costs 3 bits.
  if (weights.size() == 1) return weights[0];
  uint64_t total = 0;
  // A multiset, because equal weights are separate nodes and a plain set would lose them.
  std::multiset<uint64_t> pool(weights.begin(), weights.end());
  while (pool.size() > 1) {
    const uint64_t a = *pool.begin();
    // Erasing by iterator removes one node; erasing by value would take out all nodes of equal
    // weight.
    pool.erase(pool.begin());
    const uint64_t b = *pool.begin();
    pool.erase(pool.begin());
    // Each merge puts one more bit on every symbol below it, so the sums of the merges add up to
    // the total. For 1, 1, 2 they are 2 + 4 = 6, the same as 1x2 + 1x2 + 2x1.
    total += a + b;
    pool.insert(a + b);
  }
  return total;
}

TEST(HuffmanCode, TotalBitsAreOptimal) {
  std::mt19937 random(11);
  for (int trial = 0; trial < 200; ++trial) {
    QvFrequencyTable<double> table;
    const int symbols = 1 + static_cast<int>(random() % 40);
    // Even trials draw counts from 1 to 5, which makes many ties, and odd ones from 1 to 1000. The
    // added 1 matters, since the encoder refuses a count of zero.
    for (int s = 0; s < symbols; ++s) table[s * 0.5] = 1 + random() % (trial % 2 ? 1000 : 5);
    QvPlatform::qvosstream out;
    QvHuffmanEncoder<double> encoder(out, table);
    uint64_t bits = 0;
    std::vector<uint64_t> weights;
    for (const auto& [value, count] : table) {
      // Find needs no null check here, because each value comes from the table that built the
      // encoder.
      bits += uint64_t{count} * encoder.Find(value)->length;
      weights.push_back(count);
    }
    EXPECT_EQ(bits, OptimalBits(weights)) << trial;
  }
}

}  // namespace

namespace {

// Gives the value's bytes as hex without separators. Half floats are taken from GetBits, low byte
// first; the other types are copied in host order, which is the same layout on a little-endian
// machine.
template <class T>
std::string RawHex(const T& value) {
  std::string bytes;
  if constexpr (std::is_same_v<T, QvHalfFloat>) {
    const uint16_t bits = value.GetBits();
    bytes = {static_cast<char>(bits & 0xFF), static_cast<char>(bits >> 8)};
  } else {
    bytes.assign(reinterpret_cast<const char*>(&value), sizeof(T));
  }
  std::string text;
  char digits[3];
  for (unsigned char c : bytes) {
    std::snprintf(digits, sizeof digits, "%02x", c);
    text += digits;
  }
  return text;
}

// One line for the Python reader: the type, the symbols and the coded bytes.
template <class T>
std::string CodedLine(char kind, const std::vector<T>& symbols) {
  QvFrequencyTable<T> table;
  for (const T& s : symbols) ++table[s];
  QvPlatform::qvosstream out;
  {
    // The encoder has to go out of scope before the bytes are fetched, because its destruction
    // writes the last, partly filled code byte.
    QvHuffmanEncoder<T> encoder(out, table);
    for (const T& s : symbols) encoder.Write(s);
  }
  std::string line(1, kind);
  line += '\t';
  for (std::size_t i = 0; i < symbols.size(); ++i) line += (i ? "," : "") + RawHex(symbols[i]);
  line += '\t';
  for (unsigned char c : out.GetString()) {
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02x", c);
    line += digits;
  }
  return line + "\n";
}

TEST(HuffmanCode, IndependentPythonReader) {
  if (std::system("/usr/bin/python3 -c 'import heapq' >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "no Python";
  std::mt19937 random(5);
  std::string lines;
  unsigned records = 0;
  for (int trial = 0; trial < 300; ++trial) {
    const int n = 1 + static_cast<int>(random() % 400);
    // Every third trial spreads over many distinct values (mean k of 49), the others over few
    // (mean about 2.3), so both large and small dictionaries reach the reader.
    std::geometric_distribution<int> skewed(trial % 3 == 0 ? 0.02 : 0.3);
    std::vector<float> f;
    std::vector<double> d;
    std::vector<QvHalfFloat> h;
    for (int i = 0; i < n; ++i) {
      const int k = skewed(random);
      f.push_back(0.125f * k + 0.5f);
      d.push_back(-1e-3 * k - 2.0);
      h.push_back(QvHalfFloat(0.25f * k + 1.0f));
    }
    lines += CodedLine('f', f) + CodedLine('d', d) + CodedLine('h', h);
    records += 3;
  }
  QvFormatTest::TempFile input("huffman_lines.tsv", lines);
  // The quotes keep paths with spaces in one shell argument.
  const std::string command = "/usr/bin/python3 '" +
                              (QvTest::TestSourceFolder(__FILE__) / "torsion_compression_reference.py").string() +
                              "' '" + input.Path() + "'";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  unsigned total = 0, decoded = 0, optimal = 0;
  // Fewer than three numbers means that the script stopped early or printed something else, and
  // the counts below would then say nothing.
  ASSERT_EQ(std::fscanf(pipe, "%u %u %u", &total, &decoded, &optimal), 3);
  pclose(pipe);
  std::cout << "records " << total << ", decoded by Python " << decoded
            << ", coded bits = heapq Huffman " << optimal << "\n";
  // All three must equal the 900 lines sent: the total shows that none was lost, the second that
  // each decoded, the third that each is as short as a heapq code.
  EXPECT_EQ(total, records);
  EXPECT_EQ(decoded, records);
  EXPECT_EQ(optimal, records);
}

}  // namespace

/*
 * Converts bit vectors to and from a record body made of a four-byte count and whole 32-bit words.
 * Both directions take the word bytes from the same rounding helper, so the reader can demand an
 * exact body length. The reader fills a local vector and moves it to the caller's only after all
 * checks pass.
 */
#include "chem/binary/bit_vector_records.h"

#include <vector>

#include "records/generic_record_fxns.h"
#include "records/record_framing.h"

namespace QvChem {

using QvSystem::QvBReturn;

namespace {

// Rounds up to whole words: 33 bits give (33 + 31) / 32 = 2 words, so 8 bytes.
std::uint64_t BitBytes(std::uint64_t bits) { return 4 * ((bits + 31) / 32); }

}  // namespace

bool QvBitVectorWriteFxn::Write(QvPlatform::qvostream& out, const QvSystem::QvBitVector& bits,
                                QvSystem::QvBinaryIOHandlerBase&) {
  const std::uint64_t size = bits.GetSize();
  const std::uint64_t bitBytes = BitBytes(size);
  std::vector<unsigned char> body(4 + bitBytes);
  const auto count = static_cast<std::uint32_t>(size);
  // Most significant byte first: a count of 40 is stored as 0, 0, 0, 40.
  for (int k = 0; k < 4; ++k) body[k] = static_cast<unsigned char>(count >> (24 - 8 * k));
  const std::uint32_t* words = bits.GetWords();
  for (std::uint64_t w = 0; w < bitBytes / 4; ++w)
    for (int k = 0; k < 4; ++k)
      body[4 + 4 * w + k] = static_cast<unsigned char>(words[w] >> (8 * k));
  return QvSystem::QvBWriteRecord(out, kTag, body.data(), body.size(), false, "");
}

QvBReturn QvBitVectorReadFxn::Read(QvPlatform::qvistream& in, QvSystem::QvBitVector& bits,
                                   uint64_t length, QvSystem::QvBinaryIOHandlerBase&) {
  if (length == 0) return QvBReturn::Success;
  QvSystem::QvBBodyBytesLease lease;
  std::vector<unsigned char>& body = lease.Get();
  if (const QvBReturn read = QvSystem::QvBReadBody(in, length, body); read != QvBReturn::Success)
    return read;
  // Without this check the unsigned body.size() - 4 below would wrap for a shorter body.
  if (body.size() < 4) return QvBReturn::IncorrectSize;
  std::uint32_t count = 0;
  for (int k = 0; k < 4; ++k) count = (count << 8) | body[k];
  QvSystem::QvBitVector read;
  // Checked before the vector is sized for them: the count must be one a vector can have
  // (SetSize reports it otherwise), and the body must hold exactly its bits.
  if (count > QvSystem::QvBitVector::kMaxSize) {
    read.SetSize(count);
    return QvBReturn::CheckFailed;
  }
  if (body.size() - 4 != BitBytes(count)) return QvBReturn::IncorrectSize;
  if (!read.SetSize(count)) return QvBReturn::CheckFailed;
  std::uint32_t* words = read.GetWords();
  for (std::uint64_t w = 0; w < BitBytes(count) / 4; ++w) {
    const unsigned char* at = body.data() + 4 + 4 * w;
    // The top byte is widened to unsigned before its shift, since a value of 128 or more shifted
    // by 24 would reach the sign bit of an int.
    words[w] = at[0] | (at[1] << 8) | (at[2] << 16) | (static_cast<std::uint32_t>(at[3]) << 24);
  }
  // Bits stored beyond the count stay clear.
  if (count % 32 != 0) words[count / 32] &= (std::uint32_t{1} << (count % 32)) - 1;
  bits = std::move(read);
  return QvBReturn::Success;
}

}  // namespace QvChem

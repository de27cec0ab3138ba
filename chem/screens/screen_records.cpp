#include "chem/screens/screen_records.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "chem/binary/mol_record_services.h"
#include "chem/model/mc_mol_base.h"
#include "chem/screens/screen_type_registry.h"
#include "foundation/base_data.h"
#include "foundation/tag_registry.h"
#include "records/generic_record_fxns.h"
#include "records/record_framing.h"

namespace QvChem {

using QvSystem::QvBReturn;

namespace {

std::size_t PutBigEndian(unsigned char* out, std::size_t at, std::uint32_t value, unsigned bytes) {
  for (unsigned k = bytes; k-- > 0;)
    out[at++] = static_cast<unsigned char>((value >> (8 * k)) & 0xFF);
  return at;
}

// Consumes up to length bytes in small pieces; whether all of them were there.
bool PassOver(QvPlatform::qvistream& in, std::uint64_t length) {
  char piece[4096];
  while (length > 0) {
    const std::uint64_t want = length < sizeof piece ? length : sizeof piece;
    const std::uint64_t got = in.read(piece, want);
    length -= got;
    if (got < want) return false;
  }
  return true;
}

void AddPrimaryScreenWriter(QvSystem::QvCollectWriteFxn<QvMolBase>& writer) {
  writer.AddWriter(QvPrimarySubSearchScreenWriteFxn());
}

// Every molecule handler registers the screen records, and a molecule record carries the
// molecule's own screen, once this library is linked.
const bool kMolRecordServices =
    QvInstallMolRecordServices(&QvRegisterSubSearchScreenIO, &AddPrimaryScreenWriter);

}  // namespace

bool QvWriteSubSearchScreen(QvPlatform::qvostream& out, const QvSubSearchScreen& screen,
                            const char* tag) {
  const QvSubSearchScreenType* type = screen.GetScreenType();
  if (!type) return true;
  const std::size_t tagLength = tag ? std::strlen(tag) : 0;
  if (tagLength == 0 || tagLength > QvSystem::kQvBMaxTagLength) return false;
  const std::uint32_t bits = static_cast<std::uint32_t>(screen.GetSize());
  const std::uint64_t words = bits > 0 ? screen.GetWordCount() : 0;
  const std::uint64_t bodySize = 10 + 4 * words;
  if (bodySize > QvSystem::kQvBMaxRecordLength) return false;
  // Tag, length and body go out in one write from the stack: a named tag takes up to 1 + 2
  // + 1,023 bytes, the length field at most 5, a body of the largest screen type 122.
  unsigned char onStack[1 + 2 + QvSystem::kQvBMaxTagLength + 5 + 10 + 4 * 32];
  std::vector<unsigned char> onHeap;
  unsigned char* record = onStack;
  const std::size_t most = 1 + 2 + tagLength + 5 + bodySize;
  if (most > sizeof onStack) {
    onHeap.resize(most);
    record = onHeap.data();
  }
  std::size_t size = 0;
  if (const unsigned char code = QvSystem::QvBTagCode(tag, tagLength); code != 0) {
    record[size++] = code;
  } else {
    record[size++] = 0;
    size += QvSystem::QvBEncodeDataLength(tagLength, record + size);
    std::memcpy(record + size, tag, tagLength);
    size += tagLength;
  }
  size += QvSystem::QvBEncodeDataLength(bodySize, record + size);
  size = PutBigEndian(record, size, static_cast<std::uint32_t>(type->GetType()), 4);
  size = PutBigEndian(record, size, type->GetVersion(), 2);
  size = PutBigEndian(record, size, bits, 4);
  // Byte k holds bits 8k to 8k + 7 whatever the host's word order.
  const std::uint32_t* bitWords = screen.GetWords();
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(record + size, bitWords, 4 * words);
    size += 4 * words;
  } else {
    for (std::uint64_t w = 0; w < words; ++w)
      for (unsigned k = 0; k < 4; ++k)
        record[size++] = static_cast<unsigned char>((bitWords[w] >> (8 * k)) & 0xFF);
  }
  return out.write(record, size) == size && !out.IsAtEnd();
}

QvBReturn QvReadSubSearchScreen(QvPlatform::qvistream& in, QvSubSearchScreen& screen,
                                std::uint64_t length) {
  if (length == 0) return QvBReturn::Success;
  if (length > kQvMaxScreenRecordBody) {
    PassOver(in, length);
    return QvBReturn::IncorrectSize;
  }
  // Every valid body fits the stack buffer: no allocation per record.
  unsigned char onStack[4080];
  std::vector<unsigned char> onHeap;
  unsigned char* body = onStack;
  if (length > sizeof onStack) {
    onHeap.resize(length);
    body = onHeap.data();
  }
  if (in.read(body, length) != length) return QvBReturn::IncorrectSize;
  // Bytes the body lacks read as zero.
  const auto byte = [&](std::size_t k) -> std::uint32_t { return k < length ? body[k] : 0; };
  const auto bigEndian = [&](std::size_t at, unsigned bytes) {
    std::uint32_t value = 0;
    for (unsigned k = 0; k < bytes; ++k) value = (value << 8) | byte(at + k);
    return value;
  };
  const QvSubSearchScreenType* type = QvGetSubSearchScreenType(bigEndian(0, 4), bigEndian(4, 2));
  if (!type) return QvBReturn::CheckFailed;
  screen.SetType(type);
  const std::uint32_t bits = bigEndian(6, 4);
  if (bits != screen.GetSize()) return QvBReturn::CheckFailed;
  std::uint32_t* words = screen.GetWords();
  const std::uint32_t bytes = (bits + 7) / 8;
  // Whole words straight from the body while it holds them, then byte by byte.
  std::uint32_t k = 0;
  if constexpr (std::endian::native == std::endian::little) {
    const std::uint64_t present = length > 10 ? length - 10 : 0;
    k = static_cast<std::uint32_t>(std::min<std::uint64_t>(bytes, present) / 4 * 4);
    std::memcpy(words, body + 10, k);
  }
  for (; k + 4 <= bytes && 10 + k + 4 <= length; k += 4)
    words[k / 4] = static_cast<std::uint32_t>(body[10 + k]) |
                   static_cast<std::uint32_t>(body[11 + k]) << 8 |
                   static_cast<std::uint32_t>(body[12 + k]) << 16 |
                   static_cast<std::uint32_t>(body[13 + k]) << 24;
  for (; k < bytes; ++k) words[k / 4] |= byte(10 + k) << (8 * (k % 4));
  return screen.IsValid() ? QvBReturn::Success : QvBReturn::CheckFailed;
}

QvSystem::QvTypeId QvSubSearchScreenReadFxn::GetTypeId() const {
  return QvSystem::QvGetTypeId<QvSubSearchScreen>();
}

QvBReturn QvSubSearchScreenReadFxn::Read(QvPlatform::qvistream& in, QvSubSearchScreen& screen,
                                         std::uint64_t length, QvSystem::QvBinaryIOHandlerBase&) {
  return QvReadSubSearchScreen(in, screen, length);
}

QvSystem::QvTypeId QvSubSearchScreenWriteFxn::GetTypeId() const {
  return QvSystem::QvGetTypeId<QvSubSearchScreen>();
}

bool QvSubSearchScreenWriteFxn::Write(QvPlatform::qvostream& out, const QvSubSearchScreen& screen,
                                      QvSystem::QvBinaryIOHandlerBase&) {
  return QvWriteSubSearchScreen(out, screen, GetTag());
}

unsigned QvPrimarySubSearchScreenTag() {
  static const unsigned tag = QvSystem::QvGetTag("QvPrimarySubSearchScreen");
  return tag;
}

const QvPrimarySubSearchScreen& QvGetDefaultPrimarySubSearchScreen() {
  static const QvPrimarySubSearchScreen screen;
  return screen;
}

bool QvSetPrimarySubSearchScreenData(QvSystem::QvBaseImpl& store, unsigned tag,
                                     QvPrimarySubSearchScreen screen) {
  using Entry = QvSystem::QvBaseDataT<QvPrimarySubSearchScreen>;
  if (QvSystem::QvBaseData* found = store.FindData(tag)) {
    if (found->GetTypeId() != QvSystem::QvGetTypeId<QvPrimarySubSearchScreen>())
      return QvSystem::QvWarnDataTypeMismatch();
    static_cast<Entry*>(found)->GetValue() = std::move(screen);
    return true;
  }
  store.Append(new Entry(tag, std::move(screen)));
  return true;
}

QvSystem::QvTypeId QvPrimarySubSearchScreenReadFxn::GetTypeId() const {
  return QvSystem::QvGetTypeId<QvMolBase>();
}

QvBReturn QvPrimarySubSearchScreenReadFxn::Read(QvPlatform::qvistream& in, QvMolBase& mol,
                                                std::uint64_t length,
                                                QvSystem::QvBinaryIOHandlerBase&) {
  // The first screen stays; this record's body is passed over unread.
  if (mol.HasData(tag_)) {
    PassOver(in, length);
    return QvBReturn::CheckFailed;
  }
  QvSubSearchScreen screen;
  const QvBReturn result = QvReadSubSearchScreen(in, screen, length);
  if (result == QvBReturn::Success)
    QvSetPrimarySubSearchScreenData(mol.GetOrCreateImpl(), tag_, QvPrimarySubSearchScreen(screen));
  return result;
}

QvSystem::QvTypeId QvPrimarySubSearchScreenWriteFxn::GetTypeId() const {
  return QvSystem::QvGetTypeId<QvMolBase>();
}

bool QvPrimarySubSearchScreenWriteFxn::Write(QvPlatform::qvostream& out, const QvMolBase& mol,
                                             QvSystem::QvBinaryIOHandlerBase&) {
  if (!mol.IsValid() || mol.IsTypeId(QvSystem::QvGetTypeId<QvMCMolBase>()) || !mol.HasData(tag_))
    return true;
  const QvSystem::QvBaseData* entry = mol.GetImpl()->FindData(tag_);
  const QvPrimarySubSearchScreen* screen = &QvGetDefaultPrimarySubSearchScreen();
  if (entry->GetTypeId() == QvSystem::QvGetTypeId<QvPrimarySubSearchScreen>())
    screen = &static_cast<const QvSystem::QvBaseDataT<QvPrimarySubSearchScreen>*>(entry)->GetValue();
  else
    QvSystem::QvWarnDataTypeMismatch();
  return QvWriteSubSearchScreen(out, QvSubSearchScreen(*screen), GetTag());
}

bool QvRegisterSubSearchScreenIO(QvSystem::QvBinaryIOHandlerBase& handler) {
  bool ok = handler.AddReader(QvSubSearchScreenReadFxn());
  ok = handler.AddWriter(QvSubSearchScreenWriteFxn()) && ok;
  ok = handler.AddReader(QvPrimarySubSearchScreenReadFxn()) && ok;
  ok = handler.AddWriter(QvPrimarySubSearchScreenWriteFxn()) && ok;
  return ok;
}

}  // namespace QvChem

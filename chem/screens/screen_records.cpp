#include "chem/screens/screen_records.h"

#include <array>
#include <atomic>
#include <bit>
#include <cstring>
#include <iterator>
#include <string>
#include <typeinfo>
#include <vector>

#include "chem/binary/mol_io_handler.h"  // the generic-data wrapper pair of screens
#include "chem/binary/mol_record_services.h"
#include "chem/model/mc_mol_base.h"
#include "chem/screens/screen_type_registry.h"
#include "foundation/base_data.h"
#include "foundation/tag_registry.h"
#include "records/generic_record_fxns.h"
#include "records/record_framing.h"
#include "records/record_reader.h"

namespace QvChem {

using QvSystem::QvBReturn;

namespace {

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

// A tag field as it goes before the length field: a predefined code, or 0, the name's length
// and the name.
struct TagField {
  unsigned char bytes[1 + 2 + QvSystem::kQvBMaxTagLength];
  std::size_t size = 0;

  // An empty field (size 0) for an empty name or one above 1,023 bytes.
  explicit TagField(const char* tag) {
    // Defined bytes past a short field, which goes out as a fixed block.
    std::memset(bytes, 0, 32);
    const std::size_t length = tag ? std::strlen(tag) : 0;
    if (length == 0 || length > QvSystem::kQvBMaxTagLength) return;
    if (const unsigned char code = QvSystem::QvBTagCode(tag, length); code != 0) {
      bytes[size++] = code;
      return;
    }
    bytes[size++] = 0;
    size += QvSystem::QvBEncodeDataLength(length, bytes + size);
    std::memcpy(bytes + size, tag, length);
    size += length;
  }
};

// The tag field of "QvSubSearchScreen", as the record reader looks for it.
constexpr unsigned char kSubSearchScreenTagField[] = {0,   0x80 | 17, 'Q', 'v', 'S', 'u', 'b',
                                                      'S', 'e',       'a', 'r', 'c', 'h', 'S',
                                                      'c', 'r',       'e', 'e', 'n'};

// The writers' tags never change, so their fields are encoded once.
const TagField& SubSearchScreenTagField() {
  static const TagField field("QvSubSearchScreen");
  return field;
}
const TagField& PrimarySubSearchScreenTagField() {
  static const TagField field("QvPrimarySubSearchScreen");
  return field;
}

void PutBigEndian32(unsigned char* out, std::uint32_t value) {
  out[0] = static_cast<unsigned char>(value >> 24);
  out[1] = static_cast<unsigned char>(value >> 16);
  out[2] = static_cast<unsigned char>(value >> 8);
  out[3] = static_cast<unsigned char>(value);
}

std::uint32_t BigEndian32(const unsigned char* in) {
  return static_cast<std::uint32_t>(in[0]) << 24 | static_cast<std::uint32_t>(in[1]) << 16 |
         static_cast<std::uint32_t>(in[2]) << 8 | static_cast<std::uint32_t>(in[3]);
}

// memcpy for the few dozen bytes of a screen, in 16-byte pieces of fixed size that compile
// to plain moves.
void CopyBytes(void* dst, const unsigned char* src, std::size_t n) {
  auto* out = static_cast<unsigned char*>(dst);
  std::size_t k = 0;
  for (; k + 16 <= n; k += 16) std::memcpy(out + k, src + k, 16);
  for (; k < n; ++k) out[k] = src[k];
}

// Lays out tag field, length and body at record, which has room bytes for at least them;
// the byte count. Part of every record written, so kept in its callers.
[[gnu::always_inline]] inline std::size_t LayOutScreenRecord(
    unsigned char* record, std::size_t room, const QvSubSearchScreen& screen,
    const QvSubSearchScreenType& type, const TagField& tag, std::uint64_t words) {
  // A short tag field goes as a fixed block (a few moves) where there is room for one; the
  // fields after it overwrite what it carries past its end.
  constexpr std::size_t kBlock = 32;
  if (tag.size <= kBlock && room >= kBlock) {
    std::memcpy(record, tag.bytes, kBlock);
  } else {
    std::memcpy(record, tag.bytes, tag.size);
  }
  std::size_t size = tag.size;
  const std::uint64_t bodySize = 10 + 4 * words;
  if (bodySize < 0x80) {
    record[size++] = static_cast<unsigned char>(bodySize | 0x80);
  } else {
    size += QvSystem::QvBEncodeDataLength(bodySize, record + size);
  }
  unsigned char* body = record + size;
  PutBigEndian32(body, static_cast<std::uint32_t>(type.GetType()));
  const std::uint16_t version = type.GetVersion();
  body[4] = static_cast<unsigned char>(version >> 8);
  body[5] = static_cast<unsigned char>(version);
  PutBigEndian32(body + 6, static_cast<std::uint32_t>(screen.GetSize()));
  size += 10;
  // Byte k holds bits 8k to 8k + 7 whatever the host's word order.
  const std::uint32_t* bitWords = screen.GetWords();
  if constexpr (std::endian::native == std::endian::little) {
    CopyBytes(record + size, reinterpret_cast<const unsigned char*>(bitWords), 4 * words);
    size += 4 * words;
  } else {
    for (std::uint64_t w = 0; w < words; ++w)
      for (unsigned k = 0; k < 4; ++k)
        record[size++] = static_cast<unsigned char>((bitWords[w] >> (8 * k)) & 0xFF);
  }
  return size;
}

// The record goes out as one piece: laid out in the stream's buffer when it has the room,
// else in a buffer of its own and written from there.
[[gnu::always_inline]] inline bool WriteScreenRecord(QvPlatform::qvostream& out,
                                                     const QvSubSearchScreen& screen,
                                                     const TagField& tag) {
  const QvSubSearchScreenType* type = screen.GetScreenType();
  if (!type) return true;
  if (tag.size == 0) return false;
  const std::uint64_t words = screen.GetSize() > 0 ? screen.GetWordCount() : 0;
  if (10 + 4 * words > QvSystem::kQvBMaxRecordLength) return false;
  const std::size_t most = tag.size + 5 + 10 + 4 * words;
  if (out.Available() >= most) {
    out.Commit(LayOutScreenRecord(out.Room(), out.Available(), screen, *type, tag, words));
    return !out.IsAtEnd();
  }
  // A record of the largest screen type fits the stack; other sizes take the heap.
  unsigned char onStack[sizeof tag.bytes + 5 + 10 + 4 * 32];
  std::vector<unsigned char> onHeap;
  unsigned char* record = onStack;
  if (most > sizeof onStack) {
    onHeap.resize(most);
    record = onHeap.data();
  }
  const std::size_t size =
      LayOutScreenRecord(record, record == onStack ? sizeof onStack : most, screen, *type, tag, words);
  return out.write(record, size) == size && !out.IsAtEnd();
}

// The registry never changes once built, so the type it gave for a small id is kept and
// the lookups of later records skipped; other ids, and every failure, ask it again.
const QvSubSearchScreenType* FindScreenType(std::uint32_t typeId, std::uint32_t version) {
  static std::atomic<const QvSubSearchScreenType*> known[8];
  if (typeId < std::size(known)) {
    const QvSubSearchScreenType* type = known[typeId].load(std::memory_order_acquire);
    if (type && type->GetVersion() == static_cast<std::uint16_t>(version)) return type;
  }
  const QvSubSearchScreenType* type = QvGetSubSearchScreenType(typeId, version);
  if (type && typeId < std::size(known)) known[typeId].store(type, std::memory_order_release);
  return type;
}

// Decodes a body of length bytes (1 to kQvMaxScreenRecordBody). A body shorter than its
// fields is refused with the screen unchanged: read as zeros, its missing bits would tell a
// search that the molecule lacks features it has.
QvBReturn DecodeScreenBody(const unsigned char* body, std::uint64_t length,
                           QvSubSearchScreen& screen) {
  if (length < 10) return QvBReturn::IncorrectSize;
  const QvSubSearchScreenType* type =
      FindScreenType(BigEndian32(body), static_cast<std::uint32_t>(body[4]) << 8 | body[5]);
  if (!type) return QvBReturn::CheckFailed;
  const std::uint32_t bits = BigEndian32(body + 6);
  const std::uint64_t bitBlock = 4 * ((static_cast<std::uint64_t>(bits) + 31) / 32);
  if (bits == type->GetBitCount() && length - 10 < bitBlock) return QvBReturn::IncorrectSize;
  // A screen that has the type at its size already needs only its bits cleared, and not
  // even that when the body gives every word.
  const bool typed = screen.GetScreenType() == type && screen.GetSize() == type->GetBitCount();
  if (!typed) screen.SetType(type);
  if (bits != screen.GetSize()) {
    if (typed) screen.ClearBits();
    return QvBReturn::CheckFailed;
  }
  std::uint32_t* words = screen.GetWords();
  const std::uint32_t bytes = (bits + 7) / 8;
  if constexpr (std::endian::native == std::endian::little) {
    if (typed && bytes != 4 * screen.GetWordCount()) screen.ClearBits();
    CopyBytes(words, body + 10, bytes);
  } else {
    if (typed) screen.ClearBits();
    for (std::uint32_t k = 0; k < bytes; ++k)
      words[k / 4] |= static_cast<std::uint32_t>(body[10 + k]) << (8 * (k % 4));
  }
  return QvBReturn::Success;
}

// The registry's types of the small ids with the first ten bytes of their bodies, so that a
// body of the type the screen has already, giving every word, is read by one comparison and
// a copy.
struct KnownBody {
  const QvSubSearchScreenType* type = nullptr;
  std::uint64_t bits = 0;
  // 0 for a type whose bits end inside a word: its bodies take the general path.
  std::uint64_t bodySize = 0;
  unsigned char head[10] = {};
};

// Set once the table below is made; read where a record's body is.
std::atomic<const KnownBody*> gKnownBodies{nullptr};

[[gnu::noinline]] const KnownBody* MakeKnownBodies() {
  static const std::array<KnownBody, 8> known = [] {
    std::array<KnownBody, 8> made{};
    const QvSubSearchScreenTypeRegistry& registry = QvSubSearchScreenTypeRegistry::Instance();
    for (int id = 0; id < static_cast<int>(made.size()); ++id) {
      const QvSubSearchScreenType* type = registry.GetType(id);
      if (!type || type->GetBitCount() == 0 || type->GetBitCount() % 32 != 0) continue;
      KnownBody& body = made[static_cast<std::size_t>(id)];
      body.type = type;
      body.bits = type->GetBitCount();
      body.bodySize = 10 + type->GetBitCount() / 8;
      PutBigEndian32(body.head, static_cast<std::uint32_t>(id));
      body.head[4] = static_cast<unsigned char>(type->GetVersion() >> 8);
      body.head[5] = static_cast<unsigned char>(type->GetVersion());
      PutBigEndian32(body.head + 6, type->GetBitCount());
    }
    return made;
  }();
  gKnownBodies.store(known.data(), std::memory_order_release);
  return known.data();
}

// Apart from its first use, one load: no guard of a local static, whose slow path would keep
// the callers' values on the stack.
[[gnu::always_inline]] inline const KnownBody* KnownBodies() {
  if (const KnownBody* known = gKnownBodies.load(std::memory_order_acquire)) return known;
  return MakeKnownBodies();
}

// Reads a body of length bytes that lies whole at body straight into a screen of its type;
// false, changing nothing, for any other body or screen.
// The bit bytes of a known body.
[[gnu::always_inline]] inline void CopyBitBytes(void* dst, const unsigned char* src,
                                                std::size_t n) {
  if (n < 32) {
    CopyBytes(dst, src, n);
    return;
  }
  QvCopyScreenBitPieces(dst, src, n);
}

// Bytes 4 to 9 of two bodies alike, compared as two words.
bool SameVersionAndBits(const unsigned char* a, const unsigned char* b) {
  std::uint32_t wordA, wordB;
  std::uint16_t halfA, halfB;
  std::memcpy(&wordA, a + 4, 4);
  std::memcpy(&wordB, b + 4, 4);
  std::memcpy(&halfA, a + 8, 2);
  std::memcpy(&halfB, b + 8, 2);
  return wordA == wordB && halfA == halfB;
}

[[gnu::always_inline]] inline bool ReadKnownBody(const unsigned char* body, std::uint64_t length,
                                                 QvSubSearchScreen& screen) {
  if constexpr (std::endian::native != std::endian::little) return false;
  const QvSubSearchScreenType* current = screen.GetScreenType();
  if (current == nullptr || length < 10) return false;
  const std::uint32_t typeId = BigEndian32(body);
  if (typeId >= 8) return false;
  const KnownBody& known = KnownBodies()[typeId];
  if (known.type != current || length != known.bodySize || screen.GetSize() != known.bits ||
      !SameVersionAndBits(body, known.head))
    return false;
  CopyBitBytes(screen.GetWords(), body + 10, length - 10);
  return true;
}

// A body the stream's buffer does not hold whole is copied out first.
QvBReturn ReadCopiedScreenBody(QvPlatform::qvistream& in, QvSubSearchScreen& screen,
                               std::uint64_t length) {
  // Every valid body fits the stack buffer: no allocation per record.
  unsigned char onStack[4080];
  std::vector<unsigned char> onHeap;
  unsigned char* body = onStack;
  if (length > sizeof onStack) {
    onHeap.resize(length);
    body = onHeap.data();
  }
  if (in.read(body, length) != length) return QvBReturn::IncorrectSize;
  return DecodeScreenBody(body, length, screen);
}

}  // namespace

bool QvWriteSubSearchScreen(QvPlatform::qvostream& out, const QvSubSearchScreen& screen,
                            const char* tag) {
  if (!screen.GetScreenType()) return true;
  return WriteScreenRecord(out, screen, TagField(tag));
}

namespace {

// Every body but a known one held whole.
[[gnu::noinline]] QvBReturn ReadOtherScreenBody(QvPlatform::qvistream& in,
                                                QvSubSearchScreen& screen, std::uint64_t length) {
  if (length == 0) return QvBReturn::Success;
  if (length > kQvMaxScreenRecordBody) {
    PassOver(in, length);
    return QvBReturn::IncorrectSize;
  }
  if (in.Available() < length) return ReadCopiedScreenBody(in, screen, length);
  // Decoded where it lies in the stream's buffer.
  const QvBReturn result = DecodeScreenBody(in.Buffered(), length, screen);
  in.Consume(length);
  return result;
}

// A known body held whole is read without leaving the caller.
[[gnu::always_inline]] inline QvBReturn ReadScreenBody(QvPlatform::qvistream& in,
                                                       QvSubSearchScreen& screen,
                                                       std::uint64_t length) {
  if (in.Available() >= length && ReadKnownBody(in.Buffered(), length, screen)) {
    in.Consume(length);
    return QvBReturn::Success;
  }
  return ReadOtherScreenBody(in, screen, length);
}

}  // namespace

QvBReturn QvReadSubSearchScreen(QvPlatform::qvistream& in, QvSubSearchScreen& screen,
                                std::uint64_t length) {
  return ReadScreenBody(in, screen, length);
}

namespace {
constexpr unsigned kScreenTagSize = sizeof kSubSearchScreenTagField;

// A head held whole in the buffer with the "QvSubSearchScreen" tag, a one-byte length other
// than 0 and a byte after the tag: its body length, else 0.
[[gnu::always_inline]] inline std::uint64_t ScreenHeadAt(const unsigned char* head,
                                                         std::uint64_t available) {
  if (available <= kScreenTagSize + 1 ||
      !QvSystem::detail::SameTagField(head, kSubSearchScreenTagField, kScreenTagSize) ||
      (head[kScreenTagSize] & 0x80) == 0)
    return 0;
  return head[kScreenTagSize] & 0x7Fu;
}
}  // namespace

QvBReturn QvSubSearchScreenRecordReader::ReadAny(QvSubSearchScreen& screen) {
  const std::uint64_t generation = handler_.GetLookupGeneration();
  if (generation != generation_ || generation == 0) {
    // A handler that keeps no generation is asked for every record.
    const auto* reader =
        generation == 0 ? nullptr
                        : QvSystem::QvBFindReader<QvSubSearchScreen>(handler_, "QvSubSearchScreen");
    direct_ = reader != nullptr && typeid(*reader) == typeid(QvSubSearchScreenReadFxn);
    generation_ = generation;
    runRecordSize_ = kNoRun;
    runType_ = nullptr;
  }
  if (direct_ && QvSystem::QvBNestingLevelFree()) {
    if (const std::uint64_t length = ScreenHeadAt(in_.Buffered(), in_.Available())) {
      in_.Consume(kScreenTagSize + 1);
      const QvBReturn result = ReadScreenBody(in_, screen, length);
      if (result == QvBReturn::Success) FollowRun(screen);
      return result;
    }
  }
  return QvSystem::QvBReadObject(in_, screen, handler_);
}

void QvSubSearchScreenRecordReader::FollowRun(const QvSubSearchScreen& screen) {
  if constexpr (std::endian::native != std::endian::little) return;
  const QvSubSearchScreenType* type = screen.GetScreenType();
  if (type == nullptr || type == runType_) return;
  const int id = type->GetType();
  if (id < 0 || id >= 8) return;
  // A body read whole asked the registry already, so this builds nothing.
  const KnownBody& known = KnownBodies()[id];
  if (known.type != type || known.bodySize < 10 + 32 || known.bodySize >= 0x80) return;
  static_assert(kRunHeadSize == kScreenTagSize + 1 + sizeof known.head);
  unsigned char head[kRunHeadSize];
  std::memcpy(head, kSubSearchScreenTagField, kScreenTagSize);
  head[kScreenTagSize] = static_cast<unsigned char>(0x80 | known.bodySize);
  std::memcpy(head + kScreenTagSize + 1, known.head, sizeof known.head);
  std::memcpy(&runHead_[0], head, 8);
  std::memcpy(&runHead_[1], head + 8, 8);
  std::memcpy(&runHead_[2], head + 16, 8);
  std::memcpy(&runHead_[3], head + kRunHeadSize - 8, 8);
  runType_ = type;
  runBits_ = known.bits;
  runBitBytes_ = known.bodySize - 10;
  runRecordSize_ = kRunHeadSize + runBitBytes_;
}

QvSystem::QvTypeId QvSubSearchScreenReadFxn::GetTypeId() const {
  return QvSystem::QvGetTypeId<QvSubSearchScreen>();
}

QvBReturn QvSubSearchScreenReadFxn::Read(QvPlatform::qvistream& in, QvSubSearchScreen& screen,
                                         std::uint64_t length, QvSystem::QvBinaryIOHandlerBase&) {
  return ReadScreenBody(in, screen, length);
}

QvSystem::QvTypeId QvSubSearchScreenWriteFxn::GetTypeId() const {
  return QvSystem::QvGetTypeId<QvSubSearchScreen>();
}

bool QvSubSearchScreenWriteFxn::Write(QvPlatform::qvostream& out, const QvSubSearchScreen& screen,
                                      QvSystem::QvBinaryIOHandlerBase&) {
  return WriteScreenRecord(out, screen, SubSearchScreenTagField());
}

unsigned QvPrimarySubSearchScreenTag() {
  static const unsigned tag = QvSystem::QvGetTag("QvPrimarySubSearchScreen");
  return tag;
}

const QvPrimarySubSearchScreen& QvGetDefaultPrimarySubSearchScreen() {
  static const QvPrimarySubSearchScreen screen{};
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
  return WriteScreenRecord(out, *screen, PrimarySubSearchScreenTagField());
}

bool QvRegisterSubSearchScreenIO(QvSystem::QvBinaryIOHandlerBase& handler) {
  bool ok = handler.AddReader(QvSubSearchScreenReadFxn());
  ok = handler.AddWriter(QvSubSearchScreenWriteFxn()) && ok;
  ok = QvRegisterBaseDataIO<QvSubSearchScreen>(handler, "QvBaseQvSubSearchScreen") && ok;
  ok = handler.AddReader(QvPrimarySubSearchScreenReadFxn()) && ok;
  ok = handler.AddWriter(QvPrimarySubSearchScreenWriteFxn()) && ok;
  return ok;
}

}  // namespace QvChem

// Screens in binary records: the body (big-endian type id, packed version and bit count, then
// the bit bytes, byte k holding bits 8k to 8k+7), the stand-alone "QvSubSearchScreen" record,
// a molecule's own screen as generic data and its "QvPrimarySubSearchScreen" record, and the
// setup function that registers the four function objects on a binary I/O handler.

#ifndef QV_CHEM_SCREENS_SCREEN_RECORDS_H
#define QV_CHEM_SCREENS_SCREEN_RECORDS_H

#include <cstddef>
#include <cstdint>
#include <cstring>  // the inline read of a record compares and copies fixed pieces

#include "chem/model/mol_base.h"
#include "chem/screens/screen.h"
#include "foundation/base.h"
#include "foundation/byte_stream.h"
#include "records/io_handler.h"
#include "records/record_reader.h"  // whether a level is free, for the inline read

namespace QvChem {

// A valid body holds at most 10 + 4 * 28 bytes; a length above 64 KiB is passed over in small
// pieces and read as IncorrectSize, so a corrupt length never sizes an allocation.
inline constexpr std::uint64_t kQvMaxScreenRecordBody = 65536;

// Writes tag, length and body. A screen without type has no type fields to write: nothing is
// written and the result is true. False when the stream fails.
bool QvWriteSubSearchScreen(QvPlatform::qvostream& out, const QvSubSearchScreen& screen,
                            const char* tag);
// Reads a body of length bytes. 0 leaves the screen as it was; an unknown type or version
// gives CheckFailed with the screen unchanged; a bit count other than the type's gives
// CheckFailed with the screen typed and clear; a short input, or a body shorter than its
// fields (head and whole bit block), gives IncorrectSize with the screen unchanged.
QvSystem::QvBReturn QvReadSubSearchScreen(QvPlatform::qvistream& in, QvSubSearchScreen& screen,
                                          std::uint64_t length);

class QvSubSearchScreenReadFxn : public QvSystem::QvReadFxn<QvSubSearchScreen> {
 public:
  const char* GetTag() const override { return "QvSubSearchScreen"; }
  QvSystem::QvTypeId GetTypeId() const override;
  QvSubSearchScreenReadFxn* CreateCopy() const override {
    return new QvSubSearchScreenReadFxn(*this);
  }
  QvSystem::QvBReturn Read(QvPlatform::qvistream& in, QvSubSearchScreen& screen,
                           std::uint64_t length, QvSystem::QvBinaryIOHandlerBase& handler) override;
};

class QvSubSearchScreenWriteFxn : public QvSystem::QvWriteFxn<QvSubSearchScreen> {
 public:
  const char* GetTag() const override { return "QvSubSearchScreen"; }
  QvSystem::QvTypeId GetTypeId() const override;
  QvSubSearchScreenWriteFxn* CreateCopy() const override {
    return new QvSubSearchScreenWriteFxn(*this);
  }
  bool Write(QvPlatform::qvostream& out, const QvSubSearchScreen& screen,
             QvSystem::QvBinaryIOHandlerBase& handler) override;
};

// Copies n >= 32 bit bytes of a screen body in 32-byte pieces of fixed size, the last one
// overlapping the one before, so that a screen's few dozen bytes take a handful of plain
// moves (a copy of variable size would become a call or a string move, slow to start).
inline void QvCopyScreenBitPieces(void* dst, const unsigned char* src, std::size_t n) {
  auto* out = static_cast<unsigned char*>(dst);
  for (std::size_t k = 0; k + 32 < n; k += 32) std::memcpy(out + k, src + k, 32);
  std::memcpy(out + n - 32, src + n - 32, 32);
}

// Reads the records of one stream into screens, each Read as QvBReadObject(in, screen,
// handler) would, with the handler's "QvSubSearchScreen" reader looked up once for as long as
// the handler's lookup generation stays: while it is the reader that
// QvRegisterSubSearchScreenIO registers, records of that tag are read without asking the
// handler. For one thread, like the stream.
class QvSubSearchScreenRecordReader {
 public:
  QvSubSearchScreenRecordReader(QvPlatform::qvistream& in, QvSystem::QvBinaryIOHandlerBase& handler)
      : in_(in), handler_(handler) {}

  // Stored screens come in runs of one type. A record of the run, held whole in the stream's
  // buffer and read into a screen of its type, is recognised by its fixed first bytes (tag
  // field, length, type, version and bit count) and read here, inline, by one comparison and
  // a copy of its bits; everything else is read by ReadAny.
  QvSystem::QvBReturn Read(QvSubSearchScreen& screen) {
    const unsigned char* record = in_.Buffered();
    if (in_.Available() >= runRecordSize_ && screen.GetScreenType() == runType_ &&
        screen.GetSize() == runBits_ && handler_.GetLookupGeneration() == generation_ &&
        StartsRun(record) && QvSystem::QvBNestingLevelFree()) {
      QvCopyScreenBitPieces(screen.GetWords(), record + kRunHeadSize, runBitBytes_);
      in_.Consume(runRecordSize_);
      return QvSystem::QvBReturn::Success;
    }
    return ReadAny(screen);
  }

 private:
  // Tag field, one-byte length and the body's fixed fields.
  static constexpr std::size_t kRunHeadSize = 19 + 1 + 10;
  // Above any buffered byte count: no run.
  static constexpr std::uint64_t kNoRun = ~std::uint64_t{0};

  QvSystem::QvBReturn ReadAny(QvSubSearchScreen& screen);
  // Takes the screen's type as the run's, when its records can be read inline.
  void FollowRun(const QvSubSearchScreen& screen);

  // The head's 30 bytes as four words, the last overlapping the third.
  bool StartsRun(const unsigned char* record) const {
    std::uint64_t word[4];
    std::memcpy(&word[0], record, 8);
    std::memcpy(&word[1], record + 8, 8);
    std::memcpy(&word[2], record + 16, 8);
    std::memcpy(&word[3], record + kRunHeadSize - 8, 8);
    return ((word[0] ^ runHead_[0]) | (word[1] ^ runHead_[1]) | (word[2] ^ runHead_[2]) |
            (word[3] ^ runHead_[3])) == 0;
  }

  QvPlatform::qvistream& in_;
  QvSystem::QvBinaryIOHandlerBase& handler_;
  // The lookup generation the answer below holds for; 0 before the first look-up.
  std::uint64_t generation_ = 0;
  bool direct_ = false;
  // The run, set only while direct_ holds for generation_.
  std::uint64_t runRecordSize_ = kNoRun;
  const QvSubSearchScreenType* runType_ = nullptr;
  std::uint64_t runBits_ = 0;
  std::uint64_t runBitBytes_ = 0;
  std::uint64_t runHead_[4] = {};
};

// The tag id of "QvPrimarySubSearchScreen", taken once.
unsigned QvPrimarySubSearchScreenTag();

// Reads a molecule's own screen; CheckFailed, passing the body over, when the molecule holds
// one already.
class QvPrimarySubSearchScreenReadFxn : public QvSystem::QvReadFxn<QvMolBase> {
 public:
  QvPrimarySubSearchScreenReadFxn() : tag_(QvPrimarySubSearchScreenTag()) {}
  const char* GetTag() const override { return "QvPrimarySubSearchScreen"; }
  QvSystem::QvTypeId GetTypeId() const override;
  QvPrimarySubSearchScreenReadFxn* CreateCopy() const override {
    return new QvPrimarySubSearchScreenReadFxn(*this);
  }
  QvSystem::QvBReturn Read(QvPlatform::qvistream& in, QvMolBase& mol, std::uint64_t length,
                           QvSystem::QvBinaryIOHandlerBase& handler) override;

 private:
  unsigned tag_;
};

// Writes nothing (and succeeds) for an invalid or multi-conformer molecule and for one
// without its own screen.
class QvPrimarySubSearchScreenWriteFxn : public QvSystem::QvWriteFxn<QvMolBase> {
 public:
  QvPrimarySubSearchScreenWriteFxn() : tag_(QvPrimarySubSearchScreenTag()) {}
  const char* GetTag() const override { return "QvPrimarySubSearchScreen"; }
  QvSystem::QvTypeId GetTypeId() const override;
  QvPrimarySubSearchScreenWriteFxn* CreateCopy() const override {
    return new QvPrimarySubSearchScreenWriteFxn(*this);
  }
  bool Write(QvPlatform::qvostream& out, const QvMolBase& mol,
             QvSystem::QvBinaryIOHandlerBase& handler) override;

 private:
  unsigned tag_;
};

// Stores the screen under tag: into an entry of that tag holding a primary screen, or as a
// new entry. False, after the data type mismatch warning, when the entry holds another type.
bool QvSetPrimarySubSearchScreenData(QvSystem::QvBaseImpl& store, unsigned tag,
                                     QvPrimarySubSearchScreen screen);
// 32 clear bits, no type.
const QvPrimarySubSearchScreen& QvGetDefaultPrimarySubSearchScreen();

// Registers the stand-alone reader and writer, the generic-data wrapper pair of screens
// ("QvBaseQvSubSearchScreen"), then the primary reader and writer. The
// molecule handler setup of chem/binary calls it on every handler it sets up, and its
// molecule writer writes the primary screen inside each molecule record.
bool QvRegisterSubSearchScreenIO(QvSystem::QvBinaryIOHandlerBase& handler);

}  // namespace QvChem

#endif

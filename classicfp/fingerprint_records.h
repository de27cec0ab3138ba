// Classic fingerprints in binary records: the "QvFingerPrint" record (a big-endian body of
// type code, version, key, bit count and bits), the "QvBaseQvFingerPrint" record that holds
// a fingerprint as generic data of another object, and the setup function that registers
// their readers and writers on every binary I/O handler.

#ifndef QV_CLASSICFP_FINGERPRINT_RECORDS_H
#define QV_CLASSICFP_FINGERPRINT_RECORDS_H

#include <cstdint>
#include <string>

#include "classicfp/fingerprint.h"
#include "foundation/base.h"
#include "records/io_handler.h"

namespace QvTanager {

// Writes one "QvFingerPrint" record. An untyped fingerprint has no code to write: false,
// after an error, with nothing written. Types without a current record form (the old and
// the unhashed codes) are written without a version after an error, as older readers did.
class QvFingerPrintWriteFxn : public QvSystem::QvWriteFxn<QvFingerPrint> {
 public:
  const char* GetTag() const override { return "QvFingerPrint"; }
  QvSystem::QvTypeId GetTypeId() const override;
  QvFingerPrintWriteFxn* CreateCopy() const override { return new QvFingerPrintWriteFxn(*this); }
  bool Write(QvPlatform::qvostream& out, const QvFingerPrint& fingerprint,
             QvSystem::QvBinaryIOHandlerBase& handler) override;
};

// Reads a "QvFingerPrint" body. A short body, or one that ends inside a field, gives
// IncorrectSize and leaves the fingerprint as it was.
class QvFingerPrintReadFxn : public QvSystem::QvReadFxn<QvFingerPrint> {
 public:
  const char* GetTag() const override { return "QvFingerPrint"; }
  QvSystem::QvTypeId GetTypeId() const override;
  QvFingerPrintReadFxn* CreateCopy() const override { return new QvFingerPrintReadFxn(*this); }
  QvSystem::QvBReturn Read(QvPlatform::qvistream& in, QvFingerPrint& fingerprint,
                           uint64_t length, QvSystem::QvBinaryIOHandlerBase& handler) override;
};

// A fingerprint entry of an object's generic data as one record of tag (normally
// "QvBaseQvFingerPrint"): the entry's name as a tag field, then the fingerprint's record.
// Entries of other kinds write nothing; a fingerprint that cannot be written writes nothing
// and gives false.
class QvFingerPrintDataWriteFxn : public QvSystem::QvWriteOneFxn {
 public:
  explicit QvFingerPrintDataWriteFxn(std::string tag) : tag_(std::move(tag)) {}
  const char* GetTag() const override { return tag_.c_str(); }
  QvSystem::QvTypeId GetTypeId() const override;
  QvFingerPrintDataWriteFxn* CreateCopy() const override {
    return new QvFingerPrintDataWriteFxn(*this);
  }
  bool Write(QvPlatform::qvostream& out, const QvSystem::QvBaseData& entry,
             QvSystem::QvBinaryIOHandlerBase& handler) override;

 private:
  std::string tag_;
};

// Reads such a record and appends the fingerprint to the object under the entry's name; a
// body holding the name alone appends a default fingerprint.
class QvFingerPrintDataReadFxn : public QvSystem::QvReadFxn<QvSystem::QvBase> {
 public:
  explicit QvFingerPrintDataReadFxn(std::string tag) : tag_(std::move(tag)) {}
  const char* GetTag() const override { return tag_.c_str(); }
  QvSystem::QvTypeId GetTypeId() const override;
  QvFingerPrintDataReadFxn* CreateCopy() const override {
    return new QvFingerPrintDataReadFxn(*this);
  }
  QvSystem::QvBReturn Read(QvPlatform::qvistream& in, QvSystem::QvBase& object, uint64_t length,
                           QvSystem::QvBinaryIOHandlerBase& handler) override;

 private:
  std::string tag_;
};

// Registers the record writer, the record reader, the entry writer and the entry reader, in
// that order; the default-initialiser list runs it on every new handler.
bool QvRegisterFingerPrintIO(QvSystem::QvBinaryIOHandlerBase& handler);

}  // namespace QvTanager

#endif

// Classic fingerprints in binary records: the "QvFingerPrint" record (a big-endian body of
// type code, version, key, bit count and bits), and the setup function that registers it on
// every binary I/O handler together with the "QvBaseQvFingerPrint" entry pair that holds a
// fingerprint as generic data of another object.

#ifndef QV_CLASSICFP_FINGERPRINT_RECORDS_H
#define QV_CLASSICFP_FINGERPRINT_RECORDS_H

#include <cstdint>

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

// Registers the record writer, the record reader, then the entry writer and reader of
// "QvBaseQvFingerPrint", in that order; the default-initialiser list runs it on every new
// handler.
bool QvRegisterFingerPrintIO(QvSystem::QvBinaryIOHandlerBase& handler);

}  // namespace QvTanager

#endif

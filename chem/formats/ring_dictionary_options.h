// The settings a ring dictionary is built with: four flags, a value that travels as generic
// data and in binary records ("Qv2DRingDictionaryCreatorOptions", and the generic-data record
// "QvBaseQv2DRingDictionaryCreatorOptions"), registered with every new binary I/O handler.

#ifndef QV_CHEM_FORMATS_RING_DICTIONARY_OPTIONS_H
#define QV_CHEM_FORMATS_RING_DICTIONARY_OPTIONS_H

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "records/annotation.h"  // the generic-data record templates specialised below
#include "records/io_handler.h"

namespace QvChem {

class Qv2DRingDictionaryCreatorOptions {
 public:
  static constexpr unsigned kSettingCount = 4;

  // Setting 1 false, settings 2 to 4 true.
  Qv2DRingDictionaryCreatorOptions();
  Qv2DRingDictionaryCreatorOptions(const Qv2DRingDictionaryCreatorOptions& other);
  Qv2DRingDictionaryCreatorOptions& operator=(const Qv2DRingDictionaryCreatorOptions& other);
  ~Qv2DRingDictionaryCreatorOptions();

  // Settings are numbered 1 to 4; other numbers read false and are not written.
  bool GetSetting(unsigned number) const;
  void SetSetting(unsigned number, bool value);

  bool operator==(const Qv2DRingDictionaryCreatorOptions& other) const;

 private:
  std::unique_ptr<std::array<bool, kSettingCount>> settings_;
};

}  // namespace QvChem

QV_CLASS_TYPE_NAME(QvChem::Qv2DRingDictionaryCreatorOptions)

namespace QvChem {

// The options' own record: the tag, length 4 and one byte per setting, 't' or 'f'.
class Qv2DRingDictionaryCreatorOptionsWriteFxn
    : public QvSystem::QvWriteFxn<Qv2DRingDictionaryCreatorOptions> {
 public:
  const char* GetTag() const override;
  QvSystem::QvTypeId GetTypeId() const override;
  Qv2DRingDictionaryCreatorOptionsWriteFxn* CreateCopy() const override;
  bool Write(QvPlatform::qvostream& out, const Qv2DRingDictionaryCreatorOptions& options,
             QvSystem::QvBinaryIOHandlerBase& handler) override;
};

// Reads four bytes: a setting is true exactly when its byte is 't'; bytes missing at the end
// of the data read as false, bytes after the fourth stay unread.
class Qv2DRingDictionaryCreatorOptionsReadFxn
    : public QvSystem::QvReadFxn<Qv2DRingDictionaryCreatorOptions> {
 public:
  const char* GetTag() const override;
  QvSystem::QvTypeId GetTypeId() const override;
  Qv2DRingDictionaryCreatorOptionsReadFxn* CreateCopy() const override;
  QvSystem::QvBReturn Read(QvPlatform::qvistream& in, Qv2DRingDictionaryCreatorOptions& options,
                           uint64_t length, QvSystem::QvBinaryIOHandlerBase& handler) override;
};

// Registers the options' writer and reader, then the generic-data writer and reader under
// "QvBaseQv2DRingDictionaryCreatorOptions"; true. Every new handler runs it.
bool QvRegisterRingDictionaryCreatorOptionsIO(QvSystem::QvBinaryIOHandlerBase& handler);

}  // namespace QvChem

namespace QvSystem {

// The generic-data record reader of the options. Unlike the shared template it refuses a
// body longer than what the stream still holds before allocating anything, and reads short
// bodies on the stack.
template <>
class QvBaseQvBReadFxn<QvChem::Qv2DRingDictionaryCreatorOptions> : public QvReadFxn<QvBase> {
 public:
  explicit QvBaseQvBReadFxn(std::string tag) : tag_(std::move(tag)) {}
  const char* GetTag() const override { return tag_.c_str(); }
  QvTypeId GetTypeId() const override { return QvGetTypeId<QvBase>(); }
  QvBaseQvBReadFxn* CreateCopy() const override { return new QvBaseQvBReadFxn(*this); }
  QvBReturn Read(QvPlatform::qvistream& in, QvBase& object, uint64_t length,
                 QvBinaryIOHandlerBase& handler) override;

 private:
  std::string tag_;
};

}  // namespace QvSystem

#endif

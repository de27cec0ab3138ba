/*
 * Keeps four flags and moves them through binary records in two forms. The options' own record is
 * a tag, a length and one byte per flag; the generic-data record wraps a datum name followed by an
 * options object. A static initialiser registers the readers and writers of both forms as a
 * default for handlers. The generic reader brings the whole body into memory first, then parses
 * the name and the value from that copy and attaches the result to the object.
 */
#include "chem/formats/ring_dictionary_options.h"

#include <vector>

#include "foundation/scratch_array.h"  // the stack allocation limit
#include "records/record_framing.h"
#include "records/record_reader.h"

namespace QvChem {

namespace {

constexpr char kOptionsTag[] = "Qv2DRingDictionaryCreatorOptions";
constexpr char kOptionsDataTag[] = "QvBaseQv2DRingDictionaryCreatorOptions";
constexpr unsigned char kTrue = 't';
constexpr unsigned char kFalse = 'f';

}  // namespace

// The declared copy operations suppress the implicit moves, so std::move on an options value
// copies it. The pointer therefore never becomes null, and the other methods dereference it
// unchecked.
Qv2DRingDictionaryCreatorOptions::Qv2DRingDictionaryCreatorOptions()
    : settings_(std::make_unique<std::array<bool, kSettingCount>>(
          std::array<bool, kSettingCount>{false, true, true, true})) {}

Qv2DRingDictionaryCreatorOptions::Qv2DRingDictionaryCreatorOptions(
    const Qv2DRingDictionaryCreatorOptions& other)
    : settings_(std::make_unique<std::array<bool, kSettingCount>>(*other.settings_)) {}

// Copies the flags into the existing array, so the two objects never share storage and assignment
// to itself changes nothing.
Qv2DRingDictionaryCreatorOptions& Qv2DRingDictionaryCreatorOptions::operator=(
    const Qv2DRingDictionaryCreatorOptions& other) {
  *settings_ = *other.settings_;
  return *this;
}

Qv2DRingDictionaryCreatorOptions::~Qv2DRingDictionaryCreatorOptions() = default;

// The range test comes first and guards the index: 0 gives false without touching the array, and 4
// reads element 3.
bool Qv2DRingDictionaryCreatorOptions::GetSetting(unsigned number) const {
  return number >= 1 && number <= kSettingCount && (*settings_)[number - 1];
}

void Qv2DRingDictionaryCreatorOptions::SetSetting(unsigned number, bool value) {
  if (number >= 1 && number <= kSettingCount) (*settings_)[number - 1] = value;
}

// Compares the flags, not the pointers, so separately made options with equal settings are equal.
bool Qv2DRingDictionaryCreatorOptions::operator==(const Qv2DRingDictionaryCreatorOptions& other) const {
  return *settings_ == *other.settings_;
}

const char* Qv2DRingDictionaryCreatorOptionsWriteFxn::GetTag() const { return kOptionsTag; }
QvSystem::QvTypeId Qv2DRingDictionaryCreatorOptionsWriteFxn::GetTypeId() const {
  return QvSystem::QvGetTypeId<Qv2DRingDictionaryCreatorOptions>();
}
Qv2DRingDictionaryCreatorOptionsWriteFxn* Qv2DRingDictionaryCreatorOptionsWriteFxn::CreateCopy() const {
  return new Qv2DRingDictionaryCreatorOptionsWriteFxn(*this);
}

bool Qv2DRingDictionaryCreatorOptionsWriteFxn::Write(QvPlatform::qvostream& out,
                                                     const Qv2DRingDictionaryCreatorOptions& options,
                                                     QvSystem::QvBinaryIOHandlerBase&) {
  // Default options give the bytes f, t, t, t. The length written after the tag counts these four
  // bytes alone.
  unsigned char body[Qv2DRingDictionaryCreatorOptions::kSettingCount];
  for (unsigned k = 0; k < Qv2DRingDictionaryCreatorOptions::kSettingCount; ++k)
    body[k] = options.GetSetting(k + 1) ? kTrue : kFalse;
  QvSystem::QvBWriteTag(out, kOptionsTag);
  QvSystem::QvBWriteDataLength64(out, uint64_t{sizeof body});
  out.write(body, sizeof body);
  return true;
}

const char* Qv2DRingDictionaryCreatorOptionsReadFxn::GetTag() const { return kOptionsTag; }
QvSystem::QvTypeId Qv2DRingDictionaryCreatorOptionsReadFxn::GetTypeId() const {
  return QvSystem::QvGetTypeId<Qv2DRingDictionaryCreatorOptions>();
}
Qv2DRingDictionaryCreatorOptionsReadFxn* Qv2DRingDictionaryCreatorOptionsReadFxn::CreateCopy() const {
  return new Qv2DRingDictionaryCreatorOptionsReadFxn(*this);
}

QvSystem::QvBReturn Qv2DRingDictionaryCreatorOptionsReadFxn::Read(
    QvPlatform::qvistream& in, Qv2DRingDictionaryCreatorOptions& options, uint64_t,
    QvSystem::QvBinaryIOHandlerBase&) {
  // Every setting is overwritten, so defaults do not show through a short body: the two bytes t, t
  // leave settings 1 and 2 true and 3 and 4 false, although 3 and 4 default to true.
  for (unsigned k = 1; k <= Qv2DRingDictionaryCreatorOptions::kSettingCount; ++k) {
    unsigned char byte = 0;
    const bool read = QvSystem::QvReadBigEndianBlock(in, &byte, 1, 1) == 1;
    options.SetSetting(k, read && byte == kTrue);
  }
  return QvSystem::QvBReturn::Success;
}

bool QvRegisterRingDictionaryCreatorOptionsIO(QvSystem::QvBinaryIOHandlerBase& handler) {
  handler.AddWriter(Qv2DRingDictionaryCreatorOptionsWriteFxn());
  handler.AddReader(Qv2DRingDictionaryCreatorOptionsReadFxn());
  QvSystem::QvAddBaseDataIO<Qv2DRingDictionaryCreatorOptions>(handler, kOptionsDataTag);
  return true;
}

namespace {
// The comma expression registers the function during static initialisation; the constant exists
// only to make that call happen.
[[maybe_unused]] const bool kRegistered =
    (QvSystem::QvAddDefaultInitializer(&QvRegisterRingDictionaryCreatorOptionsIO), true);
}  // namespace

}  // namespace QvChem

namespace QvSystem {

// IncorrectSize means the body could not be had in full. An empty body, or one without a usable
// name, is a Success that adds nothing to the object.
QvBReturn QvBaseQvBReadFxn<QvChem::Qv2DRingDictionaryCreatorOptions>::Read(
    QvPlatform::qvistream& in, QvBase& object, uint64_t length, QvBinaryIOHandlerBase& handler) {
  using Options = QvChem::Qv2DRingDictionaryCreatorOptions;
  if (length == 0) return QvBReturn::Success;
  // A length beyond the stream's end is refused before anything is allocated.
  if (in.IsSizeKnown()) {
    // At position 100 of 110 bytes, 10 remain, so a length of 11 is refused. An unknown position
    // or one past the end counts as nothing left, which also keeps the subtraction from wrapping.
    const int64_t at = in.tell();
    const uint64_t remaining =
        at >= 0 && static_cast<uint64_t>(at) < in.GetCachedSize() ? in.GetCachedSize() - at : 0;
    if (length > remaining) return QvBReturn::IncorrectSize;
  }
  constexpr uint64_t kSlack = 16;
  unsigned char stackBody[4096];
  std::vector<unsigned char> heapBody;
  // Points at whichever buffer holds the body; both are declared at function level so that they
  // outlive the stream opened over them.
  const unsigned char* body = stackBody;
  if (length + kSlack <= sizeof stackBody && length + kSlack <= QvGetStackAllocLimit()) {
    if (in.read(stackBody, length) != length) return QvBReturn::IncorrectSize;
  } else {
    // Streams of unknown size are read in steps that grow with what arrives.
    if (!QvBReadBytes(in, length, heapBody)) return QvBReturn::IncorrectSize;
    body = heapBody.data();
  }
  // Parsing from a separate stream confines the name and value to this body, and leaves the outer
  // stream just past the record whatever the parsing gives.
  auto bodyStream = std::make_unique<QvPlatform::qvisstream>();
  if (!bodyStream->openstring(body, length, false)) return QvBReturn::Success;
  char name[kQvBTagBufferSize];
  if (!QvBReadTag(*bodyStream, name)) {
    // The tag reader refuses a tag that ends the data but leaves its name: the name alone
    // stands for default options.
    if (QvBAtEnd(*bodyStream) && name[0] != '\0') object.AddData<Options>(name, Options());
    return QvBReturn::Success;
  }
  // Filled locally and attached only on Success, so a value that failed partway never reaches the
  // object; the failure code goes back to the caller.
  Options value;
  const QvBReturn result = QvBReadObject<Options>(*bodyStream, value, handler);
  if (result == QvBReturn::Success) object.AddData<Options>(name, std::move(value));
  return result;
}

}  // namespace QvSystem

#include "fp/core/classic_conversion.h"

#include <algorithm>
#include <new>  // std::bad_alloc when the bit vector cannot grow
#include <stdexcept>

#include "classicfp/fingerprint.h"
#include "classicfp/fp_type_lookup.h"
#include "foundation/string_utils.h"

namespace QvFP {

namespace {

constexpr const char* kSourceName = "Trelvan";

// Fingerprints are converted in runs of one type, and writing and reading a type's string
// costs more than a conversion, so each thread keeps the texts of the last type it described
// and the type of the last string it resolved. Type objects live as long as the process, so their
// addresses are safe keys. Only results that came without a message are kept, so that
// every conversion reports what an uncached one would.
struct TypeTexts {
  const QvTanager::QvFPTypeBase* type = nullptr;
  std::string type_string;
  std::string version;
  std::string parameters;
};
thread_local TypeTexts t_lastTexts;

struct ResolvedType {
  std::string type_string;
  const QvTanager::QvFPTypeBase* type = nullptr;
};
thread_local ResolvedType t_lastResolved;

// Formatting warns about reserved key bits and reading the parameters back warns when the
// string is refused; neither can happen otherwise.
bool DescribedSilently(const QvTanager::QvFPTypeBase* type, const std::string& parameters) {
  std::uint64_t key = 0;
  const bool keyed = QvTanager::QvGetFPTypeKey(type, key);
  const int code = type->GetFPType();
  const bool unhashed = code >= QvTanager::QvFPTypeCode::UnhashedPath;
  const std::uint64_t reserved =
      unhashed ? QvTanager::kQvFPUnhashedReservedBits : QvTanager::kQvFPHashedReservedBits;
  return (!keyed || (key & reserved) == 0) && (unhashed || !parameters.empty());
}

const TypeTexts& TextsOf(const QvTanager::QvFPTypeBase* type) {
  if (t_lastTexts.type == type) return t_lastTexts;
  TypeTexts texts;
  texts.type_string = type->GetFPTypeString();
  texts.version = QvTanager::QvFPVersionToString(type->GetVersion());
  texts.parameters = classic_fingerprint_parameters(type);
  texts.type = DescribedSilently(type, texts.parameters) ? type : nullptr;
  t_lastTexts = std::move(texts);
  return t_lastTexts;
}

const QvTanager::QvFPTypeBase* TypeOfString(const std::string& type_string) {
  if (t_lastResolved.type != nullptr && t_lastResolved.type_string == type_string)
    return t_lastResolved.type;
  const QvTanager::QvFPTypeBase* type = QvTanager::QvGetFPType(type_string);
  if (type != nullptr) t_lastResolved = {type_string, type};  // a found type is reported by nothing
  return type;
}

}  // namespace

std::string classic_fingerprint_parameters(const QvTanager::QvFPTypeBase* type) {
  if (type == nullptr) return "";
  const QvTanager::QvFPTypeParameters parameters(type);
  if (!parameters.IsValid()) return "";
  return QvSystem::QvFormatString(
      "fptype=%u;version=%u;numbits=%u;mindist=%u;maxdist=%u;atomtypes=%u;bondtypes=%u",
      static_cast<unsigned>(parameters.GetFPType()), unsigned{parameters.GetVersion()},
      parameters.GetNumBits(), parameters.GetMinSize(), parameters.GetMaxSize(),
      static_cast<unsigned>(parameters.GetAtomType()),
      static_cast<unsigned>(parameters.GetBondType()));
}

FingerprintSpec spec_from_classic_fingerprint(const QvTanager::QvFingerPrint& fingerprint) {
  FingerprintSpec spec;
  spec.size_bits = fingerprint.GetSize();
  spec.value_type = FingerprintValueType::Binary;
  spec.source_name = kSourceName;
  const QvTanager::QvFPTypeBase* type = fingerprint.GetFPTypeBase();
  if (type == nullptr) {
    spec.source_type = "QvFingerPrint";
    return spec;
  }
  const TypeTexts& texts = TextsOf(type);
  spec.source_type = texts.type_string;
  spec.source_version = texts.version;
  spec.parameters = texts.parameters;
  spec.has_source_type_id = true;
  spec.source_type_id = static_cast<std::uint32_t>(type->GetFPType());
  return spec;
}

QvFP FromQvFingerPrint(const QvTanager::QvFingerPrint& fingerprint) {
  FingerprintSpec spec = spec_from_classic_fingerprint(fingerprint);
  std::vector<std::uint64_t> words(DenseWordCount(spec.size_bits), 0);
  // Two classic 32-bit words make one dense word; the classic storage has one word even
  // for fewer than 32 bits, so only the words the size covers are read.
  const std::uint32_t* classic = fingerprint.GetWords();
  const std::uint64_t classicWords = (spec.size_bits + 31) / 32;
  for (std::uint64_t i = 0; i < classicWords; ++i)
    words[i / 2] |= std::uint64_t{classic[i]} << (32 * (i % 2));
  return QvFP(std::move(spec), std::move(words));
}

std::vector<std::uint8_t> dense_words_to_bytes(const QvFP& fingerprint) {
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>((fingerprint.SizeBits() + 7) / 8));
  const std::vector<std::uint64_t>& words = fingerprint.Words();
  // A value moved from keeps its size but not its words; the missing words read as zero.
  const std::size_t stored = std::min(bytes.size(), words.size() * 8);
  for (std::size_t i = 0; i < stored; ++i)
    bytes[i] = static_cast<std::uint8_t>(words[i / 8] >> (8 * (i % 8)));
  return bytes;
}

const QvTanager::QvFPTypeBase* classic_type_from_spec(const FingerprintSpec& spec) {
  // The classic bit vector holds at most INT_MAX bits; refusing more here keeps a typed
  // fingerprint of the wrong size from being handed back.
  if (spec.size_bits > QvSystem::QvBitVector::kMaxSize)
    throw std::invalid_argument("QvFingerPrint cannot store this many bits.");
  if (spec.value_type != FingerprintValueType::Binary)
    throw std::invalid_argument("Only binary QvFP fingerprints can be exported to QvFingerPrint.");
  if (spec.source_name != kSourceName)
    throw std::invalid_argument("QvFP spec does not contain Trelvan fingerprint type metadata.");

  const QvTanager::QvFPTypeBase* type = nullptr;
  if (!spec.source_type.empty()) {
    type = TypeOfString(spec.source_type);
  } else if (spec.has_source_type_id) {
    type = QvTanager::QvGetFPType(spec.source_type_id, false, 0);
  }
  if (type == nullptr)
    throw std::invalid_argument("Trelvan fingerprint type metadata could not be resolved.");
  return type;
}

QvTanager::QvFingerPrint ToQvFingerPrint(const QvFP& fingerprint) {
  const FingerprintSpec& spec = fingerprint.Spec();
  const QvTanager::QvFPTypeBase* type = classic_type_from_spec(spec);

  QvTanager::QvFingerPrint classic;
  const std::vector<std::uint8_t> bytes = dense_words_to_bytes(fingerprint);
  if (classic.GetSize() != spec.size_bits &&
      !classic.SetSize(static_cast<unsigned>(spec.size_bits)))
    throw std::bad_alloc();
  classic.SetBitBytes(bytes.data(), bytes.size());
  classic.SetFPTypeBase(type);
  return classic;
}

}  // namespace QvFP

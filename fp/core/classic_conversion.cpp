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
  spec.source_type = type->GetFPTypeString();
  spec.source_version = QvTanager::QvFPVersionToString(type->GetVersion());
  spec.parameters = classic_fingerprint_parameters(type);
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
    type = QvTanager::QvGetFPType(spec.source_type);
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
  if (classic.GetSize() != spec.size_bits && !classic.SetSize(static_cast<unsigned>(spec.size_bits)))
    throw std::bad_alloc();
  classic.SetBitBytes(bytes.data(), bytes.size());
  classic.SetFPTypeBase(type);
  return classic;
}

}  // namespace QvFP

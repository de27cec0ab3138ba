/*
 * Checks the conversion between a classic bit fingerprint and a dense one stored in 64-bit words,
 * in both directions. FromQvFingerPrint turns a classic input into words plus a spec holding the
 * type's text, version, parameters and numeric code; ToQvFingerPrint has to find the same type
 * again from that spec. Refusals are checked by exception type and message, and stderr is captured
 * where a type lookup or type formatting prints warnings. Limits on huge sizes are tested through
 * classic_type_from_spec, which takes a bare spec, so no fingerprint of that size has to be built.
 */
#include "fp/core/classic_conversion.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "classicfp/fingerprint.h"
#include "classicfp/fp_type_lookup.h"
#include "foundation/error_handler.h"
#include "throws.h"

namespace {

using QvFPTest::Throws;
using QvTanager::QvFingerPrint;

class ClassicConversion : public testing::Test {};

// The size is set before the bits because a new classic fingerprint has 32 bits, and bit 69 of a
// 70-bit one would lie outside it. A null type is accepted and gives an untyped fingerprint.
QvFingerPrint Classic(unsigned size, const std::vector<unsigned>& on,
                      const QvTanager::QvFPTypeBase* type) {
  QvFingerPrint fp;
  fp.SetSize(size);
  for (unsigned bit : on) fp.SetBitOn(bit);
  fp.SetFPTypeBase(type);
  return fp;
}

// The source name marks the spec as exportable; specs with another name, or none, are refused
// before anything else is looked at. Type text and type code stay unset, so each test adds just
// the part it is about.
QvFP::FingerprintSpec TrelvanSpec(std::uint64_t size) {
  QvFP::FingerprintSpec spec;
  spec.size_bits = size;
  spec.source_name = "Trelvan";
  return spec;
}

TEST_F(ClassicConversion, SpecsNameTheClassicType) {
  struct Case {
    const QvTanager::QvFPTypeBase* type;
    const char* version;
    const char* parameters;
  };
  // The version text comes from the hex digits of the version number: the first digit, the next
  // two, then the last. So 8224 is 0x2020 and gives 2.2.0, while 4128 is 0x1020 and gives 1.2.0.
  const Case cases[] = {
      {QvTanager::QvGetFPType(102), "2.0.0",
       "fptype=102;version=8192;numbits=4096;mindist=0;maxdist=5;atomtypes=191;bondtypes=3"},
      {QvTanager::QvGetFPType(104), "2.0.0",
       "fptype=104;version=8192;numbits=4096;mindist=0;maxdist=5;atomtypes=4239;bondtypes=1"},
      {QvTanager::QvGetFPTreeType(0x1020, 512, 1, 3, 63, 1), "1.2.0",
       "fptype=105;version=4128;numbits=512;mindist=1;maxdist=3;atomtypes=63;bondtypes=1"},
      // MACCS 166 and Lingo give only code, version and (for MACCS) 166 bits.
      {QvTanager::QvGetFPType(101), "2.2.0",
       "fptype=101;version=8224;numbits=166;mindist=0;maxdist=0;atomtypes=0;bondtypes=0"},
      {QvTanager::QvGetFPType(103), "2.0.0",
       "fptype=103;version=8192;numbits=0;mindist=0;maxdist=0;atomtypes=0;bondtypes=0"},
      // The unhashed kinds have no parameters that read back.
      {QvTanager::QvGetFPType(9001), "2.0.0", ""},
  };
  for (const Case& c : cases) {
    const std::string text = c.type->GetFPTypeString();
    SCOPED_TRACE(text);
    // 70 bits need two words, and bit 69 falls in the second. The size differs from the numbits of
    // the types in the table, so the check on size_bits shows that it comes from the fingerprint
    // and not from its type.
    const QvFP::QvFP dense = QvFP::FromQvFingerPrint(Classic(70, {1, 69}, c.type));
    const QvFP::FingerprintSpec& spec = dense.Spec();
    EXPECT_EQ(spec.size_bits, 70u);
    EXPECT_EQ(spec.value_type, QvFP::FingerprintValueType::Binary);
    EXPECT_EQ(spec.source_name, "Trelvan");
    EXPECT_EQ(spec.source_type, text);
    EXPECT_EQ(spec.source_version, c.version);
    EXPECT_EQ(spec.parameters, c.parameters);
    EXPECT_TRUE(spec.has_source_type_id);
    EXPECT_EQ(spec.source_type_id, static_cast<std::uint32_t>(c.type->GetFPType()));
  }

  // Without a type the spec falls back to the class name as source type and sets no type code.
  // That text does not resolve to a type, so such a fingerprint can be imported but not exported
  // again.
  const QvFP::QvFP untyped = QvFP::FromQvFingerPrint(Classic(8, {3}, nullptr));
  EXPECT_EQ(untyped.Spec().source_type, "QvFingerPrint");
  EXPECT_EQ(untyped.Spec().source_version, "");
  EXPECT_EQ(untyped.Spec().parameters, "");
  EXPECT_FALSE(untyped.Spec().has_source_type_id);
  EXPECT_EQ(untyped.Spec().source_type_id, 0u);
  EXPECT_TRUE(Throws<std::invalid_argument>([&] { QvFP::ToQvFingerPrint(untyped); },
                                            "Trelvan fingerprint type metadata could not be resolved."));
}

TEST_F(ClassicConversion, BitsKeepTheirPositions) {
  // Classic byte 1 holds bit 9: bit 9 of dense word 0.
  const QvFP::QvFP ten = QvFP::FromQvFingerPrint(Classic(10, {9}, QvTanager::QvGetFPType(102)));
  ASSERT_EQ(ten.WordCount(), 1u);
  EXPECT_EQ(ten.Word(0), std::uint64_t{1} << 9);
  EXPECT_EQ(ten.CountOnBits(), 1u);

  // Random bits of sizes around the word boundaries of both sides, both ways.
  std::mt19937 random(7);
  for (unsigned size : {1u, 31u, 32u, 33u, 63u, 64u, 65u, 166u, 1000u, 4096u}) {
    SCOPED_TRACE(size);
    QvFingerPrint classic = Classic(size, {}, QvTanager::QvGetFPType(104));
    std::vector<unsigned> on;
    for (unsigned bit = 0; bit < size; ++bit) {
      if (random() % 3 == 0) {
        classic.SetBitOn(bit);
        on.push_back(bit);
      }
    }
    const QvFP::QvFP dense = QvFP::FromQvFingerPrint(classic);
    ASSERT_EQ(dense.WordCount(), QvFP::DenseWordCount(size));
    // The right total together with each expected bit being on proves that no other bit is on.
    EXPECT_EQ(dense.CountOnBits(), on.size());
    for (unsigned bit : on) EXPECT_TRUE(dense.TestBit(bit)) << bit;
    // Comparing the whole byte arrays also covers their length and byte order.
    EXPECT_EQ(QvFP::dense_words_to_bytes(dense), classic.GetBitBytes());

    const QvFingerPrint back = QvFP::ToQvFingerPrint(dense);
    EXPECT_EQ(back, classic);
    // The type comes back from its string: the same shared object.
    EXPECT_EQ(back.GetFPTypeBase(), classic.GetFPTypeBase());
  }
}

TEST_F(ClassicConversion, ZeroBitsStayZeroBits) {
  // Type 101 names 166 bits in its parameters, yet the size of 0 stored in the spec must win on
  // the way back.
  const QvFP::QvFP dense = QvFP::FromQvFingerPrint(Classic(0, {}, QvTanager::QvGetFPType(101)));
  EXPECT_EQ(dense.SizeBits(), 0u);
  EXPECT_EQ(dense.WordCount(), 0u);
  const QvFingerPrint back = QvFP::ToQvFingerPrint(dense);
  EXPECT_EQ(back.GetSize(), 0u);  // not the 32 bits of a new classic fingerprint
  EXPECT_EQ(back.GetFPTypeBase(), QvTanager::QvGetFPType(101));
}

TEST_F(ClassicConversion, TypesResolveFromTheStringOrElseTheCode) {
  // The source type text is left empty here, so the code 104 decides. The result keeps the 16 bits
  // of the spec and does not take the 4096 of the type.
  QvFP::FingerprintSpec byCode = TrelvanSpec(16);
  byCode.has_source_type_id = true;
  byCode.source_type_id = 104;
  const QvFingerPrint circular = QvFP::ToQvFingerPrint(QvFP::QvFP(byCode));
  EXPECT_EQ(circular.GetFPTypeBase(), QvTanager::QvGetFPType(104));
  EXPECT_EQ(circular.GetSize(), 16u);

  // A string that does not resolve is not rescued by a valid code.
  QvFP::FingerprintSpec badString = byCode;
  badString.source_type = "Circular,ver=1.0.0";
  std::string printed;
  // The failed lookup prints a warning as well as causing the exception, so the capture must start
  // before the call and be read after it.
  testing::internal::CaptureStderr();
  EXPECT_TRUE(Throws<std::invalid_argument>([&] { QvFP::ToQvFingerPrint(QvFP::QvFP(badString)); },
                                            "Trelvan fingerprint type metadata could not be resolved."));
  printed = testing::internal::GetCapturedStderr();
  EXPECT_NE(printed.find("QvGetFPType() invalid fingerprint type string"), std::string::npos);

  QvFP::FingerprintSpec badCode = TrelvanSpec(16);
  badCode.has_source_type_id = true;
  badCode.source_type_id = 7;
  testing::internal::CaptureStderr();
  EXPECT_TRUE(Throws<std::invalid_argument>([&] { QvFP::ToQvFingerPrint(QvFP::QvFP(badCode)); },
                                            "Trelvan fingerprint type metadata could not be resolved."));
  // The text is not checked here, but the capture still has to be ended: gtest allows one stderr
  // capture at a time.
  testing::internal::GetCapturedStderr();
}

// Runs of one type reuse its texts; what a conversion reports must not depend on that.
TEST_F(ClassicConversion, EveryConversionReportsWhatItMeets) {
  // Formatting this type prints a warning, which makes it visible how many times one conversion
  // formats it.
  const QvTanager::QvFPTypeBase* reserved =
      QvTanager::QvGetFPPathTypeByKey(0x2000, (std::uint64_t{1} << 40) | 0x01000000BF030005ull);
  const QvTanager::QvFPTypeBase* plain = QvTanager::QvGetFPType(102);
  QvFP::FingerprintSpec unresolved = TrelvanSpec(8);
  unresolved.source_type = "Path,ver=2.0.0";
  // The second pass meets types that were already converted, and must still print the same four
  // lines. The plain type prints nothing and ends the run of the reserved one.
  for (int pass = 0; pass < 2; ++pass) {
    testing::internal::CaptureStderr();
    const QvFP::QvFP dense = QvFP::FromQvFingerPrint(Classic(8, {1}, reserved));
    QvFP::FromQvFingerPrint(Classic(8, {1}, plain));
    EXPECT_THROW(QvFP::ToQvFingerPrint(QvFP::QvFP(unresolved)), std::invalid_argument);
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(printed,
              "Warning: Unrecognised data in QvFPPathType!\n"
              "Warning: Unrecognised data in QvFPPathType!\n"  // formatted again for the parameters
              "Warning: Size cannot be initialized for `Path` type!\n"
              "Warning: QvGetFPType() invalid fingerprint type string\n")
        << "pass " << pass;
    // Formatting the reserved type once more would print its warning again, now outside the
    // capture, so errors are silenced for the rest of this pass.
    const QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Silent);
    EXPECT_EQ(dense.Spec().source_type, reserved->GetFPTypeString());
  }
}

TEST_F(ClassicConversion, ExportRefusalsComeFirstAndInOrder) {
  // This spec is binary and of modest size, so its source name is the one thing that can get it
  // refused.
  QvFP::FingerprintSpec generator;
  generator.size_bits = 2048;
  generator.source_name = "RDKit-compatible";
  generator.source_type = "Morgan";
  QvFP::FingerprintSpec counted = TrelvanSpec(64);
  counted.value_type = QvFP::FingerprintValueType::Counted;
  QvFP::FingerprintSpec huge = counted;  // the size is refused before the value type
  // This is 2 to the power 32, which would become 0 if cut to 32 bits.
  huge.size_bits = 4294967296ull;
  // A classic bit vector holds INT_MAX bits at most: anything above is refused before a
  // fingerprint of the wrong size could be built.
  QvFP::FingerprintSpec aboveIntMax = TrelvanSpec(2147483648ull);
  // With a type text that resolves and a binary value type, only the size of 2147483648, one above
  // INT_MAX, is left to cause the refusal.
  aboveIntMax.source_type = QvTanager::QvGetFPType(102)->GetFPTypeString();

  struct Case {
    const char* why;
    QvFP::FingerprintSpec spec;
    const char* message;
  };
  const Case cases[] = {
      {"generator", generator, "QvFP spec does not contain Trelvan fingerprint type metadata."},
      {"no source", QvFP::FingerprintSpec{}, "QvFP spec does not contain Trelvan fingerprint type metadata."},
      {"counted", counted, "Only binary QvFP fingerprints can be exported to QvFingerPrint."},
      {"beyond 32 bits", huge, "QvFingerPrint cannot store this many bits."},
      {"beyond INT_MAX", aboveIntMax, "QvFingerPrint cannot store this many bits."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // No dense fingerprint holds such specs; their refusal is that of the spec.
    EXPECT_TRUE(Throws<std::invalid_argument>([&] { QvFP::classic_type_from_spec(c.spec); }, c.message));
  }
  QvFP::QvFP dense(generator);
  EXPECT_TRUE(Throws<std::invalid_argument>([&] { QvFP::ToQvFingerPrint(dense); },
                                            "QvFP spec does not contain Trelvan fingerprint type metadata."));
  QvFP::FingerprintSpec largest = aboveIntMax;
  // The limit itself is accepted. Asking for the type alone avoids allocating the 256 MiB that so
  // many bits would take.
  largest.size_bits = 2147483647;
  EXPECT_EQ(QvFP::classic_type_from_spec(largest), QvTanager::QvGetFPType(102));
}

}  // namespace

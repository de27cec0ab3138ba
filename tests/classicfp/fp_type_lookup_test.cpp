/*
 * Checks how fingerprint types are looked up by numeric code and by type string, down to the
 * identity of the returned object. A type string first gets a code from its prefix, then its
 * parameters are parsed and its version is compared with the current one, so a refusal can come
 * from any of these steps with its own warnings. Lookups that describe the same parameters must
 * return the same pointer, also when the threads of the last test ask at once. The tests capture
 * the printed warnings and compare them as exact text, so rewording a message breaks them.
 */
#include "classicfp/fp_type_lookup.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "classic_test_util.h"
#include "classicfp/fp_types.h"

namespace {

using namespace QvTanager;
using QvClassicTest::Warned;
using QvClassicTest::Warnings;

class FPTypeLookup : public QvClassicTest::ClassicTest {};

const char kDefaultPath[] =
    "Path,ver=2.0.0,size=4096,bonds=0-5,atype=AtmNum|Arom|Chiral|FCharge|HvyDeg|Hyb|EqHalo,"
    "btype=Order|Chiral";

TEST_F(FPTypeLookup, CurrentVersionsAndCodesFromStrings) {
  struct Case {
    unsigned code;
    std::uint16_t version;
  };
  // The version packs one component per hex digit, with the major number in the top digit: 2.2.0
  // is 0x2020 and 2.0.0 is 0x2000. Codes 1 to 3 have the version 0.
  for (const Case& c : {Case{101, 0x2020}, Case{102, 0x2000}, Case{103, 0x2000}, Case{104, 0x2000},
                        Case{105, 0x2000}, Case{9000, 0x2000}, Case{9001, 0x2000},
                        Case{9002, 0x2000}, Case{1, 0}, Case{2, 0}, Case{3, 0}}) {
    EXPECT_EQ(QvGetFingerPrintVersion(c.code), c.version) << c.code;
  }
  // Starts at 1 so that the 0 expected below can only have been written by the call.
  std::uint16_t version = 1;
  EXPECT_EQ(Warnings([&] { version = QvGetFingerPrintVersion(7); }),
            Warned("QvGetFingerPrintVersion : unknown fingerprint type!"));
  EXPECT_EQ(version, 0);

  // Prefixes are tested in a fixed order, so "UHPath" is not taken for "Path".
  EXPECT_EQ(QvGetFPTypeCode("MACCS166,ver=2.2.0"), 101);
  EXPECT_EQ(QvGetFPTypeCode("Lingo"), 103);
  // Only the start of the text is compared, so "Pathway" still gets the Path code here. It is the
  // parser that refuses it later, as the TypeStrings test shows.
  EXPECT_EQ(QvGetFPTypeCode("Pathway"), 102);
  EXPECT_EQ(QvGetFPTypeCode("Circular"), 104);
  EXPECT_EQ(QvGetFPTypeCode("Tree,"), 105);
  EXPECT_EQ(QvGetFPTypeCode("UHPath"), 9000);
  EXPECT_EQ(QvGetFPTypeCode("UHCircular"), 9001);
  EXPECT_EQ(QvGetFPTypeCode("UHTree"), 9002);
  // The kind must come first and in the right case; otherwise the code is 0.
  EXPECT_EQ(QvGetFPTypeCode("ver=2.0.0,Path"), 0);
  EXPECT_EQ(QvGetFPTypeCode("path"), 0);
}

TEST_F(FPTypeLookup, TypeStrings) {
  struct Case {
    const char* text;
    bool found;
    // Exact text of the warnings the lookup prints, empty when it must stay silent.
    std::string printed;
  };
  // "MACCS166" alone parses with version 0, which is not the current one, so it is refused as old.
  // The comparison is for equality: Lingo 2.2.0 is refused with the same message although it is
  // above 2.0.0. A broken "Pathway" brings a warning from the parser and one from the lookup,
  // while a broken MACCS166 string brings the parser's alone. Texts without a known prefix give
  // null silently.
  const Case cases[] = {
      {kDefaultPath, true, ""},
      {"MACCS166,ver=2.2.0", true, ""},
      {"Lingo,ver=2.0.0", true, ""},
      {"UHPath,ver=2.0.0,numbits=64,bonds=0-5,atype=Arom,btype=Order", true, ""},
      {"Path,ver=1.0.0,size=4096,bonds=0-5,atype=Arom,btype=Order", false,
       Warned("QvGetFPType() fingerprint type with old version number")},
      {"UHTree,ver=1.0.0,bonds=0-5,atype=Arom,btype=Order", false,
       Warned("QvGetFPType() fingerprint type with old version number")},
      {"MACCS166", false, Warned("QvGetFPType() fingerprint type with old version number")},
      {"MACCS166,ver=2.0.0", false, Warned("QvGetFPType() fingerprint type with old version number")},
      {"Lingo,ver=2.2.0", false, Warned("QvGetFPType() fingerprint type with old version number")},
      {"Pathway", false,
       Warned("Invalid string can not be tokenized for `Path` type!") +
           Warned("QvGetFPType() invalid fingerprint type string")},
      {"MACCS166,foo", false, Warned("Invalid `MACCS166` type string!")},
      {"ver=2.0.0,Path", false, ""},
      {"", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const QvFPTypeBase* type = nullptr;
    // The lookup runs inside the lambda so that its output can be captured, and the pointer is
    // carried out by reference for the next check.
    EXPECT_EQ(Warnings([&] { type = QvGetFPType(c.text); }), c.printed);
    EXPECT_EQ(type != nullptr, c.found);
  }
  // Presets and flag names name the same shared object as the default of the code.
  EXPECT_EQ(QvGetFPType("Path,ver=2.0.0,size=4096,bonds=0-5,atype=DefaultPathAtom,btype=DefaultPathBond"),
            QvGetFPType(102, false, 0));
  EXPECT_EQ(QvGetFPType(kDefaultPath), QvGetFPType(102));
}

// Only the refusal of an old MACCS 166 or Lingo version is an error; it ends a program whose
// errors are fatal, where the path-like kinds only warn.
TEST(FPTypeLookupLevels, OldSimpleVersionsAreErrors) {
  // The statement runs in a child process, so making errors fatal there does not carry over to the
  // other tests.
  EXPECT_EXIT(
      {
        QvSystem::QvErrorHandler::SetErrorsFatal(true);
        QvGetFPType("MACCS166,ver=2.0.0");
      },
      testing::ExitedWithCode(1), "Fatal: QvGetFPType\\(\\) fingerprint type with old version number");
  // Exit code 3 is reached only if both refused lookups return. The pattern needs to match just
  // part of the error output, so the further warnings for code 7 do no harm.
  EXPECT_EXIT(
      {
        QvSystem::QvErrorHandler::SetErrorsFatal(true);
        QvGetFPType("Path,ver=1.0.0,size=4096,bonds=0-5,atype=Arom,btype=Order");
        QvGetFPType(7);
        std::exit(3);
      },
      testing::ExitedWithCode(3), "Warning: QvGetFPType\\(\\) fingerprint type with old version number");
}

TEST_F(FPTypeLookup, CodesWithDefaultAndVSParameters) {
  struct Case {
    unsigned code;
    bool vs;
    // Chooses among the VS parameter sets: 0, 1 and 2 are accepted and 3 is refused.
    unsigned vsVersion;
    const char* text;  // null: refused
    std::string printed;
  };
  // The circular rows show how the masks differ: the default 4239 without FCharge (8) is 4231 for
  // VS version 1, and without HCount (4096) as well it is 135 for version 2. An unknown VS version
  // is refused even for code 101, which otherwise ignores the VS request and returns its plain
  // type. Code 7 warns twice, first from the version lookup and then from the type lookup, but
  // code 0 warns only once.
  const Case cases[] = {
      {102, false, 0, kDefaultPath, ""},
      {101, false, 0, "MACCS166,ver=2.2.0", ""},
      {103, false, 0, "Lingo,ver=2.0.0", ""},
      {104, false, 0,
       "Circular,ver=2.0.0,size=4096,radius=0-5,atype=AtmNum|Arom|Chiral|FCharge|HCount|EqHalo,"
       "btype=Order", ""},
      {105, false, 0,
       "Tree,ver=2.0.0,size=4096,bonds=0-4,atype=AtmNum|Arom|Chiral|FCharge|HvyDeg|Hyb,btype=Order",
       ""},
      {9000, true, 1,  // VS plays no part for the unhashed kinds
       "UHPath,ver=2.0.0,bonds=0-5,atype=AtmNum|Arom|Chiral|FCharge|HvyDeg|Hyb|EqHalo,btype=Order|Chiral",
       ""},
      {9001, false, 0,
       "UHCircular,ver=2.0.0,radius=0-5,atype=AtmNum|Arom|Chiral|FCharge|HCount|EqHalo,btype=Order",
       ""},
      {9002, false, 0,
       "UHTree,ver=2.0.0,bonds=0-4,atype=AtmNum|Arom|Chiral|FCharge|HvyDeg|Hyb,btype=Order", ""},
      {102, true, 1,
       "Path,ver=2.0.0,size=4096,bonds=0-5,atype=AtmNum|Arom|Chiral|HvyDeg|EqHalo,btype=Order|Chiral",
       ""},
      {104, true, 0,  // VS version 0 counts as 2: atom mask 135
       "Circular,ver=2.0.0,size=4096,radius=0-5,atype=AtmNum|Arom|Chiral|EqHalo,btype=Order", ""},
      {104, true, 1,  // 4231
       "Circular,ver=2.0.0,size=4096,radius=0-5,atype=AtmNum|Arom|Chiral|HCount|EqHalo,btype=Order",
       ""},
      {105, true, 2, "Tree,ver=2.0.0,size=4096,bonds=0-4,atype=AtmNum|Arom|Chiral|HvyDeg,btype=Order",
       ""},
      {104, true, 3, nullptr, Warned("QvGetFPType() unknown VS fingerprint version")},
      {101, true, 3, nullptr, Warned("QvGetFPType() unknown VS fingerprint version")},
      {101, true, 1, "MACCS166,ver=2.2.0", ""},
      {7, false, 0, nullptr,
       Warned("QvGetFingerPrintVersion : unknown fingerprint type!") +
           Warned("QvGetFPType() unknown fingerprint type")},
      {0, false, 0, nullptr, Warned("QvGetFPType() unknown fingerprint type")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.code << " vs " << c.vs << " " << c.vsVersion);
    const QvFPTypeBase* type = nullptr;
    EXPECT_EQ(Warnings([&] { type = QvGetFPType(c.code, c.vs, c.vsVersion); }), c.printed);
    if (c.text == nullptr) {
      EXPECT_EQ(type, nullptr);
    } else {
      // Stops the test here on null, because the next line dereferences the pointer.
      ASSERT_NE(type, nullptr);
      EXPECT_EQ(type->GetFPTypeString(), c.text);
    }
  }

  // Unlike QvGetFPType with the VS flag, QvGetVSFPType does not fall back to the plain type: code
  // 101 is refused with a warning.
  const QvFPTypeBase* type = nullptr;
  EXPECT_EQ(
      Warnings([&] { type = QvGetVSFPType(101, 0); }),
      Warned("QvGetVSFPType: no VS fingerprint type defined for requested fingerprint type: 101"));
  EXPECT_EQ(type, nullptr);
  EXPECT_EQ(Warnings([&] { type = QvGetVSFPType(102, 5); }),
            Warned("QvGetVSFPType() unknown VS fingerprint version"));
  EXPECT_EQ(type, nullptr);
  // Comparing pointers shows that both entry points share one object, and that version 0 stands
  // for version 2.
  EXPECT_EQ(QvGetVSFPType(104, 2), QvGetFPType(104, true, 0));
}

TEST_F(FPTypeLookup, ParametersReadBackFromTheTypeString) {
  // When the parameters are not valid, the code of the type is still reported but the other
  // numbers are 0. A null type gives code 0 as well.
  struct Expected {
    bool valid;
    int code;
    std::uint16_t version;
    unsigned numBits, minimum, maximum;
    int atomMask, bondMask;
  };
  struct Case {
    const QvFPTypeBase* type;
    Expected expected;
  };
  // The tree row has version 0x1000 and still reads back as valid, so an old version is no
  // obstacle here, while QvGetFPType refuses an old version in a string. MACCS166 reports its 166
  // bits and no sizes or masks; Lingo reports only its version. The three unhashed kinds are not
  // valid even with their default parameters.
  const Case cases[] = {
      {QvGetFPType(102), {true, 102, 0x2000, 4096, 0, 5, 191, 3}},
      {QvGetFPType(104), {true, 104, 0x2000, 4096, 0, 5, 4239, 1}},
      {QvGetFPTreeType(0x1000, 512, 1, 3, 63, 1), {true, 105, 0x1000, 512, 1, 3, 63, 1}},
      {QvGetFPMACCS166Type(0x2020), {true, 101, 0x2020, 166, 0, 0, 0, 0}},
      {QvGetFPLingoType(0x2000), {true, 103, 0x2000, 0, 0, 0, 0, 0}},
      {QvGetFPType(9000), {false, 9000, 0, 0, 0, 0, 0, 0}},
      {QvGetFPType(9001), {false, 9001, 0, 0, 0, 0, 0, 0}},
      {QvGetFPType(9002), {false, 9002, 0, 0, 0, 0, 0, 0}},
      // A path type without masks writes a string its parser refuses.
      {QvGetFPPathType(0x2000, 64, 0, 2, 0, 0), {false, 102, 0, 0, 0, 0, 0, 0}},
      {nullptr, {false, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type ? c.type->GetFPTypeString() : "null");
    // The optional lets the object be built inside the capturing lambda and still be alive after
    // it. The captured text is dropped because this test checks values only.
    std::optional<QvFPTypeParameters> made;
    Warnings([&] { made.emplace(c.type); });  // the masks of the last case are refused
    const QvFPTypeParameters& p = *made;
    // The getters must stay in the order of the Expected fields, since the values are assigned by
    // position.
    const Expected got{p.IsValid(), p.GetFPType(), p.GetVersion(), p.GetNumBits(),
                       p.GetMinSize(), p.GetMaxSize(), p.GetAtomType(), p.GetBondType()};
    EXPECT_EQ(got.valid, c.expected.valid);
    EXPECT_EQ(got.code, c.expected.code);
    EXPECT_EQ(got.version, c.expected.version);
    EXPECT_EQ(got.numBits, c.expected.numBits);
    EXPECT_EQ(got.minimum, c.expected.minimum);
    EXPECT_EQ(got.maximum, c.expected.maximum);
    EXPECT_EQ(got.atomMask, c.expected.atomMask);
    EXPECT_EQ(got.bondMask, c.expected.bondMask);
  }
}

// Eight threads parse overlapping sets of type strings at once: every thread must get the one
// shared object of each string, and the objects must read back as the strings they came from.
TEST_F(FPTypeLookup, RegistriesAreSharedSafelyBetweenThreads) {
  std::vector<std::string> texts;
  // Four sizes, six maxima and three kinds give 72 strings; the five added after the loop make 77.
  for (unsigned size : {512u, 1024u, 2048u, 4096u}) {
    for (unsigned maximum = 1; maximum <= 6; ++maximum) {
      const std::string range = "=0-" + std::to_string(maximum);
      texts.push_back("Path,ver=2.0.0,size=" + std::to_string(size) + ",bonds" + range +
                      ",atype=AtmNum|Arom,btype=Order");
      texts.push_back("Circular,ver=2.0.0,size=" + std::to_string(size) + ",radius" + range +
                      ",atype=AtmNum|HCount,btype=Order");
      texts.push_back("Tree,ver=2.0.0,size=" + std::to_string(size) + ",bonds" + range +
                      ",atype=Hyb,btype=InRing");
    }
  }
  texts.push_back("UHPath,ver=2.0.0,bonds=0-5,atype=Arom,btype=Order");
  texts.push_back("UHCircular,ver=2.0.0,radius=0-5,atype=Arom,btype=Order");
  texts.push_back("UHTree,ver=2.0.0,bonds=0-5,atype=Arom,btype=Order");
  texts.push_back("MACCS166,ver=2.2.0");
  texts.push_back("Lingo,ver=2.0.0");

  constexpr unsigned kThreads = 8;
  constexpr unsigned kRounds = 20;
  // Both result vectors get their full size before a thread starts. Each thread then writes only
  // its own row and its own counter, so the test needs no lock; growing a vector inside the
  // threads would be a data race.
  std::vector<std::vector<const QvFPTypeBase*>> seen(kThreads,
                                                     std::vector<const QvFPTypeBase*>(texts.size()));
  std::vector<unsigned> mismatches(kThreads, 0);
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < kThreads; ++t) {
    // The thread number is captured by value because the loop changes it while earlier threads are
    // running. The rest is captured by reference and must outlive the threads, which the joins
    // below ensure.
    threads.emplace_back([&, t] {
      for (unsigned round = 0; round < kRounds; ++round) {
        // Each thread walks the strings from another starting point.
        for (std::size_t k = 0; k < texts.size(); ++k) {
          // Each round visits every string once, only from a shifted start: with 77 strings,
          // thread 3 in round 2 begins at 3 * 7 + 2 = 23.
          const std::size_t i = (k + t * 7 + round) % texts.size();
          const QvFPTypeBase* type = QvGetFPType(texts[i]);
          // The first round records the pointer, and the later rounds must find the same one.
          if (round == 0 && seen[t][i] == nullptr) seen[t][i] = type;
          // Null counts as a mismatch too, so a failed lookup cannot pass by being null each time.
          if (type == nullptr || type != seen[t][i]) ++mismatches[t];
          if (round == 0 && type != nullptr && type->GetFPTypeString() != texts[i]) ++mismatches[t];
          // Mixes lookups by code, 102 to 105 in turn, with the parsing of strings, so that both
          // paths are used at the same time. The result is not needed.
          QvGetFPType(102 + static_cast<unsigned>(i % 4));
        }
      }
    });
  }
  // All threads must be finished before their rows and counters are read.
  for (std::thread& thread : threads) thread.join();
  for (unsigned t = 0; t < kThreads; ++t) {
    EXPECT_EQ(mismatches[t], 0u) << "thread " << t;
    // Equal rows mean that every thread got the same object for each string, not just equal ones.
    EXPECT_EQ(seen[t], seen[0]) << "thread " << t;
  }
}

}  // namespace

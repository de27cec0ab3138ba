// Running a reference script of an independent toolkit beside a test and reading its answers:
// one "key<TAB>check<TAB>values" line per answer, written to a per-process temporary file.

#ifndef QV_TESTS_FP_CORE_REFERENCE_RUN_H
#define QV_TESTS_FP_CORE_REFERENCE_RUN_H

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <span>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/peer_tools.h"
#include "tests/support/rdkit_data.h"
#include "tests/support/temp_paths.h"

namespace QvFPTest {

using QvTest::kNciFile;
using QvTest::kPython;

// Beside the test source; ctest runs the tests from that folder, which also covers builds
// whose __FILE__ is relative.
inline std::filesystem::path BesideTest(const char* name) {
  const std::filesystem::path here = std::filesystem::path(__FILE__).parent_path() / name;
  return std::filesystem::exists(here) ? here : std::filesystem::current_path() / name;
}

// "<stem>.tsv" in the test's temporary folder, removed with the object.
inline QvTest::TempFile TempFile(const std::string& stem) {
  return QvTest::TempFile(stem + ".tsv");
}

// "interpreter 'script beside the test' 'argument' ...": a reference script's command line.
inline std::string ScriptCommand(const std::string& interpreter, const char* script,
                                 std::initializer_list<std::string> arguments) {
  std::string command = interpreter + " " + QvTest::Quoted(BesideTest(script).string());
  for (const std::string& argument : arguments) command += " " + QvTest::Quoted(argument);
  return command;
}

// key -> check -> values; empty when the command fails.
using ReferenceAnswers = std::map<std::string, std::map<std::string, std::string>>;

inline ReferenceAnswers RunReference(const std::string& command,
                                     const std::filesystem::path& output) {
  ReferenceAnswers answers;
  if (std::system(command.c_str()) != 0) return answers;
  std::ifstream in(output);
  std::string line;
  while (std::getline(in, line)) {
    const size_t first = line.find('\t');
    const size_t second = line.find('\t', first + 1);
    if (first == std::string::npos || second == std::string::npos) continue;
    answers[line.substr(0, first)][line.substr(first + 1, second - first - 1)] =
        line.substr(second + 1);
  }
  return answers;
}

// The npm build of RDKit the newer cross-checks compare with, pinned by scripts/setup.sh into
// the user's cache (or where QVFP_RDKIT_JS_DIR says).
inline constexpr char kRdkitJsVersion[] = "2025.3.4-1.0.0";

inline std::filesystem::path RdkitJsPackageDir() {
  if (const char* dir = std::getenv("QVFP_RDKIT_JS_DIR")) return dir;
  const char* cache = std::getenv("XDG_CACHE_HOME");
  const char* home = std::getenv("HOME");
  const std::filesystem::path base =
      cache ? std::filesystem::path(cache) : std::filesystem::path(home ? home : "/tmp") / ".cache";
  return base / "qvfp" / (std::string("rdkit-js-") + kRdkitJsVersion) / "node_modules" / "@rdkit" /
         "rdkit";
}

// Why a cross-check against the npm build cannot run (the data, python3-rdkit for the
// molecules, node or the pinned package is absent), or "" when it can.
inline std::string RdkitJsMissing(const std::filesystem::path& package) {
  if (!std::filesystem::exists(kNciFile)) return QvTest::RdkitDataAbsent(kNciFile);
  if (!QvTest::PythonHas("rdkit")) return "python3-rdkit is absent";
  if (!QvTest::HaveCommand("node")) return "node is absent";
  std::ifstream in(package / "package.json");
  std::stringstream text;
  text << in.rdbuf();
  if (text.str().find(std::string("\"version\": \"") + kRdkitJsVersion + "\"") == std::string::npos)
    return std::string("@rdkit/rdkit ") + kRdkitJsVersion + " is absent from " + package.string() +
           " (scripts/setup.sh installs it when npm is present)";
  return "";
}

// A molecule whose answers differ by design: its key, the checks that differ (names separated
// by spaces; "*": any of them may, and at least one must) and why.
struct KnownDifference {
  const char* key;
  const char* checks;
  const char* reason;
};

// One molecule's checks against a list of known differences.
class MoleculeComparison {
 public:
  MoleculeComparison(std::span<const KnownDifference> list, std::string key) : key_(std::move(key)) {
    for (const KnownDifference& entry : list)
      if (key_ == entry.key) known_ = &entry;
  }

  const KnownDifference* Known() const { return known_; }

  // True when the outcome is as expected: agreement, or a listed difference (a listed check
  // that agrees again fails the test).
  bool Expected(const std::string& check, bool agrees) {
    if (known_ == nullptr) return agrees;
    const std::string checks = std::string(" ") + known_->checks + " ";
    const bool everyCheck = checks == " * ";
    if (!everyCheck && checks.find(" " + check + " ") == std::string::npos) return agrees;
    differing_ += !agrees;
    if (!everyCheck) {
      EXPECT_FALSE(agrees) << key_ << " " << check << " no longer differs: " << known_->reason;
    }
    return true;
  }

  // After the molecule's checks: a known difference must still show somewhere.
  void Finish() const {
    if (known_ != nullptr) {
      EXPECT_GT(differing_, 0u) << key_ << " no longer differs: " << known_->reason;
    }
  }

 private:
  std::string key_;
  const KnownDifference* known_ = nullptr;
  unsigned differing_ = 0;
};

// Agreement per check, printed as the test's summary.
struct Tally {
  std::map<std::string, std::pair<unsigned, unsigned>> perCheck;  // (agreeing, compared)

  void Add(const std::string& check, bool agrees) {
    auto& [agreeing, compared] = perCheck[check];
    agreeing += agrees;
    ++compared;
  }
  void Print(const char* title) const {
    std::printf("%s\n", title);
    for (const auto& [check, counts] : perCheck)
      std::printf("  %-22s %5u / %5u agree\n", check.c_str(), counts.first, counts.second);
  }
};

}  // namespace QvFPTest

#endif

// Patterns and registries are shared process-wide: counting on many threads at once must
// give the one-thread counts, and concurrent registration must hand out each bit once. Run
// under ThreadSanitizer by scripts/sanitize.sh.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "chem/model/graph_molecule.h"
#include "chem/perception/hydrogens.h"
#include "chem/screens/bit_order_tables.h"
#include "chem/screens/element_setters.h"
#include "chem/screens/ring_patterns.h"
#include "chem/screens/screen_bit_registry.h"
#include "chem/screens/screen_pattern.h"
#include "chem/screens/valence_setters.h"
#include "chem/smiles/smiles_parser.h"
#include "foundation/error_handler.h"
#include "tests/chem/screens/setter_configs.h"

namespace {

using namespace QvChem;

// Computes a flat list of values on one thread and the same list on 8 threads over the same shared
// objects, and expects equal lists. Molecules from rdkit-data are parsed and prepared before the
// threads start. Each thread fills its own slot of a results vector sized beforehand, and the
// slots are read after all joins. The registry test instead lets the threads write to one shared
// registry and counts the bits handed out. Tests that need the data files skip when these are
// missing.
const char kNciFile[] = "/usr/share/RDKit/Data/NCI/first_5K.smi";
const char kFragmentFile[] = "/usr/share/RDKit/Data/FragmentDescriptors.csv";
constexpr int kThreads = 8;

std::vector<std::unique_ptr<QvScreenPattern>> FragmentPatterns() {
  std::vector<std::unique_ptr<QvScreenPattern>> patterns;
  std::ifstream in(kFragmentFile);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    // Takes the third tab-separated column. Without any tab, first is npos, first + 1 wraps to 0
    // and the second search fails too, so the line is skipped. Without a third tab the computed
    // length is huge and substr stops at the end of the line.
    const std::size_t first = line.find('\t');
    const std::size_t second = line.find('\t', first + 1);
    if (second == std::string::npos) continue;
    const std::size_t third = line.find('\t', second + 1);
    patterns.push_back(
        std::make_unique<QvScreenPattern>(line.substr(second + 1, third - second - 1)));
  }
  return patterns;
}

// Returns at most count molecules: lines that do not parse are skipped without being counted, and
// a short file gives fewer.
std::vector<std::unique_ptr<QvGraphMolecule>> NciMolecules(unsigned count,
                                                           const QvSubSearch& search) {
  std::vector<std::unique_ptr<QvGraphMolecule>> molecules;
  std::ifstream in(kNciFile);
  for (std::string line; molecules.size() < count && std::getline(in, line);) {
    auto mol = std::make_unique<QvGraphMolecule>();
    if (!QvParseSmiles(*mol, line.substr(0, line.find_first_of(" \t")), QvSmilesParserOptions{}))
      continue;
    QvSuppressHydrogens(*mol, false, false, true);
    QvPrepareSearch(*mol, search);  // perception is written before the threads start
    molecules.push_back(std::move(mol));
  }
  return molecules;
}

// Gives two values per pair, molecule by molecule: the count, then the match as 0 or 1. The fixed
// order lets whole lists be compared; 300 molecules and 86 patterns give 51,600 values.
std::vector<unsigned> CountAll(const std::vector<std::unique_ptr<QvScreenPattern>>& patterns,
                               const std::vector<std::unique_ptr<QvGraphMolecule>>& molecules) {
  std::vector<unsigned> counts;
  counts.reserve(patterns.size() * molecules.size());
  for (const auto& mol : molecules)
    for (const auto& pattern : patterns) {
      counts.push_back(pattern->CountMatches(*mol));
      counts.push_back(pattern->Matches(*mol));
    }
  return counts;
}

TEST(ScreenThreads, SharedPatternsCountAsOnOneThread) {
  if (!std::filesystem::exists(kNciFile) || !std::filesystem::exists(kFragmentFile))
    GTEST_SKIP() << "rdkit-data not installed";
  QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Silent);
  const auto patterns = FragmentPatterns();
  // ASSERT ends the test here if no pattern was read, before patterns[0] is used.
  ASSERT_EQ(patterns.size(), 86u);
  const auto molecules = NciMolecules(300, patterns[0]->GetSearch());
  const std::vector<unsigned> expected = CountAll(patterns, molecules);

  // Sized before the threads start; growing it while they run would move the slots they write to.
  std::vector<std::vector<unsigned>> results(kThreads);
  std::vector<std::thread> threads;
  // The lambda copies t because the loop variable changes while threads are running. Everything
  // else is captured by reference and outlives the threads, since they are joined in this scope.
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      QvSystem::QvScopedErrorLevel threadQuiet(QvSystem::QvErrorLevel::Silent);
      results[t] = CountAll(patterns, molecules);
    });
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(results[t], expected) << "thread " << t;
}

TEST(ScreenThreads, ConcurrentRegistrationGivesEachDescriptionOneBit) {
  QvScreenBitRegistry registry(768, 0, 0, kMoleculeScreenBitOrder);
  constexpr int kPerThread = 90;  // 8 x 90 = 720 distinct descriptions of 768
  std::vector<std::vector<unsigned>> bits(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      // Thread t registers the numbers t * 90 to t * 90 + 89, so thread 2 has 180 to 269 and no
      // two threads share a "feature" text.
      for (int k = 0; k < kPerThread; ++k) {
        bits[t].push_back(registry.GetBit("feature " + std::to_string(t * kPerThread + k)));
        registry.GetBit("shared");  // every thread asks for the same one too
      }
    });
  for (std::thread& thread : threads) thread.join();
  std::set<unsigned> distinct;
  for (const auto& list : bits) distinct.insert(list.begin(), list.end());
  distinct.insert(registry.GetBit("shared"));
  EXPECT_EQ(distinct.size(), kThreads * kPerThread + 1u);
  // The 720 separate features and the shared one make 721. A larger index would mean that some
  // description had been registered twice.
  EXPECT_EQ(registry.GetNextIndex(), kThreads * kPerThread + 1u);
  for (int t = 0; t < kThreads; ++t)
    EXPECT_EQ(registry.GetBit("feature " + std::to_string(t * kPerThread)), bits[t][0]);
}

// Setters hold no mutable state and the counts keep their marks per call: one setter list
// and the whole configuration table on 8 threads give the one-thread values.
std::vector<unsigned> SetterValues(const QvScreenSetterList& setters,
                                   const std::vector<std::unique_ptr<QvGraphMolecule>>& molecules) {
  std::vector<unsigned> values;
  // Local to the call, so threads do not share a screen. Its bits are not compared; the values
  // returned by the setters are.
  QvSystem::QvBitVector screen(16);
  for (const auto& mol : molecules) {
    for (const auto& setter : setters) values.push_back(setter->SetMoleculeBits(screen, *mol));
    for (const std::string& config : QvTest::SetterConfigs())
      values.push_back(QvTest::EvaluateConfig(config, *mol));
  }
  return values;
}

TEST(ScreenThreads, SettersCountAsOnOneThread) {
  if (!std::filesystem::exists(kNciFile)) GTEST_SKIP() << "rdkit-data not installed";
  QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Silent);
  // Wanted for its search, which NciMolecules needs to prepare the molecules.
  const QvScreenPattern any("*");
  const auto molecules = NciMolecules(2000, any.GetSearch());
  QvScreenSetterList setters;
  setters.push_back(std::make_unique<QvScreenHalideSetter>(QvScreenBitThresholds{{1, 1, ""}}));
  setters.push_back(std::make_unique<QvScreenAdjacentElementSetter>(
      QvMakeElementSetNO(), QvMakeElementSetNO(), QvScreenBitThresholds{{2, 1, ""}}));
  setters.push_back(std::make_unique<QvScreenAromaticElementSetter>(
      7, QvScreenBitThresholds{{3, 1, ""}, {4, 2, ""}}));
  const std::vector<unsigned> expected = SetterValues(setters, molecules);

  std::vector<std::vector<unsigned>> results(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] { results[t] = SetterValues(setters, molecules); });
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(results[t], expected) << "thread " << t;
}

// The ring-pattern cache and the bridged-ring patterns are built on first use by whichever
// thread comes first and then shared: 8 threads give the one-thread ring counts.
std::vector<unsigned> RingValues(const std::vector<std::unique_ptr<QvGraphMolecule>>& molecules) {
  std::vector<unsigned> values;
  for (const auto& mol : molecules) {
    // Sizes 3 to 30 give 28 counts and the bridged-ring flag adds one, so a molecule has 29
    // values.
    for (unsigned size = 3; size <= 30; ++size) values.push_back(QvCountRingsOfSize(*mol, size));
    values.push_back(QvHasBridgedRingOrHighDegreeRingAtom(*mol));
  }
  return values;
}

TEST(ScreenThreads, RingCountsAsOnOneThread) {
  if (!std::filesystem::exists(kNciFile)) GTEST_SKIP() << "rdkit-data not installed";
  QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Silent);
  const QvScreenPattern any("*");
  const auto molecules = NciMolecules(500, any.GetSearch());
  std::vector<std::vector<unsigned>> results(kThreads);
  std::vector<std::thread> threads;
  // The caches are first built inside the threads.
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] { results[t] = RingValues(molecules); });
  for (std::thread& thread : threads) thread.join();
  // Computed last, unlike in the other tests: a one-thread run before the threads would build the
  // caches first and leave the threads no first use to compete for.
  const std::vector<unsigned> expected = RingValues(molecules);
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(results[t], expected) << "thread " << t;
}

}  // namespace

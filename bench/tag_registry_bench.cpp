// Tag lookups of known names: the hit path every access to named generic data takes.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "foundation/tag_registry.h"

namespace {

const std::vector<std::string>& Names() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> v;
    for (int i = 0; i < 512; ++i) v.push_back("bench-tag-" + std::to_string(i));
    // Registers every name up front, so the timed lookups find existing tags.
    for (const auto& n : v) QvSystem::QvGetTag(n);
    return v;
  }();
  return names;
}

void BM_TagLookupHit(benchmark::State& state) {
  const auto& names = Names();
  // Threads start at different names. As 7 is odd, stepping by it modulo 512 visits all 512 names
  // before repeating: 0, 7, ... 511, then 518 & 511 = 6.
  size_t i = state.thread_index();
  for (auto _ : state) {
    benchmark::DoNotOptimize(QvSystem::QvGetTag(names[i & 511]));
    i += 7;
  }
}
BENCHMARK(BM_TagLookupHit)->ThreadRange(1, 8)->UseRealTime();

void BM_TagNameLookup(benchmark::State& state) {
  // Looked up before the loop, so only the tag-to-name direction is timed.
  unsigned tag = QvSystem::QvGetTag(Names()[3]);
  for (auto _ : state) benchmark::DoNotOptimize(QvSystem::QvGetTagName(tag));
}
BENCHMARK(BM_TagNameLookup);

}  // namespace

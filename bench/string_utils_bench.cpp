// The number parsers and tokenisers that the file readers run on every field, next to the
// C library and std::from_chars on the same inputs.

#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "foundation/string_utils.h"

namespace {

// Times field parsers on fixed inputs. The number benchmarks build 4,096 texts before their timed
// loops, from generators seeded with constants, so the library's parser and its standard
// counterparts read the same texts. The tokeniser benchmarks instead cut one constant line again
// and again into a vector that outlives the iteration. Numbers are reported as items per second,
// tokenisers as bytes per second.
std::vector<std::string> DoubleTexts() {
  std::mt19937 rng(1);
  std::uniform_real_distribution<double> coordinate(-200, 200);
  std::vector<std::string> texts;
  for (int i = 0; i < 4096; ++i)
    texts.push_back(QvSystem::QvFormatString("%.4f", coordinate(rng)));
  return texts;
}

// The remainder keeps the values from 0 to 99999, so each text has one to five digits and no sign:
// a draw of 1234567 becomes "34567".
std::vector<std::string> IntTexts() {
  std::mt19937 rng(2);
  std::vector<std::string> texts;
  for (int i = 0; i < 4096; ++i) texts.push_back(std::to_string(static_cast<int>(rng() % 100000)));
  return texts;
}

void BM_QvStringToDouble(benchmark::State& state) {
  const auto texts = DoubleTexts();
  double value = 0;
  for (auto _ : state)
    for (const std::string& text : texts) {
      QvSystem::QvStringToDouble(text, value);
      // Marks the result as used, so that the compiler cannot drop the parse.
      benchmark::DoNotOptimize(value);
    }
  state.SetItemsProcessed(state.iterations() * texts.size());
}
BENCHMARK(BM_QvStringToDouble);

// strtod reads up to a character it cannot use, so it needs the terminator that c_str() supplies,
// and it follows the C locale.
void BM_strtod(benchmark::State& state) {
  const auto texts = DoubleTexts();
  for (auto _ : state)
    for (const std::string& text : texts) benchmark::DoNotOptimize(std::strtod(text.c_str(), nullptr));
  state.SetItemsProcessed(state.iterations() * texts.size());
}
BENCHMARK(BM_strtod);

void BM_FromCharsDouble(benchmark::State& state) {
  const auto texts = DoubleTexts();
  double value = 0;
  for (auto _ : state)
    for (const std::string& text : texts) {
      // Takes a pointer range and needs no terminator. It ignores the locale and skips no leading
      // blanks; the texts have none.
      std::from_chars(text.data(), text.data() + text.size(), value);
      benchmark::DoNotOptimize(value);
    }
  state.SetItemsProcessed(state.iterations() * texts.size());
}
BENCHMARK(BM_FromCharsDouble);

void BM_QvStringToInt(benchmark::State& state) {
  const auto texts = IntTexts();
  int value = 0;
  for (auto _ : state)
    for (const std::string& text : texts) {
      QvSystem::QvStringToInt(text, value);
      benchmark::DoNotOptimize(value);
    }
  state.SetItemsProcessed(state.iterations() * texts.size());
}
BENCHMARK(BM_QvStringToInt);

void BM_FromCharsInt(benchmark::State& state) {
  const auto texts = IntTexts();
  int value = 0;
  for (auto _ : state)
    for (const std::string& text : texts) {
      std::from_chars(text.data(), text.data() + text.size(), value);
      benchmark::DoNotOptimize(value);
    }
  state.SetItemsProcessed(state.iterations() * texts.size());
}
BENCHMARK(BM_FromCharsInt);

// An atom line of a fixed-column connection table and a quoted comma-separated record.
const std::string kAtomLine =
    "   -1.2345    2.3456   -0.1234 C   0  0  0  0  0  0  0  0  0  0  0  0";
// Holds a quoted comma, a doubled quote and an empty field: six fields when quotes are respected,
// seven pieces if cut at every comma.
const std::string kCsvLine = "CCO,'ethanol, absolute',46.07,'x''y',,1";

void BM_QvSplitWhitespace(benchmark::State& state) {
  std::vector<std::string> fields;
  for (auto _ : state) {
    QvSystem::QvSplitWhitespace(fields, kAtomLine, false);
    benchmark::DoNotOptimize(fields.data());
  }
  state.SetBytesProcessed(state.iterations() * kAtomLine.size());
}
BENCHMARK(BM_QvSplitWhitespace);

void BM_QvTokenize(benchmark::State& state) {
  std::vector<std::string> fields;
  for (auto _ : state) {
    // Cuts the same line as BM_QvSplitWhitespace, so their byte rates compare directly.
    QvSystem::QvTokenize(fields, kAtomLine, " \t", true);
    benchmark::DoNotOptimize(fields.data());
  }
  state.SetBytesProcessed(state.iterations() * kAtomLine.size());
}
BENCHMARK(BM_QvTokenize);

void BM_QvTokenizeQuoted(benchmark::State& state) {
  std::vector<std::string> fields;
  for (auto _ : state) {
    QvSystem::QvTokenizeQuoted(fields, kCsvLine, ',', '\'');
    benchmark::DoNotOptimize(fields.data());
  }
  state.SetBytesProcessed(state.iterations() * kCsvLine.size());
}
BENCHMARK(BM_QvTokenizeQuoted);

}  // namespace

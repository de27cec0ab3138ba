// Screen records: what the first type lookup builds (the three creators; RDKit parsing the
// same SMARTS is in bench/peers/smarts_screen_rdkit_bench.py), writing and reading 15,000
// SMARTS-screen records (record by record through the handler, and reading through the
// screen record reader that looks the handler up once) beside writing and reading the same bytes
// raw through the library's own streams, and reading streams of 100,000 and 1,000,000 records into
// one screen, which should take ten times as long for ten times the records in the same memory (no
// heap allocation per pass). Writes go to a stream that counts and drops its bytes: collecting them
// in a string costs both sides alike but with the heap's moods, which would hide what the
// records cost.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "allocation_counter.h"
#include "chem/screens/screen_records.h"
#include "chem/screens/screen_type_registry.h"
#include "foundation/byte_stream.h"
#include "records/record_reader.h"

namespace {

using namespace QvChem;

QvSystem::QvBinaryIOHandler& Handler() {
  static QvSystem::QvBinaryIOHandler* handler = [] {
    auto* made = new QvSystem::QvBinaryIOHandler;
    QvRegisterSubSearchScreenIO(*made);
    return made;
  }();
  return *handler;
}

std::vector<QvSubSearchScreen> Screens(std::size_t count) {
  const QvSubSearchScreenType* type = QvGetSubSearchScreenType(3, 144);
  std::vector<QvSubSearchScreen> screens(count);
  for (std::size_t k = 0; k < count; ++k) {
    screens[k].SetType(type);
    for (unsigned bit = k % 7; bit < 896; bit += 5 + k % 11) screens[k].SetBitOn(bit);
  }
  return screens;
}

std::string Stream(const std::vector<QvSubSearchScreen>& screens) {
  QvPlatform::qvosstream out;
  for (const QvSubSearchScreen& screen : screens) QvWriteSubSearchScreen(out, screen, "QvSubSearchScreen");
  return out.GetString();
}

void BM_FirstLookupCreators(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(QvMakeSubSearchScreenCreators());
}
BENCHMARK(BM_FirstLookupCreators)->Unit(benchmark::kMillisecond);

void BM_WriteScreenRecords(benchmark::State& state) {
  const std::vector<QvSubSearchScreen> screens = Screens(15000);
  for (auto _ : state) {
    QvPlatform::qvostream out;
    for (const QvSubSearchScreen& screen : screens)
      QvSystem::QvBWriteTypedRecord(out, screen, Handler());
    out.flush();
    benchmark::DoNotOptimize(out.tell());
  }
}
BENCHMARK(BM_WriteScreenRecords)->Unit(benchmark::kMillisecond);

void BM_WriteScreenBodies(benchmark::State& state) {
  const std::vector<QvSubSearchScreen> screens = Screens(15000);
  for (auto _ : state) {
    QvPlatform::qvostream out;
    for (const QvSubSearchScreen& screen : screens)
      QvWriteSubSearchScreen(out, screen, "QvSubSearchScreen");
    out.flush();
    benchmark::DoNotOptimize(out.tell());
  }
}
BENCHMARK(BM_WriteScreenBodies)->Unit(benchmark::kMillisecond);

// The same record bytes, 15,000 writes of one record each, straight to the stream.
void BM_WriteRawBytes(benchmark::State& state) {
  const std::string stream = Stream(Screens(15000));
  const std::size_t record = stream.size() / 15000;
  for (auto _ : state) {
    QvPlatform::qvostream out;
    for (std::size_t k = 0; k < 15000; ++k) out.write(stream.data() + k * record, record);
    out.flush();
    benchmark::DoNotOptimize(out.tell());
  }
}
BENCHMARK(BM_WriteRawBytes)->Unit(benchmark::kMillisecond);

// Constant memory: "allocations" counts what the reads take from the heap per pass, whatever
// the number of records.
void BM_ReadScreenRecords(benchmark::State& state) {
  const std::string stream = Stream(Screens(static_cast<std::size_t>(state.range(0))));
  std::uint64_t allocations = 0;
  for (auto _ : state) {
    QvPlatform::qvisstream in;
    in.openstring(stream.data(), stream.size(), false);
    QvSubSearchScreen screen;
    unsigned read = 0;
    QvSystem::QvBinaryIOHandler& handler = Handler();
    const std::uint64_t before = QvBench::gAllocations.load(std::memory_order_relaxed);
    while (QvSystem::QvBReadObject(in, screen, handler) == QvSystem::QvBReturn::Success) ++read;
    allocations += QvBench::gAllocations.load(std::memory_order_relaxed) - before;
    if (read != state.range(0)) state.SkipWithError("records lost");
    benchmark::DoNotOptimize(read);
  }
  state.counters["records"] = static_cast<double>(state.range(0));
  state.counters["allocations"] =
      static_cast<double>(allocations) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ReadScreenRecords)->Arg(15000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The same stream through a reader that looks the handler's screen reader up once.
void BM_ReadScreenRecordsOneLookup(benchmark::State& state) {
  const std::string stream = Stream(Screens(15000));
  for (auto _ : state) {
    QvPlatform::qvisstream in;
    in.openstring(stream.data(), stream.size(), false);
    QvSubSearchScreenRecordReader reader(in, Handler());
    QvSubSearchScreen screen;
    unsigned read = 0;
    while (reader.Read(screen) == QvSystem::QvBReturn::Success) ++read;
    if (read != 15000) state.SkipWithError("records lost");
    benchmark::DoNotOptimize(read);
  }
}
BENCHMARK(BM_ReadScreenRecordsOneLookup)->Unit(benchmark::kMillisecond);

// The bytes go to one aligned place: a heap block that happened to straddle a page would make
// every copy a split store, several times slower, depending on what ran before.
void BM_ReadRawBytes(benchmark::State& state) {
  const std::string stream = Stream(Screens(15000));
  const std::size_t record = stream.size() / 15000;
  alignas(64) char buffer[256];
  if (record > sizeof buffer) state.SkipWithError("record too long");
  for (auto _ : state) {
    QvPlatform::qvisstream in;
    in.openstring(stream.data(), stream.size(), false);
    for (std::size_t k = 0; k < 15000; ++k) in.read(buffer, record);
    benchmark::DoNotOptimize(buffer);
  }
}
BENCHMARK(BM_ReadRawBytes)->Unit(benchmark::kMillisecond);

}  // namespace

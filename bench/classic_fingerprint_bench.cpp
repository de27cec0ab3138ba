// Classic fingerprint hot paths: the type lookup of a type string (parse, then the shared
// registry), fingerprint records written and read through a handler, and the conversions to
// and from dense fingerprints, each beside a plain copy of the same bytes.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "classicfp/fingerprint.h"
#include "classicfp/fingerprint_records.h"
#include "classicfp/fp_type_lookup.h"
#include "foundation/byte_stream.h"
#include "fp/core/classic_conversion.h"
#include "records/record_reader.h"

namespace {

using QvTanager::QvFingerPrint;

// The size given here, 4096, is repeated by hand in RandomPath; change both together so that the
// type and the bits agree.
const char kPath[] =
    "Path,ver=2.0.0,size=4096,bonds=0-5,atype=AtmNum|Arom|Chiral|FCharge|HvyDeg|Hyb|EqHalo,"
    "btype=Order|Chiral";

// The fixed seed and the plain remainder give the same bits on every run and platform. The 600
// draws may repeat, so about 558 distinct bits are expected to be set.
QvFingerPrint RandomPath() {
  std::mt19937 random(5);
  QvFingerPrint fp;
  fp.SetSize(4096);
  for (int k = 0; k < 600; ++k) fp.SetBitOn(random() % 4096);
  fp.SetFPTypeBase(QvTanager::QvGetFPType(kPath));
  return fp;
}

void BM_TypeFromString(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(QvTanager::QvGetFPType(kPath));
}
BENCHMARK(BM_TypeFromString);

void BM_TypeFromCode(benchmark::State& state) {
  // A number has no type string to parse, so the gap to BM_TypeFromString is mainly the cost of
  // parsing.
  for (auto _ : state) benchmark::DoNotOptimize(QvTanager::QvGetFPType(102));
}
BENCHMARK(BM_TypeFromCode);

// 10,000 records of 4096 bits (5.3 MB).
constexpr int kRecords = 10000;

void BM_WriteRecords(benchmark::State& state) {
  const QvFingerPrint fp = RandomPath();
  QvSystem::QvBinaryIOHandler handler;
  // The handler must know the fingerprint type before the first record passes through it.
  QvTanager::QvRegisterFingerPrintIO(handler);
  for (auto _ : state) {
    // A new stream for each pass keeps the output from piling up over iterations, and puts the
    // growth of its buffer in the time.
    QvPlatform::qvosstream out;
    for (int k = 0; k < kRecords; ++k) QvSystem::QvBWriteTypedRecord<QvFingerPrint>(out, fp, handler);
    benchmark::DoNotOptimize(out.GetString().size());
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_WriteRecords)->Unit(benchmark::kMillisecond);

void BM_ReadRecords(benchmark::State& state) {
  const QvFingerPrint fp = RandomPath();
  QvSystem::QvBinaryIOHandler handler;
  QvTanager::QvRegisterFingerPrintIO(handler);
  QvPlatform::qvosstream out;
  for (int k = 0; k < kRecords; ++k) QvSystem::QvBWriteTypedRecord<QvFingerPrint>(out, fp, handler);
  // Kept in a string of its own that outlives the loop, so each pass opens the same bytes without
  // writing them again.
  const std::string bytes = out.GetString();
  for (auto _ : state) {
    QvPlatform::qvisstream in;
    in.openstring(bytes.data(), bytes.size(), false);
    QvFingerPrint read;
    // Must ask for no more records than were written above. One object takes them all in turn, so
    // the count below sees only the last, and all are equal.
    for (int k = 0; k < kRecords; ++k) QvSystem::QvBReadObject<QvFingerPrint>(in, read, handler);
    benchmark::DoNotOptimize(read.CountBits());
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_ReadRecords)->Unit(benchmark::kMillisecond);

// The same bytes copied record by record: what reading could at best cost.
void BM_CopyRecordBytes(benchmark::State& state) {
  // 550 bytes a record, so a pass copies 5.5 MB.
  const std::vector<char> record(530 + 20, 1);
  std::vector<char> into(record.size());
  for (auto _ : state) {
    for (int k = 0; k < kRecords; ++k) {
      std::memcpy(into.data(), record.data(), record.size());
      // Makes the compiler assume the copied bytes are looked at, so it cannot merge the identical
      // copies into one.
      benchmark::ClobberMemory();
    }
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_CopyRecordBytes)->Unit(benchmark::kMillisecond);

void BM_FromQvFingerPrint(benchmark::State& state) {
  const QvFingerPrint fp = RandomPath();
  for (auto _ : state) benchmark::DoNotOptimize(QvFP::FromQvFingerPrint(fp));
}
BENCHMARK(BM_FromQvFingerPrint);

void BM_ToQvFingerPrint(benchmark::State& state) {
  // The input is made by the opposite conversion before timing, so both directions work on the
  // same fingerprint.
  const QvFP::QvFP dense = QvFP::FromQvFingerPrint(RandomPath());
  for (auto _ : state) benchmark::DoNotOptimize(QvFP::ToQvFingerPrint(dense));
}
BENCHMARK(BM_ToQvFingerPrint);

}  // namespace

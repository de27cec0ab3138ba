// Writing and reading a 100 MB stream of generic-data records ("QvBasePOD" blocks of a
// molecule-like mix of entries), beside moving the same bytes through the raw string streams
// in pieces of one record.

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/byte_stream.h"
#include "foundation/container.h"
#include "records/generic_data_block.h"
#include "records/record_framing.h"

namespace {

using namespace QvSystem;

// Times the encoding and decoding of generic-data records against plain copies of the same bytes.
// Sixteen sample containers are built once, and the encoded size of the first one fixes how many
// records fill the target size. RecordStream encodes that many records, cycling through the
// samples, and keeps the result as input for the read and raw benchmarks and as the byte count for
// the write rate. All four rates therefore refer to the same number of bytes.
constexpr size_t kStreamSize = 100 * 1000 * 1000;

// A title, a few numbers, coordinates and per-atom values of a 30-atom molecule.
QvContainer SampleObject(unsigned seed) {
  QvContainer object;
  // Adding 100000 keeps the number at six digits, so every title used here has the same length.
  // With the fixed vector sizes below, one sample's encoded size can stand for all of them.
  object.SetData<std::string>("QvMolTitle", "CHEMBL" + std::to_string(100000 + seed));
  object.SetData<int>("heavy atoms", 30);
  object.SetData<double>("energy", -1234.5 + seed);
  object.SetData<bool>("aromatic", true);
  std::vector<float> coords(90);
  // Three values for each of 30 atoms, shifted by the seed so that samples differ: seed 1 starts
  // at 31 / 10 = 3.1. With seeds up to 15 the sum reaches at most 554, so the modulo does not
  // wrap.
  for (unsigned k = 0; k < coords.size(); ++k) coords[k] = static_cast<float>((seed * 31 + k) % 997) / 10.0f;
  object.SetData<std::vector<float>>("coords", coords);
  object.SetData<std::vector<int>>("atom types", std::vector<int>(30, 6));
  object.SetData<std::vector<double>>("charges", std::vector<double>(30, -0.125));
  object.SetData<std::string>("smiles", "c1ccc2c(c1)cc1ccc3cccc4ccc2c1c34");
  return object;
}

const std::vector<QvContainer>& Samples() {
  static const std::vector<QvContainer> samples = [] {
    std::vector<QvContainer> made;
    for (unsigned k = 0; k < 16; ++k) made.push_back(SampleObject(k));
    return made;
  }();
  return samples;
}

QvBinaryIOHandler& Handler() {
  static QvBinaryIOHandler handler;
  return handler;
}

size_t RecordCount() {
  static const size_t count = [] {
    QvPlatform::qvosstream out;
    QvBWriteGenericData(out, Samples()[0], "QvBasePOD", Handler());
    // The division rounds down, so the stream stays at or just under the target. If a record took
    // 1,500 bytes, there would be 66,666 records and 99,999,000 bytes.
    return kStreamSize / out.GetString().size();
  }();
  return count;
}

const std::string& RecordStream() {
  static const std::string bytes = [] {
    QvPlatform::qvosstream out;
    for (size_t k = 0; k < RecordCount(); ++k) {
      // Samples repeat every 16 records, so record 17 is sample 1 again. The write benchmark uses
      // the same sequence, which is why its output size equals RecordStream's.
      QvBWriteGenericData(out, Samples()[k % Samples().size()], "QvBasePOD", Handler());
    }
    return out.GetString();
  }();
  return bytes;
}

void BM_WriteGenericDataRecords(benchmark::State& state) {
  for (auto _ : state) {
    // A new stream per iteration makes the growth of its buffer part of the measured time.
    QvPlatform::qvosstream out;
    for (size_t k = 0; k < RecordCount(); ++k) {
      QvBWriteGenericData(out, Samples()[k % Samples().size()], "QvBasePOD", Handler());
    }
    benchmark::DoNotOptimize(out.GetString().size());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * RecordStream().size());
}
BENCHMARK(BM_WriteGenericDataRecords)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ReadGenericDataRecords(benchmark::State& state) {
  // Taken before the timed loop, so that building the stream is not measured.
  const std::string& bytes = RecordStream();
  size_t entries = 0;
  for (auto _ : state) {
    QvPlatform::qvisstream in;
    in.openstring(bytes.data(), bytes.size(), false);
    char name[kQvBTagBufferSize];
    // Each record is read in the order tag, length, body, and the length must be handed to the
    // body reader. The loop ends when no further tag can be read.
    while (QvBReadTag(in, name)) {
      const uint64_t length = QvBReadDataLength(in, kQvBMaxRecordLength);
      QvContainer object;
      if (QvBReadGenericData(in, object, length, Handler()) != QvBReturn::Success) break;
      // The sum runs over all iterations and is consumed after the loop, which keeps the decoding
      // from being optimised away. Each sample was given eight entries.
      entries += object.GetImpl()->GetEntries().size();
    }
  }
  benchmark::DoNotOptimize(entries);
  state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
}
BENCHMARK(BM_ReadGenericDataRecords)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same bytes in pieces of one record, written and read without decoding.
void BM_RawStreamWrite(benchmark::State& state) {
  const std::string& bytes = RecordStream();
  // The average record size, which equals the real one as long as all records encode to the same
  // length.
  const size_t piece = bytes.size() / RecordCount();
  for (auto _ : state) {
    QvPlatform::qvosstream out;
    for (size_t at = 0; at < bytes.size(); at += piece) {
      // The last piece may be shorter: 10 bytes in pieces of 4 go out as 4, 4 and 2.
      out.write(bytes.data() + at, std::min(piece, bytes.size() - at));
    }
    benchmark::DoNotOptimize(out.GetString().size());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
}
BENCHMARK(BM_RawStreamWrite)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RawStreamRead(benchmark::State& state) {
  const std::string& bytes = RecordStream();
  const size_t piece = bytes.size() / RecordCount();
  std::vector<char> buffer(piece);
  for (auto _ : state) {
    QvPlatform::qvisstream in;
    in.openstring(bytes.data(), bytes.size(), false);
    // The loop below stops when read returns 0, and a short last piece still counts with its real
    // size.
    size_t total = 0;
    while (const uint64_t got = in.read(buffer.data(), piece)) total += got;
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
}
BENCHMARK(BM_RawStreamRead)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

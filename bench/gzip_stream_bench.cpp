// Gzip file compression and decompression of a 10 MB SD-like text through the library's
// streams, beside zlib's own gzwrite/gzread on the same data, plus the buffer functions.

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <string>

#include "foundation/compression.h"
#include "foundation/gzip_stream.h"
#include "scratch_files.h"

namespace {

// Times each way of packing and unpacking against one shared input, so that the rates can be
// compared directly. SdText builds the plain text once per process, and CompressedFile packs it
// once with zlib for the three file readers. Both are first reached before a timed loop starts, so
// their cost stays out of the figures. Every rate is counted in plain bytes, not packed ones, for
// reading as well as writing. The write benchmarks produce their own files and delete them after
// timing.
constexpr size_t kTextSize = 10 * 1000 * 1000;

const std::string& SdText() {
  // The initializer of a function-local static runs once, so later calls return the same string
  // and references to it stay valid between benchmarks.
  static const std::string text = [] {
    std::string sd;
    char line[96];
    // Whole records are added until the size reaches kTextSize, so the loop can overshoot by part
    // of a record; the resize below trims that.
    for (unsigned mol = 0; sd.size() < kTextSize; ++mol) {
      sd += "CHEMBL" + std::to_string(100000 + mol) + "\n     qvfp      3D\n\n";
      sd += " 24 25  0  0  0  0  0  0  0  0999 V2000\n";
      for (unsigned atom = 0; atom < 24; ++atom) {
        // Unsigned arithmetic wraps modulo 2^32, which scatters the values yet gives the same text
        // on every run. For mol 0 and atom 1, h is 2654435761, h % 20000 is 15761, and x becomes
        // 15.761 - 10 = 5.7610. Coordinates run from -10.0000 to 9.9990.
        unsigned h = (mol * 31 + atom) * 2654435761u;
        std::snprintf(line, sizeof line, "%10.4f%10.4f%10.4f %-3s 0  0  0  0  0  0  0  0  0  0\n",
                      (h % 20000) / 1000.0 - 10, (h / 7 % 20000) / 1000.0 - 10,
                      (h / 13 % 20000) / 1000.0 - 10, atom % 5 ? "C" : "O");
        sd += line;
      }
      for (unsigned bond = 0; bond < 25; ++bond) {
        // Atom numbers start at 1 and wrap after 24: bond 0 joins 1 and 2, bond 23 joins 24 back
        // to 1. Every third bond is written with type 2.
        std::snprintf(line, sizeof line, "%3u%3u%3u  0\n", bond % 24 + 1, (bond + 1) % 24 + 1,
                      bond % 3 ? 1 : 2);
        sd += line;
      }
      sd += "M  END\n> <id>\n" + std::to_string(mol) + "\n\n$$$$\n";
    }
    // Cuts the text to exactly 10,000,000 bytes, usually inside a record. That does no harm here,
    // because the text is only packed, unpacked and split into lines, not parsed as molecules.
    sd.resize(kTextSize);
    return sd;
  }();
  return text;
}

std::string BenchPath(const char* name) {
  return QvBench::ScratchPath(std::string("gzip_bench_") + name).string();
}

// A file written once by zlib, read by both readers.
const std::string& CompressedFile() {
  static const std::string path = [] {
    std::string p = BenchPath("input.sdf.gz");
    gzFile file = gzopen(p.c_str(), "wb");
    gzwrite(file, SdText().data(), static_cast<unsigned>(SdText().size()));
    // gzclose writes out the pending data and the gzip trailer, so the path must not be handed to
    // a reader before it.
    gzclose(file);
    return p;
  }();
  return path;
}

void BM_QvGzipWrite(benchmark::State& state) {
  const std::string& text = SdText();
  const std::string path = BenchPath("qv.sdf.gz");
  for (auto _ : state) {
    auto* file = new QvPlatform::qvofstream;
    file->reopen(path.c_str());
    QvPlatform::qvogzstream gz(file, true);
    gz.write(text);
    // Closing inside the loop counts the final flush in the time, as gzclose does in
    // BM_ZlibGzwrite.
    gz.close();
  }
  state.SetBytesProcessed(state.iterations() * text.size());
  std::remove(path.c_str());
}

void BM_ZlibGzwrite(benchmark::State& state) {
  const std::string& text = SdText();
  const std::string path = BenchPath("zlib.sdf.gz");
  for (auto _ : state) {
    gzFile file = gzopen(path.c_str(), "wb");
    gzwrite(file, text.data(), static_cast<unsigned>(text.size()));
    gzclose(file);
  }
  state.SetBytesProcessed(state.iterations() * text.size());
  std::remove(path.c_str());
}

void BM_QvGzipReadLines(benchmark::State& state) {
  const std::string& path = CompressedFile();
  std::string line;
  for (auto _ : state) {
    auto* file = new QvPlatform::qvifstream;
    file->reopen(path.c_str());
    QvPlatform::qvigzstream gz(file, true);
    // The count is passed to DoNotOptimize so that the compiler cannot drop the reading as unused
    // work.
    size_t lines = 0;
    while (gz.getline(line)) ++lines;
    benchmark::DoNotOptimize(lines);
  }
  state.SetBytesProcessed(state.iterations() * SdText().size());
}

// Reads in chunks of 65536, the same size as BM_ZlibGzread, so the two differ in the stream code
// and not in the request size.
void BM_QvGzipRead(benchmark::State& state) {
  const std::string& path = CompressedFile();
  std::string chunk;
  for (auto _ : state) {
    auto* file = new QvPlatform::qvifstream;
    file->reopen(path.c_str());
    QvPlatform::qvigzstream gz(file, true);
    while (gz.read(chunk, 65536) > 0) benchmark::DoNotOptimize(chunk.data());
  }
  state.SetBytesProcessed(state.iterations() * SdText().size());
}

void BM_ZlibGzread(benchmark::State& state) {
  const std::string& path = CompressedFile();
  // gzread writes into memory the caller provides, so the string is given its full size up front.
  std::string chunk(65536, '\0');
  for (auto _ : state) {
    gzFile file = gzopen(path.c_str(), "rb");
    // gzread returns 0 at the end of the data and -1 on an error, and either one ends the loop.
    while (gzread(file, chunk.data(), static_cast<unsigned>(chunk.size())) > 0)
      benchmark::DoNotOptimize(chunk.data());
    gzclose(file);
  }
  state.SetBytesProcessed(state.iterations() * SdText().size());
}

void BM_CompressBuffer(benchmark::State& state, const char* method) {
  const std::string& text = SdText();
  std::string packed;
  for (auto _ : state) QvPlatform::QvCompressBuffer(packed, text.data(), text.size(), method);
  state.SetBytesProcessed(state.iterations() * text.size());
  // Plain size over packed size, taken after timing: 10,000,000 bytes packed into 2,500,000 would
  // show as 4.
  state.counters["ratio"] = static_cast<double>(text.size()) / packed.size();
}

void BM_DecompressBuffer(benchmark::State& state, const char* method) {
  const std::string& text = SdText();
  std::string packed, plain;
  // Packed once before the loop, so only the unpacking is timed.
  QvPlatform::QvCompressBuffer(packed, text.data(), text.size(), method);
  for (auto _ : state) {
    plain.clear();
    QvPlatform::QvDecompressBuffer(plain, packed.data(), packed.size(), method);
  }
  state.SetBytesProcessed(state.iterations() * text.size());
}

}  // namespace

BENCHMARK(BM_QvGzipWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibGzwrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QvGzipRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QvGzipReadLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibGzread)->Unit(benchmark::kMillisecond);
// The second argument only names the case in the report, as BM_CompressBuffer/gz; the third is the
// method string passed to the function.
BENCHMARK_CAPTURE(BM_CompressBuffer, gz, "gz")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CompressBuffer, zstd, "zstd")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecompressBuffer, gz, "gz")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecompressBuffer, zstd, "zstd")->Unit(benchmark::kMillisecond);

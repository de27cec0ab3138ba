// Grid persistence speed: GRD write and read of a 256^3 float grid (64 MiB) against fwrite and
// fread of the same bytes, the 512 x 512 x 256 grid through GRD and through records (the cost
// per byte should not grow), the text formats (Ascii grids and formatted XPLOR maps of 128^3
// values, from a file and from a stream that cannot tell its size), and grid JSON of 1,000,000
// values (grid_json_python_bench.py times Python's json.dumps of the same rounded values).
// The files are made in the temporary folder and removed at exit; with QV_GRID_CCP4_FILE set,
// the CCP4 map is written to that path instead and kept, for grid_files_gemmi_bench.py.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "foundation/byte_stream.h"
#include "foundation/file_stream.h"
#include "grids/ccp4_map.h"
#include "grids/foreign_grid_files.h"
#include "grids/grd_file.h"
#include "grids/grid_files.h"
#include "grids/grid_json.h"
#include "grids/grid_records.h"
#include "records/generic_record_fxns.h"
#include "records/record_reader.h"
#include "scratch_files.h"

namespace {

using QvSystem::QvVornGrid;

QvVornGrid MakeGrid(unsigned x, unsigned y, unsigned z) {
  QvVornGrid grid;
  grid.SetDimensions(x, y, z);
  std::mt19937 random(5);
  std::uniform_real_distribution<float> value(-1.0f, 1.0f);
  float* v = grid.GetFloatGrid().GetValues();
  for (unsigned i = 0; i < grid.GetSize(); ++i) v[i] = value(random);
  return grid;
}

const char* TempPath() {
  static const std::string path = QvBench::ScratchPath("grid_bench.grd").string();
  return path.c_str();
}

void GrdWrite(benchmark::State& state, unsigned x, unsigned y, unsigned z) {
  const QvVornGrid grid = MakeGrid(x, y, z);
  for (auto _ : state) {
    QvPlatform::qvofstream out;
    out.open(TempPath());
    QvSystem::QvWriteGRD(out, grid);
    out.close();
  }
  state.SetBytesProcessed(static_cast<long>(state.iterations()) * grid.GetSize() * 8);
}

void GrdRead(benchmark::State& state, unsigned x, unsigned y, unsigned z) {
  {
    QvPlatform::qvofstream out;
    out.open(TempPath());
    QvSystem::QvWriteGRD(out, MakeGrid(x, y, z));
  }
  QvVornGrid grid;
  for (auto _ : state) {
    QvPlatform::qvifstream in;
    in.open(TempPath());
    benchmark::DoNotOptimize(QvSystem::QvReadGRD(in, grid));
  }
  state.SetBytesProcessed(static_cast<long>(state.iterations()) * grid.GetSize() * 8);
}

void BM_GrdWrite256(benchmark::State& state) { GrdWrite(state, 256, 256, 256); }
void BM_GrdRead256(benchmark::State& state) { GrdRead(state, 256, 256, 256); }
void BM_GrdWrite512x512x256(benchmark::State& state) { GrdWrite(state, 512, 512, 256); }
void BM_GrdRead512x512x256(benchmark::State& state) { GrdRead(state, 512, 512, 256); }
BENCHMARK(BM_GrdWrite256)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GrdRead256)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GrdWrite512x512x256)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_GrdRead512x512x256)->Unit(benchmark::kMillisecond)->Iterations(2);

// The raw rate: the same bytes (float and int sets) through fwrite and fread.
void RawWrite(const QvVornGrid& grid) {
  const std::size_t n = grid.GetSize();
  FILE* f = std::fopen(TempPath(), "wb");
  std::fwrite(grid.GetFloatGrid().GetValues(), 4, n, f);
  std::fwrite(grid.GetIntGrid().GetValues(), 4, n, f);
  std::fclose(f);
}
void BM_RawWrite256(benchmark::State& state) {
  const QvVornGrid grid = MakeGrid(256, 256, 256);
  for (auto _ : state) RawWrite(grid);
  state.SetBytesProcessed(static_cast<long>(state.iterations()) * grid.GetSize() * 8);
}
void BM_RawRead256(benchmark::State& state) {
  RawWrite(MakeGrid(256, 256, 256));  // the file of its own, also when run alone
  const std::size_t n = 256u * 256u * 256u;
  std::vector<float> a(n);
  std::vector<int> b(n);
  for (auto _ : state) {
    FILE* f = std::fopen(TempPath(), "rb");
    benchmark::DoNotOptimize(std::fread(a.data(), 4, n, f));
    benchmark::DoNotOptimize(std::fread(b.data(), 4, n, f));
    std::fclose(f);
  }
  state.SetBytesProcessed(static_cast<long>(state.iterations()) * n * 8);
}
BENCHMARK(BM_RawWrite256)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawRead256)->Unit(benchmark::kMillisecond);

// A Vorn grid record written to and read from memory.
void Records(benchmark::State& state, unsigned x, unsigned y, unsigned z) {
  QvSystem::QvBinaryIOHandler handler;
  QvSystem::QvCollectWriteFxn<QvSystem::QvBase> base("QvBase");
  base.AddWriter(QvSystem::QvBasePODWriteFxn());
  handler.AddWriter(base);
  QvSystem::QvRunDefaultInitializers(handler);
  const QvVornGrid grid = MakeGrid(x, y, z);
  QvVornGrid back;
  for (auto _ : state) {
    QvPlatform::qvosstream out;
    QvSystem::QvBWriteTypedRecord<QvVornGrid>(out, grid, handler);
    QvPlatform::qvisstream in;
    const std::string bytes = out.GetString();
    in.openstring(bytes.data(), bytes.size(), false);
    benchmark::DoNotOptimize(QvSystem::QvBReadObject<QvVornGrid>(in, back, handler));
  }
  state.SetBytesProcessed(static_cast<long>(state.iterations()) * grid.GetSize() * 8);
}
void BM_Records256(benchmark::State& state) { Records(state, 256, 256, 256); }
void BM_Records512x512x256(benchmark::State& state) { Records(state, 512, 512, 256); }
BENCHMARK(BM_Records256)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Records512x512x256)->Unit(benchmark::kMillisecond)->Iterations(2);

// CCP4 maps of a celled grid (written as they are, no resampling), to a file that
// grid_files_gemmi_bench.py then reads with gemmi.
QvVornGrid CelledGrid(unsigned n) {
  QvVornGrid grid = MakeGrid(n, n, n);
  grid.SetUnitCell(static_cast<float>(n), static_cast<float>(n), static_cast<float>(n), 90, 90,
                   90, n, n, n);
  grid.SetSpaceGroup(1);
  return grid;
}

const char* MapPath() {
  static const std::string path = [] {
    const char* kept = std::getenv("QV_GRID_CCP4_FILE");
    return kept ? std::string(kept) : QvBench::ScratchPath("grid_bench.ccp4").string();
  }();
  return path.c_str();
}

void Ccp4Write(benchmark::State& state, unsigned n) {
  const QvVornGrid grid = CelledGrid(n);
  for (auto _ : state) {
    QvPlatform::qvofstream out;
    out.open(MapPath());
    QvSystem::QvWriteCCP4Map(out, grid);
    out.close();
  }
  state.SetBytesProcessed(static_cast<long>(state.iterations()) * grid.GetSize() * 4);
}

void Ccp4Read(benchmark::State& state, unsigned n) {
  {
    QvPlatform::qvofstream out;
    out.open(MapPath());
    QvSystem::QvWriteCCP4Map(out, CelledGrid(n));
  }
  QvVornGrid grid;
  for (auto _ : state) {
    QvPlatform::qvifstream in;
    in.open(MapPath());
    benchmark::DoNotOptimize(QvSystem::QvReadCCP4(in, grid));
  }
  state.SetBytesProcessed(static_cast<long>(state.iterations()) * n * n * n * 4);
}

void BM_Ccp4Write256(benchmark::State& state) { Ccp4Write(state, 256); }
void BM_Ccp4Read256(benchmark::State& state) { Ccp4Read(state, 256); }
BENCHMARK(BM_Ccp4Write256)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ccp4Read256)->Unit(benchmark::kMillisecond);

// Text grids, read whole from a file (whose size the reader knows) and from memory through a
// stream that reports no size, as a pipe or a decompressor would.
class UnsizedStream : public QvPlatform::qvistream {
 public:
  explicit UnsizedStream(const std::string& data) : data_(data) { atEnd = false; }
  bool open(const char*) override { return false; }
  bool close() override { return true; }
  bool fill() override {
    offset += cur - buffer;
    const std::size_t n = std::min<std::size_t>(BufferSize, data_.size() - pos_);
    if (n == 0) {
      atEnd = true;
      cur = end = buffer;
      return false;
    }
    std::memcpy(buffer, data_.data() + pos_, n);
    pos_ += n;
    cur = buffer;
    end = buffer + n;
    return true;
  }

 private:
  const std::string& data_;
  std::size_t pos_ = 0;
};

std::string TextPath(const char* name) { return QvBench::ScratchPath(name).string(); }

std::string AsciiText(unsigned n) {
  QvPlatform::qvosstream out;
  QvSystem::QvWriteGridFile(out, MakeGrid(n, n, n), QvSystem::QvGridFileType::Ascii);
  return out.GetString();
}

// A formatted map over one cell of n points per axis, six 12-character fields a line.
std::string XplorText(unsigned n) {
  std::mt19937 random(5);
  std::uniform_real_distribution<float> value(-1.0f, 1.0f);
  std::string text = "\n       1 !NTITLE\n bench\n";
  char line[128];
  std::snprintf(line, sizeof line, "%8u%8d%8u%8u%8d%8u%8u%8d%8u\n", 2 * n, 0, n - 1, 2 * n, 0,
                n - 1, 2 * n, 0, n - 1);
  text += line;
  text += "  10.00000    10.00000    10.00000    90.00000    90.00000    90.00000\nZYX\n";
  for (unsigned s = 0; s < n; ++s) {
    std::snprintf(line, sizeof line, "%8u\n", s);
    text += line;
    unsigned onLine = 0;
    for (unsigned i = 0; i < n * n; ++i) {
      std::snprintf(line, sizeof line, "%12.5E", static_cast<double>(value(random)));
      text += line;
      if (++onLine == 6) text += "\n", onLine = 0;
    }
    if (onLine) text += "\n";
  }
  return text + "   -9999\n";
}

void TextFromFile(benchmark::State& state, const std::string& text, const char* name, int format) {
  const std::string path = TextPath(name);
  {
    QvPlatform::qvofstream out;
    out.open(path.c_str());
    out.write(text.data(), text.size());
  }
  QvVornGrid grid;
  for (auto _ : state) {
    QvPlatform::qvifstream in;
    in.open(path.c_str());
    if (!QvSystem::QvReadGridFile(in, grid, format)) state.SkipWithError("read failed");
  }
  state.SetBytesProcessed(static_cast<long>(state.iterations()) * text.size());
}

void TextUnsized(benchmark::State& state, const std::string& text, int format) {
  QvVornGrid grid;
  for (auto _ : state) {
    UnsizedStream in(text);
    if (!QvSystem::QvReadGridFile(in, grid, format)) state.SkipWithError("read failed");
  }
  state.SetBytesProcessed(static_cast<long>(state.iterations()) * text.size());
}

void BM_AsciiRead128(benchmark::State& state) {
  TextFromFile(state, AsciiText(128), "grid_bench.txt", QvSystem::QvGridFileType::Ascii);
}
void BM_AsciiReadUnsized128(benchmark::State& state) {
  TextUnsized(state, AsciiText(128), QvSystem::QvGridFileType::Ascii);
}
void BM_XplorRead128(benchmark::State& state) {
  TextFromFile(state, XplorText(128), "grid_bench.xplor", QvSystem::QvGridFileType::XPLOR);
}
void BM_XplorReadUnsized128(benchmark::State& state) {
  TextUnsized(state, XplorText(128), QvSystem::QvGridFileType::XPLOR);
}
BENCHMARK(BM_AsciiRead128)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AsciiReadUnsized128)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XplorRead128)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XplorReadUnsized128)->Unit(benchmark::kMillisecond);

void BM_GridJSON1M(benchmark::State& state) {
  std::mt19937 random(5);
  std::uniform_real_distribution<float> value(-100.0f, 100.0f);
  std::vector<float> values(100 * 100 * 100);
  for (float& v : values) v = value(random);
  const QvSystem::QvScalarGrid grid(100, 100, 100, 0, 0, 0, 0.5f, "", values.data());
  for (auto _ : state) benchmark::DoNotOptimize(QvSystem::QvScalarGridToJSON(grid, 0));
  state.SetItemsProcessed(static_cast<long>(state.iterations()) * values.size());
}
BENCHMARK(BM_GridJSON1M)->Unit(benchmark::kMillisecond);

}  // namespace

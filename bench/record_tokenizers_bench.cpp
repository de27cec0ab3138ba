// Record tokenizers on a 100 MB SD file (rdkit-data's SD files repeated), plain and gzipped,
// in bytes per second beside `cat` and `zcat` of the same files in the same run; and CDX
// records read per second (the NCI molecules written as CDX) beside `obabel -icdx` on the
// same records, one file each, in one process.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "chem/formats/mol_format.h"
#include "chem/formats/mol_reader.h"
#include "chem/formats/mol_stream.h"
#include "chem/formats/mol_writer.h"
#include "chem/formats/record_tokenizers.h"
#include "chem/model/graph_molecule.h"
#include "foundation/error_handler.h"
#include "foundation/file_stream.h"
#include "nci_bench.h"
#include "scratch_files.h"

namespace {

namespace fs = std::filesystem;

// A source that is not installed opens as a failed stream, reads as no characters and so adds
// nothing to the text. The big file is then made of the sources that are there.
const char* const kSources[] = {
    "/usr/share/RDKit/Data/NCI/first_200.props.sdf", "/usr/share/RDKit/Projects/DbCLI/testData/bzr.sdf",
    "/usr/share/RDKit/Projects/DbCLI/testData/pubchem.200.sdf",
    "/usr/share/RDKit/Contrib/Fastcluster/testdata/cdk2.sdf", "/usr/share/RDKit/Contrib/PBF/testData/egfr.sdf"};
// 100ull << 20 is 104,857,600 bytes. It is a lower bound: the file grows by whole rounds of the
// sources, so that its last record is not cut, and the real size is asked from the file system.
constexpr uint64_t kTargetBytes = 100ull << 20;

// The big SD file and its gzipped copy, made once and removed at exit.
const std::string& BigSdFile(bool gzip) {
  // Both files are made on the first call, whichever one is asked for, and later calls only hand
  // out the stored paths. The callers make that first call before their timing loop, so the
  // building is not measured.
  static const std::pair<std::string, std::string> files = [] {
    std::string chunk;
    for (const char* source : kSources) {
      std::ifstream in(source, std::ios::binary);
      chunk.append(std::istreambuf_iterator<char>(in), {});
    }
    const std::string plain = QvBench::ScratchPath("big.sdf").string();
    {
      // The inner block ends the stream's life, which flushes and closes the file before gzip
      // reads it by name.
      std::ofstream out(plain, std::ios::binary);
      // With a 30 MiB chunk, written is 0, 30, 60 and 90 MiB at the tests that pass, giving four
      // copies and 120 MiB. An empty chunk would never move written forward, so it is ruled out
      // first.
      for (uint64_t written = 0; !chunk.empty() && written < kTargetBytes; written += chunk.size())
        out << chunk;
    }
    const std::string packed = QvBench::ScratchPath("big.sdf.gz").string();
    if (std::system(("gzip -1 -c '" + plain + "' > '" + packed + "'").c_str()) != 0) {
      std::fprintf(stderr, "gzip failed on %s\n", plain.c_str());
      std::exit(1);  // not abort: exit removes the scratch files
    }
    return std::make_pair(plain, packed);
  }();
  return gzip ? files.second : files.first;
}

// Opening the file is part of each timed pass, as it is for cat and zcat. The rate is based on the
// unpacked size for both variants, which makes the gzip figure comparable with zcat's.
void Tokenize(benchmark::State& state, bool gzip) {
  const std::string& path = BigSdFile(gzip);
  const uint64_t plainBytes = fs::file_size(BigSdFile(false));
  uint64_t records = 0;
  for (auto _ : state) {
    QvChem::qvmolistream in(path);  // the stream picks the gzip layer by the name
    QvChem::QvSDFTokenizer tokenizer;
    while (auto record = tokenizer.NextRecord(in.GetStream())) {
      benchmark::DoNotOptimize(record->data());
      ++records;
    }
  }
  // The byte count is for one pass and is multiplied by the passes, while records has already been
  // added up over all of them.
  state.SetBytesProcessed(static_cast<int64_t>(plainBytes * state.iterations()));
  state.SetItemsProcessed(static_cast<int64_t>(records));
}

// A shell command timed as the benchmark's manual time.
void Command(benchmark::State& state, const std::string& command, uint64_t bytes) {
  // std::system waits for the shell to end, so the wall clock covers process start as well as the
  // work. Processor time spent in the child would not show up in this process's own.
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) state.SkipWithError("command failed");
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes * state.iterations()));
}

void BM_SDFTokenizer(benchmark::State& state) { Tokenize(state, false); }
void BM_SDFTokenizerGzip(benchmark::State& state) { Tokenize(state, true); }
void BM_Cat(benchmark::State& state) {
  Command(state, "cat '" + BigSdFile(false) + "' > /dev/null", fs::file_size(BigSdFile(false)));
}
void BM_Zcat(benchmark::State& state) {
  Command(state, "zcat '" + BigSdFile(true) + "' > /dev/null", fs::file_size(BigSdFile(false)));
}

// ---- CDX

constexpr size_t kCdxRecords = 1000;

// The first NCI molecules as CDX files, one record each.
const std::vector<std::string>& CdxFiles() {
  // The error level is lowered only while the files are being made and returns to its former value
  // when the lambda ends.
  static const std::vector<std::string> files = [] {
    QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Silent);
    std::vector<std::string> made;
    const fs::path dir = QvBench::ScratchPath("cdx");
    fs::create_directories(dir);
    for (const std::string& smiles : QvBench::NciSmiles()) {
      // The limit counts files written, not molecules tried, so a molecule that fails to parse or
      // write does not use up one of the 1,000.
      if (made.size() == kCdxRecords) break;
      QvChem::QvGraphMolecule mol;
      if (!QvChem::QvSmilesToMol(mol, smiles)) continue;
      // The name is the number of files made so far. After a failed write that number stays the
      // same and the next molecule reuses the name, so the listed files run from 0.cdx without
      // gaps.
      const std::string path = (dir / (std::to_string(made.size()) + ".cdx")).string();
      QvChem::qvmolostream out(path);
      if (QvChem::QvWriteMolecule(out, mol) == QvChem::QvWriteStatus::Written) made.push_back(path);
    }
    return made;
  }();
  return files;
}

// The records are loaded into memory before the loop, so the timing covers decoding and building
// molecules but no file access; obabel opens the files itself.
void BM_ReadCDX(benchmark::State& state) {
  const std::vector<std::string>& files = CdxFiles();
  std::vector<std::string> bytes;
  for (const std::string& f : files) {
    std::ifstream in(f, std::ios::binary);
    bytes.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Silent);
  size_t records = 0;
  for (auto _ : state) {
    for (const std::string& record : bytes) {
      QvChem::qvmolistream in;
      // A string in memory has no file name to tell the format by, so it is set explicitly.
      in.SetFormat(QvChem::QvFormat::CDX);
      in.openstring(record);
      QvChem::QvGraphMolecule mol;
      records += QvChem::QvReadMolecule(in, mol);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(records));
}

void BM_ObabelReadCDX(benchmark::State& state) {
  // The probe comes before CdxFiles(), so nothing is written when obabel cannot be run.
  if (std::system("obabel -V >/dev/null 2>&1") != 0) return state.SkipWithError("obabel is absent");
  // One command for all files pays for a single process start. The shell gets it as one argument,
  // which Linux limits to 128 KiB: 1,000 names such as '/tmp/12345-cdx/999.cdx' take about 25 KB,
  // which matters if kCdxRecords grows.
  std::string command = "obabel -icdx";
  for (const std::string& f : CdxFiles()) command += " '" + f + "'";
  command += " -osmi > /dev/null 2>&1";
  Command(state, command, 0);
  state.SetItemsProcessed(static_cast<int64_t>(CdxFiles().size() * state.iterations()));
}

BENCHMARK(BM_SDFTokenizer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SDFTokenizerGzip)->Unit(benchmark::kMillisecond);
// Benchmarks that go through Command need UseManualTime, as the time they report is the one it
// sets.
BENCHMARK(BM_Cat)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Zcat)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadCDX)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ObabelReadCDX)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

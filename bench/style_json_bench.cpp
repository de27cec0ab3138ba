// Writing and reading the depiction styles of a large molecule: 100,000 and 1,000,000 atoms,
// four styles (each with a colourer) and an atom style map over every atom, beside RapidJSON
// parsing and writing the same document with its defaults. Ten times the atoms should cost
// about ten times as much.

#include <benchmark/benchmark.h>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <string>

#include "bench/allocation_counter.h"

#include "chem/depict/style_json.h"
#include "chem/depict/style_model.h"
#include "chem/model/graph_molecule.h"
#include "records/json_value.h"

namespace {

using namespace QvChem;
using QvBench::gAllocations;

// Heap allocations per atom over the timed calls only.
void ReportAllocations(benchmark::State& state, std::uint64_t allocations) {
  state.counters["allocs/atom"] = static_cast<double>(allocations) /
                                  (static_cast<double>(state.iterations()) * static_cast<double>(state.range(0)));
}

// Chains of 50 atoms, every seventh an oxygen.
std::unique_ptr<QvGraphMolecule> Molecule(unsigned atomCount) {
  auto mol = std::make_unique<QvGraphMolecule>();
  QvAtomBase* previous = nullptr;
  for (unsigned k = 0; k < atomCount; ++k) {
    QvAtomBase* atom = mol->NewAtom(k % 7 == 0 ? 8u : 6u);
    if (previous != nullptr && k % 50 != 0) mol->NewBond(previous, atom, 1);
    previous = atom;
  }
  return mol;
}

std::unique_ptr<QvGraphMolecule> StyledMolecule(unsigned atomCount) {
  auto mol = Molecule(atomCount);
  QvStyleList list(4);
  const unsigned schemes[] = {6, 4, 5, 2};
  for (unsigned k = 0; k < list.size(); ++k) {
    list[k].SetNumber(QvStyleProperty::AtomStyle, k + 1);
    list[k].SetColorer(QvStyleProperty::AtomColorer, QvMakeStyleColorer(schemes[k]));
  }
  QvSetStyleList(*mol, list);
  unsigned k = 0;
  std::unique_ptr<QvSystem::QvIterBase<QvAtomBase>> atoms(mol->GetAtoms());
  for (; atoms->IsValid(); atoms->Next(), ++k) QvSetStyleID(*atoms->Target(), (k * 2654435761u >> 7) % 4);
  return mol;
}

struct Sample {
  std::unique_ptr<QvGraphMolecule> mol;
  // The same atoms and bonds, never styled: no atom has generic data yet.
  std::unique_ptr<QvGraphMolecule> unstyled;
  std::string text;
};

const Sample& SampleOf(unsigned atomCount) {
  static std::map<unsigned, Sample> samples;
  Sample& sample = samples[atomCount];
  if (!sample.mol) {
    sample.mol = StyledMolecule(atomCount);
    sample.unstyled = Molecule(atomCount);
    sample.text = QvStyleToJSON(*sample.mol);
  }
  return sample;
}

void BM_WriteStyles(benchmark::State& state) {
  const Sample& sample = SampleOf(static_cast<unsigned>(state.range(0)));
  const std::uint64_t before = gAllocations.load();
  for (auto _ : state) benchmark::DoNotOptimize(QvStyleToJSON(*sample.mol).size());
  ReportAllocations(state, gAllocations.load() - before);
  state.SetBytesProcessed(int64_t(state.iterations()) * sample.text.size());
}
BENCHMARK(BM_WriteStyles)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// Onto a fresh copy of a molecule that was never styled, made while the clock is stopped: the
// atoms have no data store yet, as when a molecule is read.
void BM_ReadStyles(benchmark::State& state) {
  const Sample& sample = SampleOf(static_cast<unsigned>(state.range(0)));
  const QvGraphMolecule& unstyled = *sample.unstyled;
  std::uint64_t allocations = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto target = std::make_unique<QvGraphMolecule>();
    target->Assign(unstyled);
    state.ResumeTiming();
    const std::uint64_t before = gAllocations.load();
    benchmark::DoNotOptimize(QvStylesFromJSON(*target, sample.text, true));
    allocations += gAllocations.load() - before;
    state.PauseTiming();
    target.reset();
    state.ResumeTiming();
  }
  ReportAllocations(state, allocations);
  state.SetBytesProcessed(int64_t(state.iterations()) * sample.text.size());
}
BENCHMARK(BM_ReadStyles)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The JSON layer's own share of reading: parsing alone, as the reader parses.
void BM_ParseStylesText(benchmark::State& state) {
  const Sample& sample = SampleOf(static_cast<unsigned>(state.range(0)));
  for (auto _ : state) {
    QvSystem::QvJSONDocument document;
    benchmark::DoNotOptimize(document
                                 .Parse(sample.text, QvSystem::QvJSONNumbers::NonFiniteAllowed,
                                        QvSystem::QvJSONArrays::PackUnsigned)
                                 .ok);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * sample.text.size());
}
BENCHMARK(BM_ParseStylesText)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// Ours both ways, to set beside RapidJSON's parse and stringify.
void BM_WriteAndReadStyles(benchmark::State& state) {
  const Sample& sample = SampleOf(static_cast<unsigned>(state.range(0)));
  const QvGraphMolecule& unstyled = *sample.unstyled;
  std::uint64_t allocations = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto target = std::make_unique<QvGraphMolecule>();
    target->Assign(unstyled);
    state.ResumeTiming();
    const std::uint64_t before = gAllocations.load();
    {
      const std::string text = QvStyleToJSON(*sample.mol);
      benchmark::DoNotOptimize(QvStylesFromJSON(*target, text, true));
    }
    allocations += gAllocations.load() - before;
    state.PauseTiming();
    target.reset();
    state.ResumeTiming();
  }
  ReportAllocations(state, allocations);
  state.SetBytesProcessed(int64_t(state.iterations()) * sample.text.size());
}
BENCHMARK(BM_WriteAndReadStyles)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// RapidJSON's parse and stringify of the text, the yardstick of the two above.
std::size_t RapidJSONRoundTrip(const std::string& text) {
  rapidjson::Document document;
  document.Parse(text.data(), text.size());
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  document.Accept(writer);
  return buffer.GetSize();
}

double ThreadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// Ours both ways and RapidJSON's round trip in turn in every iteration, so that both see the
// same load on a shared machine: "ratio" is ours over RapidJSON's, in thread CPU time.
void BM_WriteAndReadBesideRapidJSON(benchmark::State& state) {
  const Sample& sample = SampleOf(static_cast<unsigned>(state.range(0)));
  const QvGraphMolecule& unstyled = *sample.unstyled;
  double ours = 0;
  double theirs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto target = std::make_unique<QvGraphMolecule>();
    target->Assign(unstyled);
    state.ResumeTiming();
    const double start = ThreadSeconds();
    {
      const std::string text = QvStyleToJSON(*sample.mol);
      benchmark::DoNotOptimize(QvStylesFromJSON(*target, text, true));
    }
    const double middle = ThreadSeconds();
    benchmark::DoNotOptimize(RapidJSONRoundTrip(sample.text));
    theirs += ThreadSeconds() - middle;
    ours += middle - start;
    state.PauseTiming();
    target.reset();
    state.ResumeTiming();
  }
  const double iterations = static_cast<double>(state.iterations());
  state.counters["ours_ms"] = 1e3 * ours / iterations;
  state.counters["rapidjson_ms"] = 1e3 * theirs / iterations;
  state.counters["ratio"] = theirs > 0 ? ours / theirs : 0;
}
BENCHMARK(BM_WriteAndReadBesideRapidJSON)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_RapidJSONParseAndStringify(benchmark::State& state) {
  const Sample& sample = SampleOf(static_cast<unsigned>(state.range(0)));
  const std::uint64_t before = gAllocations.load();
  for (auto _ : state) {
    rapidjson::Document document;
    document.Parse(sample.text.data(), sample.text.size());
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    document.Accept(writer);
    benchmark::DoNotOptimize(buffer.GetSize());
  }
  ReportAllocations(state, gAllocations.load() - before);
  state.SetBytesProcessed(int64_t(state.iterations()) * sample.text.size());
}
BENCHMARK(BM_RapidJSONParseAndStringify)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace

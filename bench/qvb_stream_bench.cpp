// Binary molecule files through the molecule streams, as users write and read them: the 365
// 3D molecules of rdkit-data's egfr.sdf as QVB (plain records) and QVZ (zstd records), in
// molecules per second, and a long polymer whose cost should grow linearly with its size.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "chem/formats/mol_format.h"
#include "chem/formats/mol_reader.h"
#include "chem/formats/mol_writer.h"
#include "chem/model/graph_molecule.h"
#include "foundation/error_handler.h"

namespace {

using namespace QvChem;

const char kEgfr[] = "/usr/share/RDKit/Contrib/PBF/testData/egfr.sdf";

// The file is read once, on the first call, and the static vector then serves every later
// benchmark, so parsing the SDF stays out of the timed loops. A missing file gives an empty
// vector, which callers must check before timing.
const std::vector<QvGraphMolecule>& EgfrMolecules() {
  static const std::vector<QvGraphMolecule> mols = [] {
    std::vector<QvGraphMolecule> read;
    if (!std::filesystem::exists(kEgfr)) return read;
    qvmolistream in(kEgfr);
    QvGraphMolecule mol;
    while (QvReadMolecule(in, mol)) read.push_back(mol);
    return read;
  }();
  return mols;
}

// Serialises the molecules into one in-memory stream, so no disk access enters the timing. The
// write benchmark times this call itself; the read benchmarks call it once beforehand to make
// their input.
std::string Written(const std::vector<QvGraphMolecule>& mols, unsigned format) {
  qvmolostream out;
  out.openstring();
  out.SetFormat(format);
  for (const QvGraphMolecule& mol : mols) QvWriteConstMolecule(out, mol);
  return out.GetString();
}

void WriteEgfr(benchmark::State& state, unsigned format) {
  const std::vector<QvGraphMolecule>& mols = EgfrMolecules();
  if (mols.empty()) {
    state.SkipWithError("egfr.sdf of rdkit-data is absent");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(Written(mols, format));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * mols.size()));
}

void ReadEgfr(benchmark::State& state, unsigned format) {
  const std::vector<QvGraphMolecule>& mols = EgfrMolecules();
  if (mols.empty()) {
    state.SkipWithError("egfr.sdf of rdkit-data is absent");
    return;
  }
  const std::string bytes = Written(mols, format);
  QvSystem::QvErrorHandler::SetErrorsFatal(false);
  // Counts records actually read over all iterations, so the total goes to SetItemsProcessed
  // without multiplying by the iteration count.
  int64_t molecules = 0;
  QvGraphMolecule mol;
  for (auto _ : state) {
    // Each pass reads its stream to the end, so every iteration opens a fresh one on the same
    // bytes.
    qvmolistream in;
    in.SetFormat(format);
    in.openstring(bytes);
    while (QvReadMolecule(in, mol)) ++molecules;
  }
  state.SetItemsProcessed(molecules);
}

void BM_WriteEgfrQvb(benchmark::State& state) { WriteEgfr(state, QvFormat::QVB); }
void BM_ReadEgfrQvb(benchmark::State& state) { ReadEgfr(state, QvFormat::QVB); }
void BM_WriteEgfrQvz(benchmark::State& state) { WriteEgfr(state, QvFormat::QVZ); }
void BM_ReadEgfrQvz(benchmark::State& state) { ReadEgfr(state, QvFormat::QVZ); }

// A chain of n carbons along x, read back from its QVB record.
void BM_ReadPolymerQvb(benchmark::State& state) {
  QvGraphMolecule chain;
  QvAtomBase* last = nullptr;
  for (int64_t i = 0; i < state.range(0); ++i) {
    QvAtomBase* atom = chain.NewAtom(6u);
    chain.SetCoords(atom, 1.5f * static_cast<float>(i), 0.0f, 0.0f);
    // The first atom has no predecessor, so n atoms get n - 1 bonds: three atoms lie at x = 0, 1.5
    // and 3.0 with two bonds.
    if (last) chain.NewBond(last, atom, 1);
    last = atom;
  }
  chain.SetDimension(3);
  const std::string bytes = Written({chain}, QvFormat::QVB);
  QvGraphMolecule mol;
  for (auto _ : state) {
    qvmolistream in;
    in.SetFormat(QvFormat::QVB);
    in.openstring(bytes);
    // The string holds a single record, so one read per iteration covers the whole chain.
    benchmark::DoNotOptimize(QvReadMolecule(in, mol));
  }
  // Items are atoms here, not molecules as in the egfr benchmarks; if cost is linear, the rate
  // stays level as the chain grows.
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_WriteEgfrQvb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadEgfrQvb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteEgfrQvz)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadEgfrQvz)->Unit(benchmark::kMillisecond);
// The argument is the atom count: 100,000 carbons and 99,999 bonds.
BENCHMARK(BM_ReadPolymerQvb)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

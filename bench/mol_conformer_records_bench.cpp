// Writing and reading multi-conformer records: the molecules of an SD file whose consecutive
// records with the same name before "|" are conformers of one molecule (as
// bench/peers/mol_conformer_records_rdkit_bench.py writes them, file named by QV_CONFORMER_SDF),
// stored as float conformers, in plain and zstd records; counters give the bytes per
// molecule. Large: many conformers of one 100-atom molecule, and one conformer of up to 10^6
// atoms, whose cost should grow linearly.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "chem/binary/mol_io_handler.h"
#include "chem/formats/mol_reader.h"
#include "chem/model/graph_molecule.h"
#include "chem/model/mc_molecule.h"
#include "foundation/byte_stream.h"
#include "foundation/error_handler.h"
#include "records/record_reader.h"

namespace {

using namespace QvChem;

// One handler per kind of record, made on first use and kept until the program ends. The bool
// indexes the array: false is slot 0 (plain), true is slot 1 (zstd).
QvSystem::QvBinaryIOHandler& Handler(bool zstd) {
  static QvSystem::QvBinaryIOHandler* handlers[2] = {nullptr, nullptr};
  if (handlers[zstd] == nullptr) {
    handlers[zstd] = new QvSystem::QvBinaryIOHandler;
    QvSetupMolIOHandler(*handlers[zstd], zstd, zstd);
  }
  return *handlers[zstd];
}

// The file is read once, on the first call, and the benchmarks share the result. With
// QV_CONFORMER_SDF unset the list is empty, which WriteAll and ReadAll report as a skipped
// benchmark.
const std::vector<std::unique_ptr<QvMCMol<float>>>& Molecules() {
  static const std::vector<std::unique_ptr<QvMCMol<float>>> mols = [] {
    std::vector<std::unique_ptr<QvMCMol<float>>> made;
    const char* path = std::getenv("QV_CONFORMER_SDF");
    if (path == nullptr) return made;
    QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Silent);
    qvmolistream in(path);
    QvGraphMolecule graph;
    std::string last;
    std::vector<double> coords;
    while (QvReadMolecule(in, graph)) {
      const std::string title = graph.GetTitle();
      // "lig|0" and "lig|1" both give "lig"; a title without "|" is taken whole, because find then
      // returns npos.
      const std::string name = title.substr(0, title.find('|'));
      // Only neighbouring records are joined: names A, A, B, A make three molecules. The empty()
      // test covers a first record with an empty name, which equals the initial last and would
      // otherwise reach back() on an empty vector.
      if (made.empty() || name != last) {
        made.push_back(std::make_unique<QvMCMol<float>>(graph));
      } else {
        // Sized by the highest atom index, not the atom count. Only coordinates are handed on and
        // atoms are not matched, so the records of one molecule must list their atoms in the same
        // order.
        coords.resize(3 * graph.GetMaxAtomIdx());
        graph.GetCoords(coords.data());
        made.back()->NewConf(coords.data());
      }
      last = name;
    }
    return made;
  }();
  return mols;
}

std::string Records(const std::vector<std::unique_ptr<QvMCMol<float>>>& mols, bool zstd) {
  QvPlatform::qvosstream out;
  for (const auto& mol : mols) QvSystem::QvBWriteTypedRecord<QvMCMolBase>(out, *mol, Handler(zstd));
  return out.GetString();
}

void WriteAll(benchmark::State& state, const std::vector<std::unique_ptr<QvMCMol<float>>>& mols,
              bool zstd) {
  if (mols.empty()) {
    state.SkipWithError("no molecules");
    return;
  }
  // One record at a time into its own bytes, as RDKit's ToBinary hands them out.
  QvPlatform::qvosstream out;
  for (auto _ : state) {
    for (const auto& mol : mols) {
      // Without this the records would pile up in the stream and tell() would no longer give the
      // size of one record.
      out.clear();
      QvSystem::QvBWriteTypedRecord<QvMCMolBase>(out, *mol, Handler(zstd));
      benchmark::DoNotOptimize(out.tell());
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(mols.size()));
  // The records are written once more, outside the timed loop, to get the mean size; the early
  // return above keeps the divisor from being zero.
  state.counters["bytes_per_molecule"] =
      static_cast<double>(Records(mols, zstd).size()) / static_cast<double>(mols.size());
}

// The bytes must hold at least count records, written one after another.
void ReadAll(benchmark::State& state, const std::string& bytes, size_t count) {
  if (count == 0) {
    state.SkipWithError("no molecules");
    return;
  }
  QvMCMol<float> mol;
  for (auto _ : state) {
    // A new stream in each iteration starts again at the first record.
    QvPlatform::qvisstream in;
    in.openstring(bytes.data(), bytes.size(), false);
    for (size_t i = 0; i < count; ++i) {
      // One molecule is reused for all records, so it is emptied before each read.
      mol.Clear();
      QvSystem::QvBReadTypedRecord<QvMCMolBase>(in, mol, Handler(false));
    }
    benchmark::DoNotOptimize(mol.NumConfs());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(count));
}

void BM_WriteConformerRecords(benchmark::State& state) {
  WriteAll(state, Molecules(), state.range(0) != 0);
}

void BM_ReadConformerRecords(benchmark::State& state) {
  // Writing the records happens before ReadAll starts its loop, so it is not timed.
  ReadAll(state, Records(Molecules(), state.range(0) != 0), Molecules().size());
}

// A chain of atoms with the given number of conformers of made-up coordinates.
std::vector<std::unique_ptr<QvMCMol<float>>> Large(unsigned atoms, unsigned confs) {
  QvGraphMolecule chain;
  QvAtomBase* last = nullptr;
  for (unsigned i = 0; i < atoms; ++i) {
    QvAtomBase* atom = chain.NewAtom(6);
    if (last) chain.NewBond(last, atom, 1);
    last = atom;
  }
  auto mol = std::make_unique<QvMCMol<float>>(chain);
  // Drops any conformers taken over from the chain, so that the molecule ends up with just the
  // requested number.
  mol->DeleteConfs();
  std::vector<float> coords(3ull * atoms);
  for (unsigned c = 0; c < confs; ++c) {
    // Each conformer is the one before shifted by 0.001: for c = 2 the first value is 0.002 and
    // the x of the second atom (k = 3) is 0.005.
    for (size_t k = 0; k < coords.size(); ++k) coords[k] = 0.001f * static_cast<float>(k + c);
    mol->NewConf(coords.data());
  }
  std::vector<std::unique_ptr<QvMCMol<float>>> one;
  one.push_back(std::move(mol));
  return one;
}

void BM_WriteManyConformers(benchmark::State& state) {
  const auto mol = Large(100, static_cast<unsigned>(state.range(0)));
  WriteAll(state, mol, false);
  // Replaces the count set by WriteAll, which would be one molecule per iteration, so the rate is
  // in conformers; it must therefore come after that call.
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ReadManyConformers(benchmark::State& state) {
  const auto mol = Large(100, static_cast<unsigned>(state.range(0)));
  ReadAll(state, Records(mol, false), 1);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_WriteLargeConformer(benchmark::State& state) {
  const auto mol = Large(static_cast<unsigned>(state.range(0)), 1);
  WriteAll(state, mol, false);
  // Here the rate is in atoms, again replacing the count of one molecule.
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ReadLargeConformer(benchmark::State& state) {
  const auto mol = Large(static_cast<unsigned>(state.range(0)), 1);
  ReadAll(state, Records(mol, false), 1);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Argument 0 selects plain records and 1 selects zstd.
BENCHMARK(BM_WriteConformerRecords)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadConformerRecords)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteManyConformers)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadManyConformers)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
// The two sizes are ten times apart, so linear cost shows as an equal atom rate for both.
BENCHMARK(BM_WriteLargeConformer)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadLargeConformer)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace

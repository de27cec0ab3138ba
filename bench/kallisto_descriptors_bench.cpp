// The Kallisto-compatible atom and bond rows on rdkit-data's egfr.sdf (365 3D molecules with
// explicit hydrogens): per molecule on one thread, CalculateBatch on 1 and 8 threads, and the
// file repeated 100 times (36,500 molecules) against one copy. Protein: the all-atom
// aurka_protein_2c6e.pdb (4,334 atoms) as SD written by obabel, when obabel is present.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/scratch_files.h"
#include "chem/formats/mol_reader.h"
#include "chem/model/graph_molecule.h"
#include "foundation/error_handler.h"
#include "fp/sources/kallisto_sources.h"

namespace {

// Measures descriptor rows for small molecules one at a time and in threaded batches, then for one
// large protein. Egfr and Protein each load their molecules once and keep them until exit, and the
// batch benchmarks work on plain pointers into that storage. Loading happens in the emptiness
// check that opens each benchmark, before its timed loop. An input that cannot be loaded gives an
// empty list, which skips the benchmark with a message instead of timing nothing.
const char kEgfr[] = "/usr/share/RDKit/Contrib/PBF/testData/egfr.sdf";
const char kProteinPdb[] = "/usr/share/RDKit/Contrib/CalcLigRMSD/data/aurka_protein_2c6e.pdb";

using Molecules = std::vector<std::unique_ptr<QvChem::QvGraphMolecule>>;

// Returns an empty list when the path does not exist. The silent error level lasts only for this
// call, while the non-fatal setting is not restored here.
Molecules ReadAll(const std::string& path) {
  QvSystem::QvErrorHandler::SetErrorsFatal(false);
  QvSystem::QvScopedErrorLevel silent(QvSystem::QvErrorLevel::Silent);
  Molecules mols;
  if (!std::filesystem::exists(path)) return mols;
  QvChem::qvmolistream in(path);
  auto mol = std::make_unique<QvChem::QvGraphMolecule>();
  while (QvChem::QvReadMolecule(in, *mol)) {
    mols.push_back(std::move(mol));
    // The previous object now belongs to the list, so the next read needs a new one. The object
    // left over from the final, failed read is discarded.
    mol = std::make_unique<QvChem::QvGraphMolecule>();
  }
  return mols;
}

const Molecules& Egfr() {
  static const Molecules mols = ReadAll(kEgfr);
  return mols;
}

// Repeats the pointers, not the molecules: 100 copies of 365 molecules give 36,500 entries that
// refer to 365 objects. Threads may therefore read the same molecule at the same time. The
// pointers are valid only while mols lives, which for Egfr is until exit.
std::vector<const QvChem::QvMolBase*> Pointers(const Molecules& mols, int copies) {
  std::vector<const QvChem::QvMolBase*> out;
  for (int c = 0; c < copies; ++c)
    for (const auto& mol : mols) out.push_back(mol.get());
  return out;
}

void AtomRowsPerMolecule(benchmark::State& state) {
  const Molecules& mols = Egfr();
  if (mols.empty()) return state.SkipWithError("egfr.sdf is absent");
  for (auto _ : state)
    for (const auto& mol : mols)
      benchmark::DoNotOptimize(QvFP::compute_kallisto_atom_descriptors(*mol, std::nullopt));
  // Items are molecules, so the rate compares directly with the batch benchmarks.
  state.SetItemsProcessed(state.iterations() * mols.size());
}
BENCHMARK(AtomRowsPerMolecule)->Unit(benchmark::kMillisecond);

void BondRowsPerMolecule(benchmark::State& state) {
  const Molecules& mols = Egfr();
  if (mols.empty()) return state.SkipWithError("egfr.sdf is absent");
  for (auto _ : state)
    for (const auto& mol : mols)
      benchmark::DoNotOptimize(QvFP::compute_kallisto_bond_descriptors(*mol));
  state.SetItemsProcessed(state.iterations() * mols.size());
}
BENCHMARK(BondRowsPerMolecule)->Unit(benchmark::kMillisecond);

// Arguments: thread count, copies of the file.
void AtomBatch(benchmark::State& state) {
  if (Egfr().empty()) return state.SkipWithError("egfr.sdf is absent");
  const auto mols = Pointers(Egfr(), static_cast<int>(state.range(1)));
  const QvFP::KallistoAtomDescriptorSource source;
  // range(0) is the thread count handed to CalculateBatch; the pointer list and the source are
  // made once, outside the timing.
  for (auto _ : state)
    benchmark::DoNotOptimize(source.CalculateBatch(mols, static_cast<std::size_t>(state.range(0))));
  // Counts the repeated entries too, so with {8, 100} one iteration adds 36,500 items. A steady
  // rate between {8, 1} and {8, 100} means the cost per molecule does not grow with the batch.
  state.SetItemsProcessed(state.iterations() * mols.size());
}
// UseRealTime bases the rates on wall-clock time. By default they use the CPU time of the main
// thread, which would miss the work done on other threads.
BENCHMARK(AtomBatch)->Args({1, 1})->Args({8, 1})->Args({8, 100})->Unit(benchmark::kMillisecond)->UseRealTime();

void BondBatch(benchmark::State& state) {
  if (Egfr().empty()) return state.SkipWithError("egfr.sdf is absent");
  const auto mols = Pointers(Egfr(), static_cast<int>(state.range(1)));
  const QvFP::KallistoBondDescriptorSource source;
  for (auto _ : state)
    benchmark::DoNotOptimize(source.CalculateBatch(mols, static_cast<std::size_t>(state.range(0))));
  state.SetItemsProcessed(state.iterations() * mols.size());
}
BENCHMARK(BondBatch)->Args({1, 1})->Args({8, 1})->Args({8, 100})->Unit(benchmark::kMillisecond)->UseRealTime();

// The protein, converted once per process.
const Molecules& Protein() {
  static const Molecules mols = [] {
    const std::filesystem::path sdf = QvBench::ScratchPath("aurka.sdf");
    // The single quotes keep spaces in a path from splitting the arguments, and the redirection
    // keeps the converter's messages out of the benchmark report.
    const std::string command = std::string("obabel '") + kProteinPdb + "' -O '" + sdf.string() +
                                "' > /dev/null 2>&1";
    // The file check comes first, so no command is started without an input. A shell that cannot
    // find obabel returns a nonzero status, which ends in the same empty list as a failed
    // conversion.
    if (!std::filesystem::exists(kProteinPdb) || std::system(command.c_str()) != 0) return Molecules();
    Molecules read = ReadAll(sdf.string());
    // The molecules are fully in memory by now, so the converted file can go.
    std::filesystem::remove(sdf);
    return read;
  }();
  return mols;
}

void ProteinAtomRows(benchmark::State& state) {
  if (Protein().empty()) return state.SkipWithError("obabel or the protein file is absent");
  // Only the first molecule read from the converted file is measured.
  for (auto _ : state)
    benchmark::DoNotOptimize(QvFP::MakeKallistoAtomDescriptorBatch(*Protein().front()));
  state.counters["atoms"] = Protein().front()->NumAtoms();
}
// Fixed at one iteration, so the library does not repeat this long calculation to settle its
// timing.
BENCHMARK(ProteinAtomRows)->Unit(benchmark::kSecond)->Iterations(1);

void ProteinBondRows(benchmark::State& state) {
  if (Protein().empty()) return state.SkipWithError("obabel or the protein file is absent");
  for (auto _ : state)
    benchmark::DoNotOptimize(QvFP::MakeKallistoBondDescriptorBatch(*Protein().front()));
  // The atom count is reported beside the time so that the cost can be related to the size of the
  // molecule.
  state.counters["atoms"] = Protein().front()->NumAtoms();
}
BENCHMARK(ProteinBondRows)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

// Writing and reading binary molecule records: the NCI molecules as graph-molecule records
// and as multi-conformer records (what the molecule streams write), and long polymers, whose
// cost should grow linearly with their size. The RDKit comparison is
// bench/peers/mol_records_rdkit_bench.py.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "chem/binary/mol_io_handler.h"
#include "chem/model/graph_molecule.h"
#include "chem/model/mc_molecule.h"
#include "foundation/byte_stream.h"
#include "nci_bench.h"
#include "records/record_reader.h"

namespace {

using namespace QvChem;

// Times typed binary records written to and read from memory, with one handler shared by both
// directions. A list of base-class pointers selects the record type T: the write benchmarks pass
// it to WriteAll, while the read benchmarks first turn it into one string with Records and then
// walk through that string. Reading must name the same T that the records were written with. The
// polymer benchmarks do the same with a single large molecule and count atoms instead of
// molecules.
QvSystem::QvBinaryIOHandler& Handler() {
  // The handler is set up once and deliberately held by a plain pointer that is not deleted, so it
  // stays usable until the process ends.
  static QvSystem::QvBinaryIOHandler* handler = [] {
    auto* made = new QvSystem::QvBinaryIOHandler;
    QvSetupMolIOHandler(*made, false, false);
    return made;
  }();
  return *handler;
}

// The records are written back to back with no count added here, so a reader has to be told how
// many there are.
template <class T>
std::string Records(const std::vector<const T*>& mols) {
  QvPlatform::qvosstream out;
  for (const T* mol : mols) QvSystem::QvBWriteTypedRecord<T>(out, *mol, Handler());
  return out.GetString();
}

// The pointers are to the base class, which makes T deduce as QvMolBase in WriteAll and Records.
// They own nothing; the molecules belong to the NCI collection.
std::vector<const QvMolBase*> GraphMolecules() {
  std::vector<const QvMolBase*> mols;
  for (const QvGraphMolecule& mol : QvBench::NciMolecules())
    if (mol.NumAtoms() != 0) mols.push_back(&mol);
  return mols;
}

const std::vector<const QvMCMolBase*>& MCMolecules() {
  // This list owns the multi-conformer copies for the rest of the process. The second list only
  // points at them, so it must be built from this one and after it.
  static const std::vector<std::unique_ptr<QvMCMol<float>>> owned = [] {
    std::vector<std::unique_ptr<QvMCMol<float>>> made;
    for (const QvMolBase* mol : GraphMolecules())
      made.push_back(std::make_unique<QvMCMol<float>>(*mol));
    return made;
  }();
  static const std::vector<const QvMCMolBase*> mols = [] {
    std::vector<const QvMCMolBase*> list;
    for (const auto& mol : owned) list.push_back(mol.get());
    return list;
  }();
  return mols;
}

template <class T>
void WriteAll(benchmark::State& state, const std::vector<const T*>& mols) {
  QvPlatform::qvosstream out;
  for (auto _ : state) {
    out.clear();
    for (const T* mol : mols) QvSystem::QvBWriteTypedRecord<T>(out, *mol, Handler());
    benchmark::DoNotOptimize(out.tell());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(mols.size()));
}

// T is the record type in the bytes and Mol the concrete class that is filled, since a base such
// as QvMolBase only names the format. The count must equal the number of records in the bytes.
template <class T, class Mol>
void ReadAll(benchmark::State& state, const std::string& bytes, size_t count) {
  Mol mol;
  for (auto _ : state) {
    // A new stream per iteration starts again at the first record.
    QvPlatform::qvisstream in;
    in.openstring(bytes.data(), bytes.size(), false);
    for (size_t i = 0; i < count; ++i) {
      // One molecule is reused for all records, so emptying it is part of the time measured.
      mol.Clear();
      QvSystem::QvBReadTypedRecord<T>(in, mol, Handler());
    }
    benchmark::DoNotOptimize(mol.NumAtoms());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(count));
}

void BM_WriteNciGraphRecords(benchmark::State& state) { WriteAll(state, GraphMolecules()); }

void BM_ReadNciGraphRecords(benchmark::State& state) {
  const std::vector<const QvMolBase*> mols = GraphMolecules();
  // The string from Records is a temporary that lives until ReadAll returns, and it is complete
  // before the timed loop starts.
  ReadAll<QvMolBase, QvGraphMolecule>(state, Records(mols), mols.size());
}

void BM_WriteNciMCRecords(benchmark::State& state) { WriteAll(state, MCMolecules()); }

void BM_ReadNciMCRecords(benchmark::State& state) {
  ReadAll<QvMCMolBase, QvMCMol<float>>(state, Records(MCMolecules()), MCMolecules().size());
}

// A chain of (CH2-CH2-O) units with hydroxy ends.
void Polymer(QvMolBase& polymer, unsigned atoms) {
  QvAtomBase* last = nullptr;
  for (unsigned i = 0; i < atoms; ++i) {
    // Index 0 and the last index are oxygen whatever their remainder; between them every index
    // with remainder 2 is. Six atoms give O, C, O, C, C, O.
    const bool oxygen = i % 3 == 2 || i == 0 || i + 1 == atoms;
    QvAtomBase* atom = polymer.NewAtom(oxygen ? 8 : 6);
    if (last) polymer.NewBond(last, atom, 1);
    last = atom;
  }
}

// The molecule model's own cost of making such a molecule, for scale.
void BM_PolymerBuild(benchmark::State& state) {
  for (auto _ : state) {
    // The molecule is local to the iteration, so its destruction is timed along with its
    // construction.
    QvGraphMolecule polymer;
    Polymer(polymer, static_cast<unsigned>(state.range(0)));
    benchmark::DoNotOptimize(polymer.NumAtoms());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_PolymerWrite(benchmark::State& state) {
  QvGraphMolecule polymer;
  Polymer(polymer, static_cast<unsigned>(state.range(0)));
  QvPlatform::qvosstream out;
  for (auto _ : state) {
    out.clear();
    QvSystem::QvBWriteTypedRecord<QvMolBase>(out, polymer, Handler());
    benchmark::DoNotOptimize(out.tell());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_PolymerRead(benchmark::State& state) {
  QvGraphMolecule polymer;
  Polymer(polymer, static_cast<unsigned>(state.range(0)));
  // The one-element list of base pointers makes this a QvMolBase record, the type read back below.
  const std::string bytes = Records(std::vector<const QvMolBase*>{&polymer});
  for (auto _ : state) {
    // Unlike ReadAll, each iteration fills a new molecule, so its creation and release are
    // included, as they are in BM_PolymerBuild.
    QvGraphMolecule back;
    QvPlatform::qvisstream in;
    in.openstring(bytes.data(), bytes.size(), false);
    QvSystem::QvBReadTypedRecord<QvMolBase>(in, back, Handler());
    benchmark::DoNotOptimize(back.NumAtoms());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK(BM_WriteNciGraphRecords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadNciGraphRecords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteNciMCRecords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadNciMCRecords)->Unit(benchmark::kMillisecond);
// The two sizes are ten times apart and items are atoms, so linear cost shows as the same items
// per second at both.
BENCHMARK(BM_PolymerBuild)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PolymerWrite)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PolymerRead)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

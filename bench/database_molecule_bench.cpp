// Packing and unpacking record-backed molecules (Compress writes the graph record and drops
// the graph, UnCompress reads it back) over rdkit-data's NCI molecules, against RDKit's
// ToBinary and Chem.Mol(bytes) by bench/peers/database_molecule_rdkit_bench.py. Counters give
// the heap bytes per packed molecule against a live one. Large: a protein-like chain of
// residues of 10,000 and 100,000 atoms, whose cost should grow about tenfold, also with a
// generic data item on every atom.

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <memory>
#include <string>
#include <vector>

#include "chem/binary/database_mc_molecule.h"
#include "chem/binary/database_molecule.h"
#include "chem/model/residue.h"
#include "foundation/tag_registry.h"
#include "nci_bench.h"

namespace {

using namespace QvChem;

std::vector<std::unique_ptr<QvDBMolecule>> Unpacked() {
  std::vector<std::unique_ptr<QvDBMolecule>> mols;
  for (const QvGraphMolecule& mol : QvBench::NciMolecules())
    if (mol.NumAtoms() != 0) mols.push_back(std::make_unique<QvDBMolecule>(mol));
  return mols;
}

// Modified molecules: every pack writes its record.
void BM_CompressNci(benchmark::State& state) {
  auto mols = Unpacked();
  for (auto _ : state) {
    state.PauseTiming();
    for (auto& mol : mols) {
      mol->UnCompress();
      mol->GetState().SetModified(true);
    }
    state.ResumeTiming();
    for (auto& mol : mols) mol->Compress();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(mols.size()));
}

void BM_UnCompressNci(benchmark::State& state) {
  auto mols = Unpacked();
  for (auto& mol : mols) mol->Compress();
  for (auto _ : state) {
    for (auto& mol : mols) mol->UnCompress();
    state.PauseTiming();
    for (auto& mol : mols) mol->Compress();  // unchanged: drops the graph only
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(mols.size()));
}

// Heap bytes held by the molecules live and packed: malloc's own count of the heap in use
// with all molecules live, then packed (not a counting operator new, which would also slow
// the timed packing above).
void BM_MemoryPerMolecule(benchmark::State& state) {
  const auto& source = QvBench::NciMolecules();
  double live = 0, packed = 0, record = 0;
  size_t count = 0;
  for (auto _ : state) {
    std::vector<std::unique_ptr<QvDBMolecule>> mols;
    mols.reserve(source.size());
    const size_t base = mallinfo2().uordblks;
    for (const QvGraphMolecule& mol : source)
      if (mol.NumAtoms() != 0) mols.push_back(std::make_unique<QvDBMolecule>(mol));
    const size_t built = mallinfo2().uordblks;
    for (auto& mol : mols) mol->Compress();
    const size_t folded = mallinfo2().uordblks;
    record = 0;
    for (auto& mol : mols) record += mol->GetState().GetRecord().capacity() + sizeof(QvDBMolecule);
    count = mols.size();
    live = static_cast<double>(built - base);
    packed = static_cast<double>(folded - base);
  }
  state.counters["live_bytes_per_molecule"] = live / static_cast<double>(count);
  state.counters["packed_bytes_per_molecule"] = packed / static_cast<double>(count);
  state.counters["packed_over_live"] = packed / live;
  state.counters["record_bytes_per_molecule"] = record / static_cast<double>(count);
}

// The same for the record-backed multi-conformer molecule, measured as the heap in use
// (malloc's own count) with all molecules unfolded, then folded; folded, this counts what the
// conformer part keeps beside the record. Beside it, as for the graph kind, the folded record
// and object alone.
void BM_MemoryPerMCMolecule(benchmark::State& state) {
  const auto& source = QvBench::NciMolecules();
  double live = 0, packed = 0, record = 0;
  size_t count = 0;
  for (auto _ : state) {
    std::vector<std::unique_ptr<QvDBMCMol>> mols;
    mols.reserve(source.size());
    const size_t base = mallinfo2().uordblks;
    for (const QvGraphMolecule& mol : source)
      if (mol.NumAtoms() != 0) mols.push_back(std::make_unique<QvDBMCMol>(mol));
    const size_t unfolded = mallinfo2().uordblks;
    for (auto& mol : mols) mol->Compress();
    const size_t folded = mallinfo2().uordblks;
    record = 0;
    for (auto& mol : mols) record += mol->GetRecord().capacity() + sizeof(QvDBMCMol);
    count = mols.size();
    live = static_cast<double>(unfolded - base);
    packed = static_cast<double>(folded - base);
  }
  state.counters["live_bytes_per_molecule"] = live / static_cast<double>(count);
  state.counters["packed_bytes_per_molecule"] = packed / static_cast<double>(count);
  state.counters["packed_over_live"] = packed / live;
  state.counters["record_bytes_per_molecule"] = record / static_cast<double>(count);
  state.counters["record_over_live"] = record / live;
}

// A chain of residues of 10 atoms each.
std::unique_ptr<QvDBMolecule> Protein(unsigned atoms) {
  auto mol = std::make_unique<QvDBMolecule>();
  QvAtomBase* last = nullptr;
  QvResidue residue;
  residue.SetName("ALA");
  residue.SetChainID("A");
  for (unsigned i = 0; i < atoms; ++i) {
    QvAtomBase* atom = mol->NewAtom(i % 10 == 3 ? 8u : 6u);
    residue.SetResidueNumber(static_cast<int>(i / 10 + 1));
    residue.SetSerialNumber(static_cast<int>(i + 1));
    QvAtomSetResidue(*atom, residue);
    mol->SetCoords(atom, 0.1f * static_cast<float>(i), 1.0f, 2.0f);
    if (last) mol->NewBond(last, atom, 1);
    last = atom;
  }
  return mol;
}

void BM_PackUnpackProtein(benchmark::State& state) {
  auto mol = Protein(static_cast<unsigned>(state.range(0)));
  for (auto _ : state) {
    mol->GetState().SetModified(true);
    mol->Compress();
    mol->UnCompress();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The two halves apart, the other half untimed. One pack first, untimed: the thread's buffers
// have then grown to the molecule, as they have for every pack but the first of many (the
// 1,000,000-atom chain runs a single timed iteration).
void BM_PackProtein(benchmark::State& state) {
  auto mol = Protein(static_cast<unsigned>(state.range(0)));
  mol->Compress();
  mol->UnCompress();
  for (auto _ : state) {
    mol->GetState().SetModified(true);
    mol->Compress();
    state.PauseTiming();
    mol->UnCompress();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Times UnCompress of the packed molecule; packing it again between runs is not timed.
void TimeUnpack(benchmark::State& state, QvDBMolecule& mol) {
  mol.Compress();
  for (auto _ : state) {
    mol.UnCompress();
    state.PauseTiming();
    mol.Compress();  // unchanged: drops the graph only
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_UnpackProtein(benchmark::State& state) {
  auto mol = Protein(static_cast<unsigned>(state.range(0)));
  TimeUnpack(state, *mol);
}

// Every atom with a generic data item of its own: one atom data record per atom, each of
// which must find its atom without walking the molecule.
void BM_UnpackAtomData(benchmark::State& state) {
  auto mol = Protein(static_cast<unsigned>(state.range(0)));
  const unsigned tag = QvSystem::QvGetTag("bench atom data");
  std::unique_ptr<QvSystem::QvIterBase<QvAtomBase>> atoms(mol->GetAtoms());
  int k = 0;
  for (; atoms->IsValid(); atoms->Next()) atoms->Target()->SetData<int>(tag, ++k);
  TimeUnpack(state, *mol);
}

}  // namespace

BENCHMARK(BM_CompressNci)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnCompressNci)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemoryPerMolecule)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemoryPerMCMolecule)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PackUnpackProtein)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PackProtein)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnpackProtein)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnpackAtomData)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The graph-molecule paths under every fingerprint call: building a molecule atom by atom
// and bond by bond, walking atoms and their neighbours, and copying with Assign; and the end
// of a structure-sized molecule whose atoms carry names and ANISOU values.

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "chem/model/graph_molecule.h"
#include "chem/model/tag_data.h"  // ANISOU values

namespace {

using QvChem::QvAtomBase;
using QvChem::QvBondBase;
using QvChem::QvGraphMolecule;

constexpr unsigned kAtoms = 50;

// A chain of kAtoms carbons with a ring closure every sixth atom, roughly drug-like.
void Build(QvGraphMolecule& mol) {
  QvAtomBase* atoms[kAtoms];
  for (unsigned i = 0; i < kAtoms; ++i) {
    atoms[i] = mol.NewAtom(i % 7 == 3 ? 7u : 6u);
    mol.SetCoords(atoms[i], float(i), 0.5f * float(i), 0.0f);
    if (i > 0) mol.NewBond(atoms[i - 1], atoms[i], 1);
    if (i % 6 == 5) mol.NewBond(atoms[i - 5], atoms[i], 1);
  }
}

void BM_Build50Atoms(benchmark::State& state) {
  for (auto _ : state) {
    QvGraphMolecule mol;
    Build(mol);
    benchmark::DoNotOptimize(mol.NumBonds());
  }
}
BENCHMARK(BM_Build50Atoms);

void BM_WalkAtomsAndNeighbours(benchmark::State& state) {
  QvGraphMolecule mol;
  Build(mol);
  if (state.range(0) != 0) mol.DeleteBond(mol.GetBond(QvSystem::QvIsTrue<QvBondBase>()));
  for (auto _ : state) {
    unsigned sum = 0;
    std::unique_ptr<QvSystem::QvIterBase<QvAtomBase>> atoms(mol.GetAtoms());
    for (; atoms->IsValid(); atoms->Next()) {
      std::unique_ptr<QvSystem::QvIterBase<QvAtomBase>> nbrs(atoms->Target()->GetAtoms());
      for (; nbrs->IsValid(); nbrs->Next()) sum += nbrs->Target()->GetAtomicNum();
    }
    benchmark::DoNotOptimize(sum);
  }
}
// Argument 1: one bond deleted and not swept, so the filtering iterators are in use.
BENCHMARK(BM_WalkAtomsAndNeighbours)->Arg(0)->Arg(1);

void BM_AssignCopy(benchmark::State& state) {
  QvGraphMolecule source;
  Build(source);
  QvGraphMolecule copy;
  for (auto _ : state) {
    copy.Assign(source);
    benchmark::DoNotOptimize(copy.NumAtoms());
  }
}
BENCHMARK(BM_AssignCopy);

// Destruction alone (manual time) of a chain of range(0) atoms named as in a structure file,
// with ANISOU values on every atom when range(1) is 1.
void BM_DestroyStructureMolecule(benchmark::State& state) {
  const unsigned atomCount = unsigned(state.range(0));
  const bool anisou = state.range(1) != 0;
  for (auto _ : state) {
    auto mol = std::make_unique<QvGraphMolecule>();
    mol->ReserveAtoms(atomCount);
    QvAtomBase* previous = nullptr;
    for (unsigned i = 0; i < atomCount; ++i) {
      QvAtomBase* atom = mol->NewAtom(i % 5 == 1 ? 7u : 6u);
      atom->SetName(i % 5 == 1 ? "N" : "CA");
      if (anisou) QvChem::QvSetAnisou(atom, int(i), 2, 3, 4, 5, 6);
      if (previous != nullptr) mol->NewBond(previous, atom, 1);
      previous = atom;
    }
    const auto start = std::chrono::steady_clock::now();
    mol.reset();
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * atomCount);
}
BENCHMARK(BM_DestroyStructureMolecule)
    ->Args({5000, 0})
    ->Args({5000, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

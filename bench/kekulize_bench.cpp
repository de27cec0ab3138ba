// Kekulization of large fused aromatic systems (coronene, a 2,000-atom graphene patch) and of
// drug-like molecules. The call is repeatable, so each iteration solves the same molecule.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "chem/model/graph_molecule.h"
#include "chem/perception/kekulize.h"
#include "tests/chem/perception/kekule_builder.h"

namespace {

using QvChem::QvAtomBase;
using QvChem::QvGraphMolecule;

void KekulizeText(benchmark::State& state, const char* text) {
  auto mol = QvTestBuild::Make(text);
  for (auto _ : state) benchmark::DoNotOptimize(QvChem::QvKekulize(*mol));
}

void BM_Coronene(benchmark::State& state) {
  KekulizeText(state, "c1cc2ccc3ccc4ccc5ccc6ccc1c7c2c3c4c5c67");
}
BENCHMARK(BM_Coronene);

void BM_Caffeine(benchmark::State& state) {
  KekulizeText(state, "Cn1cnc2c1c(=O)n(C)c(=O)n2C");
}
BENCHMARK(BM_Caffeine);

void BM_Imatinib(benchmark::State& state) {
  KekulizeText(state, "Cc1ccc(NC(=O)c2ccc(CN3CCN(C)CC3)cc2)cc1Nc1nccc(-c2cccnc2)n1");
}
BENCHMARK(BM_Imatinib);

// A honeycomb patch of width x height atoms laid out as a brick wall.
void BM_GraphenePatch(benchmark::State& state) {
  const unsigned width = 50, height = static_cast<unsigned>(state.range(0)) / width;
  QvGraphMolecule mol;
  std::vector<QvAtomBase*> atoms;
  for (unsigned i = 0; i < width * height; ++i) atoms.push_back(mol.NewAtom(6u));
  for (unsigned y = 0; y < height; ++y)
    for (unsigned x = 0; x < width; ++x) {
      if (x + 1 < width) mol.NewBond(atoms[y * width + x], atoms[y * width + x + 1], 0)->SetIntType(5);
      if (y + 1 < height && (x + y) % 2 == 0)
        mol.NewBond(atoms[y * width + x], atoms[(y + 1) * width + x], 0)->SetIntType(5);
    }
  for (QvAtomBase* atom : atoms) atom->SetImplicitHCount(atom->GetExplicitDegree() == 2 ? 1 : 0);
  for (auto _ : state) benchmark::DoNotOptimize(QvChem::QvKekulize(mol));
  state.SetItemsProcessed(state.iterations() * width * height);
}
BENCHMARK(BM_GraphenePatch)->Arg(200)->Arg(2000);

}  // namespace

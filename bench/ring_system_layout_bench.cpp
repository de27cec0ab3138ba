// The ring-system template stage of the 2D layout alone, on chains of steroid skeletons
// joined by single bonds: every unit is a ring system of its own that is copied, keyed,
// looked up and turned into angles, so 1,000 units should cost about ten times 100.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

#include "chem/depict/layout_2d.h"
#include "chem/depict/layout_graph.h"
#include "chem/depict/ring_system_layout.h"
#include "chem/model/mol_handles.h"
#include "chem/perception/rings.h"
#include "chem/smiles/smiles_to_mol.h"

namespace {

QvChem::QvGraphMol SteroidChain(int units) {
  std::string smiles;
  for (int i = 0; i < units; ++i) smiles += "CC1CC2CCC3C(CCC4CCCCC34)C2C1";
  QvChem::QvGraphMol mol(1);
  QvChem::QvSmilesToMol(mol, smiles);
  QvChem::QvPerceiveRings(mol);
  return mol;
}

void BM_SteroidChainTemplateStage(benchmark::State& state) {
  QvChem::QvGraphMol mol = SteroidChain(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    auto layout = std::make_unique<QvChem::QvLayout>(mol.Get());
    uint32_t start = layout->Order().front();
    QvChem::QvSetLayoutBondProperties(*layout);
    QvChem::QvLabelLayoutFragments(*layout, start, QvChem::kNoLayoutVia, 1, 1);
    float ux = 1.0f, uy = 0.0f;
    bool failed = false;
    state.ResumeTiming();
    QvChem::QvLayoutRingSystems(*layout, start, ux, uy, false, failed);
    benchmark::DoNotOptimize(start);
  }
  state.counters["units"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_SteroidChainTemplateStage)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

// The ring-system template stage of the 2D layout alone, on chains of steroid skeletons
// joined by single bonds: every unit is a ring system of its own that is copied, keyed,
// looked up and turned into angles, so 1,000 units should cost about ten times 100.

#include <benchmark/benchmark.h>

#include <cstdint>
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

// The layout records are made once: the stage sets the same angles and lengths each time.
void BM_SteroidChainTemplateStage(benchmark::State& state) {
  QvChem::QvGraphMol mol = SteroidChain(static_cast<int>(state.range(0)));
  QvChem::QvLayout layout(mol.Get());
  QvChem::QvSetLayoutBondProperties(layout);
  QvChem::QvLabelLayoutFragments(layout, layout.Order().front(), QvChem::kNoLayoutVia, 1, 1);
  for (auto _ : state) {
    uint32_t start = layout.Order().front();
    float ux = 1.0f, uy = 0.0f;
    bool failed = false;
    QvChem::QvLayoutRingSystems(layout, start, ux, uy, false, failed);
    benchmark::DoNotOptimize(start);
  }
  state.counters["units"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_SteroidChainTemplateStage)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

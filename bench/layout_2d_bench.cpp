// 2D layout speed on the NCI 5K molecules (read once with QvSmilesToMol), and on long
// chains and large fused ring sheets for the worst case of the overlap search.
//
// Besides the benchmarks, `layout_2d_bench --dump OUT [SMILES_FILE]` writes every layout of
// the file as "line<TAB>SMILES<TAB>x,y,Z x,y,Z ..." (atoms in molecule order, Z the atomic
// number) for the quality and plotting scripts.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "chem/depict/layout_2d.h"
#include "chem/model/mol_handles.h"
#include "chem/smiles/smiles_to_mol.h"
#include "foundation/error_handler.h"
#include "tests/chem/perception/mol_builder.h"

namespace {

const char kNciFile[] = "/usr/share/RDKit/Data/NCI/first_5K.smi";

std::vector<std::string> ReadSmiles(const char* path) {
  std::vector<std::string> smiles;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string text;
    if (fields >> text) smiles.push_back(text);
  }
  return smiles;
}

std::vector<QvChem::QvGraphMol> ReadMolecules(const char* path) {
  QvSystem::QvErrorHandler::SetLevel(QvSystem::QvErrorLevel::Silent);
  std::vector<QvChem::QvGraphMol> mols;
  for (const std::string& text : ReadSmiles(path)) {
    mols.emplace_back(1);
    QvChem::QvSmilesToMol(mols.back(), text);
  }
  return mols;
}

void BM_LayoutNci(benchmark::State& state) {
  std::vector<QvChem::QvGraphMol> mols = ReadMolecules(kNciFile);
  if (mols.empty()) {
    state.SkipWithError("NCI file not found");
    return;
  }
  for (auto _ : state)
    for (QvChem::QvGraphMol& mol : mols) benchmark::DoNotOptimize(QvChem::QvGenerate2DCoords(mol, false));
  state.SetItemsProcessed(state.iterations() * mols.size());
}
BENCHMARK(BM_LayoutNci)->Unit(benchmark::kMillisecond);

// A branched alkane chain with a methyl on every third carbon: many flippable bonds.
std::string BranchedChain(unsigned carbons) {
  std::string smiles = "C";
  for (unsigned i = 1; i < carbons; ++i) smiles += i % 3 == 0 ? "C(C)" : "C";
  return smiles;
}

// A ribbon of fused saturated six-rings (a perhydroacene): rungs top[i]-bottom[i] joined
// through one atom above and one below.
void Ribbon(QvTest::MolBuilder& m, unsigned rings) {
  unsigned top = m.Atom(6), bottom = m.Atom(6);
  m.Bond(top, bottom);
  for (unsigned r = 0; r < rings; ++r) {
    const unsigned up = m.Atom(6), down = m.Atom(6), nextTop = m.Atom(6), nextBottom = m.Atom(6);
    m.Chain({top, up, nextTop, nextBottom, down, bottom});
    top = nextTop, bottom = nextBottom;
  }
  m.FillHydrogens();
}

void LayoutOne(benchmark::State& state, QvChem::QvMolBase& mol) {
  for (auto _ : state) benchmark::DoNotOptimize(QvChem::QvGenerate2DCoords(mol, false));
  state.counters["atoms"] = mol.NumAtoms();
}

void BM_LayoutBranchedChain(benchmark::State& state) {
  QvSystem::QvErrorHandler::SetLevel(QvSystem::QvErrorLevel::Silent);
  QvChem::QvGraphMol mol(1);
  QvChem::QvSmilesToMol(mol, BranchedChain(static_cast<unsigned>(state.range(0))));
  LayoutOne(state, mol);
}
BENCHMARK(BM_LayoutBranchedChain)->Arg(30)->Arg(300)->Arg(3000)->Unit(benchmark::kMillisecond);

void BM_LayoutRibbon(benchmark::State& state) {
  QvTest::MolBuilder m;
  Ribbon(m, static_cast<unsigned>(state.range(0)));
  LayoutOne(state, m.Mol());
}
BENCHMARK(BM_LayoutRibbon)->Arg(5)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond);

int Dump(const char* out, const char* source) {
  QvSystem::QvErrorHandler::SetLevel(QvSystem::QvErrorLevel::Silent);
  const std::vector<std::string> smiles = ReadSmiles(source);
  std::ofstream file(out);
  if (!file) {
    std::fprintf(stderr, "cannot write %s\n", out);
    return 1;
  }
  for (size_t i = 0; i < smiles.size(); ++i) {
    QvChem::QvGraphMol mol(1);
    QvChem::QvSmilesToMol(mol, smiles[i]);
    QvChem::QvGenerate2DCoords(mol, false);
    file << i + 1 << '\t' << smiles[i] << '\t';
    std::unique_ptr<QvSystem::QvIterBase<QvChem::QvAtomBase>> it(mol->GetAtoms());
    for (bool first = true; it->IsValid(); it->Next(), first = false) {
      float x, y, z;
      mol->GetCoords(it->Target(), x, y, z);
      file << (first ? "" : " ") << x << ',' << y << ',' << it->Target()->GetAtomicNum();
    }
    file << '\n';
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "--dump") == 0)
    return Dump(argv[2], argc >= 4 ? argv[3] : kNciFile);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

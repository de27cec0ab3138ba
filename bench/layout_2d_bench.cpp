// 2D layout speed on the NCI 5K molecules (read once with QvSmilesToMol), and on long
// chains and large fused ring sheets for the worst case of the overlap search. With the
// template flag set: macrocycles drawn on the hexagonal lattice, from the SMILES file given
// by `--macrocycles FILE` (ahead of the benchmark flags), and chains of linked 30-rings.
//
// Besides the benchmarks, `layout_2d_bench --dump OUT [SMILES_FILE] [--templates]` writes
// every layout of the file as "line<TAB>SMILES<TAB>x,y,Z x,y,Z ..." (atoms in molecule order,
// Z the atomic number) for the quality and plotting scripts; --templates lays out with the
// template flag set, and a layout that then fails gets an empty coordinate field.

#include <benchmark/benchmark.h>

#include <algorithm>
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

const char* gMacrocycleFile = nullptr;

void BM_LayoutMacrocycles(benchmark::State& state) {
  std::vector<QvChem::QvGraphMol> mols;
  if (gMacrocycleFile != nullptr) mols = ReadMolecules(gMacrocycleFile);
  if (mols.empty()) {
    state.SkipWithError("no macrocycle file (--macrocycles FILE)");
    return;
  }
  for (auto _ : state)
    for (QvChem::QvGraphMol& mol : mols) benchmark::DoNotOptimize(QvChem::QvGenerate2DCoords(mol, true));
  state.SetItemsProcessed(state.iterations() * mols.size());
}
BENCHMARK(BM_LayoutMacrocycles)->Unit(benchmark::kMillisecond);

// Cyclotriacontanes joined in a chain, ring k's atom 15 bonded to ring k + 1's atom 0: the
// work per ring system is bounded, so the cost grows with the number of rings.
void BM_LayoutMacrocycleChain(benchmark::State& state) {
  QvTest::MolBuilder m;
  unsigned previous = 0;
  for (int64_t ring = 0; ring < state.range(0); ++ring) {
    std::vector<unsigned> atoms;
    for (unsigned i = 0; i < 30; ++i) atoms.push_back(m.Atom(6));
    m.Ring(atoms);
    if (ring > 0) m.Bond(previous, atoms[0]);
    previous = atoms[15];
  }
  m.FillHydrogens();
  for (auto _ : state) benchmark::DoNotOptimize(QvChem::QvGenerate2DCoords(m.Mol(), true));
  state.counters["atoms"] = m.Mol().NumAtoms();
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LayoutMacrocycleChain)->Arg(20)->Arg(200)->Unit(benchmark::kMillisecond);

int Dump(const char* out, const char* source, bool useTemplates) {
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
    const bool laidOut = QvChem::QvGenerate2DCoords(mol, useTemplates);
    file << i + 1 << '\t' << smiles[i] << '\t';
    if (!laidOut) {
      file << '\n';
      continue;
    }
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
  if (argc >= 3 && std::strcmp(argv[1], "--dump") == 0) {
    std::vector<const char*> rest(argv + 3, argv + argc);
    const auto flag = std::find_if(rest.begin(), rest.end(),
                                   [](const char* arg) { return std::strcmp(arg, "--templates") == 0; });
    const bool useTemplates = flag != rest.end();
    if (useTemplates) rest.erase(flag);
    return Dump(argv[2], rest.empty() ? kNciFile : rest.front(), useTemplates);
  }
  if (argc >= 3 && std::strcmp(argv[1], "--macrocycles") == 0) {
    gMacrocycleFile = argv[2];
    argv[2] = argv[0];
    argc -= 2, argv += 2;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

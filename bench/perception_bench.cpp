// Ring perception plus model-2 aromaticity, the first two steps of every fingerprint call,
// on drug-sized molecules, a closed cage of six-rings and long polymer chains; and the
// structure read's steps that share one bond graph (rings, hydrogens, charges, aromaticity)
// on the drug-sized molecules.

#include <benchmark/benchmark.h>

#include "chem/perception/aromaticity.h"
#include "chem/perception/rings.h"
#include "chem/perception/structure_perception.h"
#include "tests/chem/perception/mol_builder.h"

namespace {

using QvTest::MolBuilder;

// Alternating six-ring of new atoms, atom 0 of the given element; its atom indices.
std::vector<unsigned> SixRing(MolBuilder& m, unsigned element) {
  std::vector<unsigned> ring = m.Annulene(6);
  m.At(ring[0])->SetAtomicNum(element);
  return ring;
}

// rings aromatic six-rings joined by amide links, with a saturated ring on the end:
// 14 to 60 heavy atoms for 1 to 5 rings.
void DrugLike(MolBuilder& m, unsigned rings) {
  unsigned previous = SixRing(m, 6)[3];
  for (unsigned r = 1; r < rings; ++r) {
    const unsigned c = m.Atom(6), n = m.Atom(7);
    m.Bond(previous, c), m.Bond(c, m.Atom(8), 2), m.Bond(c, n);
    const std::vector<unsigned> ring = SixRing(m, r % 2 ? 7 : 6);
    m.Bond(n, ring[2]);
    previous = ring[4];
    m.Bond(ring[5], m.Atom(9));
  }
  const std::vector<unsigned> piperidine = m.Atoms(6, 5);
  const unsigned n = m.Atom(7);
  m.Ring({piperidine[0], piperidine[1], piperidine[2], piperidine[3], piperidine[4], n});
  m.Bond(previous, n);
  m.FillHydrogens();
}

void PolymerChain(MolBuilder& m, unsigned units) {
  unsigned previous = m.Atom(6);
  for (unsigned u = 0; u < units; ++u) {
    const unsigned a = m.Atom(6), b = m.Atom(6);
    m.Bond(previous, a), m.Bond(a, b);
    if (u % 4 == 0) m.Bond(a, m.Annulene(6)[0]);  // a pendant phenyl every fourth unit
    previous = b;
  }
  m.FillHydrogens();
}

// A closed sheet of six-rings on a torus, with a Kekule pattern: fullerene-like in degree
// and ring density.
void Cage(MolBuilder& m, unsigned width, unsigned height) {
  m.Atoms(6, width * height);
  auto at = [&](unsigned i, unsigned j) { return (j % height) * width + (i % width); };
  for (unsigned j = 0; j < height; ++j)
    for (unsigned i = 0; i < width; ++i) {
      m.Bond(at(i, j), at(i + 1, j));
      if ((i + j) % 2 == 0) m.Bond(at(i, j), at(i, j + 1), 2);
    }
}

void Perceive(benchmark::State& state, MolBuilder& m) {
  for (auto _ : state) {
    m.Mol().ResetPerceived();
    QvChem::QvPerceiveRings(m.Mol());
    QvChem::QvAssignAromaticFlags(m.Mol(), 2);
    benchmark::DoNotOptimize(m.At(0)->IsAromatic());
  }
  state.counters["atoms"] = m.Mol().NumAtoms();
  state.SetComplexityN(m.Mol().NumAtoms());
}

void BM_DrugLike(benchmark::State& state) {
  MolBuilder m;
  DrugLike(m, static_cast<unsigned>(state.range(0)));
  Perceive(state, m);
}
BENCHMARK(BM_DrugLike)->DenseRange(2, 5);

void BM_DrugLikeSteps(benchmark::State& state) {
  MolBuilder m;
  DrugLike(m, static_cast<unsigned>(state.range(0)));
  QvChem::QvStructureSteps steps;
  steps.rings = steps.hydrogens = steps.charges = true;
  steps.aromaticityModel = 2;
  for (auto _ : state) {
    m.Mol().ResetPerceived();
    QvChem::QvRunStructureSteps(m.Mol(), steps);
    benchmark::DoNotOptimize(m.At(0)->IsAromatic());
  }
  state.counters["atoms"] = m.Mol().NumAtoms();
}
BENCHMARK(BM_DrugLikeSteps)->DenseRange(2, 5, 3);

void BM_PolymerChain(benchmark::State& state) {
  MolBuilder m;
  PolymerChain(m, static_cast<unsigned>(state.range(0)));
  Perceive(state, m);
}
BENCHMARK(BM_PolymerChain)->RangeMultiplier(4)->Range(256, 65536)->Complexity(benchmark::oN);

void BM_Cage(benchmark::State& state) {
  MolBuilder m;
  Cage(m, static_cast<unsigned>(state.range(0)), static_cast<unsigned>(state.range(1)));
  Perceive(state, m);
}
BENCHMARK(BM_Cage)->Args({10, 6})->Args({20, 12})->Args({40, 24});

}  // namespace

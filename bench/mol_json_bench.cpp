// Molecule JSON written and read: the NCI molecules (graph molecules, default flavour) and
// long chains with 3D coordinates and residues, whose cost should grow linearly with their
// size. The RDKit comparison (rdMolInterchange) is bench/peers/mol_json_rdkit_bench.py.

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

#include "chem/binary/mol_json.h"
#include "chem/model/graph_molecule.h"
#include "chem/model/residue.h"
#include "nci_bench.h"

namespace {

using namespace QvChem;

// Times JSON writing and reading on two kinds of input: real molecules for typical throughput, and
// generated chains and data lists at several sizes to show growth. Inputs are built before the
// timed loops, and every molecule document is written with this one flavour, so the read
// benchmarks parse what the write benchmarks produce. Items are molecules for the NCI set, atoms
// for the chains and data pairs for the SD document. Within one of the sized benchmarks, equal
// items per second at each size therefore means linear cost.
constexpr unsigned kFlavour = QvOFlavor::JSON::Default;

// The pointers refer into the collection that NciMolecules() provides and own nothing. Molecules
// without atoms are left out, so they are not counted as items either.
std::vector<const QvMolBase*> NciGraphs() {
  std::vector<const QvMolBase*> mols;
  for (const QvGraphMolecule& mol : QvBench::NciMolecules())
    if (mol.NumAtoms() != 0) mols.push_back(&mol);
  return mols;
}

const std::vector<std::string>& NciDocuments() {
  static const std::vector<std::string> docs = [] {
    std::vector<std::string> made;
    for (const QvMolBase* mol : NciGraphs()) {
      // The empty string is added first and then written in place, so each document is built
      // directly in the list.
      made.emplace_back();
      QvJSONMolToString(made.back(), *mol, kFlavour);
    }
    return made;
  }();
  return docs;
}

void BM_WriteNciJSON(benchmark::State& state) {
  const std::vector<const QvMolBase*> mols = NciGraphs();
  std::string text;
  for (auto _ : state) {
    for (const QvMolBase* mol : mols) {
      QvJSONMolToString(text, *mol, kFlavour);
      benchmark::DoNotOptimize(text.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(mols.size()));
}
BENCHMARK(BM_WriteNciJSON)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadNciJSON(benchmark::State& state) {
  const std::vector<std::string>& docs = NciDocuments();
  QvGraphMolecule mol;
  for (auto _ : state) {
    for (const std::string& doc : docs) benchmark::DoNotOptimize(QvJSONParseMol(mol, doc));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(docs.size()));
}
BENCHMARK(BM_ReadNciJSON)->Unit(benchmark::kMillisecond)->UseRealTime();

// A chain of n atoms in 3D, ten atoms to a residue.
const QvGraphMolecule& Chain(unsigned n) {
  // A std::map keeps its elements in place when others are inserted, so a reference returned for
  // 10,000 atoms stays valid after the chain of 100,000 is added.
  static std::map<unsigned, QvGraphMolecule> made;
  // try_emplace default-constructs a molecule only when n is new; a size already built is returned
  // by the next line without being filled twice.
  auto [it, fresh] = made.try_emplace(n);
  if (!fresh) return it->second;
  QvGraphMolecule& mol = it->second;
  QvAtomBase* previous = nullptr;
  QvResidue residue;
  residue.SetName("GLY");
  residue.SetChainID("A");
  mol.SetDimension(3);
  for (unsigned i = 0; i < n; ++i) {
    // Atoms 0, 3, 6 and so on are nitrogen and the rest carbon, giving the repeat N, C, C.
    QvAtomBase* atom = mol.NewAtom(i % 3 == 0 ? 7 : 6);
    // Integer division groups the atoms: indices 0 to 9 get residue 1, and 10 to 19 get residue 2.
    // The number and serial must be updated before the residue is set on the atom, because one
    // residue object serves the whole chain.
    residue.SetResidueNumber(static_cast<int>(i / 10 + 1));
    residue.SetSerialNumber(static_cast<int>(i + 1));
    QvAtomSetResidue(*atom, residue);
    // Atom 8 lands at (12, 0.25, 0.375). Only x grows with the chain; y and z cycle with periods 7
    // and 5.
    mol.SetCoords(atom, 1.5 * i, 0.25 * (i % 7), 0.125 * (i % 5));
    // The first atom has no predecessor, so n atoms get n - 1 bonds.
    if (previous) mol.NewBond(previous, atom, 1);
    previous = atom;
  }
  return mol;
}

void BM_WriteChainJSON(benchmark::State& state) {
  const QvGraphMolecule& mol = Chain(static_cast<unsigned>(state.range(0)));
  std::string text;
  for (auto _ : state) {
    QvJSONMolToString(text, mol, kFlavour);
    benchmark::DoNotOptimize(text.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_WriteChainJSON)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_ReadChainJSON(benchmark::State& state) {
  std::string text;
  QvJSONMolToString(text, Chain(static_cast<unsigned>(state.range(0))), kFlavour);
  QvGraphMolecule mol;
  for (auto _ : state) benchmark::DoNotOptimize(QvJSONParseMol(mol, text));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ReadChainJSON)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// A methane document with n SD data pairs of distinct tags: reading adds n entries to the
// molecule's generic data, which should cost about n times one entry.
std::string SDDataDocument(unsigned n) {
  std::string text = "{\"type\":\"mol\",\"version\":\"0.1\",\"atoms\":[{}],\"sddata\":[";
  for (unsigned i = 0; i < n; ++i) {
    // The comma goes before every pair but the first, so n = 2 gives ["tag0","value
    // 0"],["tag1","value 1"] and n = 0 leaves a valid empty array.
    if (i != 0) text += ',';
    text += "[\"tag" + std::to_string(i) + "\",\"value " + std::to_string(i) + "\"]";
  }
  text += "]}";
  return text;
}

void BM_ReadSDDataJSON(benchmark::State& state) {
  const std::string text = SDDataDocument(static_cast<unsigned>(state.range(0)));
  QvGraphMolecule mol;
  // One untimed parse checks the document first. After SkipWithError the timed loop below runs no
  // iterations.
  if (!QvJSONParseMol(mol, text)) state.SkipWithError("the document does not read");
  for (auto _ : state) benchmark::DoNotOptimize(QvJSONParseMol(mol, text));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ReadSDDataJSON)->Arg(25000)->Arg(100000)->Arg(400000)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// The parse alone, the floor under reading.
void BM_ParseChainJSON(benchmark::State& state) {
  std::string text;
  // Chain and kFlavour are visible here because all unnamed namespaces of one source file are the
  // same namespace. The text matches the one BM_ReadChainJSON reads at the same size, so the two
  // times can be set side by side.
  QvJSONMolToString(text, Chain(static_cast<unsigned>(state.range(0))), kFlavour);
  for (auto _ : state) {
    // The document is local to the iteration, so creating and destroying it is timed together with
    // the parse.
    QvSystem::QvJSONDocument document;
    benchmark::DoNotOptimize(document.Parse(text).ok);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ParseChainJSON)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

// Molecule fields of data-flow records: Encode (a gzip stream of a zstd molecule record),
// ToJSON (decode and molecule JSON) and FromJSON of "Chem.Mol" over NCI molecules, against the
// plain binary molecule record of the same molecules (no compression) as the floor.

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <vector>

#include "chem/formats/mol_format.h"
#include "chem/formats/mol_writer.h"
#include "chem/model/mol_handles.h"
#include "chem/smiles/smiles_to_mol.h"
#include "dataflow/field_types.h"

namespace {

using namespace QvDataFlow;

// Four benchmarks draw on one list of molecules, which is parsed on the first call and kept for
// the rest of the process. Each counts molecules as items, so their rates compare directly. The
// JSON benchmarks prepare their stored bytes or texts before the timed loop, so each loop holds a
// single kind of conversion. If the SMILES file cannot be opened, the list is empty and the loops
// have nothing to convert.
const std::vector<QvChem::QvMol>& Molecules() {
  static const std::vector<QvChem::QvMol> mols = [] {
    std::vector<QvChem::QvMol> made;
    std::ifstream in("/usr/share/RDKit/Data/NCI/first_5K.smi");
    std::string line;
    // The size is tested before the read, so no line is taken after the 200th molecule. Lines that
    // fail to parse are passed over and do not count toward the 200.
    while (made.size() < 200 && std::getline(in, line)) {
      QvChem::QvGraphMol graph;
      if (QvChem::QvSmilesToMol(graph, line)) made.emplace_back(graph.Get());
    }
    return made;
  }();
  return mols;
}

void BM_PlainRecord(benchmark::State& state) {
  std::string text;
  for (auto _ : state)
    for (const QvChem::QvMol& mol : Molecules())
      benchmark::DoNotOptimize(
          QvChem::QvWriteMolToString(text, QvChem::QvFormat::QVB, 0, false, mol.Get()));
  state.SetItemsProcessed(state.iterations() * Molecules().size());
}
BENCHMARK(BM_PlainRecord)->Unit(benchmark::kMicrosecond);

void BM_MolEncode(benchmark::State& state) {
  const QvFieldTypeHandler& handler = *QvFindFieldType("Chem.Mol");
  for (auto _ : state)
    for (const QvChem::QvMol& mol : Molecules()) benchmark::DoNotOptimize(handler.Encode(&mol));
  state.SetItemsProcessed(state.iterations() * Molecules().size());
}
BENCHMARK(BM_MolEncode)->Unit(benchmark::kMicrosecond);

void BM_MolToJSON(benchmark::State& state) {
  const QvFieldTypeHandler& handler = *QvFindFieldType("Chem.Mol");
  // ToJSON takes stored bytes, not a molecule, so every molecule is encoded here, outside the
  // timing.
  std::vector<QvBytes> stored;
  for (const QvChem::QvMol& mol : Molecules()) stored.push_back(handler.Encode(&mol));
  for (auto _ : state)
    for (const QvBytes& bytes : stored) benchmark::DoNotOptimize(handler.ToJSON(bytes));
  state.SetItemsProcessed(state.iterations() * stored.size());
}
BENCHMARK(BM_MolToJSON)->Unit(benchmark::kMicrosecond);

void BM_MolFromJSON(benchmark::State& state) {
  const QvFieldTypeHandler& handler = *QvFindFieldType("Chem.Mol");
  // The texts come from the handler's own ToJSON, so FromJSON is timed on the form this handler
  // writes.
  std::vector<std::string> texts;
  for (const QvChem::QvMol& mol : Molecules())
    texts.push_back(handler.ToJSON(handler.Encode(&mol)));
  for (auto _ : state)
    for (const std::string& text : texts) benchmark::DoNotOptimize(handler.FromJSON(text));
  state.SetItemsProcessed(state.iterations() * texts.size());
}
BENCHMARK(BM_MolFromJSON)->Unit(benchmark::kMicrosecond);

}  // namespace

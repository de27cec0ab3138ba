// Reading conformers stored in rotor-offset form (reference conformers plus one torsion per
// rotor, coded float torsion records) against reading the same conformers as Cartesian
// records. The molecules come from the files that
//   /usr/bin/python3 tests/chem/binary/mol_torsion_records_reference.py make T.sdf T.txt 500 20
// writes (named by QV_TORSION_SDF and QV_TORSION_TXT): ETKDG conformers of NCI molecules as
// reference conformers, 20 stored conformers each. Counters give the bytes per molecule of
// both forms and of zstd over the Cartesian records. Large: up to 100,000 conformers of one
// molecule in both forms, with the bytes allocated per read.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "allocation_counter.h"
#include "chem/binary/mol_io_handler.h"
#include "chem/binary/mol_rotor_records.h"
#include "chem/binary/mol_torsion_records.h"
#include "chem/formats/mol_reader.h"
#include "chem/model/chem_predicates.h"
#include "chem/model/graph_molecule.h"
#include "chem/model/mc_molecule.h"
#include "foundation/byte_stream.h"
#include "foundation/compression.h"
#include "foundation/error_handler.h"
#include "records/record_reader.h"

namespace {

using namespace QvChem;
using Mols = std::vector<std::unique_ptr<QvMCMol<float>>>;

// Default readers (torsions expanded); with coded, the writer that keeps torsions and codes
// float ones.
QvSystem::QvBinaryIOHandler& Handler(bool coded) {
  static QvSystem::QvBinaryIOHandler* handlers[2] = {nullptr, nullptr};
  if (handlers[coded] == nullptr) {
    handlers[coded] = new QvSystem::QvBinaryIOHandler;
    if (coded) {
      QvSetupMolIOHandlerFeatures(*handlers[coded], "0001F97E", "0001F97E");
    } else {
      QvSetupMolIOHandler(*handlers[coded], false, false);
    }
  }
  return *handlers[coded];
}

std::vector<double> Numbers(std::istringstream& words) {
  std::vector<double> values;
  double v;
  while (words >> v) values.push_back(v);
  return values;
}

// The molecules in rotor-offset form with the first ETKDG conformer as their one float
// reference conformer (so the torsions no longer reproduce the other ETKDG conformers, which
// does not matter for timing and sizes).
const Mols& RotorOffsetMolecules() {
  static const Mols mols = [] {
    Mols made;
    const char* sdf = std::getenv("QV_TORSION_SDF");
    const char* txt = std::getenv("QV_TORSION_TXT");
    if (sdf == nullptr || txt == nullptr) return made;
    QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Silent);
    qvmolistream in(sdf);
    std::ifstream lines(txt);
    std::string line;
    QvGraphMolecule graph;
    std::vector<float> references;
    auto finish = [&] {
      if (made.empty()) return;
      made.back()->SetData<float*>(QvMCMolRotorCartTag(), references.data(),
                                   static_cast<unsigned>(references.size()));
      references.clear();
    };
    while (std::getline(lines, line)) {
      std::istringstream words(line);
      std::string tag;
      words >> tag;
      if (tag == "M") {
        finish();
        if (!QvReadMolecule(in, graph)) break;
        made.push_back(std::make_unique<QvMCMol<float>>(graph));
        made.back()->DeleteConfs();
      } else if (tag == "R") {
        unsigned bond, a, b;
        words >> bond >> a >> b;
        QvBondBase* target = made.back()->GetBond(QvHasIdx<QvBondBase>(bond));
        if (target) target->SetData<QvRotorMark>(QvRotorTag(), QvRotorMark(a, b));
      } else if (tag == "F" && references.empty()) {
        for (double v : Numbers(words)) references.push_back(static_cast<float>(v));
      } else if (tag == "C") {
        const std::vector<double> v = Numbers(words);
        QvConfTorsion torsion;
        torsion.reference = 0;
        torsion.offsets.assign(v.begin() + 1, v.end());
        std::vector<float> coords(3 * made.back()->GetMaxAtomIdx());
        made.back()->NewConf(coords.data())->SetData<QvConfTorsion>(QvConfTorsionTag(), torsion);
      }
    }
    finish();
    return made;
  }();
  return mols;
}

std::string Records(const Mols& mols, bool coded) {
  QvPlatform::qvosstream out;
  for (const auto& mol : mols)
    QvSystem::QvBWriteTypedRecord<QvMCMolBase>(out, *mol, Handler(coded));
  return out.GetString();
}

// The same molecules as ordinary Cartesian ones: the torsion records read back by the
// Default readers.
Mols Expanded(const Mols& mols) {
  Mols made;
  const std::string bytes = Records(mols, true);
  QvPlatform::qvisstream in;
  in.openstring(bytes.data(), bytes.size(), false);
  for (size_t i = 0; i < mols.size(); ++i) {
    made.push_back(std::make_unique<QvMCMol<float>>());
    QvSystem::QvBReadTypedRecord<QvMCMolBase>(in, *made.back(), Handler(false));
  }
  return made;
}

void ReadAll(benchmark::State& state, const std::string& bytes, size_t count) {
  if (count == 0) {
    state.SkipWithError("no molecules (set QV_TORSION_SDF and QV_TORSION_TXT)");
    return;
  }
  QvMCMol<float> mol;
  uint64_t allocated = 0;
  for (auto _ : state) {
    const uint64_t before = QvBench::gAllocatedBytes.load();
    QvPlatform::qvisstream in;
    in.openstring(bytes.data(), bytes.size(), false);
    for (size_t i = 0; i < count; ++i) {
      mol.Clear();
      QvSystem::QvBReadTypedRecord<QvMCMolBase>(in, mol, Handler(false));
    }
    benchmark::DoNotOptimize(mol.NumConfs());
    allocated = QvBench::gAllocatedBytes.load() - before;
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(count));
  state.counters["bytes_per_molecule"] =
      static_cast<double>(bytes.size()) / static_cast<double>(count);
  state.counters["allocated_per_read"] = static_cast<double>(allocated);
}

void BM_ReadTorsionRecords(benchmark::State& state) {
  ReadAll(state, Records(RotorOffsetMolecules(), true), RotorOffsetMolecules().size());
}

void BM_ReadCartesianRecords(benchmark::State& state) {
  static const Mols expanded = Expanded(RotorOffsetMolecules());
  const std::string bytes = Records(expanded, false);
  ReadAll(state, bytes, expanded.size());
  if (expanded.empty()) return;
  std::string packed;
  QvPlatform::QvCompressBuffer(packed, bytes.data(), bytes.size(), "zstd");
  state.counters["zstd_bytes_per_molecule"] =
      static_cast<double>(packed.size()) / static_cast<double>(expanded.size());
}

// One molecule of the set with the given number of stored conformers, torsions cycling
// through those of its 20.
Mols ManyConformers(unsigned confs) {
  Mols one;
  const Mols& mols = RotorOffsetMolecules();
  if (mols.empty()) return one;
  const QvMCMol<float>& source = *mols[mols.size() / 2];
  auto mol = std::make_unique<QvMCMol<float>>(source);
  mol->DeleteConfs();
  std::vector<QvConfTorsion> torsions;
  std::unique_ptr<QvSystem::QvIterBase<QvConfBase>> it(source.GetConfs());
  for (; it && it->IsValid(); it->Next())
    torsions.push_back((*it)->GetData<QvConfTorsion>(QvConfTorsionTag()));
  std::vector<float> coords(3 * mol->GetMaxAtomIdx());
  for (unsigned c = 0; c < confs; ++c)
    mol->NewConf(coords.data())
        ->SetData<QvConfTorsion>(QvConfTorsionTag(), torsions[c % torsions.size()]);
  one.push_back(std::move(mol));
  return one;
}

void BM_ReadManyTorsionConformers(benchmark::State& state) {
  const Mols mol = ManyConformers(static_cast<unsigned>(state.range(0)));
  ReadAll(state, Records(mol, true), mol.size());
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ReadManyCartesianConformers(benchmark::State& state) {
  const Mols mol = Expanded(ManyConformers(static_cast<unsigned>(state.range(0))));
  ReadAll(state, Records(mol, false), mol.size());
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK(BM_ReadTorsionRecords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadCartesianRecords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadManyTorsionConformers)->RangeMultiplier(10)->Range(1000, 100000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadManyCartesianConformers)->RangeMultiplier(10)->Range(1000, 100000)
    ->Unit(benchmark::kMillisecond);

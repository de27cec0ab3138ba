// Small-molecule CIF reading in sites per second: the block text through the reader entry
// (header, sites, checks, bonds, fragment joining) on the files named in QV_SMCIF_FILES
// (colon-separated), where bench/peers/cif_small_molecule_peer.py puts Open Babel's CIF of
// 6c83, its supercells, SD molecules in oblique cells and blocks of 10,000 and 100,000
// symmetry operators; and writing the molecule read back. BM_SmallMoleculeCIFStream is the
// user's road: the stream's default read of the text and the stream's write of the molecule.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "chem/formats/mol_format.h"
#include "chem/formats/mol_reader.h"
#include "chem/formats/mol_stream.h"
#include "chem/formats/mol_writer.h"
#include "chem/model/graph_molecule.h"
#include "chem/structure/cif_assembly.h"
#include "chem/structure/cif_writer.h"
#include "foundation/error_handler.h"

namespace {

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void Read(benchmark::State& state, const std::string& text) {
  QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Error);
  unsigned atoms = 0;
  for (auto _ : state) {
    QvChem::qvmolistream in;
    QvChem::QvGraphMolecule mol;
    if (!QvChem::QvReadSmallMoleculeCIF(in, mol, "bench", text, 0x41FF)) state.SkipWithError("not read");
    atoms = mol.NumAtoms();
    benchmark::DoNotOptimize(mol.NumBonds());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * atoms);
  state.counters["sites"] = atoms;
}

void Write(benchmark::State& state, const std::string& text) {
  QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Error);
  QvChem::qvmolistream in;
  QvChem::QvGraphMolecule mol;
  QvChem::QvReadSmallMoleculeCIF(in, mol, "bench", text, 0x41FF);
  std::string out;
  for (auto _ : state) {
    QvChem::QvSmallMoleculeCIFText(mol, out);
    benchmark::DoNotOptimize(out.size());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * mol.NumAtoms());
}

void Stream(benchmark::State& state, const std::string& text) {
  QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Error);
  unsigned atoms = 0;
  for (auto _ : state) {
    QvChem::qvmolistream in;
    in.SetFormat(QvChem::QvFormat::CIF);
    in.openstring(text);
    QvChem::qvmolostream out;
    out.openstring();
    out.SetFormat(QvChem::QvFormat::CIF);
    QvChem::QvGraphMolecule mol;
    if (!QvChem::QvReadMolecule(in, mol) || QvChem::QvWriteMolecule(out, mol) != 0)
      state.SkipWithError("not read and written");
    atoms = mol.NumAtoms();
    benchmark::DoNotOptimize(out.GetString().size());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * atoms);
  state.counters["sites"] = atoms;
}

const bool kRegistered = [] {
  const char* files = std::getenv("QV_SMCIF_FILES");
  std::stringstream list(files ? files : "");
  for (std::string path; std::getline(list, path, ':');) {
    if (!std::filesystem::exists(path)) continue;
    auto text = std::make_shared<const std::string>(ReadText(path));
    const std::string name = std::filesystem::path(path).stem().string();
    benchmark::RegisterBenchmark(("BM_SmallMoleculeCIFRead/" + name).c_str(),
                                 [text](benchmark::State& s) { Read(s, *text); })
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("BM_SmallMoleculeCIFStream/" + name).c_str(),
                                 [text](benchmark::State& s) { Stream(s, *text); })
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("BM_SmallMoleculeCIFWrite/" + name).c_str(),
                                 [text](benchmark::State& s) { Write(s, *text); })
        ->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace

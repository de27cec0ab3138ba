// The loop the molecule-file benchmarks time: every molecule of a file read through a
// molecule stream, counted as one item.

#ifndef QV_BENCH_MOL_FILE_BENCH_H
#define QV_BENCH_MOL_FILE_BENCH_H

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "chem/formats/mol_reader.h"
#include "chem/model/graph_molecule.h"
#include "foundation/error_handler.h"
#include "scratch_files.h"

namespace QvBench {

inline void ReadMoleculeFile(benchmark::State& state, const std::string& path) {
  if (!std::filesystem::exists(path)) {
    state.SkipWithError((path + " is absent").c_str());
    return;
  }
  QvSystem::QvErrorHandler::SetErrorsFatal(false);
  QvSystem::QvScopedErrorLevel silent(QvSystem::QvErrorLevel::Silent);
  int64_t molecules = 0;
  QvChem::QvGraphMolecule mol;
  for (auto _ : state) {
    QvChem::qvmolistream in(path);
    while (QvChem::QvReadMolecule(in, mol)) ++molecules;
  }
  state.SetItemsProcessed(molecules);
}

// A gzipped copy of source in the temporary folder, made once and removed at exit.
inline std::string GzippedCopy(const std::string& source, const std::string& name) {
  const std::string path = ScratchPath(name).string();
  if (std::system(("gzip -c '" + source + "' > '" + path + "'").c_str()) != 0) return source;
  return path;
}

}  // namespace QvBench

#endif

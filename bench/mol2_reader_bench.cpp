// Reading MOL2 through a molecule stream in molecules per second: the SD files of rdkit-data
// converted to MOL2 by obabel (egfr, 365 3D molecules with hydrogens; the NCI 200 in 2D
// without hydrogens). The file names come from QV_MOL2_FILES (colon-separated), which
// bench/peers/mol2_reader_obabel_bench.py sets after making the files.

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "mol_file_bench.h"

namespace {

const bool kRegistered = [] {
  const char* files = std::getenv("QV_MOL2_FILES");
  std::stringstream list(files ? files : "");
  for (std::string path; std::getline(list, path, ':');) {
    if (!std::filesystem::exists(path)) continue;
    benchmark::RegisterBenchmark(("BM_ReadMol2/" + std::filesystem::path(path).stem().string()).c_str(),
                                 [path](benchmark::State& state) {
                                   QvBench::ReadMoleculeFile(state, path);
                                 })
        ->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace

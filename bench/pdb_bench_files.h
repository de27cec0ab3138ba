// The PDB files the structure benchmarks run on: rdkit-data's two proteins, then those named
// in QV_PDB_FILES (colon-separated, where the peer scripts put their large files).
#pragma once

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace QvBench {

inline const char* const kPDBDataDir = "/usr/share/RDKit/Contrib/CalcLigRMSD/data/";

// (name, path) of each file that exists, the name being the file's stem.
inline std::vector<std::pair<std::string, std::string>> PDBBenchFiles(
    std::initializer_list<const char*> builtIn = {"aurka_protein_2c6e.pdb", "6c83.pdb"}) {
  std::vector<std::string> paths;
  for (const char* file : builtIn) paths.push_back(std::string(kPDBDataDir) + file);
  const char* extra = std::getenv("QV_PDB_FILES");
  std::stringstream list(extra ? extra : "");
  for (std::string path; std::getline(list, path, ':');) paths.push_back(path);
  std::vector<std::pair<std::string, std::string>> files;
  for (const std::string& path : paths)
    if (std::filesystem::exists(path))
      files.emplace_back(std::filesystem::path(path).stem().string(), path);
  return files;
}

}  // namespace QvBench

// rdkit-data's 5,000 NCI molecules, the common input of the molecule benchmarks: the SMILES
// read once per program, and the molecules parsed once for benchmarks that time later stages.

#ifndef QV_BENCH_NCI_BENCH_H
#define QV_BENCH_NCI_BENCH_H

#include <fstream>
#include <string>
#include <vector>

#include "chem/model/graph_molecule.h"
#include "chem/smiles/smiles_to_mol.h"
#include "foundation/error_handler.h"

namespace QvBench {

inline constexpr char kNciFile[] = "/usr/share/RDKit/Data/NCI/first_5K.smi";

// The first field of every non-empty line; empty when the file is absent.
inline const std::vector<std::string>& NciSmiles() {
  static const std::vector<std::string> smiles = [] {
    std::vector<std::string> lines;
    std::ifstream in(kNciFile);
    for (std::string line; std::getline(in, line);) {
      std::string text = line.substr(0, line.find_first_of(" \t"));
      if (!text.empty()) lines.push_back(std::move(text));
    }
    return lines;
  }();
  return smiles;
}

// One molecule per SMILES (a refused SMILES leaves its molecule empty), parsed silently.
inline const std::vector<QvChem::QvGraphMolecule>& NciMolecules() {
  static const std::vector<QvChem::QvGraphMolecule> mols = [] {
    QvSystem::QvErrorHandler::SetErrorsFatal(false);
    QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Silent);
    const std::vector<std::string>& smiles = NciSmiles();
    std::vector<QvChem::QvGraphMolecule> parsed(smiles.size());
    for (std::size_t i = 0; i < smiles.size(); ++i) QvChem::QvSmilesToMol(parsed[i], smiles[i]);
    return parsed;
  }();
  return mols;
}

}  // namespace QvBench

#endif  // QV_BENCH_NCI_BENCH_H

// Molecules and readable forms of fingerprints for the Morgan tests.

#ifndef QV_TESTS_FP_CORE_MORGAN_TEST_UTIL_H
#define QV_TESTS_FP_CORE_MORGAN_TEST_UTIL_H

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "chem/model/graph_molecule.h"
#include "chem/perception/aromaticity.h"
#include "chem/perception/chirality.h"
#include "chem/perception/hydrogens.h"
#include "chem/perception/rings.h"
#include "chem/smiles/smiles_to_mol.h"
#include "fp/core/dense_fingerprint.h"
#include "fp/core/sparse_fingerprint.h"

namespace QvFPTest {

inline std::unique_ptr<QvChem::QvGraphMolecule> Mol(const std::string& smiles) {
  auto mol = std::make_unique<QvChem::QvGraphMolecule>();
  QvChem::QvSmilesToMol(*mol, smiles);
  return mol;
}

// The molecule RDKit reads from the same SMILES: the parser keeps the hydrogen of a bracket
// stereocentre as an atom, RDKit folds it into a count. Folding it keeps the centre's stereo;
// perception is then redone, as after any edit.
inline void ReadAsRdkitDoes(QvChem::QvMolBase& mol, const std::string& smiles) {
  QvChem::QvSmilesToMol(mol, smiles);
  if (!QvChem::QvSuppressHydrogens(mol, false, false, true)) return;
  QvChem::QvPerceiveRings(mol);
  QvChem::QvAssignAromaticFlags(mol, 2, true, 0, false);
  QvChem::QvPerceiveChirality(mol, false);
}

inline std::vector<std::uint64_t> OnBits(const QvFP::QvFP& fp) {
  std::vector<std::uint64_t> bits;
  for (std::uint64_t bit = 0; bit < fp.SizeBits(); ++bit)
    if (fp.TestBit(bit)) bits.push_back(bit);
  return bits;
}

inline std::string Joined(const std::vector<std::uint64_t>& values) {
  std::string text;
  for (const std::uint64_t value : values) text += (text.empty() ? "" : ",") + std::to_string(value);
  return text;
}

// (index, count) pairs in index order.
inline std::vector<std::pair<std::uint32_t, std::uint32_t>> Entries(const QvFP::QvFPCount& fp) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> entries;
  for (std::size_t i = 0; i < fp.NonzeroCount(); ++i) entries.emplace_back(fp.Index(i), fp.Count(i));
  return entries;
}

}  // namespace QvFPTest

#endif

// Molecules and readable forms of fingerprints for the fingerprint generator tests.

#ifndef QV_TESTS_FP_CORE_FINGERPRINT_TEST_UTIL_H
#define QV_TESTS_FP_CORE_FINGERPRINT_TEST_UTIL_H

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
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
#include "tests/fp/core/throws.h"

namespace QvFPTest {

inline std::unique_ptr<QvChem::QvGraphMolecule> Mol(const std::string& smiles) {
  auto mol = std::make_unique<QvChem::QvGraphMolecule>();
  QvChem::QvSmilesToMol(*mol, smiles);
  return mol;
}

// Perception redone after an edit, as QvSmilesToMol leaves a molecule.
inline void Reperceive(QvChem::QvMolBase& mol) {
  QvChem::QvPerceiveRings(mol);
  QvChem::QvAssignAromaticFlags(mol, 2, true, 0, false);
  QvChem::QvPerceiveChirality(mol, false);
}

// The molecule RDKit reads from the same SMILES: the parser keeps the hydrogen of a bracket
// stereocentre as an atom, which would count like any atom; RDKit folds it into a count.
// Folding it keeps the centre's stereo.
inline void ReadAsRdkitDoes(QvChem::QvMolBase& mol, const std::string& smiles) {
  QvChem::QvSmilesToMol(mol, smiles);
  if (QvChem::QvSuppressHydrogens(mol, false, false, true)) Reperceive(mol);
}

inline std::unique_ptr<QvChem::QvGraphMolecule> MolAsRdkitReads(const std::string& smiles) {
  auto mol = std::make_unique<QvChem::QvGraphMolecule>();
  ReadAsRdkitDoes(*mol, smiles);
  return mol;
}

// Every implicit hydrogen made an atom.
inline std::unique_ptr<QvChem::QvGraphMolecule> MolWithHydrogens(const std::string& smiles) {
  auto mol = Mol(smiles);
  QvChem::QvAddExplicitHydrogens(*mol, false, false);
  Reperceive(*mol);
  return mol;
}

using EntryList = std::vector<std::pair<std::uint64_t, std::uint32_t>>;
using IndexList = std::vector<std::uint64_t>;

inline IndexList OnBits(const QvFP::QvFP& fp) {
  IndexList bits;
  for (std::uint64_t bit = 0; bit < fp.SizeBits(); ++bit)
    if (fp.TestBit(bit)) bits.push_back(bit);
  return bits;
}

// (index, count) pairs in index order, of 32- and 64-bit count fingerprints alike.
template <class Fp>
EntryList Entries(const Fp& fp) {
  EntryList entries;
  for (std::size_t i = 0; i < fp.NonzeroCount(); ++i) entries.emplace_back(fp.Index(i), fp.Count(i));
  return entries;
}

inline IndexList Indices(const QvFP::QvFPSparse& fp) { return {fp.Indices().begin(), fp.Indices().end()}; }

// "1,5,9": the values joined by commas, as the reference scripts print them.
template <class Values>
std::string Joined(const Values& values) {
  std::string text;
  for (const auto& value : values) text += (text.empty() ? "" : ",") + std::to_string(value);
  return text;
}

// "index:count,...", as the reference scripts print count fingerprints.
template <class Fp>
std::string CountText(const Fp& fp) {
  std::string text;
  for (std::size_t i = 0; i < fp.NonzeroCount(); ++i)
    text += (i == 0 ? "" : ",") + std::to_string(fp.Index(i)) + ":" + std::to_string(fp.Count(i));
  return text;
}

// Runs every call on the options: a null message means the call must succeed, any other the
// std::invalid_argument it must throw with exactly that text.
template <class Options>
using OptionOutcomes = std::vector<std::pair<const std::function<void(const Options&)>*, const char*>>;

template <class Options>
void ExpectOptionOutcomes(const Options& options, const OptionOutcomes<Options>& outcomes) {
  for (const auto& [make, message] : outcomes) {
    if (message == nullptr) {
      EXPECT_NO_THROW((*make)(options));
    } else {
      EXPECT_TRUE(Throws<std::invalid_argument>([&] { (*make)(options); }, message));
    }
  }
}

}  // namespace QvFPTest

#endif

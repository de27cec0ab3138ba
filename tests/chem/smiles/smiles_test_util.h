// Helpers shared by the SMILES reader tests: parsing into a graph molecule, the atoms and
// bonds in index order, and the warnings a call prints.

#ifndef QV_TESTS_CHEM_SMILES_SMILES_TEST_UTIL_H
#define QV_TESTS_CHEM_SMILES_SMILES_TEST_UTIL_H

#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "chem/model/graph_molecule.h"
#include "chem/model/group.h"
#include "chem/smiles/smiles_parser.h"
#include "foundation/error_handler.h"
#include "tests/support/molecules.h"
#include "tests/support/warnings.h"

namespace QvSmilesTest {

using QvTest::Atoms;
using QvTest::Bonds;
using QvTest::Warnings;

inline std::vector<QvChem::QvAtomBase*> Neighbours(const QvChem::QvAtomBase& atom) {
  std::vector<QvChem::QvAtomBase*> nbrs;
  std::unique_ptr<QvSystem::QvIterBase<QvChem::QvAtomBase>> it(atom.GetAtoms());
  for (; it->IsValid(); it->Next()) nbrs.push_back(it->Target());
  return nbrs;
}

// The molecule rebuilt with its atoms, its bonds and each bond's ends, and so every
// neighbour list, in a shuffled order. Atom and bond properties, ring flags, tetrahedral and
// cis/trans stereo, groups and the reaction flag come along.
inline void ShuffledCopy(const QvChem::QvMolBase& source, QvChem::QvMolBase& copy,
                         std::mt19937& random) {
  using namespace QvChem;
  std::vector<QvAtomBase*> atoms = Atoms(source);
  std::vector<QvBondBase*> bonds = Bonds(source);
  std::shuffle(atoms.begin(), atoms.end(), random);
  std::shuffle(bonds.begin(), bonds.end(), random);
  std::vector<QvAtomBase*> atomMap(source.GetMaxAtomIdx(), nullptr);
  std::vector<QvBondBase*> bondMap(source.GetMaxBondIdx(), nullptr);
  copy.SetRxn(source.IsRxn());
  copy.SetTitle(source.GetTitle());
  for (const QvAtomBase* atom : atoms) {
    QvAtomBase* twin = copy.NewAtom(atom->GetAtomicNum());
    twin->SetImplicitHCount(atom->GetImplicitHCount());
    twin->SetFormalCharge(atom->GetFormalCharge());
    twin->SetIsotope(atom->GetIsotope());
    twin->SetAromatic(atom->IsAromatic());
    twin->SetInRing(atom->IsInRing());
    twin->SetMapIdx(atom->GetMapIdx());
    twin->SetName(atom->GetName());
    if (atom->GetRxnRole() != 0) twin->SetRxnRole(atom->GetRxnRole());
    atomMap[atom->GetIdx()] = twin;
  }
  for (const QvBondBase* bond : bonds) {
    QvAtomBase* ends[2] = {atomMap[bond->GetBgnIdx()], atomMap[bond->GetEndIdx()]};
    if (random() % 2) std::swap(ends[0], ends[1]);
    QvBondBase* twin = copy.NewBond(ends[0], ends[1], bond->GetOrder());
    twin->SetIntType(bond->GetIntType());
    twin->SetAromatic(bond->IsAromatic());
    twin->SetInRing(bond->IsInRing());
    bondMap[bond->GetIdx()] = twin;
  }
  auto mapped = [&](const std::vector<QvAtomBase*>& list) {
    std::vector<QvAtomBase*> out;
    for (const QvAtomBase* atom : list) out.push_back(atomMap[atom->GetIdx()]);
    return out;
  };
  for (const QvAtomBase* atom : Atoms(source)) {
    const std::vector<QvAtomBase*> nbrs = Neighbours(*atom);
    const unsigned value = atom->GetStereo(nbrs, QvAtomStereo::Tetra);
    if (value != QvAtomStereo::Undefined)
      atomMap[atom->GetIdx()]->SetStereo(mapped(nbrs), QvAtomStereo::Tetra, value);
  }
  for (const QvBondBase* bond : Bonds(source)) {
    if (!bond->HasStereoSpecified(QvBondStereo::CisTrans)) continue;
    std::vector<QvAtomBase*> pair;
    for (const QvAtomBase* end : {bond->GetBgn(), bond->GetEnd()})
      for (QvAtomBase* nbr : Neighbours(*end))
        if (nbr != bond->GetNbr(end)) {
          pair.push_back(nbr);
          break;
        }
    const unsigned value = pair.size() == 2 ? bond->GetStereo(pair, QvBondStereo::CisTrans) : 0;
    if (value != QvBondStereo::Undefined)
      bondMap[bond->GetIdx()]->SetStereo(mapped(pair), QvBondStereo::CisTrans, value);
  }
  QvCopyGroups(copy, source, atomMap, bondMap);
}

// Gives every stereocentre and stereogenic double bond (by the chirality flags) a random
// configuration.
inline void AssignRandomStereo(QvChem::QvMolBase& mol, std::mt19937& random) {
  using namespace QvChem;
  for (QvAtomBase* atom : Atoms(mol)) {
    const std::vector<QvAtomBase*> nbrs = Neighbours(*atom);
    if (atom->IsChiral() && (nbrs.size() == 3 || nbrs.size() == 4))
      atom->SetStereo(nbrs, QvAtomStereo::Tetra,
                      random() % 2 ? QvAtomStereo::Right : QvAtomStereo::Left);
  }
  for (QvBondBase* bond : Bonds(mol)) {
    if (!bond->IsChiral() || bond->GetOrder() != 2) continue;
    std::vector<QvAtomBase*> pair;
    for (const QvAtomBase* end : {bond->GetBgn(), bond->GetEnd()})
      for (QvAtomBase* nbr : Neighbours(*end))
        if (nbr != bond->GetNbr(end)) {
          pair.push_back(nbr);
          break;
        }
    if (pair.size() == 2)
      bond->SetStereo(pair, QvBondStereo::CisTrans,
                      random() % 2 ? QvBondStereo::Cis : QvBondStereo::Trans);
  }
}

// A file beside the test sources. __FILE__ may be relative to the build folder (a compiler
// cache rewrites absolute paths), while ctest runs each test in its source folder.
inline std::filesystem::path TestFilePath(const char* name) {
  const std::filesystem::path beside = std::filesystem::path(__FILE__).parent_path() / name;
  if (std::filesystem::exists(beside)) return beside;
  return std::filesystem::current_path() / name;
}

inline QvChem::QvSmilesParserOptions Options(bool strict = false, bool noKekulize = false,
                                             bool quiet = false) {
  QvChem::QvSmilesParserOptions options;
  options.strict = strict;
  options.noKekulize = noKekulize;
  options.quiet = quiet;
  return options;
}

}  // namespace QvSmilesTest

#endif

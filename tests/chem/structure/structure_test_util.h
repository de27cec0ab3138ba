// Helpers of the structure tests: molecules built atom by atom with coordinates and residues,
// bond lists by atom index, and captured messages.

#ifndef QV_TESTS_CHEM_STRUCTURE_STRUCTURE_TEST_UTIL_H
#define QV_TESTS_CHEM_STRUCTURE_STRUCTURE_TEST_UTIL_H

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "chem/model/bond_base.h"
#include "chem/model/graph_molecule.h"
#include "chem/model/residue.h"
#include "foundation/error_handler.h"

namespace QvStructureTest {

// Everything the handler printed while call ran, at the given level and above.
inline std::string Messages(const std::function<void()>& call,
                            unsigned level = QvSystem::QvErrorLevel::Warning) {
  // Set before the call, so that an error inside it prints and returns instead of ending the test
  // program. The setting is not put back afterwards.
  QvSystem::QvErrorHandler::SetErrorsFatal(false);
  QvSystem::QvScopedErrorLevel scoped(level);
  // Google Test allows one capture of stderr at a time, so call must not start its own, for
  // instance through a nested Messages.
  testing::internal::CaptureStderr();
  call();
  return testing::internal::GetCapturedStderr();
}

inline bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The atomic number and position have no defaults; the rest may be left out. {6, 0, 0, 0} gives a
// carbon in residue UNL 1 of chain A. The char pointers are not owned, so they must outlive the
// spec, as string literals do.
struct AtomSpec {
  unsigned atomicNum;
  double x, y, z;
  const char* residue = "UNL";
  int number = 1;
  const char* chain = "A";
  int fragment = 1;
  int model = 0;
  char altLoc = ' ';
  const char* name = "";
};

inline QvChem::QvAtomBase* AddAtom(QvChem::QvMolBase& mol, const AtomSpec& spec) {
  QvChem::QvAtomBase* atom = mol.NewAtom(spec.atomicNum);
  mol.SetCoords(atom, spec.x, spec.y, spec.z);
  atom->SetName(spec.name);
  QvChem::QvResidue residue;
  residue.SetName(spec.residue);
  residue.SetResidueNumber(spec.number);
  residue.SetChainID(spec.chain);
  residue.SetFragmentNumber(spec.fragment);
  residue.SetModelNumber(spec.model);
  residue.SetAlternateLocation(spec.altLoc);
  QvChem::QvAtomSetResidue(*atom, residue);
  return atom;
}

// Adds to whatever mol already holds; nothing is cleared first.
inline void Build(QvChem::QvMolBase& mol, const std::vector<AtomSpec>& atoms) {
  mol.SetDimension(3);
  for (const AtomSpec& spec : atoms) AddAtom(mol, spec);
}

// Live bonds as ordered index pairs.
inline std::set<std::pair<unsigned, unsigned>> BondSet(const QvChem::QvMolBase& mol) {
  std::set<std::pair<unsigned, unsigned>> bonds;
  std::unique_ptr<QvSystem::QvIterBase<QvChem::QvBondBase>> it(mol.GetBonds());
  for (; it->IsValid(); it->Next()) {
    const unsigned a = it->Target()->GetBgn()->GetIdx(), b = it->Target()->GetEnd()->GetIdx();
    // A bond from 5 to 2 is kept as {2, 5}, whichever way round it was made. Two bonds between the
    // same atoms fold into one entry, so the set's size need not be the bond count.
    bonds.insert({std::min(a, b), std::max(a, b)});
  }
  return bonds;
}

// The pointers are borrowed from mol and must not be used after it is gone.
inline std::vector<QvChem::QvAtomBase*> AtomList(const QvChem::QvMolBase& mol) {
  std::vector<QvChem::QvAtomBase*> atoms;
  std::unique_ptr<QvSystem::QvIterBase<QvChem::QvAtomBase>> it(mol.GetAtoms());
  for (; it->IsValid(); it->Next()) atoms.push_back(it->Target());
  return atoms;
}

}  // namespace QvStructureTest

#endif

// Reads molecule SMILES, one a line, and writes every ring system of each molecule as the
// 2D layout copies it, with the keys the template lookup writes for it in turn (elements
// by class, nitrogen as carbon, all carbon) and, for each key, the system's atoms in the
// canonical order that the lookup gives the copy. scripts/ring_templates.py builds the
// template table from this.
//
// Output lines, tab separated:
//   S <input line> <atom count> <bonds "i-j" on copy positions>
//   K <key> <copy position of each canonical position>

#include <cstdint>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "chem/depict/ring_system_layout.h"
#include "chem/model/mol_handles.h"
#include "chem/perception/rings.h"
#include "chem/smiles/canonical_rank.h"
#include "chem/smiles/smiles_flag.h"
#include "chem/smiles/smiles_to_mol.h"
#include "chem/smiles/smiles_writer.h"
#include "foundation/error_handler.h"

namespace {

using QvChem::QvAtomBase;
using QvChem::QvBondBase;
using QvChem::QvMolBase;
using AtomIter = QvSystem::QvOwnedIter<QvAtomBase>;
using BondIter = QvSystem::QvOwnedIter<QvBondBase>;

void WriteKey(QvMolBase& copy) {
  const std::string key = QvChem::QvCreateSmiles(copy, QvChem::QvSmilesFlag::Canonical);
  QvChem::QvCanonicalOrderAtoms(copy);
  std::cout << "K\t" << key << '\t';
  bool first = true;
  for (AtomIter a(copy.GetAtoms()); a->IsValid(); a->Next()) {
    std::cout << (first ? "" : " ") << a->Target()->GetMapIdx();
    first = false;
  }
  std::cout << '\n';
}

void WriteSystem(QvMolBase& copy, unsigned line) {
  // Copy positions become map indices so that canonical reordering can be traced back.
  unsigned position = 0;
  for (AtomIter a(copy.GetAtoms()); a->IsValid(); a->Next()) a->Target()->SetMapIdx(position++);
  std::cout << "S\t" << line << '\t' << position << '\t';
  bool first = true;
  for (BondIter b(copy.GetBonds()); b->IsValid(); b->Next()) {
    std::cout << (first ? "" : " ") << b->Target()->GetBgn()->GetMapIdx() << '-'
              << b->Target()->GetEnd()->GetMapIdx();
    first = false;
  }
  std::cout << '\n';
  QvChem::QvMakeSingleBonds(copy, false);
  const bool hetero = QvChem::QvGeneralizeRingAtoms(copy, true);
  WriteKey(copy);
  if (!hetero) return;
  const bool other = QvChem::QvMakeNitrogenCarbon(copy);
  WriteKey(copy);
  if (!other) return;
  QvChem::QvMakeAllCarbon(copy);
  WriteKey(copy);
}

}  // namespace

int main() {
  QvSystem::QvErrorHandler::SetLevel(QvSystem::QvErrorLevel::Silent);
  std::string text;
  unsigned line = 0;
  while (std::getline(std::cin, text)) {
    ++line;
    QvChem::QvGraphMol mol(1);
    if (!QvChem::QvSmilesToMol(mol, text)) continue;
    QvChem::QvPerceiveRings(mol);
    const unsigned n = mol->GetMaxAtomIdx();
    std::vector<uint32_t> systems(n);
    const unsigned count = QvChem::QvDetermineRingSystems(mol, systems.data());
    for (const std::unique_ptr<QvMolBase>& copy : QvChem::QvCopyRingSystems(mol, systems.data(), count))
      WriteSystem(*copy, line);
  }
  return 0;
}

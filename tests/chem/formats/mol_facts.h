// The facts of a molecule that the format cross-checks compare, one text per fact: title,
// atom and bond counts, per-atom element, charge, isotope and total hydrogens, aromatic
// flags, R/S and E/Z labels (3D stereo from coordinates) and the SD items (the last value of
// a repeated tag, names sorted, as RDKit keeps them).

#ifndef QV_TESTS_CHEM_FORMATS_MOL_FACTS_H
#define QV_TESTS_CHEM_FORMATS_MOL_FACTS_H

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "chem/model/mol_base.h"
#include "chem/model/tag_data.h"
#include "chem/perception/chirality.h"
#include "chem/perception/cip.h"
#include "format_test_util.h"

namespace QvFormatTest {

inline const char* const kFacts[] = {"title", "atoms", "bonds", "atom table",
                                     "aromatic", "R/S", "E/Z", "SD items"};
inline constexpr size_t kFactCount = sizeof(kFacts) / sizeof(kFacts[0]);

inline std::string Joined(const std::vector<std::string>& items, const char* separator) {
  if (items.empty()) return ".";
  std::string text;
  for (size_t i = 0; i < items.size(); ++i) text += (i ? separator : "") + items[i];
  return text;
}

inline std::vector<std::string> Describe(QvChem::QvMolBase& mol) {
  using namespace QvChem;
  const std::vector<QvAtomBase*> atoms = Atoms(mol);
  std::vector<std::string> table, centres, doubleBonds, items;
  std::string aromatic;
  for (const QvAtomBase* atom : atoms) {
    table.push_back(std::to_string(atom->GetAtomicNum()) + "," +
                    std::to_string(atom->GetFormalCharge()) + "," +
                    std::to_string(atom->GetIsotope()) + "," +
                    std::to_string(atom->GetTotalHCount()));
    aromatic += atom->IsAromatic() ? '1' : '0';
  }
  if (mol.GetDimension() == 3) Qv3DToAtomStereo(mol);
  for (const QvAtomBase* atom : atoms) {
    const unsigned code = QvPerceiveAtomCIPStereo(mol, *atom);
    if (code == QvCIPAtom::R || code == QvCIPAtom::S)
      centres.push_back(std::to_string(atom->GetIdx()) + (code == QvCIPAtom::R ? ":R" : ":S"));
  }
  for (const QvBondBase* bond : Bonds(mol)) {
    const unsigned code = QvPerceiveBondCIPStereo(mol, *bond);
    if (code != QvCIPBond::E && code != QvCIPBond::Z) continue;
    const unsigned i = std::min(bond->GetBgnIdx(), bond->GetEndIdx());
    const unsigned j = std::max(bond->GetBgnIdx(), bond->GetEndIdx());
    doubleBonds.push_back(std::to_string(i) + "-" + std::to_string(j) +
                          (code == QvCIPBond::E ? ":E" : ":Z"));
  }
  std::sort(doubleBonds.begin(), doubleBonds.end());
  // RDKit keeps the last value of a repeated tag and lists names sorted.
  std::map<std::string, std::string> last;
  std::unique_ptr<QvSystem::QvIterBase<QvSDDataPair>> pairs(QvGetSDDataPairList(mol));
  for (; pairs && pairs->IsValid(); pairs->Next()) {
    std::string value = pairs->Target()->value;
    for (size_t at = value.find('\n'); at != std::string::npos; at = value.find('\n', at + 2))
      value.replace(at, 1, "\\n");
    last[pairs->Target()->tag] = value;
  }
  for (const auto& [name, value] : last) items.push_back(name + "=" + value);
  return {mol.GetTitle(), std::to_string(mol.NumAtoms()), std::to_string(mol.NumBonds()),
          Joined(table, ";"), aromatic, Joined(centres, ","), Joined(doubleBonds, ","),
          Joined(items, "|")};
}

}  // namespace QvFormatTest

#endif

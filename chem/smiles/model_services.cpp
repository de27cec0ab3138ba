// Installs SMARTS matching and query expressions where the molecule model reaches them: the
// bridgehead predicate matches a pattern, query molecules build their expressions.

#include <memory>
#include <vector>

#include "chem/model/query_services.h"
#include "chem/smiles/query_from_mol.h"
#include "chem/smiles/subsearch.h"

namespace QvChem {
namespace {

// Marks every target atom of every (non-unique) match of the pattern.
bool MarkSmartsMatches(const QvMolBase& mol, const char* smarts, std::vector<unsigned char>& flags) {
  const QvSubSearch search(smarts);
  if (!search.IsValid()) return false;
  std::unique_ptr<QvSystem::QvIterBase<QvMatchBase>> matches(search.Match(mol, false));
  for (; matches->IsValid(); matches->Next()) {
    std::unique_ptr<QvSystem::QvIterBase<QvAtomBase>> atoms(matches->Target()->GetTargetAtoms());
    for (; atoms->IsValid(); atoms->Next())
      if (atoms->Target()->GetIdx() < flags.size()) flags[atoms->Target()->GetIdx()] = 1;
  }
  return true;
}

[[maybe_unused]] const bool installed =
    QvInstallQueryServices(MarkSmartsMatches, QvBuildQueryExpressions);

}  // namespace
}  // namespace QvChem

// Installs the SMILES writer, the canonical atom order and the symmetry classes where
// perception reaches them: residue perception names hetero groups by their canonical SMILES,
// chirality tells substituents apart by symmetry class.

#include <string>

#include "chem/perception/smiles_services.h"
#include "chem/smiles/canonical_rank.h"
#include "chem/smiles/smiles_writer.h"

namespace QvChem {
namespace {

void CreateSmiles(std::string& out, const QvMolBase& mol, unsigned flags) {
  QvCreateSmiles(out, mol, flags);
}

[[maybe_unused]] const bool installed = QvInstallSmilesServices(CreateSmiles, QvCanonicalOrderAtoms);
[[maybe_unused]] const bool symmetryInstalled = QvInstallSymmetryService(QvAssignSymmetryClasses);

}  // namespace
}  // namespace QvChem

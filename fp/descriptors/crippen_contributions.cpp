#include "fp/descriptors/crippen_contributions.h"

#include <cmath>
#include <cstring>

#include "chem/model/mol_handles.h"
#include "chem/perception/aromaticity.h"
#include "chem/perception/hybridization.h"
#include "chem/perception/hydrogens.h"
#include "chem/perception/rings.h"
#include "chem/smiles/matcher.h"  // the element pre-screen
#include "chem/smiles/subsearch.h"
#include "fp/descriptors/molecule_walk.h"
#include "fp/descriptors/prepared_molecule.h"

namespace QvFP {

namespace {

void Perceive(QvChem::QvMolBase& mol) {
  QvChem::QvPerceiveRings(mol);
  QvChem::QvAssignAromaticFlags(mol, 2);
  QvChem::QvPerceiveHybridization(mol);
}

bool HasHydrogenAtom(const std::vector<QvChem::QvAtomBase*>& atoms) {
  for (const QvChem::QvAtomBase* atom : atoms)
    if (atom->GetAtomicNum() == 1) return true;
  return false;
}

}  // namespace

CrippenPatterns::CrippenPatterns() {
  const std::vector<CrippenTypeEntry>& table = crippen_type_table();
  searches_.reserve(table.size());
  for (const CrippenTypeEntry& entry : table) {
    auto search = std::make_unique<QvChem::QvSubSearch>(entry.smarts);
    // The hydrogen rows run on copies without hydrogen atoms only when none is left; the
    // matcher's warning about that is noise here.
    search->SetWarnHydrogens(false);
    searches_.push_back(search->IsValid() ? std::move(search) : nullptr);
    hydrogen_rows_.push_back(std::strlen(entry.smarts) >= 4 &&
                             std::strncmp(entry.smarts, "[#1]", 4) == 0);
  }
}

CrippenPatterns::~CrippenPatterns() = default;

const CrippenPatterns& CrippenPatterns::Shared() {
  static const CrippenPatterns patterns;
  return patterns;
}

bool CrippenPatterns::RowCanMatch(std::size_t row, const QvChem::QvMolBase& mol) const {
  if (!searches_[row]) return false;
  const QvChem::QvSubSearchImpl& impl = searches_[row]->GetImpl();
  return impl.requiredElementCount <= 0 || QvChem::QvCheckElementCounts(impl, mol);
}

bool CrippenPatterns::RowMatches(std::size_t row, const QvChem::QvAtomBase& atom) const {
  return searches_[row]->AtomMatch(atom);
}

std::optional<CrippenAtomContributions> compute_crippen_contributions(
    const QvChem::QvMolBase& source, const CrippenPatterns& patterns) {
  // No pattern reads hybridization codes, so an input without them can be typed as it is.
  const PreparedMolecule prepared(source, true, true, false);
  const QvChem::QvMolBase& mol = prepared.Get();
  const std::vector<QvChem::QvAtomBase*> atoms = molecule_atoms(mol);
  CrippenAtomContributions result;
  result.logp.assign(atoms.size(), 0.0);
  result.mr.assign(atoms.size(), 0.0);
  result.atom_indices.resize(atoms.size());
  for (std::size_t i = 0; i < atoms.size(); ++i) result.atom_indices[i] = atoms[i]->GetIdx();
  const std::vector<CrippenTypeEntry>& table = crippen_type_table();
  patterns.TypeAtoms(mol, atoms, HasHydrogenAtom(atoms), [&](std::size_t i, std::size_t row) {
    result.logp[i] = table[row].logp;
    result.mr[i] = table[row].mr;
  });
  for (std::size_t i = 0; i < atoms.size(); ++i)
    if (!std::isfinite(result.logp[i]) || !std::isfinite(result.mr[i])) return std::nullopt;
  return result;
}

CrippenTotals compute_crippen_totals(const QvChem::QvMolBase& source,
                                     const CrippenPatterns& patterns) {
  QvChem::QvGraphMol copy(source);
  QvChem::QvMolBase& mol = copy.Get();
  Perceive(mol);
  QvChem::QvAddExplicitHydrogens(mol, false, false);

  const std::vector<QvChem::QvAtomBase*> atoms = molecule_atoms(mol);
  const std::vector<CrippenTypeEntry>& table = crippen_type_table();
  CrippenTotals totals;
  patterns.TypeAtoms(mol, atoms, true, [&](std::size_t, std::size_t row) {
    totals.logp += table[row].logp;
    totals.mr += table[row].mr;
  });
  return totals;
}

CrippenTotals compute_crippen_totals_wrapper(const QvChem::QvMolBase& mol) {
  return compute_crippen_totals(mol);
}

}  // namespace QvFP

/*
 * Tallies the heavy atoms and bonds of a molecule in two loops, after filling in the values that
 * need a search or calculation of their own. Pattern matching prepares its target, so it runs on a
 * copy, with compiled pattern lists that all calls share. Ring bonds are counted per atom before
 * the main atom loop, which uses them for spiro atoms and to decide whether the bridgehead test is
 * needed. Both loops skip hydrogens.
 */
#include "fp/mordred/constitutional_counts.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "chem/model/chem_predicates.h"
#include "chem/model/mol_handles.h"
#include "chem/smiles/subsearch.h"
#include "fp/descriptors/crippen_contributions.h"
#include "fp/descriptors/molecular_mass.h"
#include "fp/descriptors/molecule_walk.h"
#include "fp/sources/tpsa_hbond.h"

namespace QvFP {

namespace {

using SearchList = std::vector<std::unique_ptr<QvChem::QvSubSearch>>;

// Compiled once per process; a search keeps its matching state per call, so one list serves
// every thread. Counting must see every match, so the general match limit is lifted.
SearchList Compile(std::initializer_list<const char*> smarts) {
  // An invalid search keeps its place in the list; CountFirstAtoms passes over it.
  SearchList searches;
  for (const char* text : smarts) {
    auto search = std::make_unique<QvChem::QvSubSearch>(text);
    search->SetMaxMatches(0);
    search->SetWarnHydrogens(false);
    searches.push_back(std::move(search));
  }
  return searches;
}

// The atom counted is the one a pattern starts with, so the way it is written matters. The second
// pattern takes the charged oxygen of a carboxylate but not that of a nitro group, whose nitrogen
// is positive.
const SearchList& AcidPatterns() {
  static const SearchList searches = Compile(
      {"[O;H1]-[C,S,P]=O", "[*;-;!$(*~[*;+])]", "[NH](S(=O)=O)C(F)(F)F", "n1nnnc1"});
  return searches;
}

// The last two patterns read the same group from either end, so both nitrogens of an amidine can
// count.
const SearchList& BasePatterns() {
  static const SearchList searches =
      Compile({"[NH2]-[CX4]", "[NH](-[CX4])-[CX4]", "N(-[CX4])(-[CX4])-[CX4]",
               "[*;+;!$(*~[*;-])]", "N=C-N", "N-C=N"});
  return searches;
}

// Searches prepare their target, so target is a private copy.
unsigned CountFirstAtoms(QvChem::QvMolBase& target, const SearchList& searches) {
  if (target.NumAtoms() == 0) return 0;
  // Shared by the whole list, so an atom that starts several matches counts once: the hydroxyl of
  // a sulfonic acid matches through either S=O but adds 1.
  std::vector<bool> seen(target.GetMaxAtomIdx() + 1, false);
  unsigned count = 0;
  for (const std::unique_ptr<QvChem::QvSubSearch>& search : searches) {
    if (!search->IsValid()) continue;
    QvChem::QvPrepareSearch(target, *search);
    std::unique_ptr<QvSystem::QvIterBase<QvChem::QvMatchBase>> matches(
        search->Match(target, true));
    for (; matches && matches->IsValid(); matches->Next()) {
      std::unique_ptr<QvSystem::QvIterBase<QvChem::QvMatchPair<QvChem::QvAtomBase>>> pairs(
          matches->Target()->GetAtoms());
      for (; pairs && pairs->IsValid(); pairs->Next()) {
        const QvChem::QvMatchPair<QvChem::QvAtomBase>& pair = *pairs->Target();
        if (!pair.pattern || !pair.target || pair.pattern->GetIdx() != 0) continue;
        const unsigned index = pair.target->GetIdx();
        if (index >= seen.size()) seen.resize(index + 1, false);
        if (!seen[index]) {
          seen[index] = true;
          ++count;
        }
      }
    }
  }
  return count;
}

bool IsHalogenNumber(unsigned z) { return z == 9 || z == 17 || z == 35 || z == 53; }

unsigned RingBondCount(const QvChem::QvAtomBase& atom) {
  unsigned count = 0;
  std::unique_ptr<QvSystem::QvIterBase<QvChem::QvBondBase>> bonds(atom.GetBonds());
  for (; bonds && bonds->IsValid(); bonds->Next())
    if (bonds->Target()->IsInRing()) ++count;
  return count;
}

unsigned CarbonNeighbours(const QvChem::QvAtomBase& atom) {
  unsigned count = 0;
  std::unique_ptr<QvSystem::QvIterBase<QvChem::QvAtomBase>> nbrs(atom.GetAtoms());
  for (; nbrs && nbrs->IsValid(); nbrs->Next())
    if (nbrs->Target()->GetAtomicNum() == 6) ++count;
  return count;
}

// Elements without a case still enter heavy_atoms and hetero_atoms in the caller.
void CountElement(ConstitutionalCounts& c, unsigned z) {
  switch (z) {
    case 5: ++c.boron; break;
    case 6: ++c.carbon; break;
    case 7: ++c.nitrogen; break;
    case 8: ++c.oxygen; break;
    case 9: ++c.fluorine; break;
    case 15: ++c.phosphorus; break;
    case 16: ++c.sulfur; break;
    case 17: ++c.chlorine; break;
    case 35: ++c.bromine; break;
    case 53: ++c.iodine; break;
    default: break;
  }
}

}  // namespace

unsigned count_acid_atoms(const QvChem::QvMolBase& mol) {
  QvChem::QvGraphMol copy(mol);
  return CountFirstAtoms(copy.Get(), AcidPatterns());
}

unsigned count_base_atoms(const QvChem::QvMolBase& mol) {
  QvChem::QvGraphMol copy(mol);
  return CountFirstAtoms(copy.Get(), BasePatterns());
}

unsigned heavy_non_halogen_degree(const QvChem::QvAtomBase& atom) {
  unsigned count = 0;
  std::unique_ptr<QvSystem::QvIterBase<QvChem::QvAtomBase>> nbrs(atom.GetAtoms());
  for (; nbrs && nbrs->IsValid(); nbrs->Next()) {
    const unsigned z = nbrs->Target()->GetAtomicNum();
    if (z != 1 && !IsHalogenNumber(z)) ++count;
  }
  return count;
}

// Three heavy atoms, two bonds and one hetero atom give (1 - 3) * 3 + 4 = -2, so 2.01. The
// arithmetic must be signed, as 1 - a is negative from two atoms on, and 64 bits wide to hold the
// squares.
double fragment_complexity(const ConstitutionalCounts& counts) {
  const std::int64_t a = counts.heavy_atoms;
  const std::int64_t b = counts.heavy_bonds;
  const std::int64_t c = (1 - a) * a + b * b;
  return static_cast<double>(std::llabs(c)) + counts.hetero_atoms / 100.0;
}

ConstitutionalCounts count_constitutional_features(const QvChem::QvMolBase& mol) {
  ConstitutionalCounts c;
  {
    QvChem::QvGraphMol copy(mol);  // one prepared copy serves both pattern lists
    c.acid_atoms = CountFirstAtoms(copy.Get(), AcidPatterns());
    c.base_atoms = CountFirstAtoms(copy.Get(), BasePatterns());
  }
  c.hbond_acceptors = QvCountHBondAcceptors(mol);
  c.hbond_donors = QvCountLipinskiDonors(mol);
  float area = 0.0f;
  // A failed calculation is stored as 0.0. Only the last argument differs between the two areas:
  // true brings in sulfur and phosphorus.
  c.tpsa_no = QvComputeTopologicalPSA(mol, area, nullptr, false) ? round_to_hundredths(area) : 0.0;
  area = 0.0f;
  c.tpsa = QvComputeTopologicalPSA(mol, area, nullptr, true) ? round_to_hundredths(area) : 0.0;
  const CrippenTotals crippen = compute_crippen_totals(mol);
  c.crippen_logp = crippen.logp;
  c.crippen_mr = crippen.mr;

  const std::vector<QvChem::QvAtomBase*> atoms = molecule_atoms(mol);
  // A bridgehead needs three ring bonds; without such an atom the predicate, a substructure
  // search, need not be built.
  std::vector<unsigned> ringBonds(atoms.size());
  bool bridgeheadPossible = false;
  for (std::size_t i = 0; i < atoms.size(); ++i) {
    // Stored by position in atoms, so the main loop must run over the same list in the same order.
    ringBonds[i] = atoms[i]->IsInRing() ? RingBondCount(*atoms[i]) : 0;
    if (ringBonds[i] >= 3 && !atoms[i]->IsAromatic()) bridgeheadPossible = true;
  }
  std::optional<QvChem::QvIsBridgeHead> bridgehead;
  if (bridgeheadPossible) bridgehead.emplace(mol);
  for (std::size_t i = 0; i < atoms.size(); ++i) {
    const QvChem::QvAtomBase* atom = atoms[i];
    if (atom->IsHydrogen()) continue;
    const unsigned z = atom->GetAtomicNum();
    ++c.heavy_atoms;
    if (atom->IsAromatic()) ++c.aromatic_atoms;
    if (z != 6) ++c.hetero_atoms;
    if (IsHalogenNumber(z)) ++c.halogens;
    if (!atom->IsAromatic() && bridgehead && (*bridgehead)(*atom)) ++c.bridgehead_atoms;
    // The ring-bond count is the whole test: the carbon shared by two spiro rings has two bonds in
    // each, 4 in all.
    if (ringBonds[i] >= 4) ++c.spiro_atoms;
    if (z == 6) {
      // Capped because the arrays have five slots, the last one for 4 or more.
      const unsigned k = std::min(CarbonNeighbours(*atom), 4u);
      // Carbons with another hybridization value enter none of these arrays, so their sums may
      // fall short of the carbon count.
      switch (atom->GetHyb()) {
        case 1: ++c.sp_carbons[k]; break;
        case 2: ++c.sp2_carbons[k]; ++c.sp2_carbon_total; break;
        case 3: ++c.sp3_carbons[k]; ++c.sp3_carbon_total; break;
        default: break;
      }
    }
    CountElement(c, z);
  }

  for (const QvChem::QvBondBase* bond : molecule_bonds(mol)) {
    const QvChem::QvAtomBase* begin = bond->GetBgn();
    const QvChem::QvAtomBase* end = bond->GetEnd();
    if (!begin || !end || begin->IsHydrogen() || end->IsHydrogen()) continue;
    ++c.heavy_bonds;
    const unsigned order = bond->GetOrder();
    // Each degree includes the atom across the bond, so 2 means the chain goes on past it. In
    // butane only the middle bond passes; a bond to a CF3 group fails, as that carbon has just one
    // neighbour that counts.
    if (order == 1 && !bond->IsAromatic() && !bond->IsInRing() &&
        heavy_non_halogen_degree(*begin) >= 2 && heavy_non_halogen_degree(*end) >= 2)
      ++c.rotatable_bonds;
    // Tested first so that the order stored on an aromatic bond does not also count it as single
    // or double: benzene gives 6 aromatic, 6 multiple and no single bonds.
    if (bond->IsAromatic()) {
      ++c.aromatic_bonds;
      ++c.multiple_bonds;
    } else if (order == 1) {
      ++c.single_bonds;
    } else {
      // Takes every order other than 1, so one beyond 2 and 3 still counts as multiple.
      ++c.multiple_bonds;
      if (order == 2) ++c.double_bonds;
      if (order == 3) ++c.triple_bonds;
    }
  }
  return c;
}

}  // namespace QvFP

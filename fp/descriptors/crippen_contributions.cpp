/*
 * Gives atoms a Crippen type from a fixed SMARTS table and turns the types into per-atom logP and
 * molar refractivity values or into molecule totals. Compiling the table also derives two filters
 * from each row: the elements its first atom can be, and the elements the molecule must contain.
 * Typing uses both to skip rows, stops at an atom's first match, and then reorders the matches by
 * row before reporting them through a callback. The per-atom calculation writes each match at the
 * atom's position, while the totals add matches up over a copy with explicit hydrogens.
 */
#include "fp/descriptors/crippen_contributions.h"

#include <algorithm>
#include <cmath>
#include <cctype>
#include <cstring>
#include <string_view>
#include <tuple>

#include "chem/model/mol_handles.h"
#include "chem/perception/aromaticity.h"
#include "chem/perception/hybridization.h"
#include "chem/perception/hydrogens.h"
#include "chem/perception/rings.h"
#include "chem/smiles/subsearch.h"
#include "foundation/kept_scratch.h"
#include "fp/descriptors/molecule_walk.h"
#include "fp/descriptors/prepared_molecule.h"

namespace QvFP {

namespace {

void Perceive(QvChem::QvMolBase& mol) {
  // Rings come first, then aromaticity, then hybridization, so that each step can read what the
  // earlier ones stored on the molecule.
  QvChem::QvPerceiveRings(mol);
  QvChem::QvAssignAromaticFlags(mol, 2);
  QvChem::QvPerceiveHybridization(mol);
}

bool HasHydrogenAtom(const std::vector<QvChem::QvAtomBase*>& atoms) {
  for (const QvChem::QvAtomBase* atom : atoms)
    if (atom->GetAtomicNum() == 1) return true;
  return false;
}

// The element a SMARTS atom alternative starts with ("#7", "N", "n", "Cl"), or 0 when it
// starts with anything else (a negation, a charge, "A", a recursive pattern).
unsigned LeadingElement(std::string_view alternative) {
  if (alternative.empty()) return 0;
  if (alternative[0] == '#') {
    unsigned z = 0;
    std::size_t i = 1;
    // "#35" reads as 35, and "#7X3" stops at the X and gives 7. A lone "#" leaves i at 1 and
    // counts as no element.
    for (; i < alternative.size() && std::isdigit(static_cast<unsigned char>(alternative[i])); ++i)
      z = z * 10 + (alternative[i] - '0');
    return i > 1 ? z : 0;
  }
  // The two-letter symbols must be tested before the switch, which would otherwise read "Cl" as
  // carbon (6) and "Br" as boron (5).
  if (alternative.rfind("Cl", 0) == 0) return 17;
  if (alternative.rfind("Br", 0) == 0) return 35;
  switch (alternative[0]) {
    case 'B': return 5;
    case 'C': case 'c': return 6;
    case 'N': case 'n': return 7;
    case 'O': case 'o': return 8;
    case 'F': return 9;
    case 'P': case 'p': return 15;
    case 'S': case 's': return 16;
    case 'I': return 53;
    default: return 0;
  }
}

// The atomic numbers the pattern's first (bracket) atom admits. Its ';' groups must all hold;
// a group whose ',' alternatives all start with an element admits only those elements. Any
// doubt admits every element: this only lets typing skip rows that cannot match.
std::bitset<128> FirstAtomElements(const char* smarts) {
  std::bitset<128> admitted;
  admitted.set();
  const std::string_view text(smarts);
  if (text.empty() || text[0] != '[') return admitted;
  const std::size_t close = text.find(']');
  if (close == std::string_view::npos) return admitted;
  const std::string_view atom = text.substr(1, close - 1);
  // These characters nest, negate or combine terms, so splitting at ';' and ',' could cut in the
  // wrong place. This also covers a ']' that closes a bracket nested in a recursive pattern,
  // because the text before it then contains "$(".
  if (atom.find_first_of("$()!&") != std::string_view::npos) return admitted;
  std::size_t groupStart = 0;
  // For "[#6,#7;X3]" the first group narrows the set to 6 and 7, while "X3" names no element and
  // leaves it as it is. An empty group likewise narrows nothing.
  while (groupStart <= atom.size()) {
    std::size_t groupEnd = atom.find(';', groupStart);
    if (groupEnd == std::string_view::npos) groupEnd = atom.size();
    const std::string_view group = atom.substr(groupStart, groupEnd - groupStart);
    std::bitset<128> elements;
    bool known = true;
    std::size_t altStart = 0;
    while (known && altStart <= group.size()) {
      std::size_t altEnd = group.find(',', altStart);
      if (altEnd == std::string_view::npos) altEnd = group.size();
      const unsigned z = LeadingElement(group.substr(altStart, altEnd - altStart));
      // One unreadable alternative spoils its whole group, since that alternative might match an
      // element the others do not name.
      if (z == 0 || z >= 128) known = false;
      else elements.set(z);
      altStart = altEnd + 1;
    }
    if (known) admitted &= elements;
    groupStart = groupEnd + 1;
  }
  return admitted;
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
    // A row that fails to compile keeps a null entry, so that a row number means the same entry in
    // the type table and in each per-row vector.
    searches_.push_back(search->IsValid() ? std::move(search) : nullptr);
    first_atom_elements_.push_back(FirstAtomElements(entry.smarts));
    hydrogen_rows_.push_back(std::strlen(entry.smarts) >= 4 &&
                             std::strncmp(entry.smarts, "[#1]", 4) == 0);
    std::vector<RequiredElement>& required = required_elements_.emplace_back();
    if (!searches_.back()) continue;
    const QvChem::QvSubSearchImpl& impl = searches_.back()->GetImpl();
    // Without a usable pre-screen the row's list stays empty, and RowCanMatch then never rejects
    // the row on element grounds.
    if (impl.requiredElementCount <= 0 || impl.elementCounts.size() < 119) continue;
    for (unsigned z = 0; z < 119; ++z)
      if (impl.elementCounts[z] > 0)
        required.push_back({static_cast<std::uint8_t>(z), impl.elementCounts[z]});
  }
  rows_by_element_.resize(128);
  // Rows are visited in ascending order, which leaves each element's list in table order. The
  // first-match rule depends on that.
  for (std::size_t row = 0; row < searches_.size(); ++row)
    for (unsigned z = 0; z < 128; ++z)
      if (searches_[row] && first_atom_elements_[row][z])
        rows_by_element_[z].push_back(static_cast<std::uint16_t>(row));
}

// Defined here because the header only forward-declares QvSubSearch, and unique_ptr needs the
// complete type to delete it.
CrippenPatterns::~CrippenPatterns() = default;

const CrippenPatterns& CrippenPatterns::Shared() {
  static const CrippenPatterns patterns;
  return patterns;
}

bool CrippenPatterns::RowCanMatch(std::size_t row,
                                  const std::vector<unsigned>& element_counts) const {
  if (!searches_[row]) return false;
  // The search's own element pre-screen, against counts made once per molecule.
  for (const RequiredElement& element : required_elements_[row])
    if (element.count >
        (element.atomic_num < element_counts.size() ? element_counts[element.atomic_num] : 0))
      return false;
  return true;
}

void CrippenPatterns::FirstMatchingRows(const std::vector<QvChem::QvAtomBase*>& atoms,
                                        bool try_hydrogen_rows,
                                        std::vector<Typing>& typings) const {
  constexpr std::uint32_t kUntyped = static_cast<std::uint32_t>(-1);
  struct Scratch {
    std::vector<unsigned> elements, element_counts;
    std::vector<std::uint32_t> row_of, row_starts;
    std::vector<std::int8_t> row_usable;  // -1: not yet screened
    auto ScratchParts() const {
      return std::tie(elements, element_counts, row_of, row_starts, row_usable);
    }
  };
  // The vectors still hold the previous molecule's data from this thread, so each is resized and
  // refilled or reassigned before it is read.
  thread_local Scratch scratch;
  const QvSystem::QvScratchScope trim(scratch);
  const std::size_t n = atoms.size();
  const std::size_t rows = searches_.size();
  scratch.elements.resize(n);
  scratch.element_counts.assign(128, 0);
  for (std::size_t i = 0; i < n; ++i) {
    // Clamped so that the value can index the 128-entry count and row tables.
    scratch.elements[i] = std::min(atoms[i]->GetAtomicNum(), 127u);
    ++scratch.element_counts[scratch.elements[i]];
  }
  scratch.row_of.assign(n, kUntyped);
  scratch.row_usable.assign(rows, -1);
  scratch.row_starts.assign(rows + 1, 0);
  std::size_t typed = 0;
  for (std::size_t i = 0; i < n; ++i) {
    for (const std::uint16_t row : rows_by_element_[scratch.elements[i]]) {
      if (hydrogen_rows_[row] && !try_hydrogen_rows) continue;
      std::int8_t& usable = scratch.row_usable[row];
      // The screen depends on the molecule and not on the atom, so its answer is kept per row and
      // worked out at most once per call.
      if (usable < 0) usable = RowCanMatch(row, scratch.element_counts) ? 1 : 0;
      if (usable == 0 || !RowMatches(row, *atoms[i])) continue;
      scratch.row_of[i] = row;
      // A row's count goes one slot higher, so that the running sum leaves the row's first output
      // position in its own slot. With 2, 0 and 3 atoms in rows 0 to 2, the slots 0,2,0,3 become
      // 0,2,2,5, and row 2 starts at 2.
      ++scratch.row_starts[row + 1];
      ++typed;
      break;
    }
  }
  for (std::size_t row = 0; row < rows; ++row) scratch.row_starts[row + 1] += scratch.row_starts[row];
  typings.resize(typed);
  // Taking atoms in order and advancing the row's start after each write keeps the atoms of one
  // row in their original order.
  for (std::size_t i = 0; i < n; ++i)
    if (scratch.row_of[i] != kUntyped)
      typings[scratch.row_starts[scratch.row_of[i]]++] = {scratch.row_of[i],
                                                        static_cast<std::uint32_t>(i)};
}

bool CrippenPatterns::RowMatches(std::size_t row, const QvChem::QvAtomBase& atom) const {
  // The row must have compiled. Callers reach this through rows_by_element_, which lists no null
  // searches.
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
  // The values are stored by position in the prepared molecule's atom list, and this records which
  // atom index each position stands for.
  for (std::size_t i = 0; i < atoms.size(); ++i) result.atom_indices[i] = atoms[i]->GetIdx();
  const std::vector<CrippenTypeEntry>& table = crippen_type_table();
  patterns.TypeAtoms(mol, atoms, HasHydrogenAtom(atoms), [&](std::size_t i, std::size_t row) {
    result.logp[i] = table[row].logp;
    result.mr[i] = table[row].mr;
  });
  // One non-finite value discards the whole result, not just that atom's entry.
  for (std::size_t i = 0; i < atoms.size(); ++i)
    if (!std::isfinite(result.logp[i]) || !std::isfinite(result.mr[i])) return std::nullopt;
  return result;
}

CrippenTotals compute_crippen_totals(const QvChem::QvMolBase& source,
                                     const CrippenPatterns& patterns) {
  QvChem::QvGraphMol copy(source);
  QvChem::QvMolBase& mol = copy.Get();
  Perceive(mol);
  // Runs on the private copy, after perception. The atom list is taken afterwards so that it
  // includes the added hydrogens.
  QvChem::QvAddExplicitHydrogens(mol, false, false);

  const std::vector<QvChem::QvAtomBase*> atoms = molecule_atoms(mol);
  const std::vector<CrippenTypeEntry>& table = crippen_type_table();
  CrippenTotals totals;
  // Matches arrive by row and then by atom, which fixes the order of the additions and with it the
  // rounding of the sums.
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

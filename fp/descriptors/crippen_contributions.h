// Wildman-Crippen logP and molar refractivity contributions: every atom takes the first atom
// type of a fixed table whose SMARTS matches with that atom as the pattern's first atom. Per
// atom on a hydrogen-suppressed copy, or summed over a copy with explicit hydrogens.

#ifndef QV_FP_DESCRIPTORS_CRIPPEN_CONTRIBUTIONS_H
#define QV_FP_DESCRIPTORS_CRIPPEN_CONTRIBUTIONS_H

#include <algorithm>
#include <bitset>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "chem/model/atom_base.h"
#include "chem/model/mol_base.h"

namespace QvChem {
class QvSubSearch;
}

namespace QvFP {

struct CrippenTypeEntry {
  const char* smarts;  // the typed atom is the pattern's first atom
  double logp;
  double mr;
};

// The 110 types in matching order.
const std::vector<CrippenTypeEntry>& crippen_type_table();

// The table's patterns, compiled. Matching is anchored on each atom (does the pattern match
// with its first atom there?), so no match count limit can leave atoms untyped.
class CrippenPatterns {
 public:
  CrippenPatterns();  // compiles every row
  ~CrippenPatterns();
  CrippenPatterns(const CrippenPatterns&) = delete;
  CrippenPatterns& operator=(const CrippenPatterns&) = delete;

  // Compiled once per process; read-only afterwards, so any thread may use it.
  static const CrippenPatterns& Shared();

  // Calls typed(position, row) for every atom of atoms that some row types (the first such
  // row), trying each row over all still untyped atoms before the next row. Rows whose SMARTS
  // begins with "[#1]" are tried only when tryHydrogenRows is set.
  template <class Typed>
  void TypeAtoms(const QvChem::QvMolBase& mol, const std::vector<QvChem::QvAtomBase*>& atoms,
                 bool tryHydrogenRows, Typed&& typed) const;

 private:
  // Whether the molecule (as element counts by atomic number) holds every element the row's
  // pattern requires.
  bool RowCanMatch(std::size_t row, const std::vector<unsigned>& elementCounts) const;
  bool RowMatches(std::size_t row, const QvChem::QvAtomBase& atom) const;

  std::vector<std::unique_ptr<QvChem::QvSubSearch>> searches_;  // null: did not compile
  std::vector<bool> hydrogen_rows_;
  // Per row, the atomic numbers its first atom can have (all when the text does not say).
  std::vector<std::bitset<128>> first_atom_elements_;
};

struct CrippenAtomContributions {
  std::vector<double> logp;
  std::vector<double> mr;
  std::vector<std::uint32_t> atom_indices;
};

struct CrippenTotals {
  double logp = 0.0;
  double mr = 0.0;
};

// Per atom of a hydrogen-suppressed, perceived copy, in its atom order; untyped atoms keep 0.
// Absent when a value is not finite.
std::optional<CrippenAtomContributions> compute_crippen_contributions(
    const QvChem::QvMolBase& mol, const CrippenPatterns& patterns = CrippenPatterns::Shared());
// Sums over a perceived copy whose implicit hydrogens are made explicit.
CrippenTotals compute_crippen_totals(const QvChem::QvMolBase& mol,
                                     const CrippenPatterns& patterns = CrippenPatterns::Shared());
CrippenTotals compute_crippen_totals_wrapper(const QvChem::QvMolBase& mol);

template <class Typed>
void CrippenPatterns::TypeAtoms(const QvChem::QvMolBase&,
                                const std::vector<QvChem::QvAtomBase*>& atoms,
                                bool tryHydrogenRows, Typed&& typed) const {
  std::vector<bool> done(atoms.size(), false);
  std::vector<unsigned> elements(atoms.size());
  std::vector<unsigned> elementCounts(128, 0);
  for (std::size_t i = 0; i < atoms.size(); ++i) {
    elements[i] = std::min(atoms[i]->GetAtomicNum(), 127u);
    ++elementCounts[elements[i]];
  }
  std::size_t remaining = atoms.size();
  for (std::size_t row = 0; row < searches_.size() && remaining > 0; ++row) {
    if (hydrogen_rows_[row] && !tryHydrogenRows) continue;
    if (!RowCanMatch(row, elementCounts)) continue;
    for (std::size_t i = 0; i < atoms.size(); ++i) {
      if (done[i] || !first_atom_elements_[row][elements[i]] || !RowMatches(row, *atoms[i]))
        continue;
      done[i] = true;
      --remaining;
      typed(i, row);
    }
  }
}

}  // namespace QvFP

#endif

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
  // begins with "[#1]" are tried only when try_hydrogen_rows is set.
  template <class Typed>
  void TypeAtoms(const QvChem::QvMolBase& mol, const std::vector<QvChem::QvAtomBase*>& atoms,
                 bool try_hydrogen_rows, Typed&& typed) const;

 private:
  struct Typing {
    std::uint32_t row, position;
  };
  struct RequiredElement {
    std::uint8_t atomic_num, count;
  };

  // The first matching row of every atom that has one, as (row, position) in row order and,
  // within a row, in atom order: the order in which trying each row over all still untyped
  // atoms would find them, so that sums over the typings add in that order. Each atom tries
  // only the rows its element can start, in row order, up to its first match.
  void FirstMatchingRows(const std::vector<QvChem::QvAtomBase*>& atoms, bool try_hydrogen_rows,
                         std::vector<Typing>& typings) const;
  // Whether the molecule (as element counts by atomic number) holds every element the row's
  // pattern requires.
  bool RowCanMatch(std::size_t row, const std::vector<unsigned>& element_counts) const;
  bool RowMatches(std::size_t row, const QvChem::QvAtomBase& atom) const;

  std::vector<std::unique_ptr<QvChem::QvSubSearch>> searches_;  // null: did not compile
  std::vector<bool> hydrogen_rows_;
  // Per row, the atomic numbers its first atom can have (all when the text does not say).
  std::vector<std::bitset<128>> first_atom_elements_;
  // Per atomic number (0 to 127), the rows whose first atom admits it, in row order.
  std::vector<std::vector<std::uint16_t>> rows_by_element_;
  // Per row, the search's element pre-screen as the elements it needs; unscreened rows have
  // none.
  std::vector<std::vector<RequiredElement>> required_elements_;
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
                                bool try_hydrogen_rows, Typed&& typed) const {
  std::vector<Typing> typings;
  FirstMatchingRows(atoms, try_hydrogen_rows, typings);
  for (const Typing& typing : typings) typed(typing.position, typing.row);
}

}  // namespace QvFP

#endif

// E-state atom types: 79 SMARTS-defined atom environments and, per type, how many heavy atoms
// have it and the sum, largest and smallest of their electrotopological state indices.

#ifndef QV_FP_MORDRED_ESTATE_ATOM_TYPES_H
#define QV_FP_MORDRED_ESTATE_ATOM_TYPES_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "chem/model/mol_base.h"
#include "chem/smiles/subsearch.h"

namespace QvFP {

struct EStateAtomType {
  const char* name;   // the count column: "N" and the type code
  const char* smarts;
};

inline constexpr std::size_t kEStateAtomTypeCount = 79;
// The types in column order. The patterns are kept as written, including those whose
// precedence reads "[N,nD2H]" as N or (n and D2 and H).
const EStateAtomType (&estate_atom_types())[kEStateAtomTypeCount];

struct EStateTypeStatistics {
  std::vector<std::int32_t> counts;
  std::vector<double> sums;
  std::vector<std::optional<double>> maxima;
  std::vector<std::optional<double>> minima;
};

// The indices of the atoms of target that pattern atom 0 takes over every match (all matches,
// not unique ones, and no match limit), as a mask by atom index. Prepares target for the search.
std::vector<char> match_first_pattern_atoms(QvChem::QvMolBase& target,
                                            const QvChem::QvSubSearch& search);

// On the aromatic hydrogen-suppressed copy of mol, with its own E-state indices.
EStateTypeStatistics compute_estate_type_statistics(const QvChem::QvMolBase& mol);

}  // namespace QvFP

#endif

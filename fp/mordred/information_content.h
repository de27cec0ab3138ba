// Neighbourhood information content: the atoms of the hydrogen-complete molecule split into
// classes by their neighbourhood tree of order 0 to 5, and Shannon entropies of the class
// sizes, plain and weighted by mass and atomic number.

#ifndef QV_FP_MORDRED_INFORMATION_CONTENT_H
#define QV_FP_MORDRED_INFORMATION_CONTENT_H

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "chem/model/atom_base.h"
#include "chem/model/mol_base.h"
#include "chem/model/mol_handles.h"

namespace QvFP {

inline constexpr unsigned kMaxInformationContentOrder = 5;
// Tree nodes one atom's neighbourhood tree may reach; drug-sized molecules need a few hundred.
// Past it the group gives no value, which bounds the time a dense cage or cluster can take.
inline constexpr std::size_t kInformationContentTreeBudget = 200000;

struct InformationContentAtom {
  const QvChem::QvAtomBase* atom = nullptr;
  std::int32_t atomic_number = 0;
  std::int32_t degree = 0;
  std::vector<std::pair<std::uint64_t, std::uint32_t>> neighbours;  // (position, bond order)
};

struct InformationContentGraph {
  QvChem::QvGraphMol molecule;
  std::vector<InformationContentAtom> atoms;
  double total_bond_order = 0.0;
};

// IC0-5, TIC0-5, SIC0-5, BIC0-5, CIC0-5, MIC0-5, ZMIC0-5; undefined values are empty.
using InformationContentValues = std::array<std::optional<double>, 42>;

InformationContentGraph build_information_content_graph(const QvChem::QvMolBase& mol);
// The sorted path codes of one atom's tree of the given order, flattened: each code is
// followed by -1, so comparing flattened keys compares the code lists lexicographically.
// Absent when the tree exceeds the budget.
std::optional<std::vector<std::int32_t>> neighborhood_code(
    const InformationContentGraph& graph, std::size_t atom, unsigned order,
    std::size_t budget = kInformationContentTreeBudget);
std::optional<double> ratio_to_log2(double a, double b);
std::optional<double> information_content_atom_mass(const QvChem::QvAtomBase& atom);
// All empty when a tree exceeds the budget.
InformationContentValues information_content_indices(
    const QvChem::QvMolBase& mol, std::size_t budget = kInformationContentTreeBudget);

}  // namespace QvFP

#endif

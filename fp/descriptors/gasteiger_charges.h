// Gasteiger-Marsili partial charges (partial equalisation of orbital electronegativity):
// parameters by element and hybridization label, formal charges shared over conjugated
// systems, twelve damped iterations, optional implicit-hydrogen terms, and NaN for every
// fragment that holds an atom without parameters. Also the per-element valence and
// outer-shell tables that E-state and BCUT2D use.

#ifndef QV_FP_DESCRIPTORS_GASTEIGER_CHARGES_H
#define QV_FP_DESCRIPTORS_GASTEIGER_CHARGES_H

#include <cstdint>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "chem/model/atom_base.h"
#include "chem/model/bond_base.h"
#include "chem/model/mol_base.h"
#include "fp/descriptors/compact_graph.h"

namespace QvFP {

struct GasteigerChargeResult {
  std::vector<double> charges;           // NaN for atoms of fragments without parameters
  std::vector<double> hydrogen_charges;  // summed over the atom's hydrogens; 0 without them
  std::vector<std::uint32_t> atom_indices;
};

struct GasteigerParameters {
  const char* element;
  const char* label;
  double a, b, c;  // chi(q) = a + b q + c q^2
};

// Charges of a private copy of mol, one per atom in its atom order. With hydrogens, explicit
// hydrogens are folded into their neighbours first and take part through hydrogen_charges.
GasteigerChargeResult compute_gasteiger_charges(const QvChem::QvMolBase& mol, bool with_hydrogens);
GasteigerChargeResult compute_gasteiger_charges_with_hydrogens(const QvChem::QvMolBase& mol);
// The same calculation on the compact graph of a molecule already in the state of that copy;
// hybridization_stored says whether its atoms carry perceived codes (else they are computed).
GasteigerChargeResult compute_gasteiger_charges_of_graph(const CompactGraph& graph,
                                                         bool hybridization_stored,
                                                         bool with_hydrogens);

// The 32 parameter rows in lookup order; row 19 ("X", "*") is the fallback.
const std::vector<GasteigerParameters>& gasteiger_parameter_table();
const GasteigerParameters& find_gasteiger_parameters(const char* element, const char* label);
// "H", "Be", "B", "C", "N", "O", "F", "Mg", "Al", "Si", "P", "S", "Cl", "Br", "I", else "X".
const char* gasteiger_element_symbol(unsigned atomic_num);
bool is_known_element_symbol(unsigned atomic_num);
// "*", "sp", "sp2", "sp3", "so" or "so2".
const char* gasteiger_hybridization_label(const QvChem::QvAtomBase& atom, bool conjugated);
bool has_bond_of_order_at_least(const QvChem::QvAtomBase& atom, unsigned order);
bool is_conjugation_candidate(const QvChem::QvAtomBase& atom);

// Per-element tables for atomic numbers 0 to 118; absent above. -1: no default valence.
std::optional<int> default_valence(unsigned atomic_num);
std::optional<int> outer_shell_electrons(unsigned atomic_num);

// The atoms and adjacency of one calculation: per position, (neighbour position, bond
// position) in the molecule's bond order.
using GasteigerGraph = CompactGraph;

// The molecule's atoms in atom order and its bonds between them, both ends listed.
GasteigerGraph build_gasteiger_graph(const QvChem::QvMolBase& mol);
// Pairs of positions (smaller first) of conjugated bonds.
std::set<std::pair<unsigned, unsigned>> find_conjugated_bonds(const GasteigerGraph& graph);
// Initial charges: formal charges shared evenly over conjugated partners of the same element.
void spread_formal_charges(const GasteigerGraph& graph,
                           const std::set<std::pair<unsigned, unsigned>>& conjugated,
                           std::vector<double>& charges);
// One flag per position: set for every atom of a fragment without usable parameters.
std::vector<bool> gasteiger_invalid_atom_mask(
    const GasteigerGraph& graph, const std::vector<const GasteigerParameters*>& rows);

}  // namespace QvFP

#endif

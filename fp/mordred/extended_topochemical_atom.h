// Extended topochemical atom (ETA) indices: core counts, valence electron mobile counts split
// into sigma, pi and lone-pair (delta) parts, epsilon values and composite indices, over the
// molecule, a saturated all-carbon reference and copies with explicit or default hydrogens.

#ifndef QV_FP_MORDRED_EXTENDED_TOPOCHEMICAL_ATOM_H
#define QV_FP_MORDRED_EXTENDED_TOPOCHEMICAL_ATOM_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "chem/model/atom_base.h"
#include "chem/model/mol_base.h"
#include "chem/model/mol_handles.h"

namespace QvFP {

struct EtaNeighbour {
  std::size_t atom;
  std::int32_t order;
  bool aromatic;
};

// Borrows the atoms of the molecule it was built from.
struct EtaGraph {
  std::vector<const QvChem::QvAtomBase*> atoms;
  std::vector<std::vector<EtaNeighbour>> adjacency;
};

struct EtaColumnValue {
  const char* name;
  double value = 0.0;
  bool defined = false;
};

// Default valences by atomic number 0 to 118; -1 for none. Its own table: it gives 0 for
// element 118 where the connectivity table has none.
extern const std::int32_t eta_default_valence_table[119];

QvChem::QvGraphMol prepare_eta_molecule(const QvChem::QvMolBase& mol, bool addHydrogens);
void kekulize_if_aromatic(QvChem::QvMolBase& mol);
// Absent when an atom or bond cannot be made, or (all carbon) when a heavy atom bonded to
// another has more than four connections.
std::optional<QvChem::QvGraphMol> build_eta_reference_molecule(const QvChem::QvMolBase& mol,
                                                               bool addHydrogens,
                                                               bool keepElements);
EtaGraph build_eta_graph(const QvChem::QvMolBase& mol);
bool graph_is_connected(const EtaGraph& graph);

std::optional<double> eta_core_count(unsigned atomicNumber);
std::optional<double> eta_epsilon(unsigned atomicNumber);
std::optional<double> eta_alpha_sum(const EtaGraph& graph);
std::optional<double> eta_sigma_contribution(const EtaGraph& graph, std::size_t atom);
std::optional<double> eta_pi_contribution(const EtaGraph& graph, std::size_t atom);
std::optional<double> eta_delta_contribution(const EtaGraph& graph, std::size_t atom);
std::optional<double> eta_composite_index(const EtaGraph& graph, bool local);
std::optional<double> eta_mean_epsilon(const EtaGraph& graph);
std::optional<double> eta_epsilon_default_hydrogens(const QvChem::QvMolBase& mol);

// The 45 entries in column order; absent when the prepared graph is empty or not connected.
// ringCount absent leaves ETA_eta_BR and its average undefined.
std::optional<std::vector<EtaColumnValue>> compute_eta_values(const QvChem::QvMolBase& mol,
                                                              std::optional<std::uint32_t> ringCount);

}  // namespace QvFP

#endif

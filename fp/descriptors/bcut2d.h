// BCUT2D: the highest and lowest eigenvalues of Burden matrices of the heavy-atom graph,
// weighted by atomic mass, Gasteiger charge, Crippen logP and Crippen molar refractivity.

#ifndef QV_FP_DESCRIPTORS_BCUT2D_H
#define QV_FP_DESCRIPTORS_BCUT2D_H

#include <vector>

#include "fp/descriptors/compact_graph.h"
#include "fp/descriptors/crippen_contributions.h"
#include "fp/descriptors/gasteiger_charges.h"
#include "fp/descriptors/heavy_atom_graph.h"

namespace QvFP {

struct BCUT2DResult {
  double mass_high = 0, mass_low = 0;
  double charge_high = 0, charge_low = 0;
  double logp_high = 0, logp_low = 0;
  double mr_high = 0, mr_low = 0;
  bool valid = false;  // when false every value is 0
};

struct BurdenEigenvalues {
  double high = 0, low = 0;
  bool ok = false;
};

// Three-decimal atomic weights by atomic number (0 above 118), for the mass property only.
double bcut_atomic_weight(unsigned atomic_num);

// The charges and contributions are joined to the graph atoms by atom index.
BCUT2DResult compute_bcut2d(const HeavyAtomGraph& graph, const GasteigerChargeResult& charges,
                            const CrippenAtomContributions& crippen);
// The same on the heavy part of a compact graph (the molecule's heavy-atom graph).
BCUT2DResult compute_bcut2d_of_graph(const CompactGraph& graph, const CompactHeavyGraph& heavy,
                                     const GasteigerChargeResult& charges,
                                     const CrippenAtomContributions& crippen);
// Property on the diagonal, 1/sqrt(bond weight) for bonded pairs, 0.001 elsewhere; decomposed
// as built.
BurdenEigenvalues burden_matrix_eigenvalues(const HeavyAtomGraph& graph,
                                            const std::vector<double>& property);

}  // namespace QvFP

#endif

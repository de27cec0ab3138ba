// The counts and weights group of the RDKit-compatible source: weights, electron counts,
// Morgan densities, the sp3 carbon fraction and atom, bond and pattern counts, computed on a
// hydrogen-suppressed, freshly perceived copy of the context's perceived molecule.

#ifndef QV_FP_SOURCES_RDKIT_COUNTS_WEIGHTS_H
#define QV_FP_SOURCES_RDKIT_COUNTS_WEIGHTS_H

#include "chem/model/atom_base.h"
#include "chem/model/mol_base.h"
#include "fp/descriptors/compute_context.h"
#include "fp/sources/rdkit_group_registry.h"
#include "fp/sources/rdkit_smarts_patterns.h"

namespace QvFP {

void compute_rdkit_counts_weights_group(const QvChem::QvMolBase& mol, ComputeContext& context,
                                        RDKitGroupArtifacts& artifacts,
                                        const ColumnRequest& request,
                                        RequestGatedBuilder& builder);

// The amide, rotatable-bond, donor and acceptor patterns, compiled once per process.
enum RDKitCountPattern { kAmidePattern, kRotatableBondPattern, kDonorPattern, kAcceptorPattern };
const CompiledPatternList& rdkit_count_patterns();

// Outer-shell electrons by atomic number; 0 from 119 up.
int rdkit_outer_shell_electrons(unsigned atomicNum);
// Main-group elements, whose radicals are counted from the expected valence.
bool rdkit_radical_main_group(unsigned atomicNum);
int rdkit_radical_electrons(const QvChem::QvAtomBase& atom);
// Distinct Morgan environments up to radius per heavy atom; 0 without heavy atoms.
double fp_density_morgan(const QvChem::QvMolBase& mol, unsigned radius);
// Carbons with four single, non-aromatic bonds over all carbons; 0 without carbon.
double rdkit_fraction_csp3(const QvChem::QvMolBase& mol);
// A ring atom whose ring neighbours fall in more than one ring component once it is removed.
bool is_spiro_atom(const QvChem::QvAtomBase& atom);

}  // namespace QvFP

#endif

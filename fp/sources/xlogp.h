// The XLogP estimate of the octanol/water partition coefficient: a constant, one contribution
// per heavy atom by its XLogP type, and ten corrections found by SMARTS patterns and by the
// types present, all summed in single precision. Works on a copy with model-2 aromaticity
// and hybridization unless the molecule already carries exactly that perception.

#ifndef QV_FP_SOURCES_XLOGP_H
#define QV_FP_SOURCES_XLOGP_H

#include "chem/model/atom_base.h"
#include "chem/model/mol_base.h"
#include "foundation/bit_vector.h"
#include "fp/sources/xlogp_typing.h"

namespace QvFP {

// per_atom, when not null, holds the molecule's GetMaxAtomIdx entries and receives each
// atom's share of the total. False when some heavy atom cannot be typed (after warnings);
// total then holds the uncorrected partial sum.
bool QvComputeXLogP(const QvChem::QvMolBase& mol, float& total, float* per_atom);
bool QvComputeXLogPWithParameters(const QvChem::QvMolBase& mol, float& total, float* per_atom,
                                  const XLogPParameters& parameters);

// On a molecule already perceived as above: types, sums and corrects.
bool compute_xlogp_contributions(const QvChem::QvMolBase& mol, float& total, float* per_atom,
                                 const XLogPParameters& parameters);
// The corrections in their order; types_present is intersected with the disqualifying set.
// Returns the mask of the corrections that ran (bits 0 to 9).
unsigned apply_xlogp_corrections(const QvChem::QvMolBase& mol, float* per_atom, float& total,
                                 const XLogPParameters& parameters,
                                 QvSystem::QvBitVector& types_present);

// Whether three consecutive atoms of a match lie together on a ring of up to seven atoms.
bool lie_on_common_small_ring(const QvChem::QvAtomBase& a1, const QvChem::QvAtomBase& a2,
                              const QvChem::QvAtomBase& a3);

}  // namespace QvFP

#endif

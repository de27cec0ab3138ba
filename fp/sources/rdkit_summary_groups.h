// Five small groups of the RDKit-compatible source that reduce per-molecule or per-atom
// property results to columns: Crippen totals, Labute surface area with the polar surface
// area of N and O, Gasteiger charge extremes, E-state extremes and the BCUT2D values.

#ifndef QV_FP_SOURCES_RDKIT_SUMMARY_GROUPS_H
#define QV_FP_SOURCES_RDKIT_SUMMARY_GROUPS_H

#include "chem/model/mol_base.h"
#include "fp/descriptors/compute_context.h"
#include "fp/sources/rdkit_group_registry.h"

namespace QvFP {

void compute_rdkit_crippen_group(const QvChem::QvMolBase& mol, ComputeContext& context,
                                 RDKitGroupArtifacts& artifacts, const ColumnRequest& request,
                                 RequestGatedBuilder& builder);
void compute_rdkit_surface_polarity_group(const QvChem::QvMolBase& mol, ComputeContext& context,
                                          RDKitGroupArtifacts& artifacts,
                                          const ColumnRequest& request,
                                          RequestGatedBuilder& builder);
void compute_rdkit_partial_charge_group(const QvChem::QvMolBase& mol, ComputeContext& context,
                                        RDKitGroupArtifacts& artifacts,
                                        const ColumnRequest& request,
                                        RequestGatedBuilder& builder);
void compute_rdkit_estate_group(const QvChem::QvMolBase& mol, ComputeContext& context,
                                RDKitGroupArtifacts& artifacts, const ColumnRequest& request,
                                RequestGatedBuilder& builder);
void compute_rdkit_bcut2d_group(const QvChem::QvMolBase& mol, ComputeContext& context,
                                RDKitGroupArtifacts& artifacts, const ColumnRequest& request,
                                RequestGatedBuilder& builder);

// Polar surface area of the N and O atoms from their bonds to heavy atoms, rounded to two
// decimals; rings and aromaticity must be perceived. S and P count nothing.
double rdkit_tpsa(const QvChem::QvMolBase& mol);

}  // namespace QvFP

#endif

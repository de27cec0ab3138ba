// The Mordred-compatible descriptor source: the row of a molecule over the Mordred schema,
// computed by the groups that the requested columns need. Columns needing 3D coordinates stay
// absent for a molecule without readable 3D coordinates.

#ifndef QV_FP_MORDRED_MORDRED_DESCRIPTOR_SOURCE_H
#define QV_FP_MORDRED_MORDRED_DESCRIPTOR_SOURCE_H

#include "chem/model/mol_base.h"
#include "fp/descriptors/compute_context.h"
#include "fp/descriptors/descriptor_calculator.h"
#include "fp/descriptors/descriptor_set.h"

namespace QvFP {

class MordredDescriptorSource : public DescriptorSource {
 public:
  DescriptorSchemaPtr Schema() const override;
  DescriptorSet ComputeWithContext(const QvChem::QvMolBase& mol, ComputeContext& context,
                                   const ColumnRequest& request) const override;
  DescriptorSet Compute(const QvChem::QvMolBase& mol) const override;
};

// Every column, computed on the normalised working copy of a private context.
DescriptorSet MakeMordredDescriptors(const QvChem::QvMolBase& mol);
// The requested columns that could be computed; mol is handed unchanged to every group.
DescriptorSet MakeMordredDescriptors(const QvChem::QvMolBase& mol, ComputeContext& context,
                                     const ColumnRequest& request);

// Whether mol has atoms, the given dimension exactly, and readable coordinates on every atom.
bool has_coordinates_of_dimension(const QvChem::QvMolBase& mol, unsigned dimension);
// Graph always, and the coordinate bits that has_coordinates_of_dimension grants.
DescriptorPrerequisites mordred_available_prerequisites(const QvChem::QvMolBase& mol);

}  // namespace QvFP

#endif

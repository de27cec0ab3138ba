// The RDKit-compatible descriptor source: the row of a molecule over its 213-column schema,
// computed by the groups that the requested columns need. No column needs coordinates.

#ifndef QV_FP_SOURCES_RDKIT_DESCRIPTOR_SOURCE_H
#define QV_FP_SOURCES_RDKIT_DESCRIPTOR_SOURCE_H

#include "chem/model/mol_base.h"
#include "fp/descriptors/compute_context.h"
#include "fp/descriptors/descriptor_calculator.h"
#include "fp/descriptors/descriptor_set.h"

namespace QvFP {

class RDKitDescriptorSource : public DescriptorSource {
 public:
  DescriptorSchemaPtr Schema() const override;
  DescriptorSet ComputeWithContext(const QvChem::QvMolBase& mol, ComputeContext& context,
                                   const ColumnRequest& request) const override;
  // DescriptorSource::Compute: every column on a private context's working molecule.
};

// Every column, computed on the normalised working copy of a private context.
DescriptorSet MakeRDKitDescriptors(const QvChem::QvMolBase& mol);
// The requested columns that could be computed; mol is handed unchanged to every group.
DescriptorSet MakeRDKitDescriptors(const QvChem::QvMolBase& mol, ComputeContext& context,
                                   const ColumnRequest& request);

}  // namespace QvFP

#endif

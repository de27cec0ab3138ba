/*
 * Funnels the source class and both free functions into a single registry call, which passes on
 * the column request and asks for the full set of prerequisites.
 */
#include "fp/sources/rdkit_descriptor_source.h"

#include "fp/sources/rdkit_descriptor_schema.h"
#include "fp/sources/rdkit_group_registry.h"

namespace QvFP {

DescriptorSet MakeRDKitDescriptors(const QvChem::QvMolBase& mol, ComputeContext& context,
                                   const ColumnRequest& request) {
  return rdkit_group_registry().Compute(mol, context, request, kDescriptorPrerequisiteAll);
}

DescriptorSet MakeRDKitDescriptors(const QvChem::QvMolBase& mol) {
  ComputeContext context(mol);
  // Passes the context's own molecule and not the argument, so the groups see the same molecule
  // whichever of the two they read.
  return MakeRDKitDescriptors(context.Molecule(), context, ColumnRequest::All());
}

DescriptorSchemaPtr RDKitDescriptorSource::Schema() const { return RDKitDescriptorSchema(); }

DescriptorSet RDKitDescriptorSource::ComputeWithContext(const QvChem::QvMolBase& mol,
                                                        ComputeContext& context,
                                                        const ColumnRequest& request) const {
  return MakeRDKitDescriptors(mol, context, request);
}

}  // namespace QvFP

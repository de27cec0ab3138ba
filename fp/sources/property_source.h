// The property descriptor source: eleven whole-molecule properties (masses, atom counts,
// polar surface area, hydrogen-bond counts, XLogP, sp3 fraction, aromatic ring and rotatable
// bond counts) as one row under the "trelvan:properties" schema.

#ifndef QV_FP_SOURCES_PROPERTY_SOURCE_H
#define QV_FP_SOURCES_PROPERTY_SOURCE_H

#include <string>

#include "chem/model/mol_base.h"
#include "fp/descriptors/compute_context.h"
#include "fp/descriptors/descriptor_calculator.h"
#include "fp/descriptors/descriptor_schema.h"
#include "fp/descriptors/descriptor_set.h"

namespace QvFP {

// The eleven columns, built on first use and shared for the life of the process.
DescriptorSchemaPtr build_property_schema();

bool property_column_requested(const ColumnRequest& request, const DescriptorSchema& schema,
                               const std::string& name);

// Holds nothing: calls on distinct molecules may run on several threads at once.
class TrelvanPropertyDescriptorSource : public DescriptorSource {
 public:
  DescriptorSchemaPtr Schema() const override;
  // The ring and aromatic counts read the context's perceived molecule, as the polar surface
  // area and hydrogen-bond counts do, so a molecule that never saw perception is counted
  // from its structure rather than from empty flags.
  DescriptorSet ComputeWithContext(const QvChem::QvMolBase& mol, ComputeContext& context,
                                   const ColumnRequest& request) const override;
};

}  // namespace QvFP

#endif

// The eleven computation groups of the RDKit-compatible source: the columns each one fills,
// the groups that must run before it and the function that computes it.

#ifndef QV_FP_SOURCES_RDKIT_GROUP_REGISTRY_H
#define QV_FP_SOURCES_RDKIT_GROUP_REGISTRY_H

#include "fp/descriptors/descriptor_group_driver.h"

namespace QvFP {

// The groups share intermediate results through the compute context alone.
struct RDKitGroupArtifacts {};

using RDKitGroup = DescriptorGroup<RDKitGroupArtifacts>;
using RDKitGroupRegistry = DescriptorGroupRegistry<RDKitGroupArtifacts>;

inline constexpr std::size_t kRDKitGroupCount = 11;

// Built on first use over RDKitDescriptorSchema(); the same object on every call.
const RDKitGroupRegistry& rdkit_group_registry();
// Throws std::out_of_range "Descriptor schema name was not found." for a listed name the
// schema lacks.
RDKitGroupRegistry build_rdkit_group_registry();

}  // namespace QvFP

#endif

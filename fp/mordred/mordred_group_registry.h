// The 42 computation groups of the Mordred-compatible source: the columns each one fills, the
// groups that must run before it and the function that computes it.

#ifndef QV_FP_MORDRED_MORDRED_GROUP_REGISTRY_H
#define QV_FP_MORDRED_MORDRED_GROUP_REGISTRY_H

#include "fp/descriptors/descriptor_group_driver.h"
#include "fp/mordred/mordred_group_artifacts.h"

namespace QvFP {

using MordredGroup = DescriptorGroup<MordredGroupArtifacts>;
using MordredGroupRegistry = DescriptorGroupRegistry<MordredGroupArtifacts>;

inline constexpr std::size_t kMordredGroupCount = 42;

// Built on first use over MordredDescriptorSchema(); the same object on every call.
const MordredGroupRegistry& mordred_group_registry();
// Throws std::out_of_range "Descriptor schema name was not found." for a listed name the
// schema lacks.
MordredGroupRegistry build_mordred_group_registry();

}  // namespace QvFP

#endif

// The 1,826 column rows of the Mordred-compatible source (the published Mordred 1.2.0 set),
// generated once from per-group name, parameter and description rules.

#ifndef QV_FP_MORDRED_MORDRED_DESCRIPTOR_TABLE_H
#define QV_FP_MORDRED_MORDRED_DESCRIPTOR_TABLE_H

#include <string>
#include <vector>

#include "fp/descriptors/descriptor_schema.h"

namespace QvFP {

struct MordredDescriptorRow {
  std::string name;
  DescriptorValueKind value_kind = DescriptorValueKind::Float;
  std::string group;        // "mordred:" and the module name
  std::string source_type;  // the module name
  std::string parameters;   // compact JSON with sorted keys, or empty
  std::string description;  // bytes as published; one is not UTF-8
  std::string canonical_id;
  DescriptorPrerequisites prerequisites = kDescriptorPrerequisiteNone;
};

// Sorted by group id in byte order; inside a group in the published order.
const std::vector<MordredDescriptorRow>& mordred_descriptor_table();

}  // namespace QvFP

#endif

// The 1,826 column rows of the Mordred-compatible source (the published Mordred 1.2.0 set),
// generated once from per-group name, parameter and description rules.

#ifndef QV_FP_MORDRED_MORDRED_DESCRIPTOR_TABLE_H
#define QV_FP_MORDRED_MORDRED_DESCRIPTOR_TABLE_H

#include <string>
#include <vector>

#include "fp/descriptors/descriptor_schema.h"

namespace QvFP {

// One description is not UTF-8 (the published bytes are kept).
using MordredDescriptorRow = DescriptorTableRow;

// Sorted by group id in byte order; inside a group in the published order.
const std::vector<MordredDescriptorRow>& mordred_descriptor_table();

}  // namespace QvFP

#endif

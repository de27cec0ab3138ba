// The Morgan fingerprint as a descriptor row: one column, "morgan", of raw environment ids with
// their counts, and the schema and provenance it carries. This header only names the
// descriptor model's types; its users include fp/descriptors/descriptor_set.h themselves.

#ifndef QV_FP_DESCRIPTORS_MORGAN_DESCRIPTORS_H
#define QV_FP_DESCRIPTORS_MORGAN_DESCRIPTORS_H

#include <memory>
#include <vector>

#include "fp/core/morgan_environments.h"
#include "fp/core/morgan_options.h"

namespace QvChem {
class QvMolBase;
}

namespace QvFP {

class DescriptorSchema;
class DescriptorSet;
struct DescriptorSpec;

// Integer keys from "QvFP" "Morgan" with the descriptor parameter text.
DescriptorSpec morgan_descriptor_spec(const MorganOptions& options);

// A new one-column schema on every call: "morgan", counted integer keys, group "raw".
std::shared_ptr<const DescriptorSchema> morgan_descriptor_schema(const MorganOptions& options);

// Raw-id counts of the events (collected with modulus 0) as the schema's one row, keys
// widened to 64 bits without sign extension; a count past 4294967295 throws
// std::overflow_error(overflow_message).
DescriptorSet morgan_descriptor_row(std::shared_ptr<const DescriptorSchema> schema,
                                    const std::vector<MorganEnvironmentEvent>& events,
                                    const char* overflow_message);

// Validates the options and refuses count simulation; num_bits shapes nothing here but must
// still be nonzero.
DescriptorSet MakeMorganDescriptors(const QvChem::QvMolBase& mol, const MorganOptions& options);

}  // namespace QvFP

#endif

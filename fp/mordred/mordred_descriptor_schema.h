// The schema of the Mordred-compatible source: one column per row of the Mordred table, built
// once per process and shared.

#ifndef QV_FP_MORDRED_MORDRED_DESCRIPTOR_SCHEMA_H
#define QV_FP_MORDRED_MORDRED_DESCRIPTOR_SCHEMA_H

#include "fp/descriptors/descriptor_schema.h"

namespace QvFP {

inline constexpr const char kMordredSourceName[] = "Mordred";
inline constexpr const char kMordredSourceVersion[] = "Mordred-1.2.0";

// The same schema object on every call; the first call builds it.
DescriptorSchemaPtr MordredDescriptorSchema();
DescriptorSchemaPtr build_mordred_schema();

}  // namespace QvFP

#endif

// The schema of the RDKit-compatible source: one column per row of its table, built once per
// process and shared.

#ifndef QV_FP_SOURCES_RDKIT_DESCRIPTOR_SCHEMA_H
#define QV_FP_SOURCES_RDKIT_DESCRIPTOR_SCHEMA_H

#include "fp/descriptors/descriptor_schema.h"

namespace QvFP {

inline constexpr const char kRDKitSourceName[] = "RDKit";
inline constexpr const char kRDKitSourceVersion[] = "RDKit-2026.03.3";

// The same schema object on every call; the first call builds it.
DescriptorSchemaPtr RDKitDescriptorSchema();
DescriptorSchemaPtr build_rdkit_schema();

}  // namespace QvFP

#endif

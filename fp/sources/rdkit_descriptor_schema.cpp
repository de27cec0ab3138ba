/*
 * Turns the descriptor table into a schema; the function-local static makes concurrent first
 * callers wait for one shared build.
 */
#include "fp/sources/rdkit_descriptor_schema.h"

#include <memory>
#include <vector>

#include "fp/sources/rdkit_descriptor_table.h"

namespace QvFP {

DescriptorSchemaPtr build_rdkit_schema() {
  return build_schema_from_table(rdkit_descriptor_table(), kRDKitSourceName, kRDKitSourceVersion);
}

DescriptorSchemaPtr RDKitDescriptorSchema() {
  static const DescriptorSchemaPtr schema = build_rdkit_schema();
  return schema;
}

}  // namespace QvFP

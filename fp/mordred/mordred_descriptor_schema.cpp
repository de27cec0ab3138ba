/*
 * Builds the schema from the row table; the function-local static delays this to the first call
 * and makes concurrent first callers wait.
 */
#include "fp/mordred/mordred_descriptor_schema.h"

#include <memory>
#include <vector>

#include "fp/mordred/mordred_descriptor_table.h"

namespace QvFP {

DescriptorSchemaPtr build_mordred_schema() {
  return build_schema_from_table(mordred_descriptor_table(), kMordredSourceName, kMordredSourceVersion);
}

DescriptorSchemaPtr MordredDescriptorSchema() {
  static const DescriptorSchemaPtr schema = build_mordred_schema();
  return schema;
}

}  // namespace QvFP

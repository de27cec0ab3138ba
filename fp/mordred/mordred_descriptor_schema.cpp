#include "fp/mordred/mordred_descriptor_schema.h"

#include <memory>
#include <vector>

#include "fp/mordred/mordred_descriptor_table.h"

namespace QvFP {

DescriptorSchemaPtr build_mordred_schema() {
  const std::vector<MordredDescriptorRow>& table = mordred_descriptor_table();
  std::vector<DescriptorDefinition> definitions;
  definitions.reserve(table.size());
  for (const MordredDescriptorRow& row : table) {
    DescriptorDefinition definition;
    definition.name = row.name;
    definition.value_kind = row.value_kind;
    definition.group = row.group;
    definition.source_name = kMordredSourceName;
    definition.source_type = row.source_type;
    definition.source_version = kMordredSourceVersion;
    definition.parameters = row.parameters;
    definition.description = row.description;
    definition.prerequisites = row.prerequisites;
    definition.canonical_id = row.canonical_id;
    definitions.push_back(std::move(definition));
  }
  return std::make_shared<const DescriptorSchema>(std::move(definitions));
}

DescriptorSchemaPtr MordredDescriptorSchema() {
  static const DescriptorSchemaPtr schema = build_mordred_schema();
  return schema;
}

}  // namespace QvFP

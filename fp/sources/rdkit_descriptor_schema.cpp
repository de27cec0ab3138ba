#include "fp/sources/rdkit_descriptor_schema.h"

#include <memory>
#include <vector>

#include "fp/sources/rdkit_descriptor_table.h"

namespace QvFP {

DescriptorSchemaPtr build_rdkit_schema() {
  const std::vector<RDKitDescriptorRow>& table = rdkit_descriptor_table();
  std::vector<DescriptorDefinition> definitions;
  definitions.reserve(table.size());
  for (const RDKitDescriptorRow& row : table) {
    DescriptorDefinition definition;
    definition.name = row.name;
    definition.value_kind = row.value_kind;
    definition.group = row.group;
    definition.source_name = kRDKitSourceName;
    definition.source_type = row.source_type;
    definition.source_version = kRDKitSourceVersion;
    definition.parameters = row.parameters;
    definition.description = row.description;
    definition.prerequisites = row.prerequisites;
    definition.canonical_id = row.canonical_id;
    definitions.push_back(std::move(definition));
  }
  return std::make_shared<const DescriptorSchema>(std::move(definitions));
}

DescriptorSchemaPtr RDKitDescriptorSchema() {
  static const DescriptorSchemaPtr schema = build_rdkit_schema();
  return schema;
}

}  // namespace QvFP

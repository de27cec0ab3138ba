/*
 * Turns the Morgan environments of a molecule into a descriptor row with one counted column.
 * MakeMorganDescriptors checks the options, collects the events and passes them with a new schema
 * to morgan_descriptor_row, which counts equal ids and builds the row. The schema copies its
 * source and parameters from morgan_descriptor_spec, so both state the same provenance.
 */
#include "fp/descriptors/morgan_descriptors.h"

#include <cstdint>
#include <utility>

#include "fp/core/morgan_generator.h"
#include "fp/core/morgan_spec.h"
#include "fp/descriptors/descriptor_schema.h"
#include "fp/descriptors/descriptor_set.h"
#include "fp/descriptors/descriptor_value.h"

namespace QvFP {

DescriptorSpec morgan_descriptor_spec(const MorganOptions& options) {
  DescriptorSpec spec;
  spec.value_type = DescriptorValueType::Integer;
  spec.source_name = "QvFP";
  spec.source_type = kMorganSourceType;
  spec.source_version = kMorganSourceVersion;
  spec.parameters = morgan_descriptor_parameters(options);
  return spec;
}

DescriptorSchemaPtr morgan_descriptor_schema(const MorganOptions& options) {
  DescriptorSpec spec = morgan_descriptor_spec(options);
  DescriptorDefinition definition;
  // Must equal the name morgan_descriptor_row gives to Set, which is how the value is matched to
  // its column.
  definition.name = "morgan";
  definition.value_kind = DescriptorValueKind::CountedIntegerKeys;
  definition.group = "raw";
  definition.source_name = std::move(spec.source_name);
  definition.source_type = std::move(spec.source_type);
  definition.source_version = std::move(spec.source_version);
  definition.parameters = std::move(spec.parameters);
  definition.prerequisites = kDescriptorPrerequisiteNone;
  DescriptorSchemaBuilder builder;
  builder.Add(std::move(definition));
  return builder.Build();
}

DescriptorSet morgan_descriptor_row(DescriptorSchemaPtr schema,
                                    const std::vector<MorganEnvironmentEvent>& events,
                                    const char* overflow_message) {
  std::vector<std::uint32_t> ids;
  std::vector<std::uint32_t> counts;
  // Fills ids and counts in parallel: counts[i] belongs to ids[i], and keys must keep that order.
  morgan_count_ids(events, overflow_message, ids, counts);
  std::vector<std::int64_t> keys(ids.begin(), ids.end());  // zero-extended
  DescriptorSetBuilder builder(std::move(schema), kDescriptorPrerequisiteAll);
  builder.Set("morgan", DescriptorValue::CountedIntegerKeys(std::move(keys), std::move(counts)));
  return std::move(builder).Build();
}

DescriptorSet MakeMorganDescriptors(const QvChem::QvMolBase& mol, const MorganOptions& options) {
  // Both checks come before the molecule is walked, so refused options cost no event collection.
  validate_morgan_options(options);
  morgan_refuse_count_simulation(options);
  return morgan_descriptor_row(morgan_descriptor_schema(options),
                               collect_morgan_events(mol, options, 0),
                               "Morgan descriptor count exceeds uint32 storage.");
}

}  // namespace QvFP

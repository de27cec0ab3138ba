/*
 * Wraps the counted key texts of the Atom Pair and Topological Torsions generators as one-row,
 * one-column descriptor sets. For each of the two, the options become a specification, the
 * specification fills the provenance of a single-column schema, and the keys and counts are then
 * set in a row built on that schema. The schema and the row share the column name, which must be
 * spelled the same in both calls.
 */
#include "fp/descriptors/atom_pair_torsion_descriptors.h"

#include <string>
#include <utility>

#include "fp/descriptors/descriptor_schema.h"
#include "fp/descriptors/descriptor_set.h"
#include "fp/descriptors/descriptor_value.h"

namespace QvFP {

// The header writes these bits as plain numbers because it does not include the descriptor model.
// Here both are visible, so a change to the model's bits stops the build instead of leaving the
// constants out of step.
static_assert(kTopologicalAtomPairPrerequisites == kDescriptorPrerequisiteGraph);
static_assert(kDistanceAtomPairPrerequisites ==
              (kDescriptorPrerequisiteGraph | kDescriptorPrerequisiteCoordinates3D));
static_assert(kTopologicalTorsionsPrerequisites == kDescriptorPrerequisiteGraph);

namespace {

DescriptorSpec KeyTextSpec(const char* source_type, const char* source_version,
                           std::string parameters) {
  DescriptorSpec spec;
  spec.value_type = DescriptorValueType::String;
  spec.source_name = "QvFP";
  spec.source_type = source_type;
  spec.source_version = source_version;
  spec.parameters = std::move(parameters);
  return spec;
}

// Takes the specification by value and moves its strings into the column. Its value type is not
// carried over: the column is declared as counted string keys.
DescriptorSchemaPtr KeyTextSchema(const char* name, const char* description,
                                  DescriptorSpec spec) {
  DescriptorDefinition column;
  column.name = name;
  column.value_kind = DescriptorValueKind::CountedStringKeys;
  column.group = "raw";
  column.source_name = std::move(spec.source_name);
  column.source_type = std::move(spec.source_type);
  column.source_version = std::move(spec.source_version);
  column.parameters = std::move(spec.parameters);
  column.description = description;
  column.prerequisites = kDescriptorPrerequisiteGraph;
  DescriptorSchemaBuilder builder;
  builder.Add(std::move(column));
  return builder.Build();
}

// name has to be the column name given to KeyTextSchema. The keys and counts are moved in as
// parallel vectors, so keys is used up here.
DescriptorSet KeyTextRow(DescriptorSchemaPtr schema, const char* name, KeyTextCounts keys) {
  DescriptorSetBuilder builder(std::move(schema), kDescriptorPrerequisiteAll);
  builder.Set(name, DescriptorValue::CountedStringKeys(std::move(keys.keys), std::move(keys.counts)));
  return std::move(builder).Build();
}

}  // namespace

DescriptorSpec atom_pair_descriptor_spec(const AtomPairOptions& options) {
  return KeyTextSpec(kAtomPairSourceType, kAtomPairSourceVersion,
                     atom_pair_descriptor_parameters(options));
}

DescriptorSchemaPtr atom_pair_descriptor_schema(const AtomPairOptions& options) {
  return KeyTextSchema("atom_pair", "Topological Atom Pair counted string keys.",
                       atom_pair_descriptor_spec(options));
}

DescriptorSet MakeAtomPairDescriptors(const QvChem::QvMolBase& mol, const AtomPairOptions& options) {
  KeyTextCounts keys = atom_pair_key_counts(mol, options);
  return KeyTextRow(atom_pair_descriptor_schema(options), "atom_pair", std::move(keys));
}

DescriptorSpec topological_torsions_descriptor_spec(const TopologicalTorsionsOptions& options) {
  return KeyTextSpec(kTopologicalTorsionsSourceType, kTopologicalTorsionsSourceVersion,
                     topological_torsions_descriptor_parameters(options));
}

DescriptorSchemaPtr topological_torsions_descriptor_schema(const TopologicalTorsionsOptions& options) {
  return KeyTextSchema("topological_torsions", "Topological Torsions counted path-code keys.",
                       topological_torsions_descriptor_spec(options));
}

DescriptorSet MakeTopologicalTorsionsDescriptors(const QvChem::QvMolBase& mol,
                                                 const TopologicalTorsionsOptions& options) {
  // The keys come first, so options that fail validation throw before a schema is built.
  KeyTextCounts keys = topological_torsions_key_counts(mol, options);
  return KeyTextRow(topological_torsions_descriptor_schema(options), "topological_torsions",
                    std::move(keys));
}

}  // namespace QvFP

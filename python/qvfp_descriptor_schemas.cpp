// Descriptor schemas of _qvfp: column definitions, the immutable schema (always a view of a
// schema some shared pointer holds), the schema builder and the spec of key/count rows.
// Builder and projection results are owned shared-pointer objects.

#include "fp/descriptors/descriptor_schema.h"
#include "fp/descriptors/descriptor_set.h"
#include "python/qvfp_descriptor_entries.h"
#include "python/qvfp_methods.h"
#include "python/qvfp_types.h"

namespace QvFPMethods {

namespace {

using QvFP::DescriptorDefinition;
using QvFP::DescriptorSchema;
using QvFP::DescriptorSchemaBuilder;
using QvFP::DescriptorSpec;
using QvPy::arg;
using QvPy::field;

// Describes to Python how descriptor columns are defined, collected by a builder and frozen into a
// schema that can be searched or projected. Four constant tables are joined into the one the
// module receives. Two result types have no Python class, so a separate function installs their
// destructors in the type registry at run time.
constexpr auto kText = QvPy::FixedText("std::string const &");

// Wrapping the indices gives the result its own registered type; a plain vector of std::size_t
// would reach Python as the UInt64Vector sequence instead.
ColumnIndexVector IndicesForGroup(const DescriptorSchema* schema, const std::string& group) {
  return {schema->IndicesForGroup(group)};
}

}  // namespace
}  // namespace QvFPMethods

// The namespaces are closed because a specialization of a QvPy template has to be declared in a
// namespace that encloses QvPy. It must also come before kSchemaEntries, whose IndicesForGroup
// entry uses this signature.
QVFP_CONST_MEMBER(QvFPMethods::ColumnIndexVector, QvFP::DescriptorSchema, const std::string&);

namespace QvFPMethods {
namespace {

using QvFP::DescriptorDefinition;
using QvFP::DescriptorSchema;
using QvPy::arg;

// A definition made by the constructor can be written, while one that Definition returns as a view
// raises a TypeError on assignment. A new member needs read_only_view_field too, or a schema's
// columns could be changed through it.
constexpr auto kDefinitionEntries = QvPy::Table(
    read_only_view_field<&DescriptorDefinition::name, "name", kText>(),
    read_only_view_field<&DescriptorDefinition::value_kind, "value_kind", "QvFP::DescriptorValueKind">(),
    read_only_view_field<&DescriptorDefinition::group, "group", kText>(),
    read_only_view_field<&DescriptorDefinition::source_name, "source_name", kText>(),
    read_only_view_field<&DescriptorDefinition::source_type, "source_type", kText>(),
    read_only_view_field<&DescriptorDefinition::source_version, "source_version", kText>(),
    read_only_view_field<&DescriptorDefinition::parameters, "parameters", kText>(),
    read_only_view_field<&DescriptorDefinition::units, "units", kText>(),
    read_only_view_field<&DescriptorDefinition::description, "description", kText>(),
    read_only_view_field<&DescriptorDefinition::prerequisites, "prerequisites", "QvFP::DescriptorPrerequisites">(),
    read_only_view_field<&DescriptorDefinition::shape, "shape", "std::optional< QvFP::DescriptorShape > *">(),
    read_only_view_field<&DescriptorDefinition::canonical_id, "canonical_id", kText>(),
    QvPy::ctor<DescriptorDefinition>(),
    QvPy::class_entries<DescriptorDefinition>());

// With no constructor entry and no setters, a schema comes to Python finished, for example from
// Build or Project.
constexpr auto kSchemaEntries = QvPy::Table(
    QvPy::method<"Size", &DescriptorSchema::Size>(),
    QvPy::method<"SchemaId", &DescriptorSchema::SchemaId>(),
    // A view of the schema's own column, kept alive by the schema object.
    QvPy::method<"Definition", &DescriptorSchema::Definition, QvPy::ViewOut>(
        arg<"std::size_t">()),
    QvPy::method<"IndexOf", &DescriptorSchema::IndexOf>(arg<kText>()),
    QvPy::method<"Contains", &DescriptorSchema::Contains>(arg<kText>()),
    QvPy::method<"IndicesForGroup", &IndicesForGroup>(arg<kText>()),
    QvPy::method<"Project", &DescriptorSchema::Project>(
        arg<"std::vector< std::string,std::allocator< std::string > > const &">()),
    registered_class_entries<DescriptorSchema>());

constexpr auto kBuilderEntries = QvPy::Table(
    QvPy::method<"Add", &DescriptorSchemaBuilder::Add>(arg<"QvFP::DescriptorDefinition">()),
    QvPy::method<"Build", &DescriptorSchemaBuilder::Build>(),
    QvPy::ctor<DescriptorSchemaBuilder>(),
    QvPy::class_entries<DescriptorSchemaBuilder>());

// The same guard as for definitions: the spec that a row or batch returns is a view and refuses
// assignment, while a newly constructed spec accepts it.
constexpr auto kSpecEntries = QvPy::Table(
    read_only_view_field<&DescriptorSpec::value_type, "value_type", "QvFP::DescriptorValueType">(),
    read_only_view_field<&DescriptorSpec::source_name, "source_name", kText>(),
    read_only_view_field<&DescriptorSpec::source_type, "source_type", kText>(),
    read_only_view_field<&DescriptorSpec::source_version, "source_version", kText>(),
    read_only_view_field<&DescriptorSpec::parameters, "parameters", kText>(),
    QvPy::ctor<DescriptorSpec>(),
    QvPy::class_entries<DescriptorSpec>());

constexpr auto kEntries =
    QvPy::JoinEntries(kDefinitionEntries, kSchemaEntries, kBuilderEntries, kSpecEntries);

// PyCFunction_New keeps a pointer to its row here instead of copying it, so the array must have
// static storage. Rows are reached by index, hence no null row at the end.
PyMethodDef kBareDestroy[] = {
    {"delete_DescriptorSchemaPtr", &QvPy::ClassEntryPoints<QvFP::DescriptorSchemaPtr>::Delete,
     METH_O, nullptr},
    {"delete_ColumnIndexVector", &QvPy::ClassEntryPoints<ColumnIndexVector>::Delete, METH_O,
     nullptr},
};

}  // namespace

std::span<const QvPy::Entry> DescriptorSchemaEntries() { return kEntries; }

// A shared schema pointer object owns one reference to its schema; it has no Python class
// to carry the destroy function, so the type gets it directly.
bool AddDescriptorDestroyFunctions() {
  // Entry i here pairs with row i of kBareDestroy; a different order would give a type the other
  // type's delete function. A third type needs a row in both arrays and a higher loop bound.
  const unsigned types[] = {QvFPTypes::_p_std__shared_ptrT_QvFP__DescriptorSchema_const_t,
                            QvFPTypes::_p_std__vectorT_std__size_t_std__allocatorT_std__size_t_t_t};
  for (std::size_t i = 0; i < 2; ++i) {
    QvPy::RegistryType* type = QvPy::py_module_type(types[i]);
    // A type that already has client data keeps it, and the loop goes on to the next one.
    if (type->clientdata != nullptr) continue;
    QvPy::PyRef destroy(PyCFunction_New(&kBareDestroy[i], nullptr));
    // Stops at the first failure without undoing earlier work: if the second type fails, the first
    // keeps its destroy function.
    if (!destroy || !QvPy::py_set_bare_destroy(type, destroy.get())) return false;
  }
  return true;
}

}  // namespace QvFPMethods

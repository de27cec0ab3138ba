// Descriptor rows of _qvfp: the key/count row factories, the row accessors (tuples, views
// kept alive by the row, raw pointers and their addresses), the row builder and the column
// selections.

#include <cstdint>
#include <string>
#include <vector>

#include "fp/descriptors/descriptor_selection.h"
#include "fp/descriptors/descriptor_set.h"
#include "python/qvfp_descriptor_entries.h"
#include "python/qvfp_methods.h"
#include "python/qvfp_types.h"

namespace QvFPMethods {

namespace {

using QvFP::DescriptorSelection;
using QvFP::DescriptorSet;
using QvFP::DescriptorSetBuilder;
using QvFP::DescriptorValue;
using QvPy::arg;
using QvPy::Select;

// Lets Python create descriptor rows in two ways and read them back. Key/count rows come straight
// from the static factories, while schema-backed rows come from a builder that is given a schema,
// filled through Set and finished by Build. A selection is made without a schema and is applied
// later, either by a row's Subset or by Resolve, which turns it into column indices. Small adapter
// functions cover the calls whose C++ form does not suit the binding templates.
constexpr auto kText = QvPy::FixedText("std::string const &");
constexpr auto kStrings =
    QvPy::FixedText("std::vector< std::string,std::allocator< std::string > > const &");
constexpr auto kInt64s =
    QvPy::FixedText("std::vector< std::int64_t,std::allocator< std::int64_t > > const &");
constexpr auto kDoubles = QvPy::FixedText("std::vector< double,std::allocator< double > > const &");
constexpr auto kCounts =
    QvPy::FixedText("std::vector< std::uint32_t,std::allocator< std::uint32_t > > const &");

// Puts the spec in front of whatever a factory takes besides it, so the entries below list only
// keys and counts. FromStringCounts, for instance, passes two argument texts and ends up with
// three arguments: spec, strings, counts.
template <QvPy::FixedText Name, auto Function, class... Specs>
constexpr auto row_factory(Specs... specs) {
  return QvPy::static_method<DescriptorSet, Name, Function>(arg<"QvFP::DescriptorSpec">(),
                                                            specs...);
}

// The key type is part of the name and not resolved by overload, so the caller decides it: a
// Python list such as [1, 2] becomes integer keys through FromIntegers and float keys through
// FromFloats.
constexpr auto kFactoryEntries = QvPy::Table(
    row_factory<"FromStrings", &DescriptorSet::FromStrings>(arg<kStrings>()),
    row_factory<"FromIntegers", &DescriptorSet::FromIntegers>(arg<kInt64s>()),
    row_factory<"FromFloats", &DescriptorSet::FromFloats>(arg<kDoubles>()),
    row_factory<"FromStringCounts", &DescriptorSet::FromStringCounts>(arg<kStrings>(),
                                                                      arg<kCounts>()),
    row_factory<"FromIntegerCounts", &DescriptorSet::FromIntegerCounts>(arg<kInt64s>(),
                                                                        arg<kCounts>()),
    row_factory<"FromFloatCounts", &DescriptorSet::FromFloatCounts>(arg<kDoubles>(),
                                                                    arg<kCounts>()));

// ViewOut marks the results that refer to data inside the row: the spec, the schema and single
// values. SchemaPtr is the form to use when the schema should outlive the row, since it shares
// ownership. In the overloads a call falls through in order: Has(3) is taken by the index form,
// while Has with a string fails there and goes on to the name form. A row has no constructor
// entry; it comes from a factory, a builder or another row's Subset.
constexpr auto kAccessorEntries = QvPy::Table(
    QvPy::method<"Spec", &DescriptorSet::Spec, QvPy::ViewOut>(),
    QvPy::method<"ValueType", &DescriptorSet::ValueType>(),
    QvPy::method<"Size", &DescriptorSet::Size>(),
    QvPy::method<"TotalCount", &DescriptorSet::TotalCount>(),
    QvPy::method<"StringKeys", &DescriptorSet::StringKeys>(),
    QvPy::method<"IntegerKeys", &DescriptorSet::IntegerKeys>(),
    QvPy::method<"FloatKeys", &DescriptorSet::FloatKeys>(),
    QvPy::method<"Counts", &DescriptorSet::Counts>(),
    QvPy::method<"CountData", &DescriptorSet::CountData>(),
    QvPy::method<"CountDataAddress", &DescriptorSet::CountDataAddress>(),
    QvPy::method<"IntegerKeyData", &DescriptorSet::IntegerKeyData>(),
    QvPy::method<"IntegerKeyDataAddress", &DescriptorSet::IntegerKeyDataAddress>(),
    QvPy::method<"FloatKeyData", &DescriptorSet::FloatKeyData>(),
    QvPy::method<"FloatKeyDataAddress", &DescriptorSet::FloatKeyDataAddress>(),
    QvPy::method<"Schema", &DescriptorSet::Schema, QvPy::ViewOut>(),
    QvPy::method<"SchemaPtr", &DescriptorSet::SchemaPtr>(),
    QvPy::method<"RowId", &DescriptorSet::RowId>(),
    QvPy::method<"Bool", &DescriptorSet::Bool>(arg<kText>()),
    QvPy::method<"Int", &DescriptorSet::Int>(arg<kText>()),
    QvPy::method<"Float", &DescriptorSet::Float>(arg<kText>()),
    QvPy::method<"String", &DescriptorSet::String>(arg<kText>()),
    // Tried index first; the message lists the name form first.
    QvPy::overload<"_NativeDescriptorSet_Has">(
        QvPy::Listed<1, 0>{},
        QvPy::method<"Has", Select<bool (DescriptorSet::*)(std::size_t) const>(&DescriptorSet::Has)>(
            arg<"std::size_t">()),
        QvPy::method<"Has",
                     Select<bool (DescriptorSet::*)(const std::string&) const>(&DescriptorSet::Has)>(
            arg<kText>())),
    QvPy::overload<"_NativeDescriptorSet_Value">(
        QvPy::Listed<1, 0>{},
        QvPy::method<"Value",
                     Select<const DescriptorValue& (DescriptorSet::*)(std::size_t) const>(
                         &DescriptorSet::Value),
                     QvPy::ViewOut>(arg<"std::size_t">()),
        QvPy::method<"Value",
                     Select<const DescriptorValue& (DescriptorSet::*)(const std::string&) const>(
                         &DescriptorSet::Value),
                     QvPy::ViewOut>(arg<kText>())),
    QvPy::overload<"_NativeDescriptorSet_Subset">(
        QvPy::Listed<1, 0>{},
        QvPy::method<"Subset", Select<DescriptorSet (DescriptorSet::*)(const DescriptorSelection&)
                                          const>(&DescriptorSet::Subset)>(
            arg<"QvFP::DescriptorSelection const &">()),
        QvPy::method<"Subset",
                     Select<DescriptorSet (DescriptorSet::*)(const std::vector<std::string>&) const>(
                         &DescriptorSet::Subset)>(arg<kStrings>())),
    registered_class_entries<DescriptorSet>());

using BuildCopy = DescriptorSet (DescriptorSetBuilder::*)(std::string) const&;

// A pointer to the member Build has the id in its type, so the call without one needs a function
// of its own. The builder is const here, which rules out an overload that consumes it; it can be
// used again after the call.
DescriptorSet BuildWithoutId(const DescriptorSetBuilder* builder) { return builder->Build(); }

// Unwraps the opaque index object for the library, so that what IndicesForGroup or Resolve
// returned can be passed straight back in. The parameter is a local object, which is why its
// vector may be moved out.
DescriptorSelection SelectIndices(ColumnIndexVector indices) {
  return DescriptorSelection::Indices(std::move(indices.indices));
}

// The indices are positions in the schema given here, so a selection has to be resolved again for
// a schema with other columns.
ColumnIndexVector Resolve(const DescriptorSelection* selection, const QvFP::DescriptorSchema& schema) {
  return {selection->Resolve(schema)};
}

}  // namespace
}  // namespace QvFPMethods

QVFP_CONST_MEMBER(QvFP::DescriptorSet, QvFP::DescriptorSetBuilder);
// The specialization matches the exact function type of Resolve. If its result or parameter type
// changes, this line has to change with it, or the Resolve entry below no longer finds the
// signature.
QVFP_CONST_MEMBER(QvFPMethods::ColumnIndexVector, QvFP::DescriptorSelection,
                  const QvFP::DescriptorSchema&);

namespace QvFPMethods {
namespace {

// Constructor argument types are listed in ctor because C++ has no pointer to a constructor to
// deduce them from. The constructor and Build overloads differ in argument count: Build() reaches
// BuildWithoutId, and Build with a string reaches the member itself. Set differs in its first
// argument instead, with the index form tried before the name.
constexpr auto kBuilderEntries = QvPy::Table(
    QvPy::overload<"new_DescriptorSetBuilder">(
        QvPy::Listed<1, 0>{},
        QvPy::ctor<DescriptorSetBuilder, QvFP::DescriptorSchemaPtr>(
            arg<"std::shared_ptr< QvFP::DescriptorSchema const >">()),
        QvPy::ctor<DescriptorSetBuilder, QvFP::DescriptorSchemaPtr, QvFP::DescriptorPrerequisites>(
            arg<"std::shared_ptr< QvFP::DescriptorSchema const >">(),
            arg<"QvFP::DescriptorPrerequisites">())),
    QvPy::overload<"DescriptorSetBuilder_Set">(
        QvPy::Listed<1, 0>{},
        QvPy::method<"Set", Select<void (DescriptorSetBuilder::*)(std::size_t, DescriptorValue)>(
                                &DescriptorSetBuilder::Set)>(arg<"std::size_t">(),
                                                             arg<"QvFP::DescriptorValue">()),
        QvPy::method<"Set",
                     Select<void (DescriptorSetBuilder::*)(const std::string&, DescriptorValue)>(
                         &DescriptorSetBuilder::Set)>(arg<kText>(), arg<"QvFP::DescriptorValue">())),
    QvPy::method<"AvailablePrerequisites", &DescriptorSetBuilder::AvailablePrerequisites>(),
    QvPy::overload<"DescriptorSetBuilder_Build">(
        QvPy::Listed<1, 0>{},
        QvPy::method<"Build", &BuildWithoutId>(),
        QvPy::method<"Build", Select<BuildCopy>(&DescriptorSetBuilder::Build)>(arg<"std::string">())),
    QvPy::class_entries<DescriptorSetBuilder>());

// None of the three factories takes a schema, so they cannot tell whether a name, group or index
// exists; that can only come out once the selection meets a schema.
constexpr auto kSelectionEntries = QvPy::Table(
    QvPy::static_method<DescriptorSelection, "Names", &DescriptorSelection::Names>(
        arg<"std::vector< std::string,std::allocator< std::string > >">()),
    QvPy::static_method<DescriptorSelection, "Group", &DescriptorSelection::Group>(
        arg<"std::string">()),
    QvPy::static_method<DescriptorSelection, "Indices", &SelectIndices>(
        arg<"std::vector< std::size_t,std::allocator< std::size_t > >">()),
    QvPy::method<"Resolve", &Resolve>(arg<"QvFP::DescriptorSchema const &">()),
    registered_class_entries<DescriptorSelection>());

constexpr auto kEntries =
    QvPy::JoinEntries(kFactoryEntries, kAccessorEntries, kBuilderEntries, kSelectionEntries);

}  // namespace

// The span points into a constant with static storage, so it stays valid for as long as the module
// is loaded.
std::span<const QvPy::Entry> DescriptorSetEntries() { return kEntries; }

}  // namespace QvFPMethods

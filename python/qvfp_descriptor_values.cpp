// Descriptor values of _qvfp: the validating factories, the accessors, value equality, and
// the shape and counted-key records. A value never changes once made; the counted-key
// payload a value hands out is a view kept alive by the value.

#include <cstdint>
#include <vector>

#include "fp/descriptors/descriptor_value.h"
#include "python/qvfp_descriptor_entries.h"
#include "python/qvfp_methods.h"
#include "python/qvfp_types.h"

namespace QvFPMethods {

namespace {

using QvFP::CountedIntegerKeyValues;
using QvFP::CountedStringKeyValues;
using QvFP::DescriptorShape;
using QvFP::DescriptorValue;
using QvPy::arg;
using QvPy::field;

// Makes the compile-time table that exposes descriptor values and their records to Python. The
// type texts here feed the argument and field specs, and those go into two tables, one for
// DescriptorValue and one for the shape and counted-key records, which are joined and handed out
// as one span. Python makes a value through a static factory and reads it back through Kind, Shape
// and the As accessors, while the counted-key payloads come out as views into the value. The texts
// are used as template arguments, so they must stay constexpr.
constexpr auto kStrings = QvPy::FixedText("std::vector< std::string,std::allocator< std::string > >");
constexpr auto kInt64s = QvPy::FixedText("std::vector< std::int64_t,std::allocator< std::int64_t > >");
constexpr auto kDoubles = QvPy::FixedText("std::vector< double,std::allocator< double > >");
constexpr auto kUInt64s =
    QvPy::FixedText("std::vector< std::uint64_t,std::allocator< std::uint64_t > >");
// Serves the counts of both counted-key kinds: the keys may be strings or 64-bit integers, but
// their counts are 32-bit unsigned in either case.
constexpr auto kUInt32s =
    QvPy::FixedText("std::vector< std::uint32_t,std::allocator< std::uint32_t > >");

// The dimensions as a tuple; the shape record itself stays inside the value.
std::vector<std::uint64_t> ValueShape(const DescriptorValue* value) {
  // The vector is returned by value, so a caller that changes its result leaves the value's own
  // dimensions as they were.
  return value->Shape().dimensions;
}

}  // namespace
}  // namespace QvFPMethods

// The namespaces are closed around this line so that the macro expands at global scope. Its two
// arguments repeat ValueShape's return type and the class its const pointer parameter points to,
// so a change to that signature has to be made here too.
QVFP_CONST_MEMBER(std::vector<std::uint64_t>, QvFP::DescriptorValue);

namespace QvFPMethods {
namespace {

using QvFP::CountedIntegerKeyValues;
using QvFP::CountedStringKeyValues;
using QvFP::DescriptorShape;
using QvFP::DescriptorValue;
using QvPy::arg;

// Fixes the class, so that a line in the table gives only the Python name, the function and its
// argument specs. Function is an auto parameter and needs a name with a single meaning; the
// counted-key factories share their names with accessors and therefore go through QvPy::Select
// instead.
template <QvPy::FixedText Name, auto Function, class... Specs>
constexpr auto factory(Specs... specs) {
  return QvPy::static_method<DescriptorValue, Name, Function>(specs...);
}

// The matrix factories take the dimensions first and the elements second, as one vector.
// CountedStringKeys and CountedIntegerKeys each name both a static factory and a const member, so
// Select spells out the signature to pick one. Only the member form carries ViewOut, because it
// returns a reference into the value while the factory returns a new value. The table lists no
// ctor for DescriptorValue, unlike the records below.
constexpr auto kValueEntries = QvPy::Table(
    factory<"Bool", &DescriptorValue::Bool>(arg<"bool">()),
    factory<"Int", &DescriptorValue::Int>(arg<"std::int64_t">()),
    factory<"Float", &DescriptorValue::Float>(arg<"double">()),
    factory<"String", &DescriptorValue::String>(arg<"std::string">()),
    factory<"FloatVector", &DescriptorValue::FloatVector>(arg<kDoubles>()),
    factory<"IntVector", &DescriptorValue::IntVector>(arg<kInt64s>()),
    factory<"FloatMatrix", &DescriptorValue::FloatMatrix>(arg<kUInt64s>(), arg<kDoubles>()),
    factory<"IntMatrix", &DescriptorValue::IntMatrix>(arg<kUInt64s>(), arg<kInt64s>()),
    QvPy::method<"Kind", &DescriptorValue::Kind>(),
    QvPy::method<"Shape", &ValueShape>(),
    QvPy::method<"AsBool", &DescriptorValue::AsBool>(),
    QvPy::method<"AsInt", &DescriptorValue::AsInt>(),
    QvPy::method<"AsFloat", &DescriptorValue::AsFloat>(),
    QvPy::method<"AsString", &DescriptorValue::AsString>(),
    QvPy::method<"AsIntVector", &DescriptorValue::AsIntVector>(),
    QvPy::method<"AsFloatVector", &DescriptorValue::AsFloatVector>(),
    // Two arguments make a value, one reads the payload of a value.
    QvPy::overload<"DescriptorValue_CountedStringKeys">(
        QvPy::static_method<DescriptorValue, "CountedStringKeys",
                            QvPy::Select<DescriptorValue (*)(std::vector<std::string>,
                                                             std::vector<std::uint32_t>)>(
                                &DescriptorValue::CountedStringKeys)>(arg<kStrings>(),
                                                                      arg<kUInt32s>()),
        QvPy::method<"CountedStringKeys",
                     QvPy::Select<const CountedStringKeyValues& (DescriptorValue::*)() const>(
                         &DescriptorValue::CountedStringKeys),
                     QvPy::ViewOut>()),
    QvPy::overload<"DescriptorValue_CountedIntegerKeys">(
        QvPy::static_method<DescriptorValue, "CountedIntegerKeys",
                            QvPy::Select<DescriptorValue (*)(std::vector<std::int64_t>,
                                                             std::vector<std::uint32_t>)>(
                                &DescriptorValue::CountedIntegerKeys)>(arg<kInt64s>(),
                                                                       arg<kUInt32s>()),
        QvPy::method<"CountedIntegerKeys",
                     QvPy::Select<const CountedIntegerKeyValues& (DescriptorValue::*)() const>(
                         &DescriptorValue::CountedIntegerKeys),
                     QvPy::ViewOut>()),
    QvPy::compare<"DescriptorValue___eq__">(
        QvPy::method<"__eq__", &DescriptorValue::operator==>(arg<"QvFP::DescriptorValue const &">())),
    QvPy::compare<"DescriptorValue___ne__">(
        QvPy::method<"__ne__", &DescriptorValue::operator!=>(arg<"QvFP::DescriptorValue const &">())),
    registered_class_entries<DescriptorValue>());

// The counted-key records use read_only_view_field because such a record can be a view into a live
// DescriptorValue, whose contents must not change. DescriptorShape can use a plain field, since
// the Shape method gives out a separate vector and not the record. Adding " *" to a vector text
// gives the pointer spelling of the same type.
constexpr auto kRecordEntries = QvPy::Table(
    field<&DescriptorShape::dimensions, "dimensions", kUInt64s + " *">(),
    QvPy::ctor<DescriptorShape>(),
    QvPy::class_entries<DescriptorShape>(),
    read_only_view_field<&CountedStringKeyValues::keys, "keys", kStrings + " *">(),
    read_only_view_field<&CountedStringKeyValues::counts, "counts", kUInt32s + " *">(),
    QvPy::method<"size", &CountedStringKeyValues::size>(),
    QvPy::ctor<CountedStringKeyValues>(),
    QvPy::class_entries<CountedStringKeyValues>(),
    read_only_view_field<&CountedIntegerKeyValues::keys, "keys", kInt64s + " *">(),
    read_only_view_field<&CountedIntegerKeyValues::counts, "counts", kUInt32s + " *">(),
    QvPy::method<"size", &CountedIntegerKeyValues::size>(),
    QvPy::ctor<CountedIntegerKeyValues>(),
    QvPy::class_entries<CountedIntegerKeyValues>());

constexpr auto kEntries = QvPy::JoinEntries(kValueEntries, kRecordEntries);

}  // namespace

// kEntries has static storage, so the span stays valid for the whole run and the caller need not
// copy the entries.
std::span<const QvPy::Entry> DescriptorValueEntries() { return kEntries; }

}  // namespace QvFPMethods

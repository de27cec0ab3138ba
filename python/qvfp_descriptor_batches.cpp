// Descriptor batches of _qvfp (_NativeDescriptorBatch): construction, appending rows, typed
// columns of schema-backed batches, and the compressed rows of key/count batches as tuples,
// raw pointers and addresses. Pointers and addresses hold until the next Append; a batch a
// call without the lock is reading cannot be appended to or destroyed until it returns.

#include <cstddef>

#include "fp/descriptors/descriptor_batch.h"
#include "python/qvfp_descriptor_entries.h"
#include "python/qvfp_methods.h"
#include "python/qvfp_types.h"

namespace QvFPMethods {

namespace {

// The schema as a view of the schema itself, not of the batch's shared pointer.
const QvFP::DescriptorSchema* BatchSchema(const QvFP::DescriptorBatch* batch) {
  return batch->Schema().get();
}

}  // namespace
}  // namespace QvFPMethods

QVFP_CONST_MEMBER(const QvFP::DescriptorSchema*, QvFP::DescriptorBatch);

namespace QvFPMethods {
namespace {

using QvFP::DescriptorBatch;
using QvPy::arg;
using QvPy::method;

constexpr auto kText = QvPy::FixedText("std::string const &");

constexpr auto kEntries = QvPy::Table(
    QvPy::overload<"new__NativeDescriptorBatch">(
        QvPy::ctor<DescriptorBatch>(),
        QvPy::ctor<DescriptorBatch, QvFP::DescriptorSpec>(arg<"QvFP::DescriptorSpec">())),
    QvPy::static_method<DescriptorBatch, "FromDescriptorSets", &DescriptorBatch::FromDescriptorSets>(
        arg<"std::vector< ::QvFP::DescriptorSet,std::allocator< ::QvFP::DescriptorSet > > const &">()),
    QvPy::static_method<DescriptorBatch, "Empty", &DescriptorBatch::Empty>(
        arg<"std::shared_ptr< QvFP::DescriptorSchema const >">()),
    method<"Append", &DescriptorBatch::Append>(arg<"QvFP::DescriptorSet const &">()),
    method<"Spec", &DescriptorBatch::Spec, QvPy::ViewOut>(),
    method<"ValueType", &DescriptorBatch::ValueType>(),
    method<"Schema", &BatchSchema>(),
    method<"Size", &DescriptorBatch::Size>(),
    method<"RowIds", &DescriptorBatch::RowIds>(),
    method<"EntryCount", &DescriptorBatch::EntryCount>(),
    method<"StringKeys", &DescriptorBatch::StringKeys>(),
    method<"IntegerKeys", &DescriptorBatch::IntegerKeys>(),
    method<"FloatKeys", &DescriptorBatch::FloatKeys>(),
    method<"Counts", &DescriptorBatch::Counts>(),
    method<"RowOffsets", &DescriptorBatch::RowOffsets>(),
    method<"CountData", &DescriptorBatch::CountData>(),
    method<"CountDataAddress", &DescriptorBatch::CountDataAddress>(),
    method<"RowOffsetData", &DescriptorBatch::RowOffsetData>(),
    method<"RowOffsetDataAddress", &DescriptorBatch::RowOffsetDataAddress>(),
    method<"IntegerKeyData", &DescriptorBatch::IntegerKeyData>(),
    method<"IntegerKeyDataAddress", &DescriptorBatch::IntegerKeyDataAddress>(),
    method<"FloatKeyData", &DescriptorBatch::FloatKeyData>(),
    method<"FloatKeyDataAddress", &DescriptorBatch::FloatKeyDataAddress>(),
    method<"FloatColumn", &DescriptorBatch::FloatColumn>(arg<kText>()),
    method<"IntColumn", &DescriptorBatch::IntColumn>(arg<kText>()),
    method<"BoolColumn", &DescriptorBatch::BoolColumn>(arg<kText>()),
    method<"StringColumn", &DescriptorBatch::StringColumn>(arg<kText>()),
    method<"ColumnValidity", &DescriptorBatch::ColumnValidity>(arg<kText>()),
    method<"Subset", &DescriptorBatch::Subset>(arg<"QvFP::DescriptorSelection const &">()),
    method<"ToNumericMatrix", &DescriptorBatch::ToNumericMatrix>(
        arg<"QvFP::DescriptorSelection const &">()),
    method<"RowOffset", &DescriptorBatch::RowOffset>(arg<"std::size_t">()),
    method<"RowEntryCount", &DescriptorBatch::RowEntryCount>(arg<"std::size_t">()),
    QvPy::class_entries<DescriptorBatch>());

}  // namespace

std::span<const QvPy::Entry> DescriptorBatchEntries() { return kEntries; }

}  // namespace QvFPMethods

// The fingerprint batches of _qvfp: dense rows back to back (_NativeQvFPBatch), and the
// compressed rows of counted and sparse fingerprints (_NativeQvFPCountBatch,
// _NativeQvFPSparseBatch). Their specifications are handed out as copies; their pointers
// keep the batch alive, and a batch that a call without the interpreter lock is reading
// cannot be appended to or destroyed until the call returns.

#include <cstdint>

#include "python/qvfp_methods.h"
#include "python/qvfp_types.h"

namespace QvFPMethods {

namespace {

using QvFP::FingerprintSpec;
using QvPy::arg;
using QvPy::ctor;
using QvPy::method;

using Dense = QvFP::QvFPBatch;
// The double underscore in the constructor's name is the prefix "new_" followed by a class name
// that itself begins with an underscore: "new_" and "_NativeQvFPBatch" give
// "new__NativeQvFPBatch". Construction works with or without a specification, which the overload
// tells apart by argument count. RowWords and PopCount take a row index, while Words and PopCounts
// take none.
constexpr auto kDenseEntries = QvPy::Table(
    QvPy::overload<"new__NativeQvFPBatch">(ctor<Dense>(),
                                           ctor<Dense, FingerprintSpec>(arg<"QvFP::FingerprintSpec">())),
    QvPy::static_method<Dense, "FromFingerprints", &Dense::FromFingerprints>(
        arg<"std::vector< ::QvFP::QvFP,std::allocator< ::QvFP::QvFP > > const &">()),
    method<"Append", &Dense::Append>(arg<"QvFP::QvFP const &">()),
    method<"Spec", &Dense::Spec>(),
    method<"Size", &Dense::Size>(),
    method<"SizeBits", &Dense::SizeBits>(),
    method<"WordsPerFingerprint", &Dense::WordsPerFingerprint>(),
    method<"WordCount", &Dense::WordCount>(),
    method<"RowWords", &Dense::RowWords>(arg<"std::size_t">()),
    method<"Words", &Dense::Words>(),
    method<"PopCounts", &Dense::PopCounts>(),
    method<"PopCount", &Dense::PopCount>(arg<"std::size_t">()),
    method<"WordData", &Dense::WordData>(),
    method<"PopCountData", &Dense::PopCountData>(),
    method<"WordDataAddress", &Dense::WordDataAddress>(),
    method<"PopCountDataAddress", &Dense::PopCountDataAddress>(),
    QvPy::class_entries<Dense>());

// The row reads the counted and the sparse batch share.
template <class Batch>
constexpr auto RowEntries() {
  // These use inherited rather than method because, for a member declared in a base class,
  // &Batch::Spec has the base's pointer type and no longer names Batch. Passing Batch separately
  // ties the entry to the right Python class. In a compressed-row layout, offsets 0, 3, 3, 7
  // describe rows of 3, 0 and 4 entries, so an empty row is simply two equal offsets.
  return QvPy::Table(
      QvPy::inherited<Batch, "Spec", &Batch::Spec>(),
      QvPy::inherited<Batch, "Size", &Batch::Size>(),
      QvPy::inherited<Batch, "SizeBits", &Batch::SizeBits>(),
      QvPy::inherited<Batch, "EntryCount", &Batch::EntryCount>(),
      QvPy::inherited<Batch, "RowOffset", &Batch::RowOffset>(arg<"std::size_t">()),
      QvPy::inherited<Batch, "RowEntryCount", &Batch::RowEntryCount>(arg<"std::size_t">()),
      QvPy::inherited<Batch, "RowIndices", &Batch::RowIndices>(arg<"std::size_t">()));
}

// The entries that create and fill a batch. The two texts are parameters because they spell the
// fingerprint type, which differs between batches: VectorText is for the list given to
// FromFingerprints, RowText for the one fingerprint given to Append. They must be kept in step
// with Batch.
template <class Batch, QvPy::FixedText VectorText, QvPy::FixedText RowText>
constexpr auto BuildEntries() {
  // The constructor's name is put together at compile time from the class's registered Python
  // name, so it follows a change there; the dense table spells its own out.
  return QvPy::Table(
      QvPy::overload<QvPy::FixedText("new_") + QvPy::ClassTraits<Batch>::pyname>(
          ctor<Batch>(), ctor<Batch, FingerprintSpec>(arg<"QvFP::FingerprintSpec">())),
      QvPy::static_method<Batch, "FromFingerprints", &Batch::FromFingerprints>(arg<VectorText>()),
      method<"Append", &Batch::Append>(arg<RowText>()));
}

using Counted = QvFP::QvFPCountBatch;
// The counted batch adds four reads of its own, RowCounts, Counts, CountData and CountDataAddress,
// and these are bound with method. The index and offset reads go through inherited, like those in
// RowEntries. class_entries appears once per class, at the end, and must not be repeated in the
// shared helpers.
constexpr auto kCountedEntries = QvPy::JoinEntries(
    BuildEntries<Counted, "std::vector< ::QvFP::QvFPCount,std::allocator< ::QvFP::QvFPCount > > const &",
                 "QvFP::QvFPCount const &">(),
    RowEntries<Counted>(),
    QvPy::Table(method<"RowCounts", &Counted::RowCounts>(arg<"std::size_t">()),
                QvPy::inherited<Counted, "Indices", &Counted::Indices>(),
                method<"Counts", &Counted::Counts>(),
                QvPy::inherited<Counted, "RowOffsets", &Counted::RowOffsets>(),
                QvPy::inherited<Counted, "IndexData", &Counted::IndexData>(),
                method<"CountData", &Counted::CountData>(),
                QvPy::inherited<Counted, "RowOffsetData", &Counted::RowOffsetData>(),
                QvPy::inherited<Counted, "IndexDataAddress", &Counted::IndexDataAddress>(),
                method<"CountDataAddress", &Counted::CountDataAddress>(),
                QvPy::inherited<Counted, "RowOffsetDataAddress", &Counted::RowOffsetDataAddress>(),
                QvPy::class_entries<Counted>()));

using Sparse = QvFP::QvFPSparseBatch;
// With no counts to expose, each read here goes through inherited; only construction,
// FromFingerprints and Append are bound on the sparse class directly.
constexpr auto kSparseEntries = QvPy::JoinEntries(
    BuildEntries<Sparse, "std::vector< ::QvFP::QvFPSparse,std::allocator< ::QvFP::QvFPSparse > > const &",
                 "QvFP::QvFPSparse const &">(),
    RowEntries<Sparse>(),
    QvPy::Table(QvPy::inherited<Sparse, "Indices", &Sparse::Indices>(),
                QvPy::inherited<Sparse, "RowOffsets", &Sparse::RowOffsets>(),
                QvPy::inherited<Sparse, "IndexData", &Sparse::IndexData>(),
                QvPy::inherited<Sparse, "RowOffsetData", &Sparse::RowOffsetData>(),
                QvPy::inherited<Sparse, "IndexDataAddress", &Sparse::IndexDataAddress>(),
                QvPy::inherited<Sparse, "RowOffsetDataAddress", &Sparse::RowOffsetDataAddress>(),
                QvPy::class_entries<Sparse>()));

// Dense, counted and sparse entries end up in one contiguous array, which the span below needs.
constexpr auto kEntries = QvPy::JoinEntries(kDenseEntries, kCountedEntries, kSparseEntries);

}  // namespace

// The table has static storage, so the returned span outlives the call.
std::span<const QvPy::Entry> BatchEntries() { return kEntries; }

}  // namespace QvFPMethods

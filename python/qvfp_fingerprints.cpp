// The fingerprint values of _qvfp: the specification, the dense binary fingerprint
// (_NativeQvFP), the counted fingerprints with 32- and 64-bit indices, and the sparse binary
// fingerprint. Every accessor that returns a specification hands out a copy: a fingerprint's
// words are sized by its specification, which must not change under it.

#include <cstdint>
#include <vector>

#include "python/qvfp_methods.h"
#include "python/qvfp_types.h"

namespace QvFPMethods {

namespace {

using QvFP::FingerprintSpec;
using QvPy::arg;
using QvPy::ctor;
using QvPy::field;
using QvPy::method;

// Describes the fingerprint classes and their specification to Python as one compile-time table. A
// caller fills in a FingerprintSpec field by field, then passes it to a constructor of the dense,
// counted or sparse class, alone or with the stored data as vectors. The dense table lists calls
// that change bits and words, whereas the counted and sparse tables list only readers besides
// their constructors and class entries. One template yields the tables for both counted widths,
// and the five tables are joined into the span that FingerprintEntries returns.
constexpr auto kU32Vector = QvPy::FixedText("std::vector< std::uint32_t,std::allocator< std::uint32_t > >");
constexpr auto kU64Vector = QvPy::FixedText("std::vector< std::uint64_t,std::allocator< std::uint64_t > >");

// The constructor listed here takes no arguments, so a specification starts out with its defaults
// and is completed through the fields. has_source_type_id and source_type_id are separate entries:
// an id of 0 does not by itself tell an absent id from a real zero, so the flag has to be read
// with it.
constexpr auto kSpecEntries = QvPy::Table(
    field<&FingerprintSpec::size_bits, "size_bits", "std::uint64_t">(),
    field<&FingerprintSpec::value_type, "value_type", "QvFP::FingerprintValueType">(),
    field<&FingerprintSpec::source_name, "source_name", "std::string const &">(),
    field<&FingerprintSpec::source_type, "source_type", "std::string const &">(),
    field<&FingerprintSpec::source_version, "source_version", "std::string const &">(),
    field<&FingerprintSpec::parameters, "parameters", "std::string const &">(),
    field<&FingerprintSpec::has_source_type_id, "has_source_type_id", "bool">(),
    field<&FingerprintSpec::source_type_id, "source_type_id", "std::uint32_t">(),
    ctor<FingerprintSpec>(),
    QvPy::class_entries<FingerprintSpec>());

using Dense = QvFP::QvFP;
// The three constructors share one Python name and differ in argument count: nothing, a
// specification, or a specification with its 64-bit words. Word and SetWord take a word index
// while SetBit, ClearBit and TestBit take a bit index, so the two kinds of position must not be
// mixed. DenseWordCount is a free function and can be called before a fingerprint exists.
constexpr auto kDenseEntries = QvPy::Table(
    QvPy::overload<"new__NativeQvFP">(
        ctor<Dense>(), ctor<Dense, FingerprintSpec>(arg<"QvFP::FingerprintSpec">()),
        ctor<Dense, FingerprintSpec, std::vector<std::uint64_t>>(arg<"QvFP::FingerprintSpec">(),
                                                                 arg<kU64Vector>())),
    method<"Spec", &Dense::Spec>(),
    method<"SizeBits", &Dense::SizeBits>(),
    method<"WordCount", &Dense::WordCount>(),
    method<"Words", &Dense::Words>(),
    method<"WordData", &Dense::WordData>(),
    method<"WordDataAddress", &Dense::WordDataAddress>(),
    method<"Word", &Dense::Word>(arg<"std::size_t">()),
    method<"SetWord", &Dense::SetWord>(arg<"std::size_t">(), arg<"std::uint64_t">()),
    method<"SetBit", &Dense::SetBit>(arg<"std::uint64_t">()),
    method<"ClearBit", &Dense::ClearBit>(arg<"std::uint64_t">()),
    method<"TestBit", &Dense::TestBit>(arg<"std::uint64_t">()),
    method<"CountOnBits", &Dense::CountOnBits>(),
    method<"MaskUnusedBits", &Dense::MaskUnusedBits>(),
    QvPy::class_entries<Dense>(),
    QvPy::def<"DenseWordCount", &QvFP::DenseWordCount>(arg<"std::uint64_t">()));

// QvFPCount and QvFPCount64 differ only in the width of their indices.
template <class Count, class Index, QvPy::FixedText IndexVector>
constexpr auto CountEntries() {
  // Index sets the element type of the constructor's index vector and IndexVector is its text; the
  // counts are 32-bit in both classes. The wrapper is told Count explicitly because a pointer to a
  // member declared in a base class has the base in its type, not Count. In &Count::Count the
  // first name is the template parameter and the second a member function of that class.
  return QvPy::Table(
      QvPy::overload<QvPy::FixedText("new_") + QvPy::ClassTraits<Count>::pyname>(
          ctor<Count>(), ctor<Count, FingerprintSpec>(arg<"QvFP::FingerprintSpec">()),
          ctor<Count, FingerprintSpec, std::vector<Index>, std::vector<std::uint32_t>>(
              arg<"QvFP::FingerprintSpec">(), arg<IndexVector>(), arg<kU32Vector>())),
      QvPy::inherited<Count, "Spec", &Count::Spec>(),
      QvPy::inherited<Count, "SizeBits", &Count::SizeBits>(),
      QvPy::inherited<Count, "NonzeroCount", &Count::NonzeroCount>(),
      QvPy::inherited<Count, "TotalCount", &Count::TotalCount>(),
      QvPy::inherited<Count, "Indices", &Count::Indices>(),
      QvPy::inherited<Count, "Counts", &Count::Counts>(),
      QvPy::inherited<Count, "Index", &Count::Index>(arg<"std::size_t">()),
      QvPy::inherited<Count, "Count", &Count::Count>(arg<"std::size_t">()),
      QvPy::inherited<Count, "IndexData", &Count::IndexData>(),
      QvPy::inherited<Count, "CountData", &Count::CountData>(),
      QvPy::inherited<Count, "IndexDataAddress", &Count::IndexDataAddress>(),
      QvPy::inherited<Count, "CountDataAddress", &Count::CountDataAddress>(),
      QvPy::class_entries<Count>());
}

using Sparse = QvFP::QvFPSparse;
// The constructor that takes data has an index vector but no counts, so a sparse fingerprint holds
// which bits are on and not how often. Its indices are 32-bit, as in QvFPCount.
constexpr auto kSparseEntries = QvPy::Table(
    QvPy::overload<"new_QvFPSparse">(
        ctor<Sparse>(), ctor<Sparse, FingerprintSpec>(arg<"QvFP::FingerprintSpec">()),
        ctor<Sparse, FingerprintSpec, std::vector<std::uint32_t>>(arg<"QvFP::FingerprintSpec">(),
                                                                  arg<kU32Vector>())),
    method<"Spec", &Sparse::Spec>(),
    method<"SizeBits", &Sparse::SizeBits>(),
    method<"CountOnBits", &Sparse::CountOnBits>(),
    method<"Indices", &Sparse::Indices>(),
    method<"Index", &Sparse::Index>(arg<"std::size_t">()),
    method<"IndexData", &Sparse::IndexData>(),
    method<"IndexDataAddress", &Sparse::IndexDataAddress>(),
    QvPy::class_entries<Sparse>());

// Each CountEntries call passes an index type together with its text: std::uint32_t with
// kU32Vector, std::uint64_t with kU64Vector. The template does not derive one from the other, so
// both have to be changed at once.
constexpr auto kEntries = QvPy::JoinEntries(
    kSpecEntries, kDenseEntries, CountEntries<QvFP::QvFPCount, std::uint32_t, kU32Vector>(),
    CountEntries<QvFP::QvFPCount64, std::uint64_t, kU64Vector>(), kSparseEntries);

}  // namespace

// The span points at constexpr data with static storage, so it does not dangle after the return.
std::span<const QvPy::Entry> FingerprintEntries() { return kEntries; }

}  // namespace QvFPMethods

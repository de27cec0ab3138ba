// The batch kernels of _qvfp: PDist (condensed pairs of one batch), CDist (every row of one
// batch against every row of another, row-major) and Compare (two values, or a query against
// every row of a batch), each as a tuple, into a double * and into an integer address.
//
// Each dispatcher tries its candidates in the order declared here and lists them in the
// failure message in the order of Listed<...>. The tuple and address forms run without the
// interpreter lock, their arguments marked in use; the double * forms keep it.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fp/descriptors/fingerprint_kernels.h"
#include "fp/descriptors/numeric_kernels.h"
#include "python/qvfp_methods.h"
#include "python/qvfp_types.h"

namespace QvFPMethods {

namespace {

using QvPy::arg;
using QvPy::fn;
using QvPy::Listed;
using QvPy::NoGil;

using Dense = const QvFP::QvFPBatch&;
using Counted = const QvFP::QvFPCountBatch&;
using Sparse = const QvFP::QvFPSparseBatch&;
using Rows = const QvFP::DescriptorBatch&;
using Metric = const QvFP::Metric&;
using Numeric = const QvFP::DescriptorNumericOptions&;
using Options = const QvFP::BatchKernelOptions&;
using Mode = QvFP::DescriptorComparisonMode;
using Output = double*;
using Address = std::uint64_t;
using Length = std::size_t;

// The library's own defaults (kernel options {0, 256}, mode CountOverlap) fill in what a
// shorter form leaves out.
template <class... A>
std::vector<double> PDistOf(A... a) { return QvFP::PDist(a...); }
// The library functions are overloaded and have default arguments, and neither fits a template
// argument: an overloaded name has no single address, and a function pointer carries no defaults.
// A wrapper with an explicit pack settles both. PDistIntoOf<Dense, Metric, Output, Length> has
// exactly four parameters, calls PDistInto with those four and lets the compiler fill in the
// kernel options. The aliases Dense and Metric are const references, so the wrapper passes the
// batch and the metric on without copying them.
template <class... A>
void PDistIntoOf(A... a) { QvFP::PDistInto(a...); }
// Differs from PDistIntoOf in taking the destination as a 64-bit integer. An integer holds no
// reference to the owner of the buffer, and other Python threads can run during the call, so the
// caller has to keep the memory alive and in place until it returns.
template <class... A>
void PDistIntoAddressOf(A... a) { QvFP::PDistIntoAddress(a...); }
// The result has one number for each pair of a left and a right row. With 3 rows on the left and 4
// on the right that is 12 numbers, and left row 2 against right row 1, counted from 0, is at 2 * 4
// + 1 = 9. PDistOf on a single batch of 4 rows gives 4 * 3 / 2 = 6 numbers, one for each unordered
// pair.
template <class... A>
std::vector<double> CDistOf(A... a) { return QvFP::CDist(a...); }
// Nothing is returned: the distances go to the caller's double *, which needs room for left rows
// times right rows, such as 12 doubles for 3 against 4. In each pack the length directly follows
// the pointer, and the kernel options, when given, come after both.
template <class... A>
void CDistIntoOf(A... a) { QvFP::CDistInto(a...); }
// Address and Length are both unsigned integers and stand next to each other in the pack. Swapping
// them would still compile, because each converts to the other, so their order has to be checked
// by eye against the library's signature.
template <class... A>
void CDistIntoAddressOf(A... a) { QvFP::CDistIntoAddress(a...); }
// The return type is auto because Compare covers two kinds of call, two single values or one query
// against a batch, and each instantiation takes the type of the library overload it selects.
// PDistOf and CDistOf can name std::vector<double> outright. Plain auto drops references, so the
// result comes back by value.
template <class... A>
auto CompareOf(A... a) { return QvFP::Compare(a...); }
// Used only for a query against a batch; kCompareInto has no candidate for two single values.
// There is one result for each batch row, so a batch of 5 rows needs room for 5 doubles.
template <class... A>
void CompareIntoOf(A... a) { QvFP::CompareInto(a...); }
// Each use of this wrapper carries NoGil, while the uses of CompareIntoOf carry no policy. The
// wrapper and the policy belong together, so a new candidate should copy both from its neighbours.
template <class... A>
void CompareIntoAddressOf(A... a) { QvFP::CompareIntoAddress(a...); }

// Each spec gives as text the type that the alias of the same role gives in C++: kDense goes with
// Dense, kMetric with Metric. A candidate writes the wrapper's pack and the list of specs
// separately, so the two have to agree in number, order and type, and a new parameter goes into
// both.
constexpr auto kDense = arg<"QvFP::QvFPBatch const &">();
// The counted kernels work on QvFPCountBatch, with QvFPCount as the query type. QvFPCount64
// appears in no candidate here.
constexpr auto kCounted = arg<"QvFP::QvFPCountBatch const &">();
// No candidate mixes representations: a sparse batch is paired with another sparse batch or a
// sparse query, and the same holds for dense, counted and descriptor data.
constexpr auto kSparse = arg<"QvFP::QvFPSparseBatch const &">();
// Descriptor rows are the one kind that can take a setting straight after the metric, either
// kNumeric or kMode. The tuple forms also accept rows with the metric alone. The forms that write
// to a buffer do not, so there the setting must be given.
constexpr auto kRows = arg<"QvFP::DescriptorBatch const &">();
// Part of every candidate, placed right after the one or two data arguments and before any setting
// or destination.
constexpr auto kMetric = arg<"QvFP::Metric const &">();
// Stands in the same position as kMode and is an alternative to it; no candidate takes both.
// PDist, PDistInto, CDist and CDistInto offer it, while the address forms and the Compare family
// accept only a mode.
constexpr auto kNumeric = arg<"QvFP::DescriptorNumericOptions const &">();
// Comes last wherever it occurs, which is what lets a shorter form drop it and fall back on the
// library's default. Comparing two single values has no form that takes it.
constexpr auto kOptions = arg<"QvFP::BatchKernelOptions const &">();
// Passed by value, unlike the two option records. Descriptor forms with kernel options need a mode
// or numeric options before them: rows, a metric and kernel options alone match no candidate.
constexpr auto kMode = arg<"QvFP::DescriptorComparisonMode">();
// Taken only by PDistInto, CDistInto and CompareInto. Since those keep the interpreter lock, other
// Python threads wait until the whole batch is done; the address forms avoid that for large work.
constexpr auto kOutput = arg<"double *">();
// Nothing in the type says that the number points to doubles. The caller has to pass the address
// of a writable array of double with room for the results.
constexpr auto kAddress = arg<"std::uint64_t">();
// Goes with the destination in every candidate that writes to a buffer, since neither a pointer
// nor an integer address carries a size. The tuple forms have no such argument because the
// returned vector knows its own size.
constexpr auto kLength = arg<"std::size_t">();
// A single fingerprint, where kDense is a batch of them. In kCompare the pair form and the batch
// form both take three arguments, so the type of the second one decides between them: another
// kDenseQuery gives a pair, a kDense gives one result for each row.
constexpr auto kDenseQuery = arg<"QvFP::QvFP const &">();
constexpr auto kCountedQuery = arg<"QvFP::QvFPCount const &">();
constexpr auto kSparseQuery = arg<"QvFP::QvFPSparse const &">();
// A single descriptor row. Unlike the fingerprint queries, it also has a pair form with a mode, so
// two rows can be compared with either three or four arguments.
constexpr auto kRowQuery = arg<"QvFP::DescriptorSet const &">();

using DenseQuery = const QvFP::QvFP&;
using CountedQuery = const QvFP::QvFPCount&;
using SparseQuery = const QvFP::QvFPSparse&;
using RowQuery = const QvFP::DescriptorSet&;

// Tried: 4, 6, 8, 11 (two arguments); 3, 7, 2, 10, 5 (three); 1, 9 (four).
constexpr auto kPDist = QvPy::overload<"PDist">(
    Listed<9, 6, 4, 0, 8, 1, 5, 2, 10, 7, 3>{},
    fn<"QvFP::PDist", &PDistOf<Dense, Metric>, NoGil>(kDense, kMetric),
    fn<"QvFP::PDist", &PDistOf<Counted, Metric>, NoGil>(kCounted, kMetric),
    fn<"QvFP::PDist", &PDistOf<Sparse, Metric>, NoGil>(kSparse, kMetric),
    fn<"QvFP::PDist", &PDistOf<Rows, Metric>, NoGil>(kRows, kMetric),
    fn<"QvFP::PDist", &PDistOf<Dense, Metric, Options>, NoGil>(kDense, kMetric, kOptions),
    fn<"QvFP::PDist", &PDistOf<Sparse, Metric, Options>, NoGil>(kSparse, kMetric, kOptions),
    fn<"QvFP::PDist", &PDistOf<Rows, Metric, Numeric>, NoGil>(kRows, kMetric, kNumeric),
    fn<"QvFP::PDist", &PDistOf<Rows, Metric, Mode>, NoGil>(kRows, kMetric, kMode),
    fn<"QvFP::PDist", &PDistOf<Counted, Metric, Options>, NoGil>(kCounted, kMetric, kOptions),
    fn<"QvFP::PDist", &PDistOf<Rows, Metric, Numeric, Options>, NoGil>(kRows, kMetric, kNumeric,
                                                                       kOptions),
    fn<"QvFP::PDist", &PDistOf<Rows, Metric, Mode, Options>, NoGil>(kRows, kMetric, kMode,
                                                                    kOptions));

// Tried: 4, 6, 8; 5, 3, 7, 2, 10; 1, 9. The whole call keeps the lock.
constexpr auto kPDistInto = QvPy::overload<"PDistInto">(
    Listed<8, 6, 4, 0, 3, 1, 5, 2, 9, 7>{},
    fn<"QvFP::PDistInto", &PDistIntoOf<Dense, Metric, Output, Length>>(kDense, kMetric, kOutput,
                                                                        kLength),
    fn<"QvFP::PDistInto", &PDistIntoOf<Counted, Metric, Output, Length>>(kCounted, kMetric,
                                                                          kOutput, kLength),
    fn<"QvFP::PDistInto", &PDistIntoOf<Sparse, Metric, Output, Length>>(kSparse, kMetric, kOutput,
                                                                         kLength),
    fn<"QvFP::PDistInto", &PDistIntoOf<Counted, Metric, Output, Length, Options>>(
        kCounted, kMetric, kOutput, kLength, kOptions),
    fn<"QvFP::PDistInto", &PDistIntoOf<Dense, Metric, Output, Length, Options>>(
        kDense, kMetric, kOutput, kLength, kOptions),
    fn<"QvFP::PDistInto", &PDistIntoOf<Sparse, Metric, Output, Length, Options>>(
        kSparse, kMetric, kOutput, kLength, kOptions),
    fn<"QvFP::PDistInto", &PDistIntoOf<Rows, Metric, Numeric, Output, Length>>(
        kRows, kMetric, kNumeric, kOutput, kLength),
    fn<"QvFP::PDistInto", &PDistIntoOf<Rows, Metric, Mode, Output, Length>>(kRows, kMetric, kMode,
                                                                             kOutput, kLength),
    fn<"QvFP::PDistInto", &PDistIntoOf<Rows, Metric, Numeric, Output, Length, Options>>(
        kRows, kMetric, kNumeric, kOutput, kLength, kOptions),
    fn<"QvFP::PDistInto", &PDistIntoOf<Rows, Metric, Mode, Output, Length, Options>>(
        kRows, kMetric, kMode, kOutput, kLength, kOptions));

// Tried: 2, 4, 6; 1, 5, 3, 8; 7.
constexpr auto kPDistIntoAddress = QvPy::overload<"PDistIntoAddress">(
    Listed<3, 0, 5, 1, 4, 2, 7, 6>{},
    fn<"QvFP::PDistIntoAddress", &PDistIntoAddressOf<Dense, Metric, Address, Length>, NoGil>(
        kDense, kMetric, kAddress, kLength),
    fn<"QvFP::PDistIntoAddress", &PDistIntoAddressOf<Counted, Metric, Address, Length>, NoGil>(
        kCounted, kMetric, kAddress, kLength),
    fn<"QvFP::PDistIntoAddress", &PDistIntoAddressOf<Sparse, Metric, Address, Length>, NoGil>(
        kSparse, kMetric, kAddress, kLength),
    fn<"QvFP::PDistIntoAddress", &PDistIntoAddressOf<Dense, Metric, Address, Length, Options>,
       NoGil>(kDense, kMetric, kAddress, kLength, kOptions),
    fn<"QvFP::PDistIntoAddress", &PDistIntoAddressOf<Sparse, Metric, Address, Length, Options>,
       NoGil>(kSparse, kMetric, kAddress, kLength, kOptions),
    fn<"QvFP::PDistIntoAddress", &PDistIntoAddressOf<Counted, Metric, Address, Length, Options>,
       NoGil>(kCounted, kMetric, kAddress, kLength, kOptions),
    fn<"QvFP::PDistIntoAddress", &PDistIntoAddressOf<Rows, Metric, Mode, Address, Length>, NoGil>(
        kRows, kMetric, kMode, kAddress, kLength),
    fn<"QvFP::PDistIntoAddress", &PDistIntoAddressOf<Rows, Metric, Mode, Address, Length, Options>,
       NoGil>(kRows, kMetric, kMode, kAddress, kLength, kOptions));

// The cross forms: the same overloads and orders with the second batch after the first.
constexpr auto kCDist = QvPy::overload<"CDist">(
    Listed<9, 6, 4, 0, 8, 1, 5, 2, 10, 7, 3>{},
    fn<"QvFP::CDist", &CDistOf<Dense, Dense, Metric>, NoGil>(kDense, kDense, kMetric),
    fn<"QvFP::CDist", &CDistOf<Counted, Counted, Metric>, NoGil>(kCounted, kCounted, kMetric),
    fn<"QvFP::CDist", &CDistOf<Sparse, Sparse, Metric>, NoGil>(kSparse, kSparse, kMetric),
    fn<"QvFP::CDist", &CDistOf<Rows, Rows, Metric>, NoGil>(kRows, kRows, kMetric),
    fn<"QvFP::CDist", &CDistOf<Dense, Dense, Metric, Options>, NoGil>(kDense, kDense, kMetric,
                                                                      kOptions),
    fn<"QvFP::CDist", &CDistOf<Sparse, Sparse, Metric, Options>, NoGil>(kSparse, kSparse, kMetric,
                                                                        kOptions),
    fn<"QvFP::CDist", &CDistOf<Rows, Rows, Metric, Numeric>, NoGil>(kRows, kRows, kMetric,
                                                                    kNumeric),
    fn<"QvFP::CDist", &CDistOf<Rows, Rows, Metric, Mode>, NoGil>(kRows, kRows, kMetric, kMode),
    fn<"QvFP::CDist", &CDistOf<Counted, Counted, Metric, Options>, NoGil>(kCounted, kCounted,
                                                                          kMetric, kOptions),
    fn<"QvFP::CDist", &CDistOf<Rows, Rows, Metric, Numeric, Options>, NoGil>(
        kRows, kRows, kMetric, kNumeric, kOptions),
    fn<"QvFP::CDist", &CDistOf<Rows, Rows, Metric, Mode, Options>, NoGil>(kRows, kRows, kMetric,
                                                                          kMode, kOptions));

// Listed counts candidates from 0 in declaration order and gives their order in the message. It
// begins 8, 6, 4, 0: rows with numeric and kernel options, rows with numeric options, then dense
// with and without kernel options. Each of the ten positions has to appear once, so inserting a
// candidate shifts the numbers after it. Candidates 0 to 2 take five arguments, 3 to 7 take six,
// and 8 and 9 take seven. None carries NoGil, so the whole call keeps the interpreter lock.
constexpr auto kCDistInto = QvPy::overload<"CDistInto">(
    Listed<8, 6, 4, 0, 3, 1, 5, 2, 9, 7>{},
    fn<"QvFP::CDistInto", &CDistIntoOf<Dense, Dense, Metric, Output, Length>>(
        kDense, kDense, kMetric, kOutput, kLength),
    fn<"QvFP::CDistInto", &CDistIntoOf<Counted, Counted, Metric, Output, Length>>(
        kCounted, kCounted, kMetric, kOutput, kLength),
    fn<"QvFP::CDistInto", &CDistIntoOf<Sparse, Sparse, Metric, Output, Length>>(
        kSparse, kSparse, kMetric, kOutput, kLength),
    fn<"QvFP::CDistInto", &CDistIntoOf<Counted, Counted, Metric, Output, Length, Options>>(
        kCounted, kCounted, kMetric, kOutput, kLength, kOptions),
    fn<"QvFP::CDistInto", &CDistIntoOf<Dense, Dense, Metric, Output, Length, Options>>(
        kDense, kDense, kMetric, kOutput, kLength, kOptions),
    fn<"QvFP::CDistInto", &CDistIntoOf<Sparse, Sparse, Metric, Output, Length, Options>>(
        kSparse, kSparse, kMetric, kOutput, kLength, kOptions),
    fn<"QvFP::CDistInto", &CDistIntoOf<Rows, Rows, Metric, Numeric, Output, Length>>(
        kRows, kRows, kMetric, kNumeric, kOutput, kLength),
    fn<"QvFP::CDistInto", &CDistIntoOf<Rows, Rows, Metric, Mode, Output, Length>>(
        kRows, kRows, kMetric, kMode, kOutput, kLength),
    fn<"QvFP::CDistInto", &CDistIntoOf<Rows, Rows, Metric, Numeric, Output, Length, Options>>(
        kRows, kRows, kMetric, kNumeric, kOutput, kLength, kOptions),
    fn<"QvFP::CDistInto", &CDistIntoOf<Rows, Rows, Metric, Mode, Output, Length, Options>>(
        kRows, kRows, kMetric, kMode, kOutput, kLength, kOptions));

// Has eight candidates where CDistInto has ten, because the two rows forms with numeric options
// have no address variant. Listed puts the form with kernel options before the one without for
// each kind: 3, 0 is dense, 5, 1 counted, 4, 2 sparse and 7, 6 rows. The order of trying is
// separate from this: candidate 3 is shown first in the message but tried fourth, after the three
// five-argument forms.
constexpr auto kCDistIntoAddress = QvPy::overload<"CDistIntoAddress">(
    Listed<3, 0, 5, 1, 4, 2, 7, 6>{},
    fn<"QvFP::CDistIntoAddress", &CDistIntoAddressOf<Dense, Dense, Metric, Address, Length>,
       NoGil>(kDense, kDense, kMetric, kAddress, kLength),
    fn<"QvFP::CDistIntoAddress", &CDistIntoAddressOf<Counted, Counted, Metric, Address, Length>,
       NoGil>(kCounted, kCounted, kMetric, kAddress, kLength),
    fn<"QvFP::CDistIntoAddress", &CDistIntoAddressOf<Sparse, Sparse, Metric, Address, Length>,
       NoGil>(kSparse, kSparse, kMetric, kAddress, kLength),
    fn<"QvFP::CDistIntoAddress",
       &CDistIntoAddressOf<Dense, Dense, Metric, Address, Length, Options>, NoGil>(
        kDense, kDense, kMetric, kAddress, kLength, kOptions),
    fn<"QvFP::CDistIntoAddress",
       &CDistIntoAddressOf<Sparse, Sparse, Metric, Address, Length, Options>, NoGil>(
        kSparse, kSparse, kMetric, kAddress, kLength, kOptions),
    fn<"QvFP::CDistIntoAddress",
       &CDistIntoAddressOf<Counted, Counted, Metric, Address, Length, Options>, NoGil>(
        kCounted, kCounted, kMetric, kAddress, kLength, kOptions),
    fn<"QvFP::CDistIntoAddress", &CDistIntoAddressOf<Rows, Rows, Metric, Mode, Address, Length>,
       NoGil>(kRows, kRows, kMetric, kMode, kAddress, kLength),
    fn<"QvFP::CDistIntoAddress",
       &CDistIntoAddressOf<Rows, Rows, Metric, Mode, Address, Length, Options>, NoGil>(
        kRows, kRows, kMetric, kMode, kAddress, kLength, kOptions));

// Tried: 1, 2, 3, 5, 8, 10, 12, 14 (three arguments); 7, 11, 4, 13, 9 (four); 6 (five).
// Comparing two fingerprints costs less than handing the lock to another thread and taking
// it back, so those three pair forms keep it; every other form,
// descriptor row pairs included, runs without it.
constexpr auto kCompare = QvPy::overload<"Compare">(
    Listed<0, 1, 2, 10, 3, 13, 8, 4, 12, 5, 9, 6, 11, 7>{},
    fn<"QvFP::Compare", &CompareOf<DenseQuery, DenseQuery, Metric>>(kDenseQuery,
                                                                          kDenseQuery, kMetric),
    fn<"QvFP::Compare", &CompareOf<CountedQuery, CountedQuery, Metric>>(
        kCountedQuery, kCountedQuery, kMetric),
    fn<"QvFP::Compare", &CompareOf<SparseQuery, SparseQuery, Metric>>(
        kSparseQuery, kSparseQuery, kMetric),
    fn<"QvFP::Compare", &CompareOf<RowQuery, RowQuery, Metric>, NoGil>(kRowQuery, kRowQuery,
                                                                      kMetric),
    fn<"QvFP::Compare", &CompareOf<RowQuery, Rows, Metric>, NoGil>(kRowQuery, kRows, kMetric),
    fn<"QvFP::Compare", &CompareOf<SparseQuery, Sparse, Metric>, NoGil>(kSparseQuery, kSparse,
                                                                       kMetric),
    fn<"QvFP::Compare", &CompareOf<CountedQuery, Counted, Metric>, NoGil>(kCountedQuery, kCounted,
                                                                         kMetric),
    fn<"QvFP::Compare", &CompareOf<DenseQuery, Dense, Metric>, NoGil>(kDenseQuery, kDense,
                                                                     kMetric),
    fn<"QvFP::Compare", &CompareOf<RowQuery, Rows, Metric, Mode>, NoGil>(kRowQuery, kRows, kMetric,
                                                                        kMode),
    fn<"QvFP::Compare", &CompareOf<CountedQuery, Counted, Metric, Options>, NoGil>(
        kCountedQuery, kCounted, kMetric, kOptions),
    fn<"QvFP::Compare", &CompareOf<RowQuery, RowQuery, Metric, Mode>, NoGil>(kRowQuery, kRowQuery,
                                                                            kMetric, kMode),
    fn<"QvFP::Compare", &CompareOf<DenseQuery, Dense, Metric, Options>, NoGil>(
        kDenseQuery, kDense, kMetric, kOptions),
    fn<"QvFP::Compare", &CompareOf<SparseQuery, Sparse, Metric, Options>, NoGil>(
        kSparseQuery, kSparse, kMetric, kOptions),
    fn<"QvFP::Compare", &CompareOf<RowQuery, Rows, Metric, Mode, Options>, NoGil>(
        kRowQuery, kRows, kMetric, kMode, kOptions));

// Tried: 4, 6, 8; 5, 3, 7, 2; 1. The whole call keeps the lock.
constexpr auto kCompareInto = QvPy::overload<"CompareInto">(
    Listed<7, 6, 4, 0, 3, 1, 5, 2>{},
    fn<"QvFP::CompareInto", &CompareIntoOf<SparseQuery, Sparse, Metric, Output, Length>>(
        kSparseQuery, kSparse, kMetric, kOutput, kLength),
    fn<"QvFP::CompareInto", &CompareIntoOf<CountedQuery, Counted, Metric, Output, Length>>(
        kCountedQuery, kCounted, kMetric, kOutput, kLength),
    fn<"QvFP::CompareInto", &CompareIntoOf<DenseQuery, Dense, Metric, Output, Length>>(
        kDenseQuery, kDense, kMetric, kOutput, kLength),
    fn<"QvFP::CompareInto",
       &CompareIntoOf<CountedQuery, Counted, Metric, Output, Length, Options>>(
        kCountedQuery, kCounted, kMetric, kOutput, kLength, kOptions),
    fn<"QvFP::CompareInto", &CompareIntoOf<SparseQuery, Sparse, Metric, Output, Length, Options>>(
        kSparseQuery, kSparse, kMetric, kOutput, kLength, kOptions),
    fn<"QvFP::CompareInto", &CompareIntoOf<DenseQuery, Dense, Metric, Output, Length, Options>>(
        kDenseQuery, kDense, kMetric, kOutput, kLength, kOptions),
    fn<"QvFP::CompareInto", &CompareIntoOf<RowQuery, Rows, Metric, Mode, Output, Length>>(
        kRowQuery, kRows, kMetric, kMode, kOutput, kLength),
    fn<"QvFP::CompareInto", &CompareIntoOf<RowQuery, Rows, Metric, Mode, Output, Length, Options>>(
        kRowQuery, kRows, kMetric, kMode, kOutput, kLength, kOptions));

// Tried: 2, 4, 6; 1, 5, 3, 8; 7.
constexpr auto kCompareIntoAddress = QvPy::overload<"CompareIntoAddress">(
    Listed<3, 0, 5, 1, 4, 2, 7, 6>{},
    fn<"QvFP::CompareIntoAddress", &CompareIntoAddressOf<DenseQuery, Dense, Metric, Address, Length>,
       NoGil>(kDenseQuery, kDense, kMetric, kAddress, kLength),
    fn<"QvFP::CompareIntoAddress",
       &CompareIntoAddressOf<CountedQuery, Counted, Metric, Address, Length>, NoGil>(
        kCountedQuery, kCounted, kMetric, kAddress, kLength),
    fn<"QvFP::CompareIntoAddress",
       &CompareIntoAddressOf<SparseQuery, Sparse, Metric, Address, Length>, NoGil>(
        kSparseQuery, kSparse, kMetric, kAddress, kLength),
    fn<"QvFP::CompareIntoAddress",
       &CompareIntoAddressOf<DenseQuery, Dense, Metric, Address, Length, Options>, NoGil>(
        kDenseQuery, kDense, kMetric, kAddress, kLength, kOptions),
    fn<"QvFP::CompareIntoAddress",
       &CompareIntoAddressOf<SparseQuery, Sparse, Metric, Address, Length, Options>, NoGil>(
        kSparseQuery, kSparse, kMetric, kAddress, kLength, kOptions),
    fn<"QvFP::CompareIntoAddress",
       &CompareIntoAddressOf<CountedQuery, Counted, Metric, Address, Length, Options>, NoGil>(
        kCountedQuery, kCounted, kMetric, kAddress, kLength, kOptions),
    fn<"QvFP::CompareIntoAddress",
       &CompareIntoAddressOf<RowQuery, Rows, Metric, Mode, Address, Length>, NoGil>(
        kRowQuery, kRows, kMetric, kMode, kAddress, kLength),
    fn<"QvFP::CompareIntoAddress",
       &CompareIntoAddressOf<RowQuery, Rows, Metric, Mode, Address, Length, Options>, NoGil>(
        kRowQuery, kRows, kMetric, kMode, kAddress, kLength, kOptions));

// Holds nine names, three operations in three output forms, each a single item that carries its
// whole overload set. That is why Table is enough here, while the descriptor and fingerprint
// groups join several tables with JoinEntries. An overload set defined above but left out of this
// list would not reach KernelEntries.
constexpr auto kEntries = QvPy::Table(kPDist, kPDistInto, kPDistIntoAddress, kCDist, kCDistInto,
                                      kCDistIntoAddress, kCompare, kCompareInto,
                                      kCompareIntoAddress);

}  // namespace

// The entries are constexpr at namespace scope, so the returned span remains valid for as long as
// the program runs.
std::span<const QvPy::Entry> KernelEntries() { return kEntries; }

}  // namespace QvFPMethods

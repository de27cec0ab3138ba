// Distances and statistics of plain numeric matrices from Python: PDist and CDist over rows
// given by address (values, an optional validity mask, rows and columns), and the column
// statistics, covariance and pseudo-inverse of such a matrix or of a batch's numeric columns.
// The data is the caller's; the bindings pass addresses on unchanged and check nothing of
// it. Every call runs without the interpreter lock.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fp/descriptors/column_statistics.h"
#include "fp/descriptors/numeric_kernels.h"
#include "python/qvfp_methods.h"
#include "python/qvfp_types.h"

namespace QvFPMethods {

namespace {

using QvPy::arg;
using QvPy::fn;
using QvPy::NoGil;

using Address = std::uint64_t;
using Count = std::size_t;
using Metric = const QvFP::Metric&;
using Policy = QvFP::DescriptorMissingPolicy;
using Options = const QvFP::BatchKernelOptions&;
using Names = const std::vector<std::string>&;

// Turns one library function into a plain function for each argument list. The bindings name A
// explicitly, and a shorter list leaves the missing trailing arguments to the library's
// declaration, which a function pointer could not do. Naming the types also keeps Metric, Options
// and Names as references; deduction would drop the reference and copy them.
template <class... A>
std::vector<double> PDistNumericOf(A... a) { return QvFP::PDistNumericAddress(a...); }
// Same forwarding for the form that returns nothing: its results go out through the extra address
// and count after the policy.
template <class... A>
void PDistNumericIntoOf(A... a) { QvFP::PDistNumericIntoAddress(a...); }
// CDist takes two row sets, each with values, mask and row count, followed by one column count for
// both. Comparing 3 rows with 2 rows of 4 columns passes the counts 3, 2 and 4.
template <class... A>
std::vector<double> CDistNumericOf(A... a) { return QvFP::CDistNumericAddress(a...); }
template <class... A>
void CDistNumericIntoOf(A... a) { QvFP::CDistNumericIntoAddress(a...); }

// These descriptors must run parallel to the template arguments of each candidate, in the same
// order and number. Values, mask and output all use kAddress, so two swapped addresses still
// compile.
constexpr auto kAddress = arg<"std::uint64_t">();
// Serves row counts, column counts and output lengths alike, so the compiler cannot notice a swap
// among them either.
constexpr auto kCount = arg<"std::size_t">();
// Metric is an alias for a const reference in this file, not the class itself as in
// qvfp_metrics.cpp, and the text spells out that reference.
constexpr auto kMetric = arg<"QvFP::Metric const &">();
constexpr auto kPolicy = arg<"QvFP::DescriptorMissingPolicy">();
constexpr auto kOptions = arg<"QvFP::BatchKernelOptions const &">();
constexpr auto kNames = arg<"std::vector< std::string,std::allocator< std::string > > const &">();

// One candidate per argument count; the message lists the longest form first.
constexpr auto kPDistNumeric = QvPy::overload<"PDistNumericAddress">(
    fn<"QvFP::PDistNumericAddress",
       &PDistNumericOf<Address, Address, Count, Count, Metric, Policy, Options, Names>, NoGil>(
        kAddress, kAddress, kCount, kCount, kMetric, kPolicy, kOptions, kNames),
    fn<"QvFP::PDistNumericAddress",
       &PDistNumericOf<Address, Address, Count, Count, Metric, Policy, Options>, NoGil>(
        kAddress, kAddress, kCount, kCount, kMetric, kPolicy, kOptions),
    fn<"QvFP::PDistNumericAddress", &PDistNumericOf<Address, Address, Count, Count, Metric, Policy>,
       NoGil>(kAddress, kAddress, kCount, kCount, kMetric, kPolicy));

// Takes 10, 9 or 8 arguments. The output address and count stand before the options because they
// are required in every form. The caller must keep input and output buffers alive and unchanged by
// other threads until the call returns, since the lock is not held.
constexpr auto kPDistNumericInto = QvPy::overload<"PDistNumericIntoAddress">(
    fn<"QvFP::PDistNumericIntoAddress",
       &PDistNumericIntoOf<Address, Address, Count, Count, Metric, Policy, Address, Count, Options,
                           Names>,
       NoGil>(kAddress, kAddress, kCount, kCount, kMetric, kPolicy, kAddress, kCount, kOptions,
              kNames),
    fn<"QvFP::PDistNumericIntoAddress",
       &PDistNumericIntoOf<Address, Address, Count, Count, Metric, Policy, Address, Count, Options>,
       NoGil>(kAddress, kAddress, kCount, kCount, kMetric, kPolicy, kAddress, kCount, kOptions),
    fn<"QvFP::PDistNumericIntoAddress",
       &PDistNumericIntoOf<Address, Address, Count, Count, Metric, Policy, Address, Count>, NoGil>(
        kAddress, kAddress, kCount, kCount, kMetric, kPolicy, kAddress, kCount));

// Takes 11, 10 or 9 arguments. Names are the last parameter, so they can be given only together
// with the options.
constexpr auto kCDistNumeric = QvPy::overload<"CDistNumericAddress">(
    fn<"QvFP::CDistNumericAddress",
       &CDistNumericOf<Address, Address, Count, Address, Address, Count, Count, Metric, Policy,
                       Options, Names>,
       NoGil>(kAddress, kAddress, kCount, kAddress, kAddress, kCount, kCount, kMetric, kPolicy,
              kOptions, kNames),
    fn<"QvFP::CDistNumericAddress",
       &CDistNumericOf<Address, Address, Count, Address, Address, Count, Count, Metric, Policy,
                       Options>,
       NoGil>(kAddress, kAddress, kCount, kAddress, kAddress, kCount, kCount, kMetric, kPolicy,
              kOptions),
    fn<"QvFP::CDistNumericAddress",
       &CDistNumericOf<Address, Address, Count, Address, Address, Count, Count, Metric, Policy>,
       NoGil>(kAddress, kAddress, kCount, kAddress, kAddress, kCount, kCount, kMetric, kPolicy));

// The CDist list with the output address and count put in after the policy: 13, 12 or 11
// arguments.
constexpr auto kCDistNumericInto = QvPy::overload<"CDistNumericIntoAddress">(
    fn<"QvFP::CDistNumericIntoAddress",
       &CDistNumericIntoOf<Address, Address, Count, Address, Address, Count, Count, Metric, Policy,
                           Address, Count, Options, Names>,
       NoGil>(kAddress, kAddress, kCount, kAddress, kAddress, kCount, kCount, kMetric, kPolicy,
              kAddress, kCount, kOptions, kNames),
    fn<"QvFP::CDistNumericIntoAddress",
       &CDistNumericIntoOf<Address, Address, Count, Address, Address, Count, Count, Metric, Policy,
                           Address, Count, Options>,
       NoGil>(kAddress, kAddress, kCount, kAddress, kAddress, kCount, kCount, kMetric, kPolicy,
              kAddress, kCount, kOptions),
    fn<"QvFP::CDistNumericIntoAddress",
       &CDistNumericIntoOf<Address, Address, Count, Address, Address, Count, Count, Metric, Policy,
                           Address, Count>,
       NoGil>(kAddress, kAddress, kCount, kAddress, kAddress, kCount, kCount, kMetric, kPolicy,
              kAddress, kCount));

using Rows = const QvFP::DescriptorBatch&;
using Selection = const QvFP::DescriptorSelection&;
using Values = const double*;
using Validity = const std::uint8_t*;

// The library overloads ColumnStatistics for a batch with a selection and for a raw matrix. The
// choice is made inside the wrapper from A, so the bindings need no cast to a signature.
template <class... A>
QvFP::DescriptorColumnStatistics StatisticsOf(A... a) { return QvFP::ColumnStatistics(a...); }
template <class... A>
QvFP::DescriptorCovariance CovarianceOf(A... a) { return QvFP::CovarianceMatrix(a...); }
template <class... A>
QvFP::DescriptorInverseCovariance InverseOf(A... a) { return QvFP::InverseCovarianceMatrix(a...); }
// Needed because the cutoff may be left out. The address forms of the statistics and the
// covariance have one argument list each and are bound directly in kEntries.
template <class... A>
QvFP::DescriptorInverseCovariance InverseAddressOf(A... a) {
  return QvFP::InverseCovarianceMatrixAddress(a...);
}

// Despite its name, this describes a whole descriptor batch; the row count of a plain matrix goes
// through kCount.
constexpr auto kRows = arg<"QvFP::DescriptorBatch const &">();
constexpr auto kSelection = arg<"QvFP::DescriptorSelection const &">();
// A typed pointer, unlike kAddress, which carries the same kind of location as an integer.
constexpr auto kValues = arg<"double const *">();
constexpr auto kValidity = arg<"std::uint8_t const *">();
constexpr auto kCutoff = arg<"double">();

// Two arguments mean a batch and four a plain matrix, so the count alone separates the candidates.
constexpr auto kStatistics = QvPy::overload<"ColumnStatistics">(
    fn<"QvFP::ColumnStatistics", &StatisticsOf<Rows, Selection>, NoGil>(kRows, kSelection),
    fn<"QvFP::ColumnStatistics", &StatisticsOf<Values, Validity, Count, Count>, NoGil>(
        kValues, kValidity, kCount, kCount));

constexpr auto kCovariance = QvPy::overload<"CovarianceMatrix">(
    fn<"QvFP::CovarianceMatrix", &CovarianceOf<Rows, Selection>, NoGil>(kRows, kSelection),
    fn<"QvFP::CovarianceMatrix", &CovarianceOf<Values, Validity, Count, Count>, NoGil>(
        kValues, kValidity, kCount, kCount));

// The optional cutoff keeps the counts distinct: 2 or 3 arguments for a batch, 4 or 5 for a
// matrix. For example, rows, selection and cutoff make three, which no matrix form accepts.
constexpr auto kInverse = QvPy::overload<"InverseCovarianceMatrix">(
    fn<"QvFP::InverseCovarianceMatrix", &InverseOf<Rows, Selection, double>, NoGil>(
        kRows, kSelection, kCutoff),
    fn<"QvFP::InverseCovarianceMatrix", &InverseOf<Rows, Selection>, NoGil>(kRows, kSelection),
    fn<"QvFP::InverseCovarianceMatrix", &InverseOf<Values, Validity, Count, Count, double>, NoGil>(
        kValues, kValidity, kCount, kCount, kCutoff),
    fn<"QvFP::InverseCovarianceMatrix", &InverseOf<Values, Validity, Count, Count>, NoGil>(
        kValues, kValidity, kCount, kCount));

constexpr auto kInverseAddress = QvPy::overload<"InverseCovarianceMatrixAddress">(
    fn<"QvFP::InverseCovarianceMatrixAddress",
       &InverseAddressOf<Address, Address, Count, Count, double>, NoGil>(kAddress, kAddress, kCount,
                                                                         kCount, kCutoff),
    fn<"QvFP::InverseCovarianceMatrixAddress", &InverseAddressOf<Address, Address, Count, Count>,
       NoGil>(kAddress, kAddress, kCount, kCount));

// NoGil is given separately to each candidate and each def, so a new row has to name it too in
// order to run without the lock.
constexpr auto kEntries = QvPy::Table(
    kPDistNumeric, kPDistNumericInto, kCDistNumeric, kCDistNumericInto, kStatistics, kCovariance,
    kInverse, kInverseAddress,
    QvPy::def<"ColumnStatisticsAddress", &QvFP::ColumnStatisticsAddress, NoGil>(kAddress, kAddress,
                                                                                kCount, kCount),
    QvPy::def<"CovarianceMatrixAddress", &QvFP::CovarianceMatrixAddress, NoGil>(kAddress, kAddress,
                                                                                kCount, kCount));

}  // namespace

// The table has static storage, so Groups() can keep this span for the life of the process.
std::span<const QvPy::Entry> NumericKernelEntries() { return kEntries; }

}  // namespace QvFPMethods

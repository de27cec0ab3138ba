// Metrics of _qvfp (_NativeMetric: twenty factories, getters, predicates and validators; no
// constructor and no setters, so a metric handed to a call without the lock cannot change),
// and the plain records the kernels take and give: run options, numeric column options,
// the numeric matrix, column statistics and the two covariance records.

#include <vector>

#include "fp/descriptors/column_statistics.h"
#include "fp/descriptors/metric.h"
#include "fp/descriptors/numeric_kernels.h"
#include "python/qvfp_descriptor_entries.h"
#include "python/qvfp_methods.h"
#include "python/qvfp_types.h"

namespace QvFPMethods {

namespace {

using QvFP::Metric;
using QvPy::arg;
using QvPy::field;
using QvPy::static_method;

// Type text of a std::vector<double> taken as an argument. It is constexpr because arg takes it as
// a template argument, and it is spelled once so that the Minkowski, StandardizedEuclidean and
// Mahalanobis rows cannot differ in spacing or allocator.
constexpr auto kDoubles = QvPy::FixedText("std::vector< double,std::allocator< double > >");

// A function pointer carries no default arguments, so the call without arguments needs a function
// of its own. The exponent is whatever the library's Minkowski() picks when called bare; no value
// is set here.
Metric MinkowskiOfTwo() { return Metric::Minkowski(); }

// Shortens the rows of factories without parameters. Factory has the exact type Metric (*)(), so a
// factory that needs arguments, such as Tversky, fails to compile here.
template <QvPy::FixedText Name, Metric (*Factory)()>
constexpr auto plain() {
  return static_method<Metric, Name, Factory>();
}

// Minkowski is overloaded in the library, so its address alone is ambiguous and QvPy::Select picks
// the signature. The three candidates take one, zero and two arguments, so the count tells them
// apart. The overload set carries the flat name with the class prefix, its candidates just the
// method name.
constexpr auto kMetricEntries = QvPy::Table(
    plain<"Euclidean", &Metric::Euclidean>(),
    plain<"Manhattan", &Metric::Manhattan>(),
    plain<"Chebyshev", &Metric::Chebyshev>(),
    QvPy::overload<"_NativeMetric_Minkowski">(
        static_method<Metric, "Minkowski", QvPy::Select<Metric (*)(double)>(&Metric::Minkowski)>(
            arg<"double">()),
        static_method<Metric, "Minkowski", &MinkowskiOfTwo>(),
        static_method<Metric, "Minkowski",
                      QvPy::Select<Metric (*)(double, std::vector<double>)>(&Metric::Minkowski)>(
            arg<"double">(), arg<kDoubles>())),
    static_method<Metric, "StandardizedEuclidean", &Metric::StandardizedEuclidean>(
        arg<kDoubles>()),
    static_method<Metric, "Mahalanobis", &Metric::Mahalanobis>(arg<kDoubles>()),
    plain<"Haversine", &Metric::Haversine>(),
    plain<"Hamming", &Metric::Hamming>(),
    plain<"Canberra", &Metric::Canberra>(),
    plain<"BrayCurtis", &Metric::BrayCurtis>(),
    plain<"Jaccard", &Metric::Jaccard>(),
    plain<"Matching", &Metric::Matching>(),
    plain<"Dice", &Metric::Dice>(),
    plain<"Kulsinski", &Metric::Kulsinski>(),
    plain<"RogersTanimoto", &Metric::RogersTanimoto>(),
    plain<"RussellRao", &Metric::RussellRao>(),
    plain<"SokalMichener", &Metric::SokalMichener>(),
    plain<"SokalSneath", &Metric::SokalSneath>(),
    plain<"Tanimoto", &Metric::Tanimoto>(),
    static_method<Metric, "Tversky", &Metric::Tversky>(arg<"double">(), arg<"double">()),
    QvPy::method<"Name", &Metric::Name>(),
    QvPy::method<"Type", &Metric::Type>(),
    QvPy::method<"Space", &Metric::Space>(),
    QvPy::method<"P", &Metric::P>(),
    QvPy::method<"Alpha", &Metric::Alpha>(),
    QvPy::method<"Beta", &Metric::Beta>(),
    QvPy::method<"Weights", &Metric::Weights>(),
    QvPy::method<"Variances", &Metric::Variances>(),
    QvPy::method<"InverseCovariance", &Metric::InverseCovariance>(),
    QvPy::method<"IsSymmetric", &Metric::IsSymmetric>(),
    QvPy::method<"HasZeroSelfDistance", &Metric::HasZeroSelfDistance>(),
    QvPy::method<"SatisfiesTriangleInequality", &Metric::SatisfiesTriangleInequality>(),
    QvPy::method<"ValidateForPDist", &Metric::ValidateForPDist>(),
    QvPy::method<"ValidateAsDistanceMetric", &Metric::ValidateAsDistanceMetric>(),
    registered_class_entries<Metric>());

using QvFP::BatchKernelOptions;
using QvFP::DescriptorColumnStatistics;
using QvFP::DescriptorCovariance;
using QvFP::DescriptorInverseCovariance;
using QvFP::DescriptorNumericMatrix;
using QvFP::DescriptorNumericOptions;

// Type text of a vector field, in pointer form, unlike kDoubles, which describes an argument. The
// Morgan option count_bounds uses the same form for its view of the record's own vector.
constexpr auto kDoubleField = QvPy::FixedText("std::vector< double,std::allocator< double > > *");
constexpr auto kStringField =
    QvPy::FixedText("std::vector< std::string,std::allocator< std::string > > *");

// Each field row joins a member pointer, a Python name and a type text written by hand, so a
// change to a member's type needs its text changed here too. The name columns means a selection in
// DescriptorNumericOptions but a count in DescriptorNumericMatrix. DescriptorNumericOptions ends
// in registered_class_entries, while the other five records list a constructor and class_entries.
constexpr auto kRecordEntries = QvPy::Table(
    field<&BatchKernelOptions::num_threads, "num_threads", "std::size_t">(),
    field<&BatchKernelOptions::chunk_size, "chunk_size", "std::size_t">(),
    QvPy::ctor<BatchKernelOptions>(),
    QvPy::class_entries<BatchKernelOptions>(),
    field<&DescriptorNumericOptions::columns, "columns", "QvFP::DescriptorSelection *">(),
    field<&DescriptorNumericOptions::missing, "missing", "QvFP::DescriptorMissingPolicy">(),
    registered_class_entries<DescriptorNumericOptions>(),
    field<&DescriptorNumericMatrix::values, "values", kDoubleField>(),
    field<&DescriptorNumericMatrix::validity, "validity",
          "std::vector< std::uint8_t,std::allocator< std::uint8_t > > *">(),
    field<&DescriptorNumericMatrix::names, "names", kStringField>(),
    field<&DescriptorNumericMatrix::rows, "rows", "std::size_t">(),
    field<&DescriptorNumericMatrix::columns, "columns", "std::size_t">(),
    QvPy::ctor<DescriptorNumericMatrix>(),
    QvPy::class_entries<DescriptorNumericMatrix>(),
    field<&DescriptorColumnStatistics::names, "names", kStringField>(),
    field<&DescriptorColumnStatistics::mean, "mean", kDoubleField>(),
    field<&DescriptorColumnStatistics::variance, "variance", kDoubleField>(),
    field<&DescriptorColumnStatistics::minimum, "minimum", kDoubleField>(),
    field<&DescriptorColumnStatistics::maximum, "maximum", kDoubleField>(),
    field<&DescriptorColumnStatistics::present_count, "present_count",
          "std::vector< std::uint64_t,std::allocator< std::uint64_t > > *">(),
    QvPy::ctor<DescriptorColumnStatistics>(),
    QvPy::class_entries<DescriptorColumnStatistics>(),
    field<&DescriptorCovariance::matrix, "matrix", kDoubleField>(),
    field<&DescriptorCovariance::row_count, "row_count", "std::uint64_t">(),
    QvPy::ctor<DescriptorCovariance>(),
    QvPy::class_entries<DescriptorCovariance>(),
    field<&DescriptorInverseCovariance::matrix, "matrix", kDoubleField>(),
    field<&DescriptorInverseCovariance::row_count, "row_count", "std::uint64_t">(),
    field<&DescriptorInverseCovariance::rank, "rank", "std::size_t">(),
    QvPy::ctor<DescriptorInverseCovariance>(),
    QvPy::class_entries<DescriptorInverseCovariance>());

// Joined at compile time into one table, because a binding file hands Groups() a single span.
constexpr auto kEntries = QvPy::JoinEntries(kMetricEntries, kRecordEntries);

}  // namespace

// The span points into kEntries, which has static storage, so it stays valid after the return.
// Groups() calls this once, while it builds its static array.
std::span<const QvPy::Entry> MetricEntries() { return kEntries; }

}  // namespace QvFPMethods

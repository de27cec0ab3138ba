/*
 * Computes distances between rows of numeric matrices, across two matrices (cdist) or over the
 * pairs i < j of one (pdist). The entry points for batches and raw addresses resolve their input
 * to row-major values and optional masks, then call cdist_numeric_impl or pdist_numeric_impl.
 * These check the metric, whiten the rows for StandardizedEuclidean and Mahalanobis so that plain
 * Euclidean distance remains, and split the flat output among threads. PairEvaluator fills each
 * run of output, through NumericPanels or pair by pair. prepare_numeric_metric must come before
 * compute_whitening_factor, which indexes the metric's arrays without testing their sizes.
 */
#include "fp/descriptors/numeric_kernels.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>

#include "fp/descriptors/fingerprint_kernels.h"
#include "fp/descriptors/metric_family.h"
#include "fp/descriptors/numeric_panels.h"
#include "fp/descriptors/symmetric_eigen.h"

namespace QvFP {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Scales the tolerance for slightly negative eigenvalues in compute_whitening_factor.
constexpr double kEpsilon = 2.220446049250313e-16;  // 2^-52
// Above this the panel copy of a matrix is not worth its memory; pairs are then evaluated
// one by one.
constexpr std::size_t kMaxPanelValues = std::size_t{1} << 25;

[[noreturn]] void Fail(const std::string& message) { throw std::invalid_argument(message); }

bool IsWhitened(const Metric& metric) {
  return metric.Name() == MetricName::StandardizedEuclidean ||
         metric.Name() == MetricName::Mahalanobis;
}

// Tests by division because the product itself would wrap; a of 0 is excluded first, as it cannot
// overflow and would divide by zero.
bool Overflows(std::size_t a, std::size_t b) {
  return a != 0 && b > std::numeric_limits<std::size_t>::max() / a;
}

// The length must match exactly, not merely suffice. A null output passes when no values are
// expected.
void CheckOutput(std::size_t expected, const double* output, std::size_t output_length) {
  if (output_length != expected) Fail("Output length does not match requested comparison shape.");
  if (expected != 0 && output == nullptr)
    Fail("Output pointer cannot be null for non-empty comparison output.");
}

// Euclidean or Manhattan over complete rows: the only cases the panels serve.
std::optional<bool> PanelSquared(const Metric& metric, RowDistanceFn evaluator,
                                 std::size_t columns) {
  // The result doubles as the flag handed to NumericPanels: true for squared differences, false
  // for absolute ones, and empty when pairs must go through the row evaluator.
  if (evaluator != row_distance_complete || columns == 0) return std::nullopt;
  switch (metric.Name()) {
    case MetricName::Euclidean: return true;
    case MetricName::Manhattan: return false;
    // Unweighted Minkowski with P of 2 or 1 is Euclidean or Manhattan, so it can use the panels
    // too. The comparison is exact: a P of 2.0000001 goes pair by pair.
    case MetricName::Minkowski:
      if (metric.Weights().empty() && metric.P() == 2.0) return true;
      if (metric.Weights().empty() && metric.P() == 1.0) return false;
      return std::nullopt;
    default: return std::nullopt;
  }
}

// One matrix as the pair evaluation reads it: after whitening when the metric needs it.
struct PreparedRows {
  // Points at the caller's buffer, or into whitened.values of this same struct. A move keeps that
  // heap buffer and so the pointer, but a copy would leave the pointer aimed at the source's
  // buffer.
  const double* values;
  const std::uint8_t* mask;
  std::vector<std::uint8_t> row_valid;  // whitened rows only
  WhitenedRows whitened;
};

PreparedRows Prepare(const double* values, const std::uint8_t* mask, std::size_t rows,
                     std::size_t columns, const WhiteningFactor* factor) {
  PreparedRows prepared{values, mask, {}, {}};
  if (factor == nullptr) return prepared;
  prepared.whitened = whiten_rows(values, mask, rows, columns, *factor);
  prepared.values = prepared.whitened.values.data();
  // Missing cells are now recorded by row in row_valid, since a whitened cell no longer stands for
  // one input column.
  prepared.mask = nullptr;
  prepared.row_valid = std::move(prepared.whitened.row_valid);
  return prepared;
}

// Evaluates (first row i, second rows [j, j + count)) into output, by panels when they serve.
class PairEvaluator {
 public:
  // first, second and metric are kept by reference and must outlive the evaluator. The panels are
  // built from the second matrix alone, so first may have a different row count.
  PairEvaluator(const PreparedRows& first, const PreparedRows& second, std::size_t second_rows,
                std::size_t columns, const Metric& metric, DescriptorMissingPolicy policy,
                bool whitened)
      : first_(first), second_(second), columns_(columns), metric_(metric),
        whitened_(whitened) {
    // After whitening, the metric's own parameters are already inside the rows, so weights and
    // evaluator are chosen for plain Euclidean.
    const Metric& evaluated = whitened ? euclidean_ : metric;
    // A mask on either side is enough to ask for a mask-aware evaluator. Whitened rows carry no
    // mask, so the missing policy plays no part for them here.
    evaluator_ = whitened ? row_distance_complete
                          : select_row_distance(policy, first.mask != nullptr ||
                                                            second.mask != nullptr,
                                                uses_general_minkowski(metric));
    total_weight_ = total_column_weight(evaluated, columns);
    squared_ = PanelSquared(evaluated, evaluator_, columns);
    // The overflow test must come first, or a wrapped product could pass the size limit. The limit
    // is 2^25 = 33554432 values, so with 8 columns up to 4194304 rows get panels.
    if (squared_ && !Overflows(second_rows, columns) &&
        second_rows * columns <= kMaxPanelValues)
      panels_ = std::make_unique<NumericPanels>(second.values, second_rows, columns);
  }

  // Writes count distances to output[0] onwards, so the caller passes a pointer already moved to
  // its place. It changes no member, which lets threads share one evaluator. j + count must not
  // exceed the second matrix's row count.
  void Segment(std::size_t i, std::size_t j, std::size_t count, double* output) const {
    const double* row = first_.values + i * columns_;
    if (panels_) {
      panels_->Distances(row, j, count, *squared_, output);
    } else {
      const Metric& evaluated = whitened_ ? euclidean_ : metric_;
      // Each side's mask is tested separately, because one matrix may have a mask and the other
      // none.
      const std::uint8_t* mask = first_.mask ? first_.mask + i * columns_ : nullptr;
      for (std::size_t t = 0; t < count; ++t) {
        const std::size_t r = j + t;
        output[t] = evaluator_(row, mask, second_.values + r * columns_,
                               second_.mask ? second_.mask + r * columns_ : nullptr, columns_,
                               evaluated, total_weight_);
      }
    }
    if (whitened_) {
      // A whitened row with an absent cell is NaN against everything.
      const bool firstValid = first_.row_valid[i] != 0;
      // Runs after the distances because whiten_rows transforms rows with missing cells too, and
      // their numbers must not reach the output. An invalid first row turns the whole segment into
      // NaN.
      for (std::size_t t = 0; t < count; ++t)
        if (!firstValid || second_.row_valid[j + t] == 0) output[t] = kNaN;
    }
  }

 private:
  const PreparedRows& first_;
  const PreparedRows& second_;
  std::size_t columns_;
  const Metric& metric_;
  // Stands in for metric_ when the rows are whitened.
  const Metric euclidean_ = Metric::Euclidean();
  bool whitened_;
  RowDistanceFn evaluator_;
  double total_weight_;
  std::optional<bool> squared_;
  // Null when the pair does not qualify for panels or the second matrix is too large; Segment then
  // loops over the row evaluator.
  std::unique_ptr<NumericPanels> panels_;
};

// The factor to whiten with, or null when the metric needs none.
const WhiteningFactor* FactorFor(const Metric& metric, std::size_t columns,
                                 const WhiteningFactor* supplied, WhiteningFactor& computed) {
  // Tested before the supplied factor, so the empty one that make_whitening_factor returns for
  // other metrics is ignored instead of being applied.
  if (!IsWhitened(metric)) return nullptr;
  if (supplied != nullptr) return supplied;
  // The returned pointer refers to the caller's variable, which therefore has to live as long as
  // the evaluation.
  computed = compute_whitening_factor(metric, columns);
  return &computed;
}

// Zero is refused even when the matrix has no rows, so callers need a nonzero address for an empty
// matrix too.
const double* ValuesAt(std::uint64_t address, const char* which) {
  if (address == 0) Fail(std::string(which) + " address must not be zero.");
  return reinterpret_cast<const double*>(static_cast<std::uintptr_t>(address));
}

// Unlike the value buffers, a mask may have address zero, which stands for no mask.
const std::uint8_t* MaskAt(std::uint64_t address) {
  return reinterpret_cast<const std::uint8_t*>(static_cast<std::uintptr_t>(address));
}

// Stricter than CheckOutput, which accepts a null pointer for an empty result.
double* OutputAt(std::uint64_t address) {
  if (address == 0) Fail("The output buffer address must not be zero.");
  return reinterpret_cast<double*>(static_cast<std::uintptr_t>(address));
}

void CheckNames(const std::vector<std::string>& names, std::size_t columns) {
  if (!names.empty() && names.size() != columns)
    Fail("The column name count must match the compared column count.");
}

// Turns an empty list into null, so that error messages fall back to column indices. The pointer
// refers to the caller's vector.
const std::vector<std::string>* NamesOrNull(const std::vector<std::string>& names) {
  return names.empty() ? nullptr : &names;
}

// A batch matrix whose mask is all present is passed without one: same distances, and the
// complete evaluator (or the panels) instead of the propagating one.
struct BatchMatrix {
  DescriptorNumericMatrix matrix;
  const double* values() const { return matrix.values.empty() ? nullptr : matrix.values.data(); }
  const std::uint8_t* mask() const {
    // Scans the whole validity array on each call. An empty array counts as complete, so it also
    // yields null.
    const bool complete = std::all_of(matrix.validity.begin(), matrix.validity.end(),
                                      [](std::uint8_t v) { return v != 0; });
    return complete ? nullptr : matrix.validity.data();
  }
};

BatchMatrix MatrixOf(const DescriptorBatch& batch, const DescriptorSelection& selection) {
  return {batch.ToNumericMatrix(selection)};
}

// Compares identifiers and not schema pointers, so separately built schemas with the same
// identifier are accepted.
void CheckSameSchema(const DescriptorBatch& a, const DescriptorBatch& b) {
  const std::string& second = b.Schema()->SchemaId();
  const std::string& first = a.Schema()->SchemaId();
  if (first != second)
    Fail("Descriptor batches must share a schema identifier for numeric comparison.");
}

// The names are compared in order as well as in content, because column c of one matrix is
// subtracted from column c of the other.
void CheckSameNames(const BatchMatrix& a, const BatchMatrix& b) {
  if (a.matrix.names != b.matrix.names)
    Fail("The column selection must resolve identically against both descriptor batches.");
}

}  // namespace

std::string numeric_column_label(const std::vector<std::string>* names, std::size_t index) {
  // Gives 'logp' for a named column and index 3 for an unnamed one, or for an index past the end
  // of the names.
  if (names != nullptr && index < names->size()) return "'" + (*names)[index] + "'";
  return "index " + std::to_string(index);
}

// Checks that the metric fits the column count, and throws std::invalid_argument otherwise. The
// kernels call it themselves; the functions that return a vector also call it earlier, because
// they compute the factor before entering the kernel.
void prepare_numeric_metric(const Metric& metric, DescriptorMissingPolicy policy,
                            std::size_t columns, const std::vector<std::string>* names) {
  // Fail does not return, so the rejecting cases do not fall through into one another.
  switch (metric_family(metric.Name())) {
    case MetricFamily::Numeric: return;
    case MetricFamily::Haversine: Fail("Haversine is not valid for numeric descriptor comparison.");
    case MetricFamily::Set: Fail("Boolean metrics are not valid for numeric descriptor comparison.");
    case MetricFamily::Unsupported: Fail("Metric is not valid for numeric descriptor comparison.");
    case MetricFamily::Difference: break;
  }
  if (metric.Name() == MetricName::Minkowski) {
    // Empty weights mean an unweighted metric and fit any column count.
    if (!metric.Weights().empty() && metric.Weights().size() != columns)
      Fail("Minkowski weights length must match the selected column count.");
    return;
  }
  // StandardizedEuclidean and Mahalanobis.
  if (policy == DescriptorMissingPolicy::Ignore)
    Fail("The Ignore missing-value policy is not valid for Standardized Euclidean or "
         "Mahalanobis, because their pre-transform mixes columns.");
  // The square of the column count is used below as the expected matrix size and later as the
  // factor's size, so it must not wrap.
  if (Overflows(columns, columns)) Fail("Pre-transform column count is too large to index.");
  if (metric.Name() == MetricName::StandardizedEuclidean) {
    if (metric.Variances().size() != columns)
      Fail("Standardized Euclidean variance count must match the selected column count.");
    for (std::size_t i = 0; i < columns; ++i) {
      const double variance = metric.Variances()[i];
      // Zero has to be refused because the factor is 1 / sqrt(variance), which would become
      // infinite.
      if (!std::isfinite(variance) || !(variance > 0.0))
        Fail("Standardized Euclidean variance for column " + numeric_column_label(names, i) +
             " must be finite and strictly positive.");
    }
    return;
  }
  if (metric.InverseCovariance().size() != columns * columns)
    Fail("Mahalanobis inverse covariance must be square in the selected column count.");
  for (const double value : metric.InverseCovariance())
    if (!std::isfinite(value)) Fail("Mahalanobis inverse covariance entries must be finite.");
}

// Finds W such that W times its transpose equals the inverse covariance. Multiplying row
// differences by the transpose of W then gives vectors whose Euclidean length is the Mahalanobis
// distance. For StandardizedEuclidean W is diagonal and only its diagonal is stored.
WhiteningFactor compute_whitening_factor(const Metric& metric, std::size_t columns) {
  WhiteningFactor whitening;
  const std::size_t n = columns;
  if (metric.Name() == MetricName::StandardizedEuclidean) {
    whitening.diagonal = true;
    whitening.factor.resize(n);
    // A variance of 4 gives a factor of 0.5, so a difference of 6 in that column counts as 3.
    for (std::size_t i = 0; i < n; ++i) whitening.factor[i] = 1.0 / std::sqrt(metric.Variances()[i]);
    return whitening;
  }
  const std::vector<double>& vi = metric.InverseCovariance();
  std::vector<double> s(n * n);
  double largest = 0.0;
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < n; ++j) {
      const double upper = vi[i * n + j], lower = vi[j * n + i];
      // Replaces the matrix by its symmetric part, which leaves the quadratic form unchanged:
      // entries 1 and 3 both become 2. Halving before adding keeps two huge entries from
      // overflowing, and equal entries are taken over without rounding.
      s[i * n + j] = upper == lower ? upper : 0.5 * lower + 0.5 * upper;
      largest = std::max(largest, std::fabs(s[i * n + j]));
    }
  int exponent = 0;
  if (largest > 0.0) {
    // Scales the matrix by a power of two so that its largest entry lies in [0.5, 1), which keeps
    // the decomposition away from overflow and underflow. A largest entry of 12 is 0.75 * 2^4, so
    // exponent is 4. A zero matrix keeps exponent 0.
    std::frexp(largest, &exponent);
    for (double& value : s) value = std::ldexp(value, -exponent);
  }
  SymmetricEigenResult eigen = symmetric_eigen_decomposition(std::move(s), n);
  // Numerical failure is a std::runtime_error, while unsuitable input is reported through Fail as
  // std::invalid_argument.
  if (!eigen.converged) throw std::runtime_error("Symmetric eigendecomposition did not converge.");
  double largestEigenvalue = 0.0;
  for (const double lambda : eigen.eigenvalues)
    largestEigenvalue = std::max(largestEigenvalue, std::fabs(lambda));
  // Rounding can push a zero eigenvalue slightly below zero. With n = 4 and a largest magnitude of
  // 1 the tolerance is about 8.9e-16, so -5e-16 is accepted and later clipped to 0, while -1e-12
  // is rejected.
  const double tolerance = static_cast<double>(n) * kEpsilon * largestEigenvalue;
  whitening.factor.assign(n * n, 0.0);
  for (std::size_t i = 0; i < n; ++i) {
    const double lambda = eigen.eigenvalues[i];
    if (lambda < -tolerance)
      Fail("Mahalanobis inverse covariance must be positive semidefinite.");
    // sqrt(mu * 2^e) without leaving the exponent range: C++ division and remainder
    // truncate toward zero, so an odd e moves one factor of two inside the root.
    const double mu = std::max(lambda, 0.0);
    // Undoes the scaling by 2^-exponent on the root. Exponent 5 gives sqrt(mu * 2) * 4 = sqrt(mu *
    // 32), and exponent -3 gives sqrt(mu / 2) / 2 = sqrt(mu / 8).
    const double root = std::ldexp(std::sqrt(std::ldexp(mu, exponent % 2)), exponent / 2);
    // Column i of the factor is eigenvector i times its root. A clipped eigenvalue leaves a zero
    // column, so differences along that direction add nothing to the distance.
    for (std::size_t k = 0; k < n; ++k)
      whitening.factor[k * n + i] = root * eigen.eigenvectors[k * n + i];
  }
  return whitening;
}

// Lets callers prepare a factor without knowing the metric: those that need none get an empty one.
// The metric must have passed prepare_numeric_metric for the same column count.
WhiteningFactor make_whitening_factor(const Metric& metric, std::size_t columns) {
  if (!IsWhitened(metric)) return {};
  return compute_whitening_factor(metric, columns);
}

WhitenedRows whiten_rows(const double* values, const std::uint8_t* mask, std::size_t rows,
                         std::size_t columns, const WhiteningFactor& factor) {
  WhitenedRows whitened;
  // The zeros matter, because the full-matrix branch adds into the row instead of assigning.
  whitened.values.assign(rows * columns, 0.0);
  whitened.row_valid.assign(rows, 1);
  for (std::size_t r = 0; r < rows; ++r) {
    const double* x = values + r * columns;
    double* y = whitened.values.data() + r * columns;
    // One missing cell invalidates the whole row, since in the full-matrix case each output value
    // draws on every input column. The row is still transformed, and Segment overwrites its
    // distances with NaN.
    if (mask != nullptr)
      for (std::size_t c = 0; c < columns; ++c)
        if (mask[r * columns + c] == 0) whitened.row_valid[r] = 0;
    // The diagonal form stores one multiplier per column, not a matrix, so it needs its own
    // branch.
    if (factor.diagonal) {
      for (std::size_t k = 0; k < columns; ++k) y[k] = x[k] * factor.factor[k];
    } else if (!factor.factor.empty()) {
      // y_k = sum over l ascending of W(l, k) x_l, with l outermost so W is read by rows.
      for (std::size_t l = 0; l < columns; ++l) {
        const double xl = x[l];
        const double* w = factor.factor.data() + l * columns;
        for (std::size_t k = 0; k < columns; ++k) y[k] += w[k] * xl;
      }
    }
  }
  return whitened;
}

void cdist_numeric_impl(const double* first_values, const std::uint8_t* first_mask,
                        std::size_t first_rows, const double* second_values,
                        const std::uint8_t* second_mask, std::size_t second_rows,
                        std::size_t columns, const Metric& metric, DescriptorMissingPolicy policy,
                        double* output, std::size_t output_length,
                        const BatchKernelOptions& kernel_options,
                        const std::vector<std::string>* names, const WhiteningFactor* factor) {
  prepare_numeric_metric(metric, policy, columns, names);
  // Must precede the multiplication, or a wrapped total could match a short output buffer.
  if (Overflows(first_rows, second_rows)) Fail("CDist output size is too large.");
  const std::size_t total = first_rows * second_rows;
  CheckOutput(total, output, output_length);
  // Also protects the division by second_rows in the chunk body. No factor is computed in this
  // case.
  if (total == 0) return;
  WhiteningFactor computed;
  const WhiteningFactor* whitening = FactorFor(metric, columns, factor, computed);
  const PreparedRows first = Prepare(first_values, first_mask, first_rows, columns, whitening);
  const PreparedRows second = Prepare(second_values, second_mask, second_rows, columns, whitening);
  const PairEvaluator evaluator(first, second, second_rows, columns, metric, policy,
                                whitening != nullptr);
  // The range is the flat output index, first row times second_rows plus second row, so a chunk
  // may begin and end in the middle of a row.
  run_parallel_range(0, total, kernel_options.chunk_size, kernel_options.num_threads,
                     [&](std::size_t begin, std::size_t end) {
                       std::size_t i = begin / second_rows, j = begin % second_rows;
                       // Splits the chunk at row ends. With 5 second rows and the chunk [7, 13),
                       // it starts at i = 1, j = 2 and writes 3 values at 7, then 3 values at 10
                       // for i = 2, j = 0. k advances inside the body, before the loop header
                       // moves to the next row.
                       for (std::size_t k = begin; k < end; ++i, j = 0) {
                         const std::size_t count = std::min(second_rows - j, end - k);
                         evaluator.Segment(i, j, count, output + k);
                         k += count;
                       }
                     });
}

void pdist_numeric_impl(const double* values, const std::uint8_t* mask, std::size_t rows,
                        std::size_t columns, const Metric& metric, DescriptorMissingPolicy policy,
                        double* output, std::size_t output_length,
                        const BatchKernelOptions& kernel_options,
                        const std::vector<std::string>* names, const WhiteningFactor* factor) {
  prepare_numeric_metric(metric, policy, columns, names);
  const std::size_t total = pairwise_output_size(rows);
  CheckOutput(total, output, output_length);
  if (total == 0) return;
  WhiteningFactor computed;
  const WhiteningFactor* whitening = FactorFor(metric, columns, factor, computed);
  const PreparedRows prepared = Prepare(values, mask, rows, columns, whitening);
  // Both sides are the same prepared matrix, so whitening is done once.
  const PairEvaluator evaluator(prepared, prepared, rows, columns, metric, policy,
                                whitening != nullptr);
  run_parallel_range(0, total, kernel_options.chunk_size, kernel_options.num_threads,
                     [&](std::size_t begin, std::size_t end) {
                       auto [i, j] = condensed_index_to_pair(begin, rows);
                       // The output lists the pairs i < j row by row. For 4 rows and the chunk [2,
                       // 5), it starts at pair (0, 3) and writes 1 value, then moves to (1, 2) and
                       // writes 2 values at index 3. The step sets j after i has grown, so j
                       // starts just right of the diagonal.
                       for (std::size_t k = begin; k < end; ++i, j = i + 1) {
                         const std::size_t count = std::min(rows - j, end - k);
                         evaluator.Segment(i, j, count, output + k);
                         k += count;
                       }
                     });
}

std::vector<double> CDist(const DescriptorBatch& a, const DescriptorBatch& b, const Metric& metric,
                          const DescriptorNumericOptions& options,
                          const BatchKernelOptions& kernel_options) {
  CheckSameSchema(a, b);
  const BatchMatrix first = MatrixOf(a, options.columns);
  const BatchMatrix second = MatrixOf(b, options.columns);
  CheckSameNames(first, second);
  const std::size_t columns = first.matrix.columns;
  prepare_numeric_metric(metric, options.missing, columns, &first.matrix.names);
  // Computed before the output is allocated, so an unsuitable inverse covariance throws first,
  // even when a batch is empty.
  const WhiteningFactor factor = make_whitening_factor(metric, columns);
  std::vector<double> output(cross_output_size(a.Size(), b.Size()), 0.0);
  // The pointers refer into first and second, which stay alive until the call returns. The factor
  // is passed on so that it is not computed twice.
  cdist_numeric_impl(first.values(), first.mask(), first.matrix.rows, second.values(),
                     second.mask(), second.matrix.rows, columns, metric, options.missing,
                     output.data(), output.size(), kernel_options, &first.matrix.names, &factor);
  return output;
}

void CDistInto(const DescriptorBatch& a, const DescriptorBatch& b, const Metric& metric,
               const DescriptorNumericOptions& options, double* output, std::size_t output_length,
               const BatchKernelOptions& kernel_options) {
  CheckSameSchema(a, b);
  const BatchMatrix first = MatrixOf(a, options.columns);
  const BatchMatrix second = MatrixOf(b, options.columns);
  CheckSameNames(first, second);
  // The null factor makes the kernel compute its own, after it has checked the output length; an
  // empty result returns without computing one.
  cdist_numeric_impl(first.values(), first.mask(), first.matrix.rows, second.values(),
                     second.mask(), second.matrix.rows, first.matrix.columns, metric,
                     options.missing, output, output_length, kernel_options, &first.matrix.names,
                     nullptr);
}

std::vector<double> PDist(const DescriptorBatch& batch, const Metric& metric,
                          const DescriptorNumericOptions& options,
                          const BatchKernelOptions& kernel_options) {
  const BatchMatrix matrix = MatrixOf(batch, options.columns);
  const std::size_t columns = matrix.matrix.columns;
  prepare_numeric_metric(metric, options.missing, columns, &matrix.matrix.names);
  const WhiteningFactor factor = make_whitening_factor(metric, columns);
  std::vector<double> output(pairwise_output_size(matrix.matrix.rows), 0.0);
  // Missing cells reach the kernel as a mask only if there are some, since mask() returns null for
  // a complete matrix.
  pdist_numeric_impl(matrix.values(), matrix.mask(), matrix.matrix.rows, columns, metric,
                     options.missing, output.data(), output.size(), kernel_options,
                     &matrix.matrix.names, &factor);
  return output;
}

void PDistInto(const DescriptorBatch& batch, const Metric& metric,
               const DescriptorNumericOptions& options, double* output, std::size_t output_length,
               const BatchKernelOptions& kernel_options) {
  const BatchMatrix matrix = MatrixOf(batch, options.columns);
  pdist_numeric_impl(matrix.values(), matrix.mask(), matrix.matrix.rows, matrix.matrix.columns,
                     metric, options.missing, output, output_length, kernel_options,
                     &matrix.matrix.names, nullptr);
}

std::vector<double> CDistNumericAddress(std::uint64_t first_values, std::uint64_t first_mask,
                                        std::size_t first_rows, std::uint64_t second_values,
                                        std::uint64_t second_mask, std::size_t second_rows,
                                        std::size_t columns, const Metric& metric,
                                        DescriptorMissingPolicy policy,
                                        const BatchKernelOptions& kernel_options,
                                        const std::vector<std::string>& names) {
  // Comes before the names are used, so a later error message cannot label a column from a list of
  // the wrong length.
  CheckNames(names, columns);
  const double* first = ValuesAt(first_values, "The first value buffer");
  const double* second = ValuesAt(second_values, "The second value buffer");
  prepare_numeric_metric(metric, policy, columns, NamesOrNull(names));
  const WhiteningFactor factor = make_whitening_factor(metric, columns);
  std::vector<double> output(cross_output_size(first_rows, second_rows), 0.0);
  // The mask is not scanned as in BatchMatrix: a nonzero address is passed on as a mask even when
  // it marks all cells present.
  cdist_numeric_impl(first, MaskAt(first_mask), first_rows, second, MaskAt(second_mask),
                     second_rows, columns, metric, policy, output.data(), output.size(),
                     kernel_options, NamesOrNull(names), &factor);
  return output;
}

void CDistNumericIntoAddress(std::uint64_t first_values, std::uint64_t first_mask,
                             std::size_t first_rows, std::uint64_t second_values,
                             std::uint64_t second_mask, std::size_t second_rows,
                             std::size_t columns, const Metric& metric,
                             DescriptorMissingPolicy policy, std::uint64_t output,
                             std::size_t output_length, const BatchKernelOptions& kernel_options,
                             const std::vector<std::string>& names) {
  CheckNames(names, columns);
  const double* first = ValuesAt(first_values, "The first value buffer");
  const double* second = ValuesAt(second_values, "The second value buffer");
  double* out = OutputAt(output);
  // Writes straight into the caller's buffer, which must hold first_rows * second_rows doubles;
  // output_length is checked against that product before the first write.
  cdist_numeric_impl(first, MaskAt(first_mask), first_rows, second, MaskAt(second_mask),
                     second_rows, columns, metric, policy, out, output_length, kernel_options,
                     NamesOrNull(names), nullptr);
}

std::vector<double> PDistNumericAddress(std::uint64_t values, std::uint64_t mask, std::size_t rows,
                                        std::size_t columns, const Metric& metric,
                                        DescriptorMissingPolicy policy,
                                        const BatchKernelOptions& kernel_options,
                                        const std::vector<std::string>& names) {
  CheckNames(names, columns);
  const double* matrix = ValuesAt(values, "The value buffer");
  // Required before make_whitening_factor, which reads as many variances or matrix entries as the
  // column count implies.
  prepare_numeric_metric(metric, policy, columns, NamesOrNull(names));
  const WhiteningFactor factor = make_whitening_factor(metric, columns);
  std::vector<double> output(pairwise_output_size(rows), 0.0);
  pdist_numeric_impl(matrix, MaskAt(mask), rows, columns, metric, policy, output.data(),
                     output.size(), kernel_options, NamesOrNull(names), &factor);
  return output;
}

void PDistNumericIntoAddress(std::uint64_t values, std::uint64_t mask, std::size_t rows,
                             std::size_t columns, const Metric& metric,
                             DescriptorMissingPolicy policy, std::uint64_t output,
                             std::size_t output_length, const BatchKernelOptions& kernel_options,
                             const std::vector<std::string>& names) {
  CheckNames(names, columns);
  const double* matrix = ValuesAt(values, "The value buffer");
  double* out = OutputAt(output);
  // output_length must equal the number of row pairs, such as 6 for 4 rows, and not the size of a
  // square matrix.
  pdist_numeric_impl(matrix, MaskAt(mask), rows, columns, metric, policy, out, output_length,
                     kernel_options, NamesOrNull(names), nullptr);
}

}  // namespace QvFP

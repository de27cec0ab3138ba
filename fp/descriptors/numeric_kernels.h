// Cross (row-major) and condensed pairwise distances over numeric descriptor columns: from
// two schema-backed batches and a column selection, or from raw row-major matrices given by
// address. The metric is validated for numeric use; StandardizedEuclidean and Mahalanobis
// rows are whitened once so every pair is a plain Euclidean distance.

#ifndef QV_FP_DESCRIPTORS_NUMERIC_KERNELS_H
#define QV_FP_DESCRIPTORS_NUMERIC_KERNELS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fp/descriptors/descriptor_batch.h"
#include "fp/descriptors/descriptor_selection.h"
#include "fp/descriptors/metric.h"
#include "fp/descriptors/numeric_row_distance.h"
#include "fp/descriptors/range_runner.h"

namespace QvFP {

struct DescriptorNumericOptions {
  DescriptorSelection columns = DescriptorSelection::Indices({});  // scalar Bool, Int or Float
  DescriptorMissingPolicy missing = DescriptorMissingPolicy::Propagate;
};

// The pre-transform of one call: empty for metrics that need none, per-column multipliers in
// the diagonal form, the n x n matrix W (row-major, whitened row = W^T x) in the full form.
struct WhiteningFactor {
  std::vector<double> factor;
  bool diagonal = false;
};

struct WhitenedRows {
  std::vector<double> values;
  std::vector<std::uint8_t> row_valid;  // 1 when every cell of the row is present
};

std::vector<double> CDist(const DescriptorBatch& a, const DescriptorBatch& b, const Metric& metric,
                          const DescriptorNumericOptions& options,
                          const BatchKernelOptions& kernel_options = {});
void CDistInto(const DescriptorBatch& a, const DescriptorBatch& b, const Metric& metric,
               const DescriptorNumericOptions& options, double* output, std::size_t output_length,
               const BatchKernelOptions& kernel_options = {});
std::vector<double> PDist(const DescriptorBatch& batch, const Metric& metric,
                          const DescriptorNumericOptions& options,
                          const BatchKernelOptions& kernel_options = {});
void PDistInto(const DescriptorBatch& batch, const Metric& metric,
               const DescriptorNumericOptions& options, double* output, std::size_t output_length,
               const BatchKernelOptions& kernel_options = {});

// Raw matrices by address (the Python layer derives them from buffers it holds). A mask
// address of 0 means every cell is present; names, when given, label columns in messages.
std::vector<double> CDistNumericAddress(std::uint64_t first_values, std::uint64_t first_mask,
                                        std::size_t first_rows, std::uint64_t second_values,
                                        std::uint64_t second_mask, std::size_t second_rows,
                                        std::size_t columns, const Metric& metric,
                                        DescriptorMissingPolicy policy,
                                        const BatchKernelOptions& kernel_options = {},
                                        const std::vector<std::string>& names = {});
void CDistNumericIntoAddress(std::uint64_t first_values, std::uint64_t first_mask,
                             std::size_t first_rows, std::uint64_t second_values,
                             std::uint64_t second_mask, std::size_t second_rows,
                             std::size_t columns, const Metric& metric,
                             DescriptorMissingPolicy policy, std::uint64_t output,
                             std::size_t output_length,
                             const BatchKernelOptions& kernel_options = {},
                             const std::vector<std::string>& names = {});
std::vector<double> PDistNumericAddress(std::uint64_t values, std::uint64_t mask, std::size_t rows,
                                        std::size_t columns, const Metric& metric,
                                        DescriptorMissingPolicy policy,
                                        const BatchKernelOptions& kernel_options = {},
                                        const std::vector<std::string>& names = {});
void PDistNumericIntoAddress(std::uint64_t values, std::uint64_t mask, std::size_t rows,
                             std::size_t columns, const Metric& metric,
                             DescriptorMissingPolicy policy, std::uint64_t output,
                             std::size_t output_length,
                             const BatchKernelOptions& kernel_options = {},
                             const std::vector<std::string>& names = {});

// The steps the forms above share.
void prepare_numeric_metric(const Metric& metric, DescriptorMissingPolicy policy,
                            std::size_t columns, const std::vector<std::string>* names);
WhiteningFactor compute_whitening_factor(const Metric& metric, std::size_t columns);
WhiteningFactor make_whitening_factor(const Metric& metric, std::size_t columns);
WhitenedRows whiten_rows(const double* values, const std::uint8_t* mask, std::size_t rows,
                         std::size_t columns, const WhiteningFactor& factor);
void cdist_numeric_impl(const double* first_values, const std::uint8_t* first_mask,
                        std::size_t first_rows, const double* second_values,
                        const std::uint8_t* second_mask, std::size_t second_rows,
                        std::size_t columns, const Metric& metric, DescriptorMissingPolicy policy,
                        double* output, std::size_t output_length,
                        const BatchKernelOptions& kernel_options,
                        const std::vector<std::string>* names, const WhiteningFactor* factor);
void pdist_numeric_impl(const double* values, const std::uint8_t* mask, std::size_t rows,
                        std::size_t columns, const Metric& metric, DescriptorMissingPolicy policy,
                        double* output, std::size_t output_length,
                        const BatchKernelOptions& kernel_options,
                        const std::vector<std::string>* names, const WhiteningFactor* factor);
// "'name'" when names cover the index, else "index N".
std::string numeric_column_label(const std::vector<std::string>* names, std::size_t index);

}  // namespace QvFP

#endif

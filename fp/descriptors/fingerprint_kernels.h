// One metric over many pairs at once: a query against every row of a batch (Compare), every
// row of one batch against every row of another (CDist, row-major), and every unordered pair
// of one batch (PDist, in the condensed order of numeric_row_distance.h). For dense, counted
// and sparse fingerprint batches and for key/count descriptor batches. Work is spread over
// threads by run_parallel_range; rows are read in place.
//
// Each kernel returns a new vector, writes into a caller-owned buffer (Into), or writes into a
// buffer given by its address (IntoAddress). The address forms exist for the Python layer,
// which must derive the address from a buffer it holds for the call: nothing here can check
// that the memory behind an address is alive, writable or as long as claimed.

#ifndef QV_FP_DESCRIPTORS_FINGERPRINT_KERNELS_H
#define QV_FP_DESCRIPTORS_FINGERPRINT_KERNELS_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fp/core/dense_fingerprint.h"
#include "fp/core/fingerprint_batch.h"
#include "fp/core/sparse_fingerprint.h"
#include "fp/descriptors/descriptor_batch.h"
#include "fp/descriptors/descriptor_set.h"
#include "fp/descriptors/metric.h"
#include "fp/descriptors/metric_evaluation.h"
#include "fp/descriptors/range_runner.h"

namespace QvFP {

#define QV_FINGERPRINT_KERNELS(Query, Batch)                                                      \
  std::vector<double> Compare(const Query& query, const Batch& batch, const Metric& metric,      \
                              const BatchKernelOptions& options = {});                            \
  void CompareInto(const Query& query, const Batch& batch, const Metric& metric, double* output, \
                   std::size_t output_length, const BatchKernelOptions& options = {});            \
  void CompareIntoAddress(const Query& query, const Batch& batch, const Metric& metric,          \
                          std::uint64_t output_address, std::size_t output_length,               \
                          const BatchKernelOptions& options = {});                                \
  std::vector<double> CDist(const Batch& a, const Batch& b, const Metric& metric,                \
                            const BatchKernelOptions& options = {});                              \
  void CDistInto(const Batch& a, const Batch& b, const Metric& metric, double* output,           \
                 std::size_t output_length, const BatchKernelOptions& options = {});              \
  void CDistIntoAddress(const Batch& a, const Batch& b, const Metric& metric,                    \
                        std::uint64_t output_address, std::size_t output_length,                 \
                        const BatchKernelOptions& options = {});                                  \
  std::vector<double> PDist(const Batch& batch, const Metric& metric,                            \
                            const BatchKernelOptions& options = {});                              \
  void PDistInto(const Batch& batch, const Metric& metric, double* output,                       \
                 std::size_t output_length, const BatchKernelOptions& options = {});              \
  void PDistIntoAddress(const Batch& batch, const Metric& metric, std::uint64_t output_address,  \
                        std::size_t output_length, const BatchKernelOptions& options = {});

QV_FINGERPRINT_KERNELS(QvFP, QvFPBatch)
QV_FINGERPRINT_KERNELS(QvFPCount, QvFPCountBatch)
QV_FINGERPRINT_KERNELS(QvFPSparse, QvFPSparseBatch)
#undef QV_FINGERPRINT_KERNELS

// Key/count rows; the batches must be legacy (key/count) batches.
std::vector<double> Compare(const DescriptorSet& query, const DescriptorBatch& batch,
                            const Metric& metric,
                            DescriptorComparisonMode mode = DescriptorComparisonMode::CountOverlap,
                            const BatchKernelOptions& options = {});
void CompareInto(const DescriptorSet& query, const DescriptorBatch& batch, const Metric& metric,
                 DescriptorComparisonMode mode, double* output, std::size_t output_length,
                 const BatchKernelOptions& options = {});
void CompareIntoAddress(const DescriptorSet& query, const DescriptorBatch& batch,
                        const Metric& metric, DescriptorComparisonMode mode,
                        std::uint64_t output_address, std::size_t output_length,
                        const BatchKernelOptions& options = {});
std::vector<double> CDist(const DescriptorBatch& a, const DescriptorBatch& b, const Metric& metric,
                          DescriptorComparisonMode mode = DescriptorComparisonMode::CountOverlap,
                          const BatchKernelOptions& options = {});
void CDistInto(const DescriptorBatch& a, const DescriptorBatch& b, const Metric& metric,
               DescriptorComparisonMode mode, double* output, std::size_t output_length,
               const BatchKernelOptions& options = {});
void CDistIntoAddress(const DescriptorBatch& a, const DescriptorBatch& b, const Metric& metric,
                      DescriptorComparisonMode mode, std::uint64_t output_address,
                      std::size_t output_length, const BatchKernelOptions& options = {});
std::vector<double> PDist(const DescriptorBatch& batch, const Metric& metric,
                          DescriptorComparisonMode mode = DescriptorComparisonMode::CountOverlap,
                          const BatchKernelOptions& options = {});
void PDistInto(const DescriptorBatch& batch, const Metric& metric, DescriptorComparisonMode mode,
               double* output, std::size_t output_length, const BatchKernelOptions& options = {});
void PDistIntoAddress(const DescriptorBatch& batch, const Metric& metric,
                      DescriptorComparisonMode mode, std::uint64_t output_address,
                      std::size_t output_length, const BatchKernelOptions& options = {});

// rows_a * rows_b, refused with "CDist output size is too large." past 64 bits.
std::size_t cross_output_size(std::size_t rows_a, std::size_t rows_b);

}  // namespace QvFP

#endif

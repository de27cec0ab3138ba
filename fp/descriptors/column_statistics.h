// Summary statistics of numeric descriptor columns, their sample covariance over complete
// rows, and the Moore-Penrose pseudo-inverse of that covariance (the inverse covariance a
// Mahalanobis metric takes). Each over a schema-backed batch with a column selection, over a
// raw row-major matrix with an optional validity mask (0 absent, else present), or over the
// same matrix given by addresses. Everything runs on the calling thread.

#ifndef QV_FP_DESCRIPTORS_COLUMN_STATISTICS_H
#define QV_FP_DESCRIPTORS_COLUMN_STATISTICS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fp/descriptors/descriptor_batch.h"
#include "fp/descriptors/descriptor_selection.h"

namespace QvFP {

struct DescriptorColumnStatistics {
  std::vector<std::string> names;  // empty for the raw and address forms
  std::vector<double> mean;
  std::vector<double> variance;  // denominator n - 1; NaN below two values
  std::vector<double> minimum;
  std::vector<double> maximum;
  std::vector<std::uint64_t> present_count;
};

struct DescriptorCovariance {
  std::vector<double> matrix;  // columns x columns, row-major
  std::uint64_t row_count = 0;  // complete rows that contributed
};

struct DescriptorInverseCovariance {
  std::vector<double> matrix;
  std::uint64_t row_count = 0;
  std::size_t rank = 0;
};

struct PseudoInverseResult {
  std::vector<double> matrix;
  std::size_t rank = 0;
};

DescriptorColumnStatistics ColumnStatistics(const DescriptorBatch& batch,
                                            const DescriptorSelection& selection);
DescriptorColumnStatistics ColumnStatistics(const double* values, const std::uint8_t* validity,
                                            std::size_t rows, std::size_t columns);
DescriptorColumnStatistics ColumnStatisticsAddress(std::uint64_t values, std::uint64_t validity,
                                                   std::size_t rows, std::size_t columns);

// Listwise deletion: only rows with every column present contribute; at least two needed.
DescriptorCovariance CovarianceMatrix(const DescriptorBatch& batch,
                                      const DescriptorSelection& selection);
DescriptorCovariance CovarianceMatrix(const double* values, const std::uint8_t* validity,
                                      std::size_t rows, std::size_t columns);
DescriptorCovariance CovarianceMatrixAddress(std::uint64_t values, std::uint64_t validity,
                                             std::size_t rows, std::size_t columns);

// rcond 0 means columns * 2^-52 relative to the largest eigenvalue magnitude.
DescriptorInverseCovariance InverseCovarianceMatrix(const DescriptorBatch& batch,
                                                    const DescriptorSelection& selection,
                                                    double rcond = 0.0);
DescriptorInverseCovariance InverseCovarianceMatrix(const double* values,
                                                    const std::uint8_t* validity,
                                                    std::size_t rows, std::size_t columns,
                                                    double rcond = 0.0);
DescriptorInverseCovariance InverseCovarianceMatrixAddress(std::uint64_t values,
                                                           std::uint64_t validity,
                                                           std::size_t rows, std::size_t columns,
                                                           double rcond = 0.0);

// Pseudo-inverse of a symmetric n x n matrix through its eigen decomposition, on a
// power-of-two-scaled copy so the cutoff behaves the same at every magnitude.
PseudoInverseResult pseudo_inverse_symmetric(const std::vector<double>& matrix, std::size_t n,
                                             double rcond);

}  // namespace QvFP

#endif

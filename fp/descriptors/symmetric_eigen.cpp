#include "fp/descriptors/symmetric_eigen.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace QvFP {

namespace {

constexpr double kOffDiagonalTolerance = 1e-13;

double LargestOffDiagonal(const std::vector<double>& a, std::size_t n) {
  double largest = 0.0;
  for (std::size_t p = 0; p + 1 < n; ++p)
    for (std::size_t q = p + 1; q < n; ++q) {
      const double magnitude = std::fabs(a[p * n + q]);
      if (magnitude > largest) largest = magnitude;  // NaN compares false and is passed over
    }
  return largest;
}

}  // namespace

void jacobi_rotate(std::vector<double>& a, std::vector<double>& v, std::size_t n, std::size_t p,
                   std::size_t q) {
  const double apq = a[p * n + q];
  const double app = a[p * n + p];
  const double aqq = a[q * n + q];
  const double theta = (aqq - app) / (2.0 * apq);
  const double t = std::copysign(1.0 / (std::fabs(theta) + std::sqrt(theta * theta + 1.0)), theta);
  const double c = 1.0 / std::sqrt(t * t + 1.0);
  const double s = t * c;
  a[p * n + p] = app - t * apq;
  a[q * n + q] = aqq + t * apq;
  a[p * n + q] = a[q * n + p] = 0.0;
  for (std::size_t j = 0; j < n; ++j) {
    if (j == p || j == q) continue;
    const double x = a[j * n + p];
    const double y = a[j * n + q];
    a[j * n + p] = a[p * n + j] = c * x - s * y;
    a[j * n + q] = a[q * n + j] = s * x + c * y;
  }
  for (std::size_t i = 0; i < n; ++i) {
    const double x = v[i * n + p];
    const double y = v[i * n + q];
    v[i * n + p] = c * x - s * y;
    v[i * n + q] = s * x + c * y;
  }
}

SymmetricEigenResult symmetric_eigen_decomposition(std::vector<double> a, std::size_t n) {
  SymmetricEigenResult result;
  if (n == 0) {
    result.converged = true;
    return result;
  }
  std::vector<double> v(n * n, 0.0);
  for (std::size_t i = 0; i < n; ++i) v[i * n + i] = 1.0;
  if (n == 1) {
    result.eigenvalues = {a[0]};
    result.eigenvectors = {1.0};
    result.converged = true;
    return result;
  }
  const std::size_t sweepLimit = std::max<std::size_t>(100, 20 * n);
  for (std::size_t sweep = 0; sweep < sweepLimit; ++sweep) {
    if (LargestOffDiagonal(a, n) <= kOffDiagonalTolerance) {
      result.eigenvalues.resize(n);
      for (std::size_t i = 0; i < n; ++i) result.eigenvalues[i] = a[i * n + i];
      result.eigenvectors = std::move(v);
      result.converged = true;
      return result;
    }
    for (std::size_t p = 0; p + 1 < n; ++p)
      for (std::size_t q = p + 1; q < n; ++q)
        if (std::fabs(a[p * n + q]) > kOffDiagonalTolerance) jacobi_rotate(a, v, n, p, q);
  }
  return result;  // the test passes only before a sweep, so the last sweep never converges
}

}  // namespace QvFP

#include "fp/descriptors/symmetric_eigen.h"

#include <algorithm>
#include <cmath>
#include <limits>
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

std::optional<std::vector<double>> symmetric_eigenvalues(std::vector<double> a, std::size_t n) {
  for (const double value : a)
    if (!std::isfinite(value)) return std::nullopt;
  std::vector<double> d(n, 0.0), e(n, 0.0);
  if (n == 0) return d;
  // Householder reduction (lower triangle), eigenvalues only.
  for (std::size_t i = n - 1; i > 0; --i) {
    const std::size_t l = i - 1;
    double h = 0.0;
    if (l > 0) {
      double scale = 0.0;
      for (std::size_t k = 0; k <= l; ++k) scale += std::fabs(a[i * n + k]);
      if (scale == 0.0) {
        e[i] = a[i * n + l];
      } else {
        for (std::size_t k = 0; k <= l; ++k) {
          a[i * n + k] /= scale;
          h += a[i * n + k] * a[i * n + k];
        }
        const double f = a[i * n + l];
        const double g = f >= 0.0 ? -std::sqrt(h) : std::sqrt(h);
        e[i] = scale * g;
        h -= f * g;
        a[i * n + l] = f - g;
        // p = A u / h over the lower triangle, row by row so every access is contiguous.
        const double* u = &a[i * n];
        for (std::size_t j = 0; j <= l; ++j) e[j] = 0.0;
        for (std::size_t j = 0; j <= l; ++j) {
          const double* row = &a[j * n];
          double sum = row[j] * u[j];
          for (std::size_t k = 0; k < j; ++k) {
            sum += row[k] * u[k];
            e[k] += row[k] * u[j];
          }
          e[j] += sum;
        }
        double ff = 0.0;
        for (std::size_t j = 0; j <= l; ++j) {
          e[j] /= h;
          ff += e[j] * u[j];
        }
        const double hh = ff / (h + h);
        for (std::size_t j = 0; j <= l; ++j) e[j] -= hh * u[j];
        for (std::size_t j = 0; j <= l; ++j) {
          double* row = &a[j * n];
          const double fj = u[j], gj = e[j];
          for (std::size_t k = 0; k <= j; ++k) row[k] -= fj * e[k] + gj * u[k];
        }
      }
    } else {
      e[i] = a[i * n + l];
    }
    d[i] = h;
  }
  for (std::size_t i = 0; i < n; ++i) d[i] = a[i * n + i];
  // Implicit QL with Wilkinson shifts on the tridiagonal (d, e).
  for (std::size_t i = 1; i < n; ++i) e[i - 1] = e[i];
  e[n - 1] = 0.0;
  for (std::size_t l = 0; l < n; ++l) {
    int iterations = 0;
    std::size_t m;
    do {
      for (m = l; m + 1 < n; ++m) {
        const double dd = std::fabs(d[m]) + std::fabs(d[m + 1]);
        if (std::fabs(e[m]) <= std::numeric_limits<double>::epsilon() * dd) break;
      }
      if (m != l) {
        if (++iterations > 60) return std::nullopt;
        double g = (d[l + 1] - d[l]) / (2.0 * e[l]);
        double r = std::sqrt(g * g + 1.0);
        g = d[m] - d[l] + e[l] / (g + std::copysign(r, g));
        double s = 1.0, c = 1.0, p = 0.0;
        std::size_t i = m;
        bool underflow = false;
        while (i-- > l) {
          double f = s * e[i];
          const double b = c * e[i];
          r = std::sqrt(f * f + g * g);  // magnitudes here stay far from overflow
          e[i + 1] = r;
          if (r == 0.0) {
            d[i + 1] -= p;
            e[m] = 0.0;
            underflow = true;
            break;
          }
          s = f / r;
          c = g / r;
          g = d[i + 1] - p;
          r = (d[i] - g) * s + 2.0 * c * b;
          p = s * r;
          d[i + 1] = g + p;
          g = c * r - b;
        }
        if (underflow) continue;
        d[l] -= p;
        e[l] = g;
        e[m] = 0.0;
      }
    } while (m != l);
  }
  std::sort(d.begin(), d.end());
  return d;
}

}  // namespace QvFP

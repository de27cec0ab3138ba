// Symmetric eigen decomposition by cyclic Jacobi rotations, shared by the pseudo-inverse, the
// Mahalanobis whitening, the Burden matrices of BCUT2D and the matrix-spectrum descriptors.
// The convergence threshold is absolute (1e-13): callers that need scale-free behaviour scale
// their matrix first.

#ifndef QV_FP_DESCRIPTORS_SYMMETRIC_EIGEN_H
#define QV_FP_DESCRIPTORS_SYMMETRIC_EIGEN_H

#include <array>
#include <cstddef>
#include <optional>
#include <tuple>
#include <vector>

namespace QvFP {

struct SymmetricEigenResult {
  std::vector<double> eigenvalues;   // in diagonal order, not sorted
  std::vector<double> eigenvectors;  // n x n row-major; column i belongs to eigenvalue i
  bool converged = false;            // when false the vectors carry nothing
};

// Decomposes the n x n row-major symmetric matrix, taken by value and rotated in place (pass
// it with std::move to avoid the copy).
SymmetricEigenResult symmetric_eigen_decomposition(std::vector<double> matrix, std::size_t n);

// Eigenvalues only, ascending, by Householder reduction to tridiagonal form and implicit QL:
// O(n^3) with a small constant, for callers that need no vectors (the Burden matrices).
// Absent when an eigenvalue fails to converge in 60 iterations or the input is not finite.
std::optional<std::vector<double>> symmetric_eigenvalues(std::vector<double> matrix, std::size_t n);

// The eigenvalues of four symmetric n x n matrices at once, each exactly what
// symmetric_eigenvalues gives for that matrix alone: the four Householder reductions run
// interleaved, operation for operation, so that their long dependency chains overlap. Only
// the lower triangles are read. Reused across calls, it allocates only to grow.
class LockstepEigenvalues {
 public:
  static constexpr int kMatrices = 4;

  // Four n x n matrices of zeros.
  void Reset(std::size_t n);
  double& At(int matrix, std::size_t row, std::size_t column) {
    return matrices_[(row * n_ + column) * kMatrices + matrix];
  }
  // Consumes the matrices.
  void Solve();
  // False when the matrix was not finite or an eigenvalue failed to converge.
  bool Ok(int matrix) const { return ok_[matrix]; }
  // Ascending, when Ok.
  const std::vector<double>& Eigenvalues(int matrix) const { return eigenvalues_[matrix]; }
  // The arrays, for a solver kept per thread as scratch (foundation/kept_scratch.h).
  auto ScratchParts() const {
    return std::tie(matrices_, original_, diagonal_, off_diagonal_, single_, eigenvalues_);
  }

 private:
  std::size_t n_ = 0;
  std::vector<double> matrices_;  // element (i, k) of matrix m at (i * n + k) * 4 + m
  std::vector<double> original_, diagonal_, off_diagonal_, single_;
  std::array<std::vector<double>, kMatrices> eigenvalues_;
  std::array<bool, kMatrices> ok_{};
};

// One rotation zeroing A(p, q), applied to A and to the eigenvector matrix V.
void jacobi_rotate(std::vector<double>& a, std::vector<double>& v, std::size_t n, std::size_t p,
                   std::size_t q);

}  // namespace QvFP

#endif

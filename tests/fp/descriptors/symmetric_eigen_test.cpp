/*
 * Tests three ways to get the eigenvalues of a symmetric matrix, each serving as a check on the
 * next. The Jacobi decomposition is held to hand-worked answers and to rebuilding its input; its
 * sorted eigenvalues then judge symmetric_eigenvalues, whose exact output in turn judges
 * LockstepEigenvalues. Matrices are flat row-major vectors with the size passed beside them, and
 * eigenvector k is column k, found at entries i * n + k. The random matrices come from fixed
 * seeds, so a failure can be repeated.
 */
#include "fp/descriptors/symmetric_eigen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

using QvFP::symmetric_eigen_decomposition;

TEST(SymmetricEigenTest, SmallCasesAndTheDiagonalStayInPlace) {
  const auto empty = symmetric_eigen_decomposition({}, 0);
  EXPECT_TRUE(empty.converged);
  EXPECT_TRUE(empty.eigenvalues.empty());
  const auto one = symmetric_eigen_decomposition({-2.5}, 1);
  EXPECT_EQ(one.eigenvalues, std::vector<double>{-2.5});
  EXPECT_EQ(one.eigenvectors, std::vector<double>{1.0});
  // A diagonal matrix converges before any rotation: eigenvalues in diagonal order.
  const auto diagonal = symmetric_eigen_decomposition({3, 0, 0, 0, -1, 0, 0, 0, 2}, 3);
  ASSERT_TRUE(diagonal.converged);
  EXPECT_EQ(diagonal.eigenvalues, (std::vector<double>{3, -1, 2}));
  EXPECT_EQ(diagonal.eigenvectors, (std::vector<double>{1, 0, 0, 0, 1, 0, 0, 0, 1}));

  // One rotation (theta 0, t 1): eigenvalues 1 then 3, columns (1, -1) and (1, 1) over sqrt 2.
  const auto pair = symmetric_eigen_decomposition({2, 1, 1, 2}, 2);
  ASSERT_TRUE(pair.converged);
  EXPECT_DOUBLE_EQ(pair.eigenvalues[0], 1.0);
  EXPECT_DOUBLE_EQ(pair.eigenvalues[1], 3.0);
  const double r = 1 / std::sqrt(2.0);
  // Entries 0 and 2 are column 0 and belong to eigenvalue 1; entries 1 and 3 are column 1, for
  // eigenvalue 3. The signs are checked too, although the negated vectors would be eigenvectors as
  // well.
  EXPECT_NEAR(pair.eigenvectors[0], r, 1e-15);
  EXPECT_NEAR(pair.eigenvectors[2], -r, 1e-15);
  EXPECT_NEAR(pair.eigenvectors[1], r, 1e-15);
  EXPECT_NEAR(pair.eigenvectors[3], r, 1e-15);
}

// V diag(lambda) V^T rebuilds the matrix and V is orthonormal, for random symmetric matrices.
TEST(SymmetricEigenTest, DecompositionRebuildsRandomMatrices) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> value(-1.0, 1.0);
  for (const std::size_t n : {2u, 5u, 12u, 30u}) {
    SCOPED_TRACE(n);
    std::vector<double> a(n * n);
    // One draw is written to both mirrored places, so the matrix is symmetric to the last bit.
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t j = i; j < n; ++j) a[i * n + j] = a[j * n + i] = value(random);
    const auto result = symmetric_eigen_decomposition(a, n);
    ASSERT_TRUE(result.converged);
    const auto& v = result.eigenvectors;
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t j = 0; j < n; ++j) {
        double rebuilt = 0, dot = 0;
        for (std::size_t k = 0; k < n; ++k) {
          // Entry (i, j) of V diag(lambda) V^T runs along rows i and j of V, while the dot product
          // below runs down columns i and j.
          rebuilt += v[i * n + k] * result.eigenvalues[k] * v[j * n + k];
          dot += v[k * n + i] * v[k * n + j];
        }
        EXPECT_NEAR(rebuilt, a[i * n + j], 1e-11);
        EXPECT_NEAR(dot, i == j ? 1.0 : 0.0, 1e-11);
      }
  }
}

// The eigenvalue-only solver agrees with the Jacobi decomposition, including on Burden-like
// matrices (property diagonal, 0.001 background) and on repeated eigenvalues.
TEST(SymmetricEigenTest, TridiagonalEigenvaluesAgreeWithJacobi) {
  std::mt19937 random(11);
  std::uniform_real_distribution<double> value(-3.0, 3.0);
  for (const std::size_t n : {1u, 2u, 3u, 8u, 25u, 60u}) {
    for (const bool burden : {false, true}) {
      SCOPED_TRACE(std::to_string(n) + (burden ? " burden" : " dense"));
      // The 0.001 stays wherever the burden pattern below writes nothing. In row 0, column 2 keeps
      // it, while column 5 is set to 1 / sqrt(3), because (0 * 7 + 5) % 5 is 0 and 5 % 3 is 2.
      std::vector<double> a(n * n, 0.001);
      for (std::size_t i = 0; i < n; ++i) {
        a[i * n + i] = value(random) * 10;
        for (std::size_t j = i + 1; j < n; ++j)
          if (!burden || j == i + 1 || (i * 7 + j) % 5 == 0)
            a[i * n + j] = a[j * n + i] = burden ? 1 / std::sqrt(1.0 + (i + j) % 3) : value(random);
      }
      auto jacobi = symmetric_eigen_decomposition(a, n);
      ASSERT_TRUE(jacobi.converged);
      // The decomposition leaves eigenvalues in diagonal order and the other solver returns them
      // ascending, so an entry-by-entry comparison needs this sort.
      std::sort(jacobi.eigenvalues.begin(), jacobi.eigenvalues.end());
      const auto ql = QvFP::symmetric_eigenvalues(a, n);
      ASSERT_TRUE(ql);
      for (std::size_t i = 0; i < n; ++i) EXPECT_NEAR((*ql)[i], jacobi.eigenvalues[i], 1e-10);
    }
  }
  EXPECT_EQ(QvFP::symmetric_eigenvalues({2, 0, 0, 2}, 2), (std::vector<double>{2, 2}));
  // A matrix that is not finite gives no result, whereas size 0 gives a result that holds an empty
  // list.
  EXPECT_FALSE(QvFP::symmetric_eigenvalues({NAN}, 1));
  EXPECT_EQ(QvFP::symmetric_eigenvalues({}, 0), std::vector<double>{});
}

// Four matrices solved together give bit for bit what each gives alone, also when the
// matrices part ways (one with an all-zero row), when one is not finite, and when the solver
// is reused at a smaller size.
TEST(SymmetricEigenTest, LockstepEigenvaluesEqualSolvingEachAlone) {
  struct Case {
    std::size_t n;
    int zeroRowMatrix;  // -1: none
    int nanMatrix;      // -1: none
  };
  // The order matters: size 40 comes before 9, 3 and 5, so the solver's storage has held larger
  // matrices when the small ones arrive.
  const Case cases[] = {{1, -1, -1}, {2, -1, -1}, {9, -1, -1}, {40, -1, -1},
                        {9, 2, -1},  {9, -1, 1},  {3, 0, 3},   {5, -1, -1}};
  std::mt19937 random(5);
  std::uniform_real_distribution<double> value(-3.0, 3.0);
  QvFP::LockstepEigenvalues lockstep;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.n) + " " + std::to_string(c.zeroRowMatrix) + " " +
                 std::to_string(c.nanMatrix));
    const std::size_t n = c.n;
    std::vector<double> alone[4];
    lockstep.Reset(n);
    for (int m = 0; m < 4; ++m) {
      alone[m].assign(n * n, 0.001);
      for (std::size_t i = 0; i < n; ++i) {
        alone[m][i * n + i] = value(random) * 10;
        for (std::size_t k = 0; k < i; ++k)
          if (k + 1 == i || (i * 7 + k) % 5 == 0)
            alone[m][i * n + k] = alone[m][k * n + i] = 1 / std::sqrt(1.0 + (i + k) % 3);
      }
      // Clears the last row and column but keeps the diagonal entry, which then is an eigenvalue
      // by itself. The other three matrices remain coupled there.
      if (m == c.zeroRowMatrix)
        for (std::size_t k = 0; k + 1 < n; ++k)
          alone[m][(n - 1) * n + k] = alone[m][k * n + n - 1] = 0.0;
      if (m == c.nanMatrix) alone[m][n * n - 1] = NAN;
      // Only the lower triangle with its diagonal is handed over.
      for (std::size_t i = 0; i < n; ++i)
        for (std::size_t k = 0; k <= i; ++k) lockstep.At(m, i, k) = alone[m][i * n + k];
    }
    lockstep.Solve();
    for (int m = 0; m < 4; ++m) {
      const auto expected = QvFP::symmetric_eigenvalues(alone[m], n);
      // Success is kept per matrix: a NaN in one must not fail the three solved beside it.
      ASSERT_EQ(lockstep.Ok(m), expected.has_value()) << m;
      if (expected) {
        EXPECT_EQ(lockstep.Eigenvalues(m), *expected) << m;
      }
    }
  }
}

}  // namespace

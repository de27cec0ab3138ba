#include "fp/descriptors/symmetric_eigen.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>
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

namespace {

// Four doubles that the Householder reduction treats as one number: every operation acts on
// each lane alone, so each lane sees exactly the operations a scalar run would apply to it.
// Two SSE2 halves, so that the four lanes' dependency chains overlap.
// The storage stays plain doubles; may_alias lets the lanes view it.
typedef double Pair __attribute__((vector_size(16), may_alias));

struct __attribute__((may_alias)) Lanes {
  Pair lo, hi;

  Lanes() = default;
  Lanes(double value) : lo{value, value}, hi{value, value} {}  // NOLINT: scalar constants
  // Through the storage's doubles: clang binds no reference to a vector element.
  double& operator[](int lane) { return reinterpret_cast<double*>(this)[lane]; }
  double operator[](int lane) const { return lane < 2 ? lo[lane] : hi[lane - 2]; }
  Lanes& operator+=(const Lanes& o) { lo += o.lo; hi += o.hi; return *this; }
  Lanes& operator-=(const Lanes& o) { lo -= o.lo; hi -= o.hi; return *this; }
  Lanes& operator/=(const Lanes& o) { lo /= o.lo; hi /= o.hi; return *this; }
};

inline Lanes operator+(Lanes a, const Lanes& b) { return a += b; }
inline Lanes operator-(Lanes a, const Lanes& b) { return a -= b; }
inline Lanes operator/(Lanes a, const Lanes& b) { return a /= b; }
inline Lanes operator*(const Lanes& a, const Lanes& b) {
  Lanes r;
  r.lo = a.lo * b.lo;
  r.hi = a.hi * b.hi;
  return r;
}

constexpr int kLanes = 4;

inline const double& Lane(const double& value, int) { return value; }
inline double Lane(const Lanes& value, int lane) { return value[lane]; }
inline double& Lane(double& value, int) { return value; }
inline double& Lane(Lanes& value, int lane) { return value[lane]; }
template <class V> constexpr int LaneCount() { return std::is_same_v<V, double> ? 1 : kLanes; }

// The Householder step's g = -sign(f) sqrt(h), lane by lane.
template <class V>
V SignedRoot(const V& f, const V& h) {
  V g = h;
  for (int lane = 0; lane < LaneCount<V>(); ++lane) {
    const double root = std::sqrt(Lane(h, lane));
    Lane(g, lane) = Lane(f, lane) >= 0.0 ? -root : root;
  }
  return g;
}

template <class V>
V Magnitude(const V& x) {
  V m = x;
  for (int lane = 0; lane < LaneCount<V>(); ++lane) Lane(m, lane) = std::fabs(Lane(x, lane));
  return m;
}

// 0: no lane is zero, 1: every lane is, 2: some are.
template <class V>
int ZeroLanes(const V& x) {
  int zero = 0;
  for (int lane = 0; lane < LaneCount<V>(); ++lane) zero += Lane(x, lane) == 0.0;
  return zero == 0 ? 0 : zero == LaneCount<V>() ? 1 : 2;
}

// Householder reduction of the lower triangle to the tridiagonal (d, e), eigenvalues only:
// e[i] holds the subdiagonal element (i, i - 1). False when the lanes would take different
// branches (some but not all of a row's scales zero); a scalar run never returns false.
template <class V>
bool Tridiagonalize(V* a, std::size_t n, V* d, V* e) {
  for (std::size_t i = n - 1; i > 0; --i) {
    const std::size_t l = i - 1;
    V h = 0.0;
    if (l > 0) {
      V scale = 0.0;
      for (std::size_t k = 0; k <= l; ++k) scale += Magnitude(a[i * n + k]);
      const int zero = ZeroLanes(scale);
      if (zero == 2) return false;
      if (zero == 1) {
        e[i] = a[i * n + l];
      } else {
        for (std::size_t k = 0; k <= l; ++k) {
          a[i * n + k] /= scale;
          h += a[i * n + k] * a[i * n + k];
        }
        const V f = a[i * n + l];
        const V g = SignedRoot(f, h);
        e[i] = scale * g;
        h -= f * g;
        a[i * n + l] = f - g;
        // p = A u / h over the lower triangle, row by row so every access is contiguous.
        const V* u = &a[i * n];
        for (std::size_t j = 0; j <= l; ++j) e[j] = 0.0;
        for (std::size_t j = 0; j <= l; ++j) {
          const V* row = &a[j * n];
          V sum = row[j] * u[j];
          for (std::size_t k = 0; k < j; ++k) {
            sum += row[k] * u[k];
            e[k] += row[k] * u[j];
          }
          e[j] += sum;
        }
        V ff = 0.0;
        for (std::size_t j = 0; j <= l; ++j) {
          e[j] /= h;
          ff += e[j] * u[j];
        }
        const V hh = ff / (h + h);
        for (std::size_t j = 0; j <= l; ++j) e[j] -= hh * u[j];
        for (std::size_t j = 0; j <= l; ++j) {
          V* row = &a[j * n];
          const V fj = u[j], gj = e[j];
          for (std::size_t k = 0; k <= j; ++k) row[k] -= fj * e[k] + gj * u[k];
        }
      }
    } else {
      e[i] = a[i * n + l];
    }
    d[i] = h;
  }
  for (std::size_t i = 0; i < n; ++i) d[i] = a[i * n + i];
  return true;
}

// Implicit QL with Wilkinson shifts on the tridiagonal (d, e) as Tridiagonalize leaves it,
// one plane rotation per Step, so that several runs can be interleaved: each rotation waits
// on a square root and two divisions, and independent runs overlap those waits. d becomes
// the eigenvalues, ascending; Failed when one fails to converge in 60 iterations.
class QlRun {
 public:
  QlRun(double* d, double* e, std::size_t n) : d_(d), e_(e), n_(n) {
    for (std::size_t i = 1; i < n; ++i) e[i - 1] = e[i];
    if (n > 0) e[n - 1] = 0.0;
  }
  bool Done() const { return state_ == State::kDone || state_ == State::kFailed; }
  bool Failed() const { return state_ == State::kFailed; }

  __attribute__((always_inline)) void Step() {
    if (state_ == State::kStart) {
      Start();
      return;
    }
    if (i_-- > l_) {
      double f = s_ * e_[i_];
      const double b = c_ * e_[i_];
      double r = std::sqrt(f * f + g_ * g_);  // magnitudes here stay far from overflow
      e_[i_ + 1] = r;
      if (r == 0.0) {  // underflow: look for the split again
        d_[i_ + 1] -= p_;
        e_[m_] = 0.0;
        state_ = State::kStart;
        return;
      }
      s_ = f / r;
      c_ = g_ / r;
      g_ = d_[i_ + 1] - p_;
      r = (d_[i_] - g_) * s_ + 2.0 * c_ * b;
      p_ = s_ * r;
      d_[i_ + 1] = g_ + p_;
      g_ = c_ * r - b;
      return;
    }
    d_[l_] -= p_;
    e_[l_] = g_;
    e_[m_] = 0.0;
    state_ = State::kStart;
  }

 private:
  enum class State { kStart, kSweep, kDone, kFailed };

  // Finds the split below l; either moves on to the next l or starts a sweep.
  __attribute__((noinline)) void Start() {
    for (;;) {
      if (l_ >= n_) {
        std::sort(d_, d_ + n_);
        state_ = State::kDone;
        return;
      }
      std::size_t m;
      for (m = l_; m + 1 < n_; ++m) {
        const double dd = std::fabs(d_[m]) + std::fabs(d_[m + 1]);
        if (std::fabs(e_[m]) <= std::numeric_limits<double>::epsilon() * dd) break;
      }
      if (m != l_) {
        m_ = m;
        break;
      }
      ++l_;
      iterations_ = 0;
    }
    if (++iterations_ > 60) {
      state_ = State::kFailed;
      return;
    }
    const std::size_t l = l_, m = m_;
    double g = (d_[l + 1] - d_[l]) / (2.0 * e_[l]);
    const double r = std::sqrt(g * g + 1.0);
    g_ = d_[m] - d_[l] + e_[l] / (g + std::copysign(r, g));
    s_ = c_ = 1.0;
    p_ = 0.0;
    i_ = m;
    state_ = State::kSweep;
  }

  double* d_;
  double* e_;
  std::size_t n_, l_ = 0, m_ = 0, i_ = 0;
  int iterations_ = 0;
  double s_ = 1.0, c_ = 1.0, p_ = 0.0, g_ = 0.0;
  State state_ = State::kStart;
};

bool TridiagonalEigenvalues(double* d, double* e, std::size_t n) {
  QlRun run(d, e, n);
  while (!run.Done()) run.Step();
  return !run.Failed();
}

}  // namespace

std::optional<std::vector<double>> symmetric_eigenvalues(std::vector<double> a, std::size_t n) {
  for (const double value : a)
    if (!std::isfinite(value)) return std::nullopt;
  std::vector<double> d(n, 0.0), e(n, 0.0);
  if (n == 0) return d;
  Tridiagonalize(a.data(), n, d.data(), e.data());
  if (!TridiagonalEigenvalues(d.data(), e.data(), n)) return std::nullopt;
  return d;
}

void LockstepEigenvalues::Reset(std::size_t n) {
  n_ = n;
  matrices_.assign(n * n * kMatrices, 0.0);
  ok_.fill(false);
}

void LockstepEigenvalues::Solve() {
  static_assert(kMatrices == kLanes && sizeof(Lanes) == kLanes * sizeof(double));
  const std::size_t n = n_;
  for (int m = 0; m < kMatrices; ++m) eigenvalues_[m].assign(n, 0.0);
  bool finite[kMatrices];
  for (int m = 0; m < kMatrices; ++m) {
    finite[m] = true;
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t k = 0; k <= i; ++k)
        if (!std::isfinite(At(m, i, k))) finite[m] = false;
    ok_[m] = finite[m];
  }
  if (n == 0) return;
  // Kept for the scalar runs when the lanes part ways, which Burden matrices never do.
  original_.assign(matrices_.begin(), matrices_.end());
  diagonal_.assign(n * kLanes, 0.0);
  off_diagonal_.assign(n * kLanes, 0.0);
  Lanes* d = reinterpret_cast<Lanes*>(diagonal_.data());
  Lanes* e = reinterpret_cast<Lanes*>(off_diagonal_.data());
  const bool together = Tridiagonalize(reinterpret_cast<Lanes*>(matrices_.data()), n, d, e);
  std::optional<QlRun> runs[kMatrices];
  single_.resize(n * kMatrices);
  for (int m = 0; m < kMatrices; ++m) {
    if (!finite[m]) continue;
    std::vector<double>& values = eigenvalues_[m];
    double* off = single_.data() + m * n;
    if (together) {
      for (std::size_t i = 0; i < n; ++i) {
        values[i] = d[i][m];
        off[i] = e[i][m];
      }
    } else {
      std::vector<double> matrix(n * n, 0.0);
      for (std::size_t i = 0; i < n; ++i)
        for (std::size_t k = 0; k <= i; ++k)
          matrix[i * n + k] = original_[(i * n + k) * kMatrices + m];
      Tridiagonalize(matrix.data(), n, values.data(), off);
    }
    runs[m].emplace(values.data(), off, n);
  }
  // Round robin, one rotation of each unfinished run at a time.
  for (bool running = true; running;) {
    running = false;
    for (std::optional<QlRun>& run : runs)
      if (run && !run->Done()) {
        run->Step();
        running = true;
      }
  }
  for (int m = 0; m < kMatrices; ++m)
    if (runs[m]) ok_[m] = !runs[m]->Failed();
}

}  // namespace QvFP

/*
 * Builds metric values and answers which mathematical properties they have. The Minkowski and
 * Tversky factories check their parameters before reaching the private constructor, which checks
 * nothing itself. The predicates work from the name, plus alpha and beta or p where these matter,
 * and the two validators turn them into exceptions.
 */
#include "fp/descriptors/metric.h"

#include <cmath>  // std::isfinite
#include <stdexcept>
#include <string>
#include <utility>

namespace QvFP {

namespace {

struct MetricKind {
  MetricType type;
  MetricSpace space;
};

// Reads the kind off the order of the codes: below Hamming (7) is Real, 7 to 9 Integer, 10 and up
// Boolean. Tanimoto and Tversky (18 and 19) are tested first, since the Jaccard range would
// otherwise make them distances.
MetricKind KindOf(MetricName name) {
  const int code = static_cast<int>(name);
  if (code == static_cast<int>(MetricName::Tanimoto) || code == static_cast<int>(MetricName::Tversky))
    return {MetricType::Similarity, MetricSpace::Boolean};
  if (code >= static_cast<int>(MetricName::Jaccard)) return {MetricType::Distance, MetricSpace::Boolean};
  if (code >= static_cast<int>(MetricName::Hamming)) return {MetricType::Distance, MetricSpace::Integer};
  return {MetricType::Distance, MetricSpace::Real};
}

bool IsKnownName(MetricName name) {
  const int code = static_cast<int>(name);
  return code >= 0 && code <= static_cast<int>(MetricName::Tversky);
}

// NaN fails too: it is not inside any range.
bool IsUnitInterval(double value) { return value >= 0.0 && value <= 1.0; }

}  // namespace

Metric::Metric(MetricName name, MetricType type, MetricSpace space, double p, double alpha,
               double beta, std::vector<double> weights, std::vector<double> variances,
               std::vector<double> inverse_covariance)
    : name_(name), type_(type), space_(space), p_(p), alpha_(alpha), beta_(beta),
      weights_(std::move(weights)), variances_(std::move(variances)),
      inverse_covariance_(std::move(inverse_covariance)) {}

// These names use no parameters, so p = 2 and alpha = beta = 1 are fillers. The defaulted
// operator== compares them too, so they have to be the same for equal metrics.
Metric Metric::Plain(MetricName name) {
  const MetricKind kind = KindOf(name);
  return Metric(name, kind.type, kind.space, 2.0, 1.0, 1.0, {}, {}, {});
}

Metric Metric::Euclidean() { return Plain(MetricName::Euclidean); }
Metric Metric::Manhattan() { return Plain(MetricName::Manhattan); }
Metric Metric::Chebyshev() { return Plain(MetricName::Chebyshev); }
Metric Metric::Haversine() { return Plain(MetricName::Haversine); }
Metric Metric::Hamming() { return Plain(MetricName::Hamming); }
Metric Metric::Canberra() { return Plain(MetricName::Canberra); }
Metric Metric::BrayCurtis() { return Plain(MetricName::BrayCurtis); }
Metric Metric::Jaccard() { return Plain(MetricName::Jaccard); }
Metric Metric::Matching() { return Plain(MetricName::Matching); }
Metric Metric::Dice() { return Plain(MetricName::Dice); }
Metric Metric::Kulsinski() { return Plain(MetricName::Kulsinski); }
Metric Metric::RogersTanimoto() { return Plain(MetricName::RogersTanimoto); }
Metric Metric::RussellRao() { return Plain(MetricName::RussellRao); }
Metric Metric::SokalMichener() { return Plain(MetricName::SokalMichener); }
Metric Metric::SokalSneath() { return Plain(MetricName::SokalSneath); }
Metric Metric::Tanimoto() { return Plain(MetricName::Tanimoto); }

Metric Metric::Minkowski(double p) { return Minkowski(p, {}); }

Metric Metric::Minkowski(double p, std::vector<double> weights) {
  // Written as a negation so that NaN is refused along with zero and negatives.
  if (!(p > 0.0)) throw std::invalid_argument(std::string("Minkowski p") + " must be greater than zero.");
  // An infinite p would raise every difference below 1 to 0 ** 0: all distances 1.
  if (!std::isfinite(p)) throw std::invalid_argument(std::string("Minkowski p") + " must be finite.");
  for (const double weight : weights) {
    if (!std::isfinite(weight)) throw std::invalid_argument("Minkowski weights must be finite.");
    // Zero is allowed and takes a position out of the sum; a negative weight could make the sum
    // negative and its 1/p power NaN.
    if (weight < 0.0) throw std::invalid_argument("Minkowski weights cannot be negative.");
  }
  return Metric(MetricName::Minkowski, MetricType::Distance, MetricSpace::Real, p, 1.0, 1.0,
                std::move(weights), {}, {});
}

Metric Metric::StandardizedEuclidean(std::vector<double> variances) {
  return Metric(MetricName::StandardizedEuclidean, MetricType::Distance, MetricSpace::Real, 2.0,
                1.0, 1.0, {}, std::move(variances), {});
}

Metric Metric::Mahalanobis(std::vector<double> inverse_covariance) {
  return Metric(MetricName::Mahalanobis, MetricType::Distance, MetricSpace::Real, 2.0, 1.0, 1.0,
                {}, {}, std::move(inverse_covariance));
}

Metric Metric::Tversky(double alpha, double beta) {
  if (!IsUnitInterval(alpha)) throw std::invalid_argument("Tversky alpha must be in [0.0, 1.0].");
  if (!IsUnitInterval(beta)) throw std::invalid_argument("Tversky beta must be in [0.0, 1.0].");
  return Metric(MetricName::Tversky, MetricType::Similarity, MetricSpace::Boolean, 2.0, alpha, beta,
                {}, {}, {});
}

// Only Tversky tells the first input from the second: with alpha 0.2 and beta 0.8, swapping the
// inputs swaps the weights of their unshared parts.
bool Metric::IsSymmetric() const { return name_ != MetricName::Tversky || alpha_ == beta_; }

// Kulsinski and RussellRao measure the shared bits against the whole dimension, so an input with 2
// of 8 bits set is 6/8 from itself. The two similarities score 1, not 0, for identical non-empty
// inputs.
bool Metric::HasZeroSelfDistance() const {
  switch (name_) {
    case MetricName::Kulsinski:
    case MetricName::RussellRao:
    case MetricName::Tanimoto:
    case MetricName::Tversky:
      return false;
    default:
      return IsKnownName(name_);
  }
}

// Dice fails on the sets {x}, {y} and {x, y}: the first two are 1 apart, but each is only 1/3 from
// the third.
bool Metric::SatisfiesTriangleInequality() const {
  switch (name_) {
    case MetricName::BrayCurtis:
    case MetricName::Dice:
    case MetricName::Tanimoto:
    case MetricName::Tversky:
      return false;
    case MetricName::Minkowski:
      // With p = 0.5, going from (0,0) to (1,1) costs (1 + 1)^2 = 4, while the detour through
      // (1,0) costs 1 + 1 = 2.
      return p_ >= 1.0;
    default:
      return IsKnownName(name_);
  }
}

// Symmetric similarities pass: the type is not looked at here.
void Metric::ValidateForPDist() const {
  if (!IsSymmetric())
    throw std::invalid_argument("Asymmetric metrics are not valid for pairwise distances.");
}

// The order decides the message: Tanimoto and Tversky stop at the type check, Kulsinski and
// RussellRao at self-distance, and BrayCurtis, Dice and Minkowski with p below 1 at the last one.
void Metric::ValidateAsDistanceMetric() const {
  if (type_ != MetricType::Distance)
    throw std::invalid_argument("Similarity metrics are not valid distance metrics.");
  ValidateForPDist();
  if (!HasZeroSelfDistance())
    throw std::invalid_argument("Metrics without zero self-distance are not valid distance metrics.");
  if (!SatisfiesTriangleInequality())
    throw std::invalid_argument(
        "Metrics that violate the triangle inequality are not valid distance metrics.");
}

}  // namespace QvFP

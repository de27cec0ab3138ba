/*
 * Pins down the Metric factories without computing a distance. One table runs every listed metric
 * through its name, type, space and predicates and then through the two validators,
 * ValidateAsDistanceMetric and ValidateForPDist, which refuse for different reasons. The other
 * tests cover parameter defaults, accepted bounds and the message for each refused argument,
 * including which message wins when several apply.
 */
#include "fp/descriptors/metric.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "descriptor_test_util.h"

namespace {

using QvDescriptorTest::ExpectThrowMessage;
using QvFP::Metric;
using QvFP::MetricName;
using QvFP::MetricSpace;
using QvFP::MetricType;

// The first three messages belong to ValidateAsDistanceMetric, the last to ValidateForPDist.
const char kTriangle[] = "Metrics that violate the triangle inequality are not valid distance metrics.";
const char kSelf[] = "Metrics without zero self-distance are not valid distance metrics.";
const char kSimilarity[] = "Similarity metrics are not valid distance metrics.";
const char kAsymmetric[] = "Asymmetric metrics are not valid for pairwise distances.";

TEST(MetricTest, FactoriesSetKindAndAnswerThePredicates) {
  // One row of the table. The three flags are listed apart from the error because the validators
  // do not simply report each false flag.
  struct Case {
    Metric metric;
    MetricName name;
    MetricType type;
    MetricSpace space;
    bool symmetric, zeroSelf, triangle;
    const char* distanceError;  // what ValidateAsDistanceMetric says, or null
  };
  // Tanimoto and Tversky have neither zero self-distance nor the triangle inequality, yet the
  // similarity message is expected, so the type is checked before those predicates. Minkowski
  // appears on both sides of p = 1: at p = 0.5 the way from (0,0) to (1,1) is (1 + 1)^2 = 4, but
  // only 1 + 1 = 2 through (1,0). Tversky is symmetric with equal weights and not with 0.3 and
  // 0.7. The empty variances and the three-entry inverse covariance show that the factories accept
  // lists of such lengths.
  const Case cases[] = {
      {Metric::Euclidean(), MetricName::Euclidean, MetricType::Distance, MetricSpace::Real, true, true, true, nullptr},
      {Metric::Manhattan(), MetricName::Manhattan, MetricType::Distance, MetricSpace::Real, true, true, true, nullptr},
      {Metric::Chebyshev(), MetricName::Chebyshev, MetricType::Distance, MetricSpace::Real, true, true, true, nullptr},
      {Metric::Minkowski(0.5), MetricName::Minkowski, MetricType::Distance, MetricSpace::Real, true, true, false, kTriangle},
      {Metric::Minkowski(1.0), MetricName::Minkowski, MetricType::Distance, MetricSpace::Real, true, true, true, nullptr},
      {Metric::StandardizedEuclidean({}), MetricName::StandardizedEuclidean, MetricType::Distance, MetricSpace::Real, true, true, true, nullptr},
      {Metric::Mahalanobis({1, 2, 3}), MetricName::Mahalanobis, MetricType::Distance, MetricSpace::Real, true, true, true, nullptr},
      {Metric::Haversine(), MetricName::Haversine, MetricType::Distance, MetricSpace::Real, true, true, true, nullptr},
      {Metric::Hamming(), MetricName::Hamming, MetricType::Distance, MetricSpace::Integer, true, true, true, nullptr},
      {Metric::Canberra(), MetricName::Canberra, MetricType::Distance, MetricSpace::Integer, true, true, true, nullptr},
      {Metric::BrayCurtis(), MetricName::BrayCurtis, MetricType::Distance, MetricSpace::Integer, true, true, false, kTriangle},
      {Metric::Jaccard(), MetricName::Jaccard, MetricType::Distance, MetricSpace::Boolean, true, true, true, nullptr},
      {Metric::Matching(), MetricName::Matching, MetricType::Distance, MetricSpace::Boolean, true, true, true, nullptr},
      {Metric::Dice(), MetricName::Dice, MetricType::Distance, MetricSpace::Boolean, true, true, false, kTriangle},
      {Metric::Kulsinski(), MetricName::Kulsinski, MetricType::Distance, MetricSpace::Boolean, true, false, true, kSelf},
      {Metric::RogersTanimoto(), MetricName::RogersTanimoto, MetricType::Distance, MetricSpace::Boolean, true, true, true, nullptr},
      {Metric::RussellRao(), MetricName::RussellRao, MetricType::Distance, MetricSpace::Boolean, true, false, true, kSelf},
      {Metric::SokalMichener(), MetricName::SokalMichener, MetricType::Distance, MetricSpace::Boolean, true, true, true, nullptr},
      {Metric::SokalSneath(), MetricName::SokalSneath, MetricType::Distance, MetricSpace::Boolean, true, true, true, nullptr},
      {Metric::Tanimoto(), MetricName::Tanimoto, MetricType::Similarity, MetricSpace::Boolean, true, false, false, kSimilarity},
      {Metric::Tversky(0.5, 0.5), MetricName::Tversky, MetricType::Similarity, MetricSpace::Boolean, true, false, false, kSimilarity},
      {Metric::Tversky(0.3, 0.7), MetricName::Tversky, MetricType::Similarity, MetricSpace::Boolean, false, false, false, kSimilarity},
  };
  for (const Case& c : cases) {
    // The trace shows the enum's number, which the two Minkowski rows share, as do the two Tversky
    // rows.
    SCOPED_TRACE(static_cast<int>(c.name));
    EXPECT_EQ(c.metric.Name(), c.name);
    EXPECT_EQ(c.metric.Type(), c.type);
    EXPECT_EQ(c.metric.Space(), c.space);
    EXPECT_EQ(c.metric.IsSymmetric(), c.symmetric);
    EXPECT_EQ(c.metric.HasZeroSelfDistance(), c.zeroSelf);
    EXPECT_EQ(c.metric.SatisfiesTriangleInequality(), c.triangle);
    if (c.distanceError)
      ExpectThrowMessage<std::invalid_argument>([&] { c.metric.ValidateAsDistanceMetric(); }, c.distanceError);
    else
      EXPECT_NO_THROW(c.metric.ValidateAsDistanceMetric());
    // Pairwise use asks only for symmetry, so Tanimoto and the symmetric Tversky pass here
    // although they were just refused as distances.
    if (c.symmetric)
      EXPECT_NO_THROW(c.metric.ValidateForPDist());
    else
      ExpectThrowMessage<std::invalid_argument>([&] { c.metric.ValidateForPDist(); }, kAsymmetric);
  }
}

// An empty weight list must compare equal to no weights at all, and p defaults to 2.
TEST(MetricTest, ParametersAndDefaults) {
  EXPECT_EQ(Metric::Minkowski(), Metric::Minkowski(2.0));
  EXPECT_EQ(Metric::Minkowski(2.0, {}), Metric::Minkowski(2.0));
  const Metric euclidean = Metric::Euclidean();
  // Parameters that a metric was not given still have fixed values: p is 2, alpha and beta are 1,
  // and the weights are empty.
  EXPECT_EQ(euclidean.P(), 2.0);
  EXPECT_EQ(euclidean.Alpha(), 1.0);
  EXPECT_EQ(euclidean.Beta(), 1.0);
  EXPECT_TRUE(euclidean.Weights().empty());
  // A weight of zero is allowed; only negative and non-finite weights are refused.
  const Metric weighted = Metric::Minkowski(3.0, {1.0, 0.0});
  EXPECT_EQ(weighted.P(), 3.0);
  EXPECT_EQ(weighted.Weights(), (std::vector<double>{1.0, 0.0}));
  const Metric tversky = Metric::Tversky(0.0, 1.0);  // bounds included
  EXPECT_EQ(tversky.Alpha(), 0.0);
  EXPECT_EQ(tversky.Beta(), 1.0);
  EXPECT_NO_THROW(Metric::Tversky(1.0, 0.0));
  // The matrix is passed as one flat list, so a 2 by 2 inverse has four entries.
  EXPECT_EQ(Metric::Mahalanobis({1, 0, 0, 1}).InverseCovariance().size(), 4u);
  EXPECT_EQ(Metric::StandardizedEuclidean({2.0}).Variances(), std::vector<double>{2.0});
}

// Covers refused arguments and the order of the checks. NaN as p gets the "greater than zero"
// message, so a plain test for p <= 0 would not do, as NaN passes it. A weight of minus infinity
// is reported as not finite and not as negative, so finiteness comes first. With both Tversky
// weights out of range, alpha is the one named.
TEST(MetricTest, FactoryErrors) {
  const char kP[] = "Minkowski p must be greater than zero.";
  const char kWeights[] = "Minkowski weights cannot be negative.";
  const char kFinite[] = "Minkowski weights must be finite.";
  // Each call is wrapped in a lambda so that it throws inside ExpectThrowMessage and not while the
  // table is being built.
  const struct {
    std::function<void()> make;
    const char* message;
  } cases[] = {
      {[] { Metric::Minkowski(0.0); }, kP},
      {[] { Metric::Minkowski(-1.0); }, kP},
      {[] { Metric::Minkowski(NAN); }, kP},
      {[] { Metric::Minkowski(-1.0, {-1.0}); }, kP},  // p is tested first
      {[] { Metric::Minkowski(INFINITY); }, "Minkowski p must be finite."},
      {[] { Metric::Minkowski(2.0, {1.0, -0.5}); }, kWeights},
      {[] { Metric::Minkowski(2.0, {NAN}); }, kFinite},
      {[] { Metric::Minkowski(2.0, {1.0, INFINITY}); }, kFinite},
      {[] { Metric::Minkowski(2.0, {-INFINITY}); }, kFinite},
      {[] { Metric::Tversky(-0.1, 2.0); }, "Tversky alpha must be in [0.0, 1.0]."},
      {[] { Metric::Tversky(0.5, 1.5); }, "Tversky beta must be in [0.0, 1.0]."},
      {[] { Metric::Tversky(NAN, 0.5); }, "Tversky alpha must be in [0.0, 1.0]."},
  };
  for (const auto& c : cases) ExpectThrowMessage<std::invalid_argument>(c.make, c.message);
  // A NaN p can only come from a metric never made; the predicate still answers false.
  EXPECT_FALSE(Metric::Tversky(0.2, 0.8).IsSymmetric());
}

}  // namespace

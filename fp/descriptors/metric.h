// Metrics: which of the twenty distance or similarity formulas a comparison applies, with its
// parameters. Metrics are immutable values made only by the named factories; the predicates
// let callers decide whether a metric may feed pairwise matrices or metric-space algorithms.

#ifndef QV_FP_DESCRIPTORS_METRIC_H
#define QV_FP_DESCRIPTORS_METRIC_H

#include <cstdint>
#include <vector>

namespace QvFP {

// The codes are exposed to Python; never renumber.
enum class MetricName : std::int32_t {
  Euclidean = 0,
  Manhattan = 1,
  Chebyshev = 2,
  Minkowski = 3,
  StandardizedEuclidean = 4,
  Mahalanobis = 5,
  Haversine = 6,
  Hamming = 7,
  Canberra = 8,
  BrayCurtis = 9,
  Jaccard = 10,
  Matching = 11,
  Dice = 12,
  Kulsinski = 13,
  RogersTanimoto = 14,
  RussellRao = 15,
  SokalMichener = 16,
  SokalSneath = 17,
  Tanimoto = 18,
  Tversky = 19,
};

enum class MetricType : std::int32_t { Distance = 0, Similarity = 1 };

// Descriptive only: evaluation is chosen by the name.
enum class MetricSpace : std::int32_t { Real = 0, Integer = 1, Boolean = 2 };

class Metric {
 public:
  static Metric Euclidean();
  static Metric Manhattan();
  static Metric Chebyshev();
  static Metric Minkowski(double p = 2.0);
  // An empty weight vector is the unweighted metric.
  static Metric Minkowski(double p, std::vector<double> weights);
  // Lengths and values are not checked here but when the metric meets its inputs.
  static Metric StandardizedEuclidean(std::vector<double> variances);
  static Metric Mahalanobis(std::vector<double> inverse_covariance);
  static Metric Haversine();
  static Metric Hamming();
  static Metric Canberra();
  static Metric BrayCurtis();
  static Metric Jaccard();
  static Metric Matching();
  static Metric Dice();
  static Metric Kulsinski();
  static Metric RogersTanimoto();
  static Metric RussellRao();
  static Metric SokalMichener();
  static Metric SokalSneath();
  static Metric Tanimoto();
  static Metric Tversky(double alpha, double beta);

  MetricName Name() const { return name_; }
  MetricType Type() const { return type_; }
  MetricSpace Space() const { return space_; }
  double P() const { return p_; }
  double Alpha() const { return alpha_; }
  double Beta() const { return beta_; }
  const std::vector<double>& Weights() const { return weights_; }
  const std::vector<double>& Variances() const { return variances_; }
  const std::vector<double>& InverseCovariance() const { return inverse_covariance_; }

  bool IsSymmetric() const;
  bool HasZeroSelfDistance() const;
  bool SatisfiesTriangleInequality() const;

  // Throw std::invalid_argument naming the first property the metric lacks.
  void ValidateForPDist() const;
  void ValidateAsDistanceMetric() const;

  friend bool operator==(const Metric&, const Metric&) = default;

 private:
  Metric(MetricName name, MetricType type, MetricSpace space, double p, double alpha, double beta,
         std::vector<double> weights, std::vector<double> variances,
         std::vector<double> inverse_covariance);
  static Metric Plain(MetricName name);

  MetricName name_;
  MetricType type_;
  MetricSpace space_;
  double p_;
  double alpha_;
  double beta_;
  std::vector<double> weights_;
  std::vector<double> variances_;
  std::vector<double> inverse_covariance_;
};

}  // namespace QvFP

#endif

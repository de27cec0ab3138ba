// Which reduction a metric needs, shared by the pair evaluators and the batch kernels so that
// both dispatch the same way.

#ifndef QV_FP_DESCRIPTORS_METRIC_FAMILY_H
#define QV_FP_DESCRIPTORS_METRIC_FAMILY_H

#include "fp/descriptors/metric.h"

namespace QvFP {

enum class MetricFamily {
  Numeric,     // Euclidean, Manhattan, Chebyshev, Hamming, Canberra, BrayCurtis
  Difference,  // Minkowski, StandardizedEuclidean, Mahalanobis: need the differing positions
  Haversine,
  Set,  // Jaccard .. Tversky
  Unsupported,
};

MetricFamily metric_family(MetricName name);

}  // namespace QvFP

#endif

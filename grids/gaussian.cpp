/*
 * Answers run-time type queries for the Gaussian classes and their container, and copies a centre
 * in or out as x, y, z. Each IsTypeId compares its own class's id first, then hands the query
 * straight to QvBase.
 */
#include "grids/gaussian.h"

namespace QvSystem {

QvTypeId QvGaussianBase::GetTypeId() const { return QvGetTypeId<QvGaussianBase>(); }
bool QvGaussianBase::IsTypeId(QvTypeId id) const {
  return id == QvGetTypeId<QvGaussianBase>() || QvBase::IsTypeId(id);
}

QvTypeId QvGaussian::GetTypeId() const { return QvGetTypeId<QvGaussian>(); }
bool QvGaussian::IsTypeId(QvTypeId id) const {
  return id == QvGetTypeId<QvGaussian>() || QvBase::IsTypeId(id);
}

void QvGaussian::SetCenter(const float* xyz) {
  if (xyz == nullptr) return;
  centre_[0] = xyz[0];
  centre_[1] = xyz[1];
  centre_[2] = xyz[2];
}

// Precondition: xyz points to room for three floats, since it is written without the null test
// SetCenter makes.
void QvGaussian::GetCenter(float* xyz) const {
  xyz[0] = centre_[0];
  xyz[1] = centre_[1];
  xyz[2] = centre_[2];
}

QvTypeId QvGaussianContainerBase::GetTypeId() const {
  return QvGetTypeId<QvGaussianContainerBase>();
}
bool QvGaussianContainerBase::IsTypeId(QvTypeId id) const {
  return id == QvGetTypeId<QvGaussianContainerBase>() || QvBase::IsTypeId(id);
}

}  // namespace QvSystem

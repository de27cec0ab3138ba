/*
 * Gives the handle value semantics: copying builds a new holder, and assigning writes into the
 * existing one, so two handles never share a Vorn grid. Generic data sits both on the handle and
 * in that grid, so Clear treats both.
 */
#include "grids/skew_grid.h"

namespace QvSystem {

QvSkewGrid::QvSkewGrid() : holder_(std::make_unique<QvVornGridHolder>()) {}

QvSkewGrid::QvSkewGrid(const QvSkewGrid& other)
    : QvGridAbstractBase(other), holder_(std::make_unique<QvVornGridHolder>(*other.holder_)) {}

QvSkewGrid::QvSkewGrid(const QvScalarGrid& scalar)
    : QvGridAbstractBase(scalar), holder_(std::make_unique<QvVornGridHolder>(scalar)) {}

QvSkewGrid& QvSkewGrid::operator=(const QvSkewGrid& other) {
  if (this == &other) return *this;
  // Only the generic data is assigned here; the rest is in the holder.
  QvBase::operator=(other);
  *holder_ = *other.holder_;
  return *this;
}

QvSkewGrid& QvSkewGrid::operator=(const QvScalarGrid& scalar) {
  *holder_ = scalar;
  return *this;
}

QvSkewGrid::~QvSkewGrid() = default;

void QvSkewGrid::Clear() {
  QvBase::Clear();
  holder_->Clear();
}

QvTypeId QvSkewGrid::GetTypeId() const { return QvGetTypeId<QvSkewGrid>(); }

bool QvSkewGrid::IsTypeId(QvTypeId id) const {
  return id == QvGetTypeId<QvSkewGrid>() || QvGridAbstractBase::IsTypeId(id);
}

}  // namespace QvSystem

/*
 * Keeps the point counts, midpoint and spacing of a regular box and derives everything else from
 * them. Setters validate their input first, store it, then have UpdateBounds rebuild the faces and
 * the point total, so the derived fields never lag behind the stored ones. Count changes go
 * through CommitCounts, which also calls the virtual ResizeValues so that value grids can match
 * their storage to the new counts. The free functions check a point total for 32-bit overflow,
 * report a grid's box and copy geometry through those setters.
 */
#include "grids/grid_base.h"

#include <limits>

#include "foundation/error_handler.h"
#include "foundation/non_finite.h"

namespace QvSystem {

// Each level accepts its own id and passes others to its parent, so a grid also answers to the ids
// of its base classes.
bool QvGridAbstractBase::IsTypeId(QvTypeId id) const {
  return id == QvGetTypeId<QvGridAbstractBase>() || QvBase::IsTypeId(id);
}

QvGridBase::QvGridBase(unsigned xdim, unsigned ydim, unsigned zdim, float xmid, float ymid,
                       float zmid, float spacing, const std::string& title)
    : title_(title),
      xdim_(xdim),
      ydim_(ydim),
      zdim_(zdim),
      xmid_(xmid),
      ymid_(ymid),
      zmid_(zmid),
      spacing_(spacing),
      invSpacing_(1.0f / spacing),
      xmidSet_(true),
      ymidSet_(true),
      zmidSet_(true),
      spacingSet_(true) {
  // The bounds and size still hold their one-point defaults here, so they must be derived before
  // the object is used.
  UpdateBounds();
}

QvGridBase::QvGridBase(const QvGridBase& other)
    : QvGridAbstractBase(other),
      title_(other.title_),
      xdim_(other.xdim_),
      ydim_(other.ydim_),
      zdim_(other.zdim_),
      xmid_(other.xmid_),
      ymid_(other.ymid_),
      zmid_(other.zmid_),
      spacing_(other.spacing_),
      invSpacing_(other.invSpacing_),
      xmidSet_(other.xmidSet_),
      ymidSet_(other.ymidSet_),
      zmidSet_(other.zmidSet_),
      spacingSet_(other.spacingSet_) {
  UpdateBounds();
}

// ResizeValues is not called here: a value grid that assigns through this must bring its own
// storage into line with the new counts.
void QvGridBase::AssignGeometry(const QvGridBase& other) {
  title_ = other.title_;
  xdim_ = other.xdim_;
  ydim_ = other.ydim_;
  zdim_ = other.zdim_;
  xmid_ = other.xmid_;
  ymid_ = other.ymid_;
  zmid_ = other.zmid_;
  spacing_ = other.spacing_;
  invSpacing_ = other.invSpacing_;
  xmidSet_ = other.xmidSet_;
  ymidSet_ = other.ymidSet_;
  zmidSet_ = other.zmidSet_;
  spacingSet_ = other.spacingSet_;
  UpdateBounds();
}

void QvGridBase::Clear() {
  title_.clear();
  QvBase::Clear();
  // Counts, midpoint, spacing and their flags survive a clear; the hook runs with unchanged
  // counts.
  ResizeValues();
}

QvTypeId QvGridBase::GetTypeId() const { return QvGetTypeId<QvGridBase>(); }

bool QvGridBase::IsTypeId(QvTypeId id) const {
  return id == QvGetTypeId<QvGridBase>() || QvGridAbstractBase::IsTypeId(id);
}

// The bounds follow one float recipe (count, times 0.5, times spacing, then the midpoint) so
// stored grids compare equal bit for bit.
static void AxisBounds(unsigned n, float mid, float spacing, float& lo, float& hi) {
  // Four points 0.5 apart around 1 give a half width of 4 * 0.5 * 0.5 = 1, so faces at 0 and 2,
  // while the outermost points sit at 0.25 and 1.75.
  const float half = static_cast<float>(n) * 0.5f * spacing;
  hi = half + mid;
  lo = mid - half;
}

void QvGridBase::UpdateBounds() {
  AxisBounds(xdim_, xmid_, spacing_, xmin_, xmax_);
  AxisBounds(ydim_, ymid_, spacing_, ymin_, ymax_);
  AxisBounds(zdim_, zmid_, spacing_, zmin_, zmax_);
  // Unsigned arithmetic wraps silently, so the counts have to pass QvCheckGridSize before they are
  // stored.
  size_ = xdim_ * ydim_ * zdim_;
}

bool QvGridBase::SetSpacing(float spacing) {
  if (QvIsNonFinite(spacing)) {
    QvErrorHandler::Warning("SetSpacing unable to handle NaN: %f", static_cast<double>(spacing));
    return false;
  }
  // Zero and negative spacings are refused without a warning, which keeps the division below
  // finite in sign and meaning for ordinary values.
  if (!(spacing > 0.0f)) return false;
  spacingSet_ = true;
  invSpacing_ = 1.0f / spacing;
  spacing_ = spacing;
  UpdateBounds();
  return true;
}

bool QvGridBase::SetMid(float x, float y, float z) {
  // All three setters run before their results are combined, so a refused coordinate does not stop
  // the other two from being stored.
  const bool okX = SetXMid(x);
  const bool okY = SetYMid(y);
  const bool okZ = SetZMid(z);
  return okX && okY && okZ;
}

// Shared by the three axis setters; the flag rises only with an accepted value, and the caller
// must refresh the bounds afterwards.
static bool SetAxisMid(const char* name, float value, float& mid, bool& flag) {
  if (QvIsNonFinite(value)) {
    QvErrorHandler::Warning("%s unable to handle NaN: %f", name, static_cast<double>(value));
    return false;
  }
  mid = value;
  flag = true;
  return true;
}

bool QvGridBase::SetXMid(float x) {
  if (!SetAxisMid("SetXMid", x, xmid_, xmidSet_)) return false;
  UpdateBounds();
  return true;
}

bool QvGridBase::SetYMid(float y) {
  if (!SetAxisMid("SetYMid", y, ymid_, ymidSet_)) return false;
  UpdateBounds();
  return true;
}

bool QvGridBase::SetZMid(float z) {
  if (!SetAxisMid("SetZMid", z, zmid_, zmidSet_)) return false;
  UpdateBounds();
  return true;
}

// Value grids reallocate in ResizeValues; when that throws, the old counts come back so the
// grid still describes the values it holds.
bool QvGridBase::CommitCounts(unsigned x, unsigned y, unsigned z) {
  const unsigned oldX = xdim_, oldY = ydim_, oldZ = zdim_;
  xdim_ = x;
  ydim_ = y;
  zdim_ = z;
  // ResizeValues takes no arguments, so counts and size must already be the new ones when it runs.
  UpdateBounds();
  try {
    ResizeValues();
  } catch (...) {
    xdim_ = oldX;
    ydim_ = oldY;
    zdim_ = oldZ;
    UpdateBounds();
    // The exception still reaches the setter's caller; false is kept for refused counts.
    throw;
  }
  return true;
}

bool QvGridBase::SetDimensions(unsigned x, unsigned y, unsigned z) {
  if (x == 0 || y == 0 || z == 0) return false;
  // Unchanged counts return before CommitCounts, so the values are not reallocated.
  if (x == xdim_ && y == ydim_ && z == zdim_) return true;
  // Zero counts are already ruled out, so a 0 here can only mean overflow.
  if (QvCheckGridSize(x, y, z) == 0) return false;
  return CommitCounts(x, y, z);
}

bool QvGridBase::SetXDim(unsigned n) {
  if (n == 0) return false;
  if (n == xdim_) return true;
  // The new count is checked against the two stored ones, since the product of all three must fit.
  if (QvCheckGridSize(n, ydim_, zdim_) == 0) return false;
  return CommitCounts(n, ydim_, zdim_);
}

bool QvGridBase::SetYDim(unsigned n) {
  if (n == 0) return false;
  if (n == ydim_) return true;
  if (QvCheckGridSize(xdim_, n, zdim_) == 0) return false;
  return CommitCounts(xdim_, n, zdim_);
}

bool QvGridBase::SetZDim(unsigned n) {
  if (n == 0) return false;
  if (n == zdim_) return true;
  if (QvCheckGridSize(xdim_, ydim_, n) == 0) return false;
  return CommitCounts(xdim_, ydim_, n);
}

static float PointCoordinate(unsigned index, unsigned count, float spacing, float mid) {
  // The index becomes a float before the subtraction, so points below the middle get negative
  // offsets instead of wrapping. With 4 points 0.5 apart around 1, index 0 gives (0 - 1.5) * 0.5 +
  // 1 = 0.25.
  return (static_cast<float>(index) - static_cast<float>(count - 1u) * 0.5f) * spacing + mid;
}

bool QvGridBase::GridIdxToSpatialCoord(unsigned i, unsigned j, unsigned k, float& x, float& y,
                                       float& z) const {
  x = PointCoordinate(i, xdim_, spacing_, xmid_);
  y = PointCoordinate(j, ydim_, spacing_, ymid_);
  z = PointCoordinate(k, zdim_, spacing_, zmid_);
  return i < xdim_ && j < ydim_ && k < zdim_;
}

unsigned QvCheckGridSize(unsigned x, unsigned y, unsigned z) {
  constexpr unsigned limit = std::numeric_limits<unsigned>::max();
  // Dividing the limit avoids overflowing in the test itself: 65536 x 65536 is refused because
  // 4294967295 / 65536 is 65535. The zero tests guard the division, and a zero count yields 0 with
  // no warning of its own.
  if (x != 0 && y != 0 && x > limit / y) {
    QvErrorHandler::Warning("Grid dimensions too large for memory size: %lu x %lu",
                            static_cast<unsigned long>(x), static_cast<unsigned long>(y));
    return 0;
  }
  const unsigned p = x * y;
  // The product of the first two counts is known to fit by now, so the same test works for the
  // third.
  if (p != 0 && z != 0 && p > limit / z) {
    QvErrorHandler::Warning("Grid dimensions too large for memory size: %lu x %lu",
                            static_cast<unsigned long>(p), static_cast<unsigned long>(z));
    return 0;
  }
  return p * z;
}

void QvGetGridCenterAndExtent(const QvGridBase& grid, float* centre, float* extent) {
  if (centre == nullptr || extent == nullptr) return;
  if (grid.IsSpacingSet()) {
    const float spacing = grid.GetSpacing();
    extent[0] = static_cast<float>(grid.GetXDim()) * spacing;
    extent[1] = static_cast<float>(grid.GetYDim()) * spacing;
    extent[2] = static_cast<float>(grid.GetZDim()) * spacing;
  }
  if (grid.IsXMidSet() && grid.IsYMidSet() && grid.IsZMidSet()) {
    centre[0] = grid.GetXMid();
    centre[1] = grid.GetYMid();
    centre[2] = grid.GetZMid();
  }
}

bool QvCopyGridGeometry(QvGridBase& dest, const QvGridBase& source) {
  // Only the numbers are compared: title and set flags play no part, and a match leaves dest
  // untouched.
  if (dest.GetXDim() == source.GetXDim() && dest.GetYDim() == source.GetYDim() &&
      dest.GetZDim() == source.GetZDim() && dest.GetXMid() == source.GetXMid() &&
      dest.GetYMid() == source.GetYMid() && dest.GetZMid() == source.GetZMid() &&
      dest.GetSpacing() == source.GetSpacing())
    return true;
  // Spacing goes first, so a refused one ends the copy before any values are reallocated.
  if (!dest.SetSpacing(source.GetSpacing())) return false;
  if (!dest.SetDimensions(source.GetXDim(), source.GetYDim(), source.GetZDim())) return false;
  return dest.SetMid(source.GetXMid(), source.GetYMid(), source.GetZMid());
}

}  // namespace QvSystem

/*
 * Keeps a float grid and an integer grid together with a matrix that turns their orthogonal
 * lattice into a skewed one. SetUnitCell derives matrix and spacing from the cell, while a scalar
 * grid gets a right-angled default cell. Dimensions, midpoint and spacing are set on both grids,
 * and the float grid's result is returned. For a coordinate, the point is placed on the orthogonal
 * lattice and then transformed about the midpoint. The holder at the end owns one such grid and
 * assigns into it in place.
 */
#include "grids/vorn_grid.h"

#include <algorithm>  // std::copy_n
#include <cmath>

#include "foundation/non_finite.h"

namespace QvSystem {

namespace {

constexpr float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

// The smaller of x and y; when they do not compare (NaN), the later operand.
float SmallerOrLater(float x, float y) { return x < y ? x : y; }

}  // namespace

QvVornGrid::QvVornGrid(const QvVornGrid& other)
    : QvGridAbstractBase(other), floatGrid_(other.floatGrid_), intGrid_(other.intGrid_) {
  CopyFields(other);
  floatGrid_.SetTitle(other.GetTitle());
}

QvVornGrid::QvVornGrid(const QvScalarGrid& scalar) : QvGridAbstractBase(scalar) {
  gridType_ = scalar.GetGridType();
  // The geometry comes first because SetValues accepts only a count equal to the grid's size. The
  // default cell comes last, as it is computed from the dimensions.
  QvCopyGridGeometry(floatGrid_, scalar);
  floatGrid_.SetValues(0, scalar.GetValues(), scalar.GetSize());
  QvCopyGridGeometry(intGrid_, floatGrid_);
  floatGrid_.SetTitle(scalar.GetTitle());
  SetDefaultUnitCell(scalar.GetSpacing());
}

// Copies the plain members only; both value grids, the title and the generic data are left to the
// caller. A new plain member must be added here, or copying, assignment and Clear will miss it.
void QvVornGrid::CopyFields(const QvVornGrid& other) {
  std::copy_n(other.matrix_, 9, matrix_);
  hasUnitCell_ = other.hasUnitCell_;
  numFloatValues_ = other.numFloatValues_;
  numIntValues_ = other.numIntValues_;
  periodic_ = other.periodic_;
  a_ = other.a_;
  b_ = other.b_;
  c_ = other.c_;
  alpha_ = other.alpha_;
  beta_ = other.beta_;
  gamma_ = other.gamma_;
  na_ = other.na_;
  nb_ = other.nb_;
  nc_ = other.nc_;
  spaceGroup_ = other.spaceGroup_;
  gridType_ = other.gridType_;
}

QvVornGrid& QvVornGrid::operator=(const QvVornGrid& other) {
  if (this == &other) return *this;
  QvBase::operator=(other);
  floatGrid_ = other.floatGrid_;
  intGrid_ = other.intGrid_;
  CopyFields(other);
  SetTitle(other.GetTitle());
  return *this;
}

void QvVornGrid::Assign(const QvScalarGrid& scalar) {
  QvBase::operator=(scalar);
  QvCopyGridGeometry(floatGrid_, scalar);
  floatGrid_.SetValues(0, scalar.GetValues(), scalar.GetSize());
  QvCopyGridGeometry(intGrid_, floatGrid_);
  intGrid_.Clear();
  SetDefaultUnitCell(scalar.GetSpacing());
  // Only set 0 was filled above. A count of 1 makes it the last set in use even if the float grid
  // still has room for more.
  numFloatValues_ = 1;
  numIntValues_ = 1;
  periodic_ = 0;
  spaceGroup_ = 0;
  gridType_ = scalar.GetGridType();
  SetTitle(scalar.GetTitle());
}

void QvVornGrid::Clear() {
  QvBase::Clear();
  floatGrid_ = QvMultiGrid<float>();
  intGrid_ = QvMultiGrid<int>();
  // A default-made grid supplies the initial values, so they are not repeated here.
  CopyFields(QvVornGrid());
  floatGrid_.SetTitle(std::string());
}

QvTypeId QvVornGrid::GetTypeId() const { return QvGetTypeId<QvVornGrid>(); }

bool QvVornGrid::IsTypeId(QvTypeId id) const {
  return id == QvGetTypeId<QvVornGrid>() || QvBase::IsTypeId(id);
}

bool QvVornGrid::SetUnitCell(float a, float b, float c, float alpha, float beta, float gamma,
                             unsigned na, unsigned nb, unsigned nc) {
  // Without these guards a zero length or interval, or angles no cell can have, give a
  // non-finite matrix and spacing that later become wild indices in the resamplers.
  const float lengths[3] = {a, b, c};
  for (float length : lengths)
    if (QvIsNonFinite(length) || !(length > 0.0f)) return false;
  if (na == 0 || nb == 0 || nc == 0) return false;
  if (QvIsNonFinite(alpha) || QvIsNonFinite(beta) || QvIsNonFinite(gamma)) return false;

  // The step along each axis is length over intervals. The smallest step becomes the spacing, and
  // the matrix holds the steps as multiples of it: lengths 10, 15 and 20 with 10 intervals each
  // give steps 1, 1.5 and 2, spacing 1 and factors 1, 1.5 and 2.
  const float sa = a / static_cast<float>(na);
  const float sb = b / static_cast<float>(nb);
  const float sc = c / static_cast<float>(nc);
  const float s = SmallerOrLater(SmallerOrLater(sb, sa), sc);
  const float k = 1.0f / s;
  const float na1 = sa * k, nb1 = sb * k, nc1 = sc * k;

  constexpr double kDegree = 0.0174532925199433;
  const float cosGamma = static_cast<float>(std::cos(gamma * kDegree));
  const float sinGamma = static_cast<float>(std::sin(gamma * kDegree));
  const float cosBeta = static_cast<float>(std::cos(beta * kDegree));
  const float cosAlpha = static_cast<float>(std::cos(alpha * kDegree));
  // For a c axis of length 1, w is its y part and the radicand is the square of its z part.
  const float w = (cosAlpha - cosBeta * cosGamma) / sinGamma;
  const float radicand = 1.0f - cosBeta * cosBeta - w * w;
  // Angles that cannot meet in one corner leave nothing for z: 30, 30 and 90 degrees give w =
  // 0.866 and a radicand of -0.5. The negated test also catches NaN.
  if (!(radicand > 0.0f) || QvIsNonFinite(w)) return false;

  // Stored row by row, with the cell axes as columns: a lies along x, b in the xy plane, and c
  // takes what is left.
  const float m[9] = {na1,  nb1 * cosGamma, nc1 * cosBeta,
                      0.0f, nb1 * sinGamma, nc1 * w,
                      0.0f, 0.0f,           nc1 * std::sqrt(radicand)};
  for (float entry : m)
    if (QvIsNonFinite(entry)) return false;

  // Nothing has been stored up to here, so a refused cell leaves the grid as it was.
  std::copy_n(m, 9, matrix_);
  a_ = a;
  b_ = b;
  c_ = c;
  alpha_ = alpha;
  beta_ = beta;
  gamma_ = gamma;
  na_ = na;
  nb_ = nb;
  nc_ = nc;
  hasUnitCell_ = true;
  intGrid_.SetSpacing(s);
  floatGrid_.SetSpacing(s);
  return true;
}

bool QvVornGrid::GetUnitCell(float& a, float& b, float& c, float& alpha, float& beta,
                             float& gamma) const {
  a = a_;
  b = b_;
  c = c_;
  alpha = alpha_;
  beta = beta_;
  gamma = gamma_;
  return true;
}

bool QvVornGrid::GetIntervals(unsigned& na, unsigned& nb, unsigned& nc) const {
  na = na_;
  nb = nb_;
  nc = nc_;
  // False only when all three intervals are 0; the outputs are written either way.
  return na_ != 0 || nb_ != 0 || nc_ != 0;
}

bool QvVornGrid::SetDefaultUnitCell(float spacing) {
  std::copy_n(kIdentity, 9, matrix_);
  hasUnitCell_ = true;
  intGrid_.SetSpacing(spacing);
  floatGrid_.SetSpacing(spacing);
  alpha_ = beta_ = gamma_ = 90.0f;
  unsigned x = 0, y = 0, z = 0;
  // Matrix, spacing and angles are already set if this fails; intervals and lengths then keep
  // their old values. Otherwise 20 points at spacing 0.5 give a length of 10.
  if (!GetDimensions(x, y, z)) return false;
  na_ = x;
  nb_ = y;
  nc_ = z;
  a_ = static_cast<float>(x) * spacing;
  b_ = static_cast<float>(y) * spacing;
  c_ = static_cast<float>(z) * spacing;
  return true;
}

bool QvVornGrid::GetMatrix(float* matrix) const {
  if (!hasUnitCell_ || matrix == nullptr) return false;
  std::copy_n(matrix_, 9, matrix);
  return true;
}

// Takes the nine numbers unchecked and leaves the cell lengths, angles and spacing as they are.
bool QvVornGrid::SetMatrix(const float* matrix) {
  if (matrix == nullptr) return false;
  std::copy_n(matrix, 9, matrix_);
  hasUnitCell_ = true;
  return true;
}

// Storage grows on demand but is never reduced: going from 3 to 1 keeps three sets allocated and
// changes only the number in use.
bool QvVornGrid::SetNumFloatValues(unsigned n) {
  if (n > floatGrid_.GetNumValues() && !floatGrid_.SetNumValues(n)) return false;
  numFloatValues_ = n;
  return true;
}

bool QvVornGrid::SetNumIntValues(unsigned n) {
  if (n > intGrid_.GetNumValues() && !intGrid_.SetNumValues(n)) return false;
  numIntValues_ = n;
  return true;
}

// A grid of a single point counts as having no values.
bool QvVornGrid::HasFloatValues() const {
  return floatGrid_.GetXDim() > 1 || floatGrid_.GetYDim() > 1 || floatGrid_.GetZDim() > 1;
}

bool QvVornGrid::HasIntValues() const {
  return intGrid_.GetXDim() > 1 || intGrid_.GetYDim() > 1 || intGrid_.GetZDim() > 1;
}

float* QvVornGrid::GetLastFloatValues() const {
  // Zero sets in use still gives set 0, and the next line keeps the index within the allocated
  // sets. With 3 sets of 60 values the result points at value 120.
  unsigned set = numFloatValues_ > 0 ? numFloatValues_ - 1 : 0;
  if (set >= floatGrid_.GetNumValues()) set = floatGrid_.GetNumValues() - 1;
  return floatGrid_.GetValues() + static_cast<std::size_t>(set) * floatGrid_.GetSize();
}

bool QvVornGrid::SetDimensions(unsigned x, unsigned y, unsigned z) {
  intGrid_.SetDimensions(x, y, z);
  return floatGrid_.SetDimensions(x, y, z);
}

bool QvVornGrid::SetMid(float x, float y, float z) {
  intGrid_.SetMid(x, y, z);
  return floatGrid_.SetMid(x, y, z);
}

bool QvVornGrid::SetSpacing(float spacing) {
  intGrid_.SetSpacing(spacing);
  return floatGrid_.SetSpacing(spacing);
}

bool QvVornGrid::ElementToSpatialCoord(unsigned index, float& x, float& y, float& z) const {
  const unsigned xd = floatGrid_.GetXDim(), yd = floatGrid_.GetYDim();
  // Undoes the x-fastest order: with xd = 4 and yd = 3, index 17 gives i = 1, j = 1, k = 1, since
  // 1 + 4 + 12 = 17.
  const unsigned i = index % xd, j = (index / xd) % yd, k = index / (xd * yd);
  float p[3];
  const bool inside = floatGrid_.GridIdxToSpatialCoord(i, j, k, p[0], p[1], p[2]);
  const float c[3] = {floatGrid_.GetXMid(), floatGrid_.GetYMid(), floatGrid_.GetZMid()};
  // Transforming about the midpoint keeps the centre of the grid fixed. The coordinates are
  // written even when the result is false.
  QvTransformPoints(p, 1, hasUnitCell_ ? matrix_ : kIdentity, c);
  x = p[0];
  y = p[1];
  z = p[2];
  return inside;
}

QvVornGridHolder::QvVornGridHolder(const QvScalarGrid& scalar)
    : grid_(std::make_unique<QvVornGrid>(scalar)) {
  grid_->SetGridType(scalar.GetGridType());
}

QvVornGridHolder& QvVornGridHolder::operator=(const QvVornGridHolder& other) {
  if (this == &other) return *this;
  // Assigning into the existing grid keeps its address, so references to it remain valid.
  if (grid_)
    *grid_ = *other.grid_;
  else
    grid_ = std::make_unique<QvVornGrid>(*other.grid_);
  return *this;
}

QvVornGridHolder& QvVornGridHolder::operator=(const QvScalarGrid& scalar) {
  if (grid_)
    grid_->Assign(scalar);
  else
    grid_ = std::make_unique<QvVornGrid>(scalar);
  grid_->SetGridType(scalar.GetGridType());
  return *this;
}

bool QvVornGridHolder::IsRegular() const {
  float m[9];
  // A grid without a matrix counts as regular. Otherwise the diagonal decides, and exactly: 0.9999
  // in one entry is enough to make it irregular.
  if (!grid_->GetMatrix(m)) return true;
  auto differs = [](float v) { return v < 1.0f || v > 1.0f; };
  return !differs(m[0]) && !differs(m[4]) && !differs(m[8]);
}

bool QvTransformPoints(float* points, unsigned n, const float* m, const float* centre) {
  const float cx = centre ? centre[0] : 0.0f;
  const float cy = centre ? centre[1] : 0.0f;
  const float cz = centre ? centre[2] : 0.0f;
  for (unsigned p = 0; p < n; ++p) {
    float* point = points + 3 * static_cast<std::size_t>(p);
    // All three differences are taken before the point is overwritten, since each output needs
    // every input. A null centre means the origin: with m[1] = 0.5 in an otherwise identity
    // matrix, (0, 2, 0) becomes (1, 2, 0).
    const float dx = point[0] - cx, dy = point[1] - cy, dz = point[2] - cz;
    point[0] = m[0] * dx + m[1] * dy + m[2] * dz + cx;
    point[1] = m[3] * dx + m[4] * dy + m[5] * dz + cy;
    point[2] = m[6] * dx + m[7] * dy + m[8] * dz + cz;
  }
  return true;
}

}  // namespace QvSystem

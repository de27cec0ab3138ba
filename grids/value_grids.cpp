/*
 * Stores grid values in flat, zero-filled arrays and keeps geometry, arrays and views in step. A
 * grid that owns its array replaces it in ResizeValues, where the new array is ready before the
 * old one is freed. A multi-grid keeps its sets back to back in one block with views pointing into
 * it, so replacing the block also replaces the views. Assignments copy geometry before values,
 * because QvCopyGridValues refuses grids whose geometry differs.
 */
#include "grids/value_grids.h"

#include <algorithm>  // std::copy_n, std::min
#include <cstdlib>    // calloc and free
#include <limits>
#include <new>        // std::bad_alloc for sizes beyond 32 bits

#include "foundation/error_handler.h"

namespace QvSystem {

const char* QvGridTypeName(int type) {
  // The names follow the order of the QvGridType values, so a new kind needs an entry here and a
  // new upper bound in the test below.
  static const char* const names[] = {"Generic", "Electrostatic", "Torp",
                                      "RegularMap", "DifferenceMap", "ET"};
  return type >= 0 && type <= QvGridType::ET ? names[type] : nullptr;
}

// ---- fixed grids

template <class T>
QvTypeId QvFixedGrid<T>::GetTypeId() const {
  return QvGetTypeId<QvFixedGrid<T>>();
}

template <class T>
bool QvFixedGrid<T>::IsTypeId(QvTypeId id) const {
  return id == QvGetTypeId<QvFixedGrid<T>>() || QvGridBase::IsTypeId(id);
}

// The three checks of every SetValues, in the order callers see their warnings.
static bool CheckValueSource(const void* source, unsigned count, unsigned size) {
  // The count is tested first, so a null source with a wrong count gives the size warning only.
  if (count != size) {
    QvErrorHandler::Warning("Attempting to set grid data with wrong size array");
    return false;
  }
  if (source == nullptr) {
    QvErrorHandler::Warning("Attempting to set grid data with zero pointer");
    return false;
  }
  return true;
}

template <class T>
bool QvFixedGrid<T>::SetValues(const T* source, unsigned count) {
  if (!CheckValueSource(source, count, this->GetSize())) return false;
  if (values_ == nullptr) {  // a fixed grid made without an array has nowhere to put them
    QvErrorHandler::Warning("Attempting to set grid data with zero pointer");
    return false;
  }
  // Copies into the array the grid already has; the pointer stays the same, so every grid sharing
  // that array sees the new values.
  std::copy_n(source, count, values_);
  return true;
}

// ---- owning grids

// Value arrays come zeroed from calloc, which takes large ones from the system as zero pages
// that become resident only where written.
namespace {

// No constructors run on this memory, which suits float and int, where all-zero bytes mean 0. It
// has to be released with free, not with delete.
void* AllocateZeroed(std::size_t bytes) {
  void* values = std::calloc(1, bytes);
  if (values == nullptr) throw std::bad_alloc();
  return values;
}

void FreeZeroed(void* values) { std::free(values); }

}  // namespace

template <class T>
static T* ZeroValues(std::size_t count) {
  // Without this test a huge count could wrap around in the multiplication and yield an array far
  // smaller than asked for.
  if (count > std::numeric_limits<std::size_t>::max() / sizeof(T)) throw std::bad_alloc();
  // An empty grid still asks for one element, since calloc may return null for zero bytes and that
  // would be taken for a failed allocation.
  return static_cast<T*>(AllocateZeroed((count == 0 ? 1 : count) * sizeof(T)));
}

template <class T>
static void FreeValues(T* values) {
  FreeZeroed(values);
}

// Lets a unique_ptr hold calloc memory, which its default deleter would release with delete[]. It
// guards a new array while later steps can still throw.
struct FreeDeleter {
  void operator()(void* values) const { FreeZeroed(values); }
};
template <class T>
using OwnedValues = std::unique_ptr<T[], FreeDeleter>;

template <class T>
QvGrid<T>::QvGrid() {
  this->values_ = ZeroValues<T>(this->GetSize());
}

template <class T>
QvGrid<T>::QvGrid(unsigned xdim, unsigned ydim, unsigned zdim, float xmid, float ymid,
                  float zmid, float spacing, const std::string& title)
    : QvFixedGrid<T>(xdim, ydim, zdim, xmid, ymid, zmid, spacing, title, nullptr) {
  this->values_ = ZeroValues<T>(this->GetSize());
}

template <class T>
QvGrid<T>::QvGrid(const QvGridBase& geometry) : QvFixedGrid<T>(geometry, nullptr) {
  this->values_ = ZeroValues<T>(this->GetSize());
}

template <class T>
QvGrid<T>::QvGrid(const QvGrid& other) : QvFixedGrid<T>(other) {
  // The base copy constructor has taken over the other grid's pointer. Dropping it at once keeps
  // this grid from holding an array it does not own.
  this->values_ = nullptr;
  T* copy = ZeroValues<T>(this->GetSize());
  // A source without an array leaves the copy at zero.
  if (other.values_ != nullptr) std::copy_n(other.values_, this->GetSize(), copy);
  this->values_ = copy;
}

template <class T>
QvGrid<T>::~QvGrid() {
  FreeValues(this->values_);
}

template <class T>
QvTypeId QvGrid<T>::GetTypeId() const {
  return QvGetTypeId<QvGrid<T>>();
}

template <class T>
bool QvGrid<T>::IsTypeId(QvTypeId id) const {
  return id == QvGetTypeId<QvGrid<T>>() || QvFixedGrid<T>::IsTypeId(id);
}

// Sizes the array by the counts in force at the call, so these must be set beforehand. Old values
// are not carried over, even where both shapes have points in common.
template <class T>
void QvGrid<T>::ResizeValues() {
  T* fresh = ZeroValues<T>(this->GetSize());
  FreeValues(this->values_);
  this->values_ = fresh;
}

// ---- scalar grids

QvScalarGrid::QvScalarGrid(unsigned xdim, unsigned ydim, unsigned zdim, float xmid, float ymid,
                           float zmid, float spacing, const std::string& title,
                           const float* values)
    : QvGrid<float>(xdim, ydim, zdim, xmid, ymid, zmid, spacing, title) {
  // The caller's array must hold at least GetSize() values; no count is passed to check it
  // against.
  if (values != nullptr) std::copy_n(values, GetSize(), values_);
}

QvScalarGrid::QvScalarGrid(const QvScalarGrid& other)
    : QvGrid<float>(other), gridType_(other.gridType_) {}

// A plain fixed grid matches the geometry constructor of QvGrid, not its copy constructor, so the
// new array starts at zero and the values are copied here.
QvScalarGrid::QvScalarGrid(const QvFixedGrid<float>& other) : QvGrid<float>(other) {
  if (other.GetValues() != nullptr) std::copy_n(other.GetValues(), GetSize(), values_);
}

void QvScalarGrid::AssignFrom(const QvFixedGrid<float>& other) {
  QvBase::operator=(other);
  SetTitle(other.GetTitle());
  // The geometry has to be in place before the next line, which copies nothing unless counts,
  // midpoint and spacing agree. The grid type is left to the calling operator.
  QvCopyGridGeometry(*this, other);
  QvCopyGridValues<float>(*this, other);
}

QvScalarGrid& QvScalarGrid::operator=(const QvScalarGrid& other) {
  if (this == &other) return *this;
  AssignFrom(other);
  gridType_ = other.gridType_;
  return *this;
}

QvScalarGrid& QvScalarGrid::operator=(const QvFixedGrid<float>& other) {
  // Assigning a grid to itself through a base reference skips the copy but still resets the type
  // to Generic.
  if (this != &other) AssignFrom(other);
  gridType_ = QvGridType::Generic;
  return *this;
}

void QvScalarGrid::Clear() { *this = QvScalarGrid(); }

QvTypeId QvScalarGrid::GetTypeId() const { return QvGetTypeId<QvScalarGrid>(); }

bool QvScalarGrid::IsTypeId(QvTypeId id) const {
  return id == QvGetTypeId<QvScalarGrid>() || QvGrid<float>::IsTypeId(id);
}

// ---- multi-grids

// One view per set over `values`, made before anything is replaced so a failure changes
// nothing.
template <class T>
static std::vector<std::unique_ptr<QvFixedRefGrid<T>>> MakeViews(const QvGridBase& geometry,
                                                                 T* values, unsigned sets) {
  std::vector<std::unique_ptr<QvFixedRefGrid<T>>> views;
  views.reserve(sets);
  // Holding the size as std::size_t keeps the offset k * size from wrapping at 32 bits. In a 3 x 4
  // x 5 grid, size is 60 and set 2 starts at value 120.
  const std::size_t size = geometry.GetSize();
  for (unsigned k = 0; k < sets; ++k)
    views.push_back(std::make_unique<QvFixedRefGrid<T>>(geometry, values + k * size));
  return views;
}

// Tests by division because the product itself could wrap. For 65536 and 65536 the quotient is
// 65535, so the pair is refused.
static bool FitsIn32Bits(unsigned a, unsigned b) {
  return a == 0 || b == 0 || a <= std::numeric_limits<unsigned>::max() / b;
}

template <class T>
QvFixedMultiGrid<T>::QvFixedMultiGrid() {
  values_ = ZeroValues<T>(GetSize());
  grids_ = MakeViews<T>(*this, values_, numValues_);
}

template <class T>
QvFixedMultiGrid<T>::QvFixedMultiGrid(const QvFixedMultiGrid& other)
    : QvGridBase(other), numValues_(other.numValues_) {
  const std::size_t total = static_cast<std::size_t>(numValues_) * GetSize();
  // The array stays in its guard until the views exist, because the destructor does not run when a
  // constructor throws. The views are made anew, since those of the other grid point into its own
  // block.
  OwnedValues<T> copy(ZeroValues<T>(total));
  std::copy_n(other.values_, total, copy.get());
  grids_ = MakeViews<T>(*this, copy.get(), numValues_);
  values_ = copy.release();
}

template <class T>
QvFixedMultiGrid<T>::~QvFixedMultiGrid() {
  // The views go before the array they point into; they do not free it themselves.
  grids_.clear();
  FreeValues(values_);
}

template <class T>
QvTypeId QvFixedMultiGrid<T>::GetTypeId() const {
  return QvGetTypeId<QvFixedMultiGrid<T>>();
}

template <class T>
bool QvFixedMultiGrid<T>::IsTypeId(QvTypeId id) const {
  return id == QvGetTypeId<QvFixedMultiGrid<T>>() || QvGridBase::IsTypeId(id);
}

template <class T>
void QvFixedMultiGrid<T>::ResizeValues() {
  const unsigned size = GetSize();
  if (!FitsIn32Bits(numValues_, size)) throw std::bad_alloc();
  OwnedValues<T> fresh(ZeroValues<T>(static_cast<std::size_t>(numValues_) * size));
  // Whatever can throw is finished by the end of this line, so the swap below cannot stop halfway.
  // The new block is all zero; old values are not moved to their new places.
  auto views = MakeViews<T>(*this, fresh.get(), numValues_);
  FreeValues(values_);
  values_ = fresh.release();
  grids_ = std::move(views);
}

// Leaves the values where they are and makes new view objects that take the grid's present
// geometry. Pointers obtained earlier from GetGrid dangle afterwards.
template <class T>
void QvFixedMultiGrid<T>::RebuildViews() {
  grids_ = MakeViews<T>(*this, values_, numValues_);
}

template <class T>
bool QvFixedMultiGrid<T>::SetNumValues(unsigned n) {
  if (n == 0) return false;
  // An unchanged number returns early, so existing views and pointers to them stay valid.
  if (n == numValues_) return true;
  const unsigned size = GetSize();
  if (size == 0) return false;
  if (!FitsIn32Bits(numValues_, size) || !FitsIn32Bits(n, size)) return false;
  // The size of a set does not change, so set k keeps its offset and one copy from the front is
  // enough. With 60 points, going from 2 to 3 sets copies 120 values and leaves the last 60 at
  // zero; going from 2 to 1 copies 60.
  const std::size_t kept = static_cast<std::size_t>(std::min(n, numValues_)) * size;
  OwnedValues<T> fresh(ZeroValues<T>(static_cast<std::size_t>(n) * size));
  std::copy_n(values_, kept, fresh.get());
  auto views = MakeViews<T>(*this, fresh.get(), n);
  FreeValues(values_);
  values_ = fresh.release();
  // The number changes only after the array and views for it exist, so an exception leaves the old
  // state whole.
  numValues_ = n;
  grids_ = std::move(views);
  return true;
}

template <class T>
QvMultiGrid<T>& QvMultiGrid<T>::operator=(const QvMultiGrid& other) {
  if (this == &other) return *this;
  this->SetTitle(other.GetTitle());
  if (!QvCopyGridGeometry(*this, other)) {
    QvErrorHandler::Error(
        "QvMultiGrid<GridType>::operator=(const QvMultiGrid<GridType> &rhs), can't copy "
        "geometry");
    return *this;
  }
  this->SetNumValues(other.numValues_);
  // SetNumValues can refuse, so the loop is bounded by both numbers and never reaches a view that
  // does not exist.
  for (unsigned k = 0; k < other.numValues_ && k < this->numValues_; ++k) {
    this->grids_[k]->SetTitle(other.grids_[k]->GetTitle());
    // The copy needs equal counts, midpoint and spacing in both views. If a pair differs, the sets
    // before it have already been replaced.
    if (!QvCopyGridValues<T>(*this->grids_[k], *other.grids_[k])) {
      QvErrorHandler::Error(
          "QvMultiGrid<GridType>::operator=const QvMultiGrid<GridType> &rhs), can't copy "
          "contents");
      return *this;
    }
  }
  return *this;
}

template <class T>
void QvMultiGrid<T>::Clear() {
  // The extra sets are dropped first; the clearing that follows is inherited, as QvFixedMultiGrid
  // defines none.
  this->SetNumValues(1);
  QvFixedMultiGrid<T>::Clear();
}

template <class T>
QvTypeId QvMultiGrid<T>::GetTypeId() const {
  return QvGetTypeId<QvMultiGrid<T>>();
}

template <class T>
bool QvMultiGrid<T>::IsTypeId(QvTypeId id) const {
  return id == QvGetTypeId<QvMultiGrid<T>>() || QvFixedMultiGrid<T>::IsTypeId(id);
}

// Each view holds its own copy of the geometry, so it must be rebuilt once the base class has
// accepted a change. A refused value leaves the views, and pointers to them, valid. The three
// midpoint setters below work the same way.
template <class T>
bool QvMultiGrid<T>::SetSpacing(float spacing) {
  if (!QvGridBase::SetSpacing(spacing)) return false;
  this->RebuildViews();
  return true;
}

template <class T>
bool QvMultiGrid<T>::SetXMid(float x) {
  if (!QvGridBase::SetXMid(x)) return false;
  this->RebuildViews();
  return true;
}

template <class T>
bool QvMultiGrid<T>::SetYMid(float y) {
  if (!QvGridBase::SetYMid(y)) return false;
  this->RebuildViews();
  return true;
}

template <class T>
bool QvMultiGrid<T>::SetZMid(float z) {
  if (!QvGridBase::SetZMid(z)) return false;
  this->RebuildViews();
  return true;
}

template <class T>
bool QvMultiGrid<T>::SetValues(unsigned k, const T* source, unsigned count) {
  if (!CheckValueSource(source, count, this->GetSize())) return false;
  if (k >= this->numValues_) {
    QvErrorHandler::Warning("Attempting to set grid data of non-existent grid");
    return false;
  }
  // Writes straight into block k, so the view of that set shows the new values without a rebuild.
  std::copy_n(source, count, this->values_ + static_cast<std::size_t>(k) * this->GetSize());
  return true;
}

template <class T>
bool QvCopyGridValues(QvFixedGrid<T>& dest, const QvFixedGrid<T>& source) {
  // The comparison is exact, so midpoints that differ by one rounding step are refused, and so is
  // a NaN.
  if (dest.GetXDim() != source.GetXDim() || dest.GetYDim() != source.GetYDim() ||
      dest.GetZDim() != source.GetZDim() || dest.GetXMid() != source.GetXMid() ||
      dest.GetYMid() != source.GetYMid() || dest.GetZMid() != source.GetZMid() ||
      dest.GetSpacing() != source.GetSpacing())
    return false;
  // Grids sharing one array need no copy. Two grids without arrays also end here and count as
  // success, which is why this comes before the null test.
  if (dest.GetValues() == source.GetValues()) return true;
  if (dest.GetValues() == nullptr || source.GetValues() == nullptr) return false;
  std::copy_n(source.GetValues(), source.GetSize(), dest.GetValues());
  return true;
}

// The member definitions are in this file, so other files can link only the element types listed
// here. Another type needs lines both here and among the extern declarations of the header.
template class QvFixedGrid<float>;
template class QvFixedGrid<int>;
template class QvFixedRefGrid<float>;
template class QvFixedRefGrid<int>;
template class QvGrid<float>;
template class QvGrid<int>;
template class QvFixedMultiGrid<float>;
template class QvFixedMultiGrid<int>;
template class QvMultiGrid<float>;
template class QvMultiGrid<int>;
template bool QvCopyGridValues<float>(QvFixedGrid<float>&, const QvFixedGrid<float>&);
template bool QvCopyGridValues<int>(QvFixedGrid<int>&, const QvFixedGrid<int>&);

}  // namespace QvSystem

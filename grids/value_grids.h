// Grids that carry values: one value per point (fixed views over outside arrays, owning
// grids, the scalar grid the rest of the system passes around) or several value sets per
// point (the multi-grids behind skewed grids). Values are stored x fastest.

#ifndef QV_GRIDS_VALUE_GRIDS_H
#define QV_GRIDS_VALUE_GRIDS_H

#include <memory>  // multi-grids own their views
#include <string>
#include <vector>

#include "grids/grid_base.h"

namespace QvSystem {

// The kind of a scalar or skewed grid; any integer is stored unchecked.
namespace QvGridType {
enum : int { Generic = 0, Electrostatic = 1, Torp = 2, RegularMap = 3, DifferenceMap = 4, ET = 5 };
}
// "Generic" .. "ET", or null outside 0..5.
const char* QvGridTypeName(int type);

// A grid over an outside array of GetSize() values that it never frees.
template <class T>
class QvFixedGrid : public QvGridBase {
 public:
  QvFixedGrid() = default;
  QvFixedGrid(unsigned xdim, unsigned ydim, unsigned zdim, float xmid, float ymid, float zmid,
              float spacing, const std::string& title, T* values)
      : QvGridBase(xdim, ydim, zdim, xmid, ymid, zmid, spacing, title), values_(values) {}
  QvFixedGrid(const QvFixedGrid& other) = default;

  QvTypeId GetTypeId() const override;
  bool IsTypeId(QvTypeId id) const override;
  // Shares the same outside values.
  QvFixedGrid* CreateCopy() const override { return new QvFixedGrid(*this); }

  virtual bool SetValues(const T* source, unsigned count);
  T* GetValues() const { return values_; }

 protected:
  // A view over geometry already set up elsewhere (a multi-grid's value set).
  QvFixedGrid(const QvGridBase& geometry, T* values) : QvGridBase(geometry), values_(values) {}

  T* values_ = nullptr;
};

// The per-set view of a multi-grid: a fixed grid by every outward sign (id, copies).
template <class T>
class QvFixedRefGrid : public QvFixedGrid<T> {
 public:
  QvFixedRefGrid(const QvGridBase& geometry, T* values) : QvFixedGrid<T>(geometry, values) {}
  QvFixedGrid<T>* CreateCopy() const override { return new QvFixedGrid<T>(*this); }
};

// A grid owning its values; every change of the counts reallocates them, zero-filled.
template <class T>
class QvGrid : public QvFixedGrid<T> {
 public:
  QvGrid();
  QvGrid(unsigned xdim, unsigned ydim, unsigned zdim, float xmid, float ymid, float zmid,
         float spacing, const std::string& title);
  QvGrid(const QvGrid& other);
  QvGrid& operator=(const QvGrid&) = delete;
  ~QvGrid() override;

  QvTypeId GetTypeId() const override;
  bool IsTypeId(QvTypeId id) const override;
  QvGrid* CreateCopy() const override { return new QvGrid(*this); }
  // The new zero-filled array is made before the old one goes, so a failed allocation keeps
  // the grid as it was.
  void ResizeValues() override;

 protected:
  // A copy of another grid's geometry, generic data included, and zero values.
  explicit QvGrid(const QvGridBase& geometry);
};

class QvScalarGrid : public QvGrid<float> {
 public:
  QvScalarGrid() = default;
  // Values are copied from `values` when it is not null, else 0.
  QvScalarGrid(unsigned xdim, unsigned ydim, unsigned zdim, float xmid, float ymid, float zmid,
               float spacing, const std::string& title, const float* values);
  QvScalarGrid(const QvScalarGrid& other);
  // From any float grid, a multi-grid's view included; the grid type is Generic.
  explicit QvScalarGrid(const QvFixedGrid<float>& other);
  QvScalarGrid& operator=(const QvScalarGrid& other);
  QvScalarGrid& operator=(const QvFixedGrid<float>& other);

  // Becomes a default scalar grid, generic data deleted.
  void Clear() override;
  QvTypeId GetTypeId() const override;
  bool IsTypeId(QvTypeId id) const override;
  QvScalarGrid* CreateCopy() const override { return new QvScalarGrid(*this); }

  int GetGridType() const { return gridType_; }
  bool SetGridType(int type) {
    gridType_ = type;
    return true;
  }

 private:
  void AssignFrom(const QvFixedGrid<float>& other);

  int gridType_ = QvGridType::Generic;
};

// num_values value sets of GetSize() values each, set k in the k-th block, with one fixed
// view per set. Views are rebuilt (and earlier view pointers invalid) on every change of the
// counts or the number of sets; this class leaves their spacing and midpoint stale.
template <class T>
class QvFixedMultiGrid : public QvGridBase {
 public:
  QvFixedMultiGrid();
  QvFixedMultiGrid(const QvFixedMultiGrid& other);
  QvFixedMultiGrid& operator=(const QvFixedMultiGrid&) = delete;
  ~QvFixedMultiGrid() override;

  QvTypeId GetTypeId() const override;
  bool IsTypeId(QvTypeId id) const override;
  QvFixedMultiGrid* CreateCopy() const override { return new QvFixedMultiGrid(*this); }
  // Throws std::bad_alloc when num_values x size does not fit in 32 bits or memory runs out;
  // the grid then keeps its old values and views.
  void ResizeValues() override;

  // Keeps the first min(old, n) sets, new sets are 0; false for 0, an empty grid or a
  // 32-bit overflow, with the grid unchanged.
  bool SetNumValues(unsigned n);
  unsigned GetNumValues() const { return numValues_; }
  T* GetValues() const { return values_; }
  // The view of set k (k < GetNumValues()), valid until the next rebuild.
  QvFixedRefGrid<T>* GetGrid(unsigned k) const { return grids_[k].get(); }

 protected:
  void RebuildViews();

  unsigned numValues_ = 1;
  T* values_ = nullptr;
  std::vector<std::unique_ptr<QvFixedRefGrid<T>>> grids_;
};

// A multi-grid whose views follow every change of spacing and midpoint too.
template <class T>
class QvMultiGrid : public QvFixedMultiGrid<T> {
 public:
  QvMultiGrid() = default;
  QvMultiGrid(const QvMultiGrid& other) = default;
  // Geometry, number of sets, titles and values; not the generic data. Errors leave the
  // target partly assigned.
  QvMultiGrid& operator=(const QvMultiGrid& other);

  void Clear() override;
  QvTypeId GetTypeId() const override;
  bool IsTypeId(QvTypeId id) const override;
  QvMultiGrid* CreateCopy() const override { return new QvMultiGrid(*this); }

  bool SetSpacing(float spacing) override;
  bool SetXMid(float x) override;
  bool SetYMid(float y) override;
  bool SetZMid(float z) override;
  bool SetValues(unsigned k, const T* source, unsigned count);
};

// Copies GetSize() values between grids of equal counts, midpoint and spacing; false otherwise.
template <class T>
bool QvCopyGridValues(QvFixedGrid<T>& dest, const QvFixedGrid<T>& source);

extern template class QvFixedGrid<float>;
extern template class QvFixedGrid<int>;
extern template class QvFixedRefGrid<float>;
extern template class QvFixedRefGrid<int>;
extern template class QvGrid<float>;
extern template class QvGrid<int>;
extern template class QvFixedMultiGrid<float>;
extern template class QvFixedMultiGrid<int>;
extern template class QvMultiGrid<float>;
extern template class QvMultiGrid<int>;

}  // namespace QvSystem

template <class T>
struct QvSystem::QvTypeName<QvSystem::QvFixedGrid<T>> {
  static constexpr std::string Text() {
    const std::string arg = QvTypeName<T>::Text();
    return "class QvSystem::QvFixedGrid<" + arg + QvTypeNameText::Close(arg);
  }
};
template <class T>
struct QvSystem::QvTypeName<QvSystem::QvGrid<T>> {
  static constexpr std::string Text() {
    const std::string arg = QvTypeName<T>::Text();
    return "class QvSystem::QvGrid<" + arg + QvTypeNameText::Close(arg);
  }
};
template <class T>
struct QvSystem::QvTypeName<QvSystem::QvFixedMultiGrid<T>> {
  static constexpr std::string Text() {
    const std::string arg = QvTypeName<T>::Text();
    return "class QvSystem::QvFixedMultiGrid<" + arg + QvTypeNameText::Close(arg);
  }
};
template <class T>
struct QvSystem::QvTypeName<QvSystem::QvMultiGrid<T>> {
  static constexpr std::string Text() {
    const std::string arg = QvTypeName<T>::Text();
    return "class QvSystem::QvMultiGrid<" + arg + QvTypeNameText::Close(arg);
  }
};
QV_CLASS_TYPE_NAME(QvSystem::QvScalarGrid)

#endif  // QV_GRIDS_VALUE_GRIDS_H

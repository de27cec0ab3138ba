// Regular grid geometry: the read-only interface every grid offers, the point counts,
// midpoint and spacing of a regular box with their derived bounds, and the free helpers that
// check sizes and copy geometry between grids.

#ifndef QV_GRIDS_GRID_BASE_H
#define QV_GRIDS_GRID_BASE_H

#include <string>

#include "foundation/base.h"
#include "foundation/type_id.h"

namespace QvSystem {

// What regular and skewed grids both answer.
class QvGridAbstractBase : public QvBase {
 public:
  bool IsTypeId(QvTypeId id) const override;

  virtual std::string GetTitle() const = 0;
  virtual bool SetTitle(const std::string& title) = 0;
  virtual float GetSpacing() const = 0;
  virtual bool IsSpacingSet() const = 0;
  virtual unsigned GetSize() const = 0;
  virtual bool GetDimensions(unsigned& x, unsigned& y, unsigned& z) const = 0;
  virtual unsigned GetXDim() const = 0;
  virtual unsigned GetYDim() const = 0;
  virtual unsigned GetZDim() const = 0;
  virtual bool GetMid(float& x, float& y, float& z) const = 0;
  virtual float GetXMid() const = 0;
  virtual float GetYMid() const = 0;
  virtual float GetZMid() const = 0;
};

// A box of xdim x ydim x zdim points, `spacing` apart, centred on the midpoint. The faces lie
// half a spacing beyond the outermost points. Every refusal leaves all fields unchanged.
class QvGridBase : public QvGridAbstractBase {
 public:
  QvGridBase() = default;
  // Stores the values unchecked: callers pass counts whose product fits in 32 bits and a
  // positive, finite spacing.
  QvGridBase(unsigned xdim, unsigned ydim, unsigned zdim, float xmid, float ymid, float zmid,
             float spacing, const std::string& title);
  QvGridBase(const QvGridBase& other);
  QvGridBase& operator=(const QvGridBase&) = delete;

  void Clear() override;
  QvTypeId GetTypeId() const override;
  bool IsTypeId(QvTypeId id) const override;
  QvGridBase* CreateCopy() const override { return new QvGridBase(*this); }

  std::string GetTitle() const override { return title_; }
  // The form the grid header records read the title with.
  void GetTitle(std::string& title) const { title = title_; }
  bool SetTitle(const std::string& title) override {
    title_ = title;
    return true;
  }
  float GetSpacing() const override { return spacing_; }
  bool IsSpacingSet() const override { return spacingSet_; }
  unsigned GetSize() const override { return size_; }
  bool GetDimensions(unsigned& x, unsigned& y, unsigned& z) const override {
    x = xdim_;
    y = ydim_;
    z = zdim_;
    return true;
  }
  unsigned GetXDim() const override { return xdim_; }
  unsigned GetYDim() const override { return ydim_; }
  unsigned GetZDim() const override { return zdim_; }
  bool GetMid(float& x, float& y, float& z) const override {
    x = xmid_;
    y = ymid_;
    z = zmid_;
    return xmidSet_ && ymidSet_ && zmidSet_;
  }
  float GetXMid() const override { return xmid_; }
  float GetYMid() const override { return ymid_; }
  float GetZMid() const override { return zmid_; }

  virtual bool HasTitle() const { return !title_.empty(); }
  virtual bool IsXMidSet() const { return xmidSet_; }
  virtual bool IsYMidSet() const { return ymidSet_; }
  virtual bool IsZMidSet() const { return zmidSet_; }
  virtual bool SetSpacing(float spacing);
  virtual bool SetMid(float x, float y, float z);
  virtual bool SetXMid(float x);
  virtual bool SetYMid(float y);
  virtual bool SetZMid(float z);
  virtual bool SetDimensions(unsigned x, unsigned y, unsigned z);
  virtual bool SetXDim(unsigned n);
  virtual bool SetYDim(unsigned n);
  virtual bool SetZDim(unsigned n);
  // Called after every change of the counts and by Clear; value grids reallocate here.
  virtual void ResizeValues() {}

  float GetXMin() const { return xmin_; }
  float GetYMin() const { return ymin_; }
  float GetZMin() const { return zmin_; }
  float GetXMax() const { return xmax_; }
  float GetYMax() const { return ymax_; }
  float GetZMax() const { return zmax_; }
  float GetInvSpacing() const { return invSpacing_; }

  // Coordinates of point (i, j, k), filled in any case; true when all three are in range.
  bool GridIdxToSpatialCoord(unsigned i, unsigned j, unsigned k, float& x, float& y,
                             float& z) const;

 protected:
  // Assignment of whole grids (value grids): every field but the generic data, flags included.
  void AssignGeometry(const QvGridBase& other);

 private:
  void UpdateBounds();
  bool CommitCounts(unsigned x, unsigned y, unsigned z);

  std::string title_;
  unsigned xdim_ = 1, ydim_ = 1, zdim_ = 1;
  float xmid_ = 0.0f, ymid_ = 0.0f, zmid_ = 0.0f;
  float spacing_ = 0.5f;
  float invSpacing_ = 2.0f;
  bool xmidSet_ = false, ymidSet_ = false, zmidSet_ = false, spacingSet_ = false;
  float xmax_ = 0.25f, ymax_ = 0.25f, zmax_ = 0.25f;
  float xmin_ = -0.25f, ymin_ = -0.25f, zmin_ = -0.25f;
  unsigned size_ = 1;
};

// x * y * z, or 0 after the warning "Grid dimensions too large for memory size" when the
// product does not fit in 32 bits.
unsigned QvCheckGridSize(unsigned x, unsigned y, unsigned z);

// Extent (counts times spacing) when the spacing is set and centre when all three midpoint
// flags are; an output whose condition fails keeps the caller's values. Null outputs: nothing.
void QvGetGridCenterAndExtent(const QvGridBase& grid, float* centre, float* extent);

// Makes dest's geometry equal to source's through dest's setters (which reallocate values).
bool QvCopyGridGeometry(QvGridBase& dest, const QvGridBase& source);

}  // namespace QvSystem

QV_CLASS_TYPE_NAME(QvSystem::QvGridAbstractBase)
QV_CLASS_TYPE_NAME(QvSystem::QvGridBase)

#endif  // QV_GRIDS_GRID_BASE_H

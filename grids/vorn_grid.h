// The lattice model behind skewed grids: float and integer value sets on one geometry, a
// crystallographic unit cell with its skew matrix (unskewed lattice offsets to Cartesian
// offsets), space group, grid type and periodic axes. Grid files fill and read this model.

#ifndef QV_GRIDS_VORN_GRID_H
#define QV_GRIDS_VORN_GRID_H

#include <memory>  // the holder owns its grid
#include <string>

#include "grids/value_grids.h"

namespace QvSystem {

class QvVornGrid : public QvGridAbstractBase {
 public:
  QvVornGrid() = default;
  QvVornGrid(const QvVornGrid& other);
  explicit QvVornGrid(const QvScalarGrid& scalar);
  QvVornGrid& operator=(const QvVornGrid& other);
  // The scalar grid's geometry and values as float set 0, a default unit cell, zero int values.
  void Assign(const QvScalarGrid& scalar);

  void Clear() override;
  QvTypeId GetTypeId() const override;
  // Only its own id and QvBase's: a Vorn grid does not pass as an abstract grid.
  bool IsTypeId(QvTypeId id) const override;
  QvVornGrid* CreateCopy() const override { return new QvVornGrid(*this); }

  std::string GetTitle() const override { return floatGrid_.GetTitle(); }
  bool SetTitle(const std::string& title) override { return floatGrid_.SetTitle(title); }
  float GetSpacing() const override { return floatGrid_.GetSpacing(); }
  bool IsSpacingSet() const override { return floatGrid_.IsSpacingSet(); }
  unsigned GetSize() const override { return floatGrid_.GetSize(); }
  bool GetDimensions(unsigned& x, unsigned& y, unsigned& z) const override {
    return floatGrid_.GetDimensions(x, y, z);
  }
  unsigned GetXDim() const override { return floatGrid_.GetXDim(); }
  unsigned GetYDim() const override { return floatGrid_.GetYDim(); }
  unsigned GetZDim() const override { return floatGrid_.GetZDim(); }
  bool GetMid(float& x, float& y, float& z) const override { return floatGrid_.GetMid(x, y, z); }
  float GetXMid() const override { return floatGrid_.GetXMid(); }
  float GetYMid() const override { return floatGrid_.GetYMid(); }
  float GetZMid() const override { return floatGrid_.GetZMid(); }

  // Cell lengths, angles in degrees and sampling intervals; computes the skew matrix and the
  // spacing (the smallest cell step). False, with nothing changed, for non-positive or
  // non-finite lengths or angles, zero intervals and angle sets no cell can have.
  bool SetUnitCell(float a, float b, float c, float alpha, float beta, float gamma, unsigned na,
                   unsigned nb, unsigned nc);
  bool GetUnitCell(float& a, float& b, float& c, float& alpha, float& beta, float& gamma) const;
  // True when at least one interval is not 0.
  bool GetIntervals(unsigned& na, unsigned& nb, unsigned& nc) const;
  // Identity matrix, 90 degree angles, intervals equal to the counts, lengths counts x spacing.
  bool SetDefaultUnitCell(float spacing);
  bool GetMatrix(float* matrix) const;
  bool SetMatrix(const float* matrix);
  bool HasUnitCell() const { return hasUnitCell_; }
  bool SetHasUnitCell(bool has) {
    hasUnitCell_ = has;
    return true;
  }
  int GetSpaceGroup() const { return spaceGroup_; }
  bool SetSpaceGroup(int group) {
    spaceGroup_ = group;
    return true;
  }
  int GetGridType() const { return gridType_; }
  void SetGridType(int type) { gridType_ = type; }

  unsigned GetNumFloatValues() const { return numFloatValues_; }
  unsigned GetNumIntValues() const { return numIntValues_; }
  // Grows the multi-grid when n exceeds its sets, never shrinks it.
  bool SetNumFloatValues(unsigned n);
  bool SetNumIntValues(unsigned n);
  // False exactly for a 1 x 1 x 1 grid.
  bool HasFloatValues() const;
  bool HasIntValues() const;
  float* GetFloatValues() const { return HasFloatValues() ? floatGrid_.GetValues() : nullptr; }
  // The float values of set min(count, sets) - 1: the last set in use, never beyond the sets
  // held, and set 0 when the count is 0.
  float* GetLastFloatValues() const;

  bool SetDimensions(unsigned x, unsigned y, unsigned z);
  bool SetMid(float x, float y, float z);
  bool SetSpacing(float spacing);
  bool HasTitle() const { return floatGrid_.HasTitle(); }

  unsigned GetPeriodicFlags() const { return periodic_; }
  void SetPeriodic(bool periodic) { periodic_ = periodic ? 7u : 0u; }
  void SetPeriodicX() { periodic_ |= 1u; }
  void SetPeriodicY() { periodic_ |= 2u; }
  void SetPeriodicZ() { periodic_ |= 4u; }

  // Cartesian position of a lattice point; filled in any case, true when the index is inside.
  bool ElementToSpatialCoord(unsigned index, float& x, float& y, float& z) const;

  QvMultiGrid<float>& GetFloatGrid() { return floatGrid_; }
  const QvMultiGrid<float>& GetFloatGrid() const { return floatGrid_; }
  QvMultiGrid<int>& GetIntGrid() { return intGrid_; }
  const QvMultiGrid<int>& GetIntGrid() const { return intGrid_; }

 private:
  void CopyFields(const QvVornGrid& other);

  float matrix_[9] = {};
  bool hasUnitCell_ = false;
  unsigned numFloatValues_ = 1;
  unsigned numIntValues_ = 1;
  unsigned periodic_ = 0;
  float a_ = 0.0f, b_ = 0.0f, c_ = 0.0f;
  float alpha_ = 0.0f, beta_ = 0.0f, gamma_ = 0.0f;
  unsigned na_ = 0, nb_ = 0, nc_ = 0;
  int spaceGroup_ = 0;
  int gridType_ = QvGridType::Generic;
  QvMultiGrid<float> floatGrid_;
  QvMultiGrid<int> intGrid_;
};

// Owns the one Vorn grid of a skewed grid.
class QvVornGridHolder {
 public:
  QvVornGridHolder() : grid_(std::make_unique<QvVornGrid>()) {}
  QvVornGridHolder(const QvVornGridHolder& other)
      : grid_(std::make_unique<QvVornGrid>(*other.grid_)) {}
  explicit QvVornGridHolder(const QvScalarGrid& scalar);
  QvVornGridHolder& operator=(const QvVornGridHolder& other);
  QvVornGridHolder& operator=(const QvScalarGrid& scalar);

  void Clear() { grid_->Clear(); }
  void SetGridType(int type) { grid_->SetGridType(type); }
  // No unit cell, or a matrix whose diagonal compares equal to 1 (NaN counts as equal).
  bool IsRegular() const;

  QvVornGrid& Grid() { return *grid_; }
  const QvVornGrid& Grid() const { return *grid_; }

 private:
  std::unique_ptr<QvVornGrid> grid_;
};

// p' = M (p - c) + c for n points of three floats; the origin when centre is null.
bool QvTransformPoints(float* points, unsigned n, const float* matrix, const float* centre);

}  // namespace QvSystem

QV_CLASS_TYPE_NAME(QvSystem::QvVornGrid)

#endif  // QV_GRIDS_VORN_GRID_H

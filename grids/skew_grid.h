// A grid on a lattice that need not be orthogonal: a small handle whose data (unit cell, float
// and integer value sets) live in one private Vorn grid that it owns and never shares.

#ifndef QV_GRIDS_SKEW_GRID_H
#define QV_GRIDS_SKEW_GRID_H

#include <memory>
#include <string>

#include "grids/vorn_grid.h"

namespace QvSystem {

class QvSkewGrid : public QvGridAbstractBase {
 public:
  QvSkewGrid();
  QvSkewGrid(const QvSkewGrid& other);
  // The scalar grid's generic data goes on both the handle and its Vorn grid.
  explicit QvSkewGrid(const QvScalarGrid& scalar);
  QvSkewGrid& operator=(const QvSkewGrid& other);
  // Keeps the handle's own generic data; the scalar grid's goes on the Vorn grid.
  QvSkewGrid& operator=(const QvScalarGrid& scalar);
  ~QvSkewGrid() override;

  void Clear() override;
  QvTypeId GetTypeId() const override;
  bool IsTypeId(QvTypeId id) const override;
  QvSkewGrid* CreateCopy() const override { return new QvSkewGrid(*this); }

  std::string GetTitle() const override { return Vorn().GetTitle(); }
  bool SetTitle(const std::string& title) override { return Vorn().SetTitle(title); }
  float GetSpacing() const override { return Vorn().GetSpacing(); }
  bool IsSpacingSet() const override { return Vorn().IsSpacingSet(); }
  unsigned GetSize() const override { return Vorn().GetSize(); }
  bool GetDimensions(unsigned& x, unsigned& y, unsigned& z) const override {
    return Vorn().GetDimensions(x, y, z);
  }
  unsigned GetXDim() const override { return Vorn().GetXDim(); }
  unsigned GetYDim() const override { return Vorn().GetYDim(); }
  unsigned GetZDim() const override { return Vorn().GetZDim(); }
  bool GetMid(float& x, float& y, float& z) const override { return Vorn().GetMid(x, y, z); }
  float GetXMid() const override { return Vorn().GetXMid(); }
  float GetYMid() const override { return Vorn().GetYMid(); }
  float GetZMid() const override { return Vorn().GetZMid(); }

  int GetGridType() const { return Vorn().GetGridType(); }
  bool SetGridType(int type) {
    holder_->SetGridType(type);
    return true;
  }
  bool GetUnitCell(float& a, float& b, float& c, float& alpha, float& beta,
                   float& gamma) const {
    return Vorn().GetUnitCell(a, b, c, alpha, beta, gamma);
  }
  bool SetUnitCell(float a, float b, float c, float alpha, float beta, float gamma, unsigned na,
                   unsigned nb, unsigned nc) {
    return Vorn().SetUnitCell(a, b, c, alpha, beta, gamma, na, nb, nc);
  }
  // The first float value set, or null for a 1 x 1 x 1 grid.
  float* GetValues() const { return Vorn().GetFloatValues(); }
  bool SetValues(const float* source, unsigned count) {
    return Vorn().GetFloatGrid().SetValues(0, source, count);
  }
  bool IsRegular() const { return holder_->IsRegular(); }
  bool HasTitle() const { return Vorn().HasTitle(); }
  bool SetDimensions(unsigned x, unsigned y, unsigned z) { return Vorn().SetDimensions(x, y, z); }
  bool SetMid(float x, float y, float z) { return Vorn().SetMid(x, y, z); }
  bool SetSpacing(float spacing) { return Vorn().SetSpacing(spacing); }
  // The view of float set 0, valid until the next change of geometry or sets.
  QvFixedRefGrid<float>* GetFloatGrid() const { return Vorn().GetFloatGrid().GetGrid(0); }
  QvVornGridHolder& GetGridHandle() { return *holder_; }
  const QvVornGridHolder& GetGridHandle() const { return *holder_; }

 private:
  QvVornGrid& Vorn() { return holder_->Grid(); }
  const QvVornGrid& Vorn() const { return holder_->Grid(); }

  std::unique_ptr<QvVornGridHolder> holder_;
};

}  // namespace QvSystem

QV_CLASS_TYPE_NAME(QvSystem::QvSkewGrid)

#endif  // QV_GRIDS_SKEW_GRID_H

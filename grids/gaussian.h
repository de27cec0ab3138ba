// Gaussian function objects (a centre, two float parameters and an integer parameter) and the
// abstract container of them; the system only stores and transfers them.

#ifndef QV_GRIDS_GAUSSIAN_H
#define QV_GRIDS_GAUSSIAN_H

#include "foundation/base.h"
#include "foundation/iterator.h"

namespace QvSystem {

class QvGaussianBase : public QvBase {
 public:
  QvTypeId GetTypeId() const override;
  bool IsTypeId(QvTypeId id) const override;
  QvGaussianBase* CreateCopy() const override = 0;
  virtual void SetFirstParameter(float value) = 0;
  virtual float GetFirstParameter() const = 0;
  virtual void SetSecondParameter(float value) = 0;
  virtual float GetSecondParameter() const = 0;
  // A null pointer changes nothing.
  virtual void SetCenter(const float* xyz) = 0;
  virtual void SetX(float x) = 0;
  virtual void SetY(float y) = 0;
  virtual void SetZ(float z) = 0;
  virtual void GetCenter(float* xyz) const = 0;
  virtual float GetX() const = 0;
  virtual float GetY() const = 0;
  virtual float GetZ() const = 0;
  virtual void SetIntParameter(int value) = 0;
  virtual int GetIntParameter() const = 0;
};

class QvGaussian : public QvGaussianBase {
 public:
  QvTypeId GetTypeId() const override;
  // Its own id and QvBase's only, not QvGaussianBase's.
  bool IsTypeId(QvTypeId id) const override;
  QvGaussian* CreateCopy() const override { return new QvGaussian(*this); }
  void SetFirstParameter(float value) override { first_ = value; }
  float GetFirstParameter() const override { return first_; }
  void SetSecondParameter(float value) override { second_ = value; }
  float GetSecondParameter() const override { return second_; }
  void SetCenter(const float* xyz) override;
  void SetX(float x) override { centre_[0] = x; }
  void SetY(float y) override { centre_[1] = y; }
  void SetZ(float z) override { centre_[2] = z; }
  void GetCenter(float* xyz) const override;
  float GetX() const override { return centre_[0]; }
  float GetY() const override { return centre_[1]; }
  float GetZ() const override { return centre_[2]; }
  void SetIntParameter(int value) override { integer_ = value; }
  int GetIntParameter() const override { return integer_; }

 private:
  float centre_[3] = {0.0f, 0.0f, 0.0f};
  float first_ = 0.0f;
  float second_ = 0.0f;
  int integer_ = 0;
};

// A set of Gaussians, implemented by users of the records; the container keeps copies.
class QvGaussianContainerBase : public QvBase {
 public:
  QvTypeId GetTypeId() const override;
  bool IsTypeId(QvTypeId id) const override;
  virtual unsigned NumGaussians() const = 0;
  virtual void AddGaussian(const QvGaussianBase& gaussian) = 0;
  virtual void ClearGaussians() = 0;
  // A new iterator over exactly NumGaussians() elements, owned by the caller.
  virtual QvIterBase<QvGaussianBase>* GetGaussians() const = 0;
};

}  // namespace QvSystem

QV_CLASS_TYPE_NAME(QvSystem::QvGaussianBase)
QV_CLASS_TYPE_NAME(QvSystem::QvGaussian)
QV_CLASS_TYPE_NAME(QvSystem::QvGaussianContainerBase)

#endif  // QV_GRIDS_GAUSSIAN_H

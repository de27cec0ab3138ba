// Grids and Gaussians as binary records: the grid value records ("QvFloatGrid",
// "QvFloatMultiGrid", "QvIntMultiGrid", ...), the scalar, skewed and Vorn grid records, the
// Gaussian records, the generic-data wrappers, and the setup functions that install them on
// every binary I/O handler.

#ifndef QV_GRIDS_GRID_RECORDS_H
#define QV_GRIDS_GRID_RECORDS_H

#include "foundation/byte_stream.h"
#include "grids/gaussian.h"
#include "grids/skew_grid.h"
#include "records/io_handler.h"

namespace QvSystem {

// The object's generic-data record, written by the handler's first writer for plain objects
// (the "QvBase" record); nothing, and true, when there is none.
bool QvBWriteBaseData(QvPlatform::qvostream& out, const QvBase& object,
                      QvBinaryIOHandlerBase& handler);

// The grid value records with their header and data readers, for QvGrid<int>, QvGrid<float>,
// QvMultiGrid<int>, QvMultiGrid<float> (and the QvFixedMultiGrid<float> writer). Always true.
bool QvRegisterGridValueIO(QvBinaryIOHandlerBase& handler);
// The same records by kind, for setups that choose kinds: the writers, or the readers (with
// their header, data and generic-data readers), of the kinds whose bits are set. Fixed float
// multi-grids have a writer only. Always true.
namespace QvGridValueKind {
enum : unsigned { Int = 1, IntMulti = 2, Float = 4, FloatMulti = 8, FixedFloatMulti = 16 };
}
bool QvRegisterGridValueWriters(QvBinaryIOHandlerBase& handler, unsigned kinds);
bool QvRegisterGridValueReaders(QvBinaryIOHandlerBase& handler, unsigned kinds);
// The Vorn, skewed and scalar grid records, the Gaussian records and the three generic-data
// wrapper pairs, in that order. A second call registers everything again. Always true.
bool QvSetupGridIOHandler(QvBinaryIOHandlerBase& handler);

class QvScalarGridWriteFxn : public QvWriteFxn<QvScalarGrid> {
 public:
  const char* GetTag() const override { return "QvScalarGrid"; }
  QvTypeId GetTypeId() const override { return QvGetTypeId<QvScalarGrid>(); }
  QvScalarGridWriteFxn* CreateCopy() const override { return new QvScalarGridWriteFxn(*this); }
  bool Write(QvPlatform::qvostream& out, const QvScalarGrid& grid,
             QvBinaryIOHandlerBase& handler) override;
};

class QvScalarGridReadFxn : public QvReadFxn<QvScalarGrid> {
 public:
  const char* GetTag() const override { return "QvScalarGrid"; }
  QvTypeId GetTypeId() const override { return QvGetTypeId<QvScalarGrid>(); }
  QvScalarGridReadFxn* CreateCopy() const override { return new QvScalarGridReadFxn(*this); }
  QvBReturn Read(QvPlatform::qvistream& in, QvScalarGrid& grid, uint64_t length,
                 QvBinaryIOHandlerBase& handler) override;
};

class QvSkewGridWriteFxn : public QvWriteFxn<QvSkewGrid> {
 public:
  const char* GetTag() const override { return "QvSkewGrid"; }
  QvTypeId GetTypeId() const override { return QvGetTypeId<QvSkewGrid>(); }
  QvSkewGridWriteFxn* CreateCopy() const override { return new QvSkewGridWriteFxn(*this); }
  bool Write(QvPlatform::qvostream& out, const QvSkewGrid& grid,
             QvBinaryIOHandlerBase& handler) override;
};

class QvSkewGridReadFxn : public QvReadFxn<QvSkewGrid> {
 public:
  const char* GetTag() const override { return "QvSkewGrid"; }
  QvTypeId GetTypeId() const override { return QvGetTypeId<QvSkewGrid>(); }
  QvSkewGridReadFxn* CreateCopy() const override { return new QvSkewGridReadFxn(*this); }
  QvBReturn Read(QvPlatform::qvistream& in, QvSkewGrid& grid, uint64_t length,
                 QvBinaryIOHandlerBase& handler) override;
};

class QvVornGridWriteFxn : public QvWriteFxn<QvVornGrid> {
 public:
  const char* GetTag() const override { return "QvVornGrid"; }
  QvTypeId GetTypeId() const override { return QvGetTypeId<QvVornGrid>(); }
  QvVornGridWriteFxn* CreateCopy() const override { return new QvVornGridWriteFxn(*this); }
  bool Write(QvPlatform::qvostream& out, const QvVornGrid& grid,
             QvBinaryIOHandlerBase& handler) override;
};

// The Vorn grid record and its three inner records, all read into the Vorn grid.
class QvVornGridReadFxn : public QvReadFxn<QvVornGrid> {
 public:
  explicit QvVornGridReadFxn(const char* tag = "QvVornGrid") : tag_(tag) {}
  const char* GetTag() const override { return tag_; }
  QvTypeId GetTypeId() const override { return QvGetTypeId<QvVornGrid>(); }
  QvVornGridReadFxn* CreateCopy() const override { return new QvVornGridReadFxn(*this); }
  QvBReturn Read(QvPlatform::qvistream& in, QvVornGrid& grid, uint64_t length,
                 QvBinaryIOHandlerBase& handler) override;

 private:
  const char* tag_;
};

class QvGaussianWriteFxn : public QvWriteFxn<QvGaussianBase> {
 public:
  const char* GetTag() const override { return "QvGaussian"; }
  QvTypeId GetTypeId() const override { return QvGetTypeId<QvGaussianBase>(); }
  QvGaussianWriteFxn* CreateCopy() const override { return new QvGaussianWriteFxn(*this); }
  bool Write(QvPlatform::qvostream& out, const QvGaussianBase& gaussian,
             QvBinaryIOHandlerBase& handler) override;
};

class QvGaussianReadFxn : public QvReadFxn<QvGaussianBase> {
 public:
  const char* GetTag() const override { return "QvGaussian"; }
  QvTypeId GetTypeId() const override { return QvGetTypeId<QvGaussianBase>(); }
  QvGaussianReadFxn* CreateCopy() const override { return new QvGaussianReadFxn(*this); }
  QvBReturn Read(QvPlatform::qvistream& in, QvGaussianBase& gaussian, uint64_t length,
                 QvBinaryIOHandlerBase& handler) override;
};

class QvGaussianContainerWriteFxn : public QvWriteFxn<QvGaussianContainerBase> {
 public:
  const char* GetTag() const override { return "QvGaussianCont"; }
  QvTypeId GetTypeId() const override { return QvGetTypeId<QvGaussianContainerBase>(); }
  QvGaussianContainerWriteFxn* CreateCopy() const override {
    return new QvGaussianContainerWriteFxn(*this);
  }
  bool Write(QvPlatform::qvostream& out, const QvGaussianContainerBase& container,
             QvBinaryIOHandlerBase& handler) override;
};

class QvGaussianContainerReadFxn : public QvReadFxn<QvGaussianContainerBase> {
 public:
  const char* GetTag() const override { return "QvGaussianCont"; }
  QvTypeId GetTypeId() const override { return QvGetTypeId<QvGaussianContainerBase>(); }
  QvGaussianContainerReadFxn* CreateCopy() const override {
    return new QvGaussianContainerReadFxn(*this);
  }
  QvBReturn Read(QvPlatform::qvistream& in, QvGaussianContainerBase& container, uint64_t length,
                 QvBinaryIOHandlerBase& handler) override;
};

}  // namespace QvSystem

#endif  // QV_GRIDS_GRID_RECORDS_H

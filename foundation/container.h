// Objects that only carry generic data: the plain container, and the record header that
// binary record streams carry as a record kind of its own.

#ifndef QV_FOUNDATION_CONTAINER_H
#define QV_FOUNDATION_CONTAINER_H

#include "foundation/base.h"

namespace QvSystem {

class QvContainer : public QvBase {
 public:
  QvContainer() = default;
  QvContainer(const QvContainer&) = default;
  QvContainer& operator=(const QvContainer&) = default;
  ~QvContainer() override;

  QvTypeId GetTypeId() const override;
  bool IsTypeId(QvTypeId id) const override;
  // A new container holding copies of this one's data.
  QvContainer* CreateCopy() const override;
};

// A header answers as a plain container (id, type test and copies alike); readers and
// writers tell it apart by the type id of the entry or record function that carries it.
class QvHeader : public QvContainer {
 public:
  QvHeader() = default;
  QvHeader(const QvHeader&) = default;
  QvHeader& operator=(const QvHeader&) = default;
  ~QvHeader() override;
};

}  // namespace QvSystem

QV_CLASS_TYPE_NAME(QvSystem::QvContainer)
QV_CLASS_TYPE_NAME(QvSystem::QvHeader)

#endif

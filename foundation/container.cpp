/*
 * Gives the plain container its run-time type test, which accepts its own id and any its base
 * accepts, and its copying.
 */
#include "foundation/container.h"

namespace QvSystem {

QvContainer::~QvContainer() = default;

QvTypeId QvContainer::GetTypeId() const { return QvGetTypeId<QvContainer>(); }

bool QvContainer::IsTypeId(QvTypeId id) const {
  return id == QvGetTypeId<QvContainer>() || QvBase::IsTypeId(id);
}

QvContainer* QvContainer::CreateCopy() const { return new QvContainer(*this); }

QvHeader::~QvHeader() = default;

}  // namespace QvSystem

#include "foundation/base_data.h"

namespace QvSystem {

QvRoleSet::QvRoleSet(const QvRoleSet& other)
    : roles_(other.roles_ ? std::make_unique<std::set<unsigned>>(*other.roles_) : nullptr) {}

QvRoleSet& QvRoleSet::operator=(const QvRoleSet& other) {
  if (this == &other) return *this;
  if (other.roles_) {
    // Copy before swapping in, so a failed copy leaves this set as it was.
    auto copy = std::make_unique<std::set<unsigned>>(*other.roles_);
    roles_.swap(copy);
  } else {
    roles_.reset();
  }
  return *this;
}

QvRoleSet::~QvRoleSet() = default;

void QvRoleSet::ClearRoles() {
  if (roles_) roles_->clear();
}

std::set<unsigned>& QvRoleSet::Roles() {
  if (!roles_) roles_ = std::make_unique<std::set<unsigned>>();
  return *roles_;
}

QvReadFxnBase::~QvReadFxnBase() = default;
QvWriteFxnBase::~QvWriteFxnBase() = default;

}  // namespace QvSystem

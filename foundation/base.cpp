#include "foundation/base.h"

#include <algorithm>
#include <memory>

#include "foundation/composite_iterators.h"
#include "foundation/container_iterators.h"
#include "foundation/empty_iterator.h"
#include "foundation/error_handler.h"

namespace QvSystem {

QvIterBase<QvBaseData>* QvBase::GetDataIter() const {
  if (impl_ == nullptr) return new QvEmptyIter<QvBaseData>;
  return new QvVectorPtrIter<QvBaseData>(impl_->GetEntries());
}

QvIterBase<QvBaseData>* QvBase::GetDataIter(unsigned tag) const {
  if (impl_ == nullptr) return new QvEmptyIter<QvBaseData>;
  // With no entry of the tag it rests on the last entry, so it is invalid at once.
  return new QvPredVectorPtrIter<QvEqualTag>(QvEqualTag(tag), impl_->GetEntries());
}

const std::string& QvGetEmptyString() {
  static const std::string empty;
  return empty;
}

bool QvWarnDataTypeMismatch() {
  QvErrorHandler::Warning("data type mismatch found when using generic data");
  return false;
}

QvBaseData::~QvBaseData() = default;

// ---- QvBaseImpl ----

QvBaseImpl::QvBaseImpl(const QvBaseImpl& other) {
  entries_.reserve(other.entries_.size());
  AppendCopiesOf(other);
}

QvBaseImpl& QvBaseImpl::operator=(const QvBaseImpl& other) {
  if (this != &other) {
    Clear();
    AppendCopiesOf(other);
  }
  return *this;
}

QvBaseImpl::~QvBaseImpl() {
  for (QvBaseData* entry : entries_) delete entry;
}

void QvBaseImpl::Clear() {
  for (QvBaseData* entry : entries_) delete entry;
  entries_.clear();
}

QvBaseData* QvBaseImpl::FindData(unsigned tag) const {
  for (QvBaseData* entry : entries_) {
    if (entry != nullptr && entry->GetTag() == tag) return entry;
  }
  return nullptr;
}

bool QvBaseImpl::DeleteData(unsigned tag) {
  const auto kept = std::stable_partition(entries_.begin(), entries_.end(),
                                          [tag](const QvBaseData* entry) {
                                            return entry == nullptr || entry->GetTag() != tag;
                                          });
  if (kept == entries_.end()) return false;
  for (auto it = kept; it != entries_.end(); ++it) delete *it;
  entries_.erase(kept, entries_.end());
  return true;
}

void QvBaseImpl::Append(QvBaseData* entry) {
  std::unique_ptr<QvBaseData> owned(entry);
  entries_.push_back(owned.get());
  owned.release();
}

void QvBaseImpl::AppendCopiesOf(const QvBaseImpl& other) {
  // Copy first: other may be this store.
  const std::vector<QvBaseData*> source = other.entries_;
  for (const QvBaseData* entry : source) {
    if (entry != nullptr) Append(entry->CreateCopy());
  }
}

// ---- QvBase ----

QvBase::QvBase(const QvBase& other)
    : impl_(other.impl_ != nullptr ? new QvBaseImpl(*other.impl_) : nullptr) {}

QvBase& QvBase::operator=(const QvBase& other) {
  if (this == &other) return *this;
  if (other.impl_ != nullptr) {
    if (impl_ != nullptr) {
      *impl_ = *other.impl_;
    } else {
      impl_ = new QvBaseImpl(*other.impl_);
    }
  } else if (impl_ != nullptr) {
    impl_->Clear();
  }
  return *this;
}

QvBase::~QvBase() { delete impl_; }

void QvBase::Clear() {
  if (impl_ != nullptr) impl_->Clear();
}

bool QvBase::IsTypeId(QvTypeId id) const { return id == QvGetTypeId<QvBase>(); }

QvBaseImpl& QvBase::GetOrCreateImpl() {
  if (impl_ == nullptr) impl_ = new QvBaseImpl;
  return *impl_;
}

bool QvBase::HasData(unsigned tag) const {
  return impl_ != nullptr && impl_->FindData(tag) != nullptr;
}

bool QvBase::AddData(const QvBaseData& entry) {
  GetOrCreateImpl().Append(entry.CreateCopy());
  return true;
}

void QvBase::AddDataFrom(const QvBase& other) {
  if (other.impl_ == nullptr) return;
  if (impl_ == nullptr) {
    impl_ = new QvBaseImpl(*other.impl_);
  } else {
    impl_->AppendCopiesOf(*other.impl_);
  }
}

void QvBase::CopyDataFrom(const QvBase& other) {
  if (this == &other) return;
  QvBaseImpl& impl = GetOrCreateImpl();
  std::vector<unsigned> ownTags;
  for (const QvBaseData* entry : impl.GetEntries()) {
    if (entry != nullptr) ownTags.push_back(entry->GetTag());
  }
  for (unsigned tag : ownTags) impl.DeleteData(tag);
  if (other.impl_ != nullptr) impl.AppendCopiesOf(*other.impl_);
}

bool QvBase::DeleteData(unsigned tag) { return impl_ != nullptr && impl_->DeleteData(tag); }

}  // namespace QvSystem

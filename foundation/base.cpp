#include "foundation/base.h"

#include <algorithm>
#include <memory>

#include "foundation/container_iterators.h"
#include "foundation/empty_iterator.h"
#include "foundation/error_handler.h"

namespace QvSystem {

namespace {

// Walks a store by position and reads its list on every step, so that it stays on its
// position when entries are appended meanwhile.
class StoreIter : public QvOffsetIterBase<QvBaseData>, public QvPoolObject {
 public:
  explicit StoreIter(const QvBaseImpl& store) : store_(&store) {}

  Base* CreateCopy() const override { return new StoreIter(*this); }
  Base& ToLast() override { return SetLast(store_->GetEntries().size()); }
  QvBaseData* operator->() const override { return Target(); }
  QvBaseData* Target() const override { return store_->GetEntries()[position_]; }
  bool IsValid() const override { return position_ < store_->GetEntries().size(); }

 private:
  StoreIter(const StoreIter&) = default;
  const QvBaseImpl* store_;
};

}  // namespace

QvIterBase<QvBaseData>* QvBase::GetDataIter() const {
  if (impl_ == nullptr) return new QvEmptyIter<QvBaseData>;
  return new StoreIter(*impl_);
}

QvIterBase<QvBaseData>* QvBase::GetDataIter(unsigned tag) const {
  if (impl_ == nullptr) return new QvEmptyIter<QvBaseData>;
  std::vector<QvBaseData*> matching;
  for (QvBaseData* entry : impl_->GetEntries()) {
    if (entry != nullptr && entry->GetTag() == tag) matching.push_back(entry);
  }
  return new QvVectorPtrCacheIter<QvBaseData>(std::move(matching));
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

QvBaseImpl::QvBaseImpl(const QvBaseImpl& other) { AppendCopiesOf(other); }

QvBaseImpl& QvBaseImpl::operator=(const QvBaseImpl& other) {
  if (this != &other) {
    Clear();
    AppendCopiesOf(other);
  }
  return *this;
}

QvBaseImpl::~QvBaseImpl() {
  DestroyAll();
  if (entries_ != slots_) delete[] entries_;
}

void QvBaseImpl::Clear() {
  DestroyAll();
  size_ = 0;
}

void QvBaseImpl::Destroy(QvBaseData* entry) {
  if (entry == nullptr) return;
  if (InCell(entry)) {
    entry->~QvBaseData();
    cellInUse_ = false;
  } else {
    delete entry;
  }
}

void QvBaseImpl::DestroyAll() {
  for (uint32_t k = 0; k < size_; ++k) Destroy(entries_[k]);
}

void QvBaseImpl::Grow() {
  const uint32_t capacity = capacity_ * 2;
  auto* grown = new QvBaseData*[capacity];
  std::copy_n(entries_, size_, grown);
  if (entries_ != slots_) delete[] entries_;
  entries_ = grown;
  capacity_ = capacity;
}

bool QvBaseImpl::DeleteData(unsigned tag) {
  uint32_t kept = 0;
  for (uint32_t k = 0; k < size_; ++k) {
    QvBaseData* entry = entries_[k];
    if (entry != nullptr && entry->GetTag() == tag) {
      Destroy(entry);
    } else {
      entries_[kept++] = entry;
    }
  }
  const bool deleted = kept != size_;
  size_ = kept;
  return deleted;
}

void QvBaseImpl::Append(QvBaseData* entry) {
  std::unique_ptr<QvBaseData> owned(entry);
  ReserveOne();
  entries_[size_++] = owned.release();
}

void QvBaseImpl::AppendCopyOf(const QvBaseData& entry) {
  ReserveOne();
  QvBaseData* copy = cellInUse_ ? nullptr : entry.CreateCopyInCell(cell_);
  if (copy != nullptr) {
    cellInUse_ = true;
  } else {
    copy = entry.CreateCopy();
  }
  entries_[size_++] = copy;
}

void QvBaseImpl::AppendCopiesOf(const QvBaseImpl& other) {
  if (&other == this) {
    // The list grows while it is read.
    const std::vector<QvBaseData*> source(entries_, entries_ + size_);
    for (const QvBaseData* entry : source) {
      if (entry != nullptr) AppendCopyOf(*entry);
    }
    return;
  }
  for (uint32_t k = 0; k < other.size_; ++k) {
    if (other.entries_[k] != nullptr) AppendCopyOf(*other.entries_[k]);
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

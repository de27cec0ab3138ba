#include "foundation/base.h"

#include <algorithm>
#include <memory>

#include "foundation/error_handler.h"

namespace QvSystem {

namespace {

// Walks the store's entries by position, optionally only those of one tag. A null position
// ends the walk; a tag walk with no match rests on the last entry, so it is invalid at once.
class QvEntryIter : public QvIterBase<QvBaseData> {
 public:
  QvEntryIter(const std::vector<QvBaseData*>* entries, const QvEqualTag* filter)
      : entries_(entries), filter_(filter ? filter->CreateCopy() : nullptr) {
    ScanForward();
    if (position_ >= Size()) position_ = Size() - 1;
  }
  QvEntryIter(const QvEntryIter& other)
      : QvIterBase<QvBaseData>(other),
        entries_(other.entries_),
        position_(other.position_),
        filter_(other.filter_ ? other.filter_->CreateCopy() : nullptr) {}
  QvEntryIter& operator=(const QvEntryIter&) = delete;

  QvIterBase<QvBaseData>* CreateCopy() const override { return new QvEntryIter(*this); }
  QvIterBase<QvBaseData>& Next() override {
    ++position_;
    ScanForward();
    return *this;
  }
  QvIterBase<QvBaseData>& Prev() override {
    --position_;
    ScanBackward();
    return *this;
  }
  QvIterBase<QvBaseData>& ToFirst() override {
    position_ = 0;
    ScanForward();
    return *this;
  }
  QvIterBase<QvBaseData>& ToLast() override {
    position_ = Size() - 1;
    ScanBackward();
    return *this;
  }
  QvBaseData* operator->() const override { return Target(); }
  QvBaseData* Target() const override { return (*entries_)[position_]; }
  bool IsValid() const override {
    if (entries_ == nullptr || position_ >= Size()) return false;
    const QvBaseData* entry = (*entries_)[position_];
    return entry != nullptr && Accepts(*entry);
  }

 private:
  unsigned Size() const { return entries_ ? static_cast<unsigned>(entries_->size()) : 0; }
  bool Accepts(const QvBaseData& entry) const { return !filter_ || (*filter_)(entry); }
  bool Rejected() const {
    return position_ < Size() && (*entries_)[position_] != nullptr &&
           !Accepts(*(*entries_)[position_]);
  }
  void ScanForward() {
    while (Rejected()) ++position_;
  }
  void ScanBackward() {
    while (Rejected()) --position_;
  }

  const std::vector<QvBaseData*>* entries_;
  unsigned position_ = 0;
  std::unique_ptr<QvEqualTag> filter_;
};

}  // namespace

QvIterBase<QvBaseData>* QvBase::GetDataIter() const {
  static const std::vector<QvBaseData*> noEntries;
  return new QvEntryIter(impl_ ? &impl_->GetEntries() : &noEntries, nullptr);
}

QvIterBase<QvBaseData>* QvBase::GetDataIter(unsigned tag) const {
  static const std::vector<QvBaseData*> noEntries;
  const QvEqualTag filter(tag);
  return new QvEntryIter(impl_ ? &impl_->GetEntries() : &noEntries, &filter);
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

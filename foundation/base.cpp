/*
 * Implements the tagged data attached to an object: an owned list of entries, made on first use,
 * plus the copying, lookup and deletion behind it. QvBase forwards to its store and treats a
 * missing one as empty, while QvBaseImpl owns the entries and their pointer array. Lookups scan
 * the list until it passes kIndexedSize, after which a hash table from tag to first position takes
 * over. Each append reserves room first, then places the entry, then updates the index, so a
 * failed allocation cannot lose an entry or leave the index wrong.
 */
#include "foundation/base.h"

#include <algorithm>
#include <bit>  // index tables are powers of two
#include <memory>
#include <new>  // an index that cannot be made leaves the store searched linearly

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
  // Not bounds-checked: call only while IsValid holds. The pointer itself may be null.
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
  // A snapshot, unlike StoreIter: entries appended later are not visited, and deleting a matching
  // entry leaves a dangling pointer in it.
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

// Returning false lets a setter report the mismatch and fail in one return statement.
bool QvWarnDataTypeMismatch() {
  QvErrorHandler::Warning("data type mismatch found when using generic data");
  return false;
}

QvBaseData::~QvBaseData() = default;

// ---- QvBaseImpl ----

// Open-addressed table from tag to the position of its first entry. Positions are stored
// plus one, so that a zero slot is empty whatever the tag.
class QvBaseImpl::TagIndex {
 public:
  // The probe ends at an empty slot, and there is one because Add keeps the table at most half
  // full.
  QvBaseData* Find(unsigned tag, QvBaseData* const* entries) const {
    for (std::size_t i = Hash(tag) & mask_;; i = (i + 1) & mask_) {
      const Slot& slot = slots_[i];
      if (slot.positionPlusOne == 0) return nullptr;
      if (slot.tag == tag) return entries[slot.positionPlusOne - 1];
    }
  }
  // Keeps the first position of a tag already present; may throw std::bad_alloc.
  void Add(unsigned tag, uint32_t position) {
    // With 64 slots the 32nd distinct tag still fits (2 * 32 = 64), and the 33rd doubles the table
    // to 128 first.
    if (2 * (count_ + 1) > slots_.size()) Grow();
    if (Place(Slot{tag, position + 1})) ++count_;
  }

 private:
  struct Slot {
    uint32_t tag = 0;
    uint32_t positionPlusOne = 0;
  };
  static std::size_t Hash(unsigned tag) { return static_cast<std::size_t>(tag) * 0x9E3779B1u >> 7; }
  bool Place(const Slot& entry) {
    for (std::size_t i = Hash(entry.tag) & mask_;; i = (i + 1) & mask_) {
      Slot& slot = slots_[i];
      if (slot.positionPlusOne == 0) {
        slot = entry;
        return true;
      }
      if (slot.tag == entry.tag) return false;
    }
  }
  // The new table is allocated before the swap, so a throw leaves the old one intact. Sizes go 64,
  // 128, 256 and so on, since mask_ works only for powers of two. Entries are placed anew because
  // their slots depend on the mask; count_ stays the same.
  void Grow() {
    std::vector<Slot> old(std::bit_ceil(std::max<std::size_t>(64, 2 * slots_.size())));
    old.swap(slots_);
    mask_ = slots_.size() - 1;
    for (const Slot& slot : old)
      if (slot.positionPlusOne != 0) Place(slot);
  }

  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
  std::size_t count_ = 0;
};

// The scan serves a large store that has no index because memory for it ran out.
QvBaseData* QvBaseImpl::FindIndexed(unsigned tag) const {
  if (const TagIndex* index = Index()) return index->Find(tag, entries_);
  for (uint32_t k = 0; k < size_; ++k) {
    if (entries_[k] != nullptr && entries_[k]->GetTag() == tag) return entries_[k];
  }
  return nullptr;
}

// Without an index, all entries are indexed, as when the 17th arrives or after a deletion;
// otherwise only the last is added.
void QvBaseImpl::IndexLast() noexcept {
  // Only a store whose pointers are on the heap has room for the index.
  if (entries_ == inline_.slots) return;
  try {
    if (inline_.index == nullptr) {
      auto built = std::make_unique<TagIndex>();
      for (uint32_t k = 0; k < size_; ++k)
        if (entries_[k] != nullptr) built->Add(entries_[k]->GetTag(), k);
      // Released only once complete, so a throw part way frees the partial table.
      inline_.index = built.release();
    } else if (QvBaseData* last = entries_[size_ - 1]) {
      inline_.index->Add(last->GetTag(), size_ - 1);
    }
  } catch (const std::bad_alloc&) {
    // An index lacking the new entry would make lookups miss it. The next append tries to build
    // one again.
    DropIndex();
  }
}

// While the pointers are inline the shared room holds entries, not an index, so nothing there may
// be deleted.
void QvBaseImpl::DropIndex() noexcept {
  if (entries_ == inline_.slots) return;
  delete inline_.index;
  inline_.index = nullptr;
}

QvBaseImpl::QvBaseImpl(const QvBaseImpl& other) { AppendCopiesOf(other); }

QvBaseImpl& QvBaseImpl::operator=(const QvBaseImpl& other) {
  if (this != &other) {
    Clear();
    AppendCopiesOf(other);
  }
  return *this;
}

// The pointer array goes last, because DropIndex still compares entries_ with the inline room.
QvBaseImpl::~QvBaseImpl() {
  DestroyAll();
  DropIndex();
  if (entries_ != inline_.slots) delete[] entries_;
}

// A heap pointer array is kept for reuse, so such a store still does not count as ending without
// work.
void QvBaseImpl::Clear() {
  DestroyAll();
  DropIndex();
  size_ = 0;
  plain_ = true;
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

// Capacity goes 3, 6, 12. NoteWork must run while entries_ is still inline, or it would see
// nothing to report, and the pointers must be copied out before the index field overwrites them.
void QvBaseImpl::Grow() {
  const uint32_t capacity = capacity_ * 2;
  auto* grown = new QvBaseData*[capacity];
  NoteWork();
  std::copy_n(entries_, size_, grown);
  if (entries_ != inline_.slots) {
    delete[] entries_;
  } else {
    inline_.index = nullptr;  // the inline room now holds the index
  }
  entries_ = grown;
  capacity_ = capacity;
}

// Compacts in place: deleting tag 5 from 5, 7, 5, 9 leaves 7, 9. Null entries are kept.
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
  if (deleted && Index() != nullptr) {
    // Positions moved: index again from scratch.
    DropIndex();
    if (size_ > kIndexedSize) IndexLast();
  }
  return deleted;
}

void QvBaseImpl::Append(QvBaseData* entry) {
  // Frees the entry should ReserveOne throw; nothing after that can.
  std::unique_ptr<QvBaseData> owned(entry);
  ReserveOne();
  NotPlain();
  entries_[size_++] = owned.release();
  Indexed();
}

void QvBaseImpl::AppendPlain(QvBaseData* entry) {
  std::unique_ptr<QvBaseData> owned(entry);
  ReserveOne();
  entries_[size_++] = owned.release();
  Indexed();
}

void QvBaseImpl::AppendCopyOf(const QvBaseData& entry) {
  // Reserved before copying, so that no finished copy is left without a place.
  ReserveOne();
  QvBaseData* copy = cellInUse_ ? nullptr : entry.CreateCopyInCell(cell_);
  if (copy != nullptr) {
    cellInUse_ = true;
  } else {
    copy = entry.CreateCopy();
  }
  NotPlain();  // a copy in the cell may hold a payload to release
  entries_[size_++] = copy;
  Indexed();
}

// Null entries are skipped. The self case also needs its fixed list because a loop up to the
// growing size_ would never end.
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
    // The emptied store stays for later data.
    impl_->Clear();
  }
  return *this;
}

// A store in an owner's cell was not allocated by itself, so it is ended by hand and its cell
// returned.
QvBase::~QvBase() {
  if (impl_ != nullptr && impl_->inOwnerCell_) {
    QvBaseImpl* store = impl_;
    store->~QvBaseImpl();
    QvCellOwnerOf(store)->GiveCell(store);
    return;
  }
  delete impl_;
}

void QvBase::Clear() {
  if (impl_ != nullptr) impl_->Clear();
}

bool QvBase::IsTypeId(QvTypeId id) const { return id == QvGetTypeId<QvBase>(); }

QvBaseImpl& QvBase::GetOrCreateImpl() {
  if (impl_ == nullptr) impl_ = new QvBaseImpl;
  return *impl_;
}

// When a store already exists the cell is left untouched and remains the caller's.
QvBaseImpl& QvBase::CreateImplIn(void* cell) {
  if (impl_ != nullptr) return *impl_;
  impl_ = ::new (cell) QvBaseImpl;
  impl_->inOwnerCell_ = true;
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

// Without the self test, Clear would destroy the entries about to be copied.
void QvBase::CopyDataFrom(const QvBase& other) {
  if (this == &other) return;
  // Every tag held goes, so every entry goes.
  QvBaseImpl& impl = GetOrCreateImpl();
  impl.Clear();
  if (other.impl_ != nullptr) impl.AppendCopiesOf(*other.impl_);
}

bool QvBase::DeleteData(unsigned tag) { return impl_ != nullptr && impl_->DeleteData(tag); }

}  // namespace QvSystem

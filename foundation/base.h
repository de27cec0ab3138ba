// The root class of the library's objects: a run-time type id and generic data, typed values
// attached under tags in a private store that is made on first use and copied with the object.

#ifndef QV_FOUNDATION_BASE_H
#define QV_FOUNDATION_BASE_H

#include <atomic>  // an owner hears of work from whichever thread edits its objects
#include <cstddef>
#include <cstdint>
#include <new>  // entries are made in the store's cell
#include <string>
#include <type_traits>  // the int and unsigned accessors share entries
#include <utility>      // values are moved into new entries
#include <vector>

#include "foundation/base_data.h"
#include "foundation/block_pool.h"  // kQvCellBlockBytes: a cell's block is aligned on it
#include "foundation/iterator.h"   // GetDataIter hands out iterators
#include "foundation/mem_pool.h"   // stores take pool cells
#include "foundation/predicate.h"  // the equal-tag filter
#include "foundation/tag_registry.h"
#include "foundation/type_id.h"

namespace QvSystem {

// The one empty string that string getters return when there is nothing to read.
const std::string& QvGetEmptyString();

// Reports "data type mismatch found when using generic data" as a warning; always false.
bool QvWarnDataTypeMismatch();

// The owner of blocks of cells that data stores and entries may be placed in, rather than
// taking pool cells: a molecule keeps its atoms' stores so and frees them with its atoms. Every
// block is aligned to kQvCellBlockBytes and starts with a pointer to its owner, so a cell's
// owner follows from its address.
class QvCellOwner {
 public:
  // Takes back a cell whose object has ended.
  virtual void GiveCell(void* cell) = 0;
  // A store in one of the cells, or the object holding it, no longer ends without work (see
  // QvBaseImpl::NoteWork): while none has said so, the owner may drop every such object with
  // its blocks, unvisited. Relaxed: the owner reads it once its objects are done with.
  void NoteWork() { workNoted_.store(true, std::memory_order_relaxed); }
  bool WorkNoted() const { return workNoted_.load(std::memory_order_relaxed); }

 protected:
  ~QvCellOwner() = default;
  void ForgetWork() { workNoted_.store(false, std::memory_order_relaxed); }

 private:
  std::atomic<bool> workNoted_ = false;
};
inline QvCellOwner* QvCellOwnerOf(const void* cell) {
  const auto block = reinterpret_cast<std::uintptr_t>(cell) & ~std::uintptr_t{kQvCellBlockBytes - 1};
  return *reinterpret_cast<QvCellOwner* const*>(block);
}

// The entry pointers of one store, in order: what range loops, size() and [] read.
class QvBaseEntries {
 public:
  using value_type = QvBaseData*;
  using const_iterator = QvBaseData* const*;
  using iterator = const_iterator;

  QvBaseEntries() = default;
  QvBaseEntries(QvBaseData* const* first, std::size_t count) : first_(first), count_(count) {}

  const_iterator begin() const { return first_; }
  const_iterator end() const { return first_ + count_; }
  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  QvBaseData* operator[](std::size_t k) const { return first_[k]; }

 private:
  QvBaseData* const* first_ = nullptr;
  std::size_t count_ = 0;
};

// The store of one object's entries, in the order they were attached. Searched linearly:
// objects carry few entries. The first pointers and one small entry (an index, a number)
// live inside the store, and the store takes a pool cell: an object with one such datum, as
// every atom of a styled molecule has, costs no heap allocation. Final and without a table:
// the room a table pointer took keeps a store on one cache line.
class QvBaseImpl final : public QvPoolObject {
 public:
  QvBaseImpl() = default;
  QvBaseImpl(const QvBaseImpl& other);
  QvBaseImpl& operator=(const QvBaseImpl& other);
  ~QvBaseImpl();
  // Deletes every entry.
  void Clear();

  // The first entry of the tag, or null.
  QvBaseData* FindData(unsigned tag) const {
    if (size_ > kIndexedSize) return FindIndexed(tag);
    for (uint32_t k = 0; k < size_; ++k) {
      if (entries_[k] != nullptr && entries_[k]->GetTag() == tag) return entries_[k];
    }
    return nullptr;
  }
  // Deletes every entry of the tag, keeping the order of the rest; true when any went.
  bool DeleteData(unsigned tag);
  // Takes ownership of the heap entry, also when appending fails.
  void Append(QvBaseData* entry);
  // Appends an entry placed in a cell of a QvCellOwner's block, one whose ending would do
  // nothing but give the cell back (no payload to release): the store stays one that may be
  // dropped with its owner's blocks unended (EndsWithoutWork). Taken back like Append's.
  void AppendPlain(QvBaseData* entry);
  // True when ending the store would do nothing but give back cells of a QvCellOwner: the
  // store lives in one (QvBase::CreateImplIn), its pointers inline, and every entry is plain
  // (trivially ending in the store's own cell, or appended by AppendPlain). Its owner may then
  // free its blocks without ending the store or its entries.
  bool EndsWithoutWork() const { return inOwnerCell_ && plain_ && entries_ == inline_.slots; }
  // Tells the cell's owner, while the store ends without work, that it or the object holding
  // it is about to stop doing so (the store calls it itself before each such change).
  void NoteWork() {
    if (EndsWithoutWork()) QvCellOwnerOf(this)->NoteWork();
  }
  // Appends a new entry E made from args: in the store's own cell while that is free and E
  // fits, else on the heap.
  template <class E, class... Args>
  E* Emplace(Args&&... args);
  void AppendCopiesOf(const QvBaseImpl& other);
  // Valid until the store next changes.
  QvBaseEntries GetEntries() const { return QvBaseEntries(entries_, size_); }

  // Stores a copy of count values as the array of the tag (see QvBase::SetData).
  template <class P>
    requires std::is_pointer_v<P>
  bool SetData(unsigned tag, const std::remove_pointer_t<P>* values, unsigned count);

 private:
  class TagIndex;
  friend class QvBase;

  // Three: an atom of a structure file carries its name, its residue and often its ANISOU
  // values, and a third entry moved the pointers to a heap block of their own.
  static constexpr uint32_t kInlineSlots = 3;
  // Beyond this many entries a store keeps a hash index from tag to first position, so that
  // objects carrying thousands of entries (SD data, CIF items) are filled in linear time.
  static constexpr uint32_t kIndexedSize = 16;

  // Room for one more pointer; may throw, leaving the store as it was.
  void ReserveOne() {
    if (size_ == capacity_) Grow();
  }
  void Grow();
  void NotPlain() {
    NoteWork();
    plain_ = false;
  }
  QvBaseData* FindIndexed(unsigned tag) const;
  // Records the entry just placed at size_ - 1; builds the index when the store outgrows
  // kIndexedSize. Never throws: without memory for the index the store is searched linearly.
  void Indexed() {
    if (size_ > kIndexedSize) IndexLast();
  }
  void IndexLast() noexcept;
  void DropIndex() noexcept;
  TagIndex* Index() const { return entries_ == inline_.slots ? nullptr : inline_.index; }
  void AppendCopyOf(const QvBaseData& entry);
  bool InCell(const QvBaseData* entry) const {
    const auto at = reinterpret_cast<std::uintptr_t>(entry);
    const auto cell = reinterpret_cast<std::uintptr_t>(cell_);
    return at >= cell && at < cell + sizeof(cell_);
  }
  // Deletes a heap entry or ends the one in the cell.
  void Destroy(QvBaseData* entry);
  void DestroyAll();

  // The first pointers live inline; once they have moved to the heap that room holds the
  // tag index of a large store (null until the store outgrows kIndexedSize).
  union InlineRoom {
    QvBaseData* slots[kInlineSlots];
    TagIndex* index;
  };
  InlineRoom inline_ = {};
  QvBaseData** entries_ = inline_.slots;
  uint32_t size_ = 0;
  // The flags share the capacity's word, so that the third slot costs no room.
  uint32_t capacity_ : 29 = kInlineSlots;
  uint32_t cellInUse_ : 1 = false;
  uint32_t inOwnerCell_ : 1 = false;  // placed by CreateImplIn
  uint32_t plain_ : 1 = true;         // every entry ends without work (see EndsWithoutWork)
  alignas(kQvBaseDataCellAlign) unsigned char cell_[kQvBaseDataCellBytes];
};
static_assert(QvPoolCellSize(sizeof(QvBaseImpl)) != 0, "a store fits a pool cell");
static_assert(sizeof(QvBaseImpl) <= 64, "a store fits a cache-line cell");

// Accepts the entries of one tag.
class QvEqualTag : public QvUnaryPredicate<QvBaseData> {
 public:
  explicit QvEqualTag(unsigned tag) : tag_(tag) {}
  bool operator()(const QvBaseData& entry) const override { return entry.GetTag() == tag_; }
  QvEqualTag* CreateCopy() const override { return new QvEqualTag(*this); }

 private:
  unsigned tag_;
};

class QvBase {
 public:
  QvBase() = default;
  QvBase(const QvBase& other);
  QvBase& operator=(const QvBase& other);
  virtual ~QvBase();

  // Deletes all data entries; derived classes extend it to their own state.
  virtual void Clear();
  virtual QvTypeId GetTypeId() const = 0;
  // True for the class's own id and its bases'; every chain ends with this base's test.
  virtual bool IsTypeId(QvTypeId id) const = 0;
  virtual QvBase* CreateCopy() const = 0;

  bool HasData(unsigned tag) const;
  bool HasData(const char* name) const { return HasData(QvGetTag(name)); }
  bool HasData(const std::string& name) const { return HasData(QvGetTag(name)); }

  // Appends a copy of the entry, even when the tag is already present.
  bool AddData(const QvBaseData& entry);
  // Appends a new entry holding value, even when the tag is already present; always true.
  template <class T>
  bool AddData(unsigned tag, T value) {
    GetOrCreateImpl().Emplace<QvBaseDataT<T>>(tag, std::move(value));
    return true;
  }
  template <class T>
  bool AddData(const char* name, T value) {
    return AddData<T>(QvGetTag(name), std::move(value));
  }
  // Appends copies of all of other's entries.
  void AddDataFrom(const QvBase& other);
  // Replaces every tag this object holds by copies of all of other's entries, in order.
  void CopyDataFrom(const QvBase& other);

  // Deletes every entry of the tag; false when there was none.
  bool DeleteData(unsigned tag);
  bool DeleteData(const char* name) { return DeleteData(QvGetTag(name)); }
  bool DeleteData(const std::string& name) { return DeleteData(QvGetTag(name)); }

  // Iterators over all entries or the entries of one tag, owned by the caller. They point
  // into the store and must not outlive a change of this object's data.
  QvIterBase<QvBaseData>* GetDataIter() const;
  QvIterBase<QvBaseData>* GetDataIter(unsigned tag) const;

  // The payload of the first entry of the tag; a shared default (the empty string, zero)
  // when there is none, and after a warning when it holds another type. Makes no store.
  template <class T>
  const T& GetData(unsigned tag) const;

  // Overwrites the first entry of the tag or appends one; false, after a warning and with
  // the entry unchanged, when that entry holds another type.
  template <class T>
  bool SetData(unsigned tag, const T& value);
  template <class T>
  bool SetData(const char* name, const T& value) {
    return SetData<T>(QvGetTag(name), value);
  }
  // Array form: stores a copy of count values, e.g. SetData<float*>(tag, values, count).
  template <class P>
    requires std::is_pointer_v<P>
  bool SetData(unsigned tag, const std::remove_pointer_t<P>* values, unsigned count) {
    return GetOrCreateImpl().SetData<P>(tag, values, count);
  }

  // The store, or null while the object has no data.
  const QvBaseImpl* GetImpl() const { return impl_; }
  QvBaseImpl* GetImpl() { return impl_; }
  QvBaseImpl& GetOrCreateImpl();
  // Makes the store, while there is none, in a cell (of at least sizeof(QvBaseImpl) bytes,
  // aligned for it) of a QvCellOwner's block; the store gives it back when it ends.
  QvBaseImpl& CreateImplIn(void* cell);

 private:
  QvBaseImpl* impl_ = nullptr;
};

namespace QvGenericData {

// The shared default a getter returns for T.
template <class T>
const T& DefaultValue() {
  if constexpr (std::is_same_v<T, std::string>) {
    return QvGetEmptyString();
  } else {
    static const T value{};
    return value;
  }
}

// int and unsigned int entries share one id; either may be read as the other, which the
// language allows for a signed type and its unsigned counterpart.
template <class T>
constexpr bool SharesIntId = std::is_same_v<T, int> || std::is_same_v<T, unsigned int>;

template <class T>
T* Payload(QvBaseData& entry) {
  if constexpr (SharesIntId<T>) {
    if (auto* asInt = dynamic_cast<QvBaseDataT<int>*>(&entry))
      return reinterpret_cast<T*>(&asInt->GetValue());
    if (auto* asUnsigned = dynamic_cast<QvBaseDataT<unsigned int>*>(&entry))
      return reinterpret_cast<T*>(&asUnsigned->GetValue());
    return nullptr;
  } else {
    // An entry of a class that claims another payload's id is not trusted.
    auto* typed = dynamic_cast<QvBaseDataT<T>*>(&entry);
    return typed ? &typed->GetValue() : nullptr;
  }
}

}  // namespace QvGenericData

template <class T>
const T& QvBase::GetData(unsigned tag) const {
  if (impl_ == nullptr) return QvGenericData::DefaultValue<T>();
  QvBaseData* entry = impl_->FindData(tag);
  if (entry == nullptr) return QvGenericData::DefaultValue<T>();
  if (entry->GetTypeId() == QvGetTypeId<T>()) {
    if (const T* payload = QvGenericData::Payload<T>(*entry)) return *payload;
  }
  QvWarnDataTypeMismatch();
  return QvGenericData::DefaultValue<T>();
}

template <class T>
bool QvBase::SetData(unsigned tag, const T& value) {
  QvBaseImpl& impl = GetOrCreateImpl();
  QvBaseData* entry = impl.FindData(tag);
  if (entry == nullptr) {
    impl.Emplace<QvBaseDataT<T>>(tag, value);
    return true;
  }
  if (entry->GetTypeId() == QvGetTypeId<T>()) {
    if (T* payload = QvGenericData::Payload<T>(*entry)) {
      *payload = value;
      return true;
    }
  }
  return QvWarnDataTypeMismatch();
}

template <class E, class... Args>
E* QvBaseImpl::Emplace(Args&&... args) {
  ReserveOne();
  E* entry;
  if constexpr (sizeof(E) <= kQvBaseDataCellBytes && alignof(E) <= kQvBaseDataCellAlign) {
    if (!cellInUse_) {
      entry = ::new (static_cast<void*>(cell_)) E(std::forward<Args>(args)...);
      cellInUse_ = true;
      if constexpr (!QvEndsPlainInCell<E>) NotPlain();
      entries_[size_++] = entry;
      Indexed();
      return entry;
    }
  }
  entry = new E(std::forward<Args>(args)...);
  NotPlain();
  entries_[size_++] = entry;
  Indexed();
  return entry;
}

template <class P>
  requires std::is_pointer_v<P>
bool QvBaseImpl::SetData(unsigned tag, const std::remove_pointer_t<P>* values, unsigned count) {
  using Element = std::remove_const_t<std::remove_pointer_t<P>>;
  using Entry = QvBaseDataTPtr<Element*>;
  QvBaseData* entry = FindData(tag);
  if (entry == nullptr) {
    Emplace<Entry>(tag, values, count);
    return true;
  }
  if (entry->GetTypeId() == QvGetTypeId<Element*>()) {
    if (auto* typed = dynamic_cast<Entry*>(entry)) return typed->SetArray(values, count);
  }
  return QvWarnDataTypeMismatch();
}

}  // namespace QvSystem

QV_CLASS_TYPE_NAME(QvSystem::QvBase)

#endif

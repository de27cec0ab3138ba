// The typed entries of generic data (one value, or an owned array), the role-set base of
// atom-bond sets and matches, and the abstract bases of binary-record readers and writers.

#ifndef QV_FOUNDATION_BASE_DATA_H
#define QV_FOUNDATION_BASE_DATA_H

#include <algorithm>  // std::copy_n for array payloads
#include <cstddef>
#include <memory>     // the role set is owned through a unique_ptr
#include <new>        // copies made in a store's cell
#include <set>
#include <string>
#include <type_traits>  // entries of trivially ending values
#include <typeinfo>   // only the exact entry class copies itself into a cell
#include <utility>

#include "foundation/mem_pool.h"  // entries live in pool cells
#include "foundation/type_id.h"

namespace QvPlatform {
class QvHalfFloat;
}

namespace QvSystem {

// The cell a generic-data store keeps for one small entry: a tag with a number or pointer.
inline constexpr std::size_t kQvBaseDataCellBytes = 24;
inline constexpr std::size_t kQvBaseDataCellAlign = alignof(void*);

// One entry of an object's generic data: a tag and, in the typed subclasses, a payload.
// Objects carry entries by the hundred thousand (a name, a charge, a residue per atom), so
// entries that fit come from the pool cells rather than one heap block each.
class QvBaseData : public QvPoolObject {
 public:
  explicit QvBaseData(unsigned tag) : tag_(tag) {}
  virtual ~QvBaseData();

  // The type id of the payload; typed readers compare it before casting.
  virtual QvTypeId GetTypeId() const = 0;
  // Number of values held: 1 for a single value, whatever it is; the count for an array.
  virtual unsigned GetSize() const = 0;
  // A new heap entry with the same tag and a copy of the payload, owned by the caller.
  virtual QvBaseData* CreateCopy() const = 0;
  // A copy made in a store's cell of kQvBaseDataCellBytes, or null when this entry does not
  // fit there (the store then takes CreateCopy).
  virtual QvBaseData* CreateCopyInCell(void* cell) const {
    (void)cell;
    return nullptr;
  }

  unsigned GetTag() const { return tag_; }
  void SetTag(unsigned tag) { tag_ = tag; }

 protected:
  QvBaseData(const QvBaseData&) = default;
  QvBaseData& operator=(const QvBaseData&) = default;

 private:
  unsigned tag_;
};

// One value of type T, owned. Pointer payloads are not owned: a copy shares the pointer.
template <class T>
class QvBaseDataT : public QvBaseData {
 public:
  explicit QvBaseDataT(unsigned tag) : QvBaseData(tag), value_() {}
  QvBaseDataT(unsigned tag, const T& value) : QvBaseData(tag), value_(value) {}
  QvBaseDataT(unsigned tag, T&& value) : QvBaseData(tag), value_(std::move(value)) {}

  QvTypeId GetTypeId() const override { return QvGetTypeId<T>(); }
  unsigned GetSize() const override { return 1; }
  QvBaseDataT* CreateCopy() const override { return new QvBaseDataT(*this); }
  QvBaseData* CreateCopyInCell([[maybe_unused]] void* cell) const override {
    if constexpr (sizeof(QvBaseDataT) <= kQvBaseDataCellBytes &&
                  alignof(QvBaseDataT) <= kQvBaseDataCellAlign) {
      // A derived class would be sliced.
      if (typeid(*this) == typeid(QvBaseDataT)) return ::new (cell) QvBaseDataT(*this);
    }
    return nullptr;
  }

  const T& GetValue() const { return value_; }
  T& GetValue() { return value_; }
  void SetValue(const T& value) { value_ = value; }

 private:
  T value_;
};

// True for an entry class whose objects, placed in a store's cell, hold nothing to release:
// exactly a single value of a trivially destructible type.
template <class E>
inline constexpr bool QvEndsPlainInCell = false;
template <class T>
inline constexpr bool QvEndsPlainInCell<QvBaseDataT<T>> = std::is_trivially_destructible_v<T>;

// An owned array of T, allocated with array new; no array when the count is 0.
template <class P>
class QvBaseDataTPtr;

template <class T>
class QvBaseDataTPtr<T*> : public QvBaseData {
 public:
  // A null source with a non-zero count gives an array of value-initialised elements.
  QvBaseDataTPtr(unsigned tag, const T* values, unsigned count)
      : QvBaseData(tag), values_(Allocate(values, count)), count_(values_ ? count : 0) {}
  QvBaseDataTPtr(const QvBaseDataTPtr& other)
      : QvBaseData(other), values_(Allocate(other.values_, other.count_)), count_(other.count_) {}
  QvBaseDataTPtr& operator=(const QvBaseDataTPtr& other) {
    if (this != &other) {
      T* copy = Allocate(other.values_, other.count_);
      Release();
      values_ = copy;
      count_ = other.count_;
      owned_ = true;
      SetTag(other.GetTag());
    }
    return *this;
  }
  ~QvBaseDataTPtr() override { Release(); }

  QvTypeId GetTypeId() const override { return QvGetTypeId<T*>(); }
  unsigned GetSize() const override { return count_; }
  QvBaseDataTPtr* CreateCopy() const override { return new QvBaseDataTPtr(*this); }

  const T* GetArray() const { return values_; }
  T* GetArray() { return values_; }
  unsigned GetCount() const { return count_; }

  // Replaces the array by a copy of count values; a null source or count 0 leaves no array.
  bool SetArray(const T* values, unsigned count) {
    Release();
    values_ = nullptr;
    count_ = 0;
    owned_ = true;
    if (values != nullptr && count != 0) {
      values_ = Allocate(values, count);
      count_ = count;
    }
    return true;
  }

 private:
  static T* Allocate(const T* values, unsigned count) {
    if (count == 0) return nullptr;
    T* array = new T[count]();
    if (values != nullptr) std::copy_n(values, count, array);
    return array;
  }
  void Release() {
    if (owned_) delete[] values_;
  }

 protected:
  // For a subclass that keeps the count values inside itself: storage is not the entry's to
  // free, until a SetArray or an assignment replaces it by an array of its own.
  struct InPlace {};
  QvBaseDataTPtr(unsigned tag, T* storage, unsigned count, InPlace)
      : QvBaseData(tag), values_(storage), count_(count), owned_(false) {}

 private:
  T* values_;
  unsigned count_;
  bool owned_ = true;
};

// A text holding one JSON value, kept as is when no reader knows what it describes.
class JSONString : public std::string {
 public:
  using std::string::string;
  JSONString() = default;
  explicit JSONString(const std::string& text) : std::string(text) {}
};

// Base of atom-bond sets and substructure matches: an ordered set of role ids, made when
// the first role is stored. Adding, testing and listing roles is left to the derived classes.
class QvRoleSet {
 public:
  QvRoleSet() = default;
  QvRoleSet(const QvRoleSet& other);
  QvRoleSet& operator=(const QvRoleSet& other);
  virtual ~QvRoleSet();

  // Empties the set but keeps it.
  void ClearRoles();

 protected:
  // The set, made on first use.
  std::set<unsigned>& Roles();
  // The set, or null while no role was ever stored.
  const std::set<unsigned>* FindRoles() const { return roles_.get(); }

 private:
  std::unique_ptr<std::set<unsigned>> roles_;
};

// Abstract bases of the function objects that read and write one kind of binary record;
// the concrete templates add the read or write operation itself.
class QvReadFxnBase {
 public:
  virtual ~QvReadFxnBase();
  // The record's tag name.
  virtual const char* GetTag() const = 0;
  // The type id of the object kind the record fills.
  virtual QvTypeId GetTypeId() const = 0;
  virtual QvReadFxnBase* CreateCopy() const = 0;
};

class QvWriteFxnBase {
 public:
  virtual ~QvWriteFxnBase();
  virtual const char* GetTag() const = 0;
  // The type id of the object kind this writer writes.
  virtual QvTypeId GetTypeId() const = 0;
  virtual QvWriteFxnBase* CreateCopy() const = 0;
};

}  // namespace QvSystem

QV_CLASS_TYPE_NAME(QvSystem::JSONString)
QV_CLASS_TYPE_NAME(QvPlatform::QvHalfFloat)

#endif

// The eleven sequence classes of _qvfp: UInt8Vector, UInt32Vector, UInt64Vector,
// Int64Vector, DoubleVector and StringVector over vectors of numbers and strings (the
// scalar classes), and QvFPVector, QvFPCountVector, QvFPSparseVector, DescriptorSetVector
// and DescriptorSourceEntryVector over vectors of library values (the element classes).
// One traits row per class gives its type texts and records; every entry is made from it.
// Option records hand out their count bounds as UInt32Vector views; functions taking a
// vector accept an object of the matching class as it is, without a copy.

#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "python/qvfp_methods.h"
#include "python/qvfp_types.h"

namespace {

// Storage that cannot be had, under the message Python code sees for it. Its type
// information is data of this module alone, so it stays out of the library's namespaces.
struct BadAllocation : std::bad_alloc {
  const char* what() const noexcept override { return "bad allocation"; }
};

}  // namespace

namespace QvFPMethods {

namespace {

using QvPy::arg;
using QvPy::ClassTraits;
using QvPy::FixedText;

// ---------------------------------------------------------------------------------------
// Size limits and allocation failures, alike in every class

// The most elements a vector may hold: the smaller of the largest Python size and what a
// 64-bit byte count can address.
template <class T>
constexpr std::size_t MaxSize() {
  constexpr std::size_t kBytes = std::numeric_limits<std::uint64_t>::max() / sizeof(T);
  constexpr auto kPython = static_cast<std::size_t>(std::numeric_limits<std::int64_t>::max());
  return kBytes < kPython ? kBytes : kPython;
}

// Refuses a count above the maximum before anything changes. A count the standard vector
// cannot hold is no more allocatable than one it could, so it fails the same way.
template <class T>
void CheckLength(std::size_t count) {
  if (count > MaxSize<T>()) throw std::length_error("vector too long");
  if (count > std::vector<T>().max_size()) throw BadAllocation();
}

template <class F>
decltype(auto) Allocating(F&& operation) {
  try {
    return operation();
  } catch (const std::bad_alloc&) {
    throw BadAllocation();
  }
}

// ---------------------------------------------------------------------------------------
// One row per class

template <class T>
struct Row;
template <>
struct Row<std::uint8_t> {
  static constexpr FixedText kMember{"std::vector< unsigned char >"};
  static constexpr unsigned kAllocator = QvFPTypes::_p_std__allocatorT_unsigned_char_t;
};
template <>
struct Row<std::uint32_t> {
  static constexpr FixedText kMember{"std::vector< unsigned int >"};
  static constexpr unsigned kAllocator = QvFPTypes::_p_std__allocatorT_unsigned_int_t;
};
template <>
struct Row<std::uint64_t> {
  static constexpr FixedText kMember{"std::vector< unsigned long long >"};
  static constexpr unsigned kAllocator = QvFPTypes::_p_std__allocatorT_unsigned_long_long_t;
};
template <>
struct Row<std::int64_t> {
  static constexpr FixedText kMember{"std::vector< long long >"};
  static constexpr unsigned kAllocator = QvFPTypes::_p_std__allocatorT_long_long_t;
};
template <>
struct Row<double> {
  static constexpr FixedText kMember{"std::vector< double >"};
  static constexpr unsigned kAllocator = QvFPTypes::_p_std__allocatorT_double_t;
};
template <>
struct Row<std::string> {
  static constexpr FixedText kMember{"std::vector< std::string >"};
  static constexpr unsigned kAllocator = QvFPTypes::_p_std__allocatorT_std__string_t;
};
template <>
struct Row<QvFP::QvFP> {
  static constexpr FixedText kMember{"std::vector< ::QvFP::QvFP >"};
  static constexpr unsigned kAllocator = QvFPTypes::_p_std__allocatorT_QvFP__QvFP_t;
};
template <>
struct Row<QvFP::QvFPCount> {
  static constexpr FixedText kMember{"std::vector< ::QvFP::QvFPCount >"};
  static constexpr unsigned kAllocator = QvFPTypes::_p_std__allocatorT_QvFP__QvFPCount_t;
};
template <>
struct Row<QvFP::QvFPSparse> {
  static constexpr FixedText kMember{"std::vector< ::QvFP::QvFPSparse >"};
  static constexpr unsigned kAllocator = QvFPTypes::_p_std__allocatorT_QvFP__QvFPSparse_t;
};
template <>
struct Row<QvFP::DescriptorSet> {
  static constexpr FixedText kMember{"std::vector< ::QvFP::DescriptorSet >"};
  static constexpr unsigned kAllocator = QvFPTypes::_p_std__allocatorT_QvFP__DescriptorSet_t;
};
template <>
struct Row<QvFP::DescriptorSourceEntry> {
  static constexpr FixedText kMember{"std::vector< ::QvFP::DescriptorSourceEntry >"};
  static constexpr unsigned kAllocator =
      QvFPTypes::_p_std__allocatorT_QvFP__DescriptorSourceEntry_t;
  static constexpr bool kNoCount = true;  // entries have no empty state to fill with
};

// What every entry of a class is made from: V the vector as self messages write it, S and
// W its count and value types.
template <class T>
struct Texts {
  using V = std::vector<T>;
  static constexpr bool kScalar = !QvPy::ClassElement<T>;
  static constexpr bool kCountConstructor = !requires { Row<T>::kNoCount; };
  static constexpr auto kName = ClassTraits<V>::pyname;
  static constexpr auto kSelf = ClassTraits<V>::cname + " *";
  static constexpr auto kConstSelf = ClassTraits<V>::cname + " const *";
  static constexpr auto kVectorRef = ClassTraits<V>::cname + " const &";
  static constexpr auto kSize = Row<T>::kMember + "::size_type";
  static constexpr auto kValueRef = Row<T>::kMember + "::value_type const &";
  // The value one element takes: numbers by value, strings and library values by reference.
  static constexpr auto kValue = [] {
    if constexpr (std::is_arithmetic_v<T>) {
      return Row<T>::kMember + "::value_type";
    } else {
      return Row<T>::kMember + "::value_type const &";
    }
  }();
};

template <class T>
using ElementArg = std::conditional_t<std::is_arithmetic_v<T>, T, const T&>;

// ---------------------------------------------------------------------------------------
// Construction

template <class T>
std::vector<T>* NewEmpty() {
  return new std::vector<T>();
}
template <class T>
std::vector<T>* NewCounted(std::size_t count) {
  CheckLength<T>(count);
  return Allocating([&] { return new std::vector<T>(count); });
}
template <class T>
std::vector<T>* NewFilled(std::size_t count, ElementArg<T> value) {
  CheckLength<T>(count);
  return Allocating([&] { return new std::vector<T>(count, value); });
}
// A vector converted from an iterable is taken over; a wrapped one is copied.
template <class T>
std::vector<T>* NewFromSequence(std::vector<T>&& source) {
  return Allocating([&] { return new std::vector<T>(std::move(source)); });
}
template <class T>
std::vector<T>* NewCopy(const std::vector<T>& source) {
  return Allocating([&] { return new std::vector<T>(source); });
}

template <class T, auto Fn, class... Specs>
constexpr auto Constructor(Specs...) {
  using V = std::vector<T>;
  constexpr auto kEntryName = FixedText("new_") + ClassTraits<V>::pyname;
  constexpr QvPy::Policy kPolicy{.result = QvPy::ResultMode::NewBare};
  return QvPy::Declared<kEntryName, QvPy::Bound<Fn, kPolicy, kEntryName,
                                                QvPy::ProtoKind::Constructor, V, Specs...>>{};
}

// Prototypes are listed (), (vector), (count), (count, value). A scalar class tries a count
// before a sequence, so that 3 is a size and not an iterable; an element class copies only
// a wrapped vector of its own.
template <class T>
constexpr auto Constructors() {
  using X = Texts<T>;
  constexpr auto kName = FixedText("new_") + X::kName;
  constexpr auto kEmpty = Constructor<T, &NewEmpty<T>>();
  constexpr auto kFilled = Constructor<T, &NewFilled<T>>(arg<X::kSize>(), arg<X::kValueRef>());
  if constexpr (X::kScalar) {
    return QvPy::overload<kName>(
        QvPy::Listed<0, 2, 1, 3>{}, kEmpty, Constructor<T, &NewCounted<T>>(arg<X::kSize>()),
        Constructor<T, &NewFromSequence<T>>(arg<X::kVectorRef>()), kFilled);
  } else if constexpr (X::kCountConstructor) {
    return QvPy::overload<kName>(kEmpty, Constructor<T, &NewCopy<T>>(arg<X::kVectorRef>()),
                                 Constructor<T, &NewCounted<T>>(arg<X::kSize>()), kFilled);
  } else {
    return QvPy::overload<kName>(kEmpty, Constructor<T, &NewCopy<T>>(arg<X::kVectorRef>()),
                                 kFilled);
  }
}

// ---------------------------------------------------------------------------------------
// Size queries

template <class T>
bool NotEmpty(const std::vector<T>* values) {
  return !values->empty();
}
template <class T>
bool IsEmpty(const std::vector<T>* values) {
  return values->empty();
}
template <class T>
std::size_t Size(const std::vector<T>* values) {
  return values->size();
}

// ---------------------------------------------------------------------------------------
// Values handed out owned by objects of no class: allocator objects (opaque tokens, each
// owning one allocator), and element copies before their class is bound. Their records get a
// destroy function, so a value is freed when its object dies instead of being reported as a
// leak; a class registered later replaces it.

template <class Value>
struct Disposer {
  static inline QvPy::RegistryType* record = nullptr;

  static PyObject* Delete(PyObject*, PyObject* object) {
    void* pointer = nullptr;
    int wasOwned = 0;
    QvPy::SwigPyObject* matched = nullptr;
    if (QvPy::py_convert_pointer(object, record, &pointer, true, &wasOwned, &matched) != 0) {
      PyErr_Format(PyExc_TypeError, "not a '%s' object", QvPy::py_type_display_name(record));
      return nullptr;
    }
    if (wasOwned == 1 && pointer != nullptr) {
      matched->ptr = nullptr;
      delete static_cast<Value*>(pointer);
    }
    Py_RETURN_NONE;
  }

  // The record, ready to free what it wraps; null with the Python error set on failure.
  static QvPy::RegistryType* Ready(QvPy::RegistryType* type) {
    if (type == nullptr || type->clientdata != nullptr) return type;
    static PyMethodDef destroy{"delete_owned_value", &Delete, METH_O, nullptr};
    static PyObject* function = PyCFunction_New(&destroy, nullptr);
    if (function == nullptr) return nullptr;
    // No class: results stay bare objects. The record keeps this until the process ends.
    static QvPy::ProxyClassInfo info{nullptr, nullptr, nullptr, function, 0, 0, nullptr};
    record = type;
    type->clientdata = &info;
    return type;
  }
};

template <class T>
PyObject* GetAllocator(const std::vector<T>* values) {
  QvPy::RegistryType* type =
      Disposer<std::allocator<T>>::Ready(QvPy::py_module_type(Row<T>::kAllocator));
  if (type == nullptr) return nullptr;
  auto* allocator = new std::allocator<T>(values->get_allocator());
  PyObject* result = QvPy::py_wrap_pointer(allocator, type, QvPy::kWrapOwn);
  if (result == nullptr) delete allocator;
  return result;
}

// ---------------------------------------------------------------------------------------
// Element access and growth, as the count bounds and the batch builders use them

// Python's reading of a position: a negative one counts from the end.
template <class T>
std::size_t Position(const std::vector<T>& values, std::int64_t index) {
  const auto size = static_cast<std::int64_t>(values.size());
  if (index < 0) index += size;
  if (index < 0 || index >= size) throw std::out_of_range("vector index out of range");
  return static_cast<std::size_t>(index);
}

template <class T>
void Append(std::vector<T>* values, ElementArg<T> value) {
  CheckLength<T>(values->size() + 1);
  Allocating([&] { values->push_back(value); });
}
// Elements are handed out as copies: a view into the vector would dangle once an append
// moves its storage.
template <class T>
PyObject* GetItem(const std::vector<T>* values, std::int64_t index) {
  const T& element = (*values)[Position(*values, index)];
  if constexpr (QvPy::ClassElement<T>) {
    if (Disposer<T>::Ready(QvPy::py_type_record<T>()) == nullptr) return nullptr;
  }
  return QvPy::py_from_element(element);
}
template <class T>
void SetItem(std::vector<T>* values, std::int64_t index, ElementArg<T> value) {
  (*values)[Position(*values, index)] = value;
}
template <class T>
void Clear(std::vector<T>* values) {
  values->clear();
}
template <class T>
void Reserve(std::vector<T>* values, std::size_t count) {
  CheckLength<T>(count);
  Allocating([&] { values->reserve(count); });
}

// The entries of one class, in the order of the class's method table.
template <class T>
constexpr auto SequenceClass() {
  using X = Texts<T>;
  using V = std::vector<T>;
  constexpr auto kName = X::kName;
  return QvPy::JoinEntries(
      QvPy::Table(
          QvPy::def<kName + "___bool__", &NotEmpty<T>>(arg<X::kConstSelf>()),
          QvPy::def<kName + "___len__", &Size<T>>(arg<X::kConstSelf>()),
          QvPy::def<kName + "___getitem__", &GetItem<T>, QvPy::SequenceErrors>(
              arg<X::kConstSelf>(), arg<"std::ptrdiff_t">()),
          QvPy::def<kName + "___setitem__", &SetItem<T>, QvPy::SequenceErrors>(
              arg<X::kSelf>(), arg<"std::ptrdiff_t">(), arg<X::kValue>()),
          QvPy::def<kName + "_append", &Append<T>>(arg<X::kSelf>(), arg<X::kValue>()),
          QvPy::def<kName + "_empty", &IsEmpty<T>>(arg<X::kConstSelf>()),
          QvPy::def<kName + "_size", &Size<T>>(arg<X::kConstSelf>()),
          QvPy::def<kName + "_clear", &Clear<T>>(arg<X::kSelf>()),
          QvPy::def<kName + "_get_allocator", &GetAllocator<T>>(arg<X::kConstSelf>())),
      QvPy::Table(Constructors<T>()),
      QvPy::Table(QvPy::def<kName + "_reserve", &Reserve<T>>(arg<X::kSelf>(), arg<X::kSize>()),
                  QvPy::class_entries<V>()));
}

constexpr auto kEntries = QvPy::JoinEntries(
    SequenceClass<std::uint8_t>(), SequenceClass<std::uint32_t>(),
    SequenceClass<std::uint64_t>(), SequenceClass<std::int64_t>(), SequenceClass<double>(),
    SequenceClass<std::string>(), SequenceClass<QvFP::QvFP>(),
    SequenceClass<QvFP::QvFPCount>(), SequenceClass<QvFP::QvFPSparse>(),
    SequenceClass<QvFP::DescriptorSet>(), SequenceClass<QvFP::DescriptorSourceEntry>());

}  // namespace

std::span<const QvPy::Entry> SequenceEntries() { return kEntries; }

}  // namespace QvFPMethods

// The eleven sequence classes of _qvfp: UInt8Vector, UInt32Vector, UInt64Vector,
// Int64Vector, DoubleVector and StringVector over vectors of numbers and strings (the
// scalar classes), and QvFPVector, QvFPCountVector, QvFPSparseVector, DescriptorSetVector
// and DescriptorSourceEntryVector over vectors of library values (the element classes).
// One traits row per class gives its type texts and records; every entry is made from it.
// Option records hand out their count bounds as UInt32Vector views; functions taking a
// vector accept an object of the matching class as it is, without a copy.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "python/qvfp_methods.h"
#include "python/qvfp_sequence_iterators.h"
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
// One row per class: its allocator record, and for the two classes whose member types are
// spelt other than their vector (the 64-bit integers), that spelling. Everything else comes
// from the class's one vector text, its QVPY_CLASS line.

template <class T>
struct Row;
template <>
struct Row<std::uint8_t> {
  static constexpr unsigned kAllocator = QvFPTypes::_p_std__allocatorT_unsigned_char_t;
};
template <>
struct Row<std::uint32_t> {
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
  static constexpr unsigned kAllocator = QvFPTypes::_p_std__allocatorT_double_t;
};
template <>
struct Row<std::string> {
  static constexpr unsigned kAllocator = QvFPTypes::_p_std__allocatorT_std__string_t;
};
template <>
struct Row<QvFP::QvFP> {
  static constexpr unsigned kAllocator = QvFPTypes::_p_std__allocatorT_QvFP__QvFP_t;
};
template <>
struct Row<QvFP::QvFPCount> {
  static constexpr unsigned kAllocator = QvFPTypes::_p_std__allocatorT_QvFP__QvFPCount_t;
};
template <>
struct Row<QvFP::QvFPSparse> {
  static constexpr unsigned kAllocator = QvFPTypes::_p_std__allocatorT_QvFP__QvFPSparse_t;
};
template <>
struct Row<QvFP::DescriptorSet> {
  static constexpr unsigned kAllocator = QvFPTypes::_p_std__allocatorT_QvFP__DescriptorSet_t;
};
template <>
struct Row<QvFP::DescriptorSourceEntry> {
  static constexpr unsigned kAllocator =
      QvFPTypes::_p_std__allocatorT_QvFP__DescriptorSourceEntry_t;
  static constexpr bool kNoCount = true;  // entries have no empty state to fill with
};

// The vector with its allocator spelt out, as slice assignment names its sequence argument:
// "std::vector< E >" gives "std::vector< E,std::allocator< E' > >", E' being E without a
// leading "::".
template <FixedText V>
constexpr auto SequenceText() {
  constexpr std::size_t kPrefix = sizeof("std::vector< ") - 1;
  constexpr std::size_t kElementEnd = V.kLength - 2;  // before the closing " >"
  constexpr std::size_t kColons = V.text[kPrefix] == ':' && V.text[kPrefix + 1] == ':' ? 2 : 0;
  constexpr char kAllocator[] = ",std::allocator< ";
  constexpr std::size_t kLength = kElementEnd + (sizeof(kAllocator) - 1) +
                                  (kElementEnd - kPrefix - kColons) + 4;
  FixedText<kLength + 1> text;
  std::size_t at = 0;
  for (std::size_t i = 0; i < kElementEnd; ++i) text.text[at++] = V.text[i];
  for (std::size_t i = 0; i + 1 < sizeof(kAllocator); ++i) text.text[at++] = kAllocator[i];
  for (std::size_t i = kPrefix + kColons; i < kElementEnd; ++i) text.text[at++] = V.text[i];
  for (char c : {' ', '>', ' ', '>'}) text.text[at++] = c;
  text.text[at] = '\0';
  return text;
}

// The prefix of the nested type names (size_type, value_type, iterator, ...).
template <class T>
constexpr auto MemberText() {
  if constexpr (requires { Row<T>::kMember; }) {
    return Row<T>::kMember;
  } else {
    return ClassTraits<std::vector<T>>::cname;
  }
}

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
  static constexpr auto kSize = MemberText<T>() + "::size_type";
  static constexpr auto kSequence = SequenceText<ClassTraits<V>::cname>();
  static constexpr auto kValueRef = MemberText<T>() + "::value_type const &";
  // The value one element takes: numbers by value, strings and library values by reference.
  static constexpr auto kValue = [] {
    if constexpr (std::is_arithmetic_v<T>) {
      return MemberText<T>() + "::value_type";
    } else {
      return MemberText<T>() + "::value_type const &";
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
// Element references
//
// An index read, front and back of an element class hand out references into the vector.
// Before an operation moves, removes or reallocates elements, the references still alive
// are detached: each gets an owning copy of its element, so it goes on reading the value it
// named instead of storage that has moved or gone. Operations that assign in place leave
// them attached, so changes through a reference reach the element while the storage holds.

struct LiveReferences {
  std::vector<QvPy::PyRef> weak;  // weak references to the references' pointer objects
  std::size_t pruneAt = 8;
};

// Never destroyed: it holds Python objects that must not be released after finalisation.
std::unordered_map<const void*, LiveReferences>& ReferenceBook() {
  static auto* book = new std::unordered_map<const void*, LiveReferences>();
  return *book;
}

template <class T>
PyObject* ElementReference(std::vector<T>& values, std::size_t index, PyObject* container) {
  if (Disposer<T>::Ready(QvPy::py_type_record<T>()) == nullptr) return nullptr;
  QvPy::PyRef result(QvPy::py_element_reference(values[index], container));
  if (!result) return nullptr;
  QvPy::PyRef wrapped = QvPy::py_get_wrapped_this(result.get());
  QvPy::PyRef weak(wrapped ? PyWeakref_NewRef(wrapped.get(), nullptr) : nullptr);
  if (!weak) return nullptr;
  LiveReferences& live = ReferenceBook()[&values];
  if (live.weak.size() >= live.pruneAt) {
    std::erase_if(live.weak,
                  [](const QvPy::PyRef& w) { return PyWeakref_GetObject(w.get()) == Py_None; });
    live.pruneAt = 2 * std::max<std::size_t>(live.weak.size(), 4);
  }
  live.weak.push_back(std::move(weak));
  return result.release();
}

template <class T>
void Detach(std::vector<T>& values) {
  if constexpr (QvPy::ClassElement<T>) {
    auto& book = ReferenceBook();
    auto found = book.find(&values);
    if (found == book.end()) return;
    const auto first = reinterpret_cast<std::uintptr_t>(values.data());
    const auto last = first + values.size() * sizeof(T);
    std::vector<QvPy::SwigPyObject*> attached;
    for (const QvPy::PyRef& weak : found->second.weak) {
      PyObject* object = PyWeakref_GetObject(weak.get());
      if (object == nullptr || object == Py_None) continue;
      auto* wrapped = reinterpret_cast<QvPy::SwigPyObject*>(object);
      const auto at = reinterpret_cast<std::uintptr_t>(wrapped->ptr);
      if (wrapped->own == 0 && at >= first && at < last) attached.push_back(wrapped);
    }
    // Every copy is made before any reference changes, so a failed copy changes nothing.
    std::vector<std::unique_ptr<T>> copies;
    copies.reserve(attached.size());
    for (QvPy::SwigPyObject* wrapped : attached) {
      copies.push_back(std::make_unique<T>(*static_cast<const T*>(wrapped->ptr)));
    }
    for (std::size_t i = 0; i < attached.size(); ++i) {
      attached[i]->ptr = copies[i].release();
      attached[i]->own = 1;
    }
    book.erase(found);
  }
}

// ---------------------------------------------------------------------------------------
// Growth: max(needed, c + c / 2), taken before anything moves

template <class T>
std::size_t GrownCapacity(std::size_t capacity, std::size_t needed) {
  constexpr std::size_t kMax = MaxSize<T>();
  const std::size_t grown =
      capacity > kMax - capacity / 2 ? kMax : std::max(needed, capacity + capacity / 2);
  return std::min(grown, std::vector<T>().max_size());
}

// Room for needed elements; references are detached when the storage moves.
template <class T>
void MakeRoom(std::vector<T>& values, std::size_t needed) {
  if (needed <= values.capacity()) return;
  CheckLength<T>(needed);
  Detach(values);
  Allocating([&] { values.reserve(GrownCapacity<T>(values.capacity(), needed)); });
}

// ---------------------------------------------------------------------------------------
// Argument kinds of the sequence entries

// The object of an entry: its vector, the Python object and the pointer object it came
// through. Changes refuses a vector in use by a call running without the lock. As an
// overload test, a scalar class takes any sequence of fitting items (which then fails to
// convert), an element class a pointer test.
template <class T, bool Changes>
struct VectorSelf {
  std::vector<T>* vector;
  PyObject* object;
  QvPy::SwigPyObject* wrapped;
};

struct SliceKey {
  PyObject* slice;
};

// A forward iterator position over T.
template <class T>
struct Position {
  VectorIterator<T, false>* iterator;
};

// The new elements of a slice assignment: a wrapped vector of the class in place, or one
// converted from any iterable.
template <class T>
struct NewItems {
  const std::vector<T>* items;
};

}  // namespace

}  // namespace QvFPMethods

namespace QvPy {

template <class T, bool Changes, unsigned Flags>
struct Holder<QvFPMethods::VectorSelf<T, Changes>, Flags> {
  QvFPMethods::VectorSelf<T, Changes> value{};
  static bool check(PyObject* o) {
    if constexpr (ClassElement<T>) {
      return py_can_convert_pointer(o, ClassTraits<std::vector<T>>::type());
    } else {
      return py_to_vector<T>(o, nullptr) == 0;
    }
  }
  bool load(PyObject* o, const ArgSite& site) {
    void* pointer = nullptr;
    SwigPyObject* matched = nullptr;
    const int code =
        py_convert_pointer(o, ClassTraits<std::vector<T>>::type(), &pointer, false, nullptr,
                           &matched);
    if (code != 0 || pointer == nullptr) {
      py_raise_argument_error(code != 0 ? code : kTypeError, site);
      return false;
    }
    if (Changes && py_refuse_in_use(pointer, ClassTraits<std::vector<T>>::cname.text)) {
      return false;
    }
    value = {static_cast<std::vector<T>*>(pointer), o, matched};
    return true;
  }
  QvFPMethods::VectorSelf<T, Changes> get() { return value; }
};

template <unsigned Flags>
struct Holder<QvFPMethods::SliceKey, Flags> {
  QvFPMethods::SliceKey value{};
  static bool check(PyObject* o) { return Py_TYPE(o) == &PySlice_Type; }
  bool load(PyObject* o, const ArgSite& site) {
    if (!check(o)) {
      py_raise_argument_error(kTypeError, site);
      return false;
    }
    value.slice = o;
    return true;
  }
  QvFPMethods::SliceKey get() { return value; }
};

template <class T, unsigned Flags>
struct Holder<QvFPMethods::Position<T>, Flags> {
  QvFPMethods::Position<T> value{};
  static QvFPMethods::VectorIterator<T, false>* Find(PyObject* o) {
    QvFPMethods::SequenceIterator* iterator = QvFPMethods::IteratorOf(o);
    if (iterator == nullptr || iterator->Family() != &QvFPMethods::kIteratorFamily<T, false>) {
      return nullptr;
    }
    return static_cast<QvFPMethods::VectorIterator<T, false>*>(iterator);
  }
  static bool check(PyObject* o) { return Find(o) != nullptr; }
  bool load(PyObject* o, const ArgSite& site) {
    value.iterator = Find(o);
    if (value.iterator == nullptr) py_raise_argument_error(kTypeError, site);
    return value.iterator != nullptr;
  }
  QvFPMethods::Position<T> get() { return value; }
};

template <class T, unsigned Flags>
struct Holder<QvFPMethods::NewItems<T>, Flags> {
  std::vector<T>* value = nullptr;
  std::unique_ptr<std::vector<T>> made;  // converted from an iterable, freed after the call
  static bool check(PyObject* o) { return py_to_vector<T>(o, nullptr) == 0; }
  bool load(PyObject* o, const ArgSite& site) {
    const int code = py_to_vector<T>(o, &value);
    if (code == kNewObject) made.reset(value);
    if (code < 0 || value == nullptr) {
      py_raise_argument_error(kTypeError, site, code >= 0);
      return false;
    }
    return true;
  }
  QvFPMethods::NewItems<T> get() { return {value}; }
};

}  // namespace QvPy

namespace QvFPMethods {

template <class T, bool Reverse>
PyObject* VectorIterator<T, Reverse>::ElementValue(const T& value) {
  try {
    if constexpr (QvPy::ClassElement<T>) {
      if (Disposer<T>::Ready(QvPy::py_type_record<T>()) == nullptr) return nullptr;
    }
    return QvPy::py_from_element(value);
  } catch (const std::exception& e) {
    PyErr_SetString(PyExc_RuntimeError, e.what());
    return nullptr;
  }
}

namespace {

// ---------------------------------------------------------------------------------------
// Indices and slices, by Python's rules

// A position from a Python index: a negative one counts from the end.
template <class T>
std::size_t NormaliseIndex(const std::vector<T>& values, std::int64_t index) {
  const std::uint64_t size = values.size();
  if (index < 0) {
    const std::uint64_t back = 0 - static_cast<std::uint64_t>(index);
    if (back > size) throw std::out_of_range("index out of range");
    return static_cast<std::size_t>(size - back);
  }
  if (static_cast<std::uint64_t>(index) >= size) throw std::out_of_range("index out of range");
  return static_cast<std::size_t>(index);
}

// The selected positions first, first + step, ... strictly before limit.
struct Selection {
  std::int64_t first;
  std::int64_t limit;
  std::int64_t step;
  // How many, without overflow for any step.
  std::uint64_t count() const {
    const std::uint64_t span = step > 0 ? static_cast<std::uint64_t>(limit - first)
                                        : static_cast<std::uint64_t>(first - limit);
    const std::uint64_t stride =
        step > 0 ? static_cast<std::uint64_t>(step) : 0 - static_cast<std::uint64_t>(step);
    return span == 0 ? 0 : (span - 1) / stride + 1;
  }
  // The lowest selected position; the selection is it and every |step| above, count() in all.
  std::int64_t lowest() const {
    if (step > 0 || count() == 0) return first;
    const std::uint64_t stride = 0 - static_cast<std::uint64_t>(step);
    return first - static_cast<std::int64_t>((count() - 1) * stride);
  }
};

// start, stop and step of a slice against a length, as the interpreter reads them (a
// negative bound has the length added once). Parts that are neither None nor an int, and
// ints beyond 64 bits, give no bounds: false with TypeError or OverflowError set.
bool ReadSlice(PyObject* slice, std::size_t length, std::int64_t bounds[3]) {
  Py_ssize_t start = 0, stop = 0, step = 0;
  const int read =
      PySlice_GetIndices(slice, static_cast<Py_ssize_t>(length), &start, &stop, &step);
  if (PyErr_Occurred()) return false;
  if (read != 0) {
    // Out-of-range bounds and a zero step are refused too; they come through as values.
    for (const char* part : {"start", "stop", "step"}) {
      QvPy::PyRef value(PyObject_GetAttrString(slice, part));
      if (!value) return false;
      if (value.get() != Py_None && !PyLong_Check(value.get())) {
        PyErr_SetString(PyExc_TypeError, "slice indices must be integers or None");
        return false;
      }
    }
  }
  bounds[0] = start;
  bounds[1] = stop;
  bounds[2] = step;
  return true;
}

// The clamped selection of slice bounds over a length.
Selection NormaliseSlice(const std::int64_t bounds[3], std::size_t size) {
  const std::int64_t step = bounds[2];
  if (step == 0) throw std::invalid_argument("slice step cannot be zero");
  const auto length = static_cast<std::int64_t>(size);
  if (step > 0) {
    const std::int64_t first = std::clamp<std::int64_t>(bounds[0], 0, length);
    const std::int64_t limit = std::clamp<std::int64_t>(bounds[1], 0, length);
    return {first, std::max(first, limit), step};
  }
  const std::int64_t first = std::clamp<std::int64_t>(bounds[0], -1, length - 1);
  const std::int64_t limit = std::clamp<std::int64_t>(bounds[1], -1, length - 1);
  return {std::max(first, limit), limit, step};
}

template <class T>
PyObject* WrapVector(std::unique_ptr<std::vector<T>> made) {
  PyObject* result = QvPy::py_wrap_pointer(made.get(), ClassTraits<std::vector<T>>::type(),
                                           QvPy::kWrapOwn);
  if (result != nullptr) made.release();
  return result;
}

// A new owning object for an element the vector no longer holds.
template <class T>
PyObject* OwnedElement(T&& value) {
  if constexpr (QvPy::ClassElement<T>) {
    QvPy::RegistryType* type = Disposer<T>::Ready(QvPy::py_type_record<T>());
    if (type == nullptr) return nullptr;
    auto* copy = new T(std::move(value));
    PyObject* result = QvPy::py_wrap_pointer(copy, type, QvPy::kWrapOwn);
    if (result == nullptr) delete copy;
    return result;
  } else {
    return QvPy::py_from_element(value);
  }
}

// ---------------------------------------------------------------------------------------
// Reading: index, slice, ends, pop

template <class T>
PyObject* Element(std::vector<T>& values, std::size_t position, PyObject* container) {
  if constexpr (QvPy::ClassElement<T>) {
    return ElementReference(values, position, container);
  } else {
    return QvPy::py_from_element(values[position]);
  }
}

template <class T>
PyObject* GetItem(VectorSelf<T, false> self, std::int64_t index) {
  return Element(*self.vector, NormaliseIndex(*self.vector, index), self.object);
}

template <class T>
PyObject* GetSlice(VectorSelf<T, false> self, SliceKey key) {
  const std::vector<T>& values = *self.vector;
  std::int64_t bounds[3];
  if (!ReadSlice(key.slice, values.size(), bounds)) return nullptr;
  const Selection selection = NormaliseSlice(bounds, values.size());
  auto made = std::make_unique<std::vector<T>>();
  Allocating([&] {
    if (selection.step == 1) {
      made->assign(values.begin() + selection.first, values.begin() + selection.limit);
    } else {
      const std::uint64_t count = selection.count();
      made->reserve(count);
      const std::int64_t lowest = selection.lowest();
      const std::uint64_t stride = selection.step > 0
                                       ? static_cast<std::uint64_t>(selection.step)
                                       : 0 - static_cast<std::uint64_t>(selection.step);
      for (std::uint64_t k = 0; k < count; ++k) {
        const std::uint64_t j = selection.step > 0 ? k : count - 1 - k;
        made->push_back(values[static_cast<std::size_t>(lowest + j * stride)]);
      }
    }
  });
  return WrapVector(std::move(made));
}

template <class T>
PyObject* Front(VectorSelf<T, false> self) {
  if (self.vector->empty()) throw std::out_of_range("index out of range");
  return Element(*self.vector, 0, self.object);
}
template <class T>
PyObject* Back(VectorSelf<T, false> self) {
  if (self.vector->empty()) throw std::out_of_range("index out of range");
  return Element(*self.vector, self.vector->size() - 1, self.object);
}

template <class T>
PyObject* Pop(std::vector<T>* values) {
  if (values->empty()) throw std::out_of_range("pop from empty container");
  T last(values->back());
  Detach(*values);
  values->pop_back();
  return OwnedElement<T>(std::move(last));
}
template <class T>
void PopBack(std::vector<T>* values) {
  if (values->empty()) throw std::out_of_range("pop from empty container");
  Detach(*values);
  values->pop_back();
}

// ---------------------------------------------------------------------------------------
// Removal

// Removes the selection in one pass: the kept runs between removed positions move down
// in order, then the tail is dropped. The result is that of removing the positions one
// at a time, in linear time for any step.
template <class T>
void DeleteSelection(std::vector<T>& values, const Selection& selection) {
  const std::uint64_t count = selection.count();
  if (count == 0) return;
  Detach(values);
  if (selection.step == 1) {
    values.erase(values.begin() + selection.first, values.begin() + selection.limit);
    return;
  }
  const auto lowest = static_cast<std::uint64_t>(selection.lowest());
  const std::uint64_t stride = selection.step > 0 ? static_cast<std::uint64_t>(selection.step)
                                                  : 0 - static_cast<std::uint64_t>(selection.step);
  const std::uint64_t size = values.size();
  auto write = values.begin() + static_cast<std::ptrdiff_t>(lowest);
  for (std::uint64_t k = 0; k < count; ++k) {
    const std::uint64_t from = lowest + k * stride + 1;
    const std::uint64_t to = k + 1 < count ? lowest + (k + 1) * stride : size;
    write = std::move(values.begin() + static_cast<std::ptrdiff_t>(from),
                      values.begin() + static_cast<std::ptrdiff_t>(to), write);
  }
  values.erase(write, values.end());
}

// Slice forms answer None, or null when the slice gives no bounds (the error is set).
template <class T>
PyObject* DeleteSlice(VectorSelf<T, true> self, SliceKey key) {
  std::int64_t bounds[3];
  if (!ReadSlice(key.slice, self.vector->size(), bounds)) return nullptr;
  DeleteSelection(*self.vector, NormaliseSlice(bounds, self.vector->size()));
  return Py_NewRef(Py_None);
}

template <class T>
void DeleteItem(VectorSelf<T, true> self, std::int64_t index) {
  const std::size_t position = NormaliseIndex(*self.vector, index);
  Detach(*self.vector);
  self.vector->erase(self.vector->begin() + static_cast<std::ptrdiff_t>(position));
}

// The place an iterator names in this vector: one of its positions (element) or also the
// end. An iterator of another vector, or one outside it, changes nothing.
template <class T>
std::size_t Place(const std::vector<T>& values, Position<T> position, bool element) {
  if (position.iterator->vector() != &values) {
    throw std::invalid_argument("iterator of another vector");
  }
  const std::int64_t at = position.iterator->position();
  const auto size = static_cast<std::int64_t>(values.size());
  if (at < 0 || at > size || (element && at == size)) {
    throw std::out_of_range("iterator out of range");
  }
  return static_cast<std::size_t>(at);
}

template <class T>
PyObject* OpenIterator(VectorSelf<T, true> self, std::size_t position) {
  return WrapIterator(new VectorIterator<T, false>(self.object, self.wrapped,
                                                   static_cast<std::int64_t>(position), false, 0,
                                                   0, false));
}

template <class T>
PyObject* Erase(VectorSelf<T, true> self, Position<T> position) {
  const std::size_t at = Place(*self.vector, position, true);
  Detach(*self.vector);
  self.vector->erase(self.vector->begin() + static_cast<std::ptrdiff_t>(at));
  return OpenIterator(self, at);
}

template <class T>
PyObject* EraseRange(VectorSelf<T, true> self, Position<T> first, Position<T> last) {
  const std::size_t from = Place(*self.vector, first, false);
  const std::size_t to = Place(*self.vector, last, false);
  if (from > to) throw std::invalid_argument("iterator range out of order");
  if (from != to) {
    Detach(*self.vector);
    self.vector->erase(self.vector->begin() + static_cast<std::ptrdiff_t>(from),
                       self.vector->begin() + static_cast<std::ptrdiff_t>(to));
  }
  return OpenIterator(self, from);
}

// ---------------------------------------------------------------------------------------
// Assignment

template <class T>
void SetItem(VectorSelf<T, true> self, std::int64_t index, ElementArg<T> value) {
  (*self.vector)[NormaliseIndex(*self.vector, index)] = value;
}

// The slice rules of assignment; the new elements are never the target itself.
template <class T>
void AssignSelection(std::vector<T>& target, const Selection& selection,
                     const std::vector<T>& items) {
  const std::uint64_t m = items.size();
  if (selection.step == 1) {
    const auto first = static_cast<std::size_t>(selection.first);
    const std::size_t run = static_cast<std::size_t>(selection.limit - selection.first);
    if (run <= m) {
      const std::size_t size = target.size() - run + m;
      CheckLength<T>(size);
      if (run < m) Detach(target);
      if (size > target.capacity()) Allocating([&] { target.reserve(size); });
      std::copy(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(run),
                target.begin() + static_cast<std::ptrdiff_t>(first));
      Allocating([&] {
        target.insert(target.begin() + static_cast<std::ptrdiff_t>(first + run),
                      items.begin() + static_cast<std::ptrdiff_t>(run), items.end());
      });
    } else {
      Detach(target);
      std::copy(items.begin(), items.end(), target.begin() + static_cast<std::ptrdiff_t>(first));
      target.erase(target.begin() + static_cast<std::ptrdiff_t>(first + m),
                   target.begin() + static_cast<std::ptrdiff_t>(first + run));
    }
    return;
  }
  const std::uint64_t count = selection.count();
  if (m != count) {
    throw std::invalid_argument("attempt to assign sequence of size " + std::to_string(m) +
                                " to extended slice of size " + std::to_string(count));
  }
  std::int64_t at = selection.first;
  for (const T& item : items) {
    target[static_cast<std::size_t>(at)] = item;
    at += count > 1 ? selection.step : 0;
  }
}

template <class T>
PyObject* SetSlice(VectorSelf<T, true> self, SliceKey key, NewItems<T> items) {
  std::int64_t bounds[3];
  if (!ReadSlice(key.slice, self.vector->size(), bounds)) return nullptr;
  const Selection selection = NormaliseSlice(bounds, self.vector->size());
  if (items.items == self.vector) {  // v[a:b] = v reads a copy of what it overwrites
    const std::vector<T> copy = Allocating([&] { return std::vector<T>(*items.items); });
    AssignSelection(*self.vector, selection, copy);
  } else {
    AssignSelection(*self.vector, selection, *items.items);
  }
  return Py_NewRef(Py_None);
}

// __setitem__ with a slice and new elements converts the elements once, where the overload
// test would walk them and the conversion walk them again. A conversion that fails is the
// test that fails (no other form takes a slice and a third argument), so it raises the
// overload message as the test would have. Every other call goes through the overload set.
template <class T, class Overload, FixedText Name, FixedText SelfText, FixedText ItemsText>
struct SliceAssignment {
  using Dispatch = typename Overload::E;
  using SelfArg = QvPy::Holder<VectorSelf<T, true>, 0>;

  static PyObject* Call(PyObject* module, PyObject* args) {
    if (!PyTuple_Check(args) || PyTuple_Size(args) != 3 ||
        Py_TYPE(PyTuple_GetItem(args, 1)) != &PySlice_Type) {
      return Dispatch::Call(module, args);
    }
    PyObject* argv[3] = {PyTuple_GetItem(args, 0), PyTuple_GetItem(args, 1),
                         PyTuple_GetItem(args, 2)};
    if (!SelfArg::check(argv[0])) return Dispatch::NoMatch();
    std::vector<T>* items = nullptr;
    const int code = QvPy::py_to_vector<T>(argv[2], &items);
    std::unique_ptr<std::vector<T>> made(code == QvPy::kNewObject ? items : nullptr);
    if (code < 0) {
      PyErr_Clear();
      return Dispatch::NoMatch();
    }
    SelfArg self;
    if (!self.load(argv[0], QvPy::ArgSite{Name.text, 1, SelfText.text})) return nullptr;
    if (items == nullptr) {
      QvPy::py_raise_argument_error(QvPy::kTypeError, QvPy::ArgSite{Name.text, 3, ItemsText.text},
                                    true);
      return nullptr;
    }
    return QvPy::GuardedCall<QvPy::SequenceErrors, PyObject*>(
        [&] { return SetSlice<T>(self.get(), SliceKey{argv[1]}, NewItems<T>{items}); }, argv, 3);
  }

  static constexpr std::array<QvPy::Entry, 1> Entries() {
    return {QvPy::Entry{QvPy::StaticText<Name>::kValue.text, &Call, METH_VARARGS, false}};
  }
};

// ---------------------------------------------------------------------------------------
// Growth at the end, insertion and fill

template <class T>
void Append(std::vector<T>* values, ElementArg<T> value) {
  if (values->size() < values->capacity()) {
    values->push_back(value);
    return;
  }
  T copy(value);  // the value may be an element of this vector, about to move
  MakeRoom(*values, values->size() + 1);
  values->push_back(std::move(copy));
}

template <class T>
PyObject* Insert(VectorSelf<T, true> self, Position<T> position, ElementArg<T> value) {
  std::vector<T>& values = *self.vector;
  const std::size_t at = Place(values, position, false);
  T copy(value);
  CheckLength<T>(values.size() + 1);
  Detach(values);
  MakeRoom(values, values.size() + 1);
  values.insert(values.begin() + static_cast<std::ptrdiff_t>(at), std::move(copy));
  return OpenIterator(self, at);
}

template <class T>
void InsertCopies(VectorSelf<T, true> self, Position<T> position, std::size_t count,
                  ElementArg<T> value) {
  std::vector<T>& values = *self.vector;
  const std::size_t at = Place(values, position, false);
  if (count == 0) return;
  if (count > MaxSize<T>() - values.size()) throw std::length_error("vector too long");
  const T copy(value);
  Detach(values);
  MakeRoom(values, values.size() + count);
  Allocating(
      [&] { values.insert(values.begin() + static_cast<std::ptrdiff_t>(at), count, copy); });
}

template <class T>
void Assign(std::vector<T>* values, std::size_t count, ElementArg<T> value) {
  const T copy(value);  // the old storage may go before the copies are made
  Detach(*values);
  if (count > values->capacity()) {
    CheckLength<T>(count);
    const std::size_t capacity = GrownCapacity<T>(values->capacity(), count);
    std::vector<T>().swap(*values);
    Allocating([&] { values->reserve(capacity); });
  }
  values->assign(count, copy);
}

// The new elements of resize: defaults, or copies of a value taken before anything moves.
template <class T, class... Value>
void ResizeTo(std::vector<T>& values, std::size_t count, const Value&... value) {
  if (count < values.size()) {
    Detach(values);
    values.erase(values.begin() + static_cast<std::ptrdiff_t>(count), values.end());
    return;
  }
  if (count == values.size()) return;
  if (count > values.capacity()) {
    CheckLength<T>(count);
    Detach(values);
    Allocating([&] { values.reserve(GrownCapacity<T>(values.capacity(), count)); });
  }
  Allocating([&] { values.resize(count, value...); });
}

template <class T>
void Resize(VectorSelf<T, true> self, std::size_t count) {
  ResizeTo(*self.vector, count);
}
template <class T>
void ResizeFilled(VectorSelf<T, true> self, std::size_t count, ElementArg<T> value) {
  const T copy(value);
  ResizeTo(*self.vector, count, copy);
}
template <class T>
void ResizeEntries(std::vector<T>* values, std::size_t count, ElementArg<T> value) {
  const T copy(value);
  ResizeTo(*values, count, copy);
}

// ---------------------------------------------------------------------------------------
// Storage and whole vectors

template <class T>
void Clear(std::vector<T>* values) {
  Detach(*values);
  values->clear();
}
template <class T>
void Reserve(std::vector<T>* values, std::size_t count) {
  if (count <= values->capacity()) return;
  CheckLength<T>(count);
  Detach(*values);
  Allocating([&] { values->reserve(count); });
}
template <class T>
std::size_t Capacity(const std::vector<T>* values) {
  return values->capacity();
}
template <class T>
void Swap(std::vector<T>* values, std::vector<T>& other) {
  Detach(*values);
  Detach(other);
  values->swap(other);
}

// ---------------------------------------------------------------------------------------
// Iterators

template <class T>
PyObject* WholeIterator(VectorSelf<T, false> self) {
  const auto size = static_cast<std::int64_t>(self.vector->size());
  return WrapIterator(
      new VectorIterator<T, false>(self.object, self.wrapped, 0, true, 0, size, false));
}
template <class T, bool Reverse, bool AtEnd>
PyObject* PositionIterator(VectorSelf<T, false> self) {
  const std::int64_t at = AtEnd ? static_cast<std::int64_t>(self.vector->size()) : 0;
  return WrapIterator(
      new VectorIterator<T, Reverse>(self.object, self.wrapped, at, false, 0, 0, false));
}

// ---------------------------------------------------------------------------------------
// Destruction: only what the object owns, after its references have their own copies

template <class T>
PyObject* DeleteVector(PyObject*, PyObject* object) {
  using V = std::vector<T>;
  static constexpr auto kName = FixedText("delete_") + ClassTraits<V>::pyname;
  static constexpr auto kSelf = ClassTraits<V>::cname + " *";
  if (object == Py_None) Py_RETURN_NONE;
  void* pointer = nullptr;
  int wasOwned = 0;
  QvPy::SwigPyObject* matched = nullptr;
  const int code =
      QvPy::py_convert_pointer(object, ClassTraits<V>::type(), &pointer, true, &wasOwned, &matched);
  if (code != 0) {
    QvPy::py_raise_argument_error(code, QvPy::ArgSite{kName.text, 1, kSelf.text});
    return nullptr;
  }
  if (wasOwned == 1 && pointer != nullptr) {
    if (QvPy::py_refuse_in_use(pointer, ClassTraits<V>::cname.text)) {
      matched->own = 1;
      return nullptr;
    }
    auto* values = static_cast<V*>(pointer);
    try {
      Detach(*values);
    } catch (const std::exception& e) {
      matched->own = 1;
      PyErr_SetString(PyExc_RuntimeError, e.what());
      return nullptr;
    }
    matched->ptr = nullptr;
    delete values;
  }
  Py_RETURN_NONE;
}

template <class T>
constexpr auto VectorClassEntries() {
  using V = std::vector<T>;
  using P = QvPy::ClassEntryPoints<V>;
  return std::array<QvPy::Entry, 3>{
      QvPy::Entry{QvPy::StaticText<P::kDeleteName>::kValue.text, &DeleteVector<T>, METH_O, false},
      QvPy::Entry{QvPy::StaticText<P::kRegisterName>::kValue.text, &P::Register, METH_O, false},
      QvPy::Entry{QvPy::StaticText<P::kInitName>::kValue.text, &QvPy::py_shadow_init,
                  METH_VARARGS, false}};
}

// ---------------------------------------------------------------------------------------
// The entries of one class

// An overload candidate listed under its own prototype text.
template <class B, FixedText Proto>
struct Prototyped : B {
  static std::string Prototype() { return Proto.text; }
};
template <FixedText EntryName, FixedText Proto, auto Fn, QvPy::Policy P, class... Specs>
constexpr auto Variant(Specs...) {
  return QvPy::Declared<
      EntryName, Prototyped<QvPy::Bound<Fn, P, EntryName, QvPy::ProtoKind::Function, void, Specs...>,
                            Proto>>{};
}

template <class T>
constexpr auto SequenceClass() {
  using X = Texts<T>;
  using V = std::vector<T>;
  constexpr auto kName = X::kName;
  constexpr auto V_ = ClassTraits<V>::cname;
  constexpr auto M = MemberText<T>();
  constexpr unsigned kSelfFlags = X::kScalar ? QvPy::SequenceSelf : 0u;
  constexpr auto kSlice = arg<"SWIGPY_SLICEOBJECT *">();
  constexpr auto kIndex = arg<M + "::difference_type">();
  constexpr auto kIterator = arg<M + "::iterator">();
  constexpr auto kSelf = arg<X::kSelf, kSelfFlags>();
  constexpr auto kConstSelf = arg<X::kConstSelf, kSelfFlags>();
  constexpr auto kSizeArg = arg<X::kSize>();
  constexpr auto kValueArg = arg<X::kValue>();
  constexpr auto SE = QvPy::SequenceErrors;

  constexpr auto kDelName = kName + "___delitem__";
  constexpr auto kGetName = kName + "___getitem__";
  constexpr auto kSetName = kName + "___setitem__";
  constexpr auto kEraseName = kName + "_erase";
  constexpr auto kInsertName = kName + "_insert";
  constexpr auto kResizeName = kName + "_resize";

  constexpr auto kResize = [&] {
    if constexpr (X::kCountConstructor) {
      return QvPy::Table(QvPy::overload<kResizeName>(
          Variant<kResizeName, V_ + "::resize(" + M + "::size_type)", &Resize<T>, QvPy::Policy{}>(
              kSelf, kSizeArg),
          Variant<kResizeName,
                  V_ + "::resize(" + M + "::size_type," + M + "::value_type const &)",
                  &ResizeFilled<T>, QvPy::Policy{}>(kSelf, kSizeArg, kValueArg)));
    } else {
      return QvPy::Table(QvPy::def<kResizeName, &ResizeEntries<T>>(arg<X::kSelf>(), kSizeArg,
                                                                   kValueArg));
    }
  }();

  constexpr auto kSetOverload = QvPy::overload<kSetName>(
          QvPy::Listed<1, 0, 2>{},
          Variant<kSetName, V_ + "::__setitem__(SWIGPY_SLICEOBJECT *)", &DeleteSlice<T>, SE>(
              kSelf, kSlice),
          Variant<kSetName,
                  V_ + "::__setitem__(SWIGPY_SLICEOBJECT *," + X::kSequence + " const &)",
                  &SetSlice<T>, SE>(kSelf, kSlice,
                                    arg<X::kSequence + " const &", QvPy::SequenceSelf>()),
          Variant<kSetName,
                  V_ + "::__setitem__(" + M + "::difference_type," + M +
                      "::value_type const &)",
                  &SetItem<T>, SE>(kSelf, kIndex, kValueArg));
  constexpr auto kItemsText = X::kSequence + " const &";
  constexpr SliceAssignment<T, decltype(kSetOverload), kSetName, X::kSelf, kItemsText> kSetItem{};

  return QvPy::JoinEntries(
      QvPy::Table(
          QvPy::def<kName + "_iterator", &WholeIterator<T>>(arg<X::kSelf>()),
          QvPy::def<kName + "___bool__", &NotEmpty<T>>(arg<X::kConstSelf>()),
          QvPy::def<kName + "___len__", &Size<T>>(arg<X::kConstSelf>()),
          QvPy::overload<kDelName>(
              QvPy::Listed<1, 0>{},
              Variant<kDelName, V_ + "::__delitem__(SWIGPY_SLICEOBJECT *)", &DeleteSlice<T>, SE>(
                  kSelf, kSlice),
              Variant<kDelName, V_ + "::__delitem__(" + M + "::difference_type)", &DeleteItem<T>,
                      SE>(kSelf, kIndex)),
          QvPy::overload<kGetName>(
              Variant<kGetName, V_ + "::__getitem__(SWIGPY_SLICEOBJECT *)", &GetSlice<T>, SE>(
                  kSelf, kSlice),
              Variant<kGetName, V_ + "::__getitem__(" + M + "::difference_type) const",
                      &GetItem<T>, SE>(kConstSelf, kIndex)),
          kSetItem,
          QvPy::def<kName + "_pop", &Pop<T>, SE>(arg<X::kSelf>()),
          QvPy::def<kName + "_append", &Append<T>>(arg<X::kSelf>(), kValueArg),
          QvPy::def<kName + "_empty", &IsEmpty<T>>(arg<X::kConstSelf>()),
          QvPy::def<kName + "_size", &Size<T>>(arg<X::kConstSelf>()),
          QvPy::def<kName + "_swap", &Swap<T>>(arg<X::kSelf>(), arg<V_ + " &">()),
          QvPy::def<kName + "_begin", &PositionIterator<T, false, false>>(arg<X::kSelf>()),
          QvPy::def<kName + "_end", &PositionIterator<T, false, true>>(arg<X::kSelf>()),
          QvPy::def<kName + "_rbegin", &PositionIterator<T, true, true>>(arg<X::kSelf>()),
          QvPy::def<kName + "_rend", &PositionIterator<T, true, false>>(arg<X::kSelf>()),
          QvPy::def<kName + "_clear", &Clear<T>>(arg<X::kSelf>()),
          QvPy::def<kName + "_get_allocator", &GetAllocator<T>>(arg<X::kConstSelf>()),
          QvPy::def<kName + "_pop_back", &PopBack<T>, SE>(arg<X::kSelf>()),
          QvPy::overload<kEraseName>(
              Variant<kEraseName, V_ + "::erase(" + M + "::iterator)", &Erase<T>, SE>(kSelf,
                                                                                      kIterator),
              Variant<kEraseName, V_ + "::erase(" + M + "::iterator," + M + "::iterator)",
                      &EraseRange<T>, SE>(kSelf, kIterator, arg<M + "::iterator">()))),
      QvPy::Table(Constructors<T>()),
      QvPy::Table(
          QvPy::def<kName + "_push_back", &Append<T>>(arg<X::kSelf>(), kValueArg),
          QvPy::def<kName + "_front", &Front<T>, SE>(arg<X::kConstSelf>()),
          QvPy::def<kName + "_back", &Back<T>, SE>(arg<X::kConstSelf>()),
          QvPy::def<kName + "_assign", &Assign<T>>(arg<X::kSelf>(), kSizeArg, kValueArg)),
      kResize,
      QvPy::Table(
          QvPy::overload<kInsertName>(
              Variant<kInsertName,
                      V_ + "::insert(" + M + "::iterator," + M + "::value_type const &)",
                      &Insert<T>, SE>(kSelf, kIterator, kValueArg),
              Variant<kInsertName,
                      V_ + "::insert(" + M + "::iterator," + M + "::size_type," + M +
                          "::value_type const &)",
                      &InsertCopies<T>, SE>(kSelf, kIterator, kSizeArg, kValueArg)),
          QvPy::def<kName + "_reserve", &Reserve<T>>(arg<X::kSelf>(), kSizeArg),
          QvPy::def<kName + "_capacity", &Capacity<T>>(arg<X::kConstSelf>())),
      VectorClassEntries<T>());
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

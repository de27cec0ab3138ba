// The conversions every wrapper uses: argument unpacking and its messages, error codes and
// the argument message, numbers, strings, and vectors of numbers, strings and library
// values to and from Python.

#ifndef QV_PYTHON_RUNTIME_CONVERSIONS_H
#define QV_PYTHON_RUNTIME_CONVERSIONS_H

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "python/runtime/py_api.h"
#include "python/runtime/py_ref.h"
#include "python/runtime/runtime.h"
#include "python/runtime/wrapped_object.h"

namespace QvPy {

// Codes of a failed conversion; py_error_type gives the exception raised for each.
enum ErrorCode : int {
  kError = -1,  // reported as kTypeError
  kIOError = -2,
  kIndexError = -4,
  kTypeError = -5,
  kDivisionByZero = -6,
  kOverflowError = -7,
  kSyntaxError = -8,
  kValueError = -9,
  kSystemError = -10,
  kAttributeError = -11,
  kMemoryError = -12,
  kNullReferenceError = -13,
};
// py_to_vector's result when it made a new vector the caller frees.
constexpr int kNewObject = 512;

PyObject* py_error_type(int code);

// Unpacks an argument tuple into objects[0..max); absent arguments are null. Returns the
// count, or -1 with the arity TypeError (or SystemError for a non-tuple) set.
Py_ssize_t py_unpack_args(PyObject* args, const char* name, Py_ssize_t min, Py_ssize_t max,
                          PyObject** objects);

// Where an argument stands, for the argument message
// "in method 'NAME', argument POSITION of type 'TYPE'".
struct ArgSite {
  const char* function;
  int position;  // from 1 over the Python arguments; a method's object is 1
  const char* type;
};
void py_raise_argument_error(int code, const ArgSite& site, bool nullReference = false);

// Raises TypeError with message, or extends a pending TypeError (the arity error of an
// overload dispatcher) by "\nAdditional information:\n" and message.
void py_raise_or_extend_type_error(const std::string& message);

// Numbers: 0, or kTypeError when the object is not of the kind, kOverflowError when it is
// out of range. A null out only tests.
template <class I>
int py_as_integer(PyObject* object, I* out) {
  static_assert(std::is_integral_v<I> && !std::is_same_v<I, bool>);
  // The exact type first: under the stable interface the subclass test is a call.
  if (!PyLong_CheckExact(object) && !PyLong_Check(object)) return kTypeError;
  if constexpr (std::is_signed_v<I>) {
    const long long value = PyLong_AsLongLong(object);
    if (value == -1 && PyErr_Occurred()) {
      PyErr_Clear();
      return kOverflowError;
    }
    if (value < static_cast<long long>(std::numeric_limits<I>::min()) ||
        value > static_cast<long long>(std::numeric_limits<I>::max())) {
      return kOverflowError;
    }
    if (out != nullptr) *out = static_cast<I>(value);
  } else {
    const unsigned long long value = PyLong_AsUnsignedLongLong(object);
    if (value == static_cast<unsigned long long>(-1) && PyErr_Occurred()) {
      PyErr_Clear();  // negative, or beyond 64 bits
      return kOverflowError;
    }
    if (value > static_cast<unsigned long long>(std::numeric_limits<I>::max())) {
      return kOverflowError;
    }
    if (out != nullptr) *out = static_cast<I>(value);
  }
  return 0;
}
inline int py_as_int32(PyObject* o, std::int32_t* out) { return py_as_integer(o, out); }
inline int py_as_uint32(PyObject* o, std::uint32_t* out) { return py_as_integer(o, out); }
inline int py_as_int64(PyObject* o, std::int64_t* out) { return py_as_integer(o, out); }
inline int py_as_uint64(PyObject* o, std::uint64_t* out) { return py_as_integer(o, out); }
inline int py_as_uint8(PyObject* o, std::uint8_t* out) { return py_as_integer(o, out); }
// A float as it is, or an int that a double can hold.
int py_as_double(PyObject* object, double* out);
// Only True and False.
int py_as_bool(PyObject* object, bool* out);

// A string argument: a str (as UTF-8), a wrapped char pointer (copied) or a wrapped native
// string (used in place). value stays null for None.
struct StringArg {
  std::string storage;
  const std::string* value = nullptr;
};
int py_as_std_string(PyObject* object, StringArg* out);
// The non-converting test of overload choice; None passes.
bool py_is_std_string(PyObject* object);
// Native bytes as str; bytes that are not UTF-8 come back as lone surrogates.
PyObject* py_from_std_string(const std::string& text);
PyObject* py_from_chars(const char* text, std::size_t size);

// What the sequence conversions know of an element type: the name a failed item reports,
// and the display form under which the registry holds its vector type. The value types are
// here; a class element type specialises it beside its class with kRecordKey, the display
// form of its own record (see VectorOfClasses below).
template <class T>
struct VectorElement;
template <>
struct VectorElement<std::uint8_t> {
  static constexpr const char* kItemError = "unsigned char";
  static constexpr const char* kDisplay =
      "std::vector<unsigned char,std::allocator< unsigned char > > *";
};
template <>
struct VectorElement<std::uint32_t> {
  static constexpr const char* kItemError = "unsigned int";
  static constexpr const char* kDisplay =
      "std::vector<unsigned int,std::allocator< unsigned int > > *";
};
template <>
struct VectorElement<std::uint64_t> {
  static constexpr const char* kItemError = "std::uint64_t";
  static constexpr const char* kDisplay =
      "std::vector<std::uint64_t,std::allocator< std::uint64_t > > *";
};
template <>
struct VectorElement<std::int64_t> {
  static constexpr const char* kItemError = "std::int64_t";
  static constexpr const char* kDisplay =
      "std::vector<std::int64_t,std::allocator< std::int64_t > > *";
};
template <>
struct VectorElement<double> {
  static constexpr const char* kItemError = "double";
  static constexpr const char* kDisplay = "std::vector<double,std::allocator< double > > *";
};
template <>
struct VectorElement<std::string> {
  static constexpr const char* kItemError = "std::string";
  static constexpr const char* kDisplay =
      "std::vector<std::string,std::allocator< std::string > > *";
};

// Vectors of the value types travel as Python sequences: arguments from any iterable of
// fitting items (or a wrapped vector, used in place), results as tuples.
template <class V>
inline constexpr bool kNumberVector = false;
template <>
inline constexpr bool kNumberVector<std::vector<std::uint8_t>> = true;
template <>
inline constexpr bool kNumberVector<std::vector<std::uint32_t>> = true;
template <>
inline constexpr bool kNumberVector<std::vector<std::uint64_t>> = true;
template <>
inline constexpr bool kNumberVector<std::vector<std::int64_t>> = true;
template <>
inline constexpr bool kNumberVector<std::vector<double>> = true;
template <>
inline constexpr bool kNumberVector<std::vector<std::string>> = true;

template <class T>
concept ClassElement = requires { VectorElement<T>::kRecordKey; };

// The record of a type by display form, remembered per call site. A miss is asked again
// once the ring has grown, since a sequence module may join the registry after this one.
struct QueryCache {
  RegistryType* type = nullptr;
  std::size_t missedAtModules = 0;
};
RegistryType* py_cached_query(const char* display, QueryCache* cache);

// The record of a class element type, or null when the registry has none.
template <ClassElement T>
RegistryType* py_type_record() {
  static QueryCache cache;
  return py_cached_query(VectorElement<T>::kRecordKey, &cache);
}

// ---------------------------------------------------------------------------------------
// One element

// A class element in place: 0 and a borrowed pointer (null for None), or -1; no error set.
// A null out only tests.
template <ClassElement T>
int py_to_element_pointer(PyObject* object, T** out) {
  if (out != nullptr) *out = nullptr;
  RegistryType* type = py_type_record<T>();
  if (type == nullptr || object == nullptr) return kError;
  if (object == Py_None) return 0;
  void* pointer = nullptr;
  PyRef holder;
  if (py_find_wrapped(object, type, &pointer, &holder) == nullptr) return kError;
  if (out != nullptr) *out = static_cast<T*>(pointer);
  return 0;
}

// The element rule of a type: 0, or the failure code (kTypeError, kOverflowError or kError);
// no Python error is left behind. A null out only tests. Strings and class elements refuse
// None here: a sequence item must be a value.
template <class T>
int py_element_rule(PyObject* object, T* out) {
  if constexpr (std::is_same_v<T, double>) {
    return py_as_double(object, out);
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (object == Py_None) return kError;
    if (out == nullptr) return py_is_std_string(object) ? 0 : kError;
    StringArg text;
    if (py_as_std_string(object, &text) != 0 || text.value == nullptr) return kError;
    *out = text.value == &text.storage ? std::move(text.storage) : *text.value;
    return 0;
  } else if constexpr (ClassElement<T>) {
    T* element = nullptr;
    if (object == Py_None || py_to_element_pointer<T>(object, &element) != 0 ||
        element == nullptr) {
      return kError;
    }
    if (out != nullptr) *out = *element;
    return 0;
  } else {
    return py_as_integer(object, out);
  }
}

// The test a sequence's items pass: the element rule, except that a class element test lets
// None through (its conversion then refuses it).
template <class T>
bool py_element_test(PyObject* object) {
  if constexpr (ClassElement<T>) {
    return py_to_element_pointer<T>(object, nullptr) == 0;
  } else {
    return py_element_rule<T>(object, nullptr) == 0;
  }
}

// An element as a new Python object: an int, float or str, or for a class element an owning
// wrapped copy (an instance of its class once that is registered).
template <class T>
PyObject* py_from_element(const T& value) {
  if constexpr (std::is_same_v<T, double>) {
    return PyFloat_FromDouble(value);
  } else if constexpr (std::is_same_v<T, std::string>) {
    return py_from_std_string(value);
  } else if constexpr (ClassElement<T>) {
    auto* copy = new T(value);
    PyObject* result = py_wrap_pointer(copy, py_type_record<T>(), kWrapOwn);
    if (result == nullptr) delete copy;
    return result;
  } else if constexpr (std::is_signed_v<T>) {
    return PyLong_FromLongLong(static_cast<long long>(value));
  } else {
    return PyLong_FromUnsignedLongLong(static_cast<unsigned long long>(value));
  }
}

// An element in place: a non-owning wrapped pointer that keeps the sequence object holding
// it alive through "__swig_container".
template <ClassElement T>
PyObject* py_element_reference(T& element, PyObject* container) {
  PyObject* result = py_wrap_pointer(&element, py_type_record<T>(), 0);
  if (result == nullptr) return nullptr;
  if (!py_keep_alive(result, container)) {
    Py_DECREF(result);
    return nullptr;
  }
  return result;
}

// ---------------------------------------------------------------------------------------
// Whole sequences

// Walks the items of an iterable: exact lists and tuples by position, anything else through
// the iteration protocol. visit(item) answers false to stop. Returns false when the iterable
// has no iterator or its iteration raised, with the interpreter's error pending. When a
// visit may run Python code (RunsPython: the "this" lookup of a wrapped item), each item is
// held and a list's length read again at every step, since that code may shrink the list.
template <class T>
inline constexpr bool kItemRunsPython = ClassElement<T> || std::is_same_v<T, std::string>;

template <bool RunsPython, class Visit>
bool py_walk_items(PyObject* iterable, Visit&& visit) {
  if (PyList_CheckExact(iterable) || PyTuple_CheckExact(iterable)) {
    const bool isList = PyList_CheckExact(iterable);
    Py_ssize_t size = isList ? PyList_Size(iterable) : PyTuple_Size(iterable);
    for (Py_ssize_t i = 0; i < size; ++i) {
      PyObject* item = isList ? PyList_GetItem(iterable, i) : PyTuple_GetItem(iterable, i);
      if constexpr (RunsPython) {
        PyRef held = PyRef::Borrow(item);
        if (!visit(item)) return true;
        if (isList) size = PyList_Size(iterable);
      } else {
        if (!visit(item)) return true;
      }
    }
    return true;
  }
  PyRef iterator(PyObject_GetIter(iterable));
  if (!iterator) return false;
  while (PyRef item{PyIter_Next(iterator.get())}) {
    if (!visit(item.get())) return true;
  }
  return !PyErr_Occurred();
}

// Appends the items of an iterable to a vector. False with an error pending: TypeError with
// the element type's name for the first item that does not convert (unless its conversion
// left an error of its own), or the iteration's error; the items before it stay appended.
template <class T>
bool py_fill_vector(PyObject* iterable, std::vector<T>& values) {
  bool failed = false;
  bool walked = true;
  if constexpr (!ClassElement<T>) {
    if (!kItemRunsPython<T> && (PyList_CheckExact(iterable) || PyTuple_CheckExact(iterable))) {
      // The length is known and no item runs Python code: one allocation, no reads again.
      const bool isList = PyList_CheckExact(iterable);
      const Py_ssize_t size = isList ? PyList_Size(iterable) : PyTuple_Size(iterable);
      values.reserve(values.size() + static_cast<std::size_t>(size));
      for (Py_ssize_t i = 0; i < size; ++i) {
        PyObject* item = isList ? PyList_GetItem(iterable, i) : PyTuple_GetItem(iterable, i);
        T value{};
        if (py_element_rule<T>(item, &value) != 0) {
          failed = true;
          break;
        }
        values.push_back(value);
      }
    } else {
      walked = py_walk_items<kItemRunsPython<T>>(iterable, [&](PyObject* item) {
        T value{};
        failed = py_element_rule<T>(item, &value) != 0;
        if (!failed) values.push_back(std::move(value));
        return !failed;
      });
    }
  } else {
    if (PyList_CheckExact(iterable)) {
      values.reserve(values.size() + static_cast<std::size_t>(PyList_Size(iterable)));
    } else if (PyTuple_CheckExact(iterable)) {
      values.reserve(values.size() + static_cast<std::size_t>(PyTuple_Size(iterable)));
    }
    walked = py_walk_items<true>(iterable, [&](PyObject* item) {
      T* element = nullptr;
      failed = item == Py_None || py_to_element_pointer<T>(item, &element) != 0 ||
               element == nullptr;
      if (!failed) values.push_back(*element);
      return !failed;
    });
  }
  if (failed && !PyErr_Occurred()) PyErr_SetString(PyExc_TypeError, VectorElement<T>::kItemError);
  return walked && !failed;
}

// A Python object as a vector. Without out it only tests: 0 for None, a wrapped vector of
// the type, or an iterable whose items all pass the element test; -1 otherwise, with no
// error left. With out: None gives 0 and null; a wrapped vector of the type gives 0 and that
// vector itself (borrowed); another iterable gives kNewObject and a new vector the caller
// frees; failure gives -1 with TypeError (or the iteration's error) pending and nothing made.
// A wrapped object of any other type fails, even when it is iterable.
template <class T>
int py_to_vector(PyObject* object, std::vector<T>** out) {
  if (out != nullptr) *out = nullptr;
  PyRef wrapped = object == Py_None ? PyRef() : py_get_wrapped_this(object);
  if (object == Py_None || wrapped) {
    static QueryCache vectorType;
    RegistryType* type = py_cached_query(VectorElement<T>::kDisplay, &vectorType);
    if (type == nullptr) return kError;
    if (object == Py_None) return 0;
    void* pointer = nullptr;
    PyRef holder;
    if (py_find_wrapped(wrapped.get(), type, &pointer, &holder) == nullptr) return kError;
    if (out != nullptr) *out = static_cast<std::vector<T>*>(pointer);
    return 0;
  }
  if (out == nullptr) {
    bool passed = true;
    const bool walked = py_walk_items<kItemRunsPython<T>>(object, [&passed](PyObject* item) {
      passed = py_element_test<T>(item);
      return passed;
    });
    if (!walked) PyErr_Clear();  // a test reports, it raises nothing
    return walked && passed ? 0 : kError;
  }
  try {
    auto made = std::make_unique<std::vector<T>>();
    if (!py_fill_vector(object, *made)) return kError;
    *out = made.release();
    return kNewObject;
  } catch (const std::exception& e) {  // the allocation of a growing vector, an element copy
    if (!PyErr_Occurred()) PyErr_SetString(PyExc_TypeError, e.what());
    return kError;
  }
}

// A new tuple of the elements' Python forms, in order; OverflowError when the size has no
// Python representation, the interpreter's error when an item cannot be made.
template <class T>
PyObject* vector_to_py_tuple(const std::vector<T>& values) {
  static_assert(!ClassElement<T>, "class elements are handed out by their sequence class");
  if (values.size() > static_cast<std::size_t>(PY_SSIZE_T_MAX)) {
    PyErr_SetString(PyExc_OverflowError, "sequence size not valid in python");
    return nullptr;
  }
  PyRef tuple(PyTuple_New(static_cast<Py_ssize_t>(values.size())));
  if (!tuple) return nullptr;
  for (std::size_t i = 0; i < values.size(); ++i) {
    PyObject* item = py_from_element(values[i]);
    if (item == nullptr) return nullptr;
    PyTuple_SetItem(tuple.get(), static_cast<Py_ssize_t>(i), item);  // steals item
  }
  return tuple.release();
}

}  // namespace QvPy

#endif

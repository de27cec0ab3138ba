// The conversions every wrapper uses: argument unpacking and its messages, error codes and
// the argument message, numbers, strings, and vectors of numbers to and from Python.

#ifndef QV_PYTHON_RUNTIME_CONVERSIONS_H
#define QV_PYTHON_RUNTIME_CONVERSIONS_H

#include <cstdint>
#include <limits>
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
  if (!PyLong_Check(object)) return kTypeError;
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

// What py_to_vector needs to know of an element type.
template <class T>
struct VectorElement;
template <>
struct VectorElement<std::uint32_t> {
  static constexpr const char* kDisplay =
      "std::vector< std::uint32_t,std::allocator< std::uint32_t > > *";
  static constexpr const char* kItemError = "unsigned int";
};
template <>
struct VectorElement<std::uint64_t> {
  static constexpr const char* kDisplay =
      "std::vector< std::uint64_t,std::allocator< std::uint64_t > > *";
  static constexpr const char* kItemError = "std::uint64_t";
};

// The record of a type by display form, remembered per call site. A miss is asked again
// once the ring has grown, since a sequence module may join the registry after this one.
struct QueryCache {
  RegistryType* type = nullptr;
  std::size_t missedAtModules = 0;
};
RegistryType* py_cached_query(const char* display, QueryCache* cache);

// A Python object as a vector of numbers. Without out only tests: 0 for None, a wrapped
// vector of the type or an iterable of fitting ints, negative otherwise, no error left set.
// With out: None gives 0 and null; a wrapped vector gives 0 and that vector itself; another
// iterable gives kNewObject and a new vector the caller frees; a failed item gives -1 with
// TypeError set.
template <class T>
int py_to_vector(PyObject* object, std::vector<T>** out) {
  if (out != nullptr) *out = nullptr;
  if (object == Py_None) return 0;
  static QueryCache vectorType;
  if (RegistryType* type = py_cached_query(VectorElement<T>::kDisplay, &vectorType)) {
    void* pointer = nullptr;
    PyRef holder;
    if (py_find_wrapped(object, type, &pointer, &holder) != nullptr) {
      if (out != nullptr) *out = static_cast<std::vector<T>*>(pointer);
      return 0;
    }
  }
  auto fail = [out]() {
    if (out == nullptr) {
      PyErr_Clear();
    } else if (!PyErr_Occurred()) {
      PyErr_SetString(PyExc_TypeError, VectorElement<T>::kItemError);
    }
    return -1;
  };
  std::vector<T> items;
  auto take = [&items, out](PyObject* item) {
    T value{};
    if (py_as_integer(item, out != nullptr ? &value : nullptr) != 0) return false;
    if (out != nullptr) items.push_back(value);
    return true;
  };
  if (PyList_Check(object) || PyTuple_Check(object)) {
    const bool isList = PyList_Check(object);
    const Py_ssize_t size = isList ? PyList_Size(object) : PyTuple_Size(object);
    if (out != nullptr) items.reserve(static_cast<std::size_t>(size));
    for (Py_ssize_t i = 0; i < size; ++i) {
      PyObject* item = isList ? PyList_GetItem(object, i) : PyTuple_GetItem(object, i);
      if (!take(item)) return fail();
    }
  } else {
    PyRef iterator(PyObject_GetIter(object));
    if (!iterator) return fail();
    while (PyRef item{PyIter_Next(iterator.get())}) {
      if (!take(item.get())) return fail();
    }
    if (PyErr_Occurred()) return fail();
  }
  if (out == nullptr) return 0;
  *out = new std::vector<T>(std::move(items));
  return kNewObject;
}

// A new tuple of ints in order; OverflowError when the size has no Python representation.
template <class T>
PyObject* vector_to_py_tuple(const std::vector<T>& values) {
  static_assert(std::is_integral_v<T>);
  if (values.size() > static_cast<std::size_t>(PY_SSIZE_T_MAX)) {
    PyErr_SetString(PyExc_OverflowError, "sequence size not valid in python");
    return nullptr;
  }
  PyRef tuple(PyTuple_New(static_cast<Py_ssize_t>(values.size())));
  if (!tuple) return nullptr;
  for (std::size_t i = 0; i < values.size(); ++i) {
    PyObject* item = std::is_signed_v<T>
                         ? PyLong_FromLongLong(static_cast<long long>(values[i]))
                         : PyLong_FromUnsignedLongLong(static_cast<unsigned long long>(values[i]));
    if (item == nullptr) return nullptr;
    PyTuple_SetItem(tuple.get(), static_cast<Py_ssize_t>(i), item);  // steals item
  }
  return tuple.release();
}

}  // namespace QvPy

#endif

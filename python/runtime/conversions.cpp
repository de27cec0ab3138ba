/*
 * Turns Python arguments into native values and native results back into Python objects, and sets
 * the Python errors that go with them. The numeric, bool and string readers return 0 or a negative
 * code and clear the interpreter errors they meet; py_raise_argument_error turns such a code into
 * an exception through py_error_type. Strings may also arrive as wrapped native pointers, so their
 * readers look up registry records, which py_cached_query remembers in per-call-site static
 * caches.
 */
#include "python/runtime/conversions.h"

#include <cstring>

namespace QvPy {

namespace {

// An exact arity gets no qualifier, as in "expected 2 arguments"; a range of 1 to 3 reads "at
// least 1" or "at most 3", depending on which bound was broken.
const char* Qualifier(Py_ssize_t min, Py_ssize_t max, bool forMin) {
  if (min == max) return "";
  return forMin ? "at least " : "at most ";
}

RegistryType* CharType() {
  static QueryCache cache;
  return py_cached_query("_p_char", &cache);
}

RegistryType* StringType() {
  static QueryCache cache;
  return py_cached_query("std::string *", &cache);
}

// Counts the head before testing the link, so the result is at least 1. The walk ends at a null
// link or on returning to the head.
std::size_t RingModuleCount() {
  RegistryModule& head = py_registry_head();
  std::size_t count = 0;
  RegistryModule* m = &head;
  do {
    ++count;
    m = m->next;
  } while (m != nullptr && m != &head);
  return count;
}

}  // namespace

PyObject* py_error_type(int code) {
  switch (code) {
    case kIOError: return PyExc_IOError;
    case kIndexError: return PyExc_IndexError;
    case kError:
    case kTypeError:
    case kNullReferenceError: return PyExc_TypeError;
    case kDivisionByZero: return PyExc_ZeroDivisionError;
    case kOverflowError: return PyExc_OverflowError;
    case kSyntaxError: return PyExc_SyntaxError;
    case kValueError: return PyExc_ValueError;
    case kSystemError: return PyExc_SystemError;
    case kAttributeError: return PyExc_AttributeError;
    case kMemoryError: return PyExc_MemoryError;
    default: return PyExc_RuntimeError;
  }
}

Py_ssize_t py_unpack_args(PyObject* args, const char* name, Py_ssize_t min, Py_ssize_t max,
                          PyObject** objects) {
  // Clearing comes before every check, so absent optional arguments and the slots after a failure
  // read as null. The caller must provide room for max pointers.
  for (Py_ssize_t i = 0; i < max; ++i) objects[i] = nullptr;
  if (args == nullptr) {
    if (min == 0 && max == 0) return 0;
    PyErr_Format(PyExc_TypeError, "%s expected %s%d arguments, got none", name,
                 Qualifier(min, max, true), static_cast<int>(min));
    return -1;
  }
  if (!PyTuple_Check(args)) {
    // A bare object counts as a single argument when the range admits one, so 0 to 2 accepts it
    // and 2 to 3 does not.
    if (min <= 1 && max >= 1) {
      objects[0] = args;
      return 1;
    }
    PyErr_SetString(PyExc_SystemError, "UnpackTuple() argument list is not a tuple");
    return -1;
  }
  const Py_ssize_t count = PyTuple_Size(args);
  if (count < min || count > max) {
    const bool tooFew = count < min;
    PyErr_Format(PyExc_TypeError, "%s expected %s%d arguments, got %d", name,
                 Qualifier(min, max, tooFew), static_cast<int>(tooFew ? min : max),
                 static_cast<int>(count));
    return -1;
  }
  // These are borrowed references, usable only while the tuple keeps its items.
  for (Py_ssize_t i = 0; i < count; ++i) objects[i] = PyTuple_GetItem(args, i);
  return count;
}

void py_raise_argument_error(int code, const ArgSite& site, bool nullReference) {
  PyErr_Format(py_error_type(code), "%sin method '%s', argument %d of type '%s'",
               nullReference ? "invalid null reference " : "", site.function, site.position,
               site.type);
}

void py_raise_or_extend_type_error(const std::string& message) {
  if (PyErr_Occurred() && PyErr_ExceptionMatches(PyExc_TypeError)) {
    PyObject *type, *value, *traceback;
    // Fetching clears the pending error and hands over its three references, so PyObject_Str runs
    // with no exception set. Normalizing first makes the value an exception instance whose text is
    // the message.
    PyErr_Fetch(&type, &value, &traceback);
    PyErr_NormalizeException(&type, &value, &traceback);
    PyRef old(value != nullptr ? PyObject_Str(value) : nullptr);
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(traceback);
    // The text belongs to old, which therefore has to outlive the concatenation below.
    const char* oldText = old ? PyUnicode_AsUTF8AndSize(old.get(), nullptr) : nullptr;
    if (oldText == nullptr) PyErr_Clear();
    const std::string text =
        std::string(oldText != nullptr ? oldText : "") + "\nAdditional information:\n" + message;
    PyErr_SetString(PyExc_TypeError, text.c_str());
    return;
  }
  PyErr_SetString(PyExc_TypeError, message.c_str());
}

int py_as_double(PyObject* object, double* out) {
  double value = 0;
  if (PyFloat_CheckExact(object) || PyFloat_Check(object)) {
    value = PyFloat_AsDouble(object);
  } else if (PyLong_CheckExact(object) || PyLong_Check(object)) {
    value = PyLong_AsDouble(object);
    // -1.0 is also a valid result, so only a pending error marks a failure.
    if (value == -1.0 && PyErr_Occurred()) {
      PyErr_Clear();  // too large for a double
      return kTypeError;
    }
  } else {
    return kTypeError;
  }
  if (out != nullptr) *out = value;
  return 0;
}

int py_as_bool(PyObject* object, bool* out) {
  // Compares identity, so the ints 0 and 1 are refused.
  if (object != Py_True && object != Py_False) return kTypeError;
  if (out != nullptr) *out = object == Py_True;
  return 0;
}

int py_as_std_string(PyObject* object, StringArg* out) {
  out->value = nullptr;
  if (PyUnicode_Check(object)) {
    Py_ssize_t size = 0;
    if (const char* text = PyUnicode_AsUTF8AndSize(object, &size)) {
      // The explicit size keeps embedded NULs, whereas the wrapped char pointer below is copied
      // only up to its first NUL.
      out->storage.assign(text, static_cast<std::size_t>(size));
      out->value = &out->storage;
      return 0;
    }
    PyErr_Clear();  // lone surrogates: not text this side can hold
  }
  if (object == Py_None) return 0;
  void* pointer = nullptr;
  PyRef holder;
  // A wrapped null pointer does not count as a match here; control goes on to the string lookup
  // and may end in kTypeError.
  if (RegistryType* charType = CharType();
      charType != nullptr && py_find_wrapped(object, charType, &pointer, &holder) != nullptr &&
      pointer != nullptr) {
    out->storage = static_cast<const char*>(pointer);
    out->value = &out->storage;
    return 0;
  }
  if (RegistryType* stringType = StringType();
      stringType != nullptr && py_find_wrapped(object, stringType, &pointer, &holder) != nullptr &&
      pointer != nullptr) {
    out->value = static_cast<const std::string*>(pointer);
    return 0;
  }
  return kTypeError;
}

bool py_is_std_string(PyObject* object) {
  if (object == Py_None) return true;
  if (PyUnicode_Check(object)) {
    if (PyUnicode_AsUTF8AndSize(object, nullptr) != nullptr) return true;
    PyErr_Clear();
  }
  RegistryType* charType = CharType();
  RegistryType* stringType = StringType();
  return (charType != nullptr && py_can_convert_pointer(object, charType)) ||
         (stringType != nullptr && py_can_convert_pointer(object, stringType));
}

PyObject* py_from_chars(const char* text, std::size_t size) {
  // A larger size would turn negative in the signed cast below.
  if (size > static_cast<std::size_t>(PY_SSIZE_T_MAX)) {
    PyErr_SetString(PyExc_OverflowError, "string size not valid in python");
    return nullptr;
  }
  // Byte 0xFF, for example, becomes U+DCFF. Such a str has no strict UTF-8 form, so
  // PyUnicode_AsUTF8AndSize fails on it if it is passed back in.
  return PyUnicode_DecodeUTF8(text, static_cast<Py_ssize_t>(size), "surrogateescape");
}

PyObject* py_from_std_string(const std::string& text) {
  return py_from_chars(text.data(), text.size());
}

// The cache does not store the display form, so each one needs its own cache. After a miss with 3
// modules, calls return null without a new query until the count changes. The initial
// missedAtModules of 0 never equals a real count, so the first call always queries.
RegistryType* py_cached_query(const char* display, QueryCache* cache) {
  if (cache->type != nullptr) return cache->type;
  // A miss is final until another module joins the ring: the ring only grows.
  const std::size_t modules = RingModuleCount();
  if (cache->missedAtModules == modules) return nullptr;
  cache->type = py_registry_query(display);
  if (cache->type == nullptr) cache->missedAtModules = modules;
  return cache->type;
}

}  // namespace QvPy

// An owned reference to a Python object, released when it goes out of scope.

#ifndef QV_PYTHON_RUNTIME_PY_REF_H
#define QV_PYTHON_RUNTIME_PY_REF_H

#include <utility>

#include "python/runtime/py_api.h"

namespace QvPy {

class PyRef {
 public:
  PyRef() = default;
  // Takes over a new reference (null allowed).
  explicit PyRef(PyObject* object) : object_(object) {}
  PyRef(const PyRef&) = delete;
  PyRef& operator=(const PyRef&) = delete;
  PyRef(PyRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  PyRef& operator=(PyRef&& other) noexcept {
    if (this != &other) {
      Py_XDECREF(object_);
      object_ = std::exchange(other.object_, nullptr);
    }
    return *this;
  }
  ~PyRef() { Py_XDECREF(object_); }

  static PyRef Borrow(PyObject* object) {
    Py_XINCREF(object);
    return PyRef(object);
  }
  PyObject* get() const { return object_; }
  PyObject* release() { return std::exchange(object_, nullptr); }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  PyObject* object_ = nullptr;
};

// The end of a heap type's dealloc: the type's free slot, then the reference every
// instance holds to its type.
inline void py_free_heap_object(PyObject* object) {
  PyTypeObject* type = Py_TYPE(object);
  auto free = reinterpret_cast<freefunc>(PyType_GetSlot(type, Py_tp_free));
  free(object);
  Py_DECREF(type);
}

}  // namespace QvPy

#endif

// The wrapped-pointer object that carries a native pointer into Python, its packed-data
// sibling, and the operations on them: recognising, wrapping, converting, ownership and
// the proxy classes that stand for native classes.

#ifndef QV_PYTHON_RUNTIME_WRAPPED_OBJECT_H
#define QV_PYTHON_RUNTIME_WRAPPED_OBJECT_H

#include <cstddef>

#include "python/runtime/py_api.h"
#include "python/runtime/py_ref.h"
#include "python/runtime/type_registry.h"

namespace QvPy {

// The layout every module of the family shares: others read the pointer at offset 16.
struct SwigPyObject {
  PyObject ob_base;
  void* ptr;
  RegistryType* ty;
  int own;           // 1: destroying this object destroys the value
  int holdsCapsule;  // padding in the shared layout; set only on this module's objects
  PyObject* next;    // further wrapped objects of a proxy instance
  PyObject* dict;
  PyObject* weakreflist;
};
static_assert(sizeof(SwigPyObject) == 64);
static_assert(offsetof(SwigPyObject, ptr) == 16 && offsetof(SwigPyObject, ty) == 24);
static_assert(offsetof(SwigPyObject, own) == 32 && offsetof(SwigPyObject, next) == 40);
static_assert(offsetof(SwigPyObject, dict) == 48 && offsetof(SwigPyObject, weakreflist) == 56);

// Flags of py_wrap_pointer.
enum : int {
  kWrapOwn = 1,      // the new object owns the value
  kWrapNoProxy = 2,  // a bare wrapped object even when the type has a proxy class
};

// Creates the two types once per process and publishes them in the runtime module.
bool py_wrapped_types_init(PyObject* runtimeModule);

// True for objects of this module's wrapped-pointer type or of any type whose qualified
// name is "swig_runtime_data5.SwigPyObject" (those of companion modules).
bool py_is_wrapped(PyObject* object);

// The wrapped object an argument stands for: itself, or the one found by following its
// "this" attribute; empty (no error set) when there is none.
PyRef py_get_wrapped_this(PyObject* object);
inline SwigPyObject* AsWrapped(const PyRef& object) {
  return reinterpret_cast<SwigPyObject*>(object.get());
}

// The wrapped object of an argument's chain that has the target type or one its cast list
// accepts, with the pointer converted to the target type. holder keeps the chain alive.
SwigPyObject* py_find_wrapped(PyObject* object, const RegistryType* target, void** out,
                              PyRef* holder);

// Converts an argument to a native pointer of the target type. None gives null. Returns 0,
// or -5 when the object is neither of the type nor accepted by its cast list. With disown,
// the matching wrapped object's own flag is cleared; *wasOwned gets its old value.
int py_convert_pointer(PyObject* object, const RegistryType* target, void** out,
                       bool disown = false, int* wasOwned = nullptr,
                       SwigPyObject** matched = nullptr);
// The non-converting test of overload choice: would py_convert_pointer succeed?
bool py_can_convert_pointer(PyObject* object, const RegistryType* target);

// A new Python object for a native pointer; None for null. On failure the caller still
// owns the value.
PyObject* py_wrap_pointer(void* ptr, RegistryType* type, int flags);

// Keeps owner alive as long as result (a wrapped object or a proxy instance of one).
bool py_keep_alive(PyObject* result, PyObject* owner);

// The "<Class>_swigregister" body, given the proxy class, and the one "<Class>_swiginit"
// shared by every class.
PyObject* py_register_proxy_class(PyObject* klass, RegistryType* type);
PyObject* py_shadow_init(PyObject* module, PyObject* args);
// Gives a type without a Python class the function that destroys the values its bare
// objects own (a METH_O function taking an owning object).
bool py_set_bare_destroy(RegistryType* type, PyObject* destroy);

// How the proxy classes of a native class copy its values: "__swig_copy__", a function of
// one object stored on the class, which the proxy layer's __copy__ and __deepcopy__ call.
// copy is null for a class without a copy; its function raises TypeError naming it.
struct CopyOps {
  RegistryType* (*type)();
  void* (*copy)(const void* value);  // a new heap copy; may throw
  void (*destroy)(void* value);
  const char* cppName;
};
// The copy of what object points to, owned by a new instance of the type's proxy class.
PyObject* py_copy_value(PyObject* object, const CopyOps& ops);
// Stores the class's "__swig_copy__"; false with the Python error set.
bool py_set_copier(PyObject* klass, PyMethodDef* copier);

// The display name of a type in messages and representations.
const char* py_type_display_name(const RegistryType* type);

// A packed copy of a small data block; no wrapper of this module makes one, but the type is
// published for the companion modules.
PyObject* py_wrap_packed(const void* data, std::size_t size, RegistryType* type);

}  // namespace QvPy

#endif

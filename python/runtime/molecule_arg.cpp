/*
 * Finds the C++ pointer behind a Python argument along two paths. The shared registry's conversion
 * is tried first; when it refuses, the bridge checks that the object is an instance of the
 * companion class and takes the pointer from the wrapped record in its "this" attribute. The
 * converting path leaves a TypeError on failure, while the overload test clears whatever was
 * raised. The class found is cached in its CompanionClass, so later calls skip the import.
 */
#include "python/runtime/molecule_arg.h"

#include <cstring>

#include "python/runtime/py_ref.h"
#include "python/runtime/runtime.h"
#include "python/runtime/wrapped_object.h"

namespace QvPy {

namespace {

CompanionClass g_molecules{"trelvan.qvchem", "QvMolBase", "_p_QvChem__",
                           "Expected QvMolBase-derived object."};

// The bridge trusts a raw pointer, so it takes one only from a record of the companion's
// own types.
bool IsTrustedType(const SwigPyObject* wrapped, const char* prefix) {
  return wrapped->ty == nullptr || wrapped->ty->name == nullptr ||
         std::strncmp(wrapped->ty->name, prefix, std::strlen(prefix)) == 0;
}

// A null result may leave an import error pending, so both callers settle it: the conversion sets
// its own TypeError over it, the test clears it.
void* BridgePointer(PyObject* object, CompanionClass& companion) {
  if (py_is_companion_instance(object, companion) != 1) return nullptr;
  PyRef wrapped(PyObject_GetAttr(object, py_this_name()));
  if (!wrapped) {
    PyErr_Clear();
    return nullptr;
  }
  if (!py_is_wrapped(wrapped.get())) return nullptr;
  const auto* self = reinterpret_cast<const SwigPyObject*>(wrapped.get());
  return IsTrustedType(self, companion.typePrefix) ? self->ptr : nullptr;
}

}  // namespace

int py_is_companion_instance(PyObject* object, CompanionClass& companion) {
  if (companion.found == nullptr) {
    PyRef module(PyImport_ImportModule(companion.module));
    if (!module) return 0;  // the import error stays pending until the caller replaces it
    // This is a new reference that is kept, so the class stays alive for later calls.
    companion.found = PyObject_GetAttrString(module.get(), companion.name);
    if (companion.found == nullptr) return 0;
  }
  // The check can itself raise and return -1, which counts as no instance.
  const int answer = PyObject_IsInstance(object, companion.found);
  if (answer < 0) PyErr_Clear();
  return answer == 1 ? 1 : 0;
}

void* py_as_companion_pointer(PyObject* object, const RegistryType* type, CompanionClass& companion) {
  if (object == Py_None) {
    PyErr_SetString(PyExc_TypeError, "Null reference.");
    return nullptr;
  }
  void* pointer = nullptr;
  // Zero means the registry accepted the object, so a null pointer here is a wrapped null; it is
  // reported at once and not passed to the bridge.
  if (py_convert_pointer(object, type, &pointer) == 0) {
    if (pointer == nullptr) PyErr_SetString(PyExc_TypeError, "Null reference.");
    return pointer;
  }
  pointer = BridgePointer(object, companion);
  if (pointer == nullptr) PyErr_SetString(PyExc_TypeError, companion.mismatch);
  return pointer;
}

bool py_is_companion_pointer(PyObject* object, const RegistryType* type, CompanionClass& companion) {
  if (object == Py_None || py_can_convert_pointer(object, type)) return true;
  const bool bridged = BridgePointer(object, companion) != nullptr;
  PyErr_Clear();
  return bridged;
}

int py_is_qvmolbase(PyObject* object) { return py_is_companion_instance(object, g_molecules); }

// Neither the class nor the record's type name is checked here, so the caller must already know
// what the pointer refers to.
void* py_this_pointer(PyObject* object) {
  PyRef wrapped(PyObject_GetAttr(object, py_this_name()));
  if (!wrapped) {
    PyErr_Clear();
    return nullptr;
  }
  return py_is_wrapped(wrapped.get()) ? reinterpret_cast<SwigPyObject*>(wrapped.get())->ptr
                                      : nullptr;
}

QvChem::QvMolBase* py_as_molecule(PyObject* object, const RegistryType* moleculeType) {
  return static_cast<QvChem::QvMolBase*>(py_as_companion_pointer(object, moleculeType, g_molecules));
}

bool py_is_molecule(PyObject* object, const RegistryType* moleculeType) {
  return py_is_companion_pointer(object, moleculeType, g_molecules);
}

}  // namespace QvPy

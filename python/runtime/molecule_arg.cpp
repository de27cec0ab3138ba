#include "python/runtime/molecule_arg.h"

#include <cstring>

#include "python/runtime/py_ref.h"
#include "python/runtime/runtime.h"
#include "python/runtime/wrapped_object.h"

namespace QvPy {

namespace {

PyObject* g_molBaseClass = nullptr;  // kept for the life of the process once found

// The bridge trusts a raw pointer, so it takes one only from a record of a chemistry type.
bool IsChemistryType(const SwigPyObject* wrapped) {
  return wrapped->ty == nullptr || wrapped->ty->name == nullptr ||
         std::strncmp(wrapped->ty->name, "_p_QvChem__", 11) == 0;
}

void* BridgePointer(PyObject* object) {
  if (py_is_qvmolbase(object) != 1) return nullptr;
  PyRef wrapped(PyObject_GetAttr(object, py_this_name()));
  if (!wrapped) {
    PyErr_Clear();
    return nullptr;
  }
  if (!py_is_wrapped(wrapped.get())) return nullptr;
  const auto* self = reinterpret_cast<const SwigPyObject*>(wrapped.get());
  return IsChemistryType(self) ? self->ptr : nullptr;
}

}  // namespace

int py_is_qvmolbase(PyObject* object) {
  if (g_molBaseClass == nullptr) {
    PyRef module(PyImport_ImportModule("trelvan.qvchem"));
    if (!module) return 0;  // the import error stays pending until the caller replaces it
    g_molBaseClass = PyObject_GetAttrString(module.get(), "QvMolBase");
    if (g_molBaseClass == nullptr) return 0;
  }
  const int answer = PyObject_IsInstance(object, g_molBaseClass);
  if (answer < 0) PyErr_Clear();
  return answer == 1 ? 1 : 0;
}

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
  if (object == Py_None) {
    PyErr_SetString(PyExc_TypeError, "Null reference.");
    return nullptr;
  }
  void* pointer = nullptr;
  if (py_convert_pointer(object, moleculeType, &pointer) == 0) {
    if (pointer == nullptr) PyErr_SetString(PyExc_TypeError, "Null reference.");
    return static_cast<QvChem::QvMolBase*>(pointer);
  }
  pointer = BridgePointer(object);
  if (pointer == nullptr) {
    PyErr_SetString(PyExc_TypeError, "Expected QvMolBase-derived object.");
    return nullptr;
  }
  return static_cast<QvChem::QvMolBase*>(pointer);
}

bool py_is_molecule(PyObject* object, const RegistryType* moleculeType) {
  if (object == Py_None || py_can_convert_pointer(object, moleculeType)) return true;
  const bool bridged = BridgePointer(object) != nullptr;
  PyErr_Clear();
  return bridged;
}

}  // namespace QvPy

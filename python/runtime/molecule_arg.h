// Arguments of the companion modules' classes: converted through the shared registry when
// their records met this module's, and otherwise through the companion's class and the
// "this" pointer of its instances. Molecules of trelvan.qvchem are the common case.

#ifndef QV_PYTHON_RUNTIME_MOLECULE_ARG_H
#define QV_PYTHON_RUNTIME_MOLECULE_ARG_H

#include "chem/model/mol_base.h"
#include "python/runtime/py_api.h"
#include "python/runtime/type_registry.h"

namespace QvPy {

// A class of a companion module, imported on first need and kept once found; a failed
// import is tried again on the next call.
struct CompanionClass {
  const char* module;      // "trelvan.qvchem"
  const char* name;        // "QvMolBase"
  const char* typePrefix;  // the registry names whose pointers the bridge trusts
  const char* mismatch;    // the TypeError of an argument that is none of them
  PyObject* found = nullptr;
};

// 1 when the object is an instance of the class.
int py_is_companion_instance(PyObject* object, CompanionClass& companion);

// The pointer an argument stands for, borrowed for the call: a wrapped pointer of the
// registry type, or an instance of the companion class whose "this" holds a pointer of a
// trusted record. Null with TypeError "Null reference." (None, a wrapped null) or the
// companion's mismatch message.
void* py_as_companion_pointer(PyObject* object, const RegistryType* type, CompanionClass& companion);
// The non-converting test of overload choice; None passes, the call then reports it.
bool py_is_companion_pointer(PyObject* object, const RegistryType* type, CompanionClass& companion);

// 1 when the object is an instance of trelvan.qvchem's QvMolBase.
int py_is_qvmolbase(PyObject* object);

// The pointer held by the object's "this" attribute when that is a wrapped object, or null.
void* py_this_pointer(PyObject* object);

// The molecule an argument stands for; null with TypeError "Null reference." or
// "Expected QvMolBase-derived object." set.
QvChem::QvMolBase* py_as_molecule(PyObject* object, const RegistryType* moleculeType);
bool py_is_molecule(PyObject* object, const RegistryType* moleculeType);

}  // namespace QvPy

#endif

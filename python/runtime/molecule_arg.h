// Molecule arguments: molecules of the chemistry companion module, converted through the
// shared registry when its records met this module's, and through the companion's molecule
// base class and the "this" pointer when they did not.

#ifndef QV_PYTHON_RUNTIME_MOLECULE_ARG_H
#define QV_PYTHON_RUNTIME_MOLECULE_ARG_H

#include "chem/model/mol_base.h"
#include "python/runtime/py_api.h"
#include "python/runtime/type_registry.h"

namespace QvPy {

// 1 when the object is an instance of trelvan.qvchem's QvMolBase; a failed import is tried
// again on the next call.
int py_is_qvmolbase(PyObject* object);

// The pointer held by the object's "this" attribute when that is a wrapped object, or null.
void* py_this_pointer(PyObject* object);

// The molecule an argument stands for, borrowed for the call; null with TypeError
// "Null reference." or "Expected QvMolBase-derived object." set.
QvChem::QvMolBase* py_as_molecule(PyObject* object, const RegistryType* moleculeType);
// The non-converting test of overload choice; None passes, the call then reports it.
bool py_is_molecule(PyObject* object, const RegistryType* moleculeType);

}  // namespace QvPy

#endif

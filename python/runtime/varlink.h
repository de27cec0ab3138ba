// The `cvar` object: module globals read (and refused when written) through attribute
// access, kept as a linked list whose newest variable comes first.

#ifndef QV_PYTHON_RUNTIME_VARLINK_H
#define QV_PYTHON_RUNTIME_VARLINK_H

#include "python/runtime/py_api.h"

namespace QvPy {

struct GlobalVariable {
  char* name;
  PyObject* (*get_attr)();
  int (*set_attr)(PyObject* value);  // nonzero with a Python error set on failure
  GlobalVariable* next;
};

// The variable-link type, created once per process and published in the runtime module.
bool py_varlink_type_init(PyObject* runtimeModule);

// The process's variable-link object, made on the first call; *created says whether this
// call made it. Null with TypeError "Failure to create SWIG globals." when it cannot be made.
PyObject* py_varlink_object(bool* created);

// Puts a variable at the head of the object's list.
bool py_varlink_add(PyObject* varlink, const char* name, PyObject* (*get_attr)(),
                    int (*set_attr)(PyObject*));

// Drops the process's reference (at shutdown).
void py_varlink_release();

}  // namespace QvPy

#endif

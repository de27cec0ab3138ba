// The interpreter's stable interface, as every binding unit must see it: the build defines
// Py_LIMITED_API for the whole module, so one extension file serves every interpreter from
// 3.10 on. Include this header instead of Python.h.

#ifndef QV_PYTHON_RUNTIME_PY_API_H
#define QV_PYTHON_RUNTIME_PY_API_H

#ifndef Py_LIMITED_API
#error "binding units are compiled against the stable interface (Py_LIMITED_API=0x030A0000)"
#endif

#define PY_SSIZE_T_CLEAN
#include <Python.h>
#include <structmember.h>  // T_PYSSIZET and READONLY for the dict and weak-list offsets

#endif

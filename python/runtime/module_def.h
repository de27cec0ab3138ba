// What every extension of the family does in its entry function and first in its execution
// step, so that a module file holds only its own tables.

#ifndef QV_PYTHON_RUNTIME_MODULE_DEF_H
#define QV_PYTHON_RUNTIME_MODULE_DEF_H

#include <span>
#include <vector>

#include "python/runtime/method_table.h"
#include "python/runtime/py_api.h"
#include "python/runtime/runtime.h"

namespace QvPy {

struct ModuleTables {
  std::span<const std::span<const Entry>> groups;
  std::span<const char* const> order;  // empty: declaration order
  std::span<const DocEntry> docs;
  RuntimeConfig runtime;
};

// The entry function's work: on the first call the method table is built into methods and
// the runtime configured; the definition then goes to the interpreter, which creates the
// module and runs its execution step.
PyObject* py_module_init(PyModuleDef& definition, std::vector<PyMethodDef>& methods,
                         const ModuleTables& tables);

// The first work of every execution step: errors the library reports never end the
// interpreter, its messages go through sys.stderr, and the runtime joins the shared
// registry. False with a Python error set.
bool py_module_start();

}  // namespace QvPy

#endif

/*
 * Builds a module's method table once, hands the definition over for multi-phase initialization,
 * and prepares the runtime when the module executes.
 */
#include "python/runtime/module_def.h"

#include <string>

#include "foundation/error_handler.h"
#include "python/runtime/message_handler.h"

namespace QvPy {

PyObject* py_module_init(PyModuleDef& definition, std::vector<PyMethodDef>& methods,
                         const ModuleTables& tables) {
  // Empty means not built yet, so a failed build is tried again on the next call.
  if (methods.empty()) {
    std::string error;
    methods = py_build_method_table(tables.groups, tables.order, tables.docs, &error);
    if (methods.empty()) {
      PyErr_Format(PyExc_SystemError, "%s method table: %s", definition.m_name, error.c_str());
      return nullptr;
    }
    py_runtime_configure(tables.runtime);
  }
  // The definition points into the vector's storage, which must stay alive and unresized from here
  // on.
  definition.m_methods = methods.data();
  return PyModuleDef_Init(&definition);
}

bool py_module_start() {
  // Bad input reaching the library from Python must raise, never end the interpreter.
  QvSystem::QvErrorHandler::SetErrorsFatal(false);
  py_install_message_handler();
  return py_runtime_start();
}

}  // namespace QvPy

/*
 * Holds the parts of the binding layer that need no template: it turns library failures and
 * refused calls into Python errors, builds the text for unmatched overloads, and fills a module
 * with its constants and globals.
 */
#include "python/runtime/binding.h"

#include <cstring>

namespace QvPy {

void py_raise_library_error(PyObject* type, const char* message) {
  // A library message is meant to be UTF-8; any other byte must not hide the failure.
  PyRef text(PyUnicode_DecodeUTF8(message, static_cast<Py_ssize_t>(std::strlen(message)),
                                  "replace"));
  // The decoding error must go first, so that the caller's exception type is what Python sees.
  if (!text) {
    PyErr_Clear();
    PyErr_SetString(type, "Unknown C++ exception");
    return;
  }
  PyErr_SetObject(type, text.get());
}

bool py_refuse_in_use(const void* value, const char* typeText) {
  if (!py_in_use(value)) return false;
  PyErr_Format(PyExc_RuntimeError,
               "%s is in use by a call running without the interpreter lock.", typeText);
  return true;
}

std::string OverloadMessage(const char* name, const std::string* prototypes, std::size_t count) {
  std::string message = "Wrong number or type of arguments for overloaded function '";
  message += name;
  message += "'.\n  Possible C/C++ prototypes are:\n";
  for (std::size_t i = 0; i < count; ++i) message += "    " + prototypes[i] + "\n";
  return message;
}

bool py_add_constants(PyObject* module, std::span<const IntConstant> constants) {
  for (const IntConstant& constant : constants) {
    PyRef value(PyLong_FromLongLong(constant.value));
    // PyModule_AddObjectRef takes its own reference and value drops the local one, on failure too.
    if (!value || PyModule_AddObjectRef(module, constant.name, value.get()) != 0) return false;
  }
  return true;
}

bool py_add_globals(PyObject* varlink, std::span<const GlobalDef> globals) {
  for (const GlobalDef& global : globals) {
    // Stops at the first failure; globals already added stay in the list.
    if (!py_varlink_add(varlink, global.name, global.get, global.set)) return false;
  }
  return true;
}

}  // namespace QvPy

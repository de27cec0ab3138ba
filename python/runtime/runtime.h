// The process-wide state of the binding runtime in one extension module: the shared runtime
// module, the attribute-name strings, the registry capsule and this module's type records.
// Every module of the family links its own copy; they meet only through the runtime module
// and the registry capsule. All of it is read and written with the interpreter lock held.

#ifndef QV_PYTHON_RUNTIME_RUNTIME_H
#define QV_PYTHON_RUNTIME_RUNTIME_H

#include <cstddef>

#include "python/runtime/py_api.h"
#include "python/runtime/type_registry.h"

namespace QvPy {

// What a module tells the runtime in its entry function, before the interpreter runs its
// execution step.
struct RuntimeConfig {
  // Holds the shared types and the registry capsule. Modules of another registry
  // generation use another name and so never meet this one's records.
  const char* runtimeModule = "swig_runtime_data5";
  const TypeDesc* types = nullptr;
  std::size_t typeCount = 0;
  const CastDesc* casts = nullptr;
  std::size_t castCount = 0;
};

void py_runtime_configure(const RuntimeConfig& config);

// The first steps of every execution step: the runtime module, the "this" string and the
// query cache, the three auxiliary types (once each), then joining the shared registry.
// False with a Python error set on failure.
bool py_runtime_start();

// The attribute name every conversion reads; never null after py_runtime_start.
PyObject* py_this_name();
// The attribute through which a result keeps the object it points into alive.
bool py_make_container_name();
PyObject* py_container_name();

// Joins the shared registry; the merge itself runs once per process.
bool py_registry_init();
// The record in use for entry i of this module's type table.
RegistryType* py_module_type(unsigned index);
// The record for a display form such as "std::string *", or null; answers are cached.
RegistryType* py_registry_query(const char* display);
Py_ssize_t py_registry_query_cache_size();
// The ring as seen from the capsule, or this module's own record when there is none.
RegistryModule& py_registry_head();
RegistryModule& py_registry_own();

// Set when this module made the capsule: its owning wrapped objects keep it alive.
PyObject* py_owned_capsule();

}  // namespace QvPy

#endif

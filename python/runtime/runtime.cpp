/*
 * Brings one extension module into the shared type registry and hands the rest of the runtime its
 * strings, records and capsule. py_runtime_configure must come first, because the start reads the
 * module name and type description it stores. py_runtime_start then creates what is still missing,
 * publishes the Python types, and joins the ring another module founded or founds one. These
 * functions share a single RuntimeState, part of which the capsule's destructor takes down at
 * shutdown.
 */
#include "python/runtime/runtime.h"

#include <memory>
#include <string>
#include <vector>

#include "python/runtime/varlink.h"
#include "python/runtime/wrapped_object.h"

namespace QvPy {

namespace {

struct RuntimeState {
  RuntimeConfig config;
  std::string capsuleName;
  PyObject* runtimeModule = nullptr;  // strong
  PyObject* thisName = nullptr;       // strong
  PyObject* containerName = nullptr;  // strong
  PyObject* queryCache = nullptr;     // strong
  PyObject* ownCapsule = nullptr;     // borrowed: the runtime module and owning objects hold it
  RegistryModule* head = nullptr;
  std::unique_ptr<RegistryTable> table;
  bool merged = false;
};

// Never destroyed: other modules keep pointers into the records until the process ends,
// whatever order the static destructors of the modules run in.
RuntimeState& State() {
  static RuntimeState* state = new RuntimeState;
  return *state;
}

// Deletes the information itself, so the record must be the one that owns it. Any of the four
// references can be null, as klass is after py_set_bare_destroy.
void FreeProxyInfo(RegistryType* type) {
  ProxyClassInfo* info = type->clientdata;
  Py_XDECREF(info->klass);
  Py_XDECREF(info->newraw);
  Py_XDECREF(info->newargs);
  Py_XDECREF(info->destroy);
  delete info;
  type->clientdata = nullptr;
  type->owndata = 0;
}

// Runs at interpreter shutdown, after the last owning wrapped object died.
void CapsuleDestructor(PyObject* capsule) {
  RuntimeState& state = State();
  auto* module = static_cast<RegistryModule*>(
      PyCapsule_GetPointer(capsule, state.capsuleName.c_str()));
  if (module == nullptr) {
    PyErr_Clear();
    return;
  }
  // Records that received another record's information (by copy at the merge or by
  // propagation) must not keep a pointer to it once it is freed.
  std::vector<ProxyClassInfo*> freed;
  for (std::size_t i = 0; i < module->size; ++i) {
    RegistryType* type = module->types[i];
    if (type != nullptr && type->owndata && type->clientdata != nullptr) {
      freed.push_back(type->clientdata);
      FreeProxyInfo(type);
    }
  }
  // Goes once round the ring, ending back at the dying module's record. The freed addresses are
  // only compared here, not followed.
  for (RegistryModule* m = module;;) {
    for (std::size_t i = 0; i < m->size; ++i) {
      RegistryType* type = m->types[i];
      for (ProxyClassInfo* info : freed) {
        if (type != nullptr && type->clientdata == info) type->clientdata = nullptr;
      }
    }
    m = m->next;
    if (m == nullptr || m == module) break;
  }
  Py_CLEAR(state.thisName);
  py_varlink_release();
  Py_CLEAR(state.queryCache);
  Py_CLEAR(state.runtimeModule);
  state.ownCapsule = nullptr;
}

}  // namespace

void py_runtime_configure(const RuntimeConfig& config) {
  RuntimeState& state = State();
  state.config = config;
  // With the default module this gives "swig_runtime_data5.type_pointer_capsule", the
  // module.attribute form PyCapsule_Import resolves. A capsule keeps a pointer to this text rather
  // than a copy, so it must not change once one exists.
  state.capsuleName = std::string(config.runtimeModule) + ".type_pointer_capsule";
}

bool py_runtime_start() {
  RuntimeState& state = State();
  if (state.runtimeModule == nullptr) {
    // Returns the module already in sys.modules or adds an empty one there, which is where
    // PyCapsule_Import looks for it later.
    PyObject* module = PyImport_AddModule(state.config.runtimeModule);  // borrowed
    if (module == nullptr) return false;
    state.runtimeModule = Py_NewRef(module);
  }
  if (py_this_name() == nullptr) return false;
  if (state.queryCache == nullptr && (state.queryCache = PyDict_New()) == nullptr) return false;
  if (!py_wrapped_types_init(state.runtimeModule)) return false;
  if (!py_varlink_type_init(state.runtimeModule)) return false;
  return py_registry_init();
}

PyObject* py_this_name() {
  RuntimeState& state = State();
  if (state.thisName == nullptr) state.thisName = PyUnicode_InternFromString("this");
  return state.thisName;
}

bool py_make_container_name() {
  RuntimeState& state = State();
  if (state.containerName == nullptr) {
    state.containerName = PyUnicode_InternFromString("__swig_container");
  }
  return state.containerName != nullptr;
}

PyObject* py_container_name() {
  py_make_container_name();
  return State().containerName;
}

bool py_registry_init() {
  RuntimeState& state = State();
  // Built on the first call only, so a repeated start keeps the records that others may already
  // point to.
  if (state.table == nullptr) {
    if (!RegistryNamesSorted(state.config.types, state.config.typeCount)) {
      PyErr_SetString(PyExc_SystemError, "registry type names are not in byte order");
      return false;
    }
    state.table = std::make_unique<RegistryTable>(state.config.types, state.config.typeCount,
                                                  state.config.casts, state.config.castCount);
  }
  RegistryModule& own = state.table->Module();

  void* pointer = PyCapsule_Import(state.capsuleName.c_str(), 0);
  if (pointer == nullptr) PyErr_Clear();  // absent, or not a capsule of this generation
  if (pointer != nullptr) {
    state.head = static_cast<RegistryModule*>(pointer);
    RegistryRingInsert(*state.head, own);
  } else {
    // The first module to arrive founds the ring with its own record, which later modules then
    // receive as their head.
    PyObject* capsule = PyCapsule_New(&own, state.capsuleName.c_str(), CapsuleDestructor);
    if (capsule != nullptr &&
        PyModule_AddObjectRef(state.runtimeModule, "type_pointer_capsule", capsule) == 0) {
      state.ownCapsule = capsule;
    } else {
      PyErr_Clear();  // the module still works with its own records
    }
    // On success the runtime module has taken its own reference, so the borrowed ownCapsule stays
    // valid after this one is dropped.
    Py_XDECREF(capsule);
    state.head = &own;
  }
  // A second merge would link the same cast blocks into the records again.
  if (!state.merged) {
    RegistryMerge(own);
    state.merged = true;
  }
  return true;
}

RegistryType* py_module_type(unsigned index) { return State().table->Type(index); }

RegistryModule& py_registry_head() {
  RuntimeState& state = State();
  return state.head != nullptr ? *state.head : state.table->Module();
}

RegistryModule& py_registry_own() { return State().table->Module(); }

PyObject* py_owned_capsule() { return State().ownCapsule; }

Py_ssize_t py_registry_query_cache_size() {
  PyObject* cache = State().queryCache;
  return cache != nullptr ? PyDict_Size(cache) : 0;
}

RegistryType* py_registry_query(const char* display) {
  RuntimeState& state = State();
  if (state.queryCache == nullptr && (state.queryCache = PyDict_New()) == nullptr) {
    PyErr_Clear();
    return nullptr;
  }
  if (PyObject* cached = PyDict_GetItemString(state.queryCache, display)) {  // borrowed
    return static_cast<RegistryType*>(PyCapsule_GetPointer(cached, nullptr));
  }
  RegistryType* type = RegistryFindByDisplay(py_registry_head(), display);
  // Misses are not cached, so a module that joins later can still supply the type.
  if (type != nullptr) {
    // The entry is an unnamed capsule, which is why the cached branch above asks for its pointer
    // with a null name.
    if (PyObject* entry = PyCapsule_New(type, nullptr, nullptr)) {
      if (PyDict_SetItemString(state.queryCache, display, entry) != 0) PyErr_Clear();
      Py_DECREF(entry);
    } else {
      PyErr_Clear();
    }
  }
  return type;
}

}  // namespace QvPy

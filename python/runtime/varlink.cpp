/*
 * Gives Python attribute access to C globals through one shared object that calls a getter or
 * setter per name. py_varlink_type_init must succeed before py_varlink_object can make the object,
 * and py_varlink_add then fills its list. Reads and writes search that list by name, and the
 * object's dealloc frees it.
 */
#include "python/runtime/varlink.h"

#include "python/runtime/py_ref.h"

#include <cstdlib>  // the variable names are malloc'd copies
#include <cstring>
#include <string>

namespace QvPy {

namespace {

struct SwigVarLinkObject {
  PyObject ob_base;
  GlobalVariable* vars;
};
static_assert(sizeof(SwigVarLinkObject) == 24);

PyTypeObject* g_varLinkType = nullptr;
PyObject* g_varLink = nullptr;

// Returns null with no Python error for an unknown name, a name that is not a string, or one that
// has no UTF-8 form.
GlobalVariable* FindVariable(PyObject* self, PyObject* name) {
  const char* text = PyUnicode_Check(name) ? PyUnicode_AsUTF8AndSize(name, nullptr) : nullptr;
  if (text == nullptr) {
    PyErr_Clear();
    return nullptr;
  }
  for (GlobalVariable* v = reinterpret_cast<SwigVarLinkObject*>(self)->vars; v; v = v->next) {
    if (std::strcmp(v->name, text) == 0) return v;
  }
  return nullptr;
}

// There is no fallback to ordinary attribute lookup, so only listed names resolve. An error the
// getter raised is passed on; a null without an error becomes the AttributeError.
PyObject* VarLinkGetAttr(PyObject* self, PyObject* name) {
  PyObject* result = nullptr;
  if (GlobalVariable* v = FindVariable(self, name)) result = v->get_attr();
  if (result == nullptr && !PyErr_Occurred()) {
    PyErr_Format(PyExc_AttributeError, "Unknown C global variable '%U'", name);
  }
  return result;
}

int VarLinkSetAttr(PyObject* self, PyObject* name, PyObject* value) {
  // Deleting an attribute also arrives here, with a null value that goes straight to the setter.
  if (GlobalVariable* v = FindVariable(self, name)) return v->set_attr(value) != 0 ? -1 : 0;
  PyErr_Format(PyExc_AttributeError, "Unknown C global variable '%U'", name);
  return -1;
}

PyObject* VarLinkRepr(PyObject*) { return PyUnicode_FromString("<Swig global variables>"); }

// Follows list order, so adding a and then b prints "(b, a)"; an empty list prints "()".
PyObject* VarLinkStr(PyObject* self) {
  std::string text = "(";
  for (GlobalVariable* v = reinterpret_cast<SwigVarLinkObject*>(self)->vars; v; v = v->next) {
    text += v->name;
    if (v->next != nullptr) text += ", ";
  }
  text += ")";
  return PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
}

void VarLinkDealloc(PyObject* self) {
  GlobalVariable* v = reinterpret_cast<SwigVarLinkObject*>(self)->vars;
  while (v != nullptr) {
    // Read before the node is deleted. The name came from strdup and needs free, while the node
    // came from new.
    GlobalVariable* next = v->next;
    std::free(v->name);
    delete v;
    v = next;
  }
  py_free_heap_object(self);
}

}  // namespace

bool py_varlink_type_init(PyObject* runtimeModule) {
  if (g_varLinkType == nullptr) {
    static PyType_Slot slots[] = {
        {Py_tp_dealloc, reinterpret_cast<void*>(VarLinkDealloc)},
        {Py_tp_repr, reinterpret_cast<void*>(VarLinkRepr)},
        {Py_tp_str, reinterpret_cast<void*>(VarLinkStr)},
        {Py_tp_getattro, reinterpret_cast<void*>(VarLinkGetAttr)},
        {Py_tp_setattro, reinterpret_cast<void*>(VarLinkSetAttr)},
        {Py_tp_doc, const_cast<char*>("Swig variable link object")},
        {0, nullptr},
    };
    static PyType_Spec spec = {"swig_runtime_data5.SwigVarLink", sizeof(SwigVarLinkObject), 0,
                               Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION, slots};
    g_varLinkType = reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&spec));
    if (g_varLinkType == nullptr) return false;
  }
  return PyModule_AddObjectRef(runtimeModule, "SwigVarLink",
                               reinterpret_cast<PyObject*>(g_varLinkType)) == 0;
}

PyObject* py_varlink_object(bool* created) {
  *created = false;
  if (g_varLink == nullptr) {
    // Allocates directly, because the type refuses to be called from Python.
    PyObject* object = g_varLinkType != nullptr ? PyType_GenericAlloc(g_varLinkType, 0) : nullptr;
    if (object == nullptr) {
      PyErr_SetString(PyExc_TypeError, "Failure to create SWIG globals.");
      return nullptr;
    }
    reinterpret_cast<SwigVarLinkObject*>(object)->vars = nullptr;
    g_varLink = object;
    *created = true;
  }
  // The reference is borrowed: the global keeps it until py_varlink_release, after which a further
  // call would make a new, empty object.
  return g_varLink;
}

bool py_varlink_add(PyObject* varlink, const char* name, PyObject* (*get_attr)(),
                    int (*set_attr)(PyObject*)) {
  char* copy = strdup(name);
  if (copy == nullptr) {
    PyErr_NoMemory();
    return false;
  }
  auto* self = reinterpret_cast<SwigVarLinkObject*>(varlink);
  // Nothing checks for duplicates: a name added again hides the older variable, since the search
  // stops at the first match.
  self->vars = new GlobalVariable{copy, get_attr, set_attr, self->vars};
  return true;
}

void py_varlink_release() { Py_CLEAR(g_varLink); }

}  // namespace QvPy

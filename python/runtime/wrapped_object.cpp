/*
 * Wraps C++ pointers in Python objects and turns Python arguments back into pointers. Outward,
 * py_wrap_pointer makes a wrapped object and, where a proxy class is registered, stores it as the
 * instance's "this". Inward, py_convert_pointer follows "this" to a wrapped object, walks its
 * chain and asks the cast tables whether the type fits. The own flag decides whether dealloc
 * destroys the value, through the function kept in the type's proxy information.
 * py_wrapped_types_init must run before anything is wrapped.
 */
#include "python/runtime/wrapped_object.h"

#include <cstdlib>  // the packed copy is malloc'd
#include <cstring>
#include <exception>  // a failed copy becomes RuntimeError
#include <string>
#include <vector>

#include "python/runtime/conversions.h"
#include "python/runtime/runtime.h"

namespace QvPy {

namespace {

// Serves both as the name this module's type is created with and as the name by which objects made
// by other modules' copies of the type are recognised.
constexpr const char kWrappedQualifiedName[] = "swig_runtime_data5.SwigPyObject";
// A "this" attribute that leads to another object with a "this" is followed this far; a
// chain of proxies pointing at each other must not hang the conversion.
constexpr int kMaxThisDepth = 64;
// Types remembered by py_is_wrapped, so the qualified name is read once per type.
constexpr std::size_t kMaxRememberedTypes = 64;

PyTypeObject* g_wrappedType = nullptr;
PyTypeObject* g_packedType = nullptr;

struct TypeVerdict {
  PyTypeObject* type;  // strong: a freed type's address must not be mistaken for it
  bool wrapped;
};
std::vector<TypeVerdict>& RememberedTypes() {
  static auto* types = new std::vector<TypeVerdict>;  // holds references until the end
  return *types;
}

// Rebuilds module plus "." plus qualified name and compares the whole: "swig_runtime_data5" and
// "SwigPyObject" match. The module part is left out for builtins and __main__. A failed lookup
// counts as no match and leaves no error behind.
bool QualifiedNameIsWrapped(PyTypeObject* type) {
  auto* typeObject = reinterpret_cast<PyObject*>(type);
  PyRef module(PyObject_GetAttrString(typeObject, "__module__"));
  PyRef qualname(module ? PyObject_GetAttrString(typeObject, "__qualname__") : nullptr);
  if (!module || !qualname || !PyUnicode_Check(module.get()) || !PyUnicode_Check(qualname.get())) {
    PyErr_Clear();
    return false;
  }
  // Both texts belong to the string objects held above and are valid only while those references
  // live.
  const char* moduleText = PyUnicode_AsUTF8AndSize(module.get(), nullptr);
  const char* qualText = PyUnicode_AsUTF8AndSize(qualname.get(), nullptr);
  if (moduleText == nullptr || qualText == nullptr) {
    PyErr_Clear();
    return false;
  }
  std::string name;
  if (std::strcmp(moduleText, "builtins") != 0 && std::strcmp(moduleText, "__main__") != 0) {
    name = std::string(moduleText) + ".";
  }
  name += qualText;
  return name == kWrappedQualifiedName;
}

SwigPyObject* Wrapped(PyObject* object) { return reinterpret_cast<SwigPyObject*>(object); }

// The next object of a chain; objects of other modules are trusted only as far as they are
// wrapped objects themselves.
SwigPyObject* NextInChain(SwigPyObject* object) {
  PyObject* next = object->next;
  return next != nullptr && py_is_wrapped(next) ? Wrapped(next) : nullptr;
}

// Compares objects by identity and starts with head itself, so an object counts as part of its own
// chain.
bool ChainContains(SwigPyObject* head, SwigPyObject* wanted) {
  for (SwigPyObject* s = head; s != nullptr; s = NextInChain(s)) {
    if (s == wanted) return true;
  }
  return false;
}

// One tuple for the whole process; callers borrow it and must not release it.
PyObject* EmptyTuple() {
  static PyObject* tuple = PyTuple_New(0);
  return tuple;
}

PyObject* EmptyDict() {
  static PyObject* dict = PyDict_New();
  return dict;
}

// Destroys an owned value through its type's destroy function. The function gets a
// temporary owning object for the same pointer, never the dying object itself: a call that
// touched an object whose count is already zero would free it a second time.
void DestroyValue(SwigPyObject* self) {
  const ProxyClassInfo* info = self->ty != nullptr ? self->ty->clientdata : nullptr;
  if (info == nullptr || info->destroy == nullptr) {
    PySys_WriteStdout("swig/python detected a memory leak of type '%s', no destructor found.\n",
                      py_type_display_name(self->ty));
    return;
  }
  PyObject *type, *value, *traceback;
  // A dealloc can run while an exception is in flight. It is set aside so that the destroy
  // function starts with none pending and the caller gets its own back.
  PyErr_Fetch(&type, &value, &traceback);
  PyObject* destroy = info->destroy;
  // Keeps the function alive through its own call, even if that call replaces the class
  // information, and for the error report after it.
  Py_INCREF(destroy);
  PyObject* temporary = py_wrap_pointer(self->ptr, self->ty, kWrapOwn | kWrapNoProxy);
  PyObject* result = nullptr;
  if (temporary != nullptr) {
    result = PyObject_CallFunctionObjArgs(destroy, temporary, nullptr);
    // Must come before the release: a temporary that still owned the pointer would enter
    // DestroyValue again from its own dealloc.
    Wrapped(temporary)->own = 0;  // whatever the destroy function did, it runs once
    Py_DECREF(temporary);
  }
  // A dealloc has no way to raise, so the error is reported as unraisable.
  if (result == nullptr) {
    PyErr_WriteUnraisable(destroy);
  } else {
    Py_DECREF(result);
  }
  Py_DECREF(destroy);
  PyErr_Restore(type, value, traceback);
}

// A view's keep-alive attribute lives in the wrapped object's dict, so a proxy that stores
// its own view forms a cycle through it: the collector must see these references.
int WrappedTraverse(PyObject* object, visitproc visit, void* arg) {
  SwigPyObject* self = Wrapped(object);
  // Each instance of a heap type holds a reference to its type, and the collector has to count
  // that one too.
  Py_VISIT(Py_TYPE(object));
  Py_VISIT(self->dict);
  Py_VISIT(self->next);
  return 0;
}

// Breaks cycles by dropping the Python references only. The pointer and the own flag stay, so the
// dealloc that follows can still destroy the value.
int WrappedClear(PyObject* object) {
  SwigPyObject* self = Wrapped(object);
  Py_CLEAR(self->dict);
  Py_CLEAR(self->next);
  return 0;
}

void WrappedDealloc(PyObject* object) {
  SwigPyObject* self = Wrapped(object);
  // The collector must stop seeing the object before its fields are torn down, because the calls
  // below can run Python code and start a collection.
  PyObject_GC_UnTrack(object);
  if (self->weakreflist != nullptr) PyObject_ClearWeakRefs(object);
  // Comes before the dict is released, since the dict may hold the object this value points into.
  if (self->own == 1 && self->ptr != nullptr) DestroyValue(self);
  // Dropping the last capsule reference runs the capsule's destructor, which frees the proxy
  // information. The value therefore has to be destroyed first, as DestroyValue reads that
  // information.
  if (self->holdsCapsule) {
    self->holdsCapsule = 0;
    PyObject* capsule = py_owned_capsule();
    Py_XDECREF(capsule);
  }
  Py_CLEAR(self->next);
  Py_CLEAR(self->dict);
  py_free_heap_object(object);
}

// The texts of a chain follow one another without a separator, each object adding its own and then
// asking the next for the rest.
PyObject* WrappedRepr(PyObject* object) {
  SwigPyObject* self = Wrapped(object);
  PyRef text(PyUnicode_FromFormat("<Swig Object of type '%s' at %p>",
                                  py_type_display_name(self->ty), object));
  if (!text) return nullptr;
  if (SwigPyObject* next = NextInChain(self)) {
    PyRef nextText(PyObject_Repr(reinterpret_cast<PyObject*>(next)));
    if (!nextText) return nullptr;
    return PyUnicode_Concat(text.get(), nextText.get());
  }
  return text.release();
}

// Two wrapped objects are equal when they hold the same address, whatever their types. Ordering
// and comparison with other objects are left to Python's defaults.
PyObject* WrappedRichCompare(PyObject* a, PyObject* b, int op) {
  if (PyErr_Occurred()) return nullptr;
  if ((op != Py_EQ && op != Py_NE) || !py_is_wrapped(a) || !py_is_wrapped(b)) {
    Py_RETURN_NOTIMPLEMENTED;
  }
  const bool same = Wrapped(a)->ptr == Wrapped(b)->ptr;
  return PyBool_FromLong(op == Py_EQ ? same : !same);
}

// The result is the address itself, and 0 for a null pointer.
PyObject* WrappedInt(PyObject* object) { return PyLong_FromVoidPtr(Wrapped(object)->ptr); }

// Only the flag changes. A capsule reference taken when the object was made is kept until its
// dealloc.
PyObject* MethodDisown(PyObject* object, PyObject*) {
  Wrapped(object)->own = 0;
  Py_RETURN_NONE;
}

PyObject* MethodAcquire(PyObject* object, PyObject*) {
  Wrapped(object)->own = 1;
  Py_RETURN_NONE;
}

// Returns the state before the call: own(0) on an owning object answers True and leaves it not
// owning. Without an argument nothing changes, and neither does it when the truth test raises.
PyObject* MethodOwn(PyObject* object, PyObject* args) {
  PyObject* value = nullptr;
  if (!PyArg_UnpackTuple(args, "own", 0, 1, &value)) return nullptr;
  const bool previous = Wrapped(object)->own != 0;
  if (value != nullptr) {
    const int truth = PyObject_IsTrue(value);
    if (truth < 0) return nullptr;
    Wrapped(object)->own = truth;
  }
  return PyBool_FromLong(previous);
}

// Adds other at the end of this object's chain. With A leading to B, A.append(B) is refused by the
// first search, and B.append(A) by the second, which finds B in A's chain.
PyObject* MethodAppend(PyObject* object, PyObject* other) {
  if (!py_is_wrapped(other)) {
    PyErr_SetString(PyExc_TypeError, "Attempt to append a non SwigPyObject");
    return nullptr;
  }
  SwigPyObject* self = Wrapped(object);
  SwigPyObject* added = Wrapped(other);
  // A chain that reached back into itself would make every walk over it endless.
  if (ChainContains(self, added) || ChainContains(added, self)) {
    PyErr_SetString(PyExc_ValueError, "Attempt to append a 'this' object already in the chain");
    return nullptr;
  }
  SwigPyObject* last = self;
  while (SwigPyObject* next = NextInChain(last)) last = next;
  PyObject* old = last->next;  // a non-wrapped leftover of another module, if anything
  // The new link is in place before the old one is released, since that release can run arbitrary
  // Python code.
  last->next = Py_NewRef(other);
  Py_XDECREF(old);
  Py_RETURN_NONE;
}

// Returns a new reference to the following object, or None at the end of the chain.
PyObject* MethodNext(PyObject* object, PyObject*) {
  if (SwigPyObject* next = NextInChain(Wrapped(object))) {
    return Py_NewRef(reinterpret_cast<PyObject*>(next));
  }
  Py_RETURN_NONE;
}

PyObject* MethodRepr(PyObject* object, PyObject*) { return WrappedRepr(object); }

// Holds a private copy of size raw bytes instead of a pointer to the value. The copy is malloc'd
// and freed by PackedDealloc.
struct SwigPyPacked {
  PyObject ob_base;
  void* pack;
  RegistryType* ty;
  std::size_t size;
};
static_assert(sizeof(SwigPyPacked) == 40);

// Counted in hex digits, two per byte: 512 bytes are still printed, 513 are not.
constexpr std::size_t kMaxPackedHex = 1024;

// High half of each byte first, in memory order: the bytes 01 ff become "01ff".
std::string PackedHex(const SwigPyPacked* self) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  const auto* bytes = static_cast<const unsigned char*>(self->pack);
  for (std::size_t i = 0; i < self->size; ++i) {
    text += digits[bytes[i] >> 4];
    text += digits[bytes[i] & 15];
  }
  return text;
}

// The type name follows the digits directly: bytes 01 ff of type "T *" print as "<Swig Packed at
// 01ffT *>". Data over the limit shows the type alone.
PyObject* PackedRepr(PyObject* object) {
  auto* self = reinterpret_cast<SwigPyPacked*>(object);
  if (self->size * 2 > kMaxPackedHex) {
    return PyUnicode_FromFormat("<Swig Packed %s>", py_type_display_name(self->ty));
  }
  return PyUnicode_FromFormat("<Swig Packed at %s%s>", PackedHex(self).c_str(),
                              py_type_display_name(self->ty));
}

PyObject* PackedStr(PyObject* object) {
  auto* self = reinterpret_cast<SwigPyPacked*>(object);
  if (self->size * 2 > kMaxPackedHex) {
    return PyUnicode_FromString(py_type_display_name(self->ty));
  }
  return PyUnicode_FromFormat("%s%s", PackedHex(self).c_str(), py_type_display_name(self->ty));
}

void PackedDealloc(PyObject* object) {
  auto* self = reinterpret_cast<SwigPyPacked*>(object);
  std::free(self->pack);
  py_free_heap_object(object);
}

PyTypeObject* MakeWrappedType() {
  // These two names are how a type made from a spec learns where its instance dict and weak
  // reference list lie. Without the first, the keep-alive attribute could not be stored on a
  // wrapped object.
  static PyMemberDef members[] = {
      {const_cast<char*>("__dictoffset__"), T_PYSSIZET, offsetof(SwigPyObject, dict), READONLY,
       nullptr},
      {const_cast<char*>("__weaklistoffset__"), T_PYSSIZET, offsetof(SwigPyObject, weakreflist),
       READONLY, nullptr},
      {nullptr, 0, 0, 0, nullptr},
  };
  // The type's method objects keep pointers into this table, so it has to be static.
  static PyMethodDef methods[] = {
      {"disown", MethodDisown, METH_NOARGS, "releases ownership of the pointer"},
      {"acquire", MethodAcquire, METH_NOARGS, "acquires ownership of the pointer"},
      {"own", MethodOwn, METH_VARARGS, "returns/sets ownership of the pointer"},
      {"append", MethodAppend, METH_O, "appends another 'this' object"},
      {"next", MethodNext, METH_NOARGS, "returns the next 'this' object"},
      {"__repr__", MethodRepr, METH_NOARGS, "returns object representation"},
      {nullptr, nullptr, 0, nullptr},
  };
  static PyType_Slot slots[] = {
      {Py_tp_dealloc, reinterpret_cast<void*>(WrappedDealloc)},
      {Py_tp_traverse, reinterpret_cast<void*>(WrappedTraverse)},
      {Py_tp_clear, reinterpret_cast<void*>(WrappedClear)},
      {Py_tp_repr, reinterpret_cast<void*>(WrappedRepr)},
      {Py_tp_richcompare, reinterpret_cast<void*>(WrappedRichCompare)},
      {Py_nb_int, reinterpret_cast<void*>(WrappedInt)},
      {Py_tp_methods, methods},
      {Py_tp_members, members},
      {Py_tp_doc, const_cast<char*>("Swig object holding a C/C++ pointer")},
      {0, nullptr},
  };
  // Instances come only from py_wrap_pointer: one made by the type call would hold no type.
  static PyType_Spec spec = {
      kWrappedQualifiedName, sizeof(SwigPyObject), 0,
      Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE | Py_TPFLAGS_HAVE_GC |
          Py_TPFLAGS_DISALLOW_INSTANTIATION,
      slots};
  return reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&spec));
}

// Not tracked by the collector: an instance refers to no Python object but its type, so it cannot
// be part of a cycle through its fields.
PyTypeObject* MakePackedType() {
  static PyType_Slot slots[] = {
      {Py_tp_dealloc, reinterpret_cast<void*>(PackedDealloc)},
      {Py_tp_repr, reinterpret_cast<void*>(PackedRepr)},
      {Py_tp_str, reinterpret_cast<void*>(PackedStr)},
      {Py_tp_doc, const_cast<char*>("Swig object holding a C/C++ function pointer")},
      {0, nullptr},
  };
  static PyType_Spec spec = {"swig_runtime_data5.SwigPyPacked", sizeof(SwigPyPacked), 0,
                             Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION, slots};
  return reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&spec));
}

// Gives a registered class's information to the types its cast list accepts unchanged,
// when they have none of their own.
void PropagateProxyInfo(RegistryType* type, ProxyClassInfo* info) {
  // The first entry's value counts the further ones, so k runs from 0 to value inclusive. Each
  // recursion fills a record that was empty, which ends it even when types accept each other. The
  // receiving records keep owndata unset, so only the lender frees the information.
  for (RegistryCast* block = type->cast; block != nullptr; block = block->link) {
    for (std::uint32_t k = 0; k <= block->value; ++k) {
      RegistryType* source = block[k].type;
      if (block[k].converter == nullptr && source != type && source->clientdata == nullptr) {
        source->clientdata = info;
        PropagateProxyInfo(source, info);
      }
    }
  }
}

}  // namespace

bool py_wrapped_types_init(PyObject* runtimeModule) {
  // A type is made once and kept; after a failure its global stays null and a later call tries
  // again.
  if (g_packedType == nullptr && (g_packedType = MakePackedType()) == nullptr) return false;
  if (g_wrappedType == nullptr && (g_wrappedType = MakeWrappedType()) == nullptr) return false;
  // The module takes its own references, so the globals keep theirs even if another module
  // publishes its types under the same names.
  return PyModule_AddObjectRef(runtimeModule, "SwigPyPacked",
                               reinterpret_cast<PyObject*>(g_packedType)) == 0 &&
         PyModule_AddObjectRef(runtimeModule, "SwigPyObject",
                               reinterpret_cast<PyObject*>(g_wrappedType)) == 0;
}

// Decides by exact type, cheapest test first: this module's own type, then a remembered verdict,
// then the qualified name. A subclass with another name is not a wrapped object itself, though it
// can still lead to one through "this".
bool py_is_wrapped(PyObject* object) {
  PyTypeObject* type = Py_TYPE(object);
  if (type == g_wrappedType) return true;
  std::vector<TypeVerdict>& remembered = RememberedTypes();
  for (const TypeVerdict& verdict : remembered) {
    if (verdict.type == type) return verdict.wrapped;
  }
  const bool wrapped = QualifiedNameIsWrapped(type);
  // Once the list is full, further types are still answered correctly, but their name is read on
  // each call.
  if (remembered.size() < kMaxRememberedTypes) {
    Py_INCREF(type);
    remembered.push_back({type, wrapped});
  }
  return wrapped;
}

// Instances of these take no attributes, so they never carry "this"; asking would only
// raise and clear an AttributeError, which costs more than the rest of a conversion.
bool CannotCarryThis(PyObject* object) {
  // Exact checks matter here: a subclass of int or str can have a dict and so carry "this".
  return object == Py_None || PyLong_CheckExact(object) || PyFloat_CheckExact(object) ||
         PyUnicode_CheckExact(object) || PyBytes_CheckExact(object) ||
         PyList_CheckExact(object) || PyTuple_CheckExact(object) || PyDict_CheckExact(object) ||
         PyBool_Check(object);
}

// Returns an owned reference to the object itself if it is wrapped, or to the first wrapped object
// reached through "this". At most 65 objects are tested, the argument and 64 behind it. Failure
// gives an empty reference with the Python error cleared.
PyRef py_get_wrapped_this(PyObject* object) {
  if (CannotCarryThis(object)) return PyRef();
  PyRef current = PyRef::Borrow(object);
  for (int depth = 0; depth <= kMaxThisDepth; ++depth) {
    if (py_is_wrapped(current.get())) return current;
    PyObject* name = py_this_name();
    PyRef next(name != nullptr ? PyObject_GetAttr(current.get(), name) : nullptr);
    if (!next) {
      PyErr_Clear();
      return PyRef();
    }
    // Releases the previous object, which may die here; the next one is already held by its own
    // reference.
    current = std::move(next);
  }
  return PyRef();
}

SwigPyObject* py_find_wrapped(PyObject* object, const RegistryType* target, void** out,
                              PyRef* holder) {
  *holder = py_get_wrapped_this(object);
  // The holder keeps the head of the chain alive, and each object keeps its successor, so the
  // result stays valid only as long as the holder or another owner does.
  for (SwigPyObject* s = AsWrapped(*holder); s != nullptr; s = NextInChain(s)) {
    // A null target accepts the first object whatever its type. Comparing record addresses settles
    // the common exact match without a name lookup.
    if (target == nullptr || s->ty == target) {
      *out = s->ptr;
      return s;
    }
    // An object without a type has no name to look up in the cast tables, but a later one in the
    // chain may still fit.
    if (s->ty == nullptr) continue;
    if (const RegistryCast* cast = py_cast_lookup(s->ty->name, target)) {
      int madeNew = 0;
      *out = cast->converter != nullptr ? cast->converter(s->ptr, &madeNew) : s->ptr;
      return s;
    }
  }
  return nullptr;
}

int py_convert_pointer(PyObject* object, const RegistryType* target, void** out, bool disown,
                       int* wasOwned, SwigPyObject** matched) {
  *out = nullptr;
  if (wasOwned != nullptr) *wasOwned = 0;
  // None converts successfully to a null pointer, so callers that need an object must test the
  // pointer as well as the result.
  if (object == Py_None) return 0;
  PyRef holder;
  SwigPyObject* found = py_find_wrapped(object, target, out, &holder);
  // No exception is raised here; the caller words its own message, as py_copy_value does.
  if (found == nullptr) return -5;
  // Reads the flag before disown clears it, so the caller learns who owned the value at the time
  // of the call.
  if (wasOwned != nullptr) *wasOwned = found->own;
  if (disown) found->own = 0;
  if (matched != nullptr) *matched = found;  // kept alive by the argument
  return 0;
}

// Answers the same question without touching ownership, though a match through a cast still runs
// its converter.
bool py_can_convert_pointer(PyObject* object, const RegistryType* target) {
  if (object == Py_None) return true;
  void* ignored = nullptr;
  PyRef holder;
  return py_find_wrapped(object, target, &ignored, &holder) != nullptr;
}

PyObject* py_wrap_pointer(void* ptr, RegistryType* type, int flags) {
  if (ptr == nullptr) Py_RETURN_NONE;
  if (g_wrappedType == nullptr) {
    PyErr_SetString(PyExc_SystemError, "the binding runtime is not initialised");
    return nullptr;
  }
  // The memory comes zero-filled, so the chain link, dict and weak reference list start out null
  // and only the fields below need setting.
  PyObject* object = PyType_GenericAlloc(g_wrappedType, 0);
  if (object == nullptr) return nullptr;
  SwigPyObject* self = Wrapped(object);
  self->ptr = ptr;
  self->ty = type;
  self->own = flags & kWrapOwn;
  if (self->own != 0) {
    // Keeps the capsule, and with it the destroy function, alive until this value is gone. When
    // another module made the capsule, there is none to hold here.
    if (PyObject* capsule = py_owned_capsule()) {
      Py_INCREF(capsule);
      self->holdsCapsule = 1;
    }
  }
  const ProxyClassInfo* info = type != nullptr ? type->clientdata : nullptr;
  // Without a proxy class, or when the caller asked for none, the wrapped object itself is the
  // result. Information set by py_set_bare_destroy also ends here, as its klass is null.
  if ((flags & kWrapNoProxy) != 0 || info == nullptr || info->klass == nullptr) return object;

  PyObject* instance = nullptr;
  if (info->newraw != nullptr) {
    instance = PyObject_Call(info->newraw, info->newargs, nullptr);
  } else if (auto create = reinterpret_cast<newfunc>(PyType_GetSlot(
                 reinterpret_cast<PyTypeObject*>(info->klass), Py_tp_new))) {
    // Calls the type's tp_new directly and so skips __init__, which in a proxy class would
    // normally construct a second C++ object.
    instance = create(reinterpret_cast<PyTypeObject*>(info->klass), EmptyTuple(), EmptyDict());
  } else {
    PyErr_Format(PyExc_TypeError, "cannot create instances of the proxy class of '%s'",
                 py_type_display_name(type));
  }
  // Straight into the instance: a proxy's own __setattr__ has nothing to say about "this".
  if (instance == nullptr || PyObject_GenericSetAttr(instance, py_this_name(), object) != 0) {
    // Cleared before the release, because otherwise the dealloc would destroy a value that the
    // caller still owns.
    self->own = 0;  // the caller keeps the value on failure
    Py_DECREF(object);
    Py_XDECREF(instance);
    return nullptr;
  }
  // From here the instance's "this" attribute holds the wrapped object, so both die together
  // unless something else refers to it.
  Py_DECREF(object);
  PyType_Modified(Py_TYPE(instance));
  return instance;
}

// Stores owner as an attribute of result, so the owner lives at least as long as that attribute. A
// None result or a null owner leaves nothing to tie and counts as success.
bool py_keep_alive(PyObject* result, PyObject* owner) {
  if (result == Py_None || owner == nullptr) return true;
  PyObject* name = py_container_name();
  if (name == nullptr) return false;
  if (PyObject_SetAttr(result, name, owner) == 0) return true;
  PyErr_Clear();  // a proxy that refuses attributes: tie the owner to its wrapped object
  PyRef wrapped = py_get_wrapped_this(result);
  return wrapped && PyObject_SetAttr(wrapped.get(), name, owner) == 0;
}

PyObject* py_register_proxy_class(PyObject* klass, RegistryType* type) {
  ProxyClassInfo* info = type->clientdata;
  if (info != nullptr && type->owndata) {
    // The structure is reused rather than replaced, so records that received this pointer by
    // propagation see the new class too.
    Py_CLEAR(info->klass);
    Py_CLEAR(info->newraw);
    Py_CLEAR(info->newargs);
    Py_CLEAR(info->destroy);
  } else {
    // Information another record lent this one stays with that record.
    info = new ProxyClassInfo{};
  }
  info->klass = Py_NewRef(klass);
  if (!PyType_Check(klass)) {
    // A class object that is not a type has no tp_new slot to call, so its __new__ is stored with
    // the argument tuple (klass) that py_wrap_pointer passes.
    info->newraw = PyObject_GetAttrString(klass, "__new__");
    if (info->newraw == nullptr) PyErr_Clear();
    info->newargs = PyTuple_Pack(1, klass);
    if (info->newargs == nullptr) PyErr_Clear();
  }
  info->destroy = PyObject_GetAttrString(klass, "__swig_destroy__");
  // A class without a destroy function is allowed; an owned value of it is then reported by
  // DestroyValue instead of being destroyed.
  if (info->destroy == nullptr) PyErr_Clear();
  // Zero when there is no destroy function or it is a built-in taking exactly one object (METH_O);
  // a function written in Python gives 1.
  info->delargs = info->destroy != nullptr &&
                  !(PyCFunction_Check(info->destroy) &&
                    (PyCFunction_GetFlags(info->destroy) & METH_O) != 0);
  info->implicitconv = 0;
  info->pytype = nullptr;
  type->clientdata = info;
  // Marks this record as the one whose information the capsule's destructor frees.
  type->owndata = 1;
  PropagateProxyInfo(type, info);
  Py_RETURN_NONE;
}

// Takes the instance and the new wrapped object. An instance that already has a "this" gets the
// object appended to its chain, so one whose class joins two wrapped bases can answer for both.
PyObject* py_shadow_init(PyObject*, PyObject* args) {
  PyObject* argv[2];
  if (py_unpack_args(args, "swiginit", 2, 2, argv) < 0) return nullptr;
  PyObject* instance = argv[0];
  PyObject* object = argv[1];
  PyRef existing = py_get_wrapped_this(instance);
  if (existing) {
    PyRef appended(MethodAppend(existing.get(), object));
    if (!appended) return nullptr;
  } else if (PyObject_GenericSetAttr(instance, py_this_name(), object) != 0) {
    return nullptr;
  }
  Py_RETURN_NONE;
}

PyObject* py_copy_value(PyObject* object, const CopyOps& ops) {
  if (ops.copy == nullptr) {
    PyErr_Format(PyExc_TypeError, "%s objects cannot be copied.", ops.cppName);
    return nullptr;
  }
  void* pointer = nullptr;
  // None converts to a null pointer with result 0, so the second test is what rejects it.
  if (py_convert_pointer(object, ops.type(), &pointer) != 0 || pointer == nullptr) {
    PyErr_Format(PyExc_TypeError, "Expected a %s object to copy.", ops.cppName);
    return nullptr;
  }
  void* copy = nullptr;
  // A C++ exception must not unwind through the interpreter's C frames, so it is turned into a
  // Python error here.
  try {
    copy = ops.copy(pointer);
  } catch (const std::exception& e) {
    PyErr_SetString(PyExc_RuntimeError, e.what());
    return nullptr;
  }
  PyObject* result = py_wrap_pointer(copy, ops.type(), kWrapOwn);
  // A failed wrap leaves ownership with its caller, so the copy has to be destroyed here.
  if (result == nullptr) ops.destroy(copy);
  return result;
}

// The function object keeps the pointer to copier, not a copy of it, so the definition must
// outlive the class.
bool py_set_copier(PyObject* klass, PyMethodDef* copier) {
  PyRef function(PyCFunction_NewEx(copier, nullptr, nullptr));
  return function && PyObject_SetAttrString(klass, "__swig_copy__", function.get()) == 0;
}

// The last alternative is the one shown: "std::string *|QvStr *" gives "QvStr *". The result
// points into the record's own text and must not be freed.
const char* py_type_display_name(const RegistryType* type) {
  if (type == nullptr) return "unknown";
  if (type->str != nullptr) {
    const char* last = std::strrchr(type->str, '|');
    return last != nullptr ? last + 1 : type->str;
  }
  return type->name != nullptr ? type->name : "unknown";
}

PyObject* py_wrap_packed(const void* data, std::size_t size, RegistryType* type) {
  if (g_packedType == nullptr) {
    PyErr_SetString(PyExc_SystemError, "the binding runtime is not initialised");
    return nullptr;
  }
  // malloc(0) may return null, which would look like running out of memory, so an empty value
  // still asks for one byte.
  void* copy = std::malloc(size != 0 ? size : 1);
  if (copy == nullptr) return PyErr_NoMemory();
  if (size != 0) std::memcpy(copy, data, size);
  PyObject* object = PyType_GenericAlloc(g_packedType, 0);
  if (object == nullptr) {
    std::free(copy);
    return nullptr;
  }
  auto* self = reinterpret_cast<SwigPyPacked*>(object);
  self->pack = copy;
  self->ty = type;
  self->size = size;
  return object;
}

}  // namespace QvPy

namespace QvPy {

// Lets a type without a proxy class have its owned values destroyed: klass stays null, so
// py_wrap_pointer returns the plain wrapped object, while DestroyValue still finds the function.
// Information already present is left alone. A class registered later reuses this structure and
// replaces its destroy function.
bool py_set_bare_destroy(RegistryType* type, PyObject* destroy) {
  if (type->clientdata != nullptr) return true;  // a proxy class or an earlier import set it
  auto* info = new ProxyClassInfo{};
  info->destroy = Py_NewRef(destroy);
  type->clientdata = info;
  type->owndata = 1;
  return true;
}

}  // namespace QvPy

// The entries of the Python class SwigPyIterator: value, stepping, measuring, comparing and
// copying iterator objects, and their registration and destruction. Every entry works
// through the virtual operations of SequenceIterator alone.

#include "python/qvfp_sequence_iterators.h"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "python/qvfp_methods.h"

namespace QvFPMethods {

// Wrapping and converting both go through this one record, which is why an object made by
// WrapIterator is accepted by IteratorOf.
QvPy::RegistryType* IteratorRecord() {
  return QvPy::py_module_type(QvFPTypes::_p_swig__SwigPyIterator);
}

// Ownership passes in on every path, so a caller must not touch or delete the iterator after a
// null result.
PyObject* WrapIterator(SequenceIterator* iterator) {
  PyObject* result = QvPy::py_wrap_pointer(iterator, IteratorRecord(), QvPy::kWrapOwn);
  if (result == nullptr) delete iterator;
  return result;
}

// Setting no error lets callers use this as a test: Step turns null into its overload message, the
// operators into NotImplemented, and SelfIterator into a TypeError.
SequenceIterator* IteratorOf(PyObject* object) {
  if (object == nullptr || object == Py_None) return nullptr;
  void* pointer = nullptr;
  if (QvPy::py_convert_pointer(object, IteratorRecord(), &pointer) != 0) return nullptr;
  return static_cast<SequenceIterator*>(pointer);
}

namespace {

using QvPy::ArgSite;
using QvPy::PyRef;

constexpr const char kIteratorType[] = "swig::SwigPyIterator *";
constexpr const char kConstIteratorType[] = "swig::SwigPyIterator const *";
constexpr const char kIteratorRef[] = "swig::SwigPyIterator const &";

// The argument number in the error is fixed at 1, so this suits only the first argument of an
// entry.
SequenceIterator* SelfIterator(PyObject* object, const char* entry, const char* type) {
  SequenceIterator* iterator = IteratorOf(object);
  if (iterator == nullptr) QvPy::py_raise_argument_error(QvPy::kTypeError, ArgSite{entry, 1, type});
  return iterator;
}

// Iterators handed back by stepping entries name the same iterator without owning it; they
// keep the object they were stepped through alive, so the iterator outlives them.
PyObject* Borrowed(SequenceIterator* iterator, PyObject* owner) {
  PyObject* result = QvPy::py_wrap_pointer(iterator, IteratorRecord(), 0);
  // Without the tie to its owner the new object could outlive the iterator it names, so it is
  // dropped when the tie fails, and Py_CLEAR makes the answer null.
  if (result != nullptr && !QvPy::py_keep_alive(result, owner)) Py_CLEAR(result);
  return result;
}

// The failed class test of distance and equal: an exception of the class registered for
// std::invalid_argument, or RuntimeError while none is, carrying the library's message.
PyObject* RaiseInvalidArgument(const std::invalid_argument& error) {
  QvPy::RegistryType* type = QvPy::py_module_type(QvFPTypes::_p_std__invalid_argument);
  PyObject* exceptionType = PyExc_RuntimeError;
  // Python refuses to raise anything that is not an exception class, so the registered object must
  // be a type and derive from BaseException before it replaces RuntimeError.
  if (type->clientdata != nullptr && type->clientdata->klass != nullptr &&
      PyType_Check(type->clientdata->klass) &&
      PyType_IsSubtype(reinterpret_cast<PyTypeObject*>(type->clientdata->klass),
                       reinterpret_cast<PyTypeObject*>(PyExc_BaseException))) {
    exceptionType = type->clientdata->klass;
  }
  PyErr_SetString(exceptionType, error.what());
  return nullptr;
}

// Runs a distance or equal; null with the Python error set.
template <class F>
PyObject* Measuring(F&& operation) {
  // A C++ exception must not unwind into the interpreter's C code. The std::invalid_argument
  // handler has to stand before that of its base std::exception, or the registered class would
  // never be used.
  try {
    return operation();
  } catch (const std::invalid_argument& error) {
    return RaiseInvalidArgument(error);
  } catch (const std::exception& error) {
    PyErr_SetString(PyExc_RuntimeError, error.what());
    return nullptr;
  }
}

// A count: an int of the unsigned (steps) or signed (advance) 64-bit range.
bool StepCount(PyObject* object, std::size_t* out) {
  std::uint64_t n = 0;
  // On failure out keeps its old value.
  if (QvPy::py_as_uint64(object, &n) != 0) return false;
  *out = n;
  return true;
}

// n steps in the direction of its sign: incr for n above 0 when up, decr otherwise.
SequenceIterator* Advance(SequenceIterator* iterator, std::int64_t n, bool up) {
  // Negating in unsigned arithmetic is defined for every n: -3 gives 3, and the smallest 64-bit
  // value gives 2^63, where -n would overflow.
  const std::uint64_t magnitude =
      n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
  // With up false the sign is turned round: subtracting -3 is forward and becomes Incr(3),
  // subtracting 3 becomes Decr(3).
  const bool forward = up ? n > 0 : n < 0;
  return forward ? iterator->Incr(magnitude) : iterator->Decr(magnitude);
}

// ---------------------------------------------------------------------------------------
// Entries

PyObject* Delete(PyObject*, PyObject* object) {
  if (object == Py_None) Py_RETURN_NONE;
  void* pointer = nullptr;
  int wasOwned = 0;
  QvPy::SwigPyObject* matched = nullptr;
  // The true argument takes ownership away from the object during the conversion, and wasOwned
  // tells whether it had any.
  if (QvPy::py_convert_pointer(object, IteratorRecord(), &pointer, true, &wasOwned, &matched) !=
      0) {
    QvPy::py_raise_argument_error(QvPy::kTypeError,
                                  ArgSite{"delete_SwigPyIterator", 1, kIteratorType});
    return nullptr;
  }
  // An object made by Borrowed never owned its iterator, so deleting it frees nothing; the same
  // holds for a second delete of an owner.
  if (wasOwned == 1 && pointer != nullptr) {
    matched->ptr = nullptr;  // later calls through the object see no iterator
    delete static_cast<SequenceIterator*>(pointer);
  }
  Py_RETURN_NONE;
}

PyObject* Value(PyObject*, PyObject* object) {
  SequenceIterator* iterator = SelfIterator(object, "SwigPyIterator_value", kConstIteratorType);
  return iterator == nullptr ? nullptr : iterator->Value();
}

// Resolves its two overloads by hand: with the iterator alone it moves one step, with a second
// argument by that count. Any mismatch ends in the same message listing both prototypes.
template <bool Up>
PyObject* Step(PyObject*, PyObject* args) {
  static const char* name = Up ? "SwigPyIterator_incr" : "SwigPyIterator_decr";
  static const std::string message =
      std::string("Wrong number or type of arguments for overloaded function '") + name +
      "'.\n  Possible C/C++ prototypes are:\n    swig::SwigPyIterator::" +
      (Up ? "incr" : "decr") + "(size_t)\n    swig::SwigPyIterator::" + (Up ? "incr" : "decr") +
      "()\n";
  PyObject* argv[2];
  const Py_ssize_t count = QvPy::py_unpack_args(args, name, 0, 2, argv);
  SequenceIterator* iterator = count >= 1 ? IteratorOf(argv[0]) : nullptr;
  std::size_t n = 1;
  // A failed unpacking or an empty call leaves the iterator null, and argv[1] is read only when
  // two arguments came.
  if (iterator == nullptr || (count == 2 && !StepCount(argv[1], &n))) {
    QvPy::py_raise_or_extend_type_error(message);
    return nullptr;
  }
  SequenceIterator* moved = Up ? iterator->Incr(n) : iterator->Decr(n);
  // A null here is a stop whose StopIteration is already set, so it is passed on as it is.
  return moved == nullptr ? nullptr : Borrowed(moved, argv[0]);
}

// The two iterators of distance and equal, or false with the argument error set.
bool TwoIterators(PyObject* args, const char* name, SequenceIterator** self,
                  SequenceIterator** other) {
  PyObject* argv[2];
  if (QvPy::py_unpack_args(args, name, 2, 2, argv) < 0) return false;
  *self = SelfIterator(argv[0], name, kConstIteratorType);
  if (*self == nullptr) return false;
  *other = IteratorOf(argv[1]);
  if (*other == nullptr) {
    // The last argument marks None apart from an object of a wrong type, as the parameter is a
    // reference.
    QvPy::py_raise_argument_error(QvPy::kTypeError, ArgSite{name, 2, kIteratorRef},
                                  argv[1] == Py_None);
    return false;
  }
  return true;
}

PyObject* Distance(PyObject*, PyObject* args) {
  SequenceIterator *self, *other;
  if (!TwoIterators(args, "SwigPyIterator_distance", &self, &other)) return nullptr;
  // The result is positive when other lies further along: for forward iterators, self at 2 and
  // other at 5 give 3.
  return Measuring([&] { return PyLong_FromLongLong(self->Distance(*other)); });
}

PyObject* Equal(PyObject*, PyObject* args) {
  SequenceIterator *self, *other;
  if (!TwoIterators(args, "SwigPyIterator_equal", &self, &other)) return nullptr;
  return Measuring([&] { return PyBool_FromLong(self->Equal(*other)); });
}

PyObject* Copy(PyObject*, PyObject* object) {
  SequenceIterator* iterator = SelfIterator(object, "SwigPyIterator_copy", kConstIteratorType);
  if (iterator == nullptr) return nullptr;
  // The copy belongs to the new object alone, so moving either iterator leaves the other in place.
  return WrapIterator(iterator->Copy());
}

PyObject* Next(PyObject*, PyObject* object) {
  SequenceIterator* iterator = SelfIterator(object, "SwigPyIterator___next__", kIteratorType);
  if (iterator == nullptr) return nullptr;
  // The value is read before the step, so the caller gets the element being passed. Over three
  // elements, position 2 yields the last one and moves to 3, where the next call stops in Value.
  // PyRef releases the value if the step itself stops.
  PyRef value(iterator->Value());
  if (!value || iterator->Incr(1) == nullptr) return nullptr;
  return value.release();
}

PyObject* Previous(PyObject*, PyObject* object) {
  SequenceIterator* iterator = SelfIterator(object, "SwigPyIterator_previous", kIteratorType);
  // The mirror of Next steps first and reads afterwards: from position 3 a forward iterator moves
  // to 2 and returns element 2.
  if (iterator == nullptr || iterator->Decr(1) == nullptr) return nullptr;
  return iterator->Value();
}

// The signed count of advance and the in-place and binary operators; false with the
// argument error set.
bool SignedCount(PyObject* object, const char* name, std::int64_t* n) {
  const int code = QvPy::py_as_int64(object, n);
  // The conversion's own code chooses the exception raised; argument 2 is fixed, as the count
  // comes second in each caller.
  if (code != 0) QvPy::py_raise_argument_error(code, ArgSite{name, 2, "ptrdiff_t"});
  return code == 0;
}

PyObject* AdvanceEntry(PyObject*, PyObject* args) {
  PyObject* argv[2];
  constexpr const char* kName = "SwigPyIterator_advance";
  if (QvPy::py_unpack_args(args, kName, 2, 2, argv) < 0) return nullptr;
  SequenceIterator* iterator = SelfIterator(argv[0], kName, kIteratorType);
  std::int64_t n = 0;
  if (iterator == nullptr || !SignedCount(argv[1], kName, &n)) return nullptr;
  // With up true a negative count walks back: -2 becomes Decr(2).
  SequenceIterator* moved = Advance(iterator, n, true);
  return moved == nullptr ? nullptr : Borrowed(moved, argv[0]);
}

template <bool Negate>
PyObject* Compare(PyObject*, PyObject* args) {
  PyObject* argv[2];
  constexpr const char* kName = Negate ? "SwigPyIterator___ne__" : "SwigPyIterator___eq__";
  if (QvPy::py_unpack_args(args, kName, 2, 2, argv) < 0) return nullptr;
  SequenceIterator* self = IteratorOf(argv[0]);
  SequenceIterator* other = IteratorOf(argv[1]);
  // NotImplemented lets Python try the other operand, so comparing with an unrelated object raises
  // nothing here. Two iterators of different families do raise, through Measuring.
  if (self == nullptr || other == nullptr) Py_RETURN_NOTIMPLEMENTED;
  // Comparing with Negate inverts the answer for __ne__: equal iterators give true != true, which
  // is False.
  return Measuring([&] { return PyBool_FromLong(self->Equal(*other) != Negate); });
}

// += and -=: the result owns the iterator in place of self. Ownership moves only when the
// step succeeded, so a failed step (a bad count, a stop) leaves self owning its iterator.
template <bool Up>
PyObject* InPlace(PyObject*, PyObject* args) {
  PyObject* argv[2];
  constexpr const char* kName = Up ? "SwigPyIterator___iadd__" : "SwigPyIterator___isub__";
  if (QvPy::py_unpack_args(args, kName, 2, 2, argv) < 0) return nullptr;
  SequenceIterator* iterator = SelfIterator(argv[0], kName, kIteratorType);
  std::int64_t n = 0;
  if (iterator == nullptr || !SignedCount(argv[1], kName, &n)) return nullptr;
  if (Advance(iterator, n, Up) == nullptr) return nullptr;
  void* pointer = nullptr;
  int wasOwned = 0;
  QvPy::SwigPyObject* matched = nullptr;
  // This second conversion is made for its side effect, taking ownership from self; SelfIterator
  // has already shown that the object converts.
  QvPy::py_convert_pointer(argv[0], IteratorRecord(), &pointer, true, &wasOwned, &matched);
  PyObject* result = QvPy::py_wrap_pointer(iterator, IteratorRecord(), wasOwned == 1 ? QvPy::kWrapOwn : 0);
  // No new owner came into being, so self gets its ownership back and the iterator is still freed.
  if (result == nullptr && matched != nullptr) matched->own = wasOwned;
  return result;
}

// + and - with a count: a moved copy. A count that is no int lets Python try the other side.
template <bool Up>
PyObject* Shifted(SequenceIterator* iterator, PyObject* count, const char* name) {
  if (!PyLong_Check(count)) Py_RETURN_NOTIMPLEMENTED;
  std::int64_t n = 0;
  if (!SignedCount(count, name, &n)) return nullptr;
  // The step is made on the copy, so the operand never moves, and the unique_ptr frees the copy if
  // the step stops.
  std::unique_ptr<SequenceIterator> copy(iterator->Copy());
  if (Advance(copy.get(), n, Up) == nullptr) return nullptr;
  // The copy is released here because WrapIterator takes ownership even when it fails.
  return WrapIterator(copy.release());
}

PyObject* Add(PyObject*, PyObject* args) {
  PyObject* argv[2];
  constexpr const char* kName = "SwigPyIterator___add__";
  if (QvPy::py_unpack_args(args, kName, 2, 2, argv) < 0) return nullptr;
  SequenceIterator* iterator = IteratorOf(argv[0]);
  // An operand that is no iterator is declined without an error, unlike in the named entries, as
  // operators follow Python's protocol.
  if (iterator == nullptr) Py_RETURN_NOTIMPLEMENTED;
  return Shifted<true>(iterator, argv[1], kName);
}

PyObject* Subtract(PyObject*, PyObject* args) {
  PyObject* argv[2];
  constexpr const char* kName = "SwigPyIterator___sub__";
  if (QvPy::py_unpack_args(args, kName, 2, 2, argv) < 0) return nullptr;
  SequenceIterator* iterator = IteratorOf(argv[0]);
  if (iterator == nullptr) Py_RETURN_NOTIMPLEMENTED;
  // The iterator form is tried before the count. The distance runs from the right operand to the
  // left, so forward positions 5 - 2 give 3.
  if (SequenceIterator* other = IteratorOf(argv[1])) {
    return Measuring([&] { return PyLong_FromLongLong(other->Distance(*iterator)); });
  }
  return Shifted<false>(iterator, argv[1], kName);
}

// The proxy class is attached to the same record that wraps iterators. The table lists this entry
// as METH_O, so args is the class object itself and not a tuple.
PyObject* Register(PyObject*, PyObject* args) {
  PyObject* argv[1];
  if (QvPy::py_unpack_args(args, "swigregister", 1, 1, argv) < 0) return nullptr;
  return QvPy::py_register_proxy_class(argv[0], IteratorRecord());
}

// Each calling flag must fit its function: METH_O passes the single object directly, METH_VARARGS
// a tuple to unpack. The templated functions appear twice, once for each direction or sense.
constexpr QvPy::Entry kEntries[] = {
    {"delete_SwigPyIterator", &Delete, METH_O, false},
    {"SwigPyIterator_value", &Value, METH_O, false},
    {"SwigPyIterator_incr", &Step<true>, METH_VARARGS, false},
    {"SwigPyIterator_decr", &Step<false>, METH_VARARGS, false},
    {"SwigPyIterator_distance", &Distance, METH_VARARGS, false},
    {"SwigPyIterator_equal", &Equal, METH_VARARGS, false},
    {"SwigPyIterator_copy", &Copy, METH_O, false},
    {"SwigPyIterator___next__", &Next, METH_O, false},
    {"SwigPyIterator_previous", &Previous, METH_O, false},
    {"SwigPyIterator_advance", &AdvanceEntry, METH_VARARGS, false},
    {"SwigPyIterator___eq__", &Compare<false>, METH_VARARGS, false},
    {"SwigPyIterator___ne__", &Compare<true>, METH_VARARGS, false},
    {"SwigPyIterator___iadd__", &InPlace<true>, METH_VARARGS, false},
    {"SwigPyIterator___isub__", &InPlace<false>, METH_VARARGS, false},
    {"SwigPyIterator___add__", &Add, METH_VARARGS, false},
    {"SwigPyIterator___sub__", &Subtract, METH_VARARGS, false},
    {"SwigPyIterator_swigregister", &Register, METH_O, false},
};

}  // namespace

// The view refers to the static table above and stays valid for the whole run.
std::span<const QvPy::Entry> SequenceIteratorEntries() { return kEntries; }

}  // namespace QvFPMethods

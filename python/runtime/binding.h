// Declarative bindings: one line per method-table entry. Calling form, arity message,
// argument conversions and their messages, interpreter-lock release, failure mapping and
// result ownership all follow from the C++ signature of the bound function plus the
// declared type text of each argument after the object.
//
// How to bind
// -----------
// A class, once per module (in the module's type header, at global scope):
//
//     QVPY_CLASS(QvFP::MorganOptions, "QvFP::MorganOptions", "MorganOptions",
//                QvFPTypes::_p_QvFP__MorganOptions);
//
// gives the C++ spelling used in messages ("QvFP::MorganOptions const *"), the Python
// class name that prefixes the entry names, and the class's record in the module's type
// table. Then, in an entry group (a constexpr array the module lists in its method table):
//
//     constexpr auto kMorganOptionsEntries = QvPy::Table(
//         QvPy::ctor<QvFP::MorganOptions>(),                    // new_MorganOptions
//         QvPy::class_entries<QvFP::MorganOptions>(),           // delete_, _swigregister,
//                                                               // _swiginit
//         QvPy::field<&QvFP::MorganOptions::radius, "radius", "std::uint32_t">(),
//         QvPy::method<"Validate", &QvFP::MorganOptions::Validate>());
//
// A method takes one declared type text per parameter after the object:
//
//     QvPy::method<"SetBit", &QvFP::QvFP::SetBit>(QvPy::arg<"std::uint64_t">())
//
// A method a class inherits from a base names the class it is bound for:
//
//     QvPy::inherited<QvFP::QvFPCount, "Spec", &QvFP::QvFPCount::Spec>()
//
// A module function is def<"PythonName", &function, Policy>(args...):
//
//     QvPy::def<"MakeMorganFingerprint", &QvFP::MakeMorganFingerprint, QvPy::NoGil>(
//         QvPy::arg<"QvChem::QvMolBase const &">(), QvPy::arg<"QvFP::MorganOptions const &">())
//
// An overload set is one entry whose candidates are tried in the order given; each
// candidate is a ctor, method, static_method or fn (a module function named by its
// qualified C++ name, for the prototype list):
//
//     QvPy::overload<"new__NativeQvFP">(
//         QvPy::ctor<QvFP::QvFP>(),
//         QvPy::ctor<QvFP::QvFP, QvFP::FingerprintSpec>(QvPy::arg<"QvFP::FingerprintSpec">()),
//         QvPy::ctor<QvFP::QvFP, QvFP::FingerprintSpec, std::vector<std::uint64_t>>(
//             QvPy::arg<"QvFP::FingerprintSpec">(),
//             QvPy::arg<"std::vector< std::uint64_t,std::allocator< std::uint64_t > >">()))
//
// A leading QvPy::Listed<2, 0, 1>{} lists the prototypes of the failure message in another
// order than the one tried. compare<"__eq__">(...) is the same for comparison entries,
// which answer NotImplemented where an overload set raises.
// Constants are IntConstant rows; read-only globals under `cvar` are global<"name", &var>().
//
// What the signature decides
// --------------------------
// Parameters: integers (range by width, TypeError or OverflowError), enumerations (signed
// 32-bit), bool (True or False only), double and float, std::string by value or const&,
// std::vector of uint8_t, uint32_t, uint64_t, int64_t, double or std::string (any iterable of
// fitting items or a wrapped vector; by && a converted one is handed over), molecules
// (QvChem::QvMolBase&: registry, then the companion-class bridge), and bound classes as
// T* (None allowed only with Nullable), const T& / T& (None is a null reference) or T by
// value (copied while the lock is held). Snapshot copies a const T& argument before the
// lock is released. SequenceSelf makes an overload set test a vector-of-numbers object as
// any sequence argument.
// Results: void, bool, numbers, strings, vectors of numbers (tuples); a class by value
// becomes an owning proxy; const T& is copied; T& and T* are views that keep argument 1
// (or KeepAlive<N>) alive; raw element pointers (QVPY_POINTEE) are non-owning wrapped
// pointers; AddressOut gives the address as an int; NewOut takes ownership of a pointer.
// Policies combine with |: NoGil | CopyOut. NoGilFromAtoms<N> releases the lock only
// when the molecule arguments have N atoms or more; smaller calls keep it, because handing
// the lock to another thread and taking it back costs more than they take. SequenceErrors
// maps out_of_range to IndexError and invalid_argument to ValueError; everything else a
// library call throws becomes RuntimeError with its message.
//
// Values in use by a call without the lock
// ----------------------------------------
// A NoGil call marks every library object it reads (its object, class and molecule
// arguments, wrapped vectors) as in use until it has the lock back. While a value is in use,
// a call that could change or free it (a non-const object or argument, delete_<Class>)
// raises RuntimeError instead, in any module of the family. A call that keeps the lock
// marks nothing: no other Python code runs until it returns.

#ifndef QV_PYTHON_RUNTIME_BINDING_H
#define QV_PYTHON_RUNTIME_BINDING_H

#include <algorithm>  // std::max over candidate arities
#include <array>
#include <atomic>  // the lock hand-over hint
#include <chrono>  // how long a returning call spins
#include <cstdint>
#include <functional>  // std::invoke
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "chem/model/mol_base.h"
#include "python/runtime/conversions.h"
#include "python/runtime/fixed_text.h"
#include "python/runtime/message_handler.h"
#include "python/runtime/method_table.h"
#include "python/runtime/molecule_arg.h"
#include "python/runtime/py_api.h"
#include "python/runtime/py_ref.h"
#include "python/runtime/runtime.h"
#include "python/runtime/varlink.h"
#include "python/runtime/wrapped_object.h"
#include "python/toolkit/held_messages.h"
#include "python/toolkit/in_use.h"

namespace QvPy {

// ---------------------------------------------------------------------------------------
// Classes and element types known to a module

template <class T>
struct ClassTraits {
  static constexpr bool kBound = false;
};
// Element types of raw data pointers handed out without ownership.
template <class T>
struct PointeeTraits {
  static constexpr bool kBound = false;
};

#define QVPY_CLASS(CppType, CppName, PythonName, TypeIndex)                    \
  template <>                                                                  \
  struct QvPy::ClassTraits<CppType> {                                          \
    static constexpr bool kBound = true;                                       \
    static constexpr QvPy::FixedText cname{CppName};                           \
    static constexpr QvPy::FixedText pyname{PythonName};                       \
    static QvPy::RegistryType* type() { return QvPy::py_module_type(TypeIndex); } \
  }

#define QVPY_POINTEE(CppType, TypeIndex)                                       \
  template <>                                                                  \
  struct QvPy::PointeeTraits<CppType> {                                        \
    static constexpr bool kBound = true;                                       \
    static QvPy::RegistryType* type() { return QvPy::py_module_type(TypeIndex); } \
  }

template <class T>
concept BoundClass = ClassTraits<std::remove_cv_t<T>>::kBound;

// ---------------------------------------------------------------------------------------
// Policies

enum class ResultMode : unsigned char { Auto, Copy, View, New, NewBare, Address };

struct Policy {
  bool nogil = false;
  bool sequenceErrors = false;
  ResultMode result = ResultMode::Auto;
  int keepAlive = 1;  // the Python argument a view keeps alive; 0 for none
  // With nogil: the lock is released only when the molecule arguments have at least this
  // many atoms together; below it the hand-over of the lock costs more than the call.
  unsigned releaseFromAtoms = 0;

  constexpr Policy operator|(const Policy& other) const {
    Policy merged = *this;
    merged.nogil = nogil || other.nogil;
    merged.sequenceErrors = sequenceErrors || other.sequenceErrors;
    if (other.result != ResultMode::Auto) merged.result = other.result;
    if (other.keepAlive != 1) merged.keepAlive = other.keepAlive;
    merged.releaseFromAtoms = std::max(releaseFromAtoms, other.releaseFromAtoms);
    return merged;
  }
};

inline constexpr Policy NoGil{.nogil = true};
template <unsigned MinAtoms>
inline constexpr Policy NoGilFromAtoms{.nogil = true, .releaseFromAtoms = MinAtoms};
inline constexpr Policy SequenceErrors{.sequenceErrors = true};
inline constexpr Policy CopyOut{.result = ResultMode::Copy};
inline constexpr Policy ViewOut{.result = ResultMode::View};
inline constexpr Policy NewOut{.result = ResultMode::New};
inline constexpr Policy AddressOut{.result = ResultMode::Address};
template <int Position>
inline constexpr Policy KeepAlive{.keepAlive = Position};

// Argument flags.
enum : unsigned {
  Nullable = 1,  // a pointer parameter the library accepts null for
  Snapshot = 2,  // copy a const T& argument before the library call
  // The object of a sequence of numbers or strings, as an overload set tests it: like any
  // sequence argument (a list of fitting items passes), though only a wrapped vector converts.
  SequenceSelf = 4,
  NoneFails = 8,  // a molecule parameter whose overload choice refuses None
};

template <FixedText TypeText, unsigned Flags = 0>
struct ArgSpec {
  static constexpr const char* kText = Text<TypeText>();
  static constexpr unsigned kFlags = Flags;
};
template <FixedText TypeText, unsigned Flags = 0>
constexpr ArgSpec<TypeText, Flags> arg() {
  return {};
}

// Raises RuntimeError and answers true when a call without the lock is using the value.
bool py_refuse_in_use(const void* value, const char* typeText);

// ---------------------------------------------------------------------------------------
// Signatures

template <class... T>
struct TypeList {
  static constexpr std::size_t kSize = sizeof...(T);
};
template <std::size_t I, class List>
struct TypeAt;
template <std::size_t I, class Head, class... Tail>
struct TypeAt<I, TypeList<Head, Tail...>> : TypeAt<I - 1, TypeList<Tail...>> {};
template <class Head, class... Tail>
struct TypeAt<0, TypeList<Head, Tail...>> {
  using type = Head;
};

template <class F>
struct Signature;
template <class R, class... A>
struct Signature<R (*)(A...)> {
  using Ret = R;
  using Self = void;
  using Params = TypeList<A...>;
  static constexpr bool kConst = false;
};
template <class R, class... A>
struct Signature<R (*)(A...) noexcept> : Signature<R (*)(A...)> {};
template <class R, class C, class... A>
struct Signature<R (C::*)(A...)> {
  using Ret = R;
  using Self = C;
  using Params = TypeList<A...>;
  static constexpr bool kConst = false;
};
template <class R, class C, class... A>
struct Signature<R (C::*)(A...) const> {
  using Ret = R;
  using Self = C;
  using Params = TypeList<A...>;
  static constexpr bool kConst = true;
};
template <class R, class C, class... A>
struct Signature<R (C::*)(A...) noexcept> : Signature<R (C::*)(A...)> {};
template <class R, class C, class... A>
struct Signature<R (C::*)(A...) const noexcept> : Signature<R (C::*)(A...) const> {};
// A const& member (one of a pair overloaded on the object's value category) binds as const.
template <class R, class C, class... A>
struct Signature<R (C::*)(A...) const&> : Signature<R (C::*)(A...) const> {};

// Picks one overload of an overloaded C++ name: Select<bool (QvMolBase::*)(const
// std::string&)>(&QvMolBase::SetTitle).
template <class F>
constexpr F Select(F function) {
  return function;
}

template <class T>
inline constexpr bool kDependentFalse = false;

// ---------------------------------------------------------------------------------------
// Argument holders: check() tests without converting (overload choice), load() converts or
// raises the argument message, get() hands the value to the call.

template <class P>
using Bare = std::remove_cvref_t<P>;

template <class P>
concept IntegerParam = std::is_integral_v<Bare<P>> && !std::is_same_v<Bare<P>, bool> &&
                       (!std::is_reference_v<P> || std::is_const_v<std::remove_reference_t<P>>);
template <class P>
concept EnumParam = std::is_enum_v<Bare<P>>;
template <class P>
concept BoolParam = std::is_same_v<Bare<P>, bool>;
template <class P>
concept FloatParam = std::is_floating_point_v<Bare<P>>;
template <class P>
concept StringParam = std::is_same_v<Bare<P>, std::string> &&
                      (!std::is_reference_v<P> || std::is_const_v<std::remove_reference_t<P>>);
// A vector taken by && is the call's own: one converted from an iterable is handed over.
template <class P>
concept NumberVectorParam = kNumberVector<Bare<P>> &&
                            (!std::is_reference_v<P> || std::is_rvalue_reference_v<P> ||
                             std::is_const_v<std::remove_reference_t<P>>);
template <class P>
concept MoleculeParam = std::is_lvalue_reference_v<P> && std::is_same_v<Bare<P>, QvChem::QvMolBase>;
template <class P>
concept PointerParam = std::is_pointer_v<P> && BoundClass<std::remove_pointer_t<P>>;
template <class P>
concept ReferenceParam = std::is_lvalue_reference_v<P> && BoundClass<std::remove_reference_t<P>> &&
                         !MoleculeParam<P> && !NumberVectorParam<P> && !StringParam<P>;
template <class P>
concept ValueParam = !std::is_reference_v<P> && !std::is_pointer_v<P> && BoundClass<P> &&
                     !NumberVectorParam<P> && !StringParam<P>;
template <class P>
concept ObjectParam = std::is_same_v<P, PyObject*>;

template <class P, unsigned Flags>
struct Holder {
  static_assert(kDependentFalse<P>, "no conversion for this parameter type; bind the class "
                                    "with QVPY_CLASS or add a holder");
};

// Numbers and bool: Stored is what the converter fills, Convert(object, out) gives 0 or
// the error code (a null out only tests).
template <class Stored, int (*Convert)(PyObject*, Stored*)>
struct ScalarHolder {
  Stored value{};
  static bool check(PyObject* o) { return Convert(o, nullptr) == 0; }
  bool load(PyObject* o, const ArgSite& site) {
    const int code = Convert(o, &value);
    if (code != 0) py_raise_argument_error(code, site);
    return code == 0;
  }
};

// A finite double beyond the range of a float parameter overflows.
inline int py_as_float_range(PyObject* o, double* out) {
  double v = 0;
  const int code = py_as_double(o, &v);
  if (code != 0) return code;
  constexpr double kMax = std::numeric_limits<float>::max();
  if ((v > kMax || v < -kMax) && v - v == 0) return kOverflowError;
  if (out != nullptr) *out = v;
  return 0;
}

template <class P, unsigned Flags>
  requires IntegerParam<P>
struct Holder<P, Flags> : ScalarHolder<Bare<P>, &py_as_integer<Bare<P>>> {
  Bare<P> get() { return this->value; }
};

// Enumerations take any value of the signed 32-bit range, named or not.
template <class P, unsigned Flags>
  requires EnumParam<P>
struct Holder<P, Flags> : ScalarHolder<std::int32_t, &py_as_integer<std::int32_t>> {
  Bare<P> get() { return static_cast<Bare<P>>(this->value); }
};

template <class P, unsigned Flags>
  requires BoolParam<P>
struct Holder<P, Flags> : ScalarHolder<bool, &py_as_bool> {
  bool get() { return this->value; }
};

template <class P, unsigned Flags>
  requires FloatParam<P>
struct Holder<P, Flags>
    : ScalarHolder<double, std::is_same_v<Bare<P>, float> ? &py_as_float_range : &py_as_double> {
  Bare<P> get() { return static_cast<Bare<P>>(this->value); }
};

template <class P, unsigned Flags>
  requires StringParam<P>
struct Holder<P, Flags> {
  StringArg value;
  static bool check(PyObject* o) { return py_is_std_string(o); }
  bool load(PyObject* o, const ArgSite& site) {
    const int code = py_as_std_string(o, &value);
    if (code != 0 || value.value == nullptr) {
      // None is a null reference for std::string const &, a plain mismatch by value.
      const bool nullReference = code == 0 && std::is_reference_v<P>;
      py_raise_argument_error(code != 0 ? code : kTypeError, site, nullReference);
      return false;
    }
    return true;
  }
  decltype(auto) get() {
    if constexpr (std::is_reference_v<P>) {
      return static_cast<const std::string&>(*value.value);
    } else {
      return std::string(*value.value);
    }
  }
};

template <class P, unsigned Flags>
  requires NumberVectorParam<P>
struct Holder<P, Flags> {
  using Vector = Bare<P>;
  using Element = typename Vector::value_type;
  Vector* value = nullptr;
  std::unique_ptr<Vector> made;  // a vector converted from an iterable, freed after the call
  const void* key() const { return made ? nullptr : value; }
  static bool check(PyObject* o) { return py_to_vector<Element>(o, nullptr) == 0; }
  bool load(PyObject* o, const ArgSite& site) {
    const int code = py_to_vector<Element>(o, &value);
    if (code == kNewObject) made.reset(value);
    if (code < 0 || value == nullptr) {
      py_raise_argument_error(kTypeError, site, code >= 0 && std::is_reference_v<P>);
      return false;
    }
    return true;
  }
  decltype(auto) get() {
    if constexpr (std::is_rvalue_reference_v<P>) {
      if (!made) made = std::make_unique<Vector>(*value);
      return static_cast<Vector&&>(*made);
    } else if constexpr (std::is_reference_v<P>) {
      return static_cast<const Vector&>(*value);
    } else {
      return made ? Vector(std::move(*made)) : Vector(*value);
    }
  }
};

template <class P, unsigned Flags>
  requires MoleculeParam<P>
struct Holder<P, Flags> {
  QvChem::QvMolBase* value = nullptr;
  static constexpr bool kChanges = !std::is_const_v<std::remove_reference_t<P>>;
  static bool check(PyObject* o) {
    if ((Flags & NoneFails) != 0 && o == Py_None) return false;
    return py_is_molecule(o, ClassTraits<Bare<P>>::type());
  }
  bool load(PyObject* o, const ArgSite&) {
    value = py_as_molecule(o, ClassTraits<Bare<P>>::type());
    if (value != nullptr && kChanges && py_refuse_in_use(value, "QvChem::QvMolBase")) {
      value = nullptr;
    }
    return value != nullptr;
  }
  const void* key() const { return value; }
  unsigned atoms() const { return value->NumAtoms(); }
  P get() { return *value; }
};

template <class P, unsigned Flags>
  requires PointerParam<P>
struct Holder<P, Flags> {
  using Class = std::remove_cv_t<std::remove_pointer_t<P>>;
  Class* value = nullptr;
  static bool check(PyObject* o) {
    if constexpr ((Flags & SequenceSelf) != 0 && kNumberVector<Class>) {
      return py_to_vector<typename Class::value_type>(o, nullptr) == 0;
    } else {
      return py_can_convert_pointer(o, ClassTraits<Class>::type());
    }
  }
  bool load(PyObject* o, const ArgSite& site) {
    void* pointer = nullptr;
    const int code = py_convert_pointer(o, ClassTraits<Class>::type(), &pointer);
    // A null pointer reaches the library only where it is declared to accept one.
    if (code != 0 || (pointer == nullptr && (Flags & Nullable) == 0)) {
      py_raise_argument_error(code != 0 ? code : kTypeError, site);
      return false;
    }
    if (!std::is_const_v<std::remove_pointer_t<P>> &&
        py_refuse_in_use(pointer, ClassTraits<Class>::cname.text)) {
      return false;
    }
    value = static_cast<Class*>(pointer);
    return true;
  }
  P get() { return value; }
  const void* key() const { return value; }
};

// A class object the call reads through a reference or copies by value: None and a
// wrapped null are null references.
template <class Class>
struct ClassArg {
  static bool check(PyObject* o) {
    return o != Py_None && py_can_convert_pointer(o, ClassTraits<Class>::type());
  }
  static Class* load_pointer(PyObject* o, const ArgSite& site) {
    void* pointer = nullptr;
    const int code = py_convert_pointer(o, ClassTraits<Class>::type(), &pointer);
    if (code != 0 || pointer == nullptr) {
      py_raise_argument_error(code != 0 ? code : kTypeError, site, code == 0);
      return nullptr;
    }
    return static_cast<Class*>(pointer);
  }
};

template <class P, unsigned Flags>
  requires ReferenceParam<P>
struct Holder<P, Flags> : ClassArg<std::remove_cv_t<std::remove_reference_t<P>>> {
  using Class = std::remove_cv_t<std::remove_reference_t<P>>;
  static constexpr bool kSnapshot =
      (Flags & Snapshot) != 0 && std::is_const_v<std::remove_reference_t<P>>;
  Class* value = nullptr;
  std::optional<Class> copy;
  bool load(PyObject* o, const ArgSite& site) {
    value = this->load_pointer(o, site);
    if (value == nullptr) return false;
    if (!std::is_const_v<std::remove_reference_t<P>> &&
        py_refuse_in_use(value, ClassTraits<Class>::cname.text)) {
      return false;
    }
    if constexpr (kSnapshot) copy.emplace(*value);
    return true;
  }
  // A snapshot is the call's own copy: the caller's object is free again at once.
  const void* key() const { return kSnapshot ? nullptr : value; }
  P get() {
    if constexpr (kSnapshot) {
      return *copy;
    } else {
      return *value;
    }
  }
};

template <class P, unsigned Flags>
  requires ValueParam<P>
struct Holder<P, Flags> : ClassArg<std::remove_cv_t<P>> {
  using Class = std::remove_cv_t<P>;
  std::optional<Class> value;  // copied while the lock is held, moved into the call
  bool load(PyObject* o, const ArgSite& site) {
    const Class* pointer = this->load_pointer(o, site);
    if (pointer == nullptr) return false;
    value.emplace(*pointer);
    return true;
  }
  Class get() { return std::move(*value); }
};

// A raw element buffer (double *): None is the null pointer, otherwise only a wrapped pointer
// of exactly that element type. The read-only pointers a row hands out have a type of their
// own, so no writing parameter takes them.
template <class P>
concept ElementPointerParam = std::is_pointer_v<P> && !BoundClass<std::remove_pointer_t<P>> &&
                              !std::is_const_v<std::remove_pointer_t<P>> &&
                              PointeeTraits<std::remove_pointer_t<P>>::kBound;

template <class P, unsigned Flags>
  requires ElementPointerParam<P>
struct Holder<P, Flags> {
  using Element = std::remove_pointer_t<P>;
  Element* value = nullptr;
  static bool check(PyObject* o) {
    return o == Py_None || py_can_convert_pointer(o, PointeeTraits<Element>::type());
  }
  bool load(PyObject* o, const ArgSite& site) {
    void* pointer = nullptr;
    const int code = py_convert_pointer(o, PointeeTraits<Element>::type(), &pointer);
    if (code != 0) {
      py_raise_argument_error(code, site);
      return false;
    }
    value = static_cast<Element*>(pointer);
    return true;
  }
  P get() { return value; }
};

// A read-only element buffer (double const *): None, a writable pointer of the element type,
// or a read-only one where the element type has a type of its own for those.
template <class P>
concept ConstElementPointerParam =
    std::is_pointer_v<P> && std::is_const_v<std::remove_pointer_t<P>> &&
    !BoundClass<std::remove_cv_t<std::remove_pointer_t<P>>> &&
    PointeeTraits<std::remove_cv_t<std::remove_pointer_t<P>>>::kBound;

template <class P, unsigned Flags>
  requires ConstElementPointerParam<P>
struct Holder<P, Flags> {
  using Element = std::remove_cv_t<std::remove_pointer_t<P>>;
  static constexpr bool kConstType = PointeeTraits<const Element>::kBound;
  const Element* value = nullptr;
  static RegistryType* ConstType() {
    if constexpr (kConstType) {
      return PointeeTraits<const Element>::type();
    } else {
      return nullptr;
    }
  }
  static bool check(PyObject* o) {
    return o == Py_None || py_can_convert_pointer(o, PointeeTraits<Element>::type()) ||
           (kConstType && py_can_convert_pointer(o, ConstType()));
  }
  bool load(PyObject* o, const ArgSite& site) {
    void* pointer = nullptr;
    int code = py_convert_pointer(o, PointeeTraits<Element>::type(), &pointer);
    if (code != 0 && kConstType) code = py_convert_pointer(o, ConstType(), &pointer);
    if (code != 0) {
      py_raise_argument_error(code, site);
      return false;
    }
    value = static_cast<const Element*>(pointer);
    return true;
  }
  P get() { return value; }
};

// A Python sequence of molecules, converted while the lock is held. Every item stays
// referenced, and its molecule marked in use, until the call is over, so no other thread
// can change or free one while workers read it.
template <class P>
concept MoleculeSequenceParam =
    std::is_same_v<Bare<P>, std::vector<const QvChem::QvMolBase*>> &&
    (!std::is_reference_v<P> || std::is_const_v<std::remove_reference_t<P>>);

inline constexpr const char* kMoleculeSequenceMessage =
    "Expected a sequence of QvMolBase-derived objects.";

template <class P, unsigned Flags>
  requires MoleculeSequenceParam<P>
struct Holder<P, Flags> {
  std::vector<const QvChem::QvMolBase*> value;
  std::vector<PyRef> items;
  Holder() = default;
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;
  ~Holder() {
    for (const QvChem::QvMolBase* mol : value) py_in_use_release(mol);
  }
  static bool check(PyObject* o) { return PySequence_Check(o) == 1; }
  bool load(PyObject* o, const ArgSite&) {
    if (PySequence_Check(o) != 1) {
      PyErr_SetString(PyExc_TypeError, kMoleculeSequenceMessage);
      return false;
    }
    const Py_ssize_t count = PySequence_Size(o);
    if (count < 0) return false;
    if (static_cast<unsigned long long>(count) > 2305843009213693951ULL) {
      PyErr_SetString(PyExc_ValueError, "Molecule sequence is too large.");
      return false;
    }
    try {
      items.reserve(static_cast<std::size_t>(count));
      value.reserve(static_cast<std::size_t>(count));
    } catch (const std::exception& e) {
      PyErr_SetString(PyExc_MemoryError, e.what());
      return false;
    }
    for (Py_ssize_t i = 0; i < count; ++i) {
      PyRef item(PySequence_GetItem(o, i));
      if (!item) return false;
      using Molecule = std::remove_cv_t<std::remove_pointer_t<typename Bare<P>::value_type>>;
      QvChem::QvMolBase* mol = item.get() == Py_None
                                   ? nullptr
                                   : py_as_molecule(item.get(), ClassTraits<Molecule>::type());
      if (mol == nullptr) {
        PyErr_Clear();
        PyErr_SetString(PyExc_TypeError, kMoleculeSequenceMessage);
        return false;
      }
      items.push_back(std::move(item));
      py_in_use_acquire(mol);
      value.push_back(mol);
    }
    return true;
  }
  const std::vector<const QvChem::QvMolBase*>& get() { return value; }
};

template <class P, unsigned Flags>
  requires ObjectParam<P>
struct Holder<P, Flags> {
  PyObject* value = nullptr;
  static bool check(PyObject*) { return true; }
  bool load(PyObject* o, const ArgSite&) {
    value = o;
    return true;
  }
  PyObject* get() { return value; }
};

// The object of a method: a pointer whose object the call uses, so None and null fail.
// Changes refuses an object in use by a call without the lock.
template <class C, bool Const, bool Changes = !Const>
struct SelfHolder {
  C* value = nullptr;
  static bool check(PyObject* o) { return py_can_convert_pointer(o, ClassTraits<C>::type()); }
  bool load(PyObject* o, const ArgSite& site) {
    void* pointer = nullptr;
    const int code = py_convert_pointer(o, ClassTraits<C>::type(), &pointer);
    if (code != 0 || pointer == nullptr) {
      py_raise_argument_error(code != 0 ? code : kTypeError, site);
      return false;
    }
    if (Changes && py_refuse_in_use(pointer, ClassTraits<C>::cname.text)) return false;
    value = static_cast<C*>(pointer);
    return true;
  }
  std::conditional_t<Const, const C*, C*> get() { return value; }
  const void* key() const { return value; }
};

// The library objects a call without the lock reads, marked in use while it runs.
template <class H>
const void* InUseKey(const H& holder) {
  if constexpr (requires { holder.key(); }) {
    return holder.key();
  } else {
    return nullptr;
  }
}

template <std::size_t N>
struct InUseScope {
  std::array<const void*, N> values{};
  template <class... H>
  explicit InUseScope(const H&... holders) : values{InUseKey(holders)...} {
    for (const void* value : values) {
      if (value != nullptr) py_in_use_acquire(value);
    }
  }
  InUseScope(const InUseScope&) = delete;
  InUseScope& operator=(const InUseScope&) = delete;
  ~InUseScope() {
    for (const void* value : values) {
      if (value != nullptr) py_in_use_release(value);
    }
  }
};

// The atoms of the molecules a call reads, to weigh whether releasing the lock pays.
template <class H>
unsigned MoleculeAtoms(const H& holder) {
  if constexpr (requires { holder.atoms(); }) {
    return holder.atoms();
  } else {
    return 0;
  }
}

template <Policy P, class... H>
bool ReleasesLock(const H&... holders) {
  if constexpr (P.releaseFromAtoms == 0) {
    return true;
  } else {
    return (MoleculeAtoms(holders) + ... + 0u) >= P.releaseFromAtoms;
  }
}

// The same policy with the lock kept for the call.
template <Policy P>
inline constexpr Policy kLockHeld = [] {
  Policy held = P;
  held.nogil = false;
  return held;
}();

template <class C, bool Const>
constexpr auto SelfText() {
  if constexpr (Const) {
    return ClassTraits<C>::cname + " const *";
  } else {
    return ClassTraits<C>::cname + " *";
  }
}

// ---------------------------------------------------------------------------------------
// Results

void py_raise_library_error(PyObject* type, const char* message);

// While a library call runs, its messages wait on this thread: writing them through
// sys.stderr could run Python code that changes or frees what the call is using. They go
// out when the call is over and the thread has the lock.
struct LibraryCallScope {
  LibraryCallScope() { py_mark_library_call(true); }
  LibraryCallScope(const LibraryCallScope&) = delete;
  LibraryCallScope& operator=(const LibraryCallScope&) = delete;
  ~LibraryCallScope() {
    py_mark_library_call(false);
    if (py_messages_waiting()) py_write_waiting_messages();
  }
};

template <bool Release>
struct GilScope : LibraryCallScope {};
// The base's messages are written after the lock is back.
inline std::atomic<bool>& LockRetaken() {
  static std::atomic<bool>& flag = py_lock_retaken_flag();
  return flag;
}

// Sleeping in the interpreter lock and being woken costs a system call and a scheduler
// round trip on each side. A thread back from its call while another one that came back
// before it holds the lock spins a little: that thread lets go at its next call, usually
// within microseconds, and the lock is then free to take without sleeping.
inline void WaitBrieflyForLock() {
  std::atomic<bool>& taken = LockRetaken();
  bool expected = false;
  if (taken.compare_exchange_strong(expected, true, std::memory_order_acquire)) return;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::microseconds(20);
  do {
    for (int i = 0; i < 32; ++i) {
#if defined(__x86_64__) || defined(__i386__)
      __builtin_ia32_pause();  // lets the sibling hardware thread run while this one spins
#endif
    }
    expected = false;
    if (!taken.load(std::memory_order_relaxed) &&
        taken.compare_exchange_strong(expected, true, std::memory_order_acquire)) {
      return;
    }
  } while (std::chrono::steady_clock::now() < deadline);
}

template <>
struct GilScope<true> : LibraryCallScope {
  PyThreadState* state;
  GilScope() {
    LockRetaken().store(false, std::memory_order_release);
    state = PyEval_SaveThread();
  }
  ~GilScope() {
    WaitBrieflyForLock();
    PyEval_RestoreThread(state);
    LockRetaken().store(true, std::memory_order_relaxed);
  }
};

template <class T>
PyObject* WrapNewCopy(T&& value, int flags = kWrapOwn) {
  using Class = std::remove_cvref_t<T>;
  auto* copy = new Class(std::forward<T>(value));
  PyObject* result = py_wrap_pointer(copy, ClassTraits<Class>::type(), flags);
  if (result == nullptr) delete copy;
  return result;
}

inline PyObject* KeepOwnerAlive(PyObject* result, int keepAlive, PyObject* const* argv,
                                Py_ssize_t argc) {
  if (result == nullptr || keepAlive < 1 || keepAlive > argc) return result;
  if (!py_keep_alive(result, argv[keepAlive - 1])) {
    Py_DECREF(result);
    return nullptr;
  }
  return result;
}

// The Python value of a call's result, made with the interpreter lock held.
template <Policy P, class R, class V>
PyObject* ToPython(V&& value, PyObject* const* argv, Py_ssize_t argc) {
  using D = std::remove_cvref_t<R>;
  if constexpr (std::is_same_v<D, bool>) {
    return PyBool_FromLong(value ? 1 : 0);
  } else if constexpr (std::is_enum_v<D>) {
    return PyLong_FromLong(static_cast<long>(value));
  } else if constexpr (std::is_integral_v<D>) {
    if constexpr (std::is_signed_v<D>) {
      return PyLong_FromLongLong(static_cast<long long>(value));
    } else {
      return PyLong_FromUnsignedLongLong(static_cast<unsigned long long>(value));
    }
  } else if constexpr (std::is_floating_point_v<D>) {
    return PyFloat_FromDouble(static_cast<double>(value));
  } else if constexpr (std::is_same_v<D, std::string>) {
    return py_from_std_string(value);
  } else if constexpr (std::is_same_v<D, const char*> || std::is_same_v<D, char*>) {
    if (value == nullptr) Py_RETURN_NONE;
    return py_from_chars(value, std::char_traits<char>::length(value));
  } else if constexpr (kNumberVector<D> && P.result != ResultMode::View) {
    return vector_to_py_tuple(value);
  } else if constexpr (std::is_same_v<D, PyObject*>) {
    return value;
  } else if constexpr (std::is_pointer_v<D>) {
    using T = std::remove_cv_t<std::remove_pointer_t<D>>;
    void* pointer = const_cast<T*>(value);
    if constexpr (P.result == ResultMode::Address) {
      return PyLong_FromUnsignedLongLong(reinterpret_cast<std::uintptr_t>(pointer));
    } else if constexpr (BoundClass<T>) {
      if constexpr (P.result == ResultMode::New || P.result == ResultMode::NewBare) {
        const int flags = kWrapOwn | (P.result == ResultMode::NewBare ? kWrapNoProxy : 0);
        PyObject* result = py_wrap_pointer(pointer, ClassTraits<T>::type(), flags);
        if (result == nullptr) delete value;
        return result;
      } else if constexpr (P.result == ResultMode::Copy) {
        if (value == nullptr) Py_RETURN_NONE;
        return WrapNewCopy(*value);
      } else {
        return KeepOwnerAlive(py_wrap_pointer(pointer, ClassTraits<T>::type(), 0), P.keepAlive,
                              argv, argc);
      }
    } else if constexpr (PointeeTraits<std::remove_pointer_t<D>>::kBound) {
      // An element type bound const: its read-only pointers are a type of their own.
      return KeepOwnerAlive(
          py_wrap_pointer(pointer, PointeeTraits<std::remove_pointer_t<D>>::type(), 0),
          P.keepAlive, argv, argc);
    } else if constexpr (PointeeTraits<T>::kBound) {
      return KeepOwnerAlive(py_wrap_pointer(pointer, PointeeTraits<T>::type(), 0), P.keepAlive,
                            argv, argc);
    } else {
      static_assert(kDependentFalse<R>, "pointer result of a type that is not bound");
    }
  } else if constexpr (std::is_lvalue_reference_v<R> && BoundClass<D>) {
    // Python cannot keep a const view const, so const results are copies by default.
    constexpr bool kCopy = P.result == ResultMode::Copy ||
                           (P.result == ResultMode::Auto &&
                            std::is_const_v<std::remove_reference_t<R>>);
    if constexpr (kCopy) {
      return WrapNewCopy(value);
    } else {
      return KeepOwnerAlive(py_wrap_pointer(const_cast<D*>(&value), ClassTraits<D>::type(), 0),
                            P.keepAlive, argv, argc);
    }
  } else if constexpr (BoundClass<D>) {
    return WrapNewCopy(std::forward<V>(value));
  } else {
    static_assert(kDependentFalse<R>, "no Python form for this result type");
  }
}

// Runs the library call inside the failure guard, releasing the lock when the policy says
// so; the result is turned into Python after the lock is taken back.
template <Policy P, class R, class Call>
PyObject* GuardedCall(Call&& call, PyObject* const* argv, Py_ssize_t argc) {
  try {
    if constexpr (std::is_void_v<R>) {
      {
        [[maybe_unused]] GilScope<P.nogil> unlocked;
        call();
      }
      Py_RETURN_NONE;
    } else if constexpr (std::is_reference_v<R>) {
      std::remove_reference_t<R>* result;
      {
        [[maybe_unused]] GilScope<P.nogil> unlocked;
        result = &call();
      }
      return ToPython<P, R>(*result, argv, argc);
    } else {
      std::optional<R> result;
      {
        [[maybe_unused]] GilScope<P.nogil> unlocked;
        result.emplace(call());
      }
      return ToPython<P, R>(std::move(*result), argv, argc);
    }
  } catch (const std::out_of_range& e) {
    py_raise_library_error(P.sequenceErrors ? PyExc_IndexError : PyExc_RuntimeError, e.what());
  } catch (const std::invalid_argument& e) {
    py_raise_library_error(P.sequenceErrors ? PyExc_ValueError : PyExc_RuntimeError, e.what());
  } catch (const std::exception& e) {
    py_raise_library_error(PyExc_RuntimeError, e.what());
  } catch (...) {
    py_raise_library_error(PyExc_RuntimeError, "Unknown C++ exception");
  }
  return nullptr;
}

// ---------------------------------------------------------------------------------------
// A bound function: what every entry form and every overload candidate is made of.

// The short name of a class ("QvFP" of "QvFP::QvFP", "vector" of "std::vector< T >"), the
// constructor's name in prototypes.
template <class C>
std::string ConstructorName() {
  const char* full = ClassTraits<C>::cname.text;
  const char* last = full;
  int depth = 0;
  for (const char* p = full; *p != '\0'; ++p) {
    if (*p == '<') ++depth;
    if (*p == '>') --depth;
    if (depth == 0 && p[0] == ':' && p[1] == ':') last = p + 2;
  }
  const char* end = last;
  while (*end != '\0' && *end != '<' && *end != ' ') ++end;
  return std::string(last, end);
}

template <class T, class... A>
T* Construct(A... args) {
  return new T(std::forward<A>(args)...);
}

// Kind of prototype text a candidate shows in the overload message.
enum class ProtoKind { Function, Method, Constructor };

// A method a class inherits is bound with the class as its owner: the object converts as
// the owner, and the call reaches the base's member through it.
template <class Declared, class Owner>
using BoundSelf = std::conditional_t<!std::is_void_v<Declared> && !std::is_void_v<Owner> &&
                                         std::is_base_of_v<Declared, Owner>,
                                     Owner, Declared>;

template <auto Fn, Policy P, FixedText ProtoName, ProtoKind Kind, class Owner, class... Specs>
struct Bound {
  using S = Signature<decltype(Fn)>;
  using Ret = typename S::Ret;
  using Self = BoundSelf<typename S::Self, Owner>;
  using Params = typename S::Params;
  static constexpr bool kHasSelf = !std::is_void_v<Self>;
  static constexpr int kParams = static_cast<int>(Params::kSize);
  static constexpr int kArity = kParams + (kHasSelf ? 1 : 0);
  static constexpr bool kReleasesGil = P.nogil;
  static_assert(kParams == static_cast<int>(sizeof...(Specs)),
                "declare one type text with arg<...>() per parameter after the object");

  template <std::size_t I>
  using Param = typename TypeAt<I, Params>::type;
  template <std::size_t I>
  using Spec = typename TypeAt<I, TypeList<Specs...>>::type;

  // Positions where an overload check reads a sequence: a one-shot iterable given there is
  // turned into a tuple first, so the check does not use up what the call converts.
  static constexpr unsigned SequenceMask() {
    return SequenceMaskOf(std::make_index_sequence<sizeof...(Specs)>());
  }

  static bool Check(PyObject* const* argv) {
    return CheckAll(argv, std::make_index_sequence<sizeof...(Specs)>());
  }

  static PyObject* Invoke(const char* name, PyObject* const* argv, Py_ssize_t argc) {
    return InvokeAll(name, argv, argc, std::make_index_sequence<sizeof...(Specs)>());
  }

  static std::string Prototype() {
    std::string text;
    if constexpr (Kind == ProtoKind::Constructor) {
      text = std::string(ClassTraits<Owner>::cname.text) + "::" + ConstructorName<Owner>();
    } else if constexpr (Kind == ProtoKind::Method) {
      text = std::string(ClassTraits<Owner>::cname.text) + "::" + ProtoName.text;
    } else {
      text = ProtoName.text;
    }
    text += "(";
    const char* texts[] = {Specs::kText..., nullptr};
    for (std::size_t i = 0; i < sizeof...(Specs); ++i) {
      if (i != 0) text += ",";
      text += texts[i];
    }
    text += ")";
    if constexpr (S::kConst) text += " const";
    return text;
  }

 private:
  template <std::size_t... I>
  static constexpr unsigned SequenceMaskOf(std::index_sequence<I...>) {
    constexpr unsigned base = kHasSelf ? 1 : 0;
    return (((NumberVectorParam<Param<I>> || (Spec<I>::kFlags & SequenceSelf) != 0)
                 ? (1u << (base + I))
                 : 0u) |
            ... | 0u);
  }

  template <std::size_t... I>
  static bool CheckAll(PyObject* const* argv, std::index_sequence<I...>) {
    constexpr std::size_t base = kHasSelf ? 1 : 0;
    if constexpr (kHasSelf) {
      if (!SelfHolder<Self, S::kConst>::check(argv[0])) return false;
    }
    return (Holder<Param<I>, Spec<I>::kFlags>::check(argv[base + I]) && ...);
  }

  template <std::size_t... I>
  static PyObject* InvokeAll(const char* name, PyObject* const* argv, Py_ssize_t argc,
                             std::index_sequence<I...>) {
    constexpr int base = kHasSelf ? 1 : 0;
    try {
      std::tuple<Holder<Param<I>, Spec<I>::kFlags>...> holders;
      if constexpr (kHasSelf) {
        SelfHolder<Self, S::kConst> self;
        static constexpr auto kSelfText = SelfText<Self, S::kConst>();
        if (!self.load(argv[0], ArgSite{name, 1, StaticText<kSelfText>::kValue.text})) {
          return nullptr;
        }
        if (!(std::get<I>(holders).load(
                  argv[base + I], ArgSite{name, static_cast<int>(base + I + 1), Spec<I>::kText}) &&
              ...)) {
          return nullptr;
        }
        if constexpr (P.nogil) {
          auto call = [&]() -> Ret {
            return std::invoke(Fn, self.get(), std::get<I>(holders).get()...);
          };
          if (!ReleasesLock<P>(std::get<I>(holders)...)) {
            return GuardedCall<kLockHeld<P>, Ret>(call, argv, argc);
          }
          InUseScope<sizeof...(I) + 1> inUse(self, std::get<I>(holders)...);
          return GuardedCall<P, Ret>(call, argv, argc);
        } else {
          return GuardedCall<P, Ret>(
              [&]() -> Ret { return std::invoke(Fn, self.get(), std::get<I>(holders).get()...); },
              argv, argc);
        }
      } else {
        if (!(std::get<I>(holders).load(
                  argv[base + I], ArgSite{name, static_cast<int>(base + I + 1), Spec<I>::kText}) &&
              ...)) {
          return nullptr;
        }
        if constexpr (P.nogil) {
          auto call = [&]() -> Ret { return std::invoke(Fn, std::get<I>(holders).get()...); };
          if (!ReleasesLock<P>(std::get<I>(holders)...)) {
            return GuardedCall<kLockHeld<P>, Ret>(call, argv, argc);
          }
          InUseScope<sizeof...(I)> inUse(std::get<I>(holders)...);
          return GuardedCall<P, Ret>(call, argv, argc);
        } else {
          return GuardedCall<P, Ret>(
              [&]() -> Ret { return std::invoke(Fn, std::get<I>(holders).get()...); }, argv, argc);
        }
      }
    } catch (const std::exception& e) {  // a conversion that ran out of memory
      py_raise_library_error(PyExc_RuntimeError, e.what());
      return nullptr;
    }
  }
};

// The entry function of a bound function under its own name: the calling form follows
// from the Python arity.
template <FixedText Name, class B>
struct EntryPoint {
  static constexpr int kArity = B::kArity;
  static constexpr int kFlags = kArity == 0 ? METH_NOARGS : kArity == 1 ? METH_O : METH_VARARGS;

  static PyObject* Call(PyObject*, PyObject* args) {
    if constexpr (kArity == 0) {
      return B::Invoke(Name.text, nullptr, 0);
    } else if constexpr (kArity == 1) {
      PyObject* argv[1] = {args};
      return B::Invoke(Name.text, argv, 1);
    } else {
      PyObject* argv[kArity];
      if (py_unpack_args(args, Name.text, kArity, kArity, argv) < 0) return nullptr;
      return B::Invoke(Name.text, argv, kArity);
    }
  }
};

// A declaration: a bound function with the name of its entry.
template <FixedText Name, class B>
struct Declared {
  using Binding = B;
  static constexpr auto kName = Name;
  static constexpr std::array<Entry, 1> Entries() {
    return {Entry{StaticText<Name>::kValue.text, &EntryPoint<Name, B>::Call,
                  EntryPoint<Name, B>::kFlags, B::kReleasesGil}};
  }
};

// A module function: def<"PythonName", &function, Policy>(arg<...>()...).
template <FixedText Name, auto Fn, Policy P = Policy{}, class... Specs>
constexpr auto def(Specs...) {
  return Declared<Name, Bound<Fn, P, Name, ProtoKind::Function, void, Specs...>>{};
}

// A module function as an overload candidate, shown by its qualified C++ name.
template <FixedText QualifiedName, auto Fn, Policy P = Policy{}, class... Specs>
constexpr auto fn(Specs...) {
  return Declared<QualifiedName, Bound<Fn, P, QualifiedName, ProtoKind::Function, void, Specs...>>{};
}

// A method: entry "<Class>_<Name>".
template <FixedText Name, auto Fn, Policy P = Policy{}, class... Specs>
constexpr auto method(Specs...) {
  using C = typename Signature<decltype(Fn)>::Self;
  static_assert(!std::is_void_v<C>, "method<> takes a member function; use static_method<>");
  constexpr auto kEntryName = ClassTraits<C>::pyname + "_" + Name;
  return Declared<kEntryName, Bound<Fn, P, Name, ProtoKind::Method, C, Specs...>>{};
}

// A method class C inherits from a base: entry "<C>_<Name>", the object a C.
//     inherited<QvFP::QvFPCount, "Spec", &QvFP::QvFPCount::Spec>()
template <class C, FixedText Name, auto Fn, Policy P = Policy{}, class... Specs>
constexpr auto inherited(Specs...) {
  static_assert(std::is_base_of_v<typename Signature<decltype(Fn)>::Self, C>);
  constexpr auto kEntryName = ClassTraits<C>::pyname + "_" + Name;
  return Declared<kEntryName, Bound<Fn, P, Name, ProtoKind::Method, C, Specs...>>{};
}

// A static member function: entry "<Class>_<Name>", no object argument.
template <class C, FixedText Name, auto Fn, Policy P = Policy{}, class... Specs>
constexpr auto static_method(Specs...) {
  constexpr auto kEntryName = ClassTraits<C>::pyname + "_" + Name;
  return Declared<kEntryName, Bound<Fn, P, Name, ProtoKind::Method, C, Specs...>>{};
}

// A constructor: entry "new_<Class>", a bare owning wrapped object for "<Class>_swiginit".
template <class T, class... A, class... Specs>
constexpr auto ctor(Specs...) {
  constexpr auto kEntryName = FixedText("new_") + ClassTraits<T>::pyname;
  constexpr Policy kPolicy{.result = ResultMode::NewBare};
  return Declared<kEntryName,
                  Bound<&Construct<T, A...>, kPolicy, kEntryName, ProtoKind::Constructor, T,
                        Specs...>>{};
}

// ---------------------------------------------------------------------------------------
// Class entries: delete_<Class>, <Class>_swigregister, <Class>_swiginit

template <class T>
struct ClassEntryPoints {
  static constexpr auto kDeleteName = FixedText("delete_") + ClassTraits<T>::pyname;
  static constexpr auto kRegisterName = ClassTraits<T>::pyname + "_swigregister";
  static constexpr auto kInitName = ClassTraits<T>::pyname + "_swiginit";
  static constexpr auto kSelfText = ClassTraits<T>::cname + " *";

  // Destroys only a value its object owns: a view into another object is left alone.
  static PyObject* Delete(PyObject*, PyObject* object) {
    if (object == Py_None) Py_RETURN_NONE;
    void* pointer = nullptr;
    int wasOwned = 0;
    SwigPyObject* matched = nullptr;
    const int code =
        py_convert_pointer(object, ClassTraits<T>::type(), &pointer, true, &wasOwned, &matched);
    if (code != 0) {
      py_raise_argument_error(code, ArgSite{kDeleteName.text, 1, kSelfText.text});
      return nullptr;
    }
    if (wasOwned == 1 && pointer != nullptr) {
      if (py_refuse_in_use(pointer, ClassTraits<T>::cname.text)) {
        matched->own = 1;  // the object keeps the value it could not give up
        return nullptr;
      }
      matched->ptr = nullptr;  // later calls through this object see a null, not freed memory
      delete static_cast<T*>(pointer);
    }
    Py_RETURN_NONE;
  }

  static PyObject* Register(PyObject*, PyObject* args) {
    PyObject* argv[1];
    if (py_unpack_args(args, "swigregister", 1, 1, argv) < 0) return nullptr;
    PyObject* result = py_register_proxy_class(argv[0], ClassTraits<T>::type());
    if (result != nullptr && !py_set_copier(argv[0], &kCopier)) Py_CLEAR(result);
    return result;
  }

  // copy.copy and copy.deepcopy give a new value made by the C++ copy constructor.
  static void* CopyValue(const void* value) {
    if constexpr (std::is_copy_constructible_v<T>) {
      return new T(*static_cast<const T*>(value));
    } else {
      return nullptr;
    }
  }
  static void DestroyValue(void* value) { delete static_cast<T*>(value); }
  static constexpr CopyOps kCopyOps{&ClassTraits<T>::type,
                                    std::is_copy_constructible_v<T> ? &CopyValue : nullptr,
                                    &DestroyValue, ClassTraits<T>::cname.text};
  static PyObject* Copy(PyObject*, PyObject* object) { return py_copy_value(object, kCopyOps); }
  static inline PyMethodDef kCopier{"__swig_copy__", &Copy, METH_O, nullptr};
};

template <class T>
struct ClassEntries {
  using P = ClassEntryPoints<T>;
  static constexpr std::array<Entry, 3> Entries() {
    return {Entry{StaticText<P::kDeleteName>::kValue.text, &P::Delete, METH_O, false},
            Entry{StaticText<P::kRegisterName>::kValue.text, &P::Register, METH_O, false},
            Entry{StaticText<P::kInitName>::kValue.text, &py_shadow_init, METH_VARARGS, false}};
  }
};
template <class T>
constexpr ClassEntries<T> class_entries() {
  return {};
}

// ---------------------------------------------------------------------------------------
// Fields: <Class>_<field>_get and <Class>_<field>_set

template <class M>
struct MemberPointer;
template <class C, class T>
struct MemberPointer<T C::*> {
  using Class = C;
  using Type = T;
};

template <auto Member, FixedText Name, FixedText TypeText, Policy P>
struct FieldEntryPoints {
  using C = typename MemberPointer<decltype(Member)>::Class;
  using M = typename MemberPointer<decltype(Member)>::Type;
  static constexpr auto kGetName = ClassTraits<C>::pyname + "_" + Name + "_get";
  static constexpr auto kSetName = ClassTraits<C>::pyname + "_" + Name + "_set";
  static constexpr auto kSelfText = ClassTraits<C>::cname + " *";

  // Class-typed fields are views into the object (kept alive by them), or copies.
  static PyObject* Get(PyObject*, PyObject* object) {
    SelfHolder<C, false, false> self;
    if (!self.load(object, ArgSite{kGetName.text, 1, kSelfText.text})) return nullptr;
    PyObject* argv[1] = {object};
    M& field = self.get()->*Member;
    if constexpr (BoundClass<M>) {
      constexpr Policy kPolicy =
          P.result == ResultMode::Copy ? P : P | Policy{.result = ResultMode::View};
      return GuardedCall<kPolicy, M&>([&]() -> M& { return field; }, argv, 1);
    } else {
      return GuardedCall<P, const M&>([&]() -> const M& { return field; }, argv, 1);
    }
  }

  // Class-typed values are taken as pointers: None is refused, the value is copied in.
  static PyObject* Set(PyObject*, PyObject* args) {
    PyObject* argv[2];
    if (py_unpack_args(args, kSetName.text, 2, 2, argv) < 0) return nullptr;
    SelfHolder<C, false> self;
    if (!self.load(argv[0], ArgSite{kSetName.text, 1, kSelfText.text})) return nullptr;
    using Incoming = std::conditional_t<BoundClass<M>, const M*, const M&>;
    try {
      Holder<Incoming, 0> value;
      if (!value.load(argv[1], ArgSite{kSetName.text, 2, Text<TypeText>()})) return nullptr;
      return GuardedCall<Policy{}, void>(
          [&]() {
            if constexpr (BoundClass<M>) {
              self.get()->*Member = *value.get();
            } else {
              self.get()->*Member = value.get();
            }
          },
          argv, 2);
    } catch (const std::exception& e) {
      py_raise_library_error(PyExc_RuntimeError, e.what());
      return nullptr;
    }
  }
};

template <auto Member, FixedText Name, FixedText TypeText, Policy P>
struct FieldEntries {
  using F = FieldEntryPoints<Member, Name, TypeText, P>;
  static constexpr std::array<Entry, 2> Entries() {
    return {Entry{StaticText<F::kSetName>::kValue.text, &F::Set, METH_VARARGS, false},
            Entry{StaticText<F::kGetName>::kValue.text, &F::Get, METH_O, false}};
  }
};
// A field: field<&C::member, "member", "declared type text">().
template <auto Member, FixedText Name, FixedText TypeText, Policy P = Policy{}>
constexpr FieldEntries<Member, Name, TypeText, P> field() {
  return {};
}

// ---------------------------------------------------------------------------------------
// Overload sets

std::string OverloadMessage(const char* name, const std::string* prototypes, std::size_t count);

// The order the prototypes are listed in, when it is not the order they are tried in:
// Listed<2, 0, 1> lists the third candidate first.
template <std::size_t... Order>
struct Listed {};

template <FixedText Name, bool Compare, class Listing, class... Candidates>
struct OverloadEntryPoint {
  static constexpr int kMaxArity = std::max({Candidates::Binding::kArity...});
  static constexpr unsigned kSequenceMask = (Candidates::Binding::SequenceMask() | ...);

  template <std::size_t... Order>
  static std::string ListedMessage(Listed<Order...>) {
    const std::string tried[] = {Candidates::Binding::Prototype()...};
    if constexpr (sizeof...(Order) == 0) {
      return OverloadMessage(Name.text, tried, sizeof...(Candidates));
    } else {
      static_assert(sizeof...(Order) == sizeof...(Candidates), "list every candidate once");
      const std::string listed[] = {tried[Order]...};
      return OverloadMessage(Name.text, listed, sizeof...(Candidates));
    }
  }

  static const std::string& Message() {
    static const std::string message = ListedMessage(Listing{});
    return message;
  }

  static PyObject* NoMatch() {
    if constexpr (Compare) {
      if (!PyErr_Occurred()) Py_RETURN_NOTIMPLEMENTED;
      return nullptr;
    } else {
      py_raise_or_extend_type_error(Message());
      return nullptr;
    }
  }

  static PyObject* Call(PyObject*, PyObject* args) {
    PyObject* argv[kMaxArity > 0 ? kMaxArity : 1];
    const Py_ssize_t count = py_unpack_args(args, Name.text, 0, kMaxArity, argv);
    if (count < 0) return NoMatch();
    PyRef materialised[kMaxArity > 0 ? kMaxArity : 1];
    for (Py_ssize_t i = 0; i < count; ++i) {
      if ((kSequenceMask & (1u << i)) != 0 && !PyList_Check(argv[i]) && !PyTuple_Check(argv[i]) &&
          PyIter_Check(argv[i])) {
        materialised[i] = PyRef(PySequence_Tuple(argv[i]));
        if (!materialised[i]) return nullptr;
        argv[i] = materialised[i].get();
      }
    }
    PyObject* result = nullptr;
    const bool taken =
        ((count == Candidates::Binding::kArity && Candidates::Binding::Check(argv) &&
          (result = Candidates::Binding::Invoke(Name.text, argv, count), true)) ||
         ...);
    if (!taken) return NoMatch();
    if constexpr (Compare) {
      if (result == nullptr && PyErr_ExceptionMatches(PyExc_TypeError)) {
        PyErr_Clear();  // a conversion failure: let Python try the other operand
        Py_RETURN_NOTIMPLEMENTED;
      }
    }
    return result;
  }
};

template <FixedText Name, bool Compare, class Listing, class... Candidates>
struct OverloadEntries {
  using E = OverloadEntryPoint<Name, Compare, Listing, Candidates...>;
  static constexpr std::array<Entry, 1> Entries() {
    return {Entry{StaticText<Name>::kValue.text, &E::Call, METH_VARARGS,
                  (Candidates::Binding::kReleasesGil || ...)}};
  }
};
template <FixedText Name, class... Candidates>
constexpr OverloadEntries<Name, false, Listed<>, Candidates...> overload(Candidates...) {
  return {};
}
template <FixedText Name, std::size_t... Order, class... Candidates>
constexpr OverloadEntries<Name, false, Listed<Order...>, Candidates...> overload(
    Listed<Order...>, Candidates...) {
  return {};
}
template <FixedText Name, class... Candidates>
constexpr OverloadEntries<Name, true, Listed<>, Candidates...> compare(Candidates...) {
  return {};
}

// ---------------------------------------------------------------------------------------
// Tables, constants and globals

// The entries of several declarations as one compile-time array.
template <class... Declarations>
constexpr auto Table(Declarations...) {
  return JoinEntries(Declarations::Entries()...);
}

struct IntConstant {
  const char* name;
  long long value;
};
// Adds the constants to a module; false with the Python error set when one cannot be made.
bool py_add_constants(PyObject* module, std::span<const IntConstant> constants);

struct GlobalDef {
  const char* name;
  PyObject* (*get)();
  int (*set)(PyObject*);
};

template <FixedText Name, auto* Variable>
struct ReadOnlyGlobal {
  static constexpr auto kMessage = FixedText("Variable ") + Name + " is read-only.";
  static PyObject* Get() {
    using V = std::remove_cvref_t<decltype(*Variable)>;
    return ToPython<Policy{.result = ResultMode::Copy, .keepAlive = 0}, const V&>(*Variable,
                                                                                 nullptr, 0);
  }
  static int Set(PyObject*) {
    PyErr_SetString(PyExc_AttributeError, kMessage.text);
    return 1;
  }
};
// A read-only global of `cvar`: global<"kName", &QvFP::kName>().
template <FixedText Name, auto* Variable>
constexpr GlobalDef global() {
  using G = ReadOnlyGlobal<Name, Variable>;
  return GlobalDef{StaticText<Name>::kValue.text, &G::Get, &G::Set};
}
// Adds globals to the variable link in order, each at the head of its list.
bool py_add_globals(PyObject* varlink, std::span<const GlobalDef> globals);

}  // namespace QvPy

#endif

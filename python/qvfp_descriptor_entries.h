// Entry helpers shared by the descriptor binding files.

#ifndef QV_PYTHON_QVFP_DESCRIPTOR_ENTRIES_H
#define QV_PYTHON_QVFP_DESCRIPTOR_ENTRIES_H

#include <array>
#include <cstddef>
#include <vector>

#include "python/qvfp_types.h"
#include "python/runtime/binding.h"

namespace QvFPMethods {

// delete_<Class> and <Class>_swigregister of a class that has no constructor entry, so no
// <Class>_swiginit either.
template <class T>
struct RegisteredClassEntries {
  using P = QvPy::ClassEntryPoints<T>;
  static constexpr std::array<QvPy::Entry, 2> Entries() {
    return {QvPy::Entry{QvPy::StaticText<P::kDeleteName>::kValue.text, &P::Delete, METH_O, false},
            QvPy::Entry{QvPy::StaticText<P::kRegisterName>::kValue.text, &P::Register, METH_O,
                        false}};
  }
};
template <class T>
constexpr RegisteredClassEntries<T> registered_class_entries() {
  return {};
}

// True for an object that wraps a value it does not own. Every such object of the classes
// bound with read_only_view_field is a view into an immutable schema, value or row.
inline bool IsBorrowedView(PyObject* object) {
  QvPy::PyRef wrapped = QvPy::py_get_wrapped_this(object);
  return wrapped && QvPy::AsWrapped(wrapped)->ptr != nullptr && QvPy::AsWrapped(wrapped)->own == 0;
}

// A field whose setter refuses views of immutable data (changing a schema's column in place
// would bypass its name index and identity), and whose vector getter gives such views a
// copy instead of a window into the immutable vector.
template <auto Member, QvPy::FixedText Name, QvPy::FixedText TypeText>
struct ReadOnlyViewFieldEntries {
  using F = QvPy::FieldEntryPoints<Member, Name, TypeText, QvPy::Policy{}>;
  using C = typename F::C;
  using M = typename F::M;

  static PyObject* Set(PyObject* module, PyObject* args) {
    if (PyTuple_Check(args) && PyTuple_Size(args) == 2 && IsBorrowedView(PyTuple_GetItem(args, 0))) {
      QvPy::py_raise_argument_error(QvPy::kTypeError,
                                    QvPy::ArgSite{F::kSetName.text, 1, F::kSelfText.text});
      return nullptr;
    }
    return F::Set(module, args);
  }

  static PyObject* Get(PyObject* module, PyObject* object) {
    if constexpr (QvPy::kNumberVector<M>) {
      if (IsBorrowedView(object)) {
        QvPy::SelfHolder<C, true, false> self;
        if (!self.load(object, QvPy::ArgSite{F::kGetName.text, 1, F::kSelfText.text})) {
          return nullptr;
        }
        return QvPy::WrapNewCopy(self.get()->*Member);
      }
    }
    return F::Get(module, object);
  }

  static constexpr std::array<QvPy::Entry, 2> Entries() {
    return {QvPy::Entry{QvPy::StaticText<F::kSetName>::kValue.text, &Set, METH_VARARGS, false},
            QvPy::Entry{QvPy::StaticText<F::kGetName>::kValue.text, &Get, METH_O, false}};
  }
};
template <auto Member, QvPy::FixedText Name, QvPy::FixedText TypeText>
constexpr ReadOnlyViewFieldEntries<Member, Name, TypeText> read_only_view_field() {
  return {};
}

}  // namespace QvFPMethods

// A free function R f(const C*, A...) bound as the const method C::Name(A...) of its class,
// for a member the library offers only with a default argument or with another result type.
#define QVFP_CONST_MEMBER(R, C, ...)                                         \
  template <>                                                              \
  struct QvPy::Signature<R (*)(const C* __VA_OPT__(, ) __VA_ARGS__)> {      \
    using Ret = R;                                                         \
    using Self = C;                                                        \
    using Params = QvPy::TypeList<__VA_ARGS__>;                            \
    static constexpr bool kConst = true;                                   \
  }

// The column indices of a schema as Python holds them: an opaque object of their own type
// (std::vector<std::size_t> is the vector type of UInt64Vector here, which is a sequence).
namespace QvFPMethods {
struct ColumnIndexVector {
  std::vector<std::size_t> indices;
};
}  // namespace QvFPMethods

QVPY_CLASS(QvFPMethods::ColumnIndexVector, "std::vector< std::size_t,std::allocator< std::size_t > >",
           "ColumnIndexVector",
           QvFPTypes::_p_std__vectorT_std__size_t_std__allocatorT_std__size_t_t_t);

#endif

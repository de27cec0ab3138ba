// Entry helpers shared by the descriptor binding files.

#ifndef QV_PYTHON_QVFP_DESCRIPTOR_ENTRIES_H
#define QV_PYTHON_QVFP_DESCRIPTOR_ENTRIES_H

#include <array>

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

}  // namespace QvFPMethods

// A free function R f(const C*) bound as the const method C::Name() of its class, for a
// member the library offers only with a default argument or in another form.
#define QVFP_CONST_MEMBER(R, C)                                              \
  template <>                                                              \
  struct QvPy::Signature<R (*)(const C*)> {                                \
    using Ret = R;                                                         \
    using Self = C;                                                        \
    using Params = QvPy::TypeList<>;                                       \
    static constexpr bool kConst = true;                                   \
  }

#endif

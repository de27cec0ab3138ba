// The module functions __eq__ and __ne__, through which the proxy classes compare two values
// of one library type. Each tries the same thirteen types in a fixed order and answers
// NotImplemented when the two arguments are not both of one of them, so Python can go on
// with the other operand.
//
// A position is live once its class has its QVPY_CLASS line in qvfp_types.h; until then it
// is a hook that takes nothing, and binding the class later wires it without touching this
// file or the order of the others.

#include <string>
#include <type_traits>

#include "fp/core/bit_mapping.h"
#include "fp/core/dense_fingerprint.h"
#include "fp/core/fingerprint_batch.h"
#include "fp/core/fingerprint_spec.h"
#include "fp/core/sparse_fingerprint.h"
#include "fp/descriptors/descriptor_batch.h"
#include "fp/descriptors/descriptor_set.h"
#include "fp/descriptors/descriptor_value.h"
#include "python/qvfp_methods.h"
#include "python/qvfp_types.h"
#include "python/runtime/binding.h"

namespace {

template <class T>
bool Equal(const T& a, const T& b) {
  return a == b;
}
template <class T>
bool Unequal(const T& a, const T& b) {
  return a != b;
}

// A position whose class is not bound yet: it never takes its arguments.
struct Hook {
  struct Binding {
    static constexpr int kArity = 2;
    static constexpr bool kReleasesGil = false;
    static constexpr unsigned SequenceMask() { return 0; }
    static bool Check(PyObject* const*) { return false; }
    static PyObject* Invoke(const char*, PyObject* const*, Py_ssize_t) { return nullptr; }
    static std::string Prototype() { return {}; }
  };
};

// Both arguments converted as constant references of T, so a wrapped null is the
// invalid-null-reference TypeError, which the comparison turns into NotImplemented.
template <class T, bool Negated, bool = QvPy::ClassTraits<T>::kBound>
struct Candidate {
  using type = Hook;
};
template <class T, bool Negated>
struct Candidate<T, Negated, true> {
  static constexpr auto kArg = QvPy::arg<QvPy::ClassTraits<T>::cname + " const &">();
  // Taken here, where g++ instantiates the function; a template argument alone does not.
  static constexpr bool (*kFunction)(const T&, const T&) = Negated ? &Unequal<T> : &Equal<T>;
  using type = decltype(QvPy::fn<Negated ? QvPy::FixedText("__ne__") : QvPy::FixedText("__eq__"),
                                 kFunction>(kArg, kArg));
};

template <bool Negated, class... T>
constexpr auto Comparison() {
  if constexpr (Negated) {
    return QvPy::compare<"__ne__">(typename Candidate<T, true>::type{}...);
  } else {
    return QvPy::compare<"__eq__">(typename Candidate<T, false>::type{}...);
  }
}

// The order in which both functions try the types. The dense batch has no equality.
template <bool Negated>
constexpr auto kComparison =
    Comparison<Negated, QvFP::FingerprintSpec, QvFP::QvFP, QvFP::QvFPCount, QvFP::QvFPCount64,
               QvFP::QvFPSparse, QvFP::QvFPBitEnvironment, QvFP::CountedStringKeyValues,
               QvFP::CountedIntegerKeyValues, QvFP::DescriptorSpec, QvFP::DescriptorSet,
               QvFP::DescriptorBatch, QvFP::QvFPCountBatch, QvFP::QvFPSparseBatch>();

constexpr auto kCompareEntries = QvPy::Table(kComparison<false>, kComparison<true>);

}  // namespace

namespace QvFPMethods {

std::span<const QvPy::Entry> ComparisonEntries() { return kCompareEntries; }

}  // namespace QvFPMethods

// The sequences of _qvfp: UInt32Vector and UInt64Vector over the library's vectors of
// numbers, and QvFPVector, QvFPCountVector and QvFPSparseVector over vectors of
// fingerprints. Option records hand out their count bounds as a UInt32Vector; functions
// taking a vector of numbers accept one as it is, without a copy; the batch builders take
// the fingerprint sequences.

#include <cstdint>
#include <stdexcept>
#include <type_traits>
#include <vector>

#include "python/qvfp_methods.h"
#include "python/qvfp_types.h"

namespace QvFPMethods {

namespace {

using QvPy::arg;
using QvPy::ClassTraits;

// Python's reading of a position: a negative one counts from the end.
template <class T>
std::size_t Position(const std::vector<T>& values, std::int64_t index) {
  const auto size = static_cast<std::int64_t>(values.size());
  if (index < 0) index += size;
  if (index < 0 || index >= size) throw std::out_of_range("vector index out of range");
  return static_cast<std::size_t>(index);
}

// Numbers go by value, fingerprints by reference; both are stored as copies.
template <class T>
using ElementArg = std::conditional_t<std::is_arithmetic_v<T>, T, const T&>;

template <class T>
void Append(std::vector<T>* values, ElementArg<T> value) {
  values->push_back(value);
}
template <class T>
std::size_t Size(const std::vector<T>* values) {
  return values->size();
}
// Elements are handed out as copies: a view into the vector would dangle once an append
// moves its storage.
template <class T>
T GetItem(const std::vector<T>* values, std::int64_t index) {
  return (*values)[Position(*values, index)];
}
template <class T>
void SetItem(std::vector<T>* values, std::int64_t index, ElementArg<T> value) {
  (*values)[Position(*values, index)] = value;
}
template <class T>
void Clear(std::vector<T>* values) {
  values->clear();
}
template <class T>
void Reserve(std::vector<T>* values, std::size_t count) {
  values->reserve(count);
}

template <class T, QvPy::FixedText ElementText>
constexpr auto SequenceOf() {
  using V = std::vector<T>;
  constexpr auto kName = ClassTraits<V>::pyname;
  constexpr auto kSelf = ClassTraits<V>::cname + " *";
  constexpr auto kConstSelf = ClassTraits<V>::cname + " const *";
  return QvPy::Table(
      QvPy::class_entries<V>(),
      QvPy::def<kName + "_append", &Append<T>>(arg<kSelf>(), arg<ElementText>()),
      QvPy::def<kName + "_size", &Size<T>>(arg<kConstSelf>()),
      QvPy::def<kName + "_clear", &Clear<T>>(arg<kSelf>()),
      QvPy::def<kName + "_reserve", &Reserve<T>>(arg<kSelf>(), arg<"std::size_t">()),
      QvPy::def<kName + "___len__", &Size<T>>(arg<kConstSelf>()),
      QvPy::def<kName + "___getitem__", &GetItem<T>, QvPy::SequenceErrors>(
          arg<kConstSelf>(), arg<"std::ptrdiff_t">()),
      QvPy::def<kName + "___setitem__", &SetItem<T>, QvPy::SequenceErrors>(
          arg<kSelf>(), arg<"std::ptrdiff_t">(), arg<ElementText>()));
}

// Number sequences are also made from any iterable of numbers.
template <class T, QvPy::FixedText ElementText>
constexpr auto NumberSequence() {
  using V = std::vector<T>;
  constexpr auto kFullType = QvPy::FixedText("std::vector< ") + ElementText + ",std::allocator< " +
                             ElementText + " > >";
  return QvPy::JoinEntries(
      QvPy::Table(QvPy::overload<QvPy::FixedText("new_") + ClassTraits<V>::pyname>(
          QvPy::ctor<V>(), QvPy::ctor<V, V>(arg<kFullType>()))),
      SequenceOf<T, ElementText>());
}

template <class T, QvPy::FixedText ElementText>
constexpr auto FingerprintSequence() {
  return QvPy::JoinEntries(QvPy::Table(QvPy::ctor<std::vector<T>>()),
                           SequenceOf<T, ElementText>());
}

constexpr auto kEntries = QvPy::JoinEntries(
    NumberSequence<std::uint32_t, "std::uint32_t">(),
    NumberSequence<std::uint64_t, "std::uint64_t">(),
    FingerprintSequence<QvFP::QvFP, "QvFP::QvFP const &">(),
    FingerprintSequence<QvFP::QvFPCount, "QvFP::QvFPCount const &">(),
    FingerprintSequence<QvFP::QvFPSparse, "QvFP::QvFPSparse const &">());

}  // namespace

std::span<const QvPy::Entry> SequenceEntries() { return kEntries; }

}  // namespace QvFPMethods

// The number sequences of _qvfp: UInt32Vector and UInt64Vector, Python sequences over the
// library's vectors. Option records hand out their count bounds as one of these, and
// functions taking a vector of numbers accept one as it is, without a copy.

#include <cstdint>
#include <stdexcept>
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

template <class T>
void Append(std::vector<T>* values, T value) {
  values->push_back(value);
}
template <class T>
std::size_t Size(const std::vector<T>* values) {
  return values->size();
}
template <class T>
T GetItem(const std::vector<T>* values, std::int64_t index) {
  return (*values)[Position(*values, index)];
}
template <class T>
void SetItem(std::vector<T>* values, std::int64_t index, T value) {
  (*values)[Position(*values, index)] = value;
}
template <class T>
void Clear(std::vector<T>* values) {
  values->clear();
}

template <class T, QvPy::FixedText ElementText>
constexpr auto NumberVectorEntries() {
  using V = std::vector<T>;
  constexpr auto kName = ClassTraits<V>::pyname;
  constexpr auto kSelf = ClassTraits<V>::cname + " *";
  constexpr auto kConstSelf = ClassTraits<V>::cname + " const *";
  constexpr auto kFullType = QvPy::FixedText("std::vector< ") + ElementText + ",std::allocator< " +
                             ElementText + " > >";
  return QvPy::Table(
      QvPy::overload<QvPy::FixedText("new_") + kName>(
          QvPy::ctor<V>(), QvPy::ctor<V, V>(arg<kFullType>())),
      QvPy::class_entries<V>(),
      QvPy::def<kName + "_append", &Append<T>>(arg<kSelf>(), arg<ElementText>()),
      QvPy::def<kName + "_size", &Size<T>>(arg<kConstSelf>()),
      QvPy::def<kName + "_clear", &Clear<T>>(arg<kSelf>()),
      QvPy::def<kName + "___len__", &Size<T>>(arg<kConstSelf>()),
      QvPy::def<kName + "___getitem__", &GetItem<T>, QvPy::SequenceErrors>(
          arg<kConstSelf>(), arg<"std::ptrdiff_t">()),
      QvPy::def<kName + "___setitem__", &SetItem<T>, QvPy::SequenceErrors>(
          arg<kSelf>(), arg<"std::ptrdiff_t">(), arg<ElementText>()));
}

constexpr auto kEntries = QvPy::JoinEntries(NumberVectorEntries<std::uint32_t, "std::uint32_t">(),
                                            NumberVectorEntries<std::uint64_t, "std::uint64_t">());

}  // namespace

std::span<const QvPy::Entry> SequenceEntries() { return kEntries; }

}  // namespace QvFPMethods

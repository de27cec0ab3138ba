// Texts that are template arguments: entry names, declared type texts and class names are
// joined at compile time, so every message of a wrapper comes from its declaration.

#ifndef QV_PYTHON_RUNTIME_FIXED_TEXT_H
#define QV_PYTHON_RUNTIME_FIXED_TEXT_H

#include <cstddef>

namespace QvPy {

template <std::size_t N>
struct FixedText {
  char text[N]{};
  constexpr FixedText() = default;
  constexpr FixedText(const char (&literal)[N]) {
    for (std::size_t i = 0; i < N; ++i) text[i] = literal[i];
  }
  static constexpr std::size_t kLength = N - 1;
};

template <std::size_t A, std::size_t B>
constexpr FixedText<A + B - 1> operator+(const FixedText<A>& a, const FixedText<B>& b) {
  FixedText<A + B - 1> joined;
  for (std::size_t i = 0; i < A - 1; ++i) joined.text[i] = a.text[i];
  for (std::size_t i = 0; i < B; ++i) joined.text[A - 1 + i] = b.text[i];
  return joined;
}
template <std::size_t A, std::size_t B>
constexpr FixedText<A + B - 1> operator+(const FixedText<A>& a, const char (&b)[B]) {
  return a + FixedText<B>(b);
}

// Static storage for a computed text: Text<Name>() outlives every call.
template <FixedText S>
struct StaticText {
  static constexpr auto kValue = S;
};
template <FixedText S>
constexpr const char* Text() {
  return StaticText<S>::kValue.text;
}

}  // namespace QvPy

#endif

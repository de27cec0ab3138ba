// Type ids: the 64-bit FNV-1a hash of a type's name text, a compile-time constant per type.
// The texts come from an explicit trait table, never from the compiler, so ids stay the same
// whatever compiler builds the library; records and JSON type hints are matched by them.

#ifndef QV_FOUNDATION_TYPE_ID_H
#define QV_FOUNDATION_TYPE_ID_H

#include <cstdint>
#include <string>       // name texts are built as constexpr strings
#include <string_view>
#include <utility>      // std::pair
#include <vector>

namespace QvSystem {

using QvTypeId = std::uint64_t;

constexpr QvTypeId QvHashTypeName(std::string_view text) {
  QvTypeId hash = 0xcbf29ce484222325ull;
  for (char c : text) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ull;
  }
  return hash;
}

// QvTypeName<T>::Text() is the name text of T. There is deliberately no general definition:
// a type without an entry has no id, and using it fails to compile.
template <class T>
struct QvTypeName;

// The id as a constant of its own, so every use is folded at compile time: a plain call of
// the constexpr function would build and hash the name text at run time, allocating.
template <class T>
struct QvTypeIdConstant {
  static constexpr QvTypeId value = QvHashTypeName(QvTypeName<T>::Text());
};

// Whether std::string works in constant expressions: not for clang over libstdc++ 12, whose
// (fuzzing) builds hash type names at run time and make string-holding globals on first use.
// Code keeps an id in a const variable, not a constexpr one, which g++ still folds.
#if defined(__clang__) && defined(__GLIBCXX__)
#define QV_CONSTEXPR_STRINGS 0
#else
#define QV_CONSTEXPR_STRINGS 1
#endif

template <class T>
constexpr QvTypeId QvGetTypeId() {
#if QV_CONSTEXPR_STRINGS
  return QvTypeIdConstant<T>::value;
#else
  return QvHashTypeName(QvTypeName<T>::Text());
#endif
}

template <class T>
std::string QvGetTypeName() {
  return QvTypeName<T>::Text();
}

namespace QvTypeNameText {
// A template argument list closes with " >" when its last argument itself ends with ">".
constexpr std::string Close(const std::string& lastArgument) {
  return !lastArgument.empty() && lastArgument.back() == '>' ? " >" : ">";
}
}  // namespace QvTypeNameText

}  // namespace QvSystem

// Entries for a class or structure are its keyword, a blank and the fully qualified name.
// Use at global scope, after the class is declared.
#define QV_CLASS_TYPE_NAME(...)                                       \
  template <>                                                         \
  struct QvSystem::QvTypeName<__VA_ARGS__> {                          \
    static constexpr std::string Text() { return "class " #__VA_ARGS__; } \
  };
#define QV_STRUCT_TYPE_NAME(...)                                       \
  template <>                                                          \
  struct QvSystem::QvTypeName<__VA_ARGS__> {                           \
    static constexpr std::string Text() { return "struct " #__VA_ARGS__; } \
  };
#define QV_BUILTIN_TYPE_NAME(type, text)            \
  template <>                                       \
  struct QvSystem::QvTypeName<type> {               \
    static constexpr std::string Text() { return text; } \
  };

QV_BUILTIN_TYPE_NAME(bool, "bool")
QV_BUILTIN_TYPE_NAME(char, "char")
QV_BUILTIN_TYPE_NAME(signed char, "signed char")
QV_BUILTIN_TYPE_NAME(unsigned char, "unsigned char")
QV_BUILTIN_TYPE_NAME(short, "short")
QV_BUILTIN_TYPE_NAME(unsigned short, "unsigned short")
QV_BUILTIN_TYPE_NAME(int, "int")
QV_BUILTIN_TYPE_NAME(unsigned int, "unsigned int")
QV_BUILTIN_TYPE_NAME(float, "float")
QV_BUILTIN_TYPE_NAME(double, "double")
QV_BUILTIN_TYPE_NAME(long double, "long double")
QV_BUILTIN_TYPE_NAME(std::string,
                     "class std::basic_string<char,struct std::char_traits<char>,"
                     "class std::allocator<char> >")

namespace QvSystem {

// unsigned int shares the id of int, so the int and unsigned accessors read each other's
// entries. Its text stays its own, so vectors and arrays of the two remain distinct types.
template <>
constexpr QvTypeId QvGetTypeId<unsigned int>() {
  return QvGetTypeId<int>();
}

template <class T>
struct QvTypeName<T*> {
  static constexpr std::string Text() { return QvTypeName<T>::Text() + "*"; }
};

template <class T>
struct QvTypeName<std::vector<T>> {
  static constexpr std::string Text() {
    const std::string element = QvTypeName<T>::Text();
    const std::string allocator =
        "class std::allocator<" + element + QvTypeNameText::Close(element);
    return "class std::vector<" + element + "," + allocator + QvTypeNameText::Close(allocator);
  }
};

template <class A, class B>
struct QvTypeName<std::pair<A, B>> {
  static constexpr std::string Text() {
    const std::string second = QvTypeName<B>::Text();
    return "struct std::pair<" + QvTypeName<A>::Text() + "," + second +
           QvTypeNameText::Close(second);
  }
};

}  // namespace QvSystem

#endif

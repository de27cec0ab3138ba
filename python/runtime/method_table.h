// Method-table entries and the assembly of a module's table from its entry groups, a
// global order and a docstring table.

#ifndef QV_PYTHON_RUNTIME_METHOD_TABLE_H
#define QV_PYTHON_RUNTIME_METHOD_TABLE_H

#include <algorithm>  // copy_n joins entry arrays at compile time
#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "python/runtime/py_api.h"

namespace QvPy {

// One flat function of a module. The binding templates make these; nobody writes one.
struct Entry {
  const char* name = nullptr;
  PyCFunction function = nullptr;
  int flags = 0;             // METH_NOARGS, METH_O or METH_VARARGS
  bool releasesGil = false;  // the library call runs without the interpreter lock
};

struct DocEntry {
  const char* name;
  const char* doc;
};

// The entries of all groups, in the order of names when it is given (each name must be an
// entry and each entry must be named once), else in declaration order; each entry gets the
// docstring of its name or none. Ended by the empty entry. On a duplicate or missing name
// the result is empty and *error says why.
std::vector<PyMethodDef> py_build_method_table(std::span<const std::span<const Entry>> groups,
                                               std::span<const char* const> order,
                                               std::span<const DocEntry> docs,
                                               std::string* error);

// Joins the entry arrays of several declarations at compile time.
template <std::size_t... N>
constexpr auto JoinEntries(const std::array<Entry, N>&... parts) {
  std::array<Entry, (N + ... + 0)> joined{};
  std::size_t next = 0;
  ((std::copy_n(parts.begin(), parts.size(), joined.begin() + next), next += parts.size()), ...);
  return joined;
}

}  // namespace QvPy

#endif

// The method table of _qvfp: its entry groups (one per binding file), the global order of
// the entries, and their docstrings.
//
// A binding file declares its group as a constexpr QvPy::Table(...) and exposes it as a
// span (extern const std::span<const QvPy::Entry> kFingerprintEntries); the group is added
// to Groups() in qvfp_methods.cpp, each entry's name to qvfp_method_order.inc at its place
// in the module's order, and each docstring to qvfp_docs.inc.

#ifndef QV_PYTHON_QVFP_METHODS_H
#define QV_PYTHON_QVFP_METHODS_H

#include <span>

#include "python/runtime/method_table.h"

namespace QvFPMethods {

std::span<const std::span<const QvPy::Entry>> Groups();
std::span<const char* const> Order();
std::span<const QvPy::DocEntry> Docs();

}  // namespace QvFPMethods

#endif

// Values that calls running without the interpreter lock are reading, counted per address.
// The table lives in the toolkit library, so every extension of the family sees the same
// one: a molecule in use by _qvfp cannot be cleared or destroyed through trelvan.qvchem
// until the call is over. Touched only with the interpreter lock held.

#ifndef QV_PYTHON_TOOLKIT_IN_USE_H
#define QV_PYTHON_TOOLKIT_IN_USE_H

#define QV_TOOLKIT_EXPORT __attribute__((visibility("default")))

namespace QvPy {

QV_TOOLKIT_EXPORT void py_in_use_acquire(const void* value);
QV_TOOLKIT_EXPORT void py_in_use_release(const void* value);
QV_TOOLKIT_EXPORT bool py_in_use(const void* value);

}  // namespace QvPy

#endif

// Conversions between _qvfp's dense fingerprints and the classic fingerprints of the
// companion module trelvan.qvtanager: FromQvFingerPrint and ToQvFingerPrint.

#include <cstring>
#include <memory>

#include "classicfp/fingerprint.h"
#include "fp/core/classic_conversion.h"
#include "python/qvfp_methods.h"
#include "python/qvfp_types.h"
#include "python/runtime/binding.h"
#include "python/runtime/molecule_arg.h"
#include "python/runtime/py_ref.h"
#include "python/runtime/runtime.h"
#include "python/runtime/wrapped_object.h"

namespace {

using QvTanager::QvFingerPrint;

constexpr const char* kClassicModule = "trelvan.qvtanager";
constexpr const char* kClassicClass = "QvFingerPrint";
constexpr const char* kClassicType = "_p_QvTanager__QvFingerPrint";

QvPy::CompanionClass g_classic{kClassicModule, kClassicClass, kClassicType,
                               "Expected QvFingerPrint object."};

// A classic fingerprint argument: by the registry, else by the companion's class.
QvFingerPrint* py_as_classic_fingerprint(PyObject* object) {
  return static_cast<QvFingerPrint*>(QvPy::py_as_companion_pointer(
      object, QvPy::py_module_type(QvFPTypes::_p_QvTanager__QvFingerPrint), g_classic));
}

}  // namespace

namespace QvPy {

template <unsigned Flags>
struct Holder<const QvFingerPrint&, Flags> {
  QvFingerPrint* value = nullptr;
  static bool check(PyObject* o) {
    return py_is_companion_pointer(o, py_module_type(QvFPTypes::_p_QvTanager__QvFingerPrint),
                                   g_classic);
  }
  bool load(PyObject* o, const ArgSite&) {
    value = py_as_classic_fingerprint(o);
    return value != nullptr;
  }
  const QvFingerPrint& get() { return *value; }
};

}  // namespace QvPy

namespace {

// Puts the converted fingerprint into a new companion object in place of the default one
// its constructor made. Only an owning wrapped pointer of the classic type is replaced:
// anything else would be destroyed as what it is not, or freed twice.
bool ReplaceHeldFingerPrint(PyObject* object, std::unique_ptr<QvFingerPrint>& converted) {
  QvPy::PyRef wrapped(PyObject_GetAttr(object, QvPy::py_this_name()));
  if (!wrapped) PyErr_Clear();
  auto* held = wrapped && QvPy::py_is_wrapped(wrapped.get()) ? QvPy::AsWrapped(wrapped) : nullptr;
  if (held == nullptr || held->own != 1 || held->ty == nullptr || held->ty->name == nullptr ||
      std::strcmp(held->ty->name, kClassicType) != 0) {
    PyErr_SetString(PyExc_TypeError,
                    "trelvan.qvtanager.QvFingerPrint() did not make an owned classic fingerprint.");
    return false;
  }
  delete static_cast<QvFingerPrint*>(held->ptr);
  held->ptr = converted.release();
  return true;
}

// A new companion object owning the classic form of the dense fingerprint; the class is
// looked up on every call, so a reloaded companion is used as it now is.
PyObject* ToCompanionFingerPrint(const QvFP::QvFP& dense) {
  auto converted = std::make_unique<QvFingerPrint>(QvFP::ToQvFingerPrint(dense));
  QvPy::PyRef module(PyImport_ImportModule(kClassicModule));
  if (!module) return nullptr;
  QvPy::PyRef companionClass(PyObject_GetAttrString(module.get(), kClassicClass));
  if (!companionClass) return nullptr;
  QvPy::PyRef object(PyObject_CallNoArgs(companionClass.get()));
  if (!object || !ReplaceHeldFingerPrint(object.get(), converted)) return nullptr;
  return object.release();
}

constexpr auto kClassicEntries = QvPy::Table(
    QvPy::def<"FromQvFingerPrint", &QvFP::FromQvFingerPrint>(
        QvPy::arg<"QvTanager::QvFingerPrint const &">()),
    QvPy::def<"ToQvFingerPrint", &ToCompanionFingerPrint>(QvPy::arg<"QvFP::QvFP const &">()));

}  // namespace

namespace QvFPMethods {

std::span<const QvPy::Entry> ClassicConversionEntries() { return kClassicEntries; }

}  // namespace QvFPMethods

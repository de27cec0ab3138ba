// trelvan._qvtanager: the classic fingerprint companion of _qvfp, as far as its users need it
// here: classic fingerprints of this toolkit's own classicfp library, made and read from
// Python, so that _qvfp's conversions can be used and tested both ways. It joins the shared
// pointer-type registry like the real companion; built with QVTANAGER_RUNTIME_MODULE set to
// another name it keeps its own registry, and _qvfp then reaches its fingerprints through
// the class bridge.

#include <cstdint>
#include <iterator>  // std::size
#include <span>
#include <string>
#include <vector>

#include "classicfp/fingerprint.h"
#include "classicfp/fp_type_lookup.h"
#include "python/runtime/binding.h"
#include "python/runtime/module_def.h"

#ifndef QVTANAGER_RUNTIME_MODULE
#define QVTANAGER_RUNTIME_MODULE "swig_runtime_data5"
#endif

namespace QvTanagerTypes {
enum : unsigned { _p_QvTanager__QvFingerPrint, _p_char, kTypeCount };
}

QVPY_CLASS(QvTanager::QvFingerPrint, "QvTanager::QvFingerPrint", "QvFingerPrint",
           QvTanagerTypes::_p_QvTanager__QvFingerPrint);

namespace {

using QvTanager::QvFingerPrint;

std::uint64_t GetSize(const QvFingerPrint& fp) { return fp.GetSize(); }
bool SetSize(QvFingerPrint& fp, std::uint32_t size) { return fp.SetSize(size); }
bool IsBitOn(const QvFingerPrint& fp, std::uint64_t bit) { return fp.IsBitOn(bit); }
bool SetBitOn(QvFingerPrint& fp, std::uint64_t bit) { return fp.SetBitOn(bit); }
bool IsValid(const QvFingerPrint& fp) { return fp.IsValid(); }

std::vector<std::uint32_t> GetOnBits(const QvFingerPrint& fp) {
  std::vector<std::uint32_t> bits;
  for (unsigned bit = fp.FirstBit(); bit != QvSystem::QvBitVector::kNoBit; bit = fp.NextBit(bit))
    bits.push_back(bit);
  return bits;
}

// The type of the string, or none when the string is not accepted; true when found.
bool SetFPTypeString(QvFingerPrint& fp, const std::string& text) {
  fp.SetFPTypeBase(QvTanager::QvGetFPType(text));
  return fp.IsValid();
}

std::string GetFPTypeString(const QvFingerPrint& fp) {
  return fp.IsValid() ? fp.GetFPTypeBase()->GetFPTypeString() : std::string();
}

int GetFPType(const QvFingerPrint& fp) {
  return fp.IsValid() ? fp.GetFPTypeBase()->GetFPType() : 0;
}

const QvPy::TypeDesc kTypes[] = {
    {"_p_QvTanager__QvFingerPrint", "QvTanager::QvFingerPrint *"},
    {"_p_char", "char *"},
};

constexpr auto kSelf = QvPy::arg<"QvTanager::QvFingerPrint const &">();
constexpr auto kMutableSelf = QvPy::arg<"QvTanager::QvFingerPrint &">();

constexpr auto kEntries = QvPy::Table(
    QvPy::ctor<QvFingerPrint>(),
    QvPy::class_entries<QvFingerPrint>(),
    QvPy::def<"QvFingerPrint_GetSize", &GetSize>(kSelf),
    QvPy::def<"QvFingerPrint_SetSize", &SetSize>(kMutableSelf, QvPy::arg<"std::uint32_t">()),
    QvPy::def<"QvFingerPrint_IsBitOn", &IsBitOn>(kSelf, QvPy::arg<"std::uint64_t">()),
    QvPy::def<"QvFingerPrint_SetBitOn", &SetBitOn>(kMutableSelf, QvPy::arg<"std::uint64_t">()),
    QvPy::def<"QvFingerPrint_GetOnBits", &GetOnBits>(kSelf),
    QvPy::def<"QvFingerPrint_IsValid", &IsValid>(kSelf),
    QvPy::def<"QvFingerPrint_SetFPTypeString", &SetFPTypeString>(
        kMutableSelf, QvPy::arg<"std::string const &">()),
    QvPy::def<"QvFingerPrint_GetFPTypeString", &GetFPTypeString>(kSelf),
    QvPy::def<"QvFingerPrint_GetFPType", &GetFPType>(kSelf));

int ExecQvTanager(PyObject*) { return QvPy::py_module_start() ? 0 : -1; }

PyModuleDef_Slot kSlots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(ExecQvTanager)},
    {0, nullptr},
};

PyModuleDef kModule = {
    PyModuleDef_HEAD_INIT, "trelvan._qvtanager", nullptr, 0, nullptr, kSlots, nullptr, nullptr,
    nullptr,
};

}  // namespace

PyMODINIT_FUNC PyInit__qvtanager() {
  static std::vector<PyMethodDef> methods;
  static const std::span<const QvPy::Entry> groups[] = {kEntries};
  QvPy::ModuleTables tables{groups, {}, {}, {}};
  tables.runtime.runtimeModule = QVTANAGER_RUNTIME_MODULE;
  tables.runtime.types = kTypes;
  tables.runtime.typeCount = QvTanagerTypes::kTypeCount;
  return QvPy::py_module_init(kModule, methods, tables);
}

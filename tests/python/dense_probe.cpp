// _qvdenseprobe: a tests-only extension that makes and reads dense fingerprints through the
// shared registry, so the classic conversions of _qvfp can be checked from Python on
// fingerprints of any provenance. It also gives the shared "_p_QvFP__QvFP" record a proxy
// class and a destroy function (delete__NativeQvFP) when a test registers one.

#include <cstdint>
#include <iterator>  // std::size
#include <span>
#include <string>
#include <vector>

#include "fp/core/dense_fingerprint.h"
#include "python/runtime/binding.h"
#include "python/runtime/module_def.h"

namespace QvDenseProbeTypes {
enum : unsigned { _p_QvFP__QvFP, _p_char, kTypeCount };
}

QVPY_CLASS(QvFP::QvFP, "QvFP::QvFP", "_NativeQvFP", QvDenseProbeTypes::_p_QvFP__QvFP);

namespace {

using Dense = QvFP::QvFP;

// A dense fingerprint of that provenance with the given bits set.
Dense MakeDense(std::uint64_t sizeBits, const std::string& sourceName, const std::string& sourceType,
               std::vector<std::uint64_t> onBits) {
  QvFP::FingerprintSpec spec;
  spec.size_bits = sizeBits;
  spec.source_name = sourceName;
  spec.source_type = sourceType;
  Dense fp(spec);
  for (std::uint64_t bit : onBits) fp.SetBit(bit);
  return fp;
}

std::vector<std::uint64_t> DenseWords(const Dense& fp) { return fp.Words(); }
std::uint64_t DenseSizeBits(const Dense& fp) { return fp.SizeBits(); }
std::uint64_t DenseOnBitCount(const Dense& fp) { return fp.CountOnBits(); }
std::string DenseSourceName(const Dense& fp) { return fp.Spec().source_name; }
std::string DenseSourceType(const Dense& fp) { return fp.Spec().source_type; }
std::string DenseSourceVersion(const Dense& fp) { return fp.Spec().source_version; }
std::string DenseParameters(const Dense& fp) { return fp.Spec().parameters; }
// -1 when the spec carries no type id.
std::int64_t DenseSourceTypeId(const Dense& fp) {
  return fp.Spec().has_source_type_id ? static_cast<std::int64_t>(fp.Spec().source_type_id) : -1;
}

const QvPy::TypeDesc kTypes[] = {
    {"_p_QvFP__QvFP", "::QvFP::QvFP *|std::vector< ::QvFP::QvFP >::value_type *|QvFP::QvFP *"},
    {"_p_char", "char *"},
};

constexpr auto kDense = QvPy::arg<"QvFP::QvFP const &">();

constexpr auto kEntries = QvPy::Table(
    QvPy::class_entries<Dense>(),
    QvPy::def<"MakeDense", &MakeDense>(
        QvPy::arg<"std::uint64_t">(), QvPy::arg<"std::string const &">(),
        QvPy::arg<"std::string const &">(),
        QvPy::arg<"std::vector< std::uint64_t,std::allocator< std::uint64_t > >">()),
    QvPy::def<"DenseWords", &DenseWords>(kDense),
    QvPy::def<"DenseSizeBits", &DenseSizeBits>(kDense),
    QvPy::def<"DenseOnBitCount", &DenseOnBitCount>(kDense),
    QvPy::def<"DenseSourceName", &DenseSourceName>(kDense),
    QvPy::def<"DenseSourceType", &DenseSourceType>(kDense),
    QvPy::def<"DenseSourceVersion", &DenseSourceVersion>(kDense),
    QvPy::def<"DenseParameters", &DenseParameters>(kDense),
    QvPy::def<"DenseSourceTypeId", &DenseSourceTypeId>(kDense));

int ExecProbe(PyObject*) { return QvPy::py_module_start() ? 0 : -1; }

PyModuleDef_Slot kSlots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(ExecProbe)},
    {0, nullptr},
};

PyModuleDef kModule = {
    PyModuleDef_HEAD_INIT, "_qvdenseprobe", nullptr, 0, nullptr, kSlots, nullptr, nullptr, nullptr,
};

}  // namespace

PyMODINIT_FUNC PyInit__qvdenseprobe() {
  static std::vector<PyMethodDef> methods;
  static const std::span<const QvPy::Entry> groups[] = {kEntries};
  QvPy::ModuleTables tables{groups, {}, {}, {}};
  tables.runtime.types = kTypes;
  tables.runtime.typeCount = QvDenseProbeTypes::kTypeCount;
  return QvPy::py_module_init(kModule, methods, tables);
}

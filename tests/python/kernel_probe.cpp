// _qvkernelprobe: a tests-only extension over _qvfp's records in the shared registry. It
// makes the numeric column options that _qvfp itself has no constructor for, so the numeric
// overloads of PDist and CDist can be reached, and wraps a buffer address as a "double *"
// for the forms that write through one. Import _qvfp first.

#include <cstdint>
#include <span>
#include <vector>

#include "fp/descriptors/descriptor_selection.h"
#include "fp/descriptors/numeric_kernels.h"
#include "python/runtime/binding.h"
#include "python/runtime/module_def.h"

namespace QvKernelProbeTypes {
enum : unsigned { _p_QvFP__DescriptorNumericOptions, _p_QvFP__DescriptorSelection, _p_double, kTypeCount };
}

QVPY_CLASS(QvFP::DescriptorNumericOptions, "QvFP::DescriptorNumericOptions",
           "DescriptorNumericOptions", QvKernelProbeTypes::_p_QvFP__DescriptorNumericOptions);
QVPY_CLASS(QvFP::DescriptorSelection, "QvFP::DescriptorSelection", "DescriptorSelection",
           QvKernelProbeTypes::_p_QvFP__DescriptorSelection);
QVPY_POINTEE(double, QvKernelProbeTypes::_p_double);

namespace {

QvFP::DescriptorNumericOptions MakeNumericOptions(const QvFP::DescriptorSelection& columns,
                                                  QvFP::DescriptorMissingPolicy missing) {
  return {columns, missing};
}

double* DoublePointer(std::uint64_t address) { return reinterpret_cast<double*>(address); }

const QvPy::TypeDesc kTypes[] = {
    {"_p_QvFP__DescriptorNumericOptions", "QvFP::DescriptorNumericOptions *"},
    {"_p_QvFP__DescriptorSelection", "::QvFP::DescriptorSelection *|QvFP::DescriptorSelection *"},
    {"_p_double", "double *"},
};

constexpr auto kEntries = QvPy::Table(
    QvPy::def<"MakeNumericOptions", &MakeNumericOptions>(
        QvPy::arg<"QvFP::DescriptorSelection const &">(),
        QvPy::arg<"QvFP::DescriptorMissingPolicy">()),
    QvPy::def<"DoublePointer", &DoublePointer, QvPy::KeepAlive<0>>(QvPy::arg<"std::uint64_t">()));

int ExecProbe(PyObject*) { return QvPy::py_module_start() ? 0 : -1; }

PyModuleDef_Slot kSlots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(ExecProbe)},
    {0, nullptr},
};

PyModuleDef kModule = {
    PyModuleDef_HEAD_INIT, "_qvkernelprobe", nullptr, 0, nullptr, kSlots, nullptr, nullptr, nullptr,
};

}  // namespace

PyMODINIT_FUNC PyInit__qvkernelprobe() {
  static std::vector<PyMethodDef> methods;
  static const std::span<const QvPy::Entry> groups[] = {kEntries};
  QvPy::ModuleTables tables{groups, {}, {}, {}};
  tables.runtime.types = kTypes;
  tables.runtime.typeCount = QvKernelProbeTypes::kTypeCount;
  return QvPy::py_module_init(kModule, methods, tables);
}

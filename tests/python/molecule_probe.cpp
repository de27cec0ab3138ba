// _qvmolprobe: a tests-only extension that places the atoms of a molecule (of trelvan.qvchem
// or any module of the shared registry) at given coordinates, so the tests can hand the 3D
// computations molecules read from SMILES. Import _qvfp first.

#include <cstddef>
#include <span>
#include <stdexcept>
#include <vector>

#include "chem/model/mol_base.h"
#include "python/runtime/binding.h"
#include "python/runtime/module_def.h"

namespace QvMolProbeTypes {
enum : unsigned { _p_QvChem__QvMolBase, kTypeCount };
}

QVPY_CLASS(QvChem::QvMolBase, "QvChem::QvMolBase", "QvMolBase",
           QvMolProbeTypes::_p_QvChem__QvMolBase);

namespace {

// x, y, z per atom index, in Angstrom; the molecule then has the given dimension.
bool Place(QvChem::QvMolBase& mol, const std::vector<double>& xyz, unsigned dimension) {
  if (xyz.size() != 3 * static_cast<std::size_t>(mol.GetMaxAtomIdx())) {
    throw std::invalid_argument("Place needs three coordinates per atom index.");
  }
  return mol.SetCoords(xyz.data()) && mol.SetDimension(dimension);
}

const QvPy::TypeDesc kTypes[] = {
    {"_p_QvChem__QvMolBase", "QvChem::QvMolBase *"},
};

constexpr auto kEntries = QvPy::Table(QvPy::def<"Place", &Place>(
    QvPy::arg<"QvChem::QvMolBase &">(), QvPy::arg<"std::vector< double > const &">(),
    QvPy::arg<"unsigned int">()));

int ExecProbe(PyObject*) { return QvPy::py_module_start() ? 0 : -1; }

PyModuleDef_Slot kSlots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(ExecProbe)},
    {0, nullptr},
};

PyModuleDef kModule = {
    PyModuleDef_HEAD_INIT, "_qvmolprobe", nullptr, 0, nullptr, kSlots, nullptr, nullptr, nullptr,
};

}  // namespace

PyMODINIT_FUNC PyInit__qvmolprobe() {
  static std::vector<PyMethodDef> methods;
  static const std::span<const QvPy::Entry> groups[] = {kEntries};
  QvPy::ModuleTables tables{groups, {}, {}, {}};
  tables.runtime.types = kTypes;
  tables.runtime.typeCount = QvMolProbeTypes::kTypeCount;
  return QvPy::py_module_init(kModule, methods, tables);
}

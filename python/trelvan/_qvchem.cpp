// trelvan._qvchem: the chemistry companion of _qvfp, as far as its users need it here. Its
// molecules are this toolkit's own, so molecules made in Python can go straight into the
// fingerprint functions. It joins the shared pointer-type registry like the real
// companion; built with QVCHEM_RUNTIME_MODULE set to another name it keeps its own
// registry, and _qvfp then reaches its molecules through the base-class bridge.

#include <iterator>  // std::size
#include <span>
#include <string>
#include <vector>

#include "chem/model/graph_molecule.h"
#include "chem/model/mol_base.h"
#include "chem/smiles/smiles_to_mol.h"
#include "python/runtime/binding.h"
#include "python/runtime/module_def.h"

#ifndef QVCHEM_RUNTIME_MODULE
#define QVCHEM_RUNTIME_MODULE "swig_runtime_data5"
#endif

namespace QvChemTypes {
enum : unsigned { _p_QvChem__QvGraphMolecule, _p_QvChem__QvMolBase, _p_char, kTypeCount };
}

QVPY_CLASS(QvChem::QvMolBase, "QvChem::QvMolBase", "QvMolBase",
           QvChemTypes::_p_QvChem__QvMolBase);
QVPY_CLASS(QvChem::QvGraphMolecule, "QvChem::QvGraphMolecule", "QvGraphMol",
           QvChemTypes::_p_QvChem__QvGraphMolecule);

namespace {

using QvChem::QvGraphMolecule;
using QvChem::QvMolBase;

void* GraphToBase(void* graph, int*) {
  return static_cast<QvMolBase*>(static_cast<QvGraphMolecule*>(graph));
}

const QvPy::TypeDesc kTypes[] = {
    {"_p_QvChem__QvGraphMolecule", "QvChem::QvGraphMolecule *"},
    {"_p_QvChem__QvMolBase", "QvChem::QvMolBase *"},
    {"_p_char", "char *"},
};
const QvPy::CastDesc kCasts[] = {
    {QvChemTypes::_p_QvChem__QvMolBase, QvChemTypes::_p_QvChem__QvGraphMolecule, &GraphToBase},
};

constexpr auto kEntries = QvPy::Table(
    QvPy::ctor<QvGraphMolecule>(),
    QvPy::class_entries<QvGraphMolecule>(),
    QvPy::class_entries<QvMolBase>(),
    QvPy::method<"NumAtoms", &QvMolBase::NumAtoms>(),
    QvPy::method<"NumBonds", &QvMolBase::NumBonds>(),
    QvPy::method<"GetTitle", &QvMolBase::GetTitle>(),
    QvPy::method<"SetTitle",
                 QvPy::Select<bool (QvMolBase::*)(const std::string&)>(&QvMolBase::SetTitle)>(
        QvPy::arg<"std::string const &">()),
    QvPy::method<"Clear", &QvMolBase::Clear>(),
    QvPy::def<"QvSmilesToMol", &QvChem::QvSmilesToMol>(QvPy::arg<"QvChem::QvMolBase &">(),
                                                        QvPy::arg<"std::string const &">()));

int ExecQvChem(PyObject*) { return QvPy::py_module_start() ? 0 : -1; }

PyModuleDef_Slot kSlots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(ExecQvChem)},
    {0, nullptr},
};

PyModuleDef kModule = {
    PyModuleDef_HEAD_INIT, "trelvan._qvchem", nullptr, 0, nullptr, kSlots, nullptr, nullptr,
    nullptr,
};

}  // namespace

PyMODINIT_FUNC PyInit__qvchem() {
  static std::vector<PyMethodDef> methods;
  static const std::span<const QvPy::Entry> groups[] = {kEntries};
  QvPy::ModuleTables tables{groups, {}, {}, {}};
  tables.runtime.runtimeModule = QVCHEM_RUNTIME_MODULE;
  tables.runtime.types = kTypes;
  tables.runtime.typeCount = QvChemTypes::kTypeCount;
  tables.runtime.casts = kCasts;
  tables.runtime.castCount = std::size(kCasts);
  return QvPy::py_module_init(kModule, methods, tables);
}

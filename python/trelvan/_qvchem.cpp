// trelvan._qvchem: the chemistry companion of _qvfp, as far as its users need it here. Its
// molecules are this toolkit's own, so molecules made in Python can go straight into the
// fingerprint functions: from SMILES, or read with their coordinates from files and strings
// in every format the toolkit reads, through the toolkit's own input stream. It joins the
// shared pointer-type registry like the real companion; built with QVCHEM_RUNTIME_MODULE set
// to another name it keeps its own registry, and _qvfp then reaches its molecules through the
// base-class bridge.

#include <cstdint>
#include <iterator>  // std::size
#include <span>
#include <string>
#include <vector>

#include "chem/formats/mol_format.h"
#include "chem/formats/mol_reader.h"
#include "chem/formats/mol_stream.h"
#include "chem/model/graph_molecule.h"
#include "chem/model/mol_base.h"
#include "chem/smiles/smiles_to_mol.h"
#include "python/runtime/binding.h"
#include "python/runtime/module_def.h"

#ifndef QVCHEM_RUNTIME_MODULE
#define QVCHEM_RUNTIME_MODULE "swig_runtime_data5"
#endif

namespace QvChemTypes {
enum : unsigned {
  _p_QvChem__QvGraphMolecule,
  _p_QvChem__QvMolBase,
  _p_QvChem__qvmolistream,
  _p_char,
  kTypeCount
};
}

QVPY_CLASS(QvChem::QvMolBase, "QvChem::QvMolBase", "QvMolBase",
           QvChemTypes::_p_QvChem__QvMolBase);
QVPY_CLASS(QvChem::QvGraphMolecule, "QvChem::QvGraphMolecule", "QvGraphMol",
           QvChemTypes::_p_QvChem__QvGraphMolecule);
QVPY_CLASS(QvChem::qvmolistream, "QvChem::qvmolistream", "qvmolistream",
           QvChemTypes::_p_QvChem__qvmolistream);

namespace {

using QvChem::QvGraphMolecule;
using QvChem::QvMolBase;
using QvChem::qvmolistream;

void* GraphToBase(void* graph, int*) {
  return static_cast<QvMolBase*>(static_cast<QvGraphMolecule*>(graph));
}

// x, y, z per atom index, as the molecule's coordinate arrays hold them; empty when the
// molecule has no coordinates to give.
std::vector<double> GetCoords(const QvMolBase& mol) {
  std::vector<double> xyz(3 * static_cast<std::size_t>(mol.GetMaxAtomIdx()));
  if (!xyz.empty() && !mol.GetCoords(xyz.data())) xyz.clear();
  return xyz;
}

bool Open(qvmolistream& in, const std::string& name) { return in.open(name); }

// The bytes of a bytes object, or the UTF-8 text of a str, copied by the stream.
PyObject* OpenString(qvmolistream& in, PyObject* data) {
  const char* bytes = nullptr;
  Py_ssize_t length = 0;
  if (PyBytes_Check(data)) {
    char* buffer = nullptr;
    if (PyBytes_AsStringAndSize(data, &buffer, &length) != 0) return nullptr;
    bytes = buffer;
  } else if (PyUnicode_Check(data)) {
    bytes = PyUnicode_AsUTF8AndSize(data, &length);
    if (bytes == nullptr) return nullptr;
  } else {
    PyErr_SetString(PyExc_TypeError, "openstring takes the molecule data as bytes or str.");
    return nullptr;
  }
  return PyBool_FromLong(in.openstring(bytes, static_cast<std::uint64_t>(length)) ? 1 : 0);
}

void Close(qvmolistream& in) { in.close(); }
bool SetFormat(qvmolistream& in, unsigned format) { return in.SetFormat(format); }
unsigned GetFormat(const qvmolistream& in) { return in.GetFormat(); }
bool SetFlavor(qvmolistream& in, unsigned format, unsigned flavour) {
  return in.SetFlavor(format, flavour);
}
unsigned GetFlavor(const qvmolistream& in, unsigned format) { return in.GetFlavor(format); }
bool SetGzip(qvmolistream& in, bool gzip) { return in.SetGzip(gzip); }
bool IsGzip(const qvmolistream& in) { return in.IsGzip(); }
unsigned GetErrorCount(const qvmolistream& in) { return in.GetErrorCount(); }

bool ReadMolecule(qvmolistream& in, QvMolBase& mol) { return QvChem::QvReadMolecule(in, mol); }

const QvPy::TypeDesc kTypes[] = {
    {"_p_QvChem__QvGraphMolecule", "QvChem::QvGraphMolecule *"},
    {"_p_QvChem__QvMolBase", "QvChem::QvMolBase *"},
    {"_p_QvChem__qvmolistream", "QvChem::qvmolistream *"},
    {"_p_char", "char *"},
};
const QvPy::CastDesc kCasts[] = {
    {QvChemTypes::_p_QvChem__QvMolBase, QvChemTypes::_p_QvChem__QvGraphMolecule, &GraphToBase},
};

using QvPy::arg;
using QvPy::def;

constexpr auto kStream = arg<"QvChem::qvmolistream const &">();
constexpr auto kMutableStream = arg<"QvChem::qvmolistream &">();
constexpr auto kFormat = arg<"unsigned int">();

constexpr auto kEntries = QvPy::Table(
    QvPy::ctor<QvGraphMolecule>(),
    QvPy::class_entries<QvGraphMolecule>(),
    QvPy::class_entries<QvMolBase>(),
    QvPy::method<"NumAtoms", &QvMolBase::NumAtoms>(),
    QvPy::method<"NumBonds", &QvMolBase::NumBonds>(),
    QvPy::method<"GetTitle", &QvMolBase::GetTitle>(),
    QvPy::method<"SetTitle",
                 QvPy::Select<bool (QvMolBase::*)(const std::string&)>(&QvMolBase::SetTitle)>(
        arg<"std::string const &">()),
    QvPy::method<"Clear", &QvMolBase::Clear>(),
    QvPy::method<"GetDimension", &QvMolBase::GetDimension>(),
    def<"QvMolBase_GetCoords", &GetCoords>(arg<"QvChem::QvMolBase const &">()),
    def<"QvSmilesToMol", &QvChem::QvSmilesToMol>(arg<"QvChem::QvMolBase &">(),
                                                 arg<"std::string const &">()),
    QvPy::overload<"new_qvmolistream">(
        QvPy::ctor<qvmolistream>(),
        QvPy::ctor<qvmolistream, std::string>(arg<"std::string const &">())),
    QvPy::class_entries<qvmolistream>(),
    def<"qvmolistream_open", &Open>(kMutableStream, arg<"std::string const &">()),
    def<"qvmolistream_openstring", &OpenString>(kMutableStream, arg<"PyObject *">()),
    def<"qvmolistream_close", &Close>(kMutableStream),
    def<"qvmolistream_SetFormat", &SetFormat>(kMutableStream, kFormat),
    def<"qvmolistream_GetFormat", &GetFormat>(kStream),
    def<"qvmolistream_SetFlavor", &SetFlavor>(kMutableStream, kFormat, arg<"unsigned int">()),
    def<"qvmolistream_GetFlavor", &GetFlavor>(kStream, kFormat),
    def<"qvmolistream_SetGzip", &SetGzip>(kMutableStream, arg<"bool">()),
    def<"qvmolistream_IsGzip", &IsGzip>(kStream),
    def<"qvmolistream_GetErrorCount", &GetErrorCount>(kStream),
    def<"QvReadMolecule", &ReadMolecule>(kMutableStream, arg<"QvChem::QvMolBase &">()));

constexpr QvPy::DocEntry kDocs[] = {
#include "python/trelvan/qvchem_docs.inc"
};

namespace QvFormat = QvChem::QvFormat;

constexpr QvPy::IntConstant kFormats[] = {
    {"QvFormat_UNDEFINED", QvFormat::UNDEFINED}, {"QvFormat_SMI", QvFormat::SMI},
    {"QvFormat_MDL", QvFormat::MDL},             {"QvFormat_PDB", QvFormat::PDB},
    {"QvFormat_MOL2", QvFormat::MOL2},           {"QvFormat_USM", QvFormat::USM},
    {"QvFormat_ISM", QvFormat::ISM},             {"QvFormat_MOL2H", QvFormat::MOL2H},
    {"QvFormat_SDF", QvFormat::SDF},             {"QvFormat_CAN", QvFormat::CAN},
    {"QvFormat_MF", QvFormat::MF},               {"QvFormat_XYZ", QvFormat::XYZ},
    {"QvFormat_FASTA", QvFormat::FASTA},         {"QvFormat_MOPAC", QvFormat::MOPAC},
    {"QvFormat_QVB", QvFormat::QVB},             {"QvFormat_MMOD", QvFormat::MMOD},
    {"QvFormat_SLN", QvFormat::SLN},             {"QvFormat_RDF", QvFormat::RDF},
    {"QvFormat_CDX", QvFormat::CDX},             {"QvFormat_SKC", QvFormat::SKC},
    {"QvFormat_INCHI", QvFormat::INCHI},         {"QvFormat_INCHIKEY", QvFormat::INCHIKEY},
    {"QvFormat_CSV", QvFormat::CSV},             {"QvFormat_JSON", QvFormat::JSON},
    {"QvFormat_CIF", QvFormat::CIF},             {"QvFormat_QVZ", QvFormat::QVZ},
    {"QvFormat_MMCIF", QvFormat::MMCIF},         {"QvFormat_CXSMILES", QvFormat::CXSMILES},
};

int ExecQvChem(PyObject* module) {
  return QvPy::py_module_start() && QvPy::py_add_constants(module, kFormats) ? 0 : -1;
}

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
  QvPy::ModuleTables tables{groups, {}, kDocs, {}};
  tables.runtime.runtimeModule = QVCHEM_RUNTIME_MODULE;
  tables.runtime.types = kTypes;
  tables.runtime.typeCount = QvChemTypes::kTypeCount;
  tables.runtime.casts = kCasts;
  tables.runtime.castCount = std::size(kCasts);
  return QvPy::py_module_init(kModule, methods, tables);
}

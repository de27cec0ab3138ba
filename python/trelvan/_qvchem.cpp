// trelvan._qvchem: the chemistry companion of _qvfp, as far as its users need it here. Its
// molecules are this toolkit's own, so molecules made in Python can go straight into the
// fingerprint functions: from SMILES, or read with their coordinates from files and strings
// in every format the toolkit reads, through the toolkit's own input stream. It joins the
// shared pointer-type registry like the real companion; built with QVCHEM_RUNTIME_MODULE set
// to another name it keeps its own registry, and _qvfp then reaches its molecules through the
// base-class bridge.

#include <fcntl.h>  // a file is opened as open() opens it, to raise what open() raises
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>  // how long a read reads ahead
#include <cstdint>
#include <cstring>
#include <iterator>  // std::size
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "chem/formats/mol_format.h"
#include "chem/formats/mol_reader.h"
#include "chem/formats/mol_stream.h"
#include "chem/model/graph_molecule.h"
#include "chem/model/mol_base.h"
#include "chem/perception/aromaticity.h"
#include "chem/perception/chirality.h"
#include "chem/perception/hydrogens.h"
#include "chem/perception/rings.h"
#include "chem/smiles/smiles_to_mol.h"
#include "python/runtime/binding.h"
#include "python/runtime/module_def.h"
#include "python/runtime/py_ref.h"
#include "python/toolkit/in_use.h"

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
// molecule has no coordinates to give (dimension 0: its arrays hold zeros, not places).
std::vector<double> GetCoords(const QvMolBase& mol) {
  if (mol.GetDimension() == 0) return {};
  std::vector<double> xyz(3 * static_cast<std::size_t>(mol.GetMaxAtomIdx()));
  if (!xyz.empty() && !mol.GetCoords(xyz.data())) xyz.clear();
  return xyz;
}

// The perception a molecule leaves the readers with (rings, aromaticity under model 2,
// chirality), which folding or adding hydrogens clears; the library's callers perceive again
// after either, and Python has no other way to.
void PerceiveAgain(QvMolBase& mol) {
  QvChem::QvPerceiveRings(mol);
  QvChem::QvAssignAromaticFlags(mol, 2, true, 0, false);
  QvChem::QvPerceiveChirality(mol, false);
}

bool SuppressHydrogens(QvMolBase& mol, bool retainPolar, bool retainStereo, bool retainIsotopes) {
  const bool folded = QvChem::QvSuppressHydrogens(mol, retainPolar, retainStereo, retainIsotopes);
  if (folded) PerceiveAgain(mol);
  return folded;
}

bool AddExplicitHydrogens(QvMolBase& mol, bool heteroOnly, bool place3D) {
  const unsigned atoms = mol.NumAtoms();
  const bool placed = QvChem::QvAddExplicitHydrogens(mol, heteroOnly, place3D);
  if (mol.NumAtoms() != atoms) PerceiveAgain(mol);
  return placed;
}

// "-" and extension-only names (".sdf") read standard input.
bool NamesStandardInput(const char* path) {
  return std::strcmp(path, "-") == 0 || QvChem::QvIsExtensionOnlyName(path);
}

// Whether open() could read the file, with errno set as open() leaves it when not: a
// directory opens, and is refused as open() refuses it. O_NONBLOCK keeps a FIFO from waiting
// for a writer here.
bool CanReadFile(const char* path) {
  const int descriptor = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (descriptor < 0) return false;
  struct stat status;
  const bool directory = ::fstat(descriptor, &status) == 0 && S_ISDIR(status.st_mode);
  ::close(descriptor);
  if (directory) errno = EISDIR;
  return !directory;
}

// The name as open() takes it (str, bytes or os.PathLike). A name whose extension names no
// format that is read raises ValueError, a file that cannot be read the OSError that open()
// raises for it; anything else the stream refuses gives False with its warning.
PyObject* Open(qvmolistream& in, PyObject* name) {
  QvPy::PyRef path(PyOS_FSPath(name));
  if (!path) return nullptr;
  PyObject* encoded = nullptr;
  if (PyUnicode_FSConverter(path.get(), &encoded) == 0) return nullptr;
  const QvPy::PyRef bytes(encoded);
  const char* text = PyBytes_AsString(encoded);
  if (text == nullptr) return nullptr;
  if (!NamesStandardInput(text)) {
    if (const std::string refusal = QvChem::QvUnreadableFileNameMessage(text); !refusal.empty()) {
      PyErr_SetString(PyExc_ValueError, refusal.c_str());
      return nullptr;
    }
    if (!CanReadFile(text)) return PyErr_SetFromErrnoWithFilenameObject(PyExc_OSError, path.get());
  }
  return PyBool_FromLong(in.open(text) ? 1 : 0);
}

// The bytes of a bytes object or bytearray, or the UTF-8 text of a str, copied by the stream.
// Other objects with the buffer interface come through the Python layer as bytes.
PyObject* OpenString(qvmolistream& in, PyObject* data) {
  const char* bytes = nullptr;
  Py_ssize_t length = 0;
  if (PyBytes_Check(data)) {
    char* buffer = nullptr;
    if (PyBytes_AsStringAndSize(data, &buffer, &length) != 0) return nullptr;
    bytes = buffer;
  } else if (PyByteArray_Check(data)) {
    bytes = PyByteArray_AsString(data);
    length = PyByteArray_Size(data);
  } else if (PyUnicode_Check(data)) {
    bytes = PyUnicode_AsUTF8AndSize(data, &length);
    if (bytes == nullptr) return nullptr;
  } else {
    PyErr_SetString(PyExc_TypeError,
                    "openstring takes the molecule data as bytes, bytearray, memoryview or str.");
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

// Reading lets go of the interpreter lock, so that other threads run meanwhile. A short
// record (a SMILES line) takes less than handing the lock over and back costs, so a
// read of new molecules that let go of it reads on for a short while and keeps what it read in
// the stream's read-ahead queue, from which the next reads take their molecules without letting
// go. A read into a given molecule reads one record: a queued one would be copied into it.
constexpr std::chrono::microseconds kReadAheadTime{500};
constexpr std::size_t kReadAheadRecords = 256;

void ReadAhead(qvmolistream& in, std::chrono::steady_clock::time_point start) {
  std::vector<std::pair<std::unique_ptr<QvMolBase>, int64_t>> ahead;
  // Only records whose bytes are buffered already are read ahead, so that reading ahead adds
  // no wait for input yet to come (from a pipe). A reader that queued molecules of its own
  // (models, conformers) has read past them.
  while (ahead.size() < kReadAheadRecords && in.GetStream().Available() > 0 &&
         !in.HasQueuedMolecules() && std::chrono::steady_clock::now() - start < kReadAheadTime) {
    const int64_t position = in.tell();
    auto mol = std::make_unique<QvGraphMolecule>();
    if (!in.ReadOneMolecule(*mol)) break;
    ahead.emplace_back(std::move(mol), position);
  }
  in.QueueMoleculesFirst(std::move(ahead));
}

// While the lock is let go, the stream and the molecule read into are in use: a call on them
// from another thread (close, open, Clear, delete) raises instead of pulling them away.
class InUse {
 public:
  InUse(const void* stream, const void* mol) : stream_(stream), mol_(mol) {
    QvPy::py_in_use_acquire(stream_);
    QvPy::py_in_use_acquire(mol_);
  }
  InUse(const InUse&) = delete;
  InUse& operator=(const InUse&) = delete;
  ~InUse() {
    QvPy::py_in_use_release(mol_);
    QvPy::py_in_use_release(stream_);
  }

 private:
  const void* stream_;
  const void* mol_;
};

// The next record into mol, without the lock.
bool ReadMolecule(qvmolistream& in, QvMolBase& mol) {
  if (in.HasQueuedMolecules()) return in.ReadOneMolecule(mol);
  const InUse marks(&in, &mol);
  [[maybe_unused]] QvPy::GilScope<true> unlocked;
  return in.ReadOneMolecule(mol);
}

// The next molecule as a new one, or null at the end. A queued molecule is handed over as it
// is, where a read into a given molecule copies it.
QvGraphMolecule* NextMolecule(qvmolistream& in) {
  if (std::unique_ptr<QvMolBase> queued = in.PopQueuedMolecule()) {
    if (queued->GetTypeId() == QvSystem::QvGetTypeId<QvGraphMolecule>())
      return static_cast<QvGraphMolecule*>(queued.release());
    auto copy = std::make_unique<QvGraphMolecule>();
    copy->Assign(*queued);
    return copy.release();
  }
  auto mol = std::make_unique<QvGraphMolecule>();
  const InUse marks(&in, mol.get());
  [[maybe_unused]] QvPy::GilScope<true> unlocked;
  const auto start = std::chrono::steady_clock::now();
  if (!in.ReadOneMolecule(*mol)) return nullptr;
  ReadAhead(in, start);
  return mol.release();
}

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
    def<"QvSuppressHydrogens", &SuppressHydrogens>(arg<"QvChem::QvMolBase &">(), arg<"bool">(),
                                                   arg<"bool">(), arg<"bool">()),
    def<"QvAddExplicitHydrogens", &AddExplicitHydrogens>(arg<"QvChem::QvMolBase &">(),
                                                         arg<"bool">(), arg<"bool">()),
    QvPy::ctor<qvmolistream>(),
    QvPy::class_entries<qvmolistream>(),
    def<"qvmolistream_open", &Open>(kMutableStream, arg<"PyObject *">()),
    def<"qvmolistream_openstring", &OpenString>(kMutableStream, arg<"PyObject *">()),
    def<"qvmolistream_close", &Close>(kMutableStream),
    def<"qvmolistream_SetFormat", &SetFormat>(kMutableStream, kFormat),
    def<"qvmolistream_GetFormat", &GetFormat>(kStream),
    def<"qvmolistream_SetFlavor", &SetFlavor>(kMutableStream, kFormat, arg<"unsigned int">()),
    def<"qvmolistream_GetFlavor", &GetFlavor>(kStream, kFormat),
    def<"qvmolistream_SetGzip", &SetGzip>(kMutableStream, arg<"bool">()),
    def<"qvmolistream_IsGzip", &IsGzip>(kStream),
    def<"qvmolistream_GetErrorCount", &GetErrorCount>(kStream),
    def<"qvmolistream_NextMolecule", &NextMolecule, QvPy::NewOut>(kMutableStream),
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

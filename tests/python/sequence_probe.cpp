// _qvseqprobe: a tests-only extension that calls the sequence conversions directly, for
// every element type: the test and conversion codes of py_to_vector, the tuples of
// vector_to_py_tuple, element references, strings of raw bytes, and a call that reads a
// vector without the interpreter lock, and an overload set over UInt8Vector objects. Besides
// UInt8Vector's record it has none of its own: it finds those of _qvfp in the shared
// registry, so _qvfp is imported first.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "python/qvfp_sequences.h"
#include "python/runtime/binding.h"
#include "python/runtime/module_def.h"

namespace QvSequenceProbe {

// (code, items) of a conversion: items the Python forms of the elements (copies for class
// elements), None for a null vector; a failed conversion raises what it left pending.
template <class T>
PyObject* Convert(PyObject* object) {
  std::vector<T>* values = nullptr;
  const int code = QvPy::py_to_vector<T>(object, &values);
  if (code < 0) {
    if (!PyErr_Occurred()) PyErr_SetString(PyExc_SystemError, "failed with no error set");
    return nullptr;
  }
  std::unique_ptr<std::vector<T>> made(code == QvPy::kNewObject ? values : nullptr);
  QvPy::PyRef items;
  if (values == nullptr) {
    items = QvPy::PyRef::Borrow(Py_None);
  } else if constexpr (QvPy::ClassElement<T>) {
    items = QvPy::PyRef(PyTuple_New(static_cast<Py_ssize_t>(values->size())));
    for (std::size_t i = 0; items && i < values->size(); ++i) {
      PyObject* item = QvPy::py_from_element((*values)[i]);
      if (item == nullptr) return nullptr;
      PyTuple_SetItem(items.get(), static_cast<Py_ssize_t>(i), item);
    }
  } else {
    items = QvPy::PyRef(QvPy::vector_to_py_tuple(*values));
  }
  if (!items) return nullptr;
  return Py_BuildValue("(iO)", code, items.get());
}

// The test alone: its code, and whether it left an error behind.
template <class T>
PyObject* Test(PyObject* object) {
  const int code = QvPy::py_to_vector<T>(object, nullptr);
  const bool pending = PyErr_Occurred() != nullptr;
  PyErr_Clear();
  return Py_BuildValue("(iO)", code, pending ? Py_True : Py_False);
}

// Element i of a QvFPVector object, in place.
PyObject* Reference(PyObject* sequence, PyObject* index) {
  std::vector<QvFP::QvFP>* values = nullptr;
  if (QvPy::py_to_vector<QvFP::QvFP>(sequence, &values) != 0 || values == nullptr) {
    PyErr_SetString(PyExc_TypeError, "not a QvFPVector");
    return nullptr;
  }
  const Py_ssize_t i = PyLong_AsSsize_t(index);
  if (i < 0 || static_cast<std::size_t>(i) >= values->size()) {
    if (!PyErr_Occurred()) PyErr_SetString(PyExc_IndexError, "index out of range");
    return nullptr;
  }
  return QvPy::py_element_reference((*values)[static_cast<std::size_t>(i)], sequence);
}

// One string per byte, so every byte value can be read back.
std::vector<std::string> ByteStrings(PyObject* data) {
  std::vector<std::string> strings;
  char* bytes = nullptr;
  Py_ssize_t size = 0;
  if (PyBytes_AsStringAndSize(data, &bytes, &size) != 0) {
    PyErr_Clear();
    throw std::invalid_argument("bytes expected");
  }
  for (Py_ssize_t i = 0; i < size; ++i) strings.emplace_back(1, bytes[i]);
  return strings;
}

// The native bytes of each string of a sequence converted to strings.
PyObject* StringBytes(const std::vector<std::string>& strings) {
  QvPy::PyRef list(PyList_New(0));
  for (const std::string& s : strings) {
    QvPy::PyRef item(PyBytes_FromStringAndSize(s.data(), static_cast<Py_ssize_t>(s.size())));
    if (!item || PyList_Append(list.get(), item.get()) != 0) return nullptr;
  }
  return list.release();
}

// A call that borrows a wrapped vector, or converts any other iterable.
std::size_t CountU32(const std::vector<std::uint32_t>& values) { return values.size(); }

// Candidates of an overload set whose object is a UInt8Vector.
std::string PickCount(std::vector<std::uint8_t>* values, std::size_t count) {
  return "count " + std::to_string(values->size() + count);
}
std::string PickReal(std::vector<std::uint8_t>*, double) { return "real"; }

// Waits without the interpreter lock, reading a vector, until Release() is called.
std::mutex g_mutex;
std::condition_variable g_released;
bool g_release = false;
int g_holding = 0;
bool HoldVector(const std::vector<std::uint8_t>&, double seconds) {
  std::unique_lock lock(g_mutex);
  ++g_holding;
  const bool released = g_released.wait_for(lock, std::chrono::duration<double>(seconds),
                                            [] { return g_release; });
  --g_holding;
  g_release = false;
  return released;
}
int Holding() {
  std::lock_guard lock(g_mutex);
  return g_holding;
}
void Release() {
  {
    std::lock_guard lock(g_mutex);
    g_release = true;
  }
  g_released.notify_all();
}

}  // namespace QvSequenceProbe

namespace {

// The one record of its own: UInt8Vector's, merged with that of _qvfp.
const QvPy::TypeDesc kTypes[] = {
    {"_p_std__vectorT_unsigned_char_t",
     "std::vector< std::uint8_t,std::allocator< std::uint8_t > > *|"
     "std::vector< unsigned char,std::allocator< unsigned char > > *|"
     "std::vector< unsigned char > *"},
};

}  // namespace

QVPY_CLASS(std::vector<std::uint8_t>, "std::vector< unsigned char >", "UInt8Vector", 0);

namespace {

namespace P = QvSequenceProbe;
using QvPy::arg;

template <QvPy::FixedText Kind, class T>
constexpr auto KindEntries() {
  return QvPy::Table(QvPy::def<QvPy::FixedText("Convert_") + Kind, &P::Convert<T>>(
                         arg<"PyObject *">()),
                     QvPy::def<QvPy::FixedText("Test_") + Kind, &P::Test<T>>(arg<"PyObject *">()));
}

constexpr auto kEntries = QvPy::JoinEntries(
    KindEntries<"u8", std::uint8_t>(), KindEntries<"u32", std::uint32_t>(),
    KindEntries<"u64", std::uint64_t>(), KindEntries<"i64", std::int64_t>(),
    KindEntries<"double", double>(), KindEntries<"string", std::string>(),
    KindEntries<"QvFP", QvFP::QvFP>(), KindEntries<"QvFPCount", QvFP::QvFPCount>(),
    KindEntries<"QvFPSparse", QvFP::QvFPSparse>(),
    KindEntries<"DescriptorSet", QvFP::DescriptorSet>(),
    KindEntries<"DescriptorSourceEntry", QvFP::DescriptorSourceEntry>(),
    QvPy::Table(
        QvPy::def<"Reference", &P::Reference>(arg<"PyObject *">(), arg<"PyObject *">()),
        QvPy::def<"ByteStrings", &P::ByteStrings>(arg<"PyObject *">()),
        QvPy::def<"CountU32", &P::CountU32>(
            arg<"std::vector< unsigned int,std::allocator< unsigned int > > const &">()),
        QvPy::def<"StringBytes", &P::StringBytes>(
            arg<"std::vector< std::string,std::allocator< std::string > > const &">()),
        QvPy::def<"HoldVector", &P::HoldVector, QvPy::NoGil>(
            arg<"std::vector< unsigned char,std::allocator< unsigned char > > const &">(),
            arg<"double">()),
        QvPy::def<"Holding", &P::Holding>(), QvPy::def<"Release", &P::Release>(),
        QvPy::overload<"Pick">(
            QvPy::fn<"PickCount", &P::PickCount>(
                arg<"std::vector< unsigned char > *", QvPy::SequenceSelf>(), arg<"std::size_t">()),
            QvPy::fn<"PickReal", &P::PickReal>(
                arg<"std::vector< unsigned char > *", QvPy::SequenceSelf>(), arg<"double">()))));

int ExecProbe(PyObject*) { return QvPy::py_module_start() ? 0 : -1; }

PyModuleDef_Slot kSlots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(ExecProbe)},
    {0, nullptr},
};

PyModuleDef kModule = {
    PyModuleDef_HEAD_INIT, "_qvseqprobe", nullptr, 0, nullptr, kSlots, nullptr, nullptr, nullptr,
};

}  // namespace

PyMODINIT_FUNC PyInit__qvseqprobe() {
  static std::vector<PyMethodDef> methods;
  static const std::span<const QvPy::Entry> groups[] = {kEntries};
  QvPy::ModuleTables tables{groups, {}, {}, {}};
  tables.runtime.types = kTypes;
  tables.runtime.typeCount = 1;
  return QvPy::py_module_init(kModule, methods, tables);
}

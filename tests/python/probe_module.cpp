// _qvprobe: a tests-only extension built from the binding runtime. Its entries cover every
// conversion, result policy, ownership rule and failure mapping of the runtime on small
// native types, plus a window on the shared registry, so the Python tests can check the
// runtime before the fingerprint bindings exist.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <iterator>
#include <mutex>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "chem/model/mol_base.h"
#include "foundation/error_handler.h"
#include "fp/core/fingerprint_batch.h"
#include "python/runtime/binding.h"
#include "python/runtime/module_def.h"

namespace QvProbe {

// The underlying type is fixed to int, so a Colour can hold an int without a name, such as 7; Red,
// Green and Blue are 0, 1 and 2.
enum class Colour : int { Red, Green, Blue };

// A default-built Inner reads 7, so InnerValue gives 7 until the field is written.
struct Inner {
  std::uint32_t value = 7;
};

// A value with one field of every kind the conversions know; counts its live instances so
// tests can see what was destroyed.
struct Probe {
  // Shared by all instances: every constructor below adds one and the destructor takes one away. A
  // new constructor must do the same, or LiveProbes drifts.
  static inline int live = 0;

  std::int32_t i32 = 0;
  std::uint32_t u32 = 0;
  std::int64_t i64 = 0;
  std::uint64_t u64 = 0;
  std::uint8_t u8 = 0;
  double real = 0;
  float single = 0;
  bool flag = false;
  std::string text;
  Colour colour = Colour::Red;
  // bounds has a field entry in kProbeEntries; words has none and is read through Words, WordData
  // and Sum.
  std::vector<std::uint32_t> bounds{1, 2, 4, 8};
  std::vector<std::uint64_t> words{1, 2, 3};
  Inner inner;

  Probe() { ++live; }
  explicit Probe(std::uint32_t value) : u32(value) { ++live; }
  // The vector comes by value and is moved into words, while the name is copied from a reference,
  // so one constructor takes both kinds of parameter.
  Probe(const std::string& name, std::vector<std::uint64_t> values)
      : text(name), words(std::move(values)) {
    ++live;
  }
  // Written out because a defaulted copy would not raise live, while the destructor would still
  // lower it. A field added to Probe must be added to this list too, or copies silently get its
  // default. Declaring it also leaves Probe without a move constructor, so moving a Probe copies
  // it and is counted.
  Probe(const Probe& other)
      : i32(other.i32), u32(other.u32), i64(other.i64), u64(other.u64), u8(other.u8),
        real(other.real), single(other.single), flag(other.flag), text(other.text),
        colour(other.colour), bounds(other.bounds), words(other.words), inner(other.inner) {
    ++live;
  }
  // Assignment changes neither operand's lifetime, so live stays as it is and the default is
  // enough.
  Probe& operator=(const Probe&) = default;
  ~Probe() { --live; }

  // Unsigned arithmetic wraps: Twice(2147483648) gives 0.
  static std::uint32_t Twice(std::uint32_t value) { return 2 * value; }
  // InnerView and InnerCopy return references to the same member and differ in constness alone;
  // any difference in what Python receives comes from the binding of the result.
  Inner& InnerView() { return inner; }
  const Inner& InnerCopy() const { return inner; }
  Probe Clone() const { return *this; }
  std::vector<std::uint64_t> Words() const { return words; }
  // Null for an empty vector, so the null pointer result can be reached. Otherwise the pointer
  // belongs to this Probe and holds only until words is reallocated or the Probe is destroyed.
  const std::uint64_t* WordData() const { return words.empty() ? nullptr : words.data(); }
  std::string Text() const { return text; }
  // Adds up the argument, not the member words. Taking the vector by value means the call works on
  // its own copy.
  std::uint64_t Sum(std::vector<std::uint64_t> values) const {
    std::uint64_t sum = 0;
    for (std::uint64_t v : values) sum += v;
    return sum;
  }
  // 1 out of range, 2 invalid argument, 3 runtime error, 4 something not an exception.
  bool Wait(double seconds) const;
  // Any other kind, such as 0, returns normally. Kind 4 throws an int, which a handler for
  // std::exception does not catch. The same method is bound twice, as Throw and, with
  // SequenceErrors, as ThrowInSequence.
  void Throw(int kind) const {
    if (kind == 1) throw std::out_of_range("Fingerprint bit index is out of range.");
    if (kind == 2) throw std::invalid_argument("Probe argument is not valid.");
    if (kind == 3) throw std::runtime_error("Probe failed.");
    if (kind == 4) throw 42;
  }
};

// Returning the reference by value runs the copy constructor, so live goes up by one until the
// result is destroyed.
Probe MakeCopy(const Probe& probe) { return probe; }
// Declared early because Probe::Wait needs it here, while its definition follows the mutex and
// flag further down.
bool WaitForSignal(double seconds);
bool Probe::Wait(double seconds) const { return WaitForSignal(seconds); }

// Has a type record and a class mapping but, unlike Probe and Inner, no constructor or
// class_entries in the tables, so MakeLeaky is the one entry that produces it.
struct Leaky {
  int value = 0;
};

// Each Echo function returns its argument unchanged, so a difference between what Python passed
// and got back comes from the conversions in or out.
std::uint32_t EchoU32(std::uint32_t v) { return v; }
std::int32_t EchoI32(std::int32_t v) { return v; }
std::uint64_t EchoU64(std::uint64_t v) { return v; }
std::int64_t EchoI64(std::int64_t v) { return v; }
std::uint8_t EchoU8(std::uint8_t v) { return v; }
double EchoDouble(double v) { return v; }
float EchoFloat(float v) { return v; }
bool EchoBool(bool v) { return v; }
Colour EchoColour(Colour v) { return v; }
// The two string echoes differ only in taking a const reference or a value, which are bound as
// separate argument types.
std::string EchoString(const std::string& v) { return v; }
std::string EchoStringValue(std::string v) { return v; }
// Text with bytes that are not UTF-8.
std::string RawBytes() { return std::string("ab\xff\xfe", 4); }
// Counts bytes, not characters: a character stored as two UTF-8 bytes adds 2, and a zero byte
// inside the string counts as well.
std::size_t StringSize(const std::string& v) { return v.size(); }

// Each Pick function returns a text naming itself, so the result tells which candidate of the
// overload set ran.
std::string PickInt(std::int32_t) { return "int"; }
std::string PickDouble(double) { return "double"; }
std::string PickText(const std::string&) { return "string"; }
std::string PickWords(std::vector<std::uint64_t> words) {
  // The size shows that the elements arrived too: three values give "words:3".
  return "words:" + std::to_string(words.size());
}
std::string PickProbe(const Probe&) { return "probe"; }
std::string PickTwo(std::uint32_t, std::uint32_t) { return "two"; }

// Looks at u32 and text alone, so probes that differ in real or bounds still compare equal.
bool Equal(const Probe& a, const Probe& b) { return a.u32 == b.u32 && a.text == b.text; }
bool EqualInner(const Inner& a, const Inner& b) { return a.value == b.value; }
// Takes an Inner first and a Probe second, a pair the other two comparisons don't accept, so that
// order of operands leads to the exception.
bool EqualThrows(const Inner&, const Probe&) { throw std::runtime_error("Comparison failed."); }

// The sum wraps modulo 2^64: the two values of MakeU64Max add up to 18446744073709551615, and one
// more would give 0.
std::uint64_t SumU64(std::vector<std::uint64_t> values) {
  std::uint64_t sum = 0;
  for (std::uint64_t v : values) sum += v;
  return sum;
}
std::size_t CountU32(const std::vector<std::uint32_t>& values) { return values.size(); }
// The address of the vector object, not of its elements. It lets a caller tell whether two calls
// saw the same native vector or a converted temporary.
std::uint64_t VectorAddress(const std::vector<std::uint32_t>& values) {
  return reinterpret_cast<std::uintptr_t>(&values);
}
// MakeU32(4) gives 0, 2, 4, 6 and MakeU32(0) an empty vector. Values wrap once i * 2 passes 2^32 -
// 1.
std::vector<std::uint32_t> MakeU32(std::uint32_t count) {
  std::vector<std::uint32_t> values(count);
  for (std::uint32_t i = 0; i < count; ++i) values[i] = i * 2;
  return values;
}
// The second value is 2^64 - 1, which a signed 64-bit integer can't hold, so a conversion through
// one would show.
std::vector<std::uint64_t> MakeU64Max() { return {0, 18446744073709551615ull}; }
// May reallocate, after which pointers and references to the vector's elements no longer hold.
void VectorAppend(std::vector<std::uint32_t>* values, std::uint32_t value) {
  values->push_back(value);
}
std::size_t VectorSize(const std::vector<std::uint32_t>* values) { return values->size(); }
std::uint32_t VectorAt(const std::vector<std::uint32_t>* values, std::size_t i) {
  // at() checks the index and throws std::out_of_range when i is not below size(). The entry is
  // bound with SequenceErrors, as ThrowInSequence is.
  return values->at(i);
}

int LiveProbes() { return Probe::live; }
// The object is allocated with new and handed over to the caller; NewOut in the table marks the
// result as newly owned.
Leaky* MakeLeaky() { return new Leaky{}; }
// Gives the native address as a number, so tests can tell whether two Python objects share one
// Probe.
std::uint64_t ProbeAddress(const Probe* probe) { return reinterpret_cast<std::uintptr_t>(probe); }
// Handles null itself, because its argument is bound as Nullable. A probe whose text is "null"
// gives the same answer.
std::string NullableText(const Probe* probe) { return probe == nullptr ? "null" : probe->text; }

// Bound with NoGil and a Snapshot argument, so the read happens without the interpreter lock.
std::uint32_t InnerValue(const Inner& inner) { return inner.value; }

unsigned MolNumAtoms(const QvChem::QvMolBase& mol) { return mol.NumAtoms(); }
// Does the work of MolNumAtoms with a second argument, and is bound with NoGil where MolNumAtoms
// is not. The sum is unsigned and wraps.
unsigned MolNumAtomsPlus(const QvChem::QvMolBase& mol, std::uint32_t extra) {
  return mol.NumAtoms() + extra;
}

// Waits without the interpreter lock until Signal() is called from another thread, which
// needs the lock; true when the signal came within the time. Waiting() tells how many
// threads are inside.
std::mutex g_signalMutex;
std::condition_variable g_signal;
// Guarded by g_signalMutex, as is g_waiting. It stays true until a waiter takes it, so a Signal()
// sent before anyone waits is not lost.
bool g_signalled = false;
int g_waiting = 0;
bool WaitForSignal(double seconds) {
  std::unique_lock lock(g_signalMutex);
  // Raised while the mutex is held, and wait_for is what releases it. Once Waiting() reports this
  // thread, the thread is already waiting, and a Signal() sent then will reach it.
  ++g_waiting;
  // The predicate is checked before sleeping and after each wake-up, so a spurious wake-up does
  // not end the wait, and with 0 seconds the call just reports whether a signal was pending.
  const bool signalled = g_signal.wait_for(lock, std::chrono::duration<double>(seconds),
                                           [] { return g_signalled; });
  --g_waiting;
  // Uses the signal up. With two threads waiting, notify_all wakes both, but the first to get the
  // mutex clears the flag and the other goes on waiting for a further Signal() or its timeout.
  g_signalled = false;
  return signalled;
}
int Waiting() {
  // Waits only briefly for the mutex, since a waiting thread gives it up while it sleeps.
  std::lock_guard lock(g_signalMutex);
  return g_waiting;
}
// The molecule is not read; it is there so that the call holds a wrapped argument for as long as
// it waits without the lock.
bool WaitWithMolecule(const QvChem::QvMolBase&, double seconds) { return WaitForSignal(seconds); }
// Stands for a kernel of another module reading a batch of _qvfp without the lock.
bool WaitWithBatch(const QvFP::QvFPBatch&, double seconds) { return WaitForSignal(seconds); }
void Signal() {
  {
    // The flag must change under the mutex, or a waiter could check it, find it false and miss the
    // notification before falling asleep.
    std::lock_guard lock(g_signalMutex);
    g_signalled = true;
  }
  // Called after the block has released the mutex, so a woken thread does not run straight into a
  // lock still held here.
  g_signal.notify_all();
}

// A library warning, reported from the calling thread or from a thread Python never saw.
void Warn(const std::string& text) { QvSystem::QvErrorHandler::Warning("%s", text.c_str()); }
void WarnFromWorker(const std::string& text) {
  // Joining before the return keeps the captured reference to text valid. The entry is bound with
  // NoGil: a caller that kept the interpreter lock while joining would block a worker that needs
  // it to report the warning.
  std::thread([&text] { Warn(text); }).join();
}
// Reads the probe after a warning: what Python code run for the warning did is seen.
std::uint32_t WarnThenRead(const Probe& probe) {
  // Must come before the read, and u32 must not be fetched earlier: if a warning handler sets it
  // from 1 to 5, the result has to be 5.
  Warn("reading");
  return probe.u32;
}

}  // namespace QvProbe

namespace QvProbeTypes {
// Each value is the index of the record at the same place in kTypes, from 0 for QvMolBase to 8 for
// the last. kTypeCount follows as 9. A type added here needs its record at the same position
// there.
enum : unsigned {
  _p_QvChem__QvMolBase,
  _p_QvFP__QvFPBatch,
  _p_QvProbe__Inner,
  _p_QvProbe__Leaky,
  _p_QvProbe__Probe,
  _p_char,
  _p_std__vectorT_std__uint64_t_t,
  _p_std__vectorT_unsigned_int_t,
  _p_unsigned_long_long,
  kTypeCount
};
}

// The last argument is the type's index in the enum above, which ties the C++ type to its record;
// ConvertsAsMolecule reaches the record through ClassTraits in the same way.
QVPY_CLASS(QvChem::QvMolBase, "QvChem::QvMolBase", "QvMolBase",
           QvProbeTypes::_p_QvChem__QvMolBase);
QVPY_CLASS(QvProbe::Probe, "QvProbe::Probe", "Probe", QvProbeTypes::_p_QvProbe__Probe);
QVPY_CLASS(QvFP::QvFPBatch, "QvFP::QvFPBatch", "QvFPBatch", QvProbeTypes::_p_QvFP__QvFPBatch);
QVPY_CLASS(QvProbe::Inner, "QvProbe::Inner", "Inner", QvProbeTypes::_p_QvProbe__Inner);
QVPY_CLASS(QvProbe::Leaky, "QvProbe::Leaky", "Leaky", QvProbeTypes::_p_QvProbe__Leaky);
QVPY_CLASS(std::vector<std::uint32_t>, "std::vector< std::uint32_t >", "UInt32Vector",
           QvProbeTypes::_p_std__vectorT_unsigned_int_t);
// For plain pointers to std::uint64_t, such as the result of Probe::WordData, which point at
// numbers and not at a class object.
QVPY_POINTEE(std::uint64_t, QvProbeTypes::_p_unsigned_long_long);

namespace {

using QvProbe::Inner;
using QvProbe::Probe;
using QvPy::arg;

// The order must follow the QvProbeTypes enum, since records are found by index. The second text
// lists the spellings of one type, separated by a bar, so that std::uint32_t and unsigned int
// vectors share a record.
const QvPy::TypeDesc kTypes[] = {
    {"_p_QvChem__QvMolBase", "QvChem::QvMolBase *"},
    {"_p_QvFP__QvFPBatch", "QvFP::QvFPBatch *"},
    {"_p_QvProbe__Inner", "QvProbe::Inner *"},
    {"_p_QvProbe__Leaky", "QvProbe::Leaky *"},
    {"_p_QvProbe__Probe", "::QvProbe::Probe *|QvProbe::Probe *"},
    {"_p_char", "char *"},
    {"_p_std__vectorT_std__uint64_t_t",
     "std::vector< std::uint64_t > *|std::vector< std::uint64_t,std::allocator< std::uint64_t > > *"},
    {"_p_std__vectorT_unsigned_int_t",
     "std::vector< std::uint32_t,std::allocator< std::uint32_t > > *|"
     "std::vector< unsigned int,std::allocator< unsigned int > > *|std::vector< unsigned int > *"},
    {"_p_unsigned_long_long", "std::uint64_t *|unsigned long long *"},
};

// The entries of the classes. Some members are bound twice under different policies to compare
// them: inner also as inner_copy with CopyOut, and WordData also as WordDataAddress with
// AddressOut. The type text in arg and field is written by hand beside the C++ type and has to be
// kept in step with it.
constexpr auto kProbeEntries = QvPy::Table(
    QvPy::overload<"new_Probe">(
        QvPy::ctor<Probe>(), QvPy::ctor<Probe, std::uint32_t>(arg<"std::uint32_t">()),
        QvPy::ctor<Probe, const std::string&, std::vector<std::uint64_t>>(
            arg<"std::string const &">(),
            arg<"std::vector< std::uint64_t,std::allocator< std::uint64_t > >">())),
    QvPy::class_entries<Probe>(),
    QvPy::field<&Probe::i32, "i32", "std::int32_t">(),
    QvPy::field<&Probe::u32, "u32", "std::uint32_t">(),
    QvPy::field<&Probe::i64, "i64", "std::int64_t">(),
    QvPy::field<&Probe::u64, "u64", "std::uint64_t">(),
    QvPy::field<&Probe::u8, "u8", "std::uint8_t">(),
    QvPy::field<&Probe::real, "real", "double">(),
    QvPy::field<&Probe::single, "single", "float">(),
    QvPy::field<&Probe::flag, "flag", "bool">(),
    QvPy::field<&Probe::text, "text", "std::string const &">(),
    QvPy::field<&Probe::colour, "colour", "QvProbe::Colour">(),
    QvPy::field<&Probe::bounds, "bounds",
                "std::vector< std::uint32_t,std::allocator< std::uint32_t > > *">(),
    QvPy::field<&Probe::inner, "inner", "QvProbe::Inner *">(),
    QvPy::field<&Probe::inner, "inner_copy", "QvProbe::Inner *", QvPy::CopyOut>(),
    QvPy::static_method<Probe, "Twice", &Probe::Twice>(arg<"std::uint32_t">()),
    QvPy::method<"InnerView", &Probe::InnerView>(),
    QvPy::method<"InnerCopy", &Probe::InnerCopy>(),
    QvPy::method<"Clone", &Probe::Clone>(),
    QvPy::method<"Words", &Probe::Words>(),
    QvPy::method<"WordData", &Probe::WordData>(),
    QvPy::method<"WordDataAddress", &Probe::WordData, QvPy::AddressOut>(),
    QvPy::method<"Text", &Probe::Text>(),
    QvPy::method<"Sum", &Probe::Sum>(
        arg<"std::vector< std::uint64_t,std::allocator< std::uint64_t > >">()),
    QvPy::method<"Throw", &Probe::Throw>(arg<"int">()),
    QvPy::method<"Wait", &Probe::Wait, QvPy::NoGil>(arg<"double">()),
    QvPy::method<"ThrowInSequence", &Probe::Throw, QvPy::SequenceErrors>(arg<"int">()),
    QvPy::ctor<Inner>(),
    QvPy::class_entries<Inner>(),
    QvPy::field<&Inner::value, "value", "std::uint32_t">(),
    QvPy::ctor<std::vector<std::uint32_t>>(),
    QvPy::class_entries<std::vector<std::uint32_t>>(),
    QvPy::def<"UInt32Vector_append", &QvProbe::VectorAppend>(
        arg<"std::vector< std::uint32_t > *">(), arg<"std::uint32_t">()),
    QvPy::def<"UInt32Vector_size", &QvProbe::VectorSize>(arg<"std::vector< std::uint32_t > const *">()),
    QvPy::def<"UInt32Vector___getitem__", &QvProbe::VectorAt, QvPy::SequenceErrors>(
        arg<"std::vector< std::uint32_t > const *">(), arg<"std::size_t">()));

// The free functions. A function that waits for another thread is bound with NoGil, because that
// thread needs the interpreter lock to call Signal(). Warn appears with the lock and, as
// WarnWithoutLock, without it; WarnThenRead keeps it. PickListed offers two of the Pick candidates
// under an explicit Listed order.
constexpr auto kFunctionEntries = QvPy::Table(
    QvPy::def<"EchoU32", &QvProbe::EchoU32>(arg<"std::uint32_t">()),
    QvPy::def<"EchoI32", &QvProbe::EchoI32>(arg<"std::int32_t">()),
    QvPy::def<"EchoU64", &QvProbe::EchoU64>(arg<"std::uint64_t">()),
    QvPy::def<"EchoI64", &QvProbe::EchoI64>(arg<"std::int64_t">()),
    QvPy::def<"EchoU8", &QvProbe::EchoU8>(arg<"std::uint8_t">()),
    QvPy::def<"EchoDouble", &QvProbe::EchoDouble>(arg<"double">()),
    QvPy::def<"EchoFloat", &QvProbe::EchoFloat>(arg<"float">()),
    QvPy::def<"EchoBool", &QvProbe::EchoBool>(arg<"bool">()),
    QvPy::def<"EchoColour", &QvProbe::EchoColour>(arg<"QvProbe::Colour">()),
    QvPy::def<"EchoString", &QvProbe::EchoString>(arg<"std::string const &">()),
    QvPy::def<"EchoStringValue", &QvProbe::EchoStringValue>(arg<"std::string">()),
    QvPy::def<"RawBytes", &QvProbe::RawBytes>(),
    QvPy::def<"StringSize", &QvProbe::StringSize>(arg<"std::string const &">()),
    QvPy::overload<"Pick">(
        QvPy::fn<"QvProbe::PickInt", &QvProbe::PickInt>(arg<"std::int32_t">()),
        QvPy::fn<"QvProbe::PickDouble", &QvProbe::PickDouble>(arg<"double">()),
        QvPy::fn<"QvProbe::PickText", &QvProbe::PickText>(arg<"std::string const &">()),
        QvPy::fn<"QvProbe::PickWords", &QvProbe::PickWords>(
            arg<"std::vector< std::uint64_t,std::allocator< std::uint64_t > >">()),
        QvPy::fn<"QvProbe::PickProbe", &QvProbe::PickProbe>(arg<"QvProbe::Probe const &">()),
        QvPy::fn<"QvProbe::PickTwo", &QvProbe::PickTwo>(arg<"std::uint32_t">(),
                                                        arg<"std::uint32_t">())),
    QvPy::overload<"PickListed">(
        QvPy::Listed<1, 0>{}, QvPy::fn<"QvProbe::PickInt", &QvProbe::PickInt>(arg<"std::int32_t">()),
        QvPy::fn<"QvProbe::PickText", &QvProbe::PickText>(arg<"std::string const &">())),
    QvPy::compare<"__eq__">(
        QvPy::fn<"QvProbe::Equal", &QvProbe::Equal>(arg<"QvProbe::Probe const &">(),
                                                    arg<"QvProbe::Probe const &">()),
        QvPy::fn<"QvProbe::EqualInner", &QvProbe::EqualInner>(arg<"QvProbe::Inner const &">(),
                                                              arg<"QvProbe::Inner const &">()),
        QvPy::fn<"QvProbe::EqualThrows", &QvProbe::EqualThrows>(
            arg<"QvProbe::Inner const &">(), arg<"QvProbe::Probe const &">())),
    QvPy::def<"MakeCopy", &QvProbe::MakeCopy>(arg<"QvProbe::Probe const &">()),
    QvPy::def<"SumU64", &QvProbe::SumU64>(
        arg<"std::vector< std::uint64_t,std::allocator< std::uint64_t > >">()),
    QvPy::def<"CountU32", &QvProbe::CountU32>(
        arg<"std::vector< std::uint32_t,std::allocator< std::uint32_t > > const &">()),
    QvPy::def<"VectorAddress", &QvProbe::VectorAddress>(
        arg<"std::vector< std::uint32_t,std::allocator< std::uint32_t > > const &">()),
    QvPy::def<"MakeU32", &QvProbe::MakeU32>(arg<"std::uint32_t">()),
    QvPy::def<"MakeU64Max", &QvProbe::MakeU64Max>(),
    QvPy::def<"LiveProbes", &QvProbe::LiveProbes>(),
    QvPy::def<"MakeLeaky", &QvProbe::MakeLeaky, QvPy::NewOut>(),
    QvPy::def<"ProbeAddress", &QvProbe::ProbeAddress>(arg<"QvProbe::Probe const *">()),
    QvPy::def<"NullableText", &QvProbe::NullableText>(arg<"QvProbe::Probe const *", QvPy::Nullable>()),
    QvPy::def<"MolNumAtoms", &QvProbe::MolNumAtoms>(arg<"QvChem::QvMolBase const &">()),
    QvPy::def<"MolNumAtomsPlus", &QvProbe::MolNumAtomsPlus, QvPy::NoGil>(
        arg<"QvChem::QvMolBase const &">(), arg<"std::uint32_t">()),
    QvPy::def<"InnerValue", &QvProbe::InnerValue, QvPy::NoGil>(
        arg<"QvProbe::Inner const &", QvPy::Snapshot>()),
    QvPy::def<"WaitForSignal", &QvProbe::WaitForSignal, QvPy::NoGil>(arg<"double">()),
    QvPy::def<"Signal", &QvProbe::Signal>(),
    QvPy::def<"Waiting", &QvProbe::Waiting>(),
    QvPy::def<"WaitWithMolecule", &QvProbe::WaitWithMolecule, QvPy::NoGil>(
        arg<"QvChem::QvMolBase const &">(), arg<"double">()),
    QvPy::def<"WaitWithBatch", &QvProbe::WaitWithBatch, QvPy::NoGil>(
        arg<"QvFP::QvFPBatch const &">(), arg<"double">()),
    QvPy::def<"Warn", &QvProbe::Warn>(arg<"std::string const &">()),
    QvPy::def<"WarnWithoutLock", &QvProbe::Warn, QvPy::NoGil>(arg<"std::string const &">()),
    QvPy::def<"WarnFromWorker", &QvProbe::WarnFromWorker, QvPy::NoGil>(
        arg<"std::string const &">()),
    QvPy::def<"WarnThenRead", &QvProbe::WarnThenRead>(arg<"QvProbe::Probe const &">()));

// A window on the runtime's internals for the tests.
std::string RegistryQuery(const std::string& display) {
  const QvPy::RegistryType* type = QvPy::py_registry_query(display.c_str());
  // An unknown name gives an empty string, so a failed lookup is an ordinary result and not an
  // exception.
  return type != nullptr ? type->name : "";
}
long QueryCacheSize() { return static_cast<long>(QvPy::py_registry_query_cache_size()); }
std::uint32_t NameHash(const std::string& name) { return QvPy::py_type_name_hash(name.c_str()); }
// How many times each module record stands in the ring.
std::vector<std::uint32_t> RingSizes() {
  std::vector<std::uint32_t> sizes;
  QvPy::RegistryModule& head = QvPy::py_registry_head();
  QvPy::RegistryModule* m = &head;
  // The test comes after the step because the walk starts at the head and ends on meeting it
  // again; tested first, it would stop at once. A head linked to itself gives one element, and a
  // null next ends the walk as well.
  do {
    sizes.push_back(static_cast<std::uint32_t>(m->size));
    m = m->next;
  } while (m != nullptr && m != &head);
  return sizes;
}
// Whether an object converts to a molecule through the registry (not the bridge).
bool ConvertsAsMolecule(PyObject* object) {
  void* pointer = nullptr;
  // None is answered with false before the conversion is tried. The converted pointer is dropped,
  // as only the return code, 0 for success, matters here.
  return object != Py_None &&
         QvPy::py_convert_pointer(object, QvPy::ClassTraits<QvChem::QvMolBase>::type(),
                                  &pointer) == 0;
}
PyObject* MakePacked(const std::string& data) {
  // Passes the length along with the data, so bytes after a zero byte are kept. The result is
  // tagged with the type record of Inner whatever the bytes are.
  return QvPy::py_wrap_packed(data.data(), data.size(),
                              QvPy::py_module_type(QvProbeTypes::_p_QvProbe__Inner));
}
// Adds two constants to any object: a module takes them, anything else fails with the
// interpreter's error, which must reach the caller.
bool AddConstantsTo(PyObject* target) {
  // Static, so the array outlives the call.
  static constexpr QvPy::IntConstant constants[] = {{"PROBE_ONE", 1}, {"PROBE_TWO", 2}};
  if (!QvPy::py_add_constants(target, constants)) {
    // Turns the false result into a C++ exception, the way a bound function reports failure; the
    // interpreter's own error is the one the caller should see.
    throw std::runtime_error("constants could not be added");
  }
  return true;
}

// ConvertsAsMolecule and AddConstantsTo take the PyObject itself, so the object reaches them
// without conversion to a native type.
constexpr auto kRuntimeEntries = QvPy::Table(
    QvPy::def<"RegistryQuery", &RegistryQuery>(arg<"std::string const &">()),
    QvPy::def<"QueryCacheSize", &QueryCacheSize>(),
    QvPy::def<"NameHash", &NameHash>(arg<"std::string const &">()),
    QvPy::def<"RingSizes", &RingSizes>(),
    QvPy::def<"ConvertsAsMolecule", &ConvertsAsMolecule>(arg<"PyObject *">()),
    QvPy::def<"MakePacked", &MakePacked>(arg<"std::string const &">()),
    QvPy::def<"AddConstantsTo", &AddConstantsTo>(arg<"PyObject *">()));

// An exec slot reports success with 0 and failure with -1, so the bool has to be translated.
int ExecProbe(PyObject*) { return QvPy::py_module_start() ? 0 : -1; }

// The interpreter reads slots until it meets the zero one, so that entry must stay last.
PyModuleDef_Slot kSlots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(ExecProbe)},
    {0, nullptr},
};

// The method field is null here because the table is built at import and handed to py_module_init
// separately. The 0 after it in the order of fields is the size of per-module state: none is kept.
PyModuleDef kModule = {
    PyModuleDef_HEAD_INIT, "_qvprobe", nullptr, 0, nullptr, kSlots, nullptr, nullptr, nullptr,
};

}  // namespace

PyMODINIT_FUNC PyInit__qvprobe() {
  // Static because the interpreter keeps pointers into the PyMethodDef array for as long as the
  // functions live; a local vector would leave them dangling.
  static std::vector<PyMethodDef> methods;
  static const std::span<const QvPy::Entry> groups[] = {kProbeEntries, kFunctionEntries,
                                                       kRuntimeEntries};
  // Only the entry groups are given; the other three parts stay empty. The type records and their
  // count are set next and must be in place before py_module_init reads them.
  QvPy::ModuleTables tables{groups, {}, {}, {}};
  tables.runtime.types = kTypes;
  tables.runtime.typeCount = QvProbeTypes::kTypeCount;
  return QvPy::py_module_init(kModule, methods, tables);
}

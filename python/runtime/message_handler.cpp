#include "python/runtime/message_handler.h"

#include <cstdio>
#include <cstdlib>  // fatal and usage messages end the process, as with the library's handler
#include <string>

#include "foundation/error_handler.h"
#include "python/runtime/py_api.h"
#include "python/runtime/py_ref.h"
#include "python/toolkit/held_messages.h"

namespace QvPy {

namespace {

using QvSystem::QvErrorHandler;
using QvSystem::QvErrorHandlerImplBase;
namespace QvErrorLevel = QvSystem::QvErrorLevel;

void WriteToDescriptor(const std::string& lines) {
  if (lines.empty()) return;
  std::fwrite(lines.data(), 1, lines.size(), stderr);
  std::fflush(stderr);
}

// With the lock held. A pending Python error is kept; a stream that fails or is missing
// (None under pythonw, gone at shutdown) sends the lines to the descriptor instead.
void WriteThroughPython(const std::string& lines) {
  if (lines.empty()) return;
  PyObject *type, *value, *traceback;
  PyErr_Fetch(&type, &value, &traceback);
  bool written = false;
  PyObject* stream = PySys_GetObject("stderr");  // borrowed
  if (stream != nullptr && stream != Py_None) {
    PyRef text(PyUnicode_DecodeUTF8(lines.data(), static_cast<Py_ssize_t>(lines.size()),
                                    "backslashreplace"));
    PyRef result(text ? PyObject_CallMethod(stream, "write", "O", text.get()) : nullptr);
    written = static_cast<bool>(result);
    if (!written) PyErr_Clear();
  }
  PyErr_Restore(type, value, traceback);
  if (!written) WriteToDescriptor(lines);
}

const char* Prefix(unsigned level) {
  switch (level) {
    case QvErrorLevel::Debug: return "Debug: ";
    case QvErrorLevel::Warning: return "Warning: ";
    case QvErrorLevel::Fatal: return "Fatal: ";
    case QvErrorLevel::Usage: return "Usage: ";
    default: return "";
  }
}

// Levels, counters and exits as the library's stream handler; only the output differs.
class PyMessageHandler final : public QvErrorHandlerImplBase {
 public:
  explicit PyMessageHandler(const QvErrorHandlerImplBase& from) : QvErrorHandlerImplBase(from) {}

  void Msg(unsigned level, const std::string& text) override {
    if (level >= GetLevel()) {
      if (level == QvErrorLevel::Error) {
        level = GetErrorsFatal() ? QvErrorLevel::Fatal : QvErrorLevel::Warning;
      }
      if (level != QvErrorLevel::Silent) Deliver(Line(level, text));
      IncrementCount(level);
    }
    if (level == QvErrorLevel::Fatal) std::exit(1);
    if (level == QvErrorLevel::Usage) std::exit(0);
  }

  QvErrorHandlerImplBase* CreateCopy() const override { return new PyMessageHandler(*this); }

 private:
  static std::string Line(unsigned level, const std::string& text) {
    std::string line;
    const bool known = level >= QvErrorLevel::Debug && level <= QvErrorLevel::Silent;
    line = known ? Prefix(level) : "Unknown Error Level(" + std::to_string(level) + "): ";
    line += text;
    line += '\n';
    return line;
  }

  static void Deliver(const std::string& line) {
    if (!Py_IsInitialized()) {
      WriteToDescriptor(line);
      return;
    }
    // A thread Python has never seen cannot take the lock; one inside a library call may
    // have let go of it, and Python code run from here could change what the call uses.
    const bool foreign = PyGILState_GetThisThreadState() == nullptr;
    if (foreign || py_in_library_call()) {
      py_hold_message(line, foreign);
      return;
    }
    WriteThroughPython(py_messages_waiting() ? py_take_waiting_messages() + line : line);
  }
};

QvErrorHandlerImplBase* g_libraryHandler = nullptr;

// Runs when the interpreter has finished: messages go to the descriptor again. The Python
// handler stays allocated, since a thread may still be inside it.
void RestoreLibraryHandler() {
  if (g_libraryHandler == nullptr) return;
  QvErrorHandler::ReplaceImpl(g_libraryHandler);
  g_libraryHandler = nullptr;
  WriteToDescriptor(py_take_waiting_messages());
}

}  // namespace

void py_install_message_handler() {
  if (!py_claim_message_handler()) return;
  g_libraryHandler = QvErrorHandler::ReplaceImpl(new PyMessageHandler(QvErrorHandler::Impl()));
  Py_AtExit(&RestoreLibraryHandler);  // without a free slot, Deliver still falls back
}

void py_write_waiting_messages() { WriteThroughPython(py_take_waiting_messages()); }

}  // namespace QvPy

// Library messages waiting to be written. While the Python module is loaded the error
// handler writes through sys.stderr, which needs the interpreter lock and may run Python
// code; a thread running a library call keeps its messages here until the call is over and
// it has the lock, and threads that Python does not know keep theirs in one shared list.
// Shared by every extension of the family, as the error handler is.

#ifndef QV_PYTHON_TOOLKIT_HELD_MESSAGES_H
#define QV_PYTHON_TOOLKIT_HELD_MESSAGES_H

#include <atomic>
#include <string>

#define QV_TOOLKIT_EXPORT __attribute__((visibility("default")))

namespace QvPy {

// Marks the calling thread as running a library call for a binding, or not.
QV_TOOLKIT_EXPORT void py_mark_library_call(bool running);
QV_TOOLKIT_EXPORT bool py_in_library_call();

// Keeps a whole line: in the calling thread's list, or with shared set, in the shared one.
QV_TOOLKIT_EXPORT void py_hold_message(const std::string& line, bool shared);
// True when the calling thread's list or the shared one holds a line; cheap.
QV_TOOLKIT_EXPORT bool py_messages_waiting();
// The calling thread's lines, then the shared ones, in the order they came; both emptied.
QV_TOOLKIT_EXPORT std::string py_take_waiting_messages();

// Set while a thread that retook the interpreter lock after a library call still holds it
// (until its next call lets go); lets threads coming back from their calls wait briefly
// in user space instead of sleeping in the lock. A hint only: the lock itself decides.
QV_TOOLKIT_EXPORT std::atomic<bool>& py_lock_retaken_flag();

// True for the one caller that is to put the Python message handler in place.
QV_TOOLKIT_EXPORT bool py_claim_message_handler();

}  // namespace QvPy

#endif

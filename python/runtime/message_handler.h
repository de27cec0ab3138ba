// The library's error handler while a module of the family is loaded: each message line
// goes through Python's sys.stderr, so redirect_stderr, pytest's capture and logging see
// it. The lines of a library call are written when the call is over (after the lock is
// back, for a call that let go of it); the texts are those of the library's own handler.

#ifndef QV_PYTHON_RUNTIME_MESSAGE_HANDLER_H
#define QV_PYTHON_RUNTIME_MESSAGE_HANDLER_H

namespace QvPy {

// Puts the handler in place once per process, whichever module of the family starts first;
// the library's own handler comes back when the interpreter has finished.
void py_install_message_handler();

// Writes the lines held for the calling thread and for threads Python does not know. Only
// with the interpreter lock held.
void py_write_waiting_messages();

}  // namespace QvPy

#endif

// The process-wide message handler: printf-style messages at a level, dropped below the
// calling thread's level, printed with a prefix on the library's standard-error stream.
//
// How the toolkit reports errors, everywhere:
// - Chemistry (chem/, records/, grids/, classicfp/, dataflow/) reports through this handler
//   (a warning, or an error, which ends the process while errors are fatal) and returns false,
//   null or an empty result; it does not throw.
// - Fingerprints and descriptors (fp/) throw a standard exception whose message is one
//   sentence: std::invalid_argument for bad options and input, std::out_of_range for an
//   index, std::overflow_error and std::runtime_error otherwise.
// - The Python layer maps both in one place: the handler's messages go to sys.stderr
//   (python/runtime/message_handler.h), exceptions become Python errors in the call wrapper
//   of python/runtime/binding.h.

#ifndef QV_FOUNDATION_ERROR_HANDLER_H
#define QV_FOUNDATION_ERROR_HANDLER_H

#include <atomic>   // counters and the errors-fatal flag are shared by all threads
#include <mutex>    // output of one message is serialised
#include <string>

#include "foundation/thread_local.h"

namespace QvPlatform { class qvostream; }

namespace QvSystem {

namespace QvErrorLevel {
enum : unsigned {
  Debug = 1,
  Verbose = 2,
  Info = 3,
  Warning = 4,
  Error = 5,
  Fatal = 6,
  Usage = 7,
  Silent = 8,
};
}

// A thread's minimum message level; every thread starts at Info.
struct QvDefaultErrorLevel {
  unsigned level = QvErrorLevel::Info;
};

class QvErrorHandlerImplBase {
 public:
  QvErrorHandlerImplBase();
  QvErrorHandlerImplBase(const QvErrorHandlerImplBase& other);
  QvErrorHandlerImplBase& operator=(const QvErrorHandlerImplBase&) = delete;
  virtual ~QvErrorHandlerImplBase();

  virtual bool GetErrorsFatal() const;
  virtual unsigned GetLevel() const;
  virtual unsigned GetMessageCount(unsigned level) const;
  virtual void SetErrorsFatal(bool fatal);
  virtual void SetLevel(unsigned level);
  virtual void IncrementCount(unsigned level);
  virtual void ClearCounts();
  virtual void Msg(unsigned level, const std::string& text) = 0;
  virtual QvErrorHandlerImplBase* CreateCopy() const = 0;

 private:
  mutable QvPlatform::QvThreadLocal<QvDefaultErrorLevel> level_;
  std::atomic<unsigned> counts_[9];
  std::atomic<bool> errorsFatal_{true};
};

// Writes messages to an output stream it does not own.
class QvErrorHandlerStreamImpl : public QvErrorHandlerImplBase {
 public:
  explicit QvErrorHandlerStreamImpl(QvPlatform::qvostream& out) : out_(&out) {}
  QvErrorHandlerStreamImpl(const QvErrorHandlerStreamImpl& other)
      : QvErrorHandlerImplBase(other), out_(other.out_) {}

  void Msg(unsigned level, const std::string& text) override;
  QvErrorHandlerImplBase* CreateCopy() const override;

 private:
  QvPlatform::qvostream* out_;
  std::mutex outputMutex_;
};

// The front object. All members are static: there is one handler per process.
class QvErrorHandler {
 public:
  static void Debug(const char* format, ...) __attribute__((format(printf, 1, 2)));
  static void Verbose(const char* format, ...) __attribute__((format(printf, 1, 2)));
  static void Warning(const char* format, ...) __attribute__((format(printf, 1, 2)));
  static void Error(const char* format, ...) __attribute__((format(printf, 1, 2)));
  static void Warning(const std::string& text);
  // Any level, already formatted text (for Info, Fatal, Usage and tests of odd levels).
  static void Msg(unsigned level, const std::string& text);

  static unsigned GetLevel();
  static void SetLevel(unsigned level);
  static bool GetErrorsFatal();
  // Error messages end the process while this is set (the default). Embedders that must
  // never exit on bad input, such as the Python module, turn it off at start-up.
  static void SetErrorsFatal(bool fatal);
  static unsigned GetMessageCount(unsigned level);
  static void ClearCounts();

  // The implementation in use; never null while the library is loaded.
  static QvErrorHandlerImplBase& Impl();
  // Puts impl (not null) in use and gives back the one it replaces, which then belongs to
  // the caller and may be put back later. Embedders use it to route messages elsewhere,
  // such as the Python module to sys.stderr. What is in use at unload is deleted.
  static QvErrorHandlerImplBase* ReplaceImpl(QvErrorHandlerImplBase* impl);
};

// Sets the calling thread's level for one scope and restores the old one after.
class QvScopedErrorLevel {
 public:
  explicit QvScopedErrorLevel(unsigned level) : saved_(QvErrorHandler::GetLevel()) {
    QvErrorHandler::SetLevel(level);
  }
  ~QvScopedErrorLevel() { QvErrorHandler::SetLevel(saved_); }
  QvScopedErrorLevel(const QvScopedErrorLevel&) = delete;
  QvScopedErrorLevel& operator=(const QvScopedErrorLevel&) = delete;

 private:
  unsigned saved_;
};

}  // namespace QvSystem

#endif

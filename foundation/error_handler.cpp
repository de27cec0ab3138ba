/*
 * Carries a message from the static front functions to the one handler in use, which filters,
 * prints and counts it. The printf-style functions format into a fixed buffer and call Msg, which
 * passes the text to the current implementation. That implementation sits in an atomic pointer,
 * made on first use or at load, replaceable at run time and null once unloading has deleted it.
 * Counters and the errors-fatal flag are shared by all threads, while the level belongs to each
 * thread.
 */
#include "foundation/error_handler.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>   // exit: fatal and usage messages end the process
#include <string>

#include "foundation/file_stream.h"  // qverr, where messages are printed

namespace QvSystem {

namespace {
constexpr size_t kMessageBufferSize = 8192;

// Counter 0 collects levels outside 1..8.
unsigned CounterIndex(unsigned level) { return level >= 1 && level <= 8 ? level : 0; }
}  // namespace

// ---- QvErrorHandlerImplBase ----

QvErrorHandlerImplBase::QvErrorHandlerImplBase() {
  for (auto& c : counts_) c.store(0, std::memory_order_relaxed);
}

// Copies only the calling thread's level; other threads' levels are not carried over.
QvErrorHandlerImplBase::QvErrorHandlerImplBase(const QvErrorHandlerImplBase& other) {
  level_.Get().level = other.GetLevel();
  for (unsigned i = 0; i < 9; ++i) counts_[i].store(other.counts_[i].load());
  errorsFatal_.store(other.errorsFatal_.load());
}

QvErrorHandlerImplBase::~QvErrorHandlerImplBase() = default;

bool QvErrorHandlerImplBase::GetErrorsFatal() const { return errorsFatal_.load(); }

unsigned QvErrorHandlerImplBase::GetLevel() const { return level_.Get().level; }

// Level 0 asks for the sum of levels 1 to 8, which leaves out counter 0; asking for 9 reads
// counter 0.
unsigned QvErrorHandlerImplBase::GetMessageCount(unsigned level) const {
  if (level == 0) {
    unsigned sum = 0;
    for (unsigned i = 1; i <= 8; ++i) sum += counts_[i].load();
    return sum;
  }
  return counts_[CounterIndex(level)].load();
}

void QvErrorHandlerImplBase::SetErrorsFatal(bool fatal) { errorsFatal_.store(fatal); }

void QvErrorHandlerImplBase::SetLevel(unsigned level) { level_.Get().level = level; }

void QvErrorHandlerImplBase::IncrementCount(unsigned level) {
  counts_[CounterIndex(level)].fetch_add(1);
}

void QvErrorHandlerImplBase::ClearCounts() {
  for (unsigned i = 1; i <= 8; ++i) counts_[i].store(0);
}

// ---- QvErrorHandlerStreamImpl ----

void QvErrorHandlerStreamImpl::Msg(unsigned level, const std::string& text) {
  if (level >= GetLevel()) {
    // The filter has already seen the level as Error (5), but printing and counting use its
    // replacement. With errors not fatal, it prints "Warning: " and raises counter 4. A thread
    // level of 6 drops it before this step, so it then does not end the process.
    if (level == QvErrorLevel::Error)
      level = GetErrorsFatal() ? QvErrorLevel::Fatal : QvErrorLevel::Warning;
    std::string line;
    switch (level) {
      case QvErrorLevel::Debug: line = "Debug: "; break;
      case QvErrorLevel::Verbose:
      case QvErrorLevel::Info: break;
      case QvErrorLevel::Warning: line = "Warning: "; break;
      case QvErrorLevel::Fatal: line = "Fatal: "; break;
      case QvErrorLevel::Usage: line = "Usage: "; break;
      case QvErrorLevel::Silent: break;
      default: line = "Unknown Error Level(" + std::to_string(level) + "): "; break;
    }
    std::lock_guard<std::mutex> lock(outputMutex_);
    if (level != QvErrorLevel::Silent) {
      line += text;
      line += '\n';
      out_->write(line.data(), line.size());
      out_->flush();
    }
    IncrementCount(level);
  }
  // Outside the filter, so a Fatal message ends the process even when its text was dropped. The
  // output lock is released by now, so code run by exit can still report messages.
  if (level == QvErrorLevel::Fatal) std::exit(1);
  if (level == QvErrorLevel::Usage) std::exit(0);
}

QvErrorHandlerImplBase* QvErrorHandlerStreamImpl::CreateCopy() const {
  return new QvErrorHandlerStreamImpl(*this);
}

// ---- QvErrorHandler ----

namespace {

// Constant-initialised, so it stays readable (as null) after the owner below is gone.
// Atomic because an embedder may replace it while other threads report.
std::atomic<QvErrorHandlerImplBase*> gImpl{nullptr};

// The pointer becomes null before the handler is deleted, so a late message finds null and not a
// freed object.
struct ImplOwner {
  ImplOwner() { gImpl = new QvErrorHandlerStreamImpl(QvPlatform::qverr); }
  ~ImplOwner() { delete gImpl.exchange(nullptr); }
};

// Built at library load; Impl() also builds it when a static initialiser of another
// file reports a message first.
ImplOwner& Owner() {
  static ImplOwner owner;
  return owner;
}
[[maybe_unused]] const ImplOwner& gLoadTimeOwner = Owner();

// Text beyond 8191 characters is cut off, as the buffer also holds the closing zero.
void Emit(unsigned level, const char* format, va_list args) {
  char buffer[kMessageBufferSize];
  std::vsnprintf(buffer, sizeof buffer, format, args);
  QvErrorHandler::Msg(level, std::string(buffer));
}

}  // namespace

QvErrorHandlerImplBase& QvErrorHandler::Impl() {
  Owner();
  return *gImpl;
}

// The owner must exist first: built later, its constructor would overwrite impl with the default
// handler.
QvErrorHandlerImplBase* QvErrorHandler::ReplaceImpl(QvErrorHandlerImplBase* impl) {
  Owner();
  return gImpl.exchange(impl);
}

void QvErrorHandler::Msg(unsigned level, const std::string& text) {
  Owner();
  // Loaded once, so the null test and the call use the same pointer even if another thread
  // replaces it.
  if (QvErrorHandlerImplBase* impl = gImpl.load()) {
    impl->Msg(level, text);
    return;
  }
  // Only after unload began: no handler is left, so write straight to the descriptor.
  std::fprintf(stderr, "%s\n", text.c_str());
  if (level == QvErrorLevel::Fatal) std::exit(1);
  if (level == QvErrorLevel::Usage) std::exit(0);
}

// Variable arguments cannot be passed on directly, so each function opens its own va_list for
// Emit.
#define QV_DEFINE_MESSAGE_FUNCTION(name, level)  \
  void QvErrorHandler::name(const char* format, ...) { \
    va_list args;                                 \
    va_start(args, format);                       \
    Emit(level, format, args);                    \
    va_end(args);                                 \
  }
QV_DEFINE_MESSAGE_FUNCTION(Debug, QvErrorLevel::Debug)
QV_DEFINE_MESSAGE_FUNCTION(Verbose, QvErrorLevel::Verbose)
QV_DEFINE_MESSAGE_FUNCTION(Warning, QvErrorLevel::Warning)
QV_DEFINE_MESSAGE_FUNCTION(Error, QvErrorLevel::Error)
#undef QV_DEFINE_MESSAGE_FUNCTION

void QvErrorHandler::Warning(const std::string& text) { Msg(QvErrorLevel::Warning, text); }

unsigned QvErrorHandler::GetLevel() { return Impl().GetLevel(); }
void QvErrorHandler::SetLevel(unsigned level) { Impl().SetLevel(level); }
bool QvErrorHandler::GetErrorsFatal() { return Impl().GetErrorsFatal(); }
void QvErrorHandler::SetErrorsFatal(bool fatal) { Impl().SetErrorsFatal(fatal); }
unsigned QvErrorHandler::GetMessageCount(unsigned level) { return Impl().GetMessageCount(level); }
void QvErrorHandler::ClearCounts() { Impl().ClearCounts(); }

}  // namespace QvSystem

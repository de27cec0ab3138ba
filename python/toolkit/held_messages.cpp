/*
 * Queues message lines in a per-thread string that needs no lock and in a process-wide one under a
 * mutex, whose atomic flag lets the waiting test skip that mutex.
 */
#include "python/toolkit/held_messages.h"

#include <atomic>
#include <mutex>  // the shared list is filled by any thread

namespace QvPy {

namespace {

struct ThreadMessages {
  bool inLibraryCall = false;
  std::string lines;
};
thread_local ThreadMessages t_messages;

std::mutex g_sharedMutex;
std::string g_sharedLines;
std::atomic<bool> g_sharedWaiting{false};
std::atomic<bool> g_handlerClaimed{false};

}  // namespace

void py_mark_library_call(bool running) { t_messages.inLibraryCall = running; }

bool py_in_library_call() { return t_messages.inLibraryCall; }

void py_hold_message(const std::string& line, bool shared) {
  if (!shared) {
    t_messages.lines += line;
    return;
  }
  std::lock_guard lock(g_sharedMutex);
  g_sharedLines += line;
  g_sharedWaiting.store(true, std::memory_order_release);
}

bool py_messages_waiting() {
  return !t_messages.lines.empty() || g_sharedWaiting.load(std::memory_order_acquire);
}

std::string py_take_waiting_messages() {
  std::string lines;
  lines.swap(t_messages.lines);
  if (g_sharedWaiting.load(std::memory_order_acquire)) {
    std::lock_guard lock(g_sharedMutex);
    lines += g_sharedLines;
    g_sharedLines.clear();
    // Cleared while the mutex is still held: a line another thread adds next sets the flag again,
    // so it cannot be left in the list unnoticed.
    g_sharedWaiting.store(false, std::memory_order_release);
  }
  return lines;
}

std::atomic<bool>& py_lock_retaken_flag() {
  static std::atomic<bool> flag{false};
  return flag;
}

// exchange returns the old value, so the first call gets true and later ones false; nothing resets
// the claim.
bool py_claim_message_handler() { return !g_handlerClaimed.exchange(true); }

}  // namespace QvPy

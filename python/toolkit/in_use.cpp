#include "python/toolkit/in_use.h"

#include <atomic>
#include <mutex>  // interpreters that do not share one lock may still share the table
#include <utility>
#include <vector>

namespace QvPy {

namespace {

// Few calls run at once, so a scan of a short array beats hashing.
std::mutex g_mutex;
std::vector<std::pair<const void*, unsigned>> g_values;
std::atomic<bool> g_any{false};  // lets the common case, nothing in use, skip the lock

}  // namespace

void py_in_use_acquire(const void* value) {
  std::lock_guard lock(g_mutex);
  for (auto& entry : g_values) {
    if (entry.first == value) {
      ++entry.second;
      return;
    }
  }
  g_values.emplace_back(value, 1u);
  g_any.store(true, std::memory_order_release);
}

void py_in_use_release(const void* value) {
  std::lock_guard lock(g_mutex);
  for (auto it = g_values.begin(); it != g_values.end(); ++it) {
    if (it->first == value) {
      if (--it->second == 0) {
        *it = g_values.back();
        g_values.pop_back();
      }
      break;
    }
  }
  g_any.store(!g_values.empty(), std::memory_order_release);
}

bool py_in_use(const void* value) {
  if (value == nullptr || !g_any.load(std::memory_order_acquire)) return false;
  std::lock_guard lock(g_mutex);
  for (const auto& entry : g_values) {
    if (entry.first == value) return true;
  }
  return false;
}

}  // namespace QvPy

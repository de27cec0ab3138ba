#include "python/toolkit/in_use.h"

#include <atomic>
#include <mutex>  // interpreters that do not share one lock may still share the table
#include <unordered_map>

namespace QvPy {

namespace {

// Hashed: a batch call marks every molecule of its sequence, tens of thousands at once.
std::mutex g_mutex;
std::unordered_map<const void*, unsigned> g_values;
std::atomic<bool> g_any{false};  // lets the common case, nothing in use, skip the lock

}  // namespace

void py_in_use_acquire(const void* value) {
  std::lock_guard lock(g_mutex);
  ++g_values[value];
  g_any.store(true, std::memory_order_release);
}

void py_in_use_release(const void* value) {
  std::lock_guard lock(g_mutex);
  const auto found = g_values.find(value);
  if (found != g_values.end() && --found->second == 0) g_values.erase(found);
  g_any.store(!g_values.empty(), std::memory_order_release);
}

bool py_in_use(const void* value) {
  if (value == nullptr || !g_any.load(std::memory_order_acquire)) return false;
  std::lock_guard lock(g_mutex);
  return g_values.count(value) != 0;
}

}  // namespace QvPy

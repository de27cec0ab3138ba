// Per-holder, per-thread values: unlike a thread_local variable, a holder can be made and
// destroyed at run time, and each thread's value dies with the thread or the holder,
// whichever ends first.

#ifndef QV_FOUNDATION_THREAD_LOCAL_H
#define QV_FOUNDATION_THREAD_LOCAL_H

#include <cstdint>
#include <map>      // per-thread table and per-holder thread map
#include <memory>   // slots are shared between the two maps
#include <mutex>

namespace QvPlatform {

// The operating system's id of the calling thread.
uint32_t QvCurrentThreadId();

template <class T>
class QvThreadLocal {
 public:
  // The slot both maps share: the inner pointer is the thread's value.
  using Slot = std::shared_ptr<std::shared_ptr<T>>;

  class InterThreadMap {
   public:
    ~InterThreadMap() {
      // The holder is gone: every thread's value goes with it.
      std::lock_guard<std::mutex> lock(mutex);
      for (auto& entry : slots) entry.second->reset();
    }
    std::mutex mutex;
    std::multimap<uint32_t, Slot> slots;
  };

  QvThreadLocal() : map_(MakeInterThreadMap()) {}
  QvThreadLocal(const QvThreadLocal&) = delete;
  QvThreadLocal& operator=(const QvThreadLocal&) = delete;

  static std::shared_ptr<InterThreadMap> MakeInterThreadMap() {
    return std::make_shared<InterThreadMap>();
  }

  // The calling thread's value, made with T's default constructor on first use.
  T& Get() {
    ThreadTable& table = Table();
    std::weak_ptr<InterThreadMap> key = map_;
    auto it = table.entries.find(key);
    if (it == table.entries.end())
      it = table.entries.emplace(key, std::make_shared<std::shared_ptr<T>>()).first;
    Slot slot = it->second;
    if (*slot) return **slot;

    *slot = std::make_shared<T>();
    // Drop entries whose holders have died. Asked of the holder's count, never of the slot:
    // a dying holder empties the slot on its own thread, under its own lock.
    for (auto e = table.entries.begin(); e != table.entries.end();) {
      if (e->first.expired())
        e = table.entries.erase(e);
      else ++e;
    }
    {
      std::lock_guard<std::mutex> lock(map_->mutex);
      uint32_t tid = QvCurrentThreadId();
      if (map_->slots.find(tid) == map_->slots.end()) map_->slots.emplace(tid, slot);
    }
    return **slot;
  }

  // Number of threads registered with this holder (for diagnostics and tests).
  size_t ThreadCount() const {
    std::lock_guard<std::mutex> lock(map_->mutex);
    return map_->slots.size();
  }

 private:
  using Key = std::weak_ptr<InterThreadMap>;

  struct ThreadTable {
    std::map<Key, Slot, std::owner_less<Key>> entries;
    ~ThreadTable() {
      uint32_t tid = QvCurrentThreadId();
      for (auto& entry : entries) {
        if (auto holder = entry.first.lock()) {
          std::lock_guard<std::mutex> lock(holder->mutex);
          holder->slots.erase(tid);
        }
      }
    }
  };

  static ThreadTable& Table() {
    static thread_local ThreadTable table;
    return table;
  }

  std::shared_ptr<InterThreadMap> map_;
};

}  // namespace QvPlatform

#endif

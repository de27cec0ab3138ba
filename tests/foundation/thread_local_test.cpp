#include "foundation/thread_local.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <thread>

namespace {

struct Counter {
  int value = 7;
};

TEST(ThreadLocal, HoldersAndThreadsAreIndependent) {
  QvPlatform::QvThreadLocal<Counter> a, b;
  a.Get().value = 1;
  EXPECT_EQ(b.Get().value, 7);
  int seen = 0;
  std::thread t([&] { seen = a.Get().value; a.Get().value = 99; });
  t.join();
  EXPECT_EQ(seen, 7);
  EXPECT_EQ(a.Get().value, 1);
}

TEST(ThreadLocal, ExitingThreadDeregisters) {
  QvPlatform::QvThreadLocal<Counter> holder;
  holder.Get();
  std::thread t([&] { holder.Get(); EXPECT_EQ(holder.ThreadCount(), 2u); });
  t.join();
  EXPECT_EQ(holder.ThreadCount(), 1u);
}

struct Tracked {
  static inline int alive = 0;
  Tracked() { ++alive; }
  ~Tracked() { --alive; }
};

TEST(ThreadLocal, DestroyingHolderDestroysRunningThreadsValues) {
  auto* holder = new QvPlatform::QvThreadLocal<Tracked>;
  std::mutex m;
  std::condition_variable cv;
  bool made = false, deleted = false;
  std::thread t([&] {
    holder->Get();
    { std::lock_guard<std::mutex> l(m); made = true; }
    cv.notify_all();
    std::unique_lock<std::mutex> l(m);
    cv.wait(l, [&] { return deleted; });
    // A new holder gives this thread a fresh value.
    QvPlatform::QvThreadLocal<Tracked> fresh;
    fresh.Get();
    EXPECT_EQ(Tracked::alive, 1);
  });
  {
    std::unique_lock<std::mutex> l(m);
    cv.wait(l, [&] { return made; });
  }
  EXPECT_EQ(Tracked::alive, 1);
  delete holder;
  EXPECT_EQ(Tracked::alive, 0);
  { std::lock_guard<std::mutex> l(m); deleted = true; }
  cv.notify_all();
  t.join();
  EXPECT_EQ(Tracked::alive, 0);
}

}  // namespace

// A thread's first use of any holder sweeps out its entries of dead holders, while another
// thread may be destroying one of those holders and emptying that very entry.
TEST(ThreadLocal, HolderDestroyedWhileItsThreadUsesOthers) {
  for (int round = 0; round < 50; ++round) {
    auto* shared = new QvPlatform::QvThreadLocal<Counter>;
    std::atomic<bool> registered{false}, stop{false};
    std::thread user([&] {
      shared->Get().value = round;
      registered.store(true);
      // Relaxed: the loop must not learn of the destruction through this flag.
      while (!stop.load(std::memory_order_relaxed)) {
        QvPlatform::QvThreadLocal<Counter> own;
        EXPECT_EQ(own.Get().value, 7);
      }
    });
    while (!registered.load()) std::this_thread::yield();
    delete shared;
    stop.store(true, std::memory_order_relaxed);
    user.join();
  }
}

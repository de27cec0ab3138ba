// Fixed-size cell caches for small objects made and destroyed in great numbers (iterators,
// function objects, mini molecules), and the per-size pool getter that picks one by mode.

#ifndef QV_FOUNDATION_MEM_POOL_H
#define QV_FOUNDATION_MEM_POOL_H

#include <atomic>   // spin flag
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <new>      // cells beyond a bounded cache come from operator new
#include <vector>   // chunk list of the unbounded caches

namespace QvSystem {

class QvVirtualCache {
 public:
  virtual void* Alloc() = 0;
  virtual void Free(void* cell) = 0;
  virtual ~QvVirtualCache() = default;
};

// Base of the caches that are only used inside a locking wrapper.
class QvNotVirtualCache {};

// Storage shared by the bounded and unbounded caches: the first cells live inside the
// object; a free cell's first 8 bytes point to the next free cell.
template <std::size_t N, std::size_t Cells, class Base>
class QvUnboundedCache : public Base {
  static_assert(N >= sizeof(void*) && N % alignof(void*) == 0, "a free cell holds a pointer");

 public:
  QvUnboundedCache() { LinkChunk(cells_); }
  ~QvUnboundedCache() { ReleaseChunks(); }
  QvUnboundedCache(const QvUnboundedCache&) = delete;
  QvUnboundedCache& operator=(const QvUnboundedCache&) = delete;

  void* Alloc() {
    if (!freeHead_) Grow();
    return Pop();
  }
  // Cells go back on the free list, never to the heap, until the cache dies.
  void Free(void* cell) {
    if (cell) Push(cell);
  }

  void Grow() {
    auto* chunk = static_cast<unsigned char*>(::operator new(Cells * N));
    try {
      chunks_.push_back(chunk);
    } catch (...) {
      ::operator delete(chunk);
      throw;
    }
    LinkChunk(chunk);
  }

  // Links the chunk's cells in ascending order in front of the current head.
  void LinkChunk(unsigned char* chunk) {
    for (std::size_t k = 0; k + 1 < Cells; ++k)
      *reinterpret_cast<void**>(chunk + k * N) = chunk + (k + 1) * N;
    *reinterpret_cast<void**>(chunk + (Cells - 1) * N) = freeHead_;
    freeHead_ = chunk;
  }

  void ReleaseChunks() {
    for (unsigned char* chunk : chunks_) ::operator delete(chunk);
    chunks_.clear();
  }

  std::size_t ChunkCount() const { return chunks_.size(); }

 protected:
  void* Pop() {
    void* cell = freeHead_;
    freeHead_ = *static_cast<void**>(cell);
    return cell;
  }
  void Push(void* cell) {
    *static_cast<void**>(cell) = freeHead_;
    freeHead_ = cell;
  }
  bool IsInner(const void* cell) const {
    auto* p = static_cast<const unsigned char*>(cell);
    return p >= cells_ && p < cells_ + sizeof(cells_);
  }
  bool HasFree() const { return freeHead_ != nullptr; }

 private:
  alignas(16) unsigned char cells_[Cells * N];
  void* freeHead_ = nullptr;
  std::vector<unsigned char*> chunks_;
};

// Never grows: beyond its inner cells every cell is a separate heap block.
template <std::size_t N, std::size_t Cells, class Base>
class QvBoundedCache : public QvUnboundedCache<N, Cells, Base> {
  using Storage = QvUnboundedCache<N, Cells, Base>;

 public:
  void* Alloc() {
    if (!this->HasFree()) return ::operator new(N);
    ++innerInUse_;
    return this->Pop();
  }
  void Free(void* cell) {
    if (!cell) return;
    if (!this->IsInner(cell)) {
      ::operator delete(cell);
      return;
    }
    --innerInUse_;
    this->Push(cell);
  }
  bool Owns(const void* cell) const { return this->IsInner(cell); }
  // Inner cells now held by users; a thread's cache outlives its thread while any are.
  std::size_t InnerInUse() const { return innerInUse_; }

 private:
  std::size_t innerInUse_ = 0;
};

template <std::size_t N, std::size_t Cells>
class QvMutexedBoundedCache : public QvVirtualCache {
 public:
  void* Alloc() override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (inner_.InnerInUse() < Cells) return inner_.Alloc();
    }
    return ::operator new(N);
  }
  void Free(void* cell) override {
    if (!cell) return;
    if (!inner_.Owns(cell)) {
      ::operator delete(cell);
      return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    inner_.Free(cell);
  }

 private:
  std::mutex mutex_;
  QvBoundedCache<N, Cells, QvNotVirtualCache> inner_;
};

template <class Inner, class Base>
class QvMutexedCache : public Base {
 public:
  void* Alloc() override {
    std::lock_guard<std::mutex> lock(mutex_);
    return inner_.Alloc();
  }
  void Free(void* cell) override {
    std::lock_guard<std::mutex> lock(mutex_);
    inner_.Free(cell);
  }

 private:
  std::mutex mutex_;
  Inner inner_;
};

// Busy waiting without back-off: the critical sections are a few instructions long.
class QvSpinLock {
 public:
  explicit QvSpinLock(std::atomic<uint32_t>& flag) : flag_(flag) {
    while (flag_.exchange(1, std::memory_order_acquire) != 0) {
    }
  }
  ~QvSpinLock() { flag_.store(0, std::memory_order_release); }
  QvSpinLock(const QvSpinLock&) = delete;
  QvSpinLock& operator=(const QvSpinLock&) = delete;

 private:
  std::atomic<uint32_t>& flag_;
};

template <std::size_t N, std::size_t Cells>
class QvSpinlockedBoundedCache : public QvVirtualCache {
 public:
  void* Alloc() override {
    {
      QvSpinLock lock(spinFlag_);
      if (inner_.InnerInUse() < Cells) return inner_.Alloc();
    }
    return ::operator new(N);
  }
  void Free(void* cell) override {
    if (!cell) return;
    if (!inner_.Owns(cell)) {
      ::operator delete(cell);
      return;
    }
    QvSpinLock lock(spinFlag_);
    inner_.Free(cell);
  }

 private:
  std::atomic<uint32_t> spinFlag_{0};
  QvBoundedCache<N, Cells, QvNotVirtualCache> inner_;
};

template <class Inner, class Base>
class QvSpinlockedCache : public Base {
 public:
  void* Alloc() override {
    QvSpinLock lock(spinFlag_);
    return inner_.Alloc();
  }
  void Free(void* cell) override {
    QvSpinLock lock(spinFlag_);
    inner_.Free(cell);
  }

 private:
  std::atomic<uint32_t> spinFlag_{0};
  Inner inner_;
};

template <std::size_t N>
class QvSystemAlloc : public QvVirtualCache {
 public:
  void* Alloc() override { return ::operator new(N); }
  void Free(void* cell) override { ::operator delete(cell); }
};

// Mode bits: 1 mutex-guarded, 2 one cache per thread, 4 bounded, 8 unbounded,
// 16 plain heap, 32 spin-locked.
namespace QvMemPoolModeBits {
enum : unsigned { Mutexed = 1, PerThread = 2, Bounded = 4, Unbounded = 8, Heap = 16, Spin = 32 };
}

// The process-wide mode, fixed at 10: one unbounded cache per thread.
unsigned QvMemPoolMode();

// The id of the thread that loaded the library; it uses process-wide caches in the
// per-thread modes.
uint32_t QvLoadingThreadId();

// The cache the calling thread uses for N-byte cells (N = 8, 16, 24, 32, 40, 72; and 64,
// which only residue entries take, and 192, outside QvPoolAllocate's sizes).
//
// In the per-thread unbounded mode a cell stays valid until it is freed, on whatever thread
// and however long after its allocating thread has ended: a cell freed on another thread
// goes back to the cache it came from, and a thread's cache lives on after the thread while
// any of its cells is in use. The same-thread path takes no lock and no atomic operation.
// A thread's cache gives a chunk of cells back once all its cells are free, keeping one.
template <std::size_t N>
QvVirtualCache* QvGetMemPool();

// The cache the given mode would choose; reports "Unrecognized QvMemPoolMode (%u)" and
// gives null for a mode outside the table.
template <std::size_t N>
QvVirtualCache* QvGetMemPoolForMode(unsigned mode);

void* QvAllocSmallCell();
template <std::size_t N>
void QvFreePoolCell(void* cell);

// The pool cell size that holds an object of the given size, 0 when none does.
constexpr std::size_t QvPoolCellSize(std::size_t bytes) {
  return bytes <= 8 ? 8 : bytes <= 16 ? 16 : bytes <= 24 ? 24 : bytes <= 32 ? 32
       : bytes <= 40 ? 40 : bytes <= 72 ? 72 : 0;
}

// One object of the given size from the pool whose cells hold it, or from the heap when
// none does; the size folds to a constant where the object's type is known.
void* QvPoolAllocate(std::size_t bytes);
void QvPoolRelease(void* object, std::size_t bytes);

// Base of classes whose objects live in pool cells: new and delete go to the pool matching
// the dynamic type's size, so a larger subclass still gets a fitting cell or the heap.
struct QvPoolObject {
  static void* operator new(std::size_t bytes) { return QvPoolAllocate(bytes); }
  static void operator delete(void* object, std::size_t bytes) { QvPoolRelease(object, bytes); }
};

// Diagnostics of the per-thread caches (all sizes): cell blocks they hold, and caches of
// ended threads kept alive by cells still in use.
std::size_t QvPoolThreadChunkCount();
std::size_t QvPoolRetiredCacheCount();

}  // namespace QvSystem

#endif

#include "foundation/mem_pool.h"

#include <memory>
#include <thread>

#include "foundation/error_handler.h"
#include "foundation/block_pool.h"  // the per-thread caches' chunks
#include "foundation/thread_local.h"

namespace QvSystem {

namespace {

constexpr std::size_t kCellsPerChunk = 64;

std::atomic<std::size_t> threadChunkCount{0};
std::atomic<std::size_t> retiredCacheCount{0};

// The cache of one thread in the per-thread unbounded mode.
//
// Cells are cut from cell blocks (block_pool.h), each a chunk that starts with a header naming
// its cache, so any thread can tell from a cell's address where the cell belongs. Each chunk
// keeps its own free cells and count of cells in use: cells are taken from one chunk until it
// is full, and a chunk whose cells are all back goes back to the block pool, but for one kept
// so that a steady take-and-give at a chunk's edge does not take and free a block each time.
// Cells freed by another thread go on an atomic list the owner drains when its chunk runs
// dry. When the thread ends the cache is retired: it is deleted at once if no cell is in use,
// else by whichever free returns its last cell.
template <std::size_t N>
class QvThreadCache final : public QvVirtualCache {
  struct Chunk {
    QvThreadCache* owner;
    void* freeHead;
    // Neighbours in the list of chunks with free cells other than the one cells come from.
    Chunk* prev;
    Chunk* next;
    uint32_t inUse;
    uint32_t place;  // its index in chunks_
  };
  static constexpr std::size_t kHeaderBytes = (sizeof(Chunk) + 15) & ~std::size_t{15};
  static constexpr std::size_t kCellsPerBlock = (kQvCellBlockBytes - kHeaderBytes) / N;
  static_assert(kCellsPerBlock >= 32, "a chunk holds a useful number of cells");

 public:
  // The first chunk is taken on the first Alloc: a thread that only frees needs none.
  QvThreadCache() = default;
  ~QvThreadCache() override {
    for (Chunk* chunk : chunks_) QvFreeCellBlock(chunk);
    threadChunkCount.fetch_sub(chunks_.size(), std::memory_order_relaxed);
  }
  QvThreadCache(const QvThreadCache&) = delete;
  QvThreadCache& operator=(const QvThreadCache&) = delete;

  void* Alloc() override {
    Chunk* chunk = current_;
    if (chunk == nullptr || chunk->freeHead == nullptr) [[unlikely]]
      chunk = NextChunk();
    void* cell = chunk->freeHead;
    chunk->freeHead = *static_cast<void**>(cell);
    ++chunk->inUse;
    ++ownedInUse_;
    return cell;
  }

  void Free(void* cell) override {
    if (!cell) return;
    Chunk* chunk = ChunkOf(cell);
    if (chunk->owner != this) return chunk->owner->RemoteFree(cell);
    --ownedInUse_;
    GiveBack(chunk, cell);
  }

  // Called by the owning thread as it ends; the cache must not be used by it afterwards.
  void Retire() {
    {
      std::lock_guard<std::mutex> lock(RetiredMutex());
      retiredCacheCount.fetch_add(1, std::memory_order_relaxed);
    }
    // Dropping the bias and adding the owner's count leaves the cells still in use;
    // whoever brings the balance to 0 deletes the cache.
    const int64_t change = static_cast<int64_t>(ownedInUse_) - kAliveBias;
    if (balance_.fetch_add(change, std::memory_order_acq_rel) + change == 0) Destroy();
  }

  static QvThreadCache* OwnerOf(const void* cell) { return ChunkOf(cell)->owner; }

 private:
  static Chunk* ChunkOf(const void* cell) {
    return reinterpret_cast<Chunk*>(reinterpret_cast<uintptr_t>(cell) &
                                    ~(uintptr_t{kQvCellBlockBytes} - 1));
  }

  void GiveBack(Chunk* chunk, void* cell) {
    const bool wasFull = chunk->freeHead == nullptr;
    *static_cast<void**>(cell) = chunk->freeHead;
    chunk->freeHead = cell;
    --chunk->inUse;
    if (chunk == current_) return;
    if (wasFull) Link(chunk);
    if (chunk->inUse == 0) [[unlikely]]
      ChunkEmptied(chunk);
  }

  void ChunkEmptied(Chunk* chunk) {
    if (spare_ == nullptr) {
      spare_ = chunk;
      return;
    }
    Unlink(chunk);
    Release(chunk);
  }

  void RemoteFree(void* cell) {
    void* head = remoteHead_.load(std::memory_order_relaxed);
    do {
      *static_cast<void**>(cell) = head;
    } while (!remoteHead_.compare_exchange_weak(head, cell, std::memory_order_release,
                                                std::memory_order_relaxed));
    if (balance_.fetch_sub(1, std::memory_order_acq_rel) - 1 == 0) Destroy();
  }

  void Destroy() {
    {
      std::lock_guard<std::mutex> lock(RetiredMutex());
      retiredCacheCount.fetch_sub(1, std::memory_order_relaxed);
    }
    delete this;
  }

  // The chunk the next cells come from, when the current one has none left.
  Chunk* NextChunk() {
    if (void* returned = remoteHead_.exchange(nullptr, std::memory_order_acquire)) {
      // Cells returned from elsewhere count as freed by this thread from now on.
      std::size_t count = 0;
      for (void* cell = returned; cell;) {
        void* next = *static_cast<void**>(cell);
        GiveBack(ChunkOf(cell), cell);
        cell = next;
        ++count;
      }
      balance_.fetch_add(static_cast<int64_t>(count), std::memory_order_relaxed);
      ownedInUse_ -= count;
      if (current_ != nullptr && current_->freeHead != nullptr) return current_;
    }
    // A chunk in use before the spare, so that the spare stays empty while others have room.
    Chunk* chunk = partial_ == spare_ && partial_ != nullptr && partial_->next != nullptr
                       ? partial_->next
                       : partial_;
    if (chunk == nullptr) chunk = Grow();
    Unlink(chunk);
    if (chunk == spare_) spare_ = nullptr;
    // The chunk left behind is full; it joins the list again when a cell comes back.
    current_ = chunk;
    return chunk;
  }

  Chunk* Grow() {
    auto* chunk = static_cast<Chunk*>(QvAllocateCellBlock());
    *chunk = Chunk{this, nullptr, nullptr, nullptr, 0, uint32_t(chunks_.size())};
    try {
      chunks_.push_back(chunk);
    } catch (...) {
      QvFreeCellBlock(chunk);
      throw;
    }
    threadChunkCount.fetch_add(1, std::memory_order_relaxed);
    auto* cells = reinterpret_cast<unsigned char*>(chunk) + kHeaderBytes;
    for (std::size_t k = 0; k + 1 < kCellsPerBlock; ++k)
      *reinterpret_cast<void**>(cells + k * N) = cells + (k + 1) * N;
    *reinterpret_cast<void**>(cells + (kCellsPerBlock - 1) * N) = nullptr;
    chunk->freeHead = cells;
    Link(chunk);
    return chunk;
  }

  void Release(Chunk* chunk) {
    Chunk* last = chunks_.back();
    chunks_[chunk->place] = last;
    last->place = chunk->place;
    chunks_.pop_back();
    QvFreeCellBlock(chunk);
    threadChunkCount.fetch_sub(1, std::memory_order_relaxed);
  }

  // The list of chunks with free cells, apart from current_; linked at the front.
  void Link(Chunk* chunk) {
    chunk->prev = nullptr;
    chunk->next = partial_;
    if (partial_ != nullptr) partial_->prev = chunk;
    partial_ = chunk;
  }
  void Unlink(Chunk* chunk) {
    if (chunk->prev != nullptr) chunk->prev->next = chunk->next;
    else partial_ = chunk->next;
    if (chunk->next != nullptr) chunk->next->prev = chunk->prev;
    chunk->prev = chunk->next = nullptr;
  }

  static std::mutex& RetiredMutex() {
    static std::mutex* mutex = new std::mutex;  // never destroyed: threads may end late
    return *mutex;
  }

  // While the owner lives the balance carries this bias, so no remote free can reach 0
  // (a free may be counted after the owner has already taken its cell back).
  static constexpr int64_t kAliveBias = int64_t{1} << 62;

  Chunk* current_ = nullptr;
  Chunk* partial_ = nullptr;
  Chunk* spare_ = nullptr;  // the one empty chunk kept, in the partial list
  // Cells taken from this cache and not yet back in a chunk, as the owner sees it.
  std::size_t ownedInUse_ = 0;
  std::vector<Chunk*> chunks_;
  std::atomic<void*> remoteHead_{nullptr};
  // The bias, minus cells freed on other threads, plus those the owner took back.
  std::atomic<int64_t> balance_{kAliveBias};
};

// The cache of a thread whose own cache has already been retired (a pool object freed or
// made by a late thread-exit destructor): a process-wide cache under a mutex.
template <std::size_t N>
class QvLateThreadCache final : public QvVirtualCache {
 public:
  void* Alloc() override {
    std::lock_guard<std::mutex> lock(mutex_);
    return cache_.Alloc();
  }
  void Free(void* cell) override {
    if (!cell) return;
    if (QvThreadCache<N>::OwnerOf(cell) != &cache_) {
      cache_.Free(cell);  // another cache's cell: goes home through its atomic list
      return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    cache_.Free(cell);
  }

 private:
  std::mutex mutex_;
  QvThreadCache<N> cache_;
};

template <class Cache>
Cache* SharedCache() {
  static Cache* cache = new Cache;  // never destroyed: cells may be freed during exit
  return cache;
}

template <std::size_t N>
struct ThreadSlot {
  QvThreadCache<N>* cache = nullptr;
  ~ThreadSlot();
};

// The hot path reads only the trivially destructible pointer; the slot exists to run the
// retirement at thread exit.
template <std::size_t N>
thread_local QvThreadCache<N>* threadCache = nullptr;
template <std::size_t N>
thread_local bool threadCacheRetired = false;

// A function-local holder: its destructor is registered when it is first reached.
template <std::size_t N>
ThreadSlot<N>& ThreadSlotOf() {
  static thread_local ThreadSlot<N> slot;
  return slot;
}

template <std::size_t N>
ThreadSlot<N>::~ThreadSlot() {
  threadCache<N> = nullptr;
  threadCacheRetired<N> = true;
  if (cache) cache->Retire();
  cache = nullptr;
}

template <std::size_t N>
QvVirtualCache* PerThreadUnboundedCache() {
  if (QvThreadCache<N>* cache = threadCache<N>) return cache;
  if (threadCacheRetired<N>) return SharedCache<QvLateThreadCache<N>>();
  if (QvPlatform::QvCurrentThreadId() == QvLoadingThreadId()) {
    threadCache<N> = SharedCache<QvThreadCache<N>>();
    return threadCache<N>;
  }
  auto cache = std::make_unique<QvThreadCache<N>>();
  ThreadSlotOf<N>().cache = cache.get();
  threadCache<N> = cache.release();
  return threadCache<N>;
}

// The pool-object path: the thread's cache is of a final class, so its calls are direct.
template <std::size_t N>
void* AllocPoolCell() {
  if (QvMemPoolMode() != 10) return QvGetMemPool<N>()->Alloc();
  if (QvThreadCache<N>* cache = threadCache<N>) return cache->Alloc();
  return PerThreadUnboundedCache<N>()->Alloc();
}

template <std::size_t N>
void FreePoolCell(void* cell) {
  if (QvMemPoolMode() != 10) return QvGetMemPool<N>()->Free(cell);
  if (QvThreadCache<N>* cache = threadCache<N>) return cache->Free(cell);
  PerThreadUnboundedCache<N>()->Free(cell);
}

// Per-thread bounded caches; a thread's cache outlives the thread while inner cells are
// in use, so they stay valid for their users.
template <std::size_t N>
using BoundedCache = QvBoundedCache<N, kCellsPerChunk, QvVirtualCache>;

template <std::size_t N>
struct BoundedSlot {
  BoundedCache<N>* cache = nullptr;
  ~BoundedSlot() {
    if (cache && cache->InnerInUse() == 0) delete cache;
  }
};

template <std::size_t N>
QvVirtualCache* PerThreadBoundedCache() {
  if (QvPlatform::QvCurrentThreadId() == QvLoadingThreadId())
    return SharedCache<BoundedCache<N>>();
  static thread_local BoundedSlot<N> slot;
  if (!slot.cache) slot.cache = new BoundedCache<N>;
  return slot.cache;
}

const uint32_t loadingThreadAtStartup = QvLoadingThreadId();

}  // namespace

unsigned QvMemPoolMode() { return QvMemPoolModeBits::PerThread | QvMemPoolModeBits::Unbounded; }

uint32_t QvLoadingThreadId() {
  static const uint32_t id = QvPlatform::QvCurrentThreadId();
  return id;
}

template <std::size_t N>
QvVirtualCache* QvGetMemPoolForMode(unsigned mode) {
  using Unbounded = QvUnboundedCache<N, kCellsPerChunk, QvVirtualCache>;
  using Plain = QvUnboundedCache<N, kCellsPerChunk, QvNotVirtualCache>;
  switch (mode) {
    case 4: return SharedCache<BoundedCache<N>>();
    case 5: return SharedCache<QvMutexedBoundedCache<N, kCellsPerChunk>>();
    case 6: return PerThreadBoundedCache<N>();
    case 8: return SharedCache<Unbounded>();
    case 9: return SharedCache<QvMutexedCache<Plain, QvVirtualCache>>();
    case 10: return PerThreadUnboundedCache<N>();
    case 16: return SharedCache<QvSystemAlloc<N>>();
    case 36: return SharedCache<QvSpinlockedBoundedCache<N, kCellsPerChunk>>();
    case 40: return SharedCache<QvSpinlockedCache<Plain, QvVirtualCache>>();
    default:
      QvErrorHandler::Error("Unrecognized QvMemPoolMode (%u)", mode);
      return nullptr;
  }
}

template <std::size_t N>
QvVirtualCache* QvGetMemPool() {
  // The mode is fixed, so the common case skips the table.
  if (QvMemPoolMode() == 10) return PerThreadUnboundedCache<N>();
  return QvGetMemPoolForMode<N>(QvMemPoolMode());
}

void* QvAllocSmallCell() { return QvGetMemPool<8>()->Alloc(); }

template <std::size_t N>
void QvFreePoolCell(void* cell) {
  QvGetMemPool<N>()->Free(cell);
}

void* QvPoolAllocate(std::size_t bytes) {
  switch (QvPoolCellSize(bytes)) {
    case 8: return AllocPoolCell<8>();
    case 16: return AllocPoolCell<16>();
    case 24: return AllocPoolCell<24>();
    case 32: return AllocPoolCell<32>();
    case 40: return AllocPoolCell<40>();
    case 72: return AllocPoolCell<72>();
    default: return ::operator new(bytes);
  }
}

void QvPoolRelease(void* object, std::size_t bytes) {
  if (!object) return;
  switch (QvPoolCellSize(bytes)) {
    case 8: FreePoolCell<8>(object); return;
    case 16: FreePoolCell<16>(object); return;
    case 24: FreePoolCell<24>(object); return;
    case 32: FreePoolCell<32>(object); return;
    case 40: FreePoolCell<40>(object); return;
    case 72: FreePoolCell<72>(object); return;
    default: ::operator delete(object); return;
  }
}

std::size_t QvPoolThreadChunkCount() { return threadChunkCount.load(std::memory_order_relaxed); }
std::size_t QvPoolRetiredCacheCount() { return retiredCacheCount.load(std::memory_order_relaxed); }

#define QV_POOL_INSTANCES(N)                                  \
  template QvVirtualCache* QvGetMemPool<N>();                 \
  template QvVirtualCache* QvGetMemPoolForMode<N>(unsigned);  \
  template void QvFreePoolCell<N>(void*);

QV_POOL_INSTANCES(8)
QV_POOL_INSTANCES(16)
QV_POOL_INSTANCES(24)
QV_POOL_INSTANCES(32)
QV_POOL_INSTANCES(40)
QV_POOL_INSTANCES(72)
QV_POOL_INSTANCES(64)
QV_POOL_INSTANCES(192)

#undef QV_POOL_INSTANCES

}  // namespace QvSystem

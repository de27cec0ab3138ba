#include "foundation/tag_registry.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <new>  // names are built in place in raw block storage
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/type_id.h"  // QV_CONSTEXPR_STRINGS

namespace QvSystem {
namespace {

constexpr uint32_t kBlockCount = 0x8000;
constexpr uint32_t kSlotsPerBlock = 0x8000;
constexpr uint32_t kFirstRegisteredId = 1024;
constexpr uint32_t kBondStereoId = 55;

constexpr uint32_t kMissing = ~uint32_t{0};

// Open-addressed table from name to id. Names point into the registry's blocks, whose strings
// never move or change, so a table holds no copies; each slot keeps its hash so that a probe
// rarely touches a name.
class QvNameTable {
 public:
  uint32_t Find(std::string_view name, std::size_t hash) const {
    if (slots_.empty()) return kMissing;
    for (std::size_t i = hash & Mask();; i = (i + 1) & Mask()) {
      const Slot& slot = slots_[i];
      if (!slot.name) return kMissing;
      if (slot.hash == static_cast<uint32_t>(hash) && *slot.name == name) return slot.id;
    }
  }

  // name must not be in the table yet.
  void Insert(const std::string* name, uint32_t id, std::size_t hash) {
    if (2 * (count_ + 1) > slots_.size()) Grow();
    Place(Slot{name, static_cast<uint32_t>(hash), id});
    ++count_;
  }

 private:
  struct Slot {
    const std::string* name = nullptr;
    uint32_t hash = 0;
    uint32_t id = 0;
  };

  std::size_t Mask() const { return slots_.size() - 1; }
  void Place(const Slot& entry) {
    std::size_t i = entry.hash & Mask();
    while (slots_[i].name) i = (i + 1) & Mask();
    slots_[i] = entry;
  }
  // Only the low 32 bits of a hash are kept, and they pick the slot: tables stay far below
  // 2^32 slots, the registry's limit on names.
  void Grow() {
    std::vector<Slot> old(std::max<std::size_t>(64, 2 * slots_.size()));
    old.swap(slots_);
    for (const Slot& slot : old)
      if (slot.name) Place(slot);
  }

  std::vector<Slot> slots_;
  std::size_t count_ = 0;
};

std::size_t HashName(std::string_view name) { return std::hash<std::string_view>{}(name); }

// Block pointers, constant-initialised so that the table costs no memory until a block is
// made: a registry that has seen a few hundred names touches a few pages, not the table.
constinit std::atomic<std::string*> blocks[kBlockCount] = {};

// The first block's raw storage, zero-initialised data of the library, so that the first
// block is not a megabyte of the heap amid the first structure read's arrays.
alignas(std::string) constinit unsigned char
    firstBlockStorage[sizeof(std::string) * kSlotsPerBlock];

// The first names registered are held in the registry itself instead: each of its strings is
// relocated by the loader, so their pages are written before the first name, and a process's
// first few names (a structure read registers two) write no page of their own.
constexpr uint32_t kHeldNames = 32;

class QvTagRegistry {
 public:
  // Nothing is made until the first lookup: the registry is constant-initialised, and the
  // fixed ids below kFirstRegisteredId have empty names except QvBondStereo, held apart, so
  // their slots of the first block stay untouched raw storage, as do those of the held names.
  // Slots above them are raw storage until a name is registered there.
  constexpr QvTagRegistry() = default;

  // Lock-free: names are written before their ids are published and never change. Ids not
  // registered yet have no name.
  const std::string* Name(uint32_t tag) const {
    uint32_t blockNumber = tag >> 16, slot = tag & 0xFFFF;
    if (blockNumber >= kBlockCount || slot >= kSlotsPerBlock) return nullptr;
    if (tag < kFirstRegisteredId) return tag == kBondStereoId ? &bondStereoName_ : &emptyName_;
    if (tag >= counter_.load(std::memory_order_acquire)) return nullptr;
    if (tag < kFirstRegisteredId + kHeldNames) return &heldNames_[tag - kFirstRegisteredId];
    const std::string* block = Block(blockNumber).load(std::memory_order_acquire);
    return block ? &block[slot] : nullptr;
  }

  // The slow path: find or register under the mutex. Returns the id and its name.
  std::pair<uint32_t, const std::string*> LookupLocked(std::string_view name, std::size_t hash) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!bondStereoIndexed_) {
      index_.Insert(&bondStereoName_, kBondStereoId, HashName(bondStereoName_));
      bondStereoIndexed_ = true;
    }
    uint32_t id = index_.Find(name, hash);
    if (id == kMissing) {
      id = Register(name);
      index_.Insert(Name(id), id, hash);
    }
    return {id, Name(id)};
  }

 private:
  // The first block's pointer is held here rather than in the block table, so that a process
  // that registers fewer than 2^15 names writes nothing of that table.
  std::atomic<std::string*>& Block(uint32_t blockNumber) {
    return blockNumber == 0 ? firstBlock_ : blocks[blockNumber];
  }
  const std::atomic<std::string*>& Block(uint32_t blockNumber) const {
    return blockNumber == 0 ? firstBlock_ : blocks[blockNumber];
  }

  // Raw storage for a block's names, constructed one by one as they are registered.
  std::string* NewBlock(uint32_t blockNumber) {
    auto* block = blockNumber == 0 ? reinterpret_cast<std::string*>(firstBlockStorage)
                                   : static_cast<std::string*>(
                                         ::operator new(sizeof(std::string) * kSlotsPerBlock));
    Block(blockNumber).store(block, std::memory_order_release);
    return block;
  }

  uint32_t Register(std::string_view name) {
    uint32_t c = counter_.load();
    if (c & 0x8000) {
      uint32_t blockNumber = (c >> 16) + 1;
      if (blockNumber >= kBlockCount) throw std::overflow_error("The tag registry is full.");
      std::string* block = NewBlock(blockNumber);
      new (&block[0]) std::string(name);
      uint32_t id = blockNumber << 16;
      counter_.store(id + 1, std::memory_order_release);
      return id;
    }
    if (c < kFirstRegisteredId + kHeldNames) {
      heldNames_[c - kFirstRegisteredId].assign(name);
      counter_.store(c + 1, std::memory_order_release);
      return c;
    }
    std::string* block = Block(c >> 16).load(std::memory_order_relaxed);
    if (block == nullptr) block = NewBlock(c >> 16);  // the first block, past the held names
    new (&block[c & 0xFFFF]) std::string(name);
    counter_.store(c + 1, std::memory_order_release);
    return c;
  }

  const std::string emptyName_;
  const std::string bondStereoName_{"QvBondStereo"};
  std::string heldNames_[kHeldNames];
  std::atomic<uint32_t> counter_{kFirstRegisteredId};
  std::atomic<std::string*> firstBlock_{nullptr};
  QvNameTable index_;
  bool bondStereoIndexed_ = false;
  std::mutex mutex_;
};

// Constant-initialised and never destroyed: nothing runs to make it, its names stay valid
// while other static objects are destroyed at exit, and it lies among the library's data
// that the loader writes when it relocates the names' addresses, so that a process's first
// lookup writes no page of its own.
union QvRegistryStorage {
  QvTagRegistry registry;
  constexpr QvRegistryStorage() : registry() {}
  ~QvRegistryStorage() {}
};
#if QV_CONSTEXPR_STRINGS
constinit QvRegistryStorage gRegistry;

QvTagRegistry& Registry() { return gRegistry.registry; }
#else
// Made on first use, still never destroyed.
QvTagRegistry& Registry() {
  static QvRegistryStorage storage;
  return storage.registry;
}
#endif

// Each thread's own table of the names it has looked up, so that a known name takes no
// lock; a miss adds one entry, never a copy of the whole index.
struct QvTagCache {
  QvNameTable ids;
  QvTagRegistry* registry = &Registry();
};

unsigned Lookup(std::string_view name) {
  if (name.empty()) return 0;
  static thread_local QvTagCache cache;
  const std::size_t hash = HashName(name);
  uint32_t id = cache.ids.Find(name, hash);
  if (id != kMissing) return id;
  auto [found, stored] = cache.registry->LookupLocked(name, hash);
  cache.ids.Insert(stored, found, hash);
  return found;
}

}  // namespace

unsigned QvGetTag(const char* name) {
  if (!name) return 0;
  return Lookup(std::string_view(name, std::strlen(name)));
}

unsigned QvGetTag(const std::string& name) { return Lookup(std::string_view(name)); }

const char* QvGetTagName(unsigned tag) {
  const std::string* name = Registry().Name(tag);
  return name ? name->c_str() : "";
}

}  // namespace QvSystem

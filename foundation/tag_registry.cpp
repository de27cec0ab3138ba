#include "foundation/tag_registry.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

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

class QvTagRegistry {
 public:
  QvTagRegistry() {
    for (auto& block : blocks_) block.store(nullptr, std::memory_order_relaxed);
    std::string* first = NewBlock(0);
    first[kBondStereoId] = "QvBondStereo";
    index_.Insert(&first[kBondStereoId], kBondStereoId, HashName(first[kBondStereoId]));
  }

  ~QvTagRegistry() {
    for (auto& block : blocks_) delete[] block.load(std::memory_order_relaxed);
  }

  // Lock-free: names are written before their ids are published and never change.
  const std::string* Name(uint32_t tag) const {
    uint32_t blockNumber = tag >> 16, slot = tag & 0xFFFF;
    if (blockNumber >= kBlockCount || slot >= kSlotsPerBlock) return nullptr;
    const std::string* block = blocks_[blockNumber].load(std::memory_order_acquire);
    return block ? &block[slot] : nullptr;
  }

  // The slow path: find or register under the mutex. Returns the id and its name.
  std::pair<uint32_t, const std::string*> LookupLocked(std::string_view name, std::size_t hash) {
    std::lock_guard<std::mutex> lock(mutex_);
    uint32_t id = index_.Find(name, hash);
    if (id == kMissing) {
      id = Register(name);
      index_.Insert(Name(id), id, hash);
    }
    return {id, Name(id)};
  }

 private:
  std::string* NewBlock(uint32_t blockNumber) {
    auto* block = new std::string[kSlotsPerBlock];
    delete[] blocks_[blockNumber].exchange(block, std::memory_order_acq_rel);
    return block;
  }

  uint32_t Register(std::string_view name) {
    uint32_t c = counter_.load();
    if (c & 0x8000) {
      uint32_t blockNumber = (c >> 16) + 1;
      if (blockNumber >= kBlockCount) throw std::overflow_error("The tag registry is full.");
      std::string* block = NewBlock(blockNumber);
      block[0].assign(name);
      uint32_t id = blockNumber << 16;
      counter_.exchange(id + 1);
      return id;
    }
    std::string* block = blocks_[c >> 16].load(std::memory_order_relaxed);
    block[c & 0xFFFF].assign(name);
    counter_.fetch_add(1);
    return c;
  }

  std::atomic<std::string*> blocks_[kBlockCount];
  std::atomic<uint32_t> counter_{kFirstRegisteredId};
  QvNameTable index_;
  std::mutex mutex_;
};

QvTagRegistry& Registry() {
  static QvTagRegistry registry;
  return registry;
}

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

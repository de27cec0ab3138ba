#include "foundation/tag_registry.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace QvSystem {
namespace {

constexpr uint32_t kBlockCount = 0x8000;
constexpr uint32_t kSlotsPerBlock = 0x8000;
constexpr uint32_t kFirstRegisteredId = 1024;
constexpr uint32_t kBondStereoId = 55;

// One entry of the sorted index: the id with a pointer to its name, so a probe of the
// binary search costs one string comparison and no block lookup.
struct IndexEntry {
  const std::string* name;
  uint32_t id;
};

class QvTagRegistry {
 public:
  QvTagRegistry() {
    for (auto& block : blocks_) block.store(nullptr, std::memory_order_relaxed);
    std::string* first = NewBlock(0);
    first[kBondStereoId] = "QvBondStereo";
    sortedIndex_ = {{&first[0], 0}, {&first[kBondStereoId], kBondStereoId}};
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

  // The slow path: find or register under the mutex and refresh the caller's snapshot.
  uint32_t LookupLocked(std::string_view name, std::vector<IndexEntry>& snapshot) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto pos = LowerBound(sortedIndex_, name);
    uint32_t id;
    if (pos != sortedIndex_.end() && *pos->name == name) {
      id = pos->id;
    } else {
      id = Register(name);
      sortedIndex_.insert(pos, IndexEntry{Name(id), id});
    }
    snapshot = sortedIndex_;
    return id;
  }

  static std::vector<IndexEntry>::const_iterator LowerBound(const std::vector<IndexEntry>& ids,
                                                            std::string_view name) {
    return std::lower_bound(ids.begin(), ids.end(), name,
                            [](const IndexEntry& e, std::string_view n) { return *e.name < n; });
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
  std::vector<IndexEntry> sortedIndex_;
  std::mutex mutex_;
};

QvTagRegistry& Registry() {
  static QvTagRegistry registry;
  return registry;
}

// Each thread's private copy of the sorted index, refreshed on every miss.
struct QvTagCache {
  std::vector<IndexEntry> ids;
  QvTagRegistry* registry = &Registry();
};

unsigned Lookup(std::string_view name) {
  if (name.empty()) return 0;
  static thread_local QvTagCache cache;
  auto pos = cache.registry->LowerBound(cache.ids, name);
  if (pos != cache.ids.end() && *pos->name == name) return pos->id;
  return cache.registry->LookupLocked(name, cache.ids);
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
